// Argument reading of the motion-planning builtins. Grid ids, cells and
// pixel rectangles are integers, other coordinates single precision. The
// planning builtins move the calling instance; called without one (room
// creation code) they do nothing and answer 0.
#include "engine/runner/builtins/motion_planning_builtins.h"

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/object/instance.h"
#include "engine/core/object/with_iterator.h"
#include "engine/core/system/error_report.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/builtins/game_builtin_table.h"
#include "engine/runner/motion/motion_planning.h"
#include "engine/runner/motion/mp_grid_table.h"
#include "engine/runner/paths/path.h"

namespace {

using StepFunction = bool (*)(CInstance*, float, float, float, int32_t, bool);

// (x, y, stepsize, checkall or object)
void Step(RValue& result, CInstance* self, RValue* args, StepFunction step, bool with_object) {
    // The instance is settled before any argument is read, so a call without one skips all the
    // argument conversions and falls through with reached still false.
    CInstance* instance = Instance_From(self);
    bool reached = false;
    if (instance != nullptr) {
        const float x = QbGetFloat(args, 0), y = QbGetFloat(args, 1), stepsize = QbGetFloat(args, 2);
        // The fourth argument has two meanings. In the plain form it is the checkall flag and the
        // target is kTargetAll; in the object form it is the target itself and the flag is fixed
        // to true. With a step size of 4, plain (100, 50, 4, false) becomes step(instance, 100,
        // 50, 4, kTargetAll, false), and object form (100, 50, 4, 7) becomes step(instance, 100,
        // 50, 4, 7, true).
        if (with_object)
            reached = step(instance, x, y, stepsize, QbGetInt32(args, 3), true);
        else
            reached = step(instance, x, y, stepsize, kTargetAll, QbGetBool(args, 3));
    }
    // Runs on both ways through, so a script gets a real 1 or 0 even when there was no instance to
    // move.
    RValue_SetReal(&result, reached ? 1.0 : 0.0);
}

// The path named by the argument; a missing one is reported and gives null.
CPath* PathArgument(RValue* args, int n) {
    // The index is read once and tested before Path_Data is asked for it. Callers must test the
    // pointer for null, and need no message of their own because the report is made here.
    const int32_t index = QbGetInt32(args, n);
    if (!Path_Exists(index)) {
        Error_ShowWithCallStack("Trying to assign to a non-existing path.", false);
        return nullptr;
    }
    return Path_Data(index);
}

// (path, xgoal, ygoal, stepsize, checkall or object)
void LinearPath(RValue& result, CInstance* self, RValue* args, bool with_object) {
    // The path is looked up before the instance, so a bad path index is reported even when there
    // is no calling instance.
    CPath* path = PathArgument(args, 0);
    // Here result is left as the caller of the builtin set it. That differs from a missing
    // instance, which goes on to the last line and answers 0.
    if (path == nullptr) return;
    CInstance* instance = Instance_From(self);
    bool built = false;
    if (instance != nullptr) {
        const float xg = QbGetFloat(args, 1), yg = QbGetFloat(args, 2), stepsize = QbGetFloat(args, 3);
        // The path takes slot 0, so everything Step reads from slots 0 to 3 sits one place later
        // here, and the checkall flag or object is in slot 4.
        if (with_object)
            built = Motion_LinearPath(instance, path, xg, yg, stepsize, QbGetInt32(args, 4), true);
        else
            built = Motion_LinearPath(instance, path, xg, yg, stepsize, kTargetAll, QbGetBool(args, 4));
    }
    RValue_SetReal(&result, built ? 1.0 : 0.0);
}

// (path, xgoal, ygoal, stepsize, factor, checkall or object)
void PotentialPath(RValue& result, CInstance* self, RValue* args, bool with_object) {
    // Same order as LinearPath: first the path, with an early return that leaves result alone,
    // then the instance, whose absence gives 0.
    CPath* path = PathArgument(args, 0);
    if (path == nullptr) return;
    CInstance* instance = Instance_From(self);
    bool built = false;
    if (instance != nullptr) {
        const float xg = QbGetFloat(args, 1), yg = QbGetFloat(args, 2), stepsize = QbGetFloat(args, 3);
        // The extra factor in slot 4 pushes the checkall flag or object on to slot 5; the two
        // forms must keep reading that same slot.
        const float factor = QbGetFloat(args, 4);
        if (with_object)
            built = Motion_PotentialPath(instance, path, xg, yg, stepsize, factor, QbGetInt32(args, 5), true);
        else
            built = Motion_PotentialPath(instance, path, xg, yg, stepsize, factor, kTargetAll,
                                         QbGetBool(args, 5));
    }
    RValue_SetReal(&result, built ? 1.0 : 0.0);
}

} // namespace

// The plain and object builtins differ only in the final flag, which decides how the last argument
// is read. Both must keep the argument order that the helper expects.
void F_MpLinearPath(ZR_BUILTIN_ARGS) {
    LinearPath(result, self, args, false);
}

void F_MpLinearPathObject(ZR_BUILTIN_ARGS) {
    LinearPath(result, self, args, true);
}

void F_MpPotentialPath(ZR_BUILTIN_ARGS) {
    PotentialPath(result, self, args, false);
}

void F_MpPotentialPathObject(ZR_BUILTIN_ARGS) {
    PotentialPath(result, self, args, true);
}

void F_MpGridPath(ZR_BUILTIN_ARGS) {
    // Here the path is the second argument, because the grid id comes first. Neither self nor
    // other is used, so unlike the linear and potential paths this one also works without a
    // calling instance.
    CPath* path = PathArgument(args, 1);
    if (path == nullptr) return;
    // The getters are arguments of one call, so C++ does not fix the order in which they run. That
    // is fine as long as reading one argument does not depend on having read another.
    const bool found = MotionGrid_Path(QbGetInt32(args, 0), path, QbGetFloat(args, 2), QbGetFloat(args, 3),
                                       QbGetFloat(args, 4), QbGetFloat(args, 5), QbGetBool(args, 6));
    RValue_SetReal(&result, found ? 1.0 : 0.0);
}

void F_MpLinearStep(ZR_BUILTIN_ARGS) {
    // The planner is passed as a StepFunction, so any function given to Step must take instance,
    // x, y, step size, target and flag in exactly that order.
    Step(result, self, args, Motion_LinearStep, false);
}

void F_MpLinearStepObject(ZR_BUILTIN_ARGS) {
    Step(result, self, args, Motion_LinearStep, true);
}

void F_MpPotentialSettings(ZR_BUILTIN_ARGS) {
    // The calling instance is not handed on, so the settings are not given per instance, and the
    // builtin writes no result.
    Motion_PotentialSettings(QbGetFloat(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2),
                             QbGetBool(args, 3));
}

void F_MpPotentialStep(ZR_BUILTIN_ARGS) {
    Step(result, self, args, Motion_PotentialStep, false);
}

void F_MpPotentialStepObject(ZR_BUILTIN_ARGS) {
    Step(result, self, args, Motion_PotentialStep, true);
}

void F_MpGridCreate(ZR_BUILTIN_ARGS) {
    // All six arguments are read as integers, so a fractional coordinate or cell size does not
    // reach the grid. The id is answered as a real, which holds every 32-bit integer exactly.
    const int32_t id = MotionGrid_Create(QbGetInt32(args, 0), QbGetInt32(args, 1), QbGetInt32(args, 2),
                                         QbGetInt32(args, 3), QbGetInt32(args, 4), QbGetInt32(args, 5));
    RValue_SetReal(&result, id);
}

void F_MpGridDestroy(ZR_BUILTIN_ARGS) {
    MotionGrid_Destroy(QbGetInt32(args, 0));
}

void F_MpGridClearAll(ZR_BUILTIN_ARGS) {
    MotionGrid_ClearAll(QbGetInt32(args, 0));
}

void F_MpGridClearCell(ZR_BUILTIN_ARGS) {
    MotionGrid_ClearCell(QbGetInt32(args, 0), QbGetInt32(args, 1), QbGetInt32(args, 2));
}

void F_MpGridClearRectangle(ZR_BUILTIN_ARGS) {
    MotionGrid_ClearRectangle(QbGetInt32(args, 0), QbGetInt32(args, 1), QbGetInt32(args, 2),
                              QbGetInt32(args, 3), QbGetInt32(args, 4));
}

void F_MpGridAddCell(ZR_BUILTIN_ARGS) {
    MotionGrid_AddCell(QbGetInt32(args, 0), QbGetInt32(args, 1), QbGetInt32(args, 2));
}

void F_MpGridGetCell(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result,
                   MotionGrid_GetCell(QbGetInt32(args, 0), QbGetInt32(args, 1), QbGetInt32(args, 2)));
}

void F_MpGridAddRectangle(ZR_BUILTIN_ARGS) {
    MotionGrid_AddRectangle(QbGetInt32(args, 0), QbGetInt32(args, 1), QbGetInt32(args, 2),
                            QbGetInt32(args, 3), QbGetInt32(args, 4));
}

void F_MpGridAddInstances(ZR_BUILTIN_ARGS) {
    // Among the grid commands this one alone also receives the calling and the other instance,
    // both converted here from the raw builtin arguments.
    MotionGrid_AddInstances(QbGetInt32(args, 0), QbGetInt32(args, 1), QbGetBool(args, 2), Instance_From(self),
                            Instance_From(other));
}

void F_MpGridDraw(ZR_BUILTIN_ARGS) {
    MotionGrid_Draw(QbGetInt32(args, 0));
}

void F_MpGridToDsGrid(ZR_BUILTIN_ARGS) {
    MotionGrid_ToDSGrid(QbGetInt32(args, 0), QbGetInt32(args, 1));
}
