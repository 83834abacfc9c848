// Argument reading and registration of the miscellaneous builtins; the work
// is in event_dispatch.cpp and misc_functions.cpp.
#include "engine/runner/builtins/misc_builtins.h"

#include <string>
#include <vector>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtin_rows.h"
#include "engine/core/object/instance.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/error_report.h"
#include "engine/core/value/rvalue.h"
#include "engine/core/vm/vm_builtins.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/runner/base/game_vars.h"
#include "engine/runner/builtins/date_builtins.h"
#include "engine/runner/builtins/misc_functions.h"
#include "engine/runner/objects/event_dispatch.h"

// The pointers start null, and each builtin tests the one it needs before calling it. Until they
// are filled in, a definition reports an error and returns -1, a call leaves its result as it came
// in, and a free does nothing.
ExternalCallHooks g_ExternalCallHooks;

namespace {

constexpr int32_t kTyString = 1;
// Upper bound on the values F_ExternalCall hands on. It agrees with Misc_CheckExternalDefine,
// which refuses a count of 17 or more.
constexpr int32_t kMaxExternalArguments = 16;

// ---- Events and alarms -------------------------------------------------------------

void F_EventInherited(ZR_BUILTIN_ARGS) {
    Event_Inherited(self, other);
}

void F_EventPerform(ZR_BUILTIN_ARGS) {
    Event_Perform(self, other, QbGetInt32(args, 0), QbGetInt32(args, 1));
}

void F_EventUser(ZR_BUILTIN_ARGS) {
    Event_User(self, other, QbGetInt32(args, 0));
}

void F_EventPerformObject(ZR_BUILTIN_ARGS) {
    Event_PerformObject(self, other, QbGetInt32(args, 0), QbGetInt32(args, 1), QbGetInt32(args, 2));
}

void F_AlarmGet(ZR_BUILTIN_ARGS) {
    CInstance* instance = Instance_From(self);
    // A self that is not an instance reads as -1, and the alarm index is then not read at all.
    RValue_SetReal(&result, instance != nullptr ? instance->GetAlarm(QbGetInt32(args, 0)) : -1.0);
}

void F_AlarmSet(ZR_BUILTIN_ARGS) {
    CInstance* instance = Instance_From(self);
    if (instance != nullptr) instance->SetAlarm(QbGetInt32(args, 0), QbGetInt32(args, 1));
}

// ---- Debugging ------------------------------------------------------------------------

void F_ShowDebugMessage(ZR_BUILTIN_ARGS) {
    Misc_ShowDebugMessage(QbGetString(args, 0));
}

void F_ShowDebugOverlay(ZR_BUILTIN_ARGS) {
    if (g_MiscHooks.set_debug_overlay != nullptr) g_MiscHooks.set_debug_overlay(QbGetBool(args, 0));
}

void F_DebugEvent(ZR_BUILTIN_ARGS) {
    Misc_DebugEvent(QbGetString(args, 0));
}

// ---- DLL calls ----------------------------------------------------------------------------

void Define(RValue& result, const char* library, const char* function, int32_t convention,
            const std::vector<int32_t>& kinds, int32_t result_kind) {
    // Every external_define variant ends here. A missing hook and a hook that fails both give a
    // negative id, so one error report covers them. The id is still returned, so the script gets a
    // negative number that F_ExternalCall recognises later.
    const int32_t id = g_ExternalCallHooks.define != nullptr
                           ? g_ExternalCallHooks.define(library, function, convention, int32_t(kinds.size()),
                                                        kinds.data(), result_kind)
                           : -1;
    if (id < 0) Error_ShowWithCallStack("Error defining an external function.", false);
    RValue_SetReal(&result, id);
}

void F_ExternalDefine(ZR_BUILTIN_ARGS) {
    // Argument 4 exists only when at least five were passed. The -1 used otherwise is never taken
    // as a count, because the check below rejects argc < 5 first.
    const int32_t count = argc >= 5 ? QbGetInt32(args, 4) : -1;
    std::vector<int32_t> kinds;
    // Everything after the fifth argument is a kind, giving argc - 5 entries. The check needs argc
    // == count + 5 before it looks at them, so it cannot read past the vector: with 7 arguments
    // and a count of 2, the kinds are arguments 5 and 6.
    for (int32_t i = 5; i < argc; ++i)
        kinds.push_back(QbGetInt32(args, i));
    std::string message;
    if (!Misc_CheckExternalDefine(argc, count, kinds.data(), &message)) {
        Error_ShowWithCallStack(message.c_str(), false);
        RValue_SetReal(&result, -1);
        return;
    }
    // This has to follow the check, which looks at the kinds as the script gave them. A kind of 2
    // among five arguments is refused there, while among three it passes and becomes 0, a number,
    // here.
    for (int32_t& kind : kinds)
        kind = kind == kTyString ? kTyString : 0;
    Define(result, QbGetString(args, 0), QbGetString(args, 1), QbGetInt32(args, 2), kinds,
           QbGetInt32(args, 3));
}

// external_define0 .. 4: library, function, the argument kinds, result kind.
template <int N> void F_ExternalDefineN(ZR_BUILTIN_ARGS) {
    // The result kind sits behind the N kinds, so its position moves with N. For N = 2 the kinds
    // are arguments 2 and 3 and the result kind is argument 4. The convention is fixed at 0.
    std::vector<int32_t> kinds;
    for (int i = 0; i < N; ++i)
        kinds.push_back(QbGetInt32(args, 2 + i));
    Define(result, QbGetString(args, 0), QbGetString(args, 1), 0, kinds, QbGetInt32(args, 2 + N));
}

// external_define5 .. 8: library, function, result kind; numbers only.
template <int N> void F_ExternalDefineNumbers(ZR_BUILTIN_ARGS) {
    // No kinds are read, so the result kind is always argument 2. The parentheses matter: they
    // build N zeros, where braces would build the two-element list N, 0.
    Define(result, QbGetString(args, 0), QbGetString(args, 1), 0, std::vector<int32_t>(N, 0),
           QbGetInt32(args, 2));
}

void Call(RValue& result, int32_t id, int32_t count, const RValue* values) {
    if (g_ExternalCallHooks.call != nullptr) g_ExternalCallHooks.call(id, count, values, &result);
}

void F_ExternalCall(ZR_BUILTIN_ARGS) {
    const int32_t id = QbGetInt32(args, 0);
    // A failed definition hands the script a negative id. Using it gives -1 without reaching the
    // hook.
    if (id < 0) {
        RValue_SetReal(&result, -1);
        return;
    }
    // The id is not one of the values, hence argc - 1 here and args + 1 below. Extra values are
    // dropped: with 20 arguments, 19 follow the id and the first 16 are passed.
    const int32_t count = std::min(argc - 1, kMaxExternalArguments);
    Call(result, id, count, args + 1);
}

template <int N> void F_ExternalCallN(ZR_BUILTIN_ARGS) {
    // The count comes from the template and not from argc, so the table row for this function must
    // demand N + 1 arguments.
    Call(result, QbGetInt32(args, 0), N, args + 1);
}

void F_ExternalFree(ZR_BUILTIN_ARGS) {
    if (g_ExternalCallHooks.free_library != nullptr) g_ExternalCallHooks.free_library(QbGetString(args, 0));
}

bool ExternalCallsOn() {
    // Read once, while Function_Misc_Init registers the rows, so g_SteamMode must be settled
    // before that. A later change does not alter what was registered.
    return !g_SteamMode;
}

// ---- Variables by name ----------------------------------------------------------------

void F_VariableGlobalExists(ZR_BUILTIN_ARGS) {
    RValue_SetBool(&result, Variable_GlobalExists(QbGetString(args, 0)));
}

void F_VariableGlobalGet(ZR_BUILTIN_ARGS) {
    Variable_GlobalGet(QbGetString(args, 0), &result);
}

void F_VariableGlobalSet(ZR_BUILTIN_ARGS) {
    Variable_GlobalSet(QbGetString(args, 0), &args[1]);
}

void F_VariableInstanceExists(ZR_BUILTIN_ARGS) {
    // Only this query passes self and other on, because its target may stand for several
    // instances. The get and set builtins below take a plain instance id.
    RValue_SetBool(&result, Variable_InstanceExists(self, other, QbGetInt32(args, 0), QbGetString(args, 1)));
}

void F_VariableInstanceGet(ZR_BUILTIN_ARGS) {
    Variable_InstanceGet(QbGetInt32(args, 0), QbGetString(args, 1), &result);
}

void F_VariableInstanceSet(ZR_BUILTIN_ARGS) {
    Variable_InstanceSet(QbGetInt32(args, 0), QbGetString(args, 1), &args[2]);
}

void F_VariableInstanceGetNames(ZR_BUILTIN_ARGS) {
    Variable_InstanceGetNames(QbGetInt32(args, 0), &result);
}

void F_VariableInstanceNamesCount(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, Variable_InstanceNamesCount(QbGetInt32(args, 0)));
}

// ---- Game speed and extension options --------------------------------------------------

void F_GameGetSpeed(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, Misc_GameGetSpeed(QbGetInt32(args, 0)));
}

void F_GameSetSpeed(ZR_BUILTIN_ARGS) {
    if (!Misc_GameSetSpeed(QbGetReal(args, 0), QbGetInt32(args, 1)))
        Error_ShowWithCallStack("game_set_speed() - game time can't run backwards", false);
}

void F_ExtensionGetString(ZR_BUILTIN_ARGS) {
    // Set before the checks so that both error paths return an empty string to the script.
    RValue_SetString(&result, "");
    if (argc != 2) {
        Error_ShowWithCallStack("extension_get_string() - should be passed two parameters", false);
        return;
    }
    std::string value, message;
    if (!Misc_ExtensionString(QbGetString(args, 0), QbGetString(args, 1), &value, &message)) {
        Error_ShowWithCallStack(message.c_str(), false);
        return;
    }
    RValue_SetString(&result, value.c_str());
}

// The rows are included after the functions because the functions live in this unnamed namespace
// and must be declared before a row can name them.
const BuiltinRow kMiscBuiltinRows[] = {
#include "engine/runner/builtins/misc_builtin_table.inc"
};

} // namespace

void Function_Misc_Init() {
    Builtins_RegisterRows(kMiscBuiltinRows, ExternalCallsOn());
    // The hook asks for the current setting on each call, so a change of time zone made after
    // start-up is seen.
    g_GameVariableHooks.timezone_is_utc = [] { return !Date_UsesLocalTime(); };
}
