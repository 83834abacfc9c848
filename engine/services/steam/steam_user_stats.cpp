// Achievements and statistics: nothing is read or changed before Steam has
// delivered the user's statistics; accepted changes mark one store, sent by
// the per-step service.
#include <memory>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/system/console.h"
#include "engine/services/steam/steam_glue.h"

namespace {

// Groups the handlers so that Steam_UserStats_Init creates them in one step and
// Steam_UserStats_Shutdown destroys them in one step. The lambdas capture nothing and act only on
// file-level state.
struct UserStatCallbacks {
    SteamCallback<SteamUserStatsStored> stored;
    SteamCallback<SteamUserAchievementStored> achievement_stored;
    SteamCallback<SteamUserStatsReceived> received;
    UserStatCallbacks();
};

std::unique_ptr<UserStatCallbacks> s_callbacks;
// Set only by a successful receipt and cleared by init and shutdown. While it is false, Stats
// gives out no interface and the per-step service sends nothing.
bool s_statsReady = false;
// One flag covers any number of changes: ten accepted between two steps still lead to a single
// StoreStats call.
bool s_storePending = false;

// The application id is widened to 64 bits so that it compares with the whole game id; events for
// any other id are ignored.
bool ForThisGame(uint64_t game_id) {
    return game_id == uint64_t(Steam_AppId());
}

UserStatCallbacks::UserStatCallbacks()
    : stored([](const SteamUserStatsStored& p) {
          if (!ForThisGame(p.game_id)) return;
          // The outcome only reaches the console; neither flag changes here.
          if (p.result == kSteamResultOk)
              g_DebugConsole->Output("StoreStats - success\n");
          else if (p.result == 8)
              g_DebugConsole->Output("StoreStats - some failed to validate\n");
          else
              g_DebugConsole->Output("Error storing stats\n");
      }),
      achievement_stored([](const SteamUserAchievementStored& p) {
          if (ForThisGame(p.game_id)) g_DebugConsole->Output("achievement store SUCCESS\n");
      }),
      received([](const SteamUserStatsReceived& p) {
          if (!ForThisGame(p.game_id)) return;
          if (p.result == kSteamResultOk) {
              g_DebugConsole->Output("Received stats and achievements from Steam\n");
              // From here on Stats can return the interface and Steam_UserStats_Process may store.
              s_statsReady = true;
          } else {
              g_DebugConsole->Output("RequestStats - failed: %d\n", p.result);
          }
      }) {}

// Ready: Steam is up, the statistics have arrived and the interface exists.
SteamUserStatsApi* Stats(RValue& result) {
    if (!Steam_Available(result)) return nullptr;
    // Zero is written before the readiness test, so a caller that gets null, or whose read fails,
    // already has its answer.
    RValue_SetReal(&result, 0);
    // The interface pointer may itself be null, so callers need to test only the returned pointer.
    return s_statsReady ? g_Steam.user_stats : nullptr;
}

void Accepted(RValue& result, bool accepted) {
    // A refused change leaves the flag alone, so a store still owed for an earlier change is not
    // lost.
    if (accepted) s_storePending = true;
    RValue_SetReal(&result, accepted ? 1 : 0);
}

} // namespace

void Steam_UserStats_Init() {
    // The handlers must exist before the request at the end of this function, or its answer could
    // find nobody listening.
    s_callbacks = std::make_unique<UserStatCallbacks>();
    Steam_Leaderboards_Init();
    s_statsReady = false;
    s_storePending = false;
    // Requested last, after both flags are cleared, so that readiness can only come from an answer
    // received after this reset.
    if (g_Steam.user_stats != nullptr) g_Steam.user_stats->RequestCurrentStats();
}

void Steam_UserStats_Process() {
    if (!s_statsReady || !s_storePending || g_Steam.user_stats == nullptr) return;
    g_DebugConsole->Output("StoreStats called\n");
    // Cleared only when StoreStats returns true; otherwise the flag stays set and the next step
    // tries again.
    if (g_Steam.user_stats->StoreStats()) s_storePending = false;
}

void Steam_UserStats_Shutdown() {
    // The handlers go before the flags are cleared, so none of them is left to set s_statsReady
    // again.
    s_callbacks.reset();
    Steam_Leaderboards_Shutdown();
    s_statsReady = false;
    s_storePending = false;
}

void F_SteamSetAchievement(ZR_BUILTIN_ARGS) {
    const char* name = QbGetString(args, 0);
    if (SteamUserStatsApi* stats = Stats(result)) Accepted(result, stats->SetAchievement(name));
}

void F_SteamGetAchievement(ZR_BUILTIN_ARGS) {
    const char* name = QbGetString(args, 0);
    if (SteamUserStatsApi* stats = Stats(result)) {
        bool achieved = false;
        // Gives 1 only when the call succeeds and the achievement is unlocked; a failed lookup
        // answers 0, just like a locked one.
        RValue_SetReal(&result, stats->GetAchievement(name, &achieved) && achieved ? 1 : 0);
    }
}

void F_SteamClearAchievement(ZR_BUILTIN_ARGS) {
    const char* name = QbGetString(args, 0);
    if (SteamUserStatsApi* stats = Stats(result)) Accepted(result, stats->ClearAchievement(name));
}

void F_SteamSetStatInt(ZR_BUILTIN_ARGS) {
    const char* name = QbGetString(args, 0);
    const int32_t value = QbGetInt32(args, 1);
    if (SteamUserStatsApi* stats = Stats(result)) Accepted(result, stats->SetStatInt(name, value));
}

void F_SteamSetStatFloat(ZR_BUILTIN_ARGS) {
    const char* name = QbGetString(args, 0);
    const double value = QbGetReal(args, 1);
    // Script numbers are doubles, and narrowing rounds them: 16777217 is sent as 16777216.
    if (SteamUserStatsApi* stats = Stats(result)) Accepted(result, stats->SetStatFloat(name, float(value)));
}

void F_SteamSetStatAvgRate(ZR_BUILTIN_ARGS) {
    const char* name = QbGetString(args, 0);
    const double count = QbGetReal(args, 1);
    const double length = QbGetReal(args, 2);
    // Only the count is narrowed to float; the length stays a double.
    if (SteamUserStatsApi* stats = Stats(result))
        Accepted(result, stats->UpdateAvgRateStat(name, float(count), length));
}

void F_SteamGetStatInt(ZR_BUILTIN_ARGS) {
    const char* name = QbGetString(args, 0);
    if (SteamUserStatsApi* stats = Stats(result)) {
        int32_t value = 0;
        // A failed read keeps the 0 written by Stats, so a script cannot tell it from a statistic
        // whose value is 0.
        if (stats->GetStatInt(name, &value)) RValue_SetReal(&result, value);
    }
}

void F_SteamGetStatFloat(ZR_BUILTIN_ARGS) {
    const char* name = QbGetString(args, 0);
    if (SteamUserStatsApi* stats = Stats(result)) {
        float value = 0;
        if (stats->GetStatFloat(name, &value)) RValue_SetReal(&result, value);
    }
}

void F_SteamResetAllStats(ZR_BUILTIN_ARGS) {
    // Makes its own checks instead of calling Stats, because this builtin never writes a result.
    if (!Steam_IsInitialised() || !s_statsReady || g_Steam.user_stats == nullptr) return;
    // False resets the statistics but keeps the achievements; F_SteamResetAllStatsAchievements
    // passes true to reset both.
    g_Steam.user_stats->ResetAllStats(false);
    s_storePending = true;
}

void F_SteamResetAllStatsAchievements(ZR_BUILTIN_ARGS) {
    if (!Steam_IsInitialised() || !s_statsReady || g_Steam.user_stats == nullptr) return;
    g_Steam.user_stats->ResetAllStats(true);
    s_storePending = true;
}

void F_SteamStatsReady(ZR_BUILTIN_ARGS) {
    if (Steam_Available(result)) RValue_SetReal(&result, s_statsReady ? 1 : 0);
}
