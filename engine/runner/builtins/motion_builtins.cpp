// Argument reading and registration of the motion builtins. A call whose
// self is not an instance (room creation code) moves nothing.
#include "engine/runner/builtins/motion_builtins.h"

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtins.h"
#include "engine/core/object/instance.h"
#include "engine/runner/motion/motion_commands.h"

#define MOTION_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance*, int, RValue* args)

MOTION_BUILTIN(F_MoveRandom) {
    if (CInstance* instance = Instance_From(self))
        Motion_MoveRandom(instance, QbGetInt32(args, 0), QbGetInt32(args, 1));
}

MOTION_BUILTIN(F_PlaceSnapped) {
    CInstance* instance = Instance_From(self);
    const double hsnap = QbGetReal(args, 0), vsnap = QbGetReal(args, 1);
    RValue_SetReal(&result, instance != nullptr && Motion_PlaceSnapped(instance, hsnap, vsnap) ? 1.0 : 0.0);
}

MOTION_BUILTIN(F_MoveSnap) {
    if (CInstance* instance = Instance_From(self)) Command_Snap(instance, QbGetFloat(args, 0), QbGetFloat(args, 1));
}

MOTION_BUILTIN(F_MoveTowardsPoint) {
    if (CInstance* instance = Instance_From(self))
        Command_MoveTowardsPoint(instance, QbGetFloat(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2));
}

MOTION_BUILTIN(F_MoveContact) {
    if (CInstance* instance = Instance_From(self)) Motion_MoveContactSolid(instance, QbGetFloat(args, 0));
}

MOTION_BUILTIN(F_MoveContactSolid) {
    if (CInstance* instance = Instance_From(self))
        Command_MoveContact(instance, QbGetFloat(args, 0), QbGetFloat(args, 1), false);
}

MOTION_BUILTIN(F_MoveContactAll) {
    if (CInstance* instance = Instance_From(self))
        Command_MoveContact(instance, QbGetFloat(args, 0), QbGetFloat(args, 1), true);
}

MOTION_BUILTIN(F_MoveOutsideSolid) {
    if (CInstance* instance = Instance_From(self))
        Command_MoveOutside(instance, QbGetFloat(args, 0), QbGetFloat(args, 1), false);
}

MOTION_BUILTIN(F_MoveOutsideAll) {
    if (CInstance* instance = Instance_From(self))
        Command_MoveOutside(instance, QbGetFloat(args, 0), QbGetFloat(args, 1), true);
}

MOTION_BUILTIN(F_MoveBounceSolid) {
    if (CInstance* instance = Instance_From(self)) Command_Bounce(instance, QbGetBool(args, 0), false);
}

MOTION_BUILTIN(F_MoveBounceAll) {
    if (CInstance* instance = Instance_From(self)) Command_Bounce(instance, QbGetBool(args, 0), true);
}

MOTION_BUILTIN(F_MoveWrap) {
    if (CInstance* instance = Instance_From(self))
        Motion_Wrap(instance, QbGetBool(args, 0), QbGetBool(args, 1), QbGetFloat(args, 2));
}

MOTION_BUILTIN(F_MotionSet) {
    CInstance* instance = Instance_From(self);
    if (instance == nullptr) return;
    instance->SetDirection(QbGetReal(args, 0));
    instance->SetSpeed(QbGetFloat(args, 1));
}

MOTION_BUILTIN(F_MotionAdd) {
    if (CInstance* instance = Instance_From(self)) instance->AddMotion(QbGetFloat(args, 0), QbGetFloat(args, 1));
}

MOTION_BUILTIN(F_PathStart) {
    CInstance* instance = Instance_From(self);
    if (instance == nullptr) return;
    const bool absolute = QbGetBool(args, 3);
    instance->StartPath(QbGetInt32(args, 0), QbGetFloat(args, 1), 1.0f, 0.0f, !absolute, QbGetInt32(args, 2));
}

MOTION_BUILTIN(F_PathEnd) {
    if (CInstance* instance = Instance_From(self)) instance->StartPath(-1, 0.0f, 1.0f, 0.0f, false, 0);
}

#undef MOTION_BUILTIN

void InitMotionFunctions() {
    Function_Add("move_random", F_MoveRandom, 2, true);
    Function_Add("place_snapped", F_PlaceSnapped, 2, true);
    Function_Add("move_snap", F_MoveSnap, 2, true);
    Function_Add("move_towards_point", F_MoveTowardsPoint, 3, true);
    Function_Add("move_contact", F_MoveContact, 1, true);
    Function_Add("move_contact_solid", F_MoveContactSolid, 2, true);
    Function_Add("move_contact_all", F_MoveContactAll, 2, true);
    Function_Add("move_outside_solid", F_MoveOutsideSolid, 2, true);
    Function_Add("move_outside_all", F_MoveOutsideAll, 2, true);
    Function_Add("move_bounce", F_MoveBounceSolid, 1, true);
    Function_Add("move_bounce_solid", F_MoveBounceSolid, 1, true);
    Function_Add("move_bounce_all", F_MoveBounceAll, 1, true);
    Function_Add("move_wrap", F_MoveWrap, 3, true);
    Function_Add("motion_set", F_MotionSet, 2, true);
    Function_Add("motion_add", F_MotionAdd, 2, true);
    Function_Add("path_start", F_PathStart, 4, true);
    Function_Add("path_end", F_PathEnd, 0, true);
}
