/*
 * Answers the builtins of services that do not exist on this platform, such as advertising,
 * Windows Phone tiles and in-app purchases. The functions read or check their arguments, may print
 * a line or report an error, and go no further. Some set a fixed result, while others leave the
 * result as the caller prepared it, so the two kinds are not interchangeable. The included tables
 * tie script names to these functions, and the registration functions at the end hand the tables
 * over in separate groups so that callers can choose when each is added.
 */
#include "engine/services/platform_stubs.h"

#include <string>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtin_results.h"
#include "engine/core/system/console.h"
#include "engine/core/system/error_report.h"

namespace {

constexpr const char* kWinphoneNotSupported = "Windows Phone functionality not supported on this platform\n";

// Slots 0 to 4; any other is reported and the operation is not called.
bool AdSlotValid(const RValue* args, int n) {
    // The cast lets one comparison cover both ends: -1 becomes 4294967295, which is above 4 and so
    // refused.
    if (uint32_t(QbGetInt32(args, n)) <= 4) return true;
    Error_ShowWithCallStack("Illegal advertising slot number", false);
    return false;
}

// Exactly one string argument prints the not-supported line, anything else
// the builtin's usage line.
void WinphoneOneString(RValue& result, int argc, const RValue* args, const std::string& usage) {
    QbSetReal(result, 0);
    const bool good = argc == 1 && args[0].Kind() == VALUE_STRING;
    // Printed through "%s" so that a percent sign in the usage text is not taken as a format. The
    // joined string is a temporary that lives until the end of this statement, long enough for the
    // call.
    g_DebugConsole->Output("%s",
                           good ? kWinphoneNotSupported : ("incorrect arguments to " + usage + "\n").c_str());
}

// Reads without looking at the argument count, so args must hold at least count values. The
// strings themselves are dropped.
void ReadStrings(const RValue* args, int count) {
    for (int i = 0; i < count; ++i)
        QbGetString(args, i);
}

const BuiltinRow kServiceStubRows[] = {
#include "engine/services/service_stub_builtin_table.inc"
};
const BuiltinRow kIapRows[] = {
#include "engine/services/iap_builtin_table.inc"
};
const BuiltinRow kPushRows[] = {
#include "engine/services/push_builtin_table.inc"
};
const BuiltinRow kLiveTileRows[] = {
#include "engine/services/live_tile_builtin_table.inc"
};
const BuiltinRow kUnsupportedRows[] = {
#include "engine/services/unsupported_builtin_table.inc"
};

} // namespace

// ---- Fixed answers ----------------------------------------------------------------

void F_PlatformUnsupportedStub(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
}
void F_AnswerMinusOne(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
}
void F_AnswerZero(ZR_BUILTIN_ARGS) {
    QbSetReal(result, 0);
}
void F_AnswerEmptyString(ZR_BUILTIN_ARGS) {
    RValue_SetString(&result, "");
}
// Leaves the result exactly as the caller passed it in, unlike the fixed answers above.
void F_LeaveResult(ZR_BUILTIN_ARGS) {}

void F_Win8UnsupportedStub(ZR_BUILTIN_ARGS) {
    QbSetReal(result, 0);
    g_DebugConsole->Output("Windows8 functionality not supported\n");
}

void F_UwpUnsupportedStub(ZR_BUILTIN_ARGS) {
    QbSetReal(result, 0);
    g_DebugConsole->Output("Windows UWP functionality not supported\n");
}

void F_PushLocalNotification(ZR_BUILTIN_ARGS) {
    QbSetReal(result, 0);
    g_DebugConsole->Output("Push notification functionality not supported on this platform\n");
}

// Writes to the output console, where the other stubs use the debug console, and does not touch
// the result.
void F_IapDeprecatedStub(ZR_BUILTIN_ARGS) {
    g_OutputConsole->Output("IAP routine has been deprecated. Please see Helpdesk for more details. %s \n",
                            kIapHelpdeskAddress);
}

// ---- Windows Phone tiles --------------------------------------------------------

void F_WinphoneNotSupported(ZR_BUILTIN_ARGS) {
    // The result is not set here; F_WinphoneTileWideContent prints the same line but also answers
    // 0.
    g_DebugConsole->Output("%s", kWinphoneNotSupported);
}

void F_WinphoneTileWideContent(ZR_BUILTIN_ARGS) {
    QbSetReal(result, 0);
    g_DebugConsole->Output("%s", kWinphoneNotSupported);
}

void F_WinphoneTileTitle(ZR_BUILTIN_ARGS) {
    WinphoneOneString(result, argc, args, "winphone_tile_title( title )");
}
void F_WinphoneTileBackTitle(ZR_BUILTIN_ARGS) {
    WinphoneOneString(result, argc, args, "winphone_tile_back_title( title )");
}
void F_WinphoneTileBackContent(ZR_BUILTIN_ARGS) {
    WinphoneOneString(result, argc, args, "winphone_tile_back_content( content )");
}
void F_WinphoneTileBackContentWide(ZR_BUILTIN_ARGS) {
    WinphoneOneString(result, argc, args, "winphone_tile_back_content_wide( content )");
}
void F_WinphoneTileImage(ZR_BUILTIN_ARGS) {
    // The usage line takes the name the script called, so this function can serve more than one
    // name. The null test matters because building a std::string from a null pointer is undefined.
    const char* name = Builtin_CurrentName();
    WinphoneOneString(result, argc, args, std::string(name != nullptr ? name : "") + "( filename )");
}

void F_WinphoneTileCycleImages(ZR_BUILTIN_ARGS) {
    QbSetReal(result, 0);
    // One to nine arguments are accepted, and only the first is checked to be a string. A call
    // with ten prints the usage line and also reports an error.
    if (argc >= 1 && argc <= 9 && args[0].Kind() == VALUE_STRING) {
        g_DebugConsole->Output("%s", kWinphoneNotSupported);
        return;
    }
    g_DebugConsole->Output(
        "incorrect arguments to winphone_tile_cycle_images( filename1, filename2, ... up to filename9 )\n");
    Error_ShowWithCallStack("Illegal argument count", false);
}

// ---- Advertising, rating and analytics --------------------------------------------

void F_AdsEnable(ZR_BUILTIN_ARGS) {
    // The values are read and dropped; no slot check is made here.
    QbGetInt32(args, 0);
    QbGetInt32(args, 1);
    QbGetInt32(args, 2);
}

void F_QuenbyEnableAds(ZR_BUILTIN_ARGS) {
    QbGetInt32(args, 0);
    QbGetInt32(args, 1);
}

// Quenby_DisableAds takes no argument: it disables slot 0.
void F_AdsDisable(ZR_BUILTIN_ARGS) {
    // The returned bool is ignored, as in the other advertising stubs: the call is made for the
    // error it reports on a slot outside 0 to 4.
    if (argc >= 1) AdSlotValid(args, 0);
}

void F_AdsMove(ZR_BUILTIN_ARGS) {
    QbGetInt32(args, 0);
    QbGetInt32(args, 1);
    AdSlotValid(args, 2);
}

// The platform answers 0; a refused slot leaves the result 0 too.
void F_AdsGetDisplaySize(ZR_BUILTIN_ARGS) {
    QbSetReal(result, 0);
    AdSlotValid(args, 0);
}

void F_AdsEvent(ZR_BUILTIN_ARGS) {
    QbGetString(args, 0);
}
void F_AdsSetup(ZR_BUILTIN_ARGS) {
    QbGetString(args, 0);
}
void F_ShopLeaveRating(ZR_BUILTIN_ARGS) {
    ReadStrings(args, 4);
}
void F_AnalyticsEvent(ZR_BUILTIN_ARGS) {
    QbGetString(args, 0);
}

void F_AnalyticsEventExt(ZR_BUILTIN_ARGS) {
    if (argc < 1) return;
    QbGetString(args, 0);
    // Arguments after the name are taken in twos and an odd one at the end is ignored: with argc
    // 6, (6 - 1) / 2 = 2 pairs, so args[1] to args[4] are checked and args[5] is not.
    const int pairs = (argc - 1) / 2;
    if (argc - 1 < 2) return; // the name alone: a plain analytics event
    for (int i = 0; i < pairs; ++i) {
        // Pair i has its name at 1 + 2 * i and its number right after, so pair 1 is args[3] and
        // args[4]. The first bad pair is reported and ends the check, so a call gives at most one
        // error.
        if (args[1 + 2 * i].Kind() != VALUE_STRING || args[2 + 2 * i].Kind() != VALUE_REAL) {
            Error_Show("malformed analytics parameter must be string, number pair", false);
            return;
        }
    }
}

// ---- Social services -------------------------------------------------------------

void F_ReadOneString(ZR_BUILTIN_ARGS) {
    ReadStrings(args, 1);
}
void F_ReadTwoStrings(ZR_BUILTIN_ARGS) {
    ReadStrings(args, 2);
}
void F_ReadThreeStrings(ZR_BUILTIN_ARGS) {
    ReadStrings(args, 3);
}

void F_AchievementMapLeaderboard(ZR_BUILTIN_ARGS) {
    ReadStrings(args, 2);
    // The third argument is optional and is read only when exactly three were passed.
    if (argc == 3) QbGetInt32(args, 2);
}

void F_OpenfeintSendResult(ZR_BUILTIN_ARGS) {
    QbGetInt32(args, 0);
    QbGetString(args, 1);
}

// ---- Registration -----------------------------------------------------------------

void InitPushFunctions() {
    g_LoaderConsole->Output("InitPushFunctions...");
    Builtins_RegisterRows(kPushRows);
}

void LiveTile_InitFunctions() {
    Builtins_RegisterRows(kLiveTileRows);
}

// Kept apart from PlatformStubs_InitFunctions because Platform_InitFunctions registers these rows
// before its own and the other stubs after.
void IAP_InitFunctions() {
    Builtins_RegisterRows(kIapRows);
}

void PlatformStubs_InitFunctions() {
    Builtins_RegisterRows(kServiceStubRows);
    Builtins_RegisterRows(kUnsupportedRows);
}
