// The instance builtins: creation, copy, change, destruction, counts,
// search, activation and deactivation. They read their arguments and call
// the commands of instance_commands.h and instance_activation.h.
//
// The game family's registration interleaves these with the collision and
// motion builtins: it either calls the three groups below at their places,
// or lists the functions themselves in its own table (name and argument
// count beside each).
#pragma once

class CInstance;
struct RValue;

void F_InstanceFind(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);   // 2
void F_InstanceExists(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args); // 1
void F_InstanceNumber(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args); // 1
// instance_create: only outside version-2 mode.
void F_InstanceCreate(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);      // 3
void F_InstanceCreateDepth(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args); // 4
void F_InstanceCreateLayer(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args); // 4
void F_InstanceCopy(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);        // 1
void F_InstanceChange(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);      // 2
void F_InstanceDestroy(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);     // any
void F_PositionDestroy(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);     // 2
void F_PositionChange(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);      // 4
void F_InstanceIdGet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);       // 1
void F_InstanceDeactivateAll(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args); // 1
void F_InstanceDeactivateObject(RValue& result, CInstance* self, CInstance* other, int argc,
                                RValue* args); // 1
void F_InstanceDeactivateRegion(RValue& result, CInstance* self, CInstance* other, int argc,
                                RValue* args);                                                            // 6
void F_InstanceActivateAll(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);    // 0
void F_InstanceActivateObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args); // 1
void F_InstanceActivateRegion(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args); // 5
void F_InstanceDeactivateRegionSpecial(RValue& result, CInstance* self, CInstance* other, int argc,
                                       RValue* args); // 8

// instance_find, instance_exists, instance_number.
void InitInstanceFindFunctions();
// instance_create (only outside version-2 mode), instance_create_depth,
// instance_create_layer, instance_copy, instance_change, instance_destroy.
void InitInstanceLifecycleFunctions();
// position_destroy, position_change, instance_id_get,
// instance_deactivate_all, instance_deactivate_object,
// instance_deactivate_region, instance_activate_all,
// instance_activate_object, instance_activate_region,
// instance_deactivate_region_special.
void InitInstancePositionAndActivationFunctions();

// The three groups in order (tests, and callers that need no interleaving).
void InitInstanceFunctions();
