// The Steam glue: start-up, the per-step service and shut-down, the
// interfaces taken from the client library, and the callback and
// call-result objects through which Steam answers. Everything runs on the
// main thread; Steam's callbacks run inside Steam_Process.
//
// Every steam_ builtin first asks Steam_IsInitialised and, without Steam,
// answers its "not available" value. Answers the game must see come back as
// asynchronous events of subtype ev_steam (69) whose map names its kind
// under "event_type"; their request ids come from the engine's asynchronous
// request counter, shared with HTTP.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>

#include "engine/core/builtins/builtin_rows.h"
#include "engine/ds/ds_services.h"
#include "platform/steam/steam_api.h"

#define ZR_BUILTIN_TABLE "engine/services/steam/steam_builtin_table.inc"
#include "engine/core/builtins/builtin_table_declarations.h"

// The interfaces the glue uses; null when the library has none.
struct SteamInterfaces {
    void* all[kSteamInterfaceCount] = {};
    SteamUserApi* user = nullptr;
    SteamFriendsApi* friends = nullptr;
    SteamUtilsApi* utils = nullptr;
    SteamUserStatsApi* user_stats = nullptr;
    SteamAppsApi* apps = nullptr;
    SteamRemoteStorageApi* remote_storage = nullptr;
    SteamScreenshotsApi* screenshots = nullptr;
    SteamUGCApi* ugc = nullptr;
};
extern SteamInterfaces g_Steam;
extern SteamEntryPoints g_SteamApi;

// Registers every steam_ builtin; its first action is Steam_Init.
void Steam_InitFunctions();
// Writes the application id file, loads the library and starts Steam when
// the game data names an application (or an earlier run of this process
// did). Runs once per run; a failed start is not retried in this process.
void Steam_Init();
bool Steam_IsInitialised();
// Lets Steam run its callbacks, then stores pending statistics.
void Steam_Process();
// Tears the feature modules down, shuts Steam down and frees the library.
void Steam_Shutdown();
// Forgets what earlier runs of this process left (tests only).
void Steam_ResetProcessState();

// The application id as Steam reports it (0 without a utilities interface).
uint32_t Steam_AppId();
bool Steam_LoggedOn();
SteamId Steam_UserId();

// The path of a file the game names: in the save area when it exists there,
// else in the bundle; "" when neither holds it.
std::string Steam_LocalFile(const char* name);

// Posts a map as a Steam event (subtype 69).
void Steam_PostEvent(int32_t map_id);

// A callback registered for its structure's number while the object lives.
template <class P> class SteamCallback final : public SteamCallbackBase {
  public:
    explicit SteamCallback(std::function<void(const P&)> fn) : m_fn(std::move(fn)) {
        g_SteamApi.SteamAPI_RegisterCallback(this, P::kId);
    }
    ~SteamCallback() {
        if ((flags & kRegistered) != 0 && g_SteamApi.SteamAPI_UnregisterCallback != nullptr)
            g_SteamApi.SteamAPI_UnregisterCallback(this);
    }
    SteamCallback(const SteamCallback&) = delete;
    SteamCallback& operator=(const SteamCallback&) = delete;
    void Run(void* param, bool, SteamAPICall) override { m_fn(*static_cast<const P*>(param)); }
    void Run(void* param) override { m_fn(*static_cast<const P*>(param)); }
    int32_t GetCallbackSizeBytes() override { return int32_t(sizeof(P)); }

  private:
    std::function<void(const P&)> m_fn;
};

// The pending call results of every request; the shut-down releases those
// still waiting before Steam goes.
void SteamResults_Track(SteamCallbackBase* result, void (*release)(SteamCallbackBase*));
void SteamResults_Untrack(SteamCallbackBase* result);
void SteamResults_ReleaseAll();

// One call result: set with a call handle, it runs the member once for the
// matching delivery (parameter, I/O failure).
template <class P> class SteamCallResult final : public SteamCallbackBase {
  public:
    explicit SteamCallResult(std::function<void(const P&, bool)> fn) : m_fn(std::move(fn)) {}
    ~SteamCallResult() { Set(0); }
    SteamCallResult(const SteamCallResult&) = delete;
    SteamCallResult& operator=(const SteamCallResult&) = delete;
    void Set(SteamAPICall call) {
        if (m_call != 0 && g_SteamApi.SteamAPI_UnregisterCallResult != nullptr)
            g_SteamApi.SteamAPI_UnregisterCallResult(this, m_call);
        m_call = call;
        if (call != 0) g_SteamApi.SteamAPI_RegisterCallResult(this, call);
    }
    bool Pending() const { return m_call != 0; }
    void Run(void* param, bool io_failure, SteamAPICall call) override {
        if (call != m_call || m_call == 0) return;
        m_call = 0;
        m_fn(*static_cast<const P*>(param), io_failure);
    }
    void Run(void* param) override { Run(param, false, m_call); }
    int32_t GetCallbackSizeBytes() override { return int32_t(sizeof(P)); }

  private:
    SteamAPICall m_call = 0;
    std::function<void(const P&, bool)> m_fn;
};

// Runs fn once when the call's result arrives, then frees itself; a call
// handle of 0 gets no result. The object is gone before fn runs, so fn may
// make a new request.
template <class P> class SteamPendingResult final : public SteamCallbackBase {
  public:
    using Fn = std::function<void(const P&, bool)>;
    static void Await(SteamAPICall call, Fn fn) {
        if (call == 0) return;
        new SteamPendingResult(call, std::move(fn));
    }
    void Run(void* param, bool io_failure, SteamAPICall call) override {
        if (call != m_call || m_call == 0) return;
        m_call = 0;
        Fn fn = std::move(m_fn);
        delete this;
        fn(*static_cast<const P*>(param), io_failure);
    }
    void Run(void* param) override { Run(param, false, m_call); }
    int32_t GetCallbackSizeBytes() override { return int32_t(sizeof(P)); }

  private:
    SteamPendingResult(SteamAPICall call, Fn fn) : m_call(call), m_fn(std::move(fn)) {
        SteamResults_Track(this,
                           [](SteamCallbackBase* base) { delete static_cast<SteamPendingResult*>(base); });
        g_SteamApi.SteamAPI_RegisterCallResult(this, call);
    }
    ~SteamPendingResult() {
        SteamResults_Untrack(this);
        if (m_call != 0 && g_SteamApi.SteamAPI_UnregisterCallResult != nullptr)
            g_SteamApi.SteamAPI_UnregisterCallResult(this, m_call);
    }
    SteamAPICall m_call;
    Fn m_fn;
};
template <class P> void Steam_Await(SteamAPICall call, std::function<void(const P&, bool)> fn) {
    SteamPendingResult<P>::Await(call, std::move(fn));
}

// Feature modules, set up in this order by the start-up and torn down by the
// shut-down.
void Steam_UserStats_Init();
void Steam_UserStats_Process();
void Steam_UserStats_Shutdown();
void Steam_RemoteStorage_Init();
void Steam_RemoteStorage_Shutdown();
void Steam_Screenshots_Init();
void Steam_Screenshots_Shutdown();
void Steam_Friends_Init();
void Steam_Friends_Shutdown();
void Steam_UGC_Init();
void Steam_UGC_Shutdown();

// The leaderboard table and queue, made by the statistics set-up and freed
// by its shut-down.
void Steam_Leaderboards_Init();
void Steam_Leaderboards_Shutdown();
// Entries in the leaderboard table and records in the request queue.
int32_t Steam_LeaderboardCount();
int32_t Steam_LeaderboardQueued();

// True when Steam is initialised; otherwise the result becomes the
// builtin's "not available" number and the answer is false.
bool Steam_Available(RValue& result, double not_available = -1);
