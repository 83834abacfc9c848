// Argument reading and registration of the instance builtins.
#include "engine/runner/builtins/instance_builtins.h"

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtins.h"
#include "engine/core/object/instance.h"
#include "engine/core/object/object_base.h"
#include "engine/core/seams/runner_state.h"
#include "engine/core/value/rvalue.h"
#include "engine/core/object/with_iterator.h"
#include "engine/runner/builtin_vars/builtin_vars_rows.h"
#include "engine/runner/instances/instance_activation.h"
#include "engine/runner/instances/instance_commands.h"

namespace {

constexpr double kCreateFailed = -1;
constexpr double kNoInstance = kTargetNoone;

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

void Bool(RValue& result, bool value) {
    RValue_SetReal(&result, value ? 1.0 : 0.0);
}

CInstance* Self(CInstance* self) {
    return Instance_From(self);
}

InstanceRegion RegionArgs(const RValue* args, bool inside) {
    return Instance_MakeRegion(QbGetReal(args, 0), QbGetReal(args, 1), QbGetReal(args, 2), QbGetReal(args, 3),
                               inside);
}

} // namespace

// ---- Creation, copy, change, destruction -----------------------------------------------

void F_InstanceCreate(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const float x = QbGetFloat(args, 0), y = QbGetFloat(args, 1);
    InstanceResult(result, Command_CreateInstance(QbGetInt32(args, 2), x, y), kCreateFailed);
}

void F_InstanceCreateDepth(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const float x = QbGetFloat(args, 0), y = QbGetFloat(args, 1);
    const int32_t depth = QbGetInt32(args, 2);
    InstanceResult(result, Command_CreateInstanceDepth(QbGetInt32(args, 3), x, y, depth), kCreateFailed);
}

void F_InstanceCreateLayer(RValue& result, CInstance*, CInstance*, int, RValue* args) {
    const float x = QbGetFloat(args, 0), y = QbGetFloat(args, 1);
    const int32_t object_index = QbGetInt32(args, 3);
    CInstance* instance = args[2].Kind() == VALUE_STRING
                              ? Command_CreateInstanceLayerName(object_index, x, y, QbGetString(args, 2))
                              : Command_CreateInstanceLayer(object_index, x, y, QbGetInt32(args, 2));
    InstanceResult(result, instance, kNoInstance);
}

void F_InstanceCopy(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
    const bool perform = QbGetBool(args, 0);
    CInstance* copy = Command_CopyInstance(Self(self), perform);
    RValue_SetReal(&result, copy != nullptr ? copy->id : kNoInstance);
}

void F_InstanceChange(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    const int32_t object_index = QbGetInt32(args, 0);
    const bool perform = QbGetBool(args, 1);
    Command_ChangeInstance(Self(self), object_index, perform);
}

void F_InstanceDestroy(RValue&, CInstance* self, CInstance* other, int argc, RValue* args) {
    const int32_t target = argc >= 1 ? Instance_TargetArgument(args, 0) : kTargetSelf;
    const bool execute = argc >= 2 ? QbGetBool(args, 1) : true;
    Instance_DestroyMatching(Self(self), Self(other), target, execute);
}

void F_PositionDestroy(RValue&, CInstance*, CInstance*, int, RValue* args) {
    Command_DestroyAtPosition(QbGetFloat(args, 0), QbGetFloat(args, 1));
}

void F_PositionChange(RValue&, CInstance*, CInstance*, int, RValue* args) {
    const float x = QbGetFloat(args, 0), y = QbGetFloat(args, 1);
    const int32_t object_index = QbGetInt32(args, 2);
    Command_ChangeAtPosition(x, y, object_index, QbGetBool(args, 3));
}

// ---- Counts and search -----------------------------------------------------------------

void F_InstanceFind(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
    const int32_t target = Instance_TargetArgument(args, 0);
    const int32_t n = QbGetInt32(args, 1);
    InstanceResult(result, Instance_Find(Self(self), Self(other), target, n), kNoInstance);
}

void F_InstanceExists(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
    Bool(result, Instance_ExistsObject(Self(self), Self(other), Instance_TargetArgument(args, 0)));
}

void F_InstanceNumber(RValue& result, CInstance* self, CInstance* other, int, RValue* args) {
    const int32_t target = Instance_TargetArgument(args, 0);
    if (target == kTargetSelf || target == kTargetOther) {
        const CInstance* instance = Self(target == kTargetSelf ? self : other);
        Bool(result, instance != nullptr && instance->IsEligible());
        return;
    }
    RValue_SetReal(&result, Command_InstanceCount(target));
}

void F_InstanceIdGet(RValue& result, CInstance* self, CInstance*, int, RValue* args) {
    GV_InstanceId_Get(self, QbGetInt32(args, 0), &result);
}

// ---- Activation ------------------------------------------------------------------------

void F_InstanceDeactivateAll(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    Instance_DeactivateAll(Self(self), QbGetBool(args, 0));
}

void F_InstanceDeactivateObject(RValue&, CInstance* self, CInstance* other, int, RValue* args) {
    Instance_DeactivateObject(Self(self), Self(other), Instance_TargetArgument(args, 0));
}

void F_InstanceDeactivateRegion(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    const InstanceRegion region = RegionArgs(args, QbGetBool(args, 4));
    Instance_DeactivateRegion(Self(self), region, QbGetBool(args, 5));
}

void F_InstanceDeactivateRegionSpecial(RValue&, CInstance* self, CInstance*, int, RValue* args) {
    const InstanceRegion region = RegionArgs(args, QbGetBool(args, 4));
    Instance_DeactivateRegionSpecial(Self(self), region, QbGetBool(args, 5), &args[6], &args[7]);
}

void F_InstanceActivateAll(RValue&, CInstance*, CInstance*, int, RValue*) {
    Instance_ActivateAll();
}

void F_InstanceActivateObject(RValue&, CInstance* self, CInstance* other, int, RValue* args) {
    Instance_ActivateObject(Self(self), Self(other), Instance_TargetArgument(args, 0));
}

void F_InstanceActivateRegion(RValue&, CInstance*, CInstance*, int, RValue* args) {
    Instance_ActivateRegion(RegionArgs(args, QbGetBool(args, 4)));
}

void InitInstanceFindFunctions() {
    Function_Add("instance_find", F_InstanceFind, 2, false);
    Function_Add("instance_exists", F_InstanceExists, 1, false);
    Function_Add("instance_number", F_InstanceNumber, 1, false);
}

void InitInstanceLifecycleFunctions() {
    if (!g_Version2Mode) Function_Add("instance_create", F_InstanceCreate, 3, false);
    Function_Add("instance_create_depth", F_InstanceCreateDepth, 4, false);
    Function_Add("instance_create_layer", F_InstanceCreateLayer, 4, false);
    Function_Add("instance_copy", F_InstanceCopy, 1, false);
    Function_Add("instance_change", F_InstanceChange, 2, false);
    Function_Add("instance_destroy", F_InstanceDestroy, -1, false);
}

void InitInstancePositionAndActivationFunctions() {
    Function_Add("position_destroy", F_PositionDestroy, 2, false);
    Function_Add("position_change", F_PositionChange, 4, false);
    Function_Add("instance_id_get", F_InstanceIdGet, 1, false);
    Function_Add("instance_deactivate_all", F_InstanceDeactivateAll, 1, false);
    Function_Add("instance_deactivate_object", F_InstanceDeactivateObject, 1, false);
    Function_Add("instance_deactivate_region", F_InstanceDeactivateRegion, 6, false);
    Function_Add("instance_activate_all", F_InstanceActivateAll, 0, false);
    Function_Add("instance_activate_object", F_InstanceActivateObject, 1, false);
    Function_Add("instance_activate_region", F_InstanceActivateRegion, 5, false);
    Function_Add("instance_deactivate_region_special", F_InstanceDeactivateRegionSpecial, 8, false);
}

void InitInstanceFunctions() {
    InitInstanceFindFunctions();
    InitInstanceLifecycleFunctions();
    InitInstancePositionAndActivationFunctions();
}
