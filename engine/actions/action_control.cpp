// Legacy actions of paths, timelines and alarms, rooms and the game, and the
// question actions whose result the compiled action code tests (1 or 0).
#include <climits>
#include <cmath>

#include "engine/actions/action_builtins.h"
#include "engine/actions/action_support.h"
#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtin_results.h"
#include "engine/core/object/script.h"
#include "engine/core/object/with_iterator.h"
#include "engine/core/system/random.h"
#include "engine/core/value/math_epsilon.h"
#include "engine/ds/ds_value.h"
#include "engine/input/state/input_state.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/builtins/game_builtins.h"
#include "engine/runner/collision/collision_queries.h"
#include "engine/runner/data/room_order.h"
#include "engine/runner/instances/instance_commands.h"
#include "engine/runner/motion/motion_commands.h"
#include "engine/runner/objects/event_dispatch.h"

namespace {

// 0 equal (operation 0 and any other value), 1 less, 2 greater, 3 at most,
// 4 at least, applied to a three-way comparison.
bool Compares(int32_t comparison, int32_t operation) {
    // With comparison -1 (left below right), operations 1 and 3 hold, while 0, 2, 4 and an unknown
    // value such as 7 fail.
    switch (operation) {
    case 1:
        return comparison < 0;
    case 2:
        return comparison > 0;
    case 3:
        return comparison <= 0;
    case 4:
        return comparison >= 0;
    default:
        return comparison == 0;
    }
}

// The free-place test of action_if_empty at argument x, y, objects.
bool PlaceEmpty(CInstance* self, const RValue* args) {
    // A missing instance answers false, so a caller that negates this result must rule that case
    // out itself, as F_ActionIfCollision does.
    CInstance* instance = Action_Instance(self);
    if (instance == nullptr) return false;
    float x = QbGetFloat(args, 0), y = QbGetFloat(args, 1);
    Action_Relate(self, &x, &y);
    // Only objects 0 takes the Command_PlaceFree test; any other value, negative ones included,
    // tests against kTargetAll.
    return QbGetInt32(args, 2) == 0 ? Command_PlaceFree(instance, x, y)
                                    : Command_PlaceEmpty(instance, x, y, kTargetAll);
}

// Touches the running bit alone. Timeline index, position and speed stay as they are, so a pause
// followed by a start keeps the position.
void SetTimelineRunning(CInstance* instance, bool running) {
    if (running)
        instance->instance_flags |= kInstanceTimelineRunning;
    else
        instance->instance_flags &= ~kInstanceTimelineRunning;
}

} // namespace

// ---- Paths, timelines and alarms --------------------------------------------------------

void F_ActionPath(ZR_BUILTIN_ARGS) {
    CInstance* instance = Action_Instance(self);
    if (instance == nullptr) return;
    // The arguments are not in StartPath's order: argument 3 is passed inverted, and argument 2
    // goes last.
    instance->StartPath(QbGetInt32(args, 0), QbGetFloat(args, 1), 1.0f, 0.0f, !QbGetBool(args, 3),
                        QbGetInt32(args, 2));
}

void F_ActionPathEnd(ZR_BUILTIN_ARGS) {
    // Ending a path is a StartPath call with index -1 and speed 0, so the path state is changed in
    // one place, by the method that also starts paths.
    if (CInstance* instance = Action_Instance(self)) instance->StartPath(-1, 0.0f, 1.0f, 0.0f, false, 0);
}

void F_ActionPathPosition(ZR_BUILTIN_ARGS) {
    CInstance* instance = Action_Instance(self);
    if (instance == nullptr) return;
    // The path_timeline field can be null, so it is tested before the read, and 0 serves as the
    // current position without it.
    const float current = instance->path_timeline != nullptr ? instance->path_timeline->path_position : 0.0f;
    instance->SetPathPosition(Action_Value(current, QbGetFloat(args, 0)));
}

void F_ActionPathSpeed(ZR_BUILTIN_ARGS) {
    CInstance* instance = Action_Instance(self);
    if (instance == nullptr) return;
    const float current = instance->path_timeline != nullptr ? instance->path_timeline->path_speed : 0.0f;
    instance->SetPathSpeed(Action_Value(current, QbGetFloat(args, 0)));
}

void F_ActionSetTimeline(ZR_BUILTIN_ARGS) {
    CInstance* instance = Action_Instance(self);
    if (instance == nullptr) return;
    // PathTimeline() gives state that is written through at once, whereas the bare path_timeline
    // field has to be tested for null first.
    CInstancePathTimeline* state = instance->PathTimeline();
    state->timeline_index = QbGetInt32(args, 0);
    state->timeline_position = QbGetFloat(args, 1);
    SetTimelineRunning(instance, true);
}

void F_ActionTimelineSet(ZR_BUILTIN_ARGS) {
    CInstance* instance = Action_Instance(self);
    if (instance == nullptr) return;
    CInstancePathTimeline* state = instance->PathTimeline();
    state->timeline_index = QbGetInt32(args, 0);
    state->timeline_position = QbGetFloat(args, 1);
    // Argument 2 is inverted: 0 sets the timeline running, any other value leaves it stopped with
    // its index and position already set.
    SetTimelineRunning(instance, QbGetInt32(args, 2) == 0);
    // Only exactly 1 loops. The flag is cleared for every other value, so looping chosen by an
    // earlier call does not carry over.
    if (QbGetInt32(args, 3) == 1)
        instance->instance_flags |= kInstanceTimelineLoops;
    else
        instance->instance_flags &= ~kInstanceTimelineLoops;
}

void F_ActionSetTimelinePosition(ZR_BUILTIN_ARGS) {
    CInstance* instance = Action_Instance(self);
    if (instance == nullptr) return;
    const float current =
        instance->path_timeline != nullptr ? instance->path_timeline->timeline_position : -1.0f;
    // The new position is worked out from the nullable field before PathTimeline() is asked for
    // writable state, so the -1 fallback applies when the field was null on entry.
    const float position = Action_Value(current, QbGetFloat(args, 0));
    instance->PathTimeline()->timeline_position = position;
}

void F_ActionSetTimelineSpeed(ZR_BUILTIN_ARGS) {
    CInstance* instance = Action_Instance(self);
    if (instance == nullptr) return;
    const float current =
        instance->path_timeline != nullptr ? instance->path_timeline->timeline_speed : -1.0f;
    const float speed = Action_Value(current, QbGetFloat(args, 0));
    instance->PathTimeline()->timeline_speed = speed;
}

void F_ActionTimelineStart(ZR_BUILTIN_ARGS) {
    if (CInstance* instance = Action_Instance(self)) SetTimelineRunning(instance, true);
}

void F_ActionTimelinePause(ZR_BUILTIN_ARGS) {
    if (CInstance* instance = Action_Instance(self)) SetTimelineRunning(instance, false);
}

void F_ActionTimelineStop(ZR_BUILTIN_ARGS) {
    CInstance* instance = Action_Instance(self);
    if (instance == nullptr) return;
    // The reset to 0 is what sets stop apart from pause. The index, speed and loop flag stay, so a
    // later start runs the same timeline from 0.
    instance->PathTimeline()->timeline_position = 0;
    SetTimelineRunning(instance, false);
}

void F_ActionSetAlarm(ZR_BUILTIN_ARGS) {
    CInstance* instance = Action_Instance(self);
    if (instance == nullptr) return;
    const int32_t steps = QbGetInt32(args, 0), alarm = QbGetInt32(args, 1);
    // The alarm number is checked before GetAlarm and SetAlarm use it; one outside 0 to
    // kInstanceAlarmCount - 1 is ignored.
    if (alarm < 0 || alarm >= kInstanceAlarmCount) return;
    const int32_t current = instance->GetAlarm(alarm);
    // A relative call adds only to an alarm at 0 or above: with 5 steps, an alarm at 10 becomes
    // 15, but one at -1 becomes 5, not 4.
    instance->SetAlarm(alarm, Action_Relative() && current >= 0 ? current + steps : steps);
}

// ---- Rooms and the game ------------------------------------------------------------------

void F_ActionAnotherRoom(ZR_BUILTIN_ARGS) {
    Command_RoomGoto(QbGetInt32(args, 0));
}

void F_ActionCurrentRoom(ZR_BUILTIN_ARGS) {
    Command_RoomRestart();
}

void F_ActionPreviousRoom(ZR_BUILTIN_ARGS) {
    Command_RoomGotoPrevious();
}

void F_ActionNextRoom(ZR_BUILTIN_ARGS) {
    Command_RoomGotoNext();
}

void F_ActionIfPreviousRoom(ZR_BUILTIN_ARGS) {
    // Tests for the end of the room order instead of looking up a neighbour. If Room_First() and
    // Room_Last() give the same room and it is current, this and the next-room question both
    // answer false.
    QbSetTruth(result, g_CurrentRoom != Room_First());
}

void F_ActionIfNextRoom(ZR_BUILTIN_ARGS) {
    QbSetTruth(result, g_CurrentRoom != Room_Last());
}

void F_ActionEndGame(ZR_BUILTIN_ARGS) {
    Command_GameEnd();
}

void F_ActionRestartGame(ZR_BUILTIN_ARGS) {
    Command_GameRestart();
}

void F_ActionSaveGame(ZR_BUILTIN_ARGS) {
    // Saving is reached through a service hook, so this code does not depend on the code that does
    // the saving.
    RunnerHook_Call(g_ServiceHooks.game_save, QbGetString(args, 0));
}

void F_ActionLoadGame(ZR_BUILTIN_ARGS) {
    RunnerHook_Call(g_ServiceHooks.game_load, QbGetString(args, 0));
}

// ---- Questions and control ----------------------------------------------------------------

void F_ActionIf(ZR_BUILTIN_ARGS) {
    // Releases what result held before the raw copy overwrites it. The value is handed on as
    // given, not reduced to 1 or 0 as the other questions do.
    RValue_Free(&result);
    RValue_CopyRaw(&result, args[0]);
}

void F_ActionIfEmpty(ZR_BUILTIN_ARGS) {
    QbSetTruth(result, PlaceEmpty(self, args));
}

void F_ActionIfCollision(ZR_BUILTIN_ARGS) {
    // PlaceEmpty answers false without an instance, which the negation alone would turn into a
    // collision; the first test keeps the answer false.
    QbSetTruth(result, Action_Instance(self) != nullptr && !PlaceEmpty(self, args));
}

void F_ActionIfObject(ZR_BUILTIN_ARGS) {
    CInstance* instance = Action_Instance(self);
    float x = QbGetFloat(args, 1), y = QbGetFloat(args, 2);
    Action_Relate(self, &x, &y);
    // The object is argument 0 and the point arguments 1 and 2, unlike in PlaceEmpty, where the
    // point comes first.
    QbSetTruth(result, instance != nullptr && Command_PlaceMeeting(instance, QbGetInt32(args, 0), x, y));
}

void F_ActionIfNumber(ZR_BUILTIN_ARGS) {
    const int32_t n = Command_InstanceCount(QbGetInt32(args, 0));
    const int32_t number = QbGetInt32(args, 1);
    const int32_t operation = QbGetInt32(args, 2);
    const int32_t comparison = n < number ? -1 : n > number ? 1 : 0;
    // Only operations 1 and 2 pass through; 3 and 4, which Compares knows, become equality here.
    // With 3 instances against 5, operation 1 answers true and operation 3 false.
    QbSetTruth(result, Compares(comparison, operation == 1 || operation == 2 ? operation : 0));
}

void F_ActionIfDice(ZR_BUILTIN_ARGS) {
    const double sides = QbGetReal(args, 0);
    // Written as a negation so that NaN also lands here; one side or fewer succeeds without
    // drawing a random number.
    if (!(sides > 1)) {
        QbSetTruth(result, true);
        return;
    }
    // Sides are counted in thousandths, so fractions work: 1.5 gives 1500. The cap keeps the
    // conversion to int32_t in range from about 2.1 million sides upwards.
    const double faces = std::nearbyint(sides * 1000.0);
    const int32_t range = faces < double(INT32_MAX) ? int32_t(faces) : INT32_MAX;
    // Draws 0 to 1000 succeed. Six sides give a range of 6000, so about one draw in six passes.
    QbSetTruth(result, Random_Int(range) < 1001u);
}

void F_ActionIfMouse(ZR_BUILTIN_ARGS) {
    const int32_t button = QbGetInt32(args, 0);
    // Three consecutive button codes count when held or released. Any other code asks about
    // kMouseNone instead.
    if (button >= kMouseLeft && button <= kMouseLeft + 2)
        QbSetTruth(result, IO_MouseCheckButton(button, 0) || IO_MouseCheckButtonReleased(button, 0));
    else
        QbSetTruth(result, IO_MouseCheckButton(kMouseNone, 0));
}

void F_ActionIfAligned(ZR_BUILTIN_ARGS) {
    CInstance* instance = Action_Instance(self);
    // Without an instance the answer is true, where the place and object questions answer false.
    QbSetTruth(result,
               instance == nullptr || Motion_PlaceSnapped(instance, QbGetReal(args, 0), QbGetReal(args, 1)));
}

void F_ActionIfVariable(ZR_BUILTIN_ARGS) {
    // The comparison takes g_MathEpsilon as its tolerance, and all of operations 1 to 4 reach
    // Compares, unlike in F_ActionIfNumber.
    const int32_t comparison = Value_Compare(args[0], args[1], g_MathEpsilon, false);
    QbSetTruth(result, Compares(comparison, QbGetInt32(args, 2)));
}

void F_ActionExecuteScript(ZR_BUILTIN_ARGS) {
    constexpr int32_t kScriptArguments = 5;
    // Argument 0 is the script, so script argument i comes from args[1 + i], the last from
    // args[5]. All five are read unconditionally, so the caller must supply six arguments.
    RValue arguments[kScriptArguments];
    for (int32_t i = 0; i < kScriptArguments; ++i)
        RValue_CopyRaw(&arguments[i], args[1 + i]);
    Script_Perform(QbGetInt32(args, 0), self, other, kScriptArguments, &result, arguments);
}

void F_ActionInherited(ZR_BUILTIN_ARGS) {
    Event_Inherited(self, other);
}

void F_ActionSetRelative(ZR_BUILTIN_ARGS) {
    // The flag is global and outlasts this call, so it applies to the actions that follow until it
    // is set again.
    g_ArgumentRelative = QbGetBool(args, 0);
}

void F_ActionNothing(ZR_BUILTIN_ARGS) {}
