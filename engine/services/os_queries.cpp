/*
 * Turns the platform layer's raw answers (kernel version, locale name, machine identifier) into
 * the values that scripts read, and keeps the pause state. A locale's language goes from code to
 * identifier and back to a code through the language tables. The pause state is three flags that
 * OS_FrameUpdate moves on once per call: a focus loss sets the pending flag, the pending flag
 * becomes the paused one, and the next update clears that again. The two register functions
 * publish constants and variables to the script engine.
 */
#include "engine/services/os_queries.h"

#include <cstring>

#include "engine/core/builtins/builtin_results.h"
#include "engine/core/builtins/constants.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/console.h"
#include "engine/core/value/rvalue.h"
#include "engine/ds/secure_map.h"
#include "engine/input/window/window_ops.h"
#include "engine/runner/builtin_vars/builtin_vars.h"
#include "engine/services/achievements/achievement_journal.h"
#include "platform/system_queries.h"

namespace {

struct LanguageRow {
    int32_t id;
    const char* code;
};
constexpr LanguageRow kLanguages[] = {
#include "engine/services/language_table.inc"
};

// Locale languages whose identifier is shared under another code.
constexpr LanguageRow kLocaleAliases[] = {
    {0x14, "nb"}, {0x14, "nn"}, {0x1A, "sr"}, {0x1A, "bs"}, {0x64, "tl"}};

#define ZR_CONSTANT(name, value, condition) {name, value, ConstantCondition::condition},
constexpr ConstantRow kPlatformConstants[] = {
#include "engine/services/platform_constant_table.inc"
};
#undef ZR_CONSTANT

bool s_pausePending = false;
bool s_paused = false;
// Whether the window had the focus at the last frame update.
bool s_hadFocus = false;

// The main table is searched before the aliases, so an alias counts for a code the main table
// lacks. An unknown code gives -1.
int32_t LanguageId(const std::string& language) {
    for (const LanguageRow& row : kLanguages)
        if (language == row.code) return row.id;
    for (const LanguageRow& row : kLocaleAliases)
        if (language == row.code) return row.id;
    return -1;
}

bool Registered(ConstantCondition condition) {
    switch (condition) {
    case ConstantCondition::Format2:
        return g_Version2Mode;
    case ConstantCondition::NotFormat2:
        return !g_Version2Mode;
    case ConstantCondition::NotSteam:
        return !g_SteamMode;
    case ConstantCondition::Always:
        break;
    }
    // Reached by Always, and by a condition that has no case above.
    return true;
}

} // namespace

int32_t OS_GetType() {
    return kOsType;
}

int32_t OS_GetVersion() {
    int32_t major = 0, minor = 0;
    if (!platform::System_KernelVersion(&major, &minor)) return -1;
    // Kernel 6.1 gives 6 * 65536 + 1 = 393217.
    return major * 65536 + minor;
}

std::string OS_LanguageOfLocale(const std::string& locale) {
    const int32_t id = LanguageId(platform::System_LocaleLanguage(locale));
    // The first row with the identifier wins, so the code returned can differ from the locale's
    // own: "nn" found through the aliases becomes 0x14, then whatever code comes first under 0x14.
    for (const LanguageRow& row : kLanguages)
        if (row.id == id) return row.code;
    return "--";
}

std::string OS_RegionOfLocale(const std::string& locale) {
    return platform::System_LocaleTerritory(locale);
}

std::string OS_GetLanguage() {
    return OS_LanguageOfLocale(platform::System_LocaleName());
}

std::string OS_GetRegion() {
    return OS_RegionOfLocale(platform::System_LocaleName());
}

std::string OS_GetMachineId() {
    const std::string id = SecureMap_MachineId();
    return id == kSecureMapFallbackId ? "NOT SUPPORTED" : id;
}

void OS_RegisterPauseEvent() {
    s_pausePending = true;
}

bool OS_IsPaused() {
    return s_paused;
}

void OS_FrameUpdate() {
    AchievementCache_Sync();
    const bool focus = Window_HasFocus();
    // Only the change from focused to unfocused counts; a window that stays in the background
    // registers nothing more.
    if (s_hadFocus && !focus) OS_RegisterPauseEvent();
    s_hadFocus = focus;
    // Tested after the focus check, so a loss seen in this update pauses this very frame. With no
    // new event the next update takes the other branch and ends the pause.
    if (s_pausePending) {
        g_DebugConsole->Output("Pause event has been registered for this frame\n");
        s_paused = true;
        s_pausePending = false;
    } else if (s_paused) {
        g_DebugConsole->Output("Pause event has been unregistered\n");
        s_paused = false;
    }
}

void OS_ResetPause() {
    s_pausePending = false;
    s_paused = false;
    // With no earlier focus on record, the first update of a run cannot report a loss, even if the
    // window starts in the background.
    s_hadFocus = false;
}

void OS_RegisterConstants() {
    // The conditions read the mode flags now, so those must be settled before this call.
    for (const ConstantRow& row : kPlatformConstants)
        if (Registered(row.condition)) Code_Constant_AddReal(row.name, row.value);
}

void OS_RegisterVariables() {
    auto row = [](ForeignVariable variable, BuiltinVariableGetter getter) {
        // The null stands where a setter would go, which makes the variable read-only.
        g_ForeignVariables[int32_t(variable)] = {getter, nullptr};
    };
    row(ForeignVariable::OsType,
        [](CInstance*, int32_t, RValue* r) { return QbAnswerReal(r, OS_GetType()); });
    row(ForeignVariable::OsDevice, [](CInstance*, int32_t, RValue* r) { return QbAnswerReal(r, kOsDevice); });
    row(ForeignVariable::OsVersion,
        [](CInstance*, int32_t, RValue* r) { return QbAnswerReal(r, OS_GetVersion()); });
    row(ForeignVariable::OsBrowser,
        [](CInstance*, int32_t, RValue* r) { return QbAnswerReal(r, kOsBrowser); });
    row(ForeignVariable::BrowserWidth,
        [](CInstance*, int32_t, RValue* r) { return QbAnswerReal(r, Window_GetWidth()); });
    row(ForeignVariable::BrowserHeight,
        [](CInstance*, int32_t, RValue* r) { return QbAnswerReal(r, Window_GetHeight()); });
}
