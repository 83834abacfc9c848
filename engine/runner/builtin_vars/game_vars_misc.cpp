// The game-wide rows that are not about the room: constants, game identity
// and directories, input, the clock, the running event and the error state.
#include <cstring>
#include <ctime>
#include <limits>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtin_results.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/console.h"
#include "engine/core/system/error_report.h"
#include "engine/core/system/os_support.h"
#include "engine/core/system/timing.h"
#include "engine/ds/utf8.h"
#include "engine/runner/base/frame_state.h"
#include "engine/runner/base/game_vars.h"
#include "engine/runner/builtin_vars/builtin_vars_convert.h"
#include "engine/runner/builtin_vars/builtin_vars_rows.h"
#include "engine/runner/data/general_header.h"
#include "engine/runner/host/executable_path.h"
#include "engine/runner/host/game_folders.h"

// Input, clock and surface functions supplied from outside. Each use below tests for null first,
// so the rows still answer, with fallbacks, when nothing is installed.
GameVariableHooks g_GameVariableHooks;
int32_t g_TransitionKind = 0;
// Starts at -1, not 0, because 0 is a valid sprite index.
int32_t g_CursorSprite = -1;
int32_t g_FontTexturePageSize = 1024;

namespace {

constexpr int32_t kKeyboardStringLimit = 1024; // characters kept by keyboard_string
constexpr uint64_t kNaNBits = 0xFFF8000000000000ull;

std::string g_WorkingDirectory;
// Kept apart from the string because an empty directory is a legitimate result: a game path
// without any separator sets it.
bool g_WorkingDirectorySet = false;

// Only for hooks that take no arguments and return int32_t; hooks with other types are tested in
// their own rows.
int32_t HookOr(int32_t (*hook)(), int32_t fallback) {
    return hook != nullptr ? hook() : fallback;
}

// The text cut after its first `limit` characters (UTF-8 sequences).
std::string FirstCharacters(const char* text, int32_t limit) {
    size_t end = 0;
    const size_t size = std::strlen(text);
    // Steps by whole sequences, so a character is never split: with a limit of 2, "a", a
    // three-byte euro sign and "b" keep 4 bytes.
    for (int32_t n = 0; n < limit && end < size; ++n)
        end += Utf8_SequenceLength(static_cast<unsigned char>(text[end]));
    // A truncated sequence at the end of the text can carry end past size, so the length is
    // clamped before the copy.
    return std::string(text, end < size ? end : size);
}

// The wall-clock time broken down in the zone date_set_timezone chose.
std::tm WallClock() {
    // The clock is sampled anew on each call and nothing is cached, so two rows read one after the
    // other come from separate samples.
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    // Local time is the default, used both when the hook is unset and when it answers false.
    const bool utc = g_GameVariableHooks.timezone_is_utc && g_GameVariableHooks.timezone_is_utc();
    if (utc)
        gmtime_r(&now, &parts);
    else
        localtime_r(&now, &parts);
    return parts;
}

} // namespace

// ---- Working directory ------------------------------------------------------------

const std::string& WorkingDirectory_Get() {
    // The reference follows the global: a later Init or Reset changes what it shows, so a caller
    // that needs the old value must copy it.
    return g_WorkingDirectory;
}

bool WorkingDirectory_IsSet() {
    return g_WorkingDirectorySet;
}

// The first call wins: later calls return at once, without logging, until WorkingDirectory_Reset.
// g_LoaderConsole is used unchecked, so it has to exist before that first call.
void WorkingDirectory_Init(const std::string& game_file_path) {
    if (g_WorkingDirectorySet) return;
    // A backslash is looked for only when the path has no "/" at all. The cut keeps the separator:
    // "/games/demo/data.bin" gives "/games/demo/", and a bare "data.bin" gives an empty directory.
    size_t cut = game_file_path.rfind('/');
    if (cut == std::string::npos) cut = game_file_path.rfind('\\');
    g_WorkingDirectory = cut == std::string::npos ? std::string() : game_file_path.substr(0, cut + 1);
    g_WorkingDirectorySet = true;
    const std::string rule(73, '#');
    g_LoaderConsole->Output("%s\n", rule.c_str());
    g_LoaderConsole->Output("####!!!!$$$$$$ pwd - %s\n", g_WorkingDirectory.c_str());
    g_LoaderConsole->Output("%s\n", rule.c_str());
}

// Clears the flag along with the text; with the flag left set, the next Init would return early
// and the directory would stay empty.
void WorkingDirectory_Reset() {
    g_WorkingDirectory.clear();
    g_WorkingDirectorySet = false;
}

// Gives scripts a directory they can append a file name to: "/games/demo" becomes "/games/demo/",
// and a path already ending in either separator is unchanged. An empty path stays empty, since
// adding "/" would turn it into the root directory.
void RValue_SetDirectoryPath(RValue* result, const std::string& path) {
    std::string text = path;
    // Paths here use "/"; a path that ends in neither separator gets one.
    if (!text.empty() && text.back() != '/' && text.back() != '\\') text += '/';
    RValue_SetString(result, text.c_str());
}

// ---- Constants ------------------------------------------------------------------------

bool GV_DebugMode_Get(CInstance*, int32_t, RValue* result) {
    // The lowest bit works in the negative: when it is clear the row reads 1, when set 0. Other
    // bits do not matter, so a debug_flag of 2 still reads 1.
    return QbAnswerReal(result, (g_GeneralHeader.debug_flag & 1) == 0 ? 1 : 0);
}
bool GV_PointerInvalid_Get(CInstance*, int32_t, RValue* result) {
    // Widened through uintptr_t, so on a 64-bit target only the low 32 bits are set; it is not the
    // same pointer as one made from -1.
    RValue_SetPtr(result, reinterpret_cast<void*>(uintptr_t{0xFFFFFFFFu}));
    return true;
}
bool GV_PointerNull_Get(CInstance*, int32_t, RValue* result) {
    RValue_SetPtr(result, nullptr);
    return true;
}
bool GV_Undefined_Get(CInstance*, int32_t, RValue* result) {
    RValue_SetUndefined(result);
    return true;
}
bool GV_NaN_Get(CInstance*, int32_t, RValue* result) {
    double nan;
    // Copied as bits to fix the exact pattern, sign included, which a library NaN constant would
    // not promise.
    std::memcpy(&nan, &kNaNBits, sizeof nan);
    return QbAnswerReal(result, nan);
}
bool GV_Infinity_Get(CInstance*, int32_t, RValue* result) {
    return QbAnswerReal(result, std::numeric_limits<double>::infinity());
}
bool GV_SecureMode_Get(CInstance*, int32_t, RValue* result) {
    return QbAnswerReal(result, 0);
}

// ---- Game identity and directories -----------------------------------------------------

bool GV_GameId_Get(CInstance*, int32_t, RValue* result) {
    return QbAnswerReal(result, g_GeneralHeader.game_id);
}
bool GV_GameGuid_Get(CInstance*, int32_t, RValue* result) {
    return QbAnswerText(result, "");
}
bool GV_GameDisplayName_Get(CInstance*, int32_t, RValue* result) {
    // The header's name is used only when has_display_name is set; an empty name with the flag set
    // is still answered as empty.
    return QbAnswerText(result, g_GeneralHeader.has_display_name ? g_GeneralHeader.display_name
                                                                 : "Made with Zandrel");
}
bool GV_GameProjectName_Get(CInstance*, int32_t, RValue* result) {
    return QbAnswerText(result, g_GeneralHeader.game_name);
}
bool GV_GameSaveId_Get(CInstance*, int32_t, RValue* result) {
    RValue_SetDirectoryPath(result, GetSavePrePend());
    return true;
}
bool GV_WorkingDirectory_Get(CInstance*, int32_t, RValue* result) {
    // Before WorkingDirectory_Init has run this answers an empty string, with no separator added.
    RValue_SetDirectoryPath(result, g_WorkingDirectory);
    return true;
}
bool GV_TempDirectory_Get(CInstance*, int32_t, RValue* result) {
    RValue_SetDirectoryPath(result, TempDirectory_Get());
    return true;
}
bool GV_ProgramDirectory_Get(CInstance*, int32_t, RValue* result) {
    RValue_SetDirectoryPath(result, File_ExtractDir(GetProgramPath()));
    return true;
}

// ---- Input ---------------------------------------------------------------------------

bool GV_MouseX_Get(CInstance*, int32_t, RValue* result) {
    // The answer is a whole number because the hook returns int32_t; without a hook it is 0.
    return QbAnswerReal(result, HookOr(g_GameVariableHooks.mouse_room_x, 0));
}
bool GV_MouseY_Get(CInstance*, int32_t, RValue* result) {
    return QbAnswerReal(result, HookOr(g_GameVariableHooks.mouse_room_y, 0));
}

// Defines a getter and a setter over a pair of hooks. A read without its hook gives 0. A write
// converts the value before testing the hook, so a value that cannot be converted is still
// reported even when the result then goes nowhere.
#define GV_INPUT_INT(Row, getter, setter)                                                                    \
    bool GV_##Row##_Get(CInstance*, int32_t, RValue* result) {                                               \
        return QbAnswerReal(result, HookOr(g_GameVariableHooks.getter, 0));                                  \
    }                                                                                                        \
    bool GV_##Row##_Set(CInstance*, int32_t, const RValue* value) {                                          \
        const int32_t number = BV_Rounded(value);                                                            \
        if (g_GameVariableHooks.setter) g_GameVariableHooks.setter(number);                                  \
        return true;                                                                                         \
    }

// Writes round halves to even, so 2.5 stores 2. No range check is made on button or key codes
// here.
GV_INPUT_INT(MouseButton, mouse_button, set_mouse_button)
GV_INPUT_INT(MouseLastButton, mouse_last_button, set_mouse_last_button)
GV_INPUT_INT(KeyboardKey, key, set_key)
GV_INPUT_INT(KeyboardLastKey, last_key, set_last_key)

bool GV_KeyboardLastChar_Get(CInstance*, int32_t, RValue* result) {
    const auto hook = g_GameVariableHooks.last_char;
    return QbAnswerText(result, Utf8_Encode(hook != nullptr ? hook() : 0));
}
bool GV_KeyboardLastChar_Set(CInstance*, int32_t, const RValue* value) {
    // Any kind but a string leaves the last character alone. An empty string is different: its
    // first byte is the terminator, so it stores 0.
    if (value->Kind() != VALUE_STRING) return true;
    const char* text = RValue_GetRefString(value);
    // The first byte, sign-extended: "\xE2\x82\xAC" (a euro sign) stores -30.
    const signed char first = text != nullptr ? static_cast<signed char>(text[0]) : 0;
    if (g_GameVariableHooks.set_last_char) g_GameVariableHooks.set_last_char(first);
    return true;
}

bool GV_KeyboardString_Get(CInstance*, int32_t, RValue* result) {
    const auto hook = g_GameVariableHooks.keyboard_string;
    return QbAnswerText(result, hook != nullptr ? hook() : std::string());
}
bool GV_KeyboardString_Set(CInstance*, int32_t, const RValue* value) {
    std::string text;
    // A value that is not a string leaves text empty and still reaches the hook below, so writing
    // a number clears keyboard_string, where keyboard_lastchar would ignore it.
    if (value->Kind() == VALUE_STRING) {
        const char* chars = RValue_GetRefString(value);
        // The limit counts characters, not bytes, so the stored text can be longer than 1024
        // bytes.
        text = FirstCharacters(chars ? chars : "", kKeyboardStringLimit);
    }
    if (g_GameVariableHooks.set_keyboard_string) g_GameVariableHooks.set_keyboard_string(text);
    return true;
}

bool GV_CursorSprite_Get(CInstance*, int32_t, RValue* result) {
    return QbAnswerReal(result, g_CursorSprite);
}
bool GV_CursorSprite_Set(CInstance*, int32_t, const RValue* value) {
    // Not checked against the existing sprites; -1 goes back to the starting value.
    g_CursorSprite = BV_Rounded(value);
    return true;
}

// ---- Clock ---------------------------------------------------------------------------

bool GV_Fps_Get(CInstance*, int32_t, RValue* result) {
    return QbAnswerReal(result, g_Fps);
}
bool GV_FpsReal_Get(CInstance*, int32_t, RValue* result) {
    const auto hook = g_GameVariableHooks.fps_real;
    // Narrowed to float before it is answered, so scripts see only single precision.
    return QbAnswerReal(result, hook != nullptr ? static_cast<float>(hook()) : 0.0f);
}
bool GV_CurrentTime_Get(CInstance*, int32_t, RValue* result) {
    return QbAnswerReal(result, static_cast<double>(Timing_Time() / 1000));
}

// The expression is written in terms of t, the broken-down time declared inside the macro, so each
// use has to keep that name.
#define GV_WALL_CLOCK(Row, expression)                                                                       \
    bool GV_##Row##_Get(CInstance*, int32_t, RValue* result) {                                               \
        const std::tm t = WallClock();                                                                       \
        return QbAnswerReal(result, (expression));                                                           \
    }

// std::tm counts years from 1900 and months from 0, hence the two corrections: a tm_year of 124
// reads 2024 and a tm_mon of 0 reads 1. Weekdays are passed on unchanged, with 0 for Sunday.
GV_WALL_CLOCK(CurrentYear, t.tm_year + 1900)
GV_WALL_CLOCK(CurrentMonth, t.tm_mon + 1)
GV_WALL_CLOCK(CurrentDay, t.tm_mday)
GV_WALL_CLOCK(CurrentWeekday, t.tm_wday)
GV_WALL_CLOCK(CurrentHour, t.tm_hour)
GV_WALL_CLOCK(CurrentMinute, t.tm_min)
GV_WALL_CLOCK(CurrentSecond, t.tm_sec)

// ---- Events, errors and drawing state --------------------------------------------------

bool GV_EventType_Get(CInstance*, int32_t, RValue* result) {
    return QbAnswerReal(result, g_EventType);
}
bool GV_EventNumber_Get(CInstance*, int32_t, RValue* result) {
    // The number of an event is kept in g_EventSubtype; together with g_EventType it identifies
    // the running event.
    return QbAnswerReal(result, g_EventSubtype);
}
bool GV_EventObject_Get(CInstance*, int32_t, RValue* result) {
    return QbAnswerReal(result, g_EventObject);
}
bool GV_EventAction_Get(CInstance*, int32_t, RValue* result) {
    return QbAnswerReal(result, 0);
}

bool GV_ErrorOccurred_Get(CInstance*, int32_t, RValue* result) {
    return QbAnswerReal(result, g_ErrorOccurred ? 1 : 0);
}
bool GV_ErrorOccurred_Set(CInstance*, int32_t, const RValue* value) {
    // The threshold includes 0.5, unlike BV_FlagNonzero, which rounds 0.5 to 0. Negative numbers
    // and NaN clear the flag.
    g_ErrorOccurred = BV_Number(value) >= 0.5;
    return true;
}
bool GV_ErrorLast_Get(CInstance*, int32_t, RValue* result) {
    return QbAnswerText(result, Error_LastMessage());
}
bool GV_ErrorLast_Set(CInstance*, int32_t, const RValue* value) {
    // Only a string replaces the last error text.
    if (value->Kind() != VALUE_STRING) return true;
    const char* text = RValue_GetRefString(value);
    // A null string pointer becomes empty text, so the call always receives a valid pointer.
    Error_SetLastMessage(text != nullptr ? text : "");
    return true;
}

bool GV_ApplicationSurface_Get(CInstance*, int32_t, RValue* result) {
    // Falls back to -1, not the 0 of the input rows, because 0 could be a real surface number.
    return QbAnswerReal(result, HookOr(g_GameVariableHooks.application_surface, -1));
}

bool GV_FontTexturePageSize_Get(CInstance*, int32_t, RValue* result) {
    return QbAnswerReal(result, g_FontTexturePageSize);
}
bool GV_FontTexturePageSize_Set(CInstance*, int32_t, const RValue* value) {
    // Stored without a range check, so code that reads g_FontTexturePageSize must cope with zero
    // and negative sizes.
    g_FontTexturePageSize = QbGetInt32(value, 0);
    return true;
}
