/*
 * Implements the script builtins for addresses, system queries, GUI size, digests, the application
 * surface and relaunching the player. Each builtin reads its arguments with the QbGet helpers and
 * answers through the result reference; many simply forward to the OS queries, the digest
 * functions or the window layer. The GUI and application surface builtins work by changing the
 * shared g_GUI and g_ApplicationSurface, which drawing code reads. Platform_InitFunctions resets
 * the pause state and then registers these builtins along with the related families.
 */
#include "engine/services/platform_builtins.h"

#include <cctype>
#include <string>
#include <utility>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtin_results.h"
#include "engine/core/system/console.h"
#include "engine/core/system/error_report.h"
#include "engine/core/system/timing.h"
#include "engine/ds/direct_calls.h"
#include "engine/ds/ds_map.h"
#include "engine/ds/ds_services.h"
#include "engine/ds/ds_value.h"
#include "engine/input/window/coordinates.h"
#include "engine/input/window/window_ops.h"
#include "engine/io/sandbox/sandbox.h"
#include "engine/layers/drawing/draw_pipeline.h"
#include "engine/runner/base/command_line.h"
#include "engine/runner/data/game_data.h"
#include "engine/runner/data/general_header.h"
#include "engine/runner/frame/shutdown.h"
#include "engine/runner/host/game_folders.h"
#include "engine/script/builtins/compiler_support.h"
#include "engine/services/achievements/achievement_builtins.h"
#include "engine/services/device_input/device_input_builtins.h"
#include "engine/services/os_queries.h"
#include "engine/services/platform_stubs.h"
#include "engine/services/text_digests.h"
#include "engine/services/url_open.h"
#include "platform/display_state.h"
#include "platform/gl/gl_context.h"
#include "platform/system_queries.h"

namespace {

// The renderer's name from the context's "version | renderer" text.
std::string AdapterDescription() {
    const std::string description = platform::GlContext_Description();
    // The first separator splits the text and 3 is its length: "4.6 | Mesa | X" gives "Mesa | X".
    // Without a separator the whole text is the answer.
    const size_t bar = description.find(" | ");
    return bar == std::string::npos ? description : description.substr(bar + 3);
}

// Resets scale and offset but leaves width and height alone: the callers set those themselves, one
// to a given size and the other to -1.
void GuiDefaults(bool maximised) {
    g_GUI.maximised = maximised;
    g_GUI.offset_x = g_GUI.offset_y = kGUINoOffset;
    g_GUI.scale_x = g_GUI.scale_y = 1;
}

// A save-area path named as a folder.
std::string AsFolder(std::string path) {
    // An empty path stays empty instead of becoming "/", because F_QbgPlayerRun takes an empty
    // path as a refused name.
    if (!path.empty() && path.back() != '/') path += '/';
    return path;
}

} // namespace

// ---- Addresses -----------------------------------------------------------------

void F_UrlOpen(ZR_BUILTIN_ARGS) {
    // Set first, so that every early return below answers 0.
    QbSetReal(result, 0);
    if (argc != 1) {
        Error_ShowWithCallStack("Illegal argument count", false);
        return;
    }
    if (args[0].Kind() != VALUE_STRING) {
        Error_ShowWithCallStack("Illegal argument type", false);
        return;
    }
    const std::string text = QbGetString(args, 0);
    const size_t colon = text.find(':');
    // A colon at index 1 is a drive letter, as in "C:/a.txt", and not a protocol, so such text is
    // looked up as a file like text without a colon. The save area is asked before the bundle, so
    // a saved file hides an included one of the same name.
    if (colon == std::string::npos || colon == 1) {
        std::string path;
        if (LoadSave_SaveFileExists(text))
            path = LoadSave_GetSaveFileName(text);
        else if (LoadSave_BundleFileExists(text))
            path = LoadSave_GetBundleFileName(text);
        else {
            Error_ShowWithCallStack(
                "Protocol missing from URL. Should start with http, https, mailto etc or reference "
                "a saved or included file.",
                false);
            return;
        }
        if (!path.empty()) {
            QbSetReal(result, OS_OpenLocalFile(path));
            return;
        }
    }
    // Only this six-character copy is lowered, so "FILE:/" is caught too while the address is
    // passed on with its own case. The cast to unsigned char is needed because tolower is
    // undefined for negative char values.
    std::string head = text.substr(0, 6);
    for (char& c : head)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    if (head == "file:/") {
        Error_ShowWithCallStack("file URI protocol not support.", false);
        return;
    }
    QbSetReal(result, OS_OpenURL(text));
}

void F_UrlOpenExt(ZR_BUILTIN_ARGS) {
    // Extra arguments are cut off so that the count check in F_UrlOpen passes; a call with none
    // still gets its error there.
    F_UrlOpen(result, self, other, argc > 1 ? 1 : argc, args);
}

void F_UrlGetDomain(ZR_BUILTIN_ARGS) {
    QbSetText(result, "localhost");
}

// ---- The timer and the operating system ------------------------------------------

void F_GetTimer(ZR_BUILTIN_ARGS) {
    QbSetReal(result, double(Timing_Time()));
}
void F_OsGetConfig(ZR_BUILTIN_ARGS) {
    QbSetText(result, g_GeneralHeader.config_name);
}

void F_OsGetInfo(ZR_BUILTIN_ARGS) {
    // Held in a named variable because the map entry below takes a pointer into it, which must
    // stay valid through the call.
    const std::string description = AdapterDescription();
    const int32_t id = DsMap_CreateFromPairs({{"video_adapter_description", 0, description.c_str()},
                                              {"video_adapter_vendorid", 0, nullptr},
                                              {"video_adapter_deviceid", 0, nullptr},
                                              {"video_adapter_subsysid", 0, nullptr},
                                              {"video_adapter_revision", 0, nullptr},
                                              {"video_adapter_dedicatedvideomemory", 0, nullptr},
                                              {"video_adapter_dedicatedsystemmemory", 0, nullptr},
                                              {"video_adapter_sharedsystemmemory", 0, nullptr}});
    // At most 2047 characters are kept. When the identifier cannot be read, this is the text "NOT
    // SUPPORTED".
    const std::string udid = OS_GetMachineId().substr(0, 2047);
    // Taken before the lookup and held to the end of the function, so the map is found and filled
    // under one lock. If the lookup fails the additions are skipped and the id is still answered.
    DsMutexGuard lock;
    if (CDS_Map* map = GetDsMap(id)) {
        // Both keys below get this same pointer.
        void* device = platform::Display_State().graphics_device;
        for (const char* key : {"video_d3d11_device", "video_d3d11_context"}) {
            RValue name;
            RValue_SetString(&name, key);
            map->Add(name, RValue::Ptr(device));
            RValue_Free(&name);
        }
        map->AddCValues("udid", 0, udid.c_str());
    }
    QbSetReal(result, id);
}

void F_OsGetLanguage(ZR_BUILTIN_ARGS) {
    QbSetText(result, OS_GetLanguage());
}
void F_OsGetRegion(ZR_BUILTIN_ARGS) {
    QbSetText(result, OS_GetRegion());
}
void F_QuenbyGetPlatform(ZR_BUILTIN_ARGS) {
    QbSetReal(result, 0);
}
void F_QuenbyGetDevice(ZR_BUILTIN_ARGS) {
    QbSetReal(result, kOsDevice);
}
void F_QuenbyGetCPUDetails(ZR_BUILTIN_ARGS) {
    QbSetReal(result, 0);
}
void F_QuenbyGetSessionKey(ZR_BUILTIN_ARGS) {
    QbSetReal(result, 0);
}
void F_OsIsPaused(ZR_BUILTIN_ARGS) {
    QbSetReal(result, OS_IsPaused() ? 1 : 0);
}
void F_OsIsNetworkConnected(ZR_BUILTIN_ARGS) {
    QbSetReal(result, platform::System_NetworkConnected() ? 1 : 0);
}
// The argument is read and dropped, and the result is left as it came in.
void F_OsPowersaveEnable(ZR_BUILTIN_ARGS) {
    QbGetBool(args, 0);
}
void F_OsLockOrientation(ZR_BUILTIN_ARGS) {
    QbGetInt32(args, 0);
    QbSetReal(result, 0);
}
void F_OsPermission(ZR_BUILTIN_ARGS) {
    QbSetReal(result, 0);
}

// ---- Code, display density and the GUI layer -------------------------------------

void F_CodeIsCompiled(ZR_BUILTIN_ARGS) {
    QbSetReal(result, 1);
}
void F_DisplayGetDpiX(ZR_BUILTIN_ARGS) {
    QbSetReal(result, Display_GetDPI(true));
}
void F_DisplayGetDpiY(ZR_BUILTIN_ARGS) {
    QbSetReal(result, Display_GetDPI(false));
}
void F_DisplayGetGuiWidth(ZR_BUILTIN_ARGS) {
    // A negative size means that the GUI follows the window, so the answer then changes with the
    // window. A size of 0 counts as set and is returned as it is.
    QbSetReal(result, g_GUI.width >= 0 ? g_GUI.width : Window_GetWidth());
}
void F_DisplayGetGuiHeight(ZR_BUILTIN_ARGS) {
    QbSetReal(result, g_GUI.height >= 0 ? g_GUI.height : Window_GetHeight());
}

void F_DisplaySetGuiSize(ZR_BUILTIN_ARGS) {
    g_GUI.width = QbGetInt32(args, 0);
    g_GUI.height = QbGetInt32(args, 1);
    GuiDefaults(false);
    // Comes after all the fields are written, since the bounds are to be worked out from the new
    // state. Outside GUI drawing the values are just stored.
    if (g_GUI.drawing) Draw_UpdateGUIBounds();
    QbSetReal(result, 0);
}

void F_DisplaySetGuiMaximise(ZR_BUILTIN_ARGS) {
    // The defaults go first because the optional arguments overwrite them one by one: a call with
    // two arguments sets both scales and leaves both offsets at kGUINoOffset.
    GuiDefaults(true);
    // Negative sizes make the GUI size builtins answer with the window's size.
    g_GUI.width = g_GUI.height = -1;
    if (argc >= 1) g_GUI.scale_x = QbGetFloat(args, 0);
    if (argc >= 2) g_GUI.scale_y = QbGetFloat(args, 1);
    if (argc >= 3) g_GUI.offset_x = QbGetFloat(args, 2);
    if (argc >= 4) g_GUI.offset_y = QbGetFloat(args, 3);
    if (g_GUI.drawing) Draw_UpdateGUIBounds();
}

// ---- Digests and Base64 ---------------------------------------------------------

void F_Base64Encode(ZR_BUILTIN_ARGS) {
    QbSetText(result, Text_Base64Encode(QbGetString(args, 0)));
}
void F_Base64Decode(ZR_BUILTIN_ARGS) {
    QbSetText(result, Text_Base64Decode(QbGetString(args, 0)));
}
void F_Md5StringUtf8(ZR_BUILTIN_ARGS) {
    QbSetText(result, Digest_Hex(DigestKind::kMd5, QbGetString(args, 0)));
}
void F_Md5StringUnicode(ZR_BUILTIN_ARGS) {
    // The text is converted before hashing, while the UTF-8 variant hashes the string as it
    // stands, so the two give different digests for the same text.
    QbSetText(result, Digest_Hex(DigestKind::kMd5, Text_Units16(QbGetString(args, 0))));
}
void F_Md5File(ZR_BUILTIN_ARGS) {
    QbSetText(result, Digest_FileHex(DigestKind::kMd5, QbGetString(args, 0)));
}
void F_Sha1StringUtf8(ZR_BUILTIN_ARGS) {
    QbSetText(result, Digest_Hex(DigestKind::kSha1, QbGetString(args, 0)));
}
void F_Sha1StringUnicode(ZR_BUILTIN_ARGS) {
    QbSetText(result, Digest_Hex(DigestKind::kSha1, Text_Units16(QbGetString(args, 0))));
}
void F_Sha1File(ZR_BUILTIN_ARGS) {
    QbSetText(result, Digest_FileHex(DigestKind::kSha1, QbGetString(args, 0)));
}

// ---- Release mode, the application surface and the player -------------------------

void F_ZalReleaseMode(ZR_BUILTIN_ARGS) {
    // The runner's flag keeps the checked builtins while it is true.
    const bool checking = QbGetReal(args, 0) < 0.5;
    // The script's flag is turned round: 1 gives 1 < 0.5, which is false, and ends the checking; 0
    // gives true and keeps it.
    Runner_SetReleaseMode(checking);
}

void F_ApplicationSurfaceEnable(ZR_BUILTIN_ARGS) {
    ApplicationSurfaceState& surface = g_ApplicationSurface;
    const double flag = QbGetReal(args, 0);
    // The size is saved before the flag changes and only while the surface is enabled, so
    // disabling it twice does not overwrite the size kept the first time.
    if (surface.enabled) {
        surface.kept_width = surface.width;
        surface.kept_height = surface.height;
    }
    surface.enabled = flag > 0.5;
}

void F_ApplicationSurfaceIsEnabled(ZR_BUILTIN_ARGS) {
    QbSetReal(result, g_ApplicationSurface.enabled ? 1 : 0);
}
void F_ApplicationSurfaceDrawEnable(ZR_BUILTIN_ARGS) {
    g_ApplicationSurface.automatic_draw = QbGetReal(args, 0) > 0.5;
}

void F_ApplicationGetPosition(ZR_BUILTIN_ARGS) {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    Window_GetAppSurfaceRect(&left, &top, &right, &bottom);
    // The script gets the edges in the order left, top, right, bottom, not a position with a width
    // and height.
    Array_CreateReals(&result, 4, double(left), double(top), double(right), double(bottom));
}

void F_QbgPlayerRun(ZR_BUILTIN_ARGS) {
    const std::string file = QbGetString(args, 0);
    const std::string folder = QbGetString(args, 1);
    RelaunchRequest request;
    request.game_file = LoadSave_GetSaveFileName(file);
    // True only when the file is in the bundle and not in the save area, so a saved file of the
    // same name wins. A file found in neither place keeps its save-area path and counts as not
    // shipped, which sets written_by_game below.
    const bool shipped = !LoadSave_SaveFileExists(file) && LoadSave_BundleFileExists(file);
    if (shipped) request.game_file = LoadSave_GetBundleFileName(file);
    request.save_area = AsFolder(LoadSave_GetSaveFileName(folder));
    // A name the file layer refuses gives no path: nothing is launched.
    if (request.game_file.empty() || request.save_area.empty()) return;
    // The running game's own file name travels with the request.
    request.exit_file = g_GameFileName;
    request.launcher_folder = Sandbox_Roots().save;
    // A file from the save area, or from anywhere a game may write, is
    // never trusted with libraries; nor is anything such a game asks for.
    request.written_by_game = GameFile_WrittenByGame() || !shipped || Sandbox_GameMayWrite(request.game_file);
    Runner_RequestRelaunch(std::move(request));
    g_DebugConsole->Output("Launching game from qbg_player_run..\n");
}

void F_QbgPlayerRestarted(ZR_BUILTIN_ARGS) {
    QbSetReal(result, g_GameData.launched ? 1 : 0);
}
void F_QbgPlayerLaunchArgs(ZR_BUILTIN_ARGS) {
    QbSetText(result, g_CommandLine.launch_arguments);
}

// ---- Extension stubs ------------------------------------------------------------

void F_ExtensionStubReal(ZR_BUILTIN_ARGS) {
    QbSetReal(result, 0);
}
void F_ExtensionStubString(ZR_BUILTIN_ARGS) {
    QbSetText(result, "");
}

namespace {
const BuiltinRow kPlatformBuiltinRows[] = {
#include "engine/services/platform_builtin_table.inc"
};
} // namespace

// The pause state is cleared here so that nothing carries over from an earlier run. The
// in-app-purchase rows are registered before the platform's own and the service stubs after them;
// keep that order.
void Platform_InitFunctions() {
    OS_ResetPause();
    IAP_InitFunctions();
    Builtins_RegisterRows(kPlatformBuiltinRows);
    PlatformStubs_InitFunctions();
    Achievements_InitFunctions();
    DeviceInput_InitFunctions();
    JS_RegisterBuiltins();
}

float Display_GetDPI(bool horizontal) {
    float dpi = 96;
    // The failure branch returns the literal and not dpi, so the answer is 96 even if the query
    // wrote to dpi before it failed.
    return platform::System_DisplayDpi(horizontal, &dpi) ? dpi : 96.0f;
}
