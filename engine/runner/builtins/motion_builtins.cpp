// Argument reading of the motion builtins of the game family. A call whose
// self is not an instance (room creation code) moves nothing.
#include "engine/core/builtins/argument_getters.h"
#include "engine/core/object/instance.h"
#include "engine/runner/builtins/game_builtin_table.h"
#include "engine/runner/motion/motion_commands.h"

void F_MoveRandom(ZR_BUILTIN_ARGS) {
    // The pointer is declared inside the condition, so without an instance the arguments are not
    // read either. Most functions below use the same form.
    if (CInstance* instance = Instance_From(self))
        Motion_MoveRandom(instance, QbGetInt32(args, 0), QbGetInt32(args, 1));
}

void F_PlaceSnapped(ZR_BUILTIN_ARGS) {
    CInstance* instance = Instance_From(self);
    const double hsnap = QbGetReal(args, 0), vsnap = QbGetReal(args, 1);
    // The && binds tighter than the ?:, so the null test guards the call and a self that is not an
    // instance answers 0. Unlike the others, this builtin always sets a result.
    RValue_SetReal(&result, instance != nullptr && Motion_PlaceSnapped(instance, hsnap, vsnap) ? 1.0 : 0.0);
}

void F_MoveSnap(ZR_BUILTIN_ARGS) {
    if (CInstance* instance = Instance_From(self))
        Command_Snap(instance, QbGetFloat(args, 0), QbGetFloat(args, 1));
}

void F_MoveTowardsPoint(ZR_BUILTIN_ARGS) {
    if (CInstance* instance = Instance_From(self))
        Command_MoveTowardsPoint(instance, QbGetFloat(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2));
}

void F_MoveContact(ZR_BUILTIN_ARGS) {
    // Takes a single argument and has its own routine, whereas the two contact builtins below
    // share Command_MoveContact and pass a second number.
    if (CInstance* instance = Instance_From(self)) Motion_MoveContactSolid(instance, QbGetFloat(args, 0));
}

void F_MoveContactSolid(ZR_BUILTIN_ARGS) {
    if (CInstance* instance = Instance_From(self))
        Command_MoveContact(instance, QbGetFloat(args, 0), QbGetFloat(args, 1), false);
}

void F_MoveContactAll(ZR_BUILTIN_ARGS) {
    if (CInstance* instance = Instance_From(self))
        Command_MoveContact(instance, QbGetFloat(args, 0), QbGetFloat(args, 1), true);
}

void F_MoveOutsideSolid(ZR_BUILTIN_ARGS) {
    if (CInstance* instance = Instance_From(self))
        Command_MoveOutside(instance, QbGetFloat(args, 0), QbGetFloat(args, 1), false);
}

void F_MoveOutsideAll(ZR_BUILTIN_ARGS) {
    if (CInstance* instance = Instance_From(self))
        Command_MoveOutside(instance, QbGetFloat(args, 0), QbGetFloat(args, 1), true);
}

void F_MoveBounceSolid(ZR_BUILTIN_ARGS) {
    if (CInstance* instance = Instance_From(self)) Command_Bounce(instance, QbGetBool(args, 0), false);
}

void F_MoveBounceAll(ZR_BUILTIN_ARGS) {
    if (CInstance* instance = Instance_From(self)) Command_Bounce(instance, QbGetBool(args, 0), true);
}

void F_MoveWrap(ZR_BUILTIN_ARGS) {
    if (CInstance* instance = Instance_From(self))
        Motion_Wrap(instance, QbGetBool(args, 0), QbGetBool(args, 1), QbGetFloat(args, 2));
}

void F_MotionSet(ZR_BUILTIN_ARGS) {
    CInstance* instance = Instance_From(self);
    if (instance == nullptr) return;
    // Direction is read as a double but speed as a float, so the speed is rounded to single
    // precision before it is set.
    instance->SetDirection(QbGetReal(args, 0));
    instance->SetSpeed(QbGetFloat(args, 1));
}

void F_MotionAdd(ZR_BUILTIN_ARGS) {
    if (CInstance* instance = Instance_From(self))
        instance->AddMotion(QbGetFloat(args, 0), QbGetFloat(args, 1));
}

void F_PathStart(ZR_BUILTIN_ARGS) {
    CInstance* instance = Instance_From(self);
    if (instance == nullptr) return;
    const bool absolute = QbGetBool(args, 3);
    // The script's order is path, speed, end action, absolute. StartPath takes the end action last
    // and the flag in the opposite sense, so absolute = true arrives as false. The fixed 1.0f and
    // 0.0f are values the script cannot choose here.
    instance->StartPath(QbGetInt32(args, 0), QbGetFloat(args, 1), 1.0f, 0.0f, !absolute, QbGetInt32(args, 2));
}

void F_PathEnd(ZR_BUILTIN_ARGS) {
    // Ending a path goes through StartPath too, with path -1 and zero speed in place of a real
    // path.
    if (CInstance* instance = Instance_From(self)) instance->StartPath(-1, 0.0f, 1.0f, 0.0f, false, 0);
}
