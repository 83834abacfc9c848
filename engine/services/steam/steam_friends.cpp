// The overlay, the user's and friends' names and ids, the application's id
// and languages, and screenshots taken over from Steam: Steam reports the
// request, the game makes the picture and hands the file back.
#include <memory>
#include <string>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtin_results.h"
#include "engine/core/system/console.h"
#include "engine/ds/ds_fillers.h"
#include "engine/runner/async/async_requests.h"
#include "engine/services/steam/steam_glue.h"

namespace {

// The index is the page number the game passes, so the order is part of the builtin's contract: 0
// opens "Friends" and 5 opens "Achievements". A page added here also needs the upper bound in
// F_SteamActivateOverlay raised.
constexpr const char* kOverlayPages[] = {"Friends",  "Community",         "Players",
                                         "Settings", "OfficialGameGroup", "Achievements"};

// The lambda captures this, so the object has to stay at one address while it is registered;
// holding it through a unique_ptr ensures that. Making it registers the callback and destroying it
// unregisters it.
struct CSteamFriendsCallbacks {
    bool overlay_active = false;
    SteamCallback<SteamGameOverlayActivated> overlay{[this](const SteamGameOverlayActivated& p) {
        overlay_active = p.active != 0;
        g_DebugConsole->Output(overlay_active ? "Steam overlay now active\n"
                                              : "Steam overlay now inactive\n");
    }};
};

struct ScreenshotCallbacks {
    // Stays true from Steam's request until F_SteamIsScreenshotRequested reads it, so a request
    // that arrives between two polls is kept. Two requests before one poll count as one.
    bool requested = false;
    SteamCallback<SteamScreenshotRequested> request{
        [this](const SteamScreenshotRequested&) { requested = true; }};
};

// Both are null outside a Steam session. They are made on demand because the SteamCallback
// constructor calls through g_SteamApi, which is still empty when static objects are built.
std::unique_ptr<CSteamFriendsCallbacks> s_friends;
std::unique_ptr<ScreenshotCallbacks> s_screenshots;

} // namespace

void Steam_Friends_Init() {
    s_friends = std::make_unique<CSteamFriendsCallbacks>();
}
void Steam_Friends_Shutdown() {
    // Has to run before Steam_FreeLib: the destructor unregisters through g_SteamApi.
    s_friends.reset();
}

void Steam_Screenshots_Init() {
    s_screenshots = std::make_unique<ScreenshotCallbacks>();
    // Hooking makes Steam send a request in place of taking its own picture; the game then answers
    // with F_SteamSendScreenshot.
    if (g_Steam.screenshots != nullptr) g_Steam.screenshots->HookScreenshots(true);
}
void Steam_Screenshots_Shutdown() {
    s_screenshots.reset();
}

void F_SteamActivateOverlay(ZR_BUILTIN_ARGS) {
    const int32_t page = QbGetInt32(args, 0);
    if (!Steam_Available(result)) return;
    // From here 0 means that Steam runs but the page was not opened, while -1 from Steam_Available
    // means no Steam. Page 6, for example, leaves 0.
    RValue_SetReal(&result, 0);
    if (g_Steam.friends == nullptr || page < 0 || page > 5) return;
    g_Steam.friends->ActivateGameOverlay(kOverlayPages[page]);
    RValue_SetReal(&result, 1);
}

void F_SteamActivateOverlayBrowser(ZR_BUILTIN_ARGS) {
    const char* address = QbGetString(args, 0);
    if (!Steam_Available(result, 0) || g_Steam.friends == nullptr) return;
    g_Steam.friends->ActivateGameOverlayToWebPage(address);
    RValue_SetReal(&result, 1);
}

void F_SteamActivateOverlayStore(ZR_BUILTIN_ARGS) {
    const uint32_t app = uint32_t(QbGetInt32(args, 0));
    if (!Steam_Available(result, 0) || g_Steam.friends == nullptr) return;
    g_Steam.friends->ActivateGameOverlayToStore(app, 0);
    RValue_SetReal(&result, 1);
}

void F_SteamActivateOverlayUser(ZR_BUILTIN_ARGS) {
    const char* dialog = QbGetString(args, 0);
    // Steam ids need all 64 bits; a double holds whole numbers exactly only up to 2^53.
    const int64_t user = QbGetInt64(args, 1);
    if (!Steam_Available(result, 0) || g_Steam.friends == nullptr) return;
    g_Steam.friends->ActivateGameOverlayToUser(dialog, SteamId(user));
    RValue_SetReal(&result, 1);
}

void F_SteamIsOverlayEnabled(ZR_BUILTIN_ARGS) {
    if (!Steam_Available(result)) return;
    RValue_SetReal(&result, g_Steam.utils != nullptr && g_Steam.utils->IsOverlayEnabled() ? 1 : 0);
}

void F_SteamIsOverlayActivated(ZR_BUILTIN_ARGS) {
    if (!Steam_Available(result)) return;
    // Reports the last state Steam sent, so it changes only when Steam_Process has run the
    // callback.
    RValue_SetReal(&result, s_friends != nullptr && s_friends->overlay_active ? 1 : 0);
}

void F_SteamGetPersonaName(ZR_BUILTIN_ARGS) {
    // Without Steam the answer is an empty text; with Steam but no friends interface it is
    // "Unknown".
    if (!Steam_IsInitialised()) return QbSetText(result, "");
    QbSetText(result, g_Steam.friends != nullptr ? g_Steam.friends->GetPersonaName() : "Unknown");
}

void F_SteamGetUserPersonaName(ZR_BUILTIN_ARGS) {
    const SteamId user = SteamId(QbGetInt64(args, 0));
    if (!Steam_Available(result, 0) || g_Steam.friends == nullptr) return;
    // The game gets this id at once and finds it again under "id" in the event's map.
    const int32_t id = Async_TakeId();
    RValue_SetReal(&result, id);
    // False means that Steam already has the user's name, so the event can be posted straight
    // away.
    if (g_Steam.friends->RequestUserInformation(user, true)) return;
    const int32_t map =
        DsMap_CreateFromPairs({{"id", double(id), nullptr},
                               {"event_type", 0, "user_persona_name"},
                               {"persona_name", 0, g_Steam.friends->GetFriendPersonaName(user)}});
    // Added apart from the pairs above, whose numbers are doubles and would round a 64-bit Steam
    // id.
    DsMap_AddInt64(map, "steamid", int64_t(user));
    Steam_PostEvent(map);
}

void F_SteamGetUserSteamId(ZR_BUILTIN_ARGS) {
    RValue_SetInt64(&result, Steam_IsInitialised() ? int64_t(Steam_UserId()) : -1);
}

void F_SteamGetUserAccountId(ZR_BUILTIN_ARGS) {
    // The account id is the low 32 bits of the Steam id, which the cast keeps: 0x0110000100000005
    // gives 5.
    if (Steam_Available(result)) RValue_SetReal(&result, uint32_t(Steam_UserId()));
}

void F_SteamIsUserLoggedOn(ZR_BUILTIN_ARGS) {
    if (Steam_Available(result)) RValue_SetReal(&result, Steam_LoggedOn() ? 1 : 0);
}

void F_SteamGetAppId(ZR_BUILTIN_ARGS) {
    if (Steam_Available(result)) RValue_SetReal(&result, Steam_AppId());
}

void F_SteamCurrentGameLanguage(ZR_BUILTIN_ARGS) {
    QbSetText(result,
              Steam_IsInitialised() && g_Steam.apps != nullptr ? g_Steam.apps->GetCurrentGameLanguage() : "");
}

void F_SteamAvailableLanguages(ZR_BUILTIN_ARGS) {
    QbSetText(result, Steam_IsInitialised() && g_Steam.apps != nullptr
                          ? g_Steam.apps->GetAvailableGameLanguages()
                          : "");
}

void F_SteamIsScreenshotRequested(ZR_BUILTIN_ARGS) {
    if (!Steam_Available(result)) return;
    const bool requested = s_screenshots != nullptr && s_screenshots->requested;
    // Reading clears the flag, so one request is answered with 1 once and with 0 afterwards.
    if (requested) s_screenshots->requested = false;
    RValue_SetReal(&result, requested ? 1 : 0);
}

void F_SteamSendScreenshot(ZR_BUILTIN_ARGS) {
    const char* name = QbGetString(args, 0);
    const int32_t width = QbGetInt32(args, 1);
    const int32_t height = QbGetInt32(args, 2);
    if (!Steam_Available(result) || g_Steam.screenshots == nullptr) return;
    // Steam needs a real path, so the game's file name is looked up in the save area and the
    // bundle first; a name found in neither gives -1.
    const std::string path = Steam_LocalFile(name);
    if (path.empty()) {
        g_DebugConsole->Output("steam_send_screenshot: failed to find file %s\n", name);
        RValue_SetReal(&result, -1);
        return;
    }
    // The null stands for the thumbnail, which Steam then makes itself. The game receives the
    // screenshot handle as a number.
    RValue_SetReal(&result,
                   g_Steam.screenshots->AddScreenshotToLibrary(path.c_str(), nullptr, width, height));
}
