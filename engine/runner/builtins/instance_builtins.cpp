// Argument reading of the instance builtins of the game family: creation,
// copy, change, destruction, counts, search, activation and deactivation.
// Each calls the commands of instance_commands.h and instance_activation.h.
#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtin_results.h"
#include "engine/core/object/instance.h"
#include "engine/core/object/object_base.h"
#include "engine/core/object/with_iterator.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/value/rvalue.h"
#include "engine/runner/builtin_vars/builtin_vars_rows.h"
#include "engine/runner/builtins/game_builtin_table.h"
#include "engine/runner/instances/instance_activation.h"
#include "engine/runner/instances/instance_commands.h"

namespace {

constexpr double kCreateFailed = -1;

// An instance result: the instance itself as an object value while the
// collector is on, else its id. A missing instance is the failure number in
// both modes, so that no value ever refers to nothing.
void InstanceResult(RValue& result, CInstance* instance, double failure) {
    if (instance == nullptr) {
        RValue_SetReal(&result, failure);
    } else if (g_GCEnabled) {
        RValue_SetObject(&result, instance);
    } else {
        RValue_SetReal(&result, instance->id);
    }
}

// The instance self is, or null: the global object, a struct, and an
// instance that no longer exists for the game (its memory kept for a value
// that still holds it, as a method bound to it runs with it as self).
CInstance* Self(CInstance* self) {
    CInstance* instance = Instance_From(self);
    return instance != nullptr && !instance->IsRetired() ? instance : nullptr;
}

InstanceRegion RegionArgs(const RValue* args, bool inside) {
    return Instance_MakeRegion(QbGetReal(args, 0), QbGetReal(args, 1), QbGetReal(args, 2), QbGetReal(args, 3),
                               inside);
}

} // namespace

// ---- Creation, copy, change, destruction -----------------------------------------------

void F_InstanceCreate(ZR_BUILTIN_ARGS) {
    const float x = QbGetFloat(args, 0), y = QbGetFloat(args, 1);
    InstanceResult(result, Command_CreateInstance(QbGetInt32(args, 2), x, y), kCreateFailed);
}

void F_InstanceCreateDepth(ZR_BUILTIN_ARGS) {
    const float x = QbGetFloat(args, 0), y = QbGetFloat(args, 1);
    const int32_t depth = QbGetInt32(args, 2);
    InstanceResult(result, Command_CreateInstanceDepth(QbGetInt32(args, 3), x, y, depth), kCreateFailed);
}

void F_InstanceCreateLayer(ZR_BUILTIN_ARGS) {
    const float x = QbGetFloat(args, 0), y = QbGetFloat(args, 1);
    const int32_t object_index = QbGetInt32(args, 3);
    CInstance* instance = args[2].Kind() == VALUE_STRING
                              ? Command_CreateInstanceLayerName(object_index, x, y, QbGetString(args, 2))
                              : Command_CreateInstanceLayer(object_index, x, y, QbGetInt32(args, 2));
    InstanceResult(result, instance, kTargetNoone);
}

void F_InstanceCopy(ZR_BUILTIN_ARGS) {
    const bool perform = QbGetBool(args, 0);
    CInstance* copy = Command_CopyInstance(Self(self), perform);
    RValue_SetReal(&result, copy != nullptr ? copy->id : kTargetNoone);
}

void F_InstanceChange(ZR_BUILTIN_ARGS) {
    const int32_t object_index = QbGetInt32(args, 0);
    const bool perform = QbGetBool(args, 1);
    Command_ChangeInstance(Self(self), object_index, perform);
}

void F_InstanceDestroy(ZR_BUILTIN_ARGS) {
    const int32_t target = argc >= 1 ? Instance_TargetArgument(args, 0) : kTargetSelf;
    const bool execute = argc >= 2 ? QbGetBool(args, 1) : true;
    Instance_DestroyMatching(Self(self), Self(other), target, execute);
}

void F_PositionDestroy(ZR_BUILTIN_ARGS) {
    Command_DestroyAtPosition(QbGetFloat(args, 0), QbGetFloat(args, 1));
}

void F_PositionChange(ZR_BUILTIN_ARGS) {
    const float x = QbGetFloat(args, 0), y = QbGetFloat(args, 1);
    const int32_t object_index = QbGetInt32(args, 2);
    Command_ChangeAtPosition(x, y, object_index, QbGetBool(args, 3));
}

// ---- Counts and search -----------------------------------------------------------------

void F_InstanceFind(ZR_BUILTIN_ARGS) {
    const int32_t target = Instance_TargetArgument(args, 0);
    const int32_t n = QbGetInt32(args, 1);
    InstanceResult(result, Instance_Find(Self(self), Self(other), target, n), kTargetNoone);
}

void F_InstanceExists(ZR_BUILTIN_ARGS) {
    QbSetTruth(result, Instance_ExistsObject(Self(self), Self(other), Instance_TargetArgument(args, 0)));
}

void F_InstanceNumber(ZR_BUILTIN_ARGS) {
    const int32_t target = Instance_TargetArgument(args, 0);
    if (target == kTargetSelf || target == kTargetOther) {
        const CInstance* instance = Self(target == kTargetSelf ? self : other);
        QbSetTruth(result, instance != nullptr && instance->IsEligible());
        return;
    }
    RValue_SetReal(&result, Command_InstanceCount(target));
}

void F_InstanceIdGet(ZR_BUILTIN_ARGS) {
    GV_InstanceId_Get(self, QbGetInt32(args, 0), &result);
}

// ---- Activation ------------------------------------------------------------------------

void F_InstanceDeactivateAll(ZR_BUILTIN_ARGS) {
    Instance_DeactivateAll(Self(self), QbGetBool(args, 0));
}

void F_InstanceDeactivateObject(ZR_BUILTIN_ARGS) {
    Instance_DeactivateObject(Self(self), Self(other), Instance_TargetArgument(args, 0));
}

void F_InstanceDeactivateRegion(ZR_BUILTIN_ARGS) {
    const InstanceRegion region = RegionArgs(args, QbGetBool(args, 4));
    Instance_DeactivateRegion(Self(self), region, QbGetBool(args, 5));
}

void F_InstanceDeactivateRegionSpecial(ZR_BUILTIN_ARGS) {
    const InstanceRegion region = RegionArgs(args, QbGetBool(args, 4));
    Instance_DeactivateRegionSpecial(Self(self), region, QbGetBool(args, 5), &args[6], &args[7]);
}

void F_InstanceActivateAll(ZR_BUILTIN_ARGS) {
    Instance_ActivateAll();
}

void F_InstanceActivateObject(ZR_BUILTIN_ARGS) {
    Instance_ActivateObject(Self(self), Self(other), Instance_TargetArgument(args, 0));
}

void F_InstanceActivateRegion(ZR_BUILTIN_ARGS) {
    Instance_ActivateRegion(RegionArgs(args, QbGetBool(args, 4)));
}
