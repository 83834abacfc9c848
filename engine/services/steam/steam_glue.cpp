/*
 * Starts Steam, gives the rest of the engine its entry points and interfaces, and takes both back
 * at the end. Steam_Init decides whether Steam is wanted, opens the library, fills g_SteamApi and
 * g_Steam and sets up the feature modules; s_initialised turns true last. Steam_Process then
 * delivers callbacks and call results. Steam_Shutdown goes in a fixed order: modules and waiting
 * results first, because their clean-up still calls through g_SteamApi, then Steam, then the
 * library. A failed start sets s_startFailed, which blocks further attempts, and leaves both
 * tables empty.
 */
#include "engine/services/steam/steam_glue.h"

#include <cstdio>
#include <set>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/system/console.h"
#include "engine/core/system/timing.h"
#include "engine/io/sandbox/sandbox.h"
#include "engine/runner/async/async_requests.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/runner/data/general_header.h"
#include "engine/runner/host/game_folders.h"
#include "platform/steam/steam_library.h"

// Both tables are empty before a start and are emptied again by Steam_FreeLib, so callers test a
// member for null before they use it.
SteamInterfaces g_Steam;
SteamEntryPoints g_SteamApi;

namespace {

bool s_initialised = false;
// Set by a refused or failed start; Steam_Init then returns at once until Steam_ResetProcessState
// clears it.
bool s_startFailed = false;
bool s_wanted = false; // outlives a relaunch in the same process
std::string s_lastError;
// Call results still waiting, each with the function that deletes it. The set knows only the base
// type, so the stored function casts back to the real one before deleting.
std::set<std::pair<SteamCallbackBase*, void (*)(SteamCallbackBase*)>> s_pendingResults;

const BuiltinRow kSteamBuiltinRows[] = {
#include "engine/services/steam/steam_builtin_table.inc"
};

void Say(const char* text) {
    // The text goes in as an argument, not as the format, so a percent sign in it is printed as it
    // is.
    g_DebugConsole->Output("%s", text);
}

// The client library reads the application id from steam_appid.txt when the game was not launched
// through Steam. Trailing slashes are cut before the name is joined: "/games/x//" gives
// "/games/x/steam_appid.txt", and "/" gives "/steam_appid.txt".
void WriteAppIdFile(int32_t app_id) {
    std::string folder = GetProgramDirectory();
    while (!folder.empty() && folder.back() == '/')
        folder.pop_back();
    char path[1024];
    std::snprintf(path, sizeof(path), "%s/steam_appid.txt", folder.c_str());
    g_DebugConsole->Output("steamfile:%s\n", path);
    // Set before the file is opened, so a folder that cannot be written does not stop the start.
    s_wanted = true;
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr) {
        g_DebugConsole->Output("Failed to open %s\n", path);
        return;
    }
    std::fprintf(file, "%d", app_id);
    std::fclose(file);
}

// kRefused means the library was not opened and the reason is already printed. kFailed leaves its
// reason in s_lastError for Steam_Init to print, and the library may be open.
enum class LoadResult { kLoaded, kFailed, kRefused };

// A file that is not a client library for this engine is never loaded:
// nothing of it runs, and one line says why.
LoadResult LoadSteamLib() {
    const std::string path = SteamLibrary_Path(GetProgramDirectory());
    std::string reason;
    // Nothing a game may have written is loaded: not from where a game can
    // write, nor beside a game file that a game may have written.
    if (Sandbox_GameMayWrite(path) ||
        (GameFile_WrittenByGame() && Sandbox_IsInside(Sandbox_FullPath(path, "/"), GetProgramDirectory()))) {
        g_DebugConsole->Output(
            "Steam is not available: %s is not loaded because a game may have written it\n", path.c_str());
        return LoadResult::kRefused;
    }
    // The check comes before SteamLibrary_Open because opening a shared library already runs its
    // start-up code.
    const SteamLibraryCheck check = SteamLibrary_Check(path, &reason);
    if (check == SteamLibraryCheck::kForeign) {
        g_DebugConsole->Output(
            "Steam is not available: %s is not loaded because %s (the published Steam client "
            "library is not used)\n",
            path.c_str(), reason.c_str());
        return LoadResult::kRefused;
    }
    if (check == SteamLibraryCheck::kMissing || !SteamLibrary_Open(path, &reason)) {
        g_DebugConsole->Output("ERROR: Failed to load %s error %s\n", path.c_str(), reason.c_str());
        s_lastError = "Error loading " + path;
        return LoadResult::kFailed;
    }
    const bool ok = SteamLibrary_LookUp(&g_SteamApi, [](const char* entry, const char* why) {
        g_DebugConsole->Output("ERROR: Failed to find function %s error %s\n", entry, why);
    });
    // The library stays open here; Steam_Init closes it through Steam_FreeLib when it sees
    // kFailed.
    if (!ok) s_lastError = "Failed to find steam api functions";
    return ok ? LoadResult::kLoaded : LoadResult::kFailed;
}

// Empties both tables before closing the library, so the null tests elsewhere stop calls into code
// that is no longer loaded.
void Steam_FreeLib() {
    g_SteamApi = SteamEntryPoints{};
    g_Steam = SteamInterfaces{};
    SteamLibrary_Close();
}

void Steam_WarningHook(int32_t, const char* text) {
    g_DebugConsole->Output("%s", text != nullptr ? text : "");
}

// Needs a successful SteamAPI_InitSafe, since the user and pipe handles come from that session. A
// null client leaves the whole table null.
void TakeInterfaces(SteamClientApi* client) {
    g_Steam = SteamInterfaces{};
    if (client == nullptr) return;
    const int32_t user = g_SteamApi.SteamAPI_GetHSteamUser();
    const int32_t pipe = g_SteamApi.SteamAPI_GetHSteamPipe();
    for (int32_t i = 0; i < kSteamInterfaceCount; ++i) {
        // The utilities interface belongs to the pipe and not to a user, so it is asked for with
        // user 0.
        void* api =
            client->GetInterface(i == kSteamUtilsInterface ? 0 : user, pipe, kSteamInterfaceVersions[i]);
        // The first missing interface ends the loop, so the ones after it stay null too: if entry
        // 6 is missing, apps, remote_storage, screenshots and ugc are null.
        if (api == nullptr) break;
        g_Steam.all[i] = api;
    }
    // The indices follow the order of kSteamInterfaceVersions; a change there has to be matched
    // here, or a pointer gets the wrong type.
    g_Steam.user = static_cast<SteamUserApi*>(g_Steam.all[0]);
    g_Steam.friends = static_cast<SteamFriendsApi*>(g_Steam.all[1]);
    g_Steam.utils = static_cast<SteamUtilsApi*>(g_Steam.all[2]);
    g_Steam.user_stats = static_cast<SteamUserStatsApi*>(g_Steam.all[5]);
    g_Steam.apps = static_cast<SteamAppsApi*>(g_Steam.all[6]);
    g_Steam.remote_storage = static_cast<SteamRemoteStorageApi*>(g_Steam.all[8]);
    g_Steam.screenshots = static_cast<SteamScreenshotsApi*>(g_Steam.all[9]);
    g_Steam.ugc = static_cast<SteamUGCApi*>(g_Steam.all[13]);
}

bool SteamStart() {
    Say("Steam - SteamAPI_InitSafe\n");
    if (!g_SteamApi.SteamAPI_InitSafe()) {
        Say("SteamAPI_InitSafe() failed\n");
        s_lastError = "Steam must be running to play this game (SteamAPI_InitSafe() failed)";
        return false;
    }
    SteamClientApi* client = g_SteamApi.SteamClient();
    // Comes before the module set-ups, which use g_Steam; Steam_Screenshots_Init, for one, hooks
    // screenshots through it.
    TakeInterfaces(client);
    Say("Steam - SteamClient()->SetWarningMessageHook()\n");
    if (client != nullptr) client->SetWarningMessageHook(Steam_WarningHook);
    Say("Steam - Steam_UserStats_Init()\n");
    Steam_UserStats_Init();
    Say("Steam - Steam_RemoteStorage_Init()\n");
    Steam_RemoteStorage_Init();
    Say("Steam - Steam_Screenshots_Init()\n");
    Steam_Screenshots_Init();
    Say("Steam - Steam_Friends_Init()\n");
    Steam_Friends_Init();
    Say("Steam - Steam_UGC_Init()\n");
    Steam_UGC_Init();
    // Set after the modules are ready, so the builtins answer "not available" until then.
    s_initialised = true;
    Say("g_bSteamInitialised being set to true");
    return true;
}

} // namespace

void Steam_Init() {
    if (s_initialised || s_startFailed) {
        Say("Steam already initialised\n");
        return;
    }
    const int32_t app_id = g_GeneralHeader.steam_app_id;
    // A game without an application id writes no file, but goes on if an earlier run in this
    // process set s_wanted.
    if (app_id != 0) WriteAppIdFile(app_id);
    if (!s_wanted) return;
    Say("Steam_Init\n");
    const LoadResult loaded = LoadSteamLib();
    // Nothing was opened and the reason is already printed, so neither the error text nor
    // Steam_FreeLib is needed.
    if (loaded == LoadResult::kRefused) {
        s_startFailed = true;
        return;
    }
    if (loaded == LoadResult::kLoaded) {
        const bool started = SteamStart();
        Say("Steam_Init\n");
        if (started) {
            Say("LoadSteamLib and _steamInit both ok\n");
            return;
        }
    } else {
        g_DebugConsole->Output("Failed LoadSteamLib() call: %s\n", s_lastError.c_str());
    }
    s_startFailed = true;
    if (!s_lastError.empty())
        g_DebugConsole->Output("SteamInit failed: %s\n", s_lastError.c_str());
    else
        Say("SteamInit failed with no msg\n");
    // Covers a library that opened but lacked an entry point as well as a SteamAPI_InitSafe that
    // failed.
    Steam_FreeLib();
}

bool Steam_IsInitialised() {
    return s_initialised;
}

void Steam_Process() {
    if (!s_initialised) return;
    // Callbacks and call results run inside this call, on the calling thread. Statistics come
    // second, so they see what the callbacks changed.
    g_SteamApi.SteamAPI_RunCallbacks();
    Steam_UserStats_Process();
}

void Steam_Shutdown() {
    if (!s_initialised) {
        g_OutputConsole->Output("Not shutting down steam as it is not initialised\n");
        return;
    }
    g_OutputConsole->Output("Steam_Shutdown1\n");
    // The modules go while g_SteamApi is still filled, because the SteamCallback destructor
    // unregisters through it.
    Steam_UserStats_Shutdown();
    g_OutputConsole->Output("Steam_Shutdown2\n");
    Steam_RemoteStorage_Shutdown();
    g_OutputConsole->Output("Steam_Shutdown3\n");
    Steam_Screenshots_Shutdown();
    g_OutputConsole->Output("Steam_Shutdown4\n");
    Steam_Friends_Shutdown();
    g_OutputConsole->Output("Steam_Shutdown5\n");
    Steam_UGC_Shutdown();
    // Requests still waiting would be answered into a library that is gone.
    SteamResults_ReleaseAll();
    g_OutputConsole->Output("Steam_Shutdown6\n");
    g_SteamApi.SteamAPI_Shutdown();
    g_OutputConsole->Output("Steam_Shutdown7\n");
    s_initialised = false;
    g_OutputConsole->Output("Steam_Shutdown8\n");
    // Has to follow SteamAPI_Shutdown, which is itself an entry point of the library.
    Steam_FreeLib();
    g_OutputConsole->Output("Steam_Shutdown9\n");
    Timing_Sleep(1000000);
}

// Does not touch s_initialised or the library, so a running session has to be ended with
// Steam_Shutdown first.
void Steam_ResetProcessState() {
    s_startFailed = false;
    s_wanted = false;
    s_lastError.clear();
}

void Steam_InitFunctions() {
    Steam_Init();
    // The rows are registered whether or not Steam started, so a game can call the builtins
    // without Steam and get their "not available" values.
    Builtins_RegisterRows(kSteamBuiltinRows);
}

uint32_t Steam_AppId() {
    return g_Steam.utils != nullptr ? g_Steam.utils->GetAppID() : 0;
}
bool Steam_LoggedOn() {
    return g_Steam.user != nullptr && g_Steam.user->BLoggedOn();
}
SteamId Steam_UserId() {
    return g_Steam.user != nullptr ? g_Steam.user->GetSteamID() : 0;
}

void Steam_PostEvent(int32_t map_id) {
    Async_PostEvent(map_id, ev_steam);
}

void SteamResults_Track(SteamCallbackBase* result, void (*release)(SteamCallbackBase*)) {
    s_pendingResults.insert({result, release});
}
void SteamResults_Untrack(SteamCallbackBase* result) {
    // Searches by the object alone, because the caller does not know the release function that is
    // the other half of the key. An object that is not tracked is ignored.
    for (auto it = s_pendingResults.begin(); it != s_pendingResults.end(); ++it) {
        if (it->first == result) {
            s_pendingResults.erase(it);
            return;
        }
    }
}
void SteamResults_ReleaseAll() {
    while (!s_pendingResults.empty()) {
        // Copies the pair, since the release erases the set's own element. The loop ends only
        // because each release untracks its object; a release function that did not would keep it
        // running forever.
        auto [result, release] = *s_pendingResults.begin();
        release(result); // untracks it
    }
}

void F_SteamInitialised(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, Steam_IsInitialised() ? 1 : 0);
}

// On false the result is already filled, so a builtin can simply return.
bool Steam_Available(RValue& result, double not_available) {
    if (Steam_IsInitialised()) return true;
    RValue_SetReal(&result, not_available);
    return false;
}
