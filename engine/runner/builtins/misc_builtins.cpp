// Argument reading and registration of the miscellaneous builtins; the work
// is in event_dispatch.cpp and misc_functions.cpp.
#include "engine/runner/builtins/misc_builtins.h"

#include <string>
#include <vector>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtins.h"
#include "engine/core/system/error_report.h"
#include "engine/core/object/instance.h"
#include "engine/core/seams/runner_state.h"
#include "engine/core/value/rvalue.h"
#include "engine/runner/objects/event_dispatch.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/runner/builtins/misc_functions.h"

ExternalCallHooks g_ExternalCallHooks;

namespace {

constexpr int32_t kTyString = 1;
constexpr int32_t kMaxExternalArguments = 16;

using Args = RValue*;

// ---- Events and alarms -------------------------------------------------------------

void F_EventInherited(RValue&, CInstance* self, CInstance* other, int, Args) {
    Event_Inherited(self, other);
}

void F_EventPerform(RValue&, CInstance* self, CInstance* other, int, Args args) {
    Event_Perform(self, other, QbGetInt32(args, 0), QbGetInt32(args, 1));
}

void F_EventUser(RValue&, CInstance* self, CInstance* other, int, Args args) {
    Event_User(self, other, QbGetInt32(args, 0));
}

void F_EventPerformObject(RValue&, CInstance* self, CInstance* other, int, Args args) {
    Event_PerformObject(self, other, QbGetInt32(args, 0), QbGetInt32(args, 1), QbGetInt32(args, 2));
}

void F_AlarmGet(RValue& result, CInstance* self, CInstance*, int, Args args) {
    CInstance* instance = Instance_From(self);
    RValue_SetReal(&result, instance != nullptr ? instance->GetAlarm(QbGetInt32(args, 0)) : -1.0);
}

void F_AlarmSet(RValue&, CInstance* self, CInstance*, int, Args args) {
    CInstance* instance = Instance_From(self);
    if (instance != nullptr) instance->SetAlarm(QbGetInt32(args, 0), QbGetInt32(args, 1));
}

// ---- Debugging ------------------------------------------------------------------------

void F_ShowDebugMessage(RValue&, CInstance*, CInstance*, int, Args args) {
    Misc_ShowDebugMessage(QbGetString(args, 0));
}

void F_ShowDebugOverlay(RValue&, CInstance*, CInstance*, int, Args args) {
    if (g_MiscHooks.set_debug_overlay != nullptr) g_MiscHooks.set_debug_overlay(QbGetBool(args, 0));
}

void F_DebugEvent(RValue&, CInstance*, CInstance*, int, Args args) {
    Misc_DebugEvent(QbGetString(args, 0));
}

// ---- DLL calls ----------------------------------------------------------------------------

void Define(RValue& result, const char* library, const char* function, int32_t convention,
            const std::vector<int32_t>& kinds, int32_t result_kind) {
    const int32_t id = g_ExternalCallHooks.define != nullptr
                           ? g_ExternalCallHooks.define(library, function, convention, int32_t(kinds.size()),
                                                        kinds.data(), result_kind)
                           : -1;
    if (id < 0) Error_ShowWithCallStack("Error defining an external function.", false);
    RValue_SetReal(&result, id);
}

void F_ExternalDefine(RValue& result, CInstance*, CInstance*, int argc, Args args) {
    const int32_t count = argc >= 5 ? QbGetInt32(args, 4) : -1;
    std::vector<int32_t> kinds;
    for (int32_t i = 5; i < argc; ++i)
        kinds.push_back(QbGetInt32(args, i));
    std::string message;
    if (!Misc_CheckExternalDefine(argc, count, kinds.data(), &message)) {
        Error_ShowWithCallStack(message.c_str(), false);
        RValue_SetReal(&result, -1);
        return;
    }
    for (int32_t& kind : kinds)
        kind = kind == kTyString ? kTyString : 0;
    Define(result, QbGetString(args, 0), QbGetString(args, 1), QbGetInt32(args, 2), kinds,
           QbGetInt32(args, 3));
}

// external_define0 .. 4: library, function, the argument kinds, result kind.
template <int N> void F_ExternalDefineN(RValue& result, CInstance*, CInstance*, int, Args args) {
    std::vector<int32_t> kinds;
    for (int i = 0; i < N; ++i)
        kinds.push_back(QbGetInt32(args, 2 + i));
    Define(result, QbGetString(args, 0), QbGetString(args, 1), 0, kinds, QbGetInt32(args, 2 + N));
}

// external_define5 .. 8: library, function, result kind; numbers only.
template <int N> void F_ExternalDefineNumbers(RValue& result, CInstance*, CInstance*, int, Args args) {
    Define(result, QbGetString(args, 0), QbGetString(args, 1), 0, std::vector<int32_t>(N, 0), QbGetInt32(args, 2));
}

void Call(RValue& result, int32_t id, int32_t count, const RValue* values) {
    if (g_ExternalCallHooks.call != nullptr) g_ExternalCallHooks.call(id, count, values, &result);
}

void F_ExternalCall(RValue& result, CInstance*, CInstance*, int argc, Args args) {
    const int32_t id = QbGetInt32(args, 0);
    if (id < 0) {
        RValue_SetReal(&result, -1);
        return;
    }
    const int32_t count = std::min(argc - 1, kMaxExternalArguments);
    Call(result, id, count, args + 1);
}

template <int N> void F_ExternalCallN(RValue& result, CInstance*, CInstance*, int, Args args) {
    Call(result, QbGetInt32(args, 0), N, args + 1);
}

void F_ExternalFree(RValue&, CInstance*, CInstance*, int, Args args) {
    if (g_ExternalCallHooks.free_library != nullptr) g_ExternalCallHooks.free_library(QbGetString(args, 0));
}

bool ExternalCallsOn() {
    return g_ExternalCallHooks.calls_on != nullptr ? g_ExternalCallHooks.calls_on() : !g_SteamMode;
}

void RegisterExternalCalls() {
    Function_Add("external_define", F_ExternalDefine, -1, false);
    Function_Add("external_call", F_ExternalCall, -1, false);
    Function_Add("external_free", F_ExternalFree, 1, false);
    Function_Add("external_define0", F_ExternalDefineN<0>, 3, false);
    Function_Add("external_call0", F_ExternalCallN<0>, 1, false);
    Function_Add("external_define1", F_ExternalDefineN<1>, 4, false);
    Function_Add("external_call1", F_ExternalCallN<1>, 2, false);
    Function_Add("external_define2", F_ExternalDefineN<2>, 5, false);
    Function_Add("external_call2", F_ExternalCallN<2>, 3, false);
    Function_Add("external_define3", F_ExternalDefineN<3>, 6, false);
    Function_Add("external_call3", F_ExternalCallN<3>, 4, false);
    Function_Add("external_define4", F_ExternalDefineN<4>, 7, false);
    Function_Add("external_call4", F_ExternalCallN<4>, 5, false);
    Function_Add("external_define5", F_ExternalDefineNumbers<5>, 3, false);
    Function_Add("external_call5", F_ExternalCallN<5>, 6, false);
    Function_Add("external_define6", F_ExternalDefineNumbers<6>, 3, false);
    Function_Add("external_call6", F_ExternalCallN<6>, 7, false);
    Function_Add("external_define7", F_ExternalDefineNumbers<7>, 3, false);
    Function_Add("external_call7", F_ExternalCallN<7>, 8, false);
    Function_Add("external_define8", F_ExternalDefineNumbers<8>, 3, false);
    Function_Add("external_call8", F_ExternalCallN<8>, 9, false);
}

// ---- Variables by name ----------------------------------------------------------------

void F_VariableGlobalExists(RValue& result, CInstance*, CInstance*, int, Args args) {
    RValue_SetBool(&result, Variable_GlobalExists(QbGetString(args, 0)));
}

void F_VariableGlobalGet(RValue& result, CInstance*, CInstance*, int, Args args) {
    Variable_GlobalGet(QbGetString(args, 0), &result);
}

void F_VariableGlobalSet(RValue&, CInstance*, CInstance*, int, Args args) {
    Variable_GlobalSet(QbGetString(args, 0), &args[1]);
}

void F_VariableInstanceExists(RValue& result, CInstance* self, CInstance* other, int, Args args) {
    RValue_SetBool(&result, Variable_InstanceExists(self, other, QbGetInt32(args, 0), QbGetString(args, 1)));
}

void F_VariableInstanceGet(RValue& result, CInstance*, CInstance*, int, Args args) {
    Variable_InstanceGet(QbGetInt32(args, 0), QbGetString(args, 1), &result);
}

void F_VariableInstanceSet(RValue&, CInstance*, CInstance*, int, Args args) {
    Variable_InstanceSet(QbGetInt32(args, 0), QbGetString(args, 1), &args[2]);
}

void F_VariableInstanceGetNames(RValue& result, CInstance*, CInstance*, int, Args args) {
    Variable_InstanceGetNames(QbGetInt32(args, 0), &result);
}

void F_VariableInstanceNamesCount(RValue& result, CInstance*, CInstance*, int, Args args) {
    RValue_SetReal(&result, Variable_InstanceNamesCount(QbGetInt32(args, 0)));
}

// ---- Game speed and extension options --------------------------------------------------

void F_GameGetSpeed(RValue& result, CInstance*, CInstance*, int, Args args) {
    RValue_SetReal(&result, Misc_GameGetSpeed(QbGetInt32(args, 0)));
}

void F_GameSetSpeed(RValue&, CInstance*, CInstance*, int, Args args) {
    if (!Misc_GameSetSpeed(QbGetReal(args, 0), QbGetInt32(args, 1)))
        Error_ShowWithCallStack("game_set_speed() - game time can't run backwards", false);
}

void F_ExtensionGetString(RValue& result, CInstance*, CInstance*, int argc, Args args) {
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

} // namespace

void Function_Misc_Init() {
    Function_Add("event_inherited", F_EventInherited, 0, false);
    Function_Add("event_perform", F_EventPerform, 2, false);
    Function_Add("event_user", F_EventUser, 1, false);
    Function_Add("event_perform_object", F_EventPerformObject, 3, false);
    if (ExternalCallsOn()) RegisterExternalCalls();
    Function_Add("show_debug_message", F_ShowDebugMessage, 1, false);
    Function_Add("show_debug_overlay", F_ShowDebugOverlay, 1, false);
    Function_Add("debug_event", F_DebugEvent, 1, false);
    Function_Add("alarm_set", F_AlarmSet, 2, false);
    Function_Add("alarm_get", F_AlarmGet, 1, false);
    Function_Add("variable_global_exists", F_VariableGlobalExists, 1, false);
    Function_Add("variable_global_get", F_VariableGlobalGet, 1, false);
    Function_Add("variable_global_set", F_VariableGlobalSet, 2, false);
    Function_Add("variable_instance_exists", F_VariableInstanceExists, 2, false);
    Function_Add("variable_instance_get", F_VariableInstanceGet, 2, false);
    Function_Add("variable_instance_set", F_VariableInstanceSet, 3, false);
    Function_Add("variable_instance_get_names", F_VariableInstanceGetNames, 1, false);
    Function_Add("variable_instance_names_count", F_VariableInstanceNamesCount, 1, false);
    Function_Add("game_set_speed", F_GameSetSpeed, 2, false);
    Function_Add("game_get_speed", F_GameGetSpeed, 2, false);
    Function_Add("extension_get_string", F_ExtensionGetString, -1, false);
}
