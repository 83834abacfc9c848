// Legacy actions that move the caller, create, change and destroy
// instances, and set the caller's sprite. Each reads its arguments, applies
// the relative flag and calls the motion or instance command; a caller that
// is not an instance (room creation code) moves nothing.
#include <string>

#include "engine/actions/action_builtins.h"
#include "engine/actions/action_support.h"
#include "engine/core/builtins/argument_getters.h"
#include "engine/core/object/with_iterator.h"
#include "engine/core/system/random.h"
#include "engine/runner/instances/instance_commands.h"
#include "engine/runner/motion/motion_commands.h"
#include "engine/runner/motion/motion_commands_game.h"
#include "engine/runner/motion/motion_planning.h"
#include "engine/runner/objects/object.h"

namespace {

// This count sizes the direction table, fixes the length of the key string in F_ActionMove and
// bounds its random draw, so the three have to change together.
constexpr int32_t kDirectionCount = 9;
// The directions of the nine keys of a numeric keypad, bottom row first;
// the middle key stops.
constexpr float kKeypadDirections[kDirectionCount] = {225, 270, 315, 180, 0, 0, 135, 90, 45};
// Index of the middle entry in the table above. Its direction of 0 is only a filler, since the
// speed is set to 0 when this key is drawn.
constexpr int32_t kStopKey = 4;
// One attempt fewer than move_random makes.
constexpr int32_t kRandomPlaceAttempts = 99;

} // namespace

// ---- Motion ---------------------------------------------------------------------------

void F_ActionMove(ZR_BUILTIN_ARGS) {
    CInstance* instance = Action_Instance(self);
    if (instance == nullptr) return;
    const std::string keys = args[0].Kind() == VALUE_STRING ? QbGetString(args, 0) : "";
    // The string needs one character per key. An argument that is not a string was turned into an
    // empty one above, so it ends in this report too.
    if (keys.size() != size_t(kDirectionCount)) {
        Action_Report("Wrong argument to action_move().");
        return;
    }
    // With no key marked the loop below would never end. Returning here also leaves the caller's
    // speed and direction as they were.
    if (keys.find('1') == std::string::npos) return;
    // The speed is set before the key is drawn, so that the stop key can still override it below.
    // When relative, a speed of 3 and an argument of 2 give 5.
    instance->SetSpeed(Action_Value(instance->speed, QbGetFloat(args, 1)));
    int32_t key = 0;
    // Keys are drawn until a marked one comes up, which gives each marked key the same chance.
    // With "000010001" the choice is between key 4 (stop) and key 8 (45 degrees). The number of
    // draws varies, so the random sequence advances by a varying amount.
    do {
        key = int32_t(Random_Int(kDirectionCount));
    } while (keys[size_t(key)] != '1');
    instance->SetDirection(kKeypadDirections[key]);
    if (key == kStopKey) instance->SetSpeed(0);
}

void F_ActionSetMotion(ZR_BUILTIN_ARGS) {
    CInstance* instance = Action_Instance(self);
    if (instance == nullptr) return;
    const float direction = QbGetFloat(args, 0), speed = QbGetFloat(args, 1);
    // When relative, direction and speed go together to AddMotion as one motion to add to the
    // current one; they are not added field by field through Action_Value. Otherwise the pair
    // replaces the current motion.
    if (Action_Relative()) {
        instance->AddMotion(direction, speed);
        return;
    }
    instance->SetDirection(direction);
    instance->SetSpeed(speed);
}

void F_ActionSetHspeed(ZR_BUILTIN_ARGS) {
    // Only the horizontal part is given. When relative, an hspeed of -2 and an argument of 5 give
    // 3.
    if (CInstance* instance = Action_Instance(self))
        instance->SetHspeed(Action_Value(instance->hspeed, QbGetFloat(args, 0)));
}

void F_ActionSetVspeed(ZR_BUILTIN_ARGS) {
    if (CInstance* instance = Action_Instance(self))
        instance->SetVspeed(Action_Value(instance->vspeed, QbGetFloat(args, 0)));
}

void F_ActionSetGravity(ZR_BUILTIN_ARGS) {
    CInstance* instance = Action_Instance(self);
    if (instance == nullptr) return;
    // The relative flag applies to the angle as well as to the strength. The sum is stored without
    // being brought back into 0..360 here, so 350 plus 20 is stored as 370.
    instance->gravity_direction = Action_Value(instance->gravity_direction, QbGetFloat(args, 0));
    instance->gravity = Action_Value(instance->gravity, QbGetFloat(args, 1));
}

void F_ActionSetFriction(ZR_BUILTIN_ARGS) {
    if (CInstance* instance = Action_Instance(self))
        instance->friction = Action_Value(instance->friction, QbGetFloat(args, 0));
}

void F_ActionReverseXdir(ZR_BUILTIN_ARGS) {
    // Negating through the setter turns an hspeed of 4 into -4; the relative flag and the
    // arguments play no part.
    if (CInstance* instance = Action_Instance(self)) instance->SetHspeed(-instance->hspeed);
}

void F_ActionReverseYdir(ZR_BUILTIN_ARGS) {
    if (CInstance* instance = Action_Instance(self)) instance->SetVspeed(-instance->vspeed);
}

void F_ActionMovePoint(ZR_BUILTIN_ARGS) {
    CInstance* instance = Action_Instance(self);
    if (instance == nullptr) return;
    float x = QbGetFloat(args, 0), y = QbGetFloat(args, 1);
    // Only the target point follows the relative flag; the speed in the third argument is used as
    // given.
    Action_Relate(self, &x, &y);
    Command_MoveTowardsPoint(instance, x, y, QbGetFloat(args, 2));
}

void F_ActionMoveTo(ZR_BUILTIN_ARGS) {
    CInstance* instance = Action_Instance(self);
    if (instance == nullptr) return;
    float x = QbGetFloat(args, 0), y = QbGetFloat(args, 1);
    Action_Relate(self, &x, &y);
    instance->SetPosition(x, y);
}

void F_ActionMoveStart(ZR_BUILTIN_ARGS) {
    // The target is the position stored in xstart and ystart, so neither the arguments nor the
    // relative flag matter here.
    if (CInstance* instance = Action_Instance(self))
        instance->SetPosition(instance->xstart, instance->ystart);
}

void F_ActionMoveRandom(ZR_BUILTIN_ARGS) {
    if (CInstance* instance = Action_Instance(self))
        Motion_MoveRandom(instance, QbGetInt32(args, 0), QbGetInt32(args, 1), kRandomPlaceAttempts);
}

void F_ActionSnap(ZR_BUILTIN_ARGS) {
    if (CInstance* instance = Action_Instance(self))
        Command_Snap(instance, QbGetFloat(args, 0), QbGetFloat(args, 1));
}

void F_ActionWrap(ZR_BUILTIN_ARGS) {
    CInstance* instance = Action_Instance(self);
    if (instance == nullptr) return;
    // 0 sets the first flag, 1 the second and 2 both. Any other value sets neither, yet the
    // command is still called.
    const int32_t direction = QbGetInt32(args, 0);
    Command_WrapByMotion(instance, direction == 0 || direction == 2, direction == 1 || direction == 2);
}

void F_ActionMoveContact(ZR_BUILTIN_ARGS) {
    if (CInstance* instance = Action_Instance(self))
        Command_MoveContact(instance, QbGetFloat(args, 0), QbGetFloat(args, 1), QbGetBool(args, 2));
}

void F_ActionBounce(ZR_BUILTIN_ARGS) {
    if (CInstance* instance = Action_Instance(self))
        Command_Bounce(instance, QbGetBool(args, 0), QbGetBool(args, 1));
}

void F_ActionLinearStep(ZR_BUILTIN_ARGS) {
    CInstance* instance = Action_Instance(self);
    if (instance == nullptr) return;
    float x = QbGetFloat(args, 0), y = QbGetFloat(args, 1);
    Action_Relate(self, &x, &y);
    // The target point may be relative, but the step size is always taken as given.
    Motion_LinearStep(instance, x, y, QbGetFloat(args, 2), kTargetAll, QbGetBool(args, 3));
}

void F_ActionPotentialStep(ZR_BUILTIN_ARGS) {
    CInstance* instance = Action_Instance(self);
    if (instance == nullptr) return;
    float x = QbGetFloat(args, 0), y = QbGetFloat(args, 1);
    Action_Relate(self, &x, &y);
    // Unlike the linear step, the last argument is read as a number and compared with 0, so a
    // negative value counts as false.
    Motion_PotentialStep(instance, x, y, QbGetFloat(args, 2), kTargetAll, QbGetFloat(args, 3) > 0);
}

// ---- Instances -------------------------------------------------------------------------

void F_ActionKillObject(ZR_BUILTIN_ARGS) {
    if (CInstance* instance = Action_Instance(self)) Command_DestroyInstance(instance);
}

void F_ActionCreateObject(ZR_BUILTIN_ARGS) {
    // No instance is needed to create one. With the relative flag, a caller at (100, 50) and
    // offsets (10, -5) create at (110, 45); from room creation code the same arguments mean (10,
    // -5) itself, because Action_Relate then leaves the point alone.
    float x = QbGetFloat(args, 1), y = QbGetFloat(args, 2);
    Action_Relate(self, &x, &y);
    Command_CreateInstance(QbGetInt32(args, 0), x, y);
}

void F_ActionCreateObjectMotion(ZR_BUILTIN_ARGS) {
    float x = QbGetFloat(args, 1), y = QbGetFloat(args, 2);
    Action_Relate(self, &x, &y);
    // Speed and direction are passed as given: the relative flag moves the starting point but does
    // not add the caller's motion.
    Command_CreateInstanceMoving(QbGetInt32(args, 0), x, y, QbGetFloat(args, 3), QbGetFloat(args, 4));
}

void F_ActionCreateObjectRandom(ZR_BUILTIN_ARGS) {
    constexpr int32_t kChoices = 4;
    int32_t objects[kChoices];
    bool any = false;
    for (int32_t i = 0; i < kChoices; ++i) {
        objects[i] = QbGetInt32(args, i);
        // All four arguments are read into the array even after one valid object is found, because
        // the draw below may land on any of them.
        any = any || Object_Exists(objects[i]);
    }
    // At least one object must exist, or the loop below would never end.
    if (!any) return;
    int32_t object = -1;
    // Entries that do not exist are drawn again, and an object named twice keeps its double
    // weight: with 5, 5, 7 and one missing entry, 5 is created two times out of three.
    do {
        object = objects[Random_Int(kChoices)];
    } while (!Object_Exists(object));
    float x = QbGetFloat(args, 4), y = QbGetFloat(args, 5);
    Action_Relate(self, &x, &y);
    Command_CreateInstance(object, x, y);
}

void F_ActionChangeObject(ZR_BUILTIN_ARGS) {
    if (CInstance* instance = Action_Instance(self))
        Command_ChangeInstance(instance, QbGetInt32(args, 0), QbGetBool(args, 1));
}

void F_ActionKillPosition(ZR_BUILTIN_ARGS) {
    // Works without a calling instance too; the point is then taken as absolute even when the
    // relative flag is set.
    float x = QbGetFloat(args, 0), y = QbGetFloat(args, 1);
    Action_Relate(self, &x, &y);
    Command_DestroyAtPosition(x, y);
}

// ---- The caller's sprite ---------------------------------------------------------------

void F_ActionSetSprite(ZR_BUILTIN_ARGS) {
    CInstance* instance = Action_Instance(self);
    if (instance == nullptr) return;
    Command_SetSprite(instance, QbGetInt32(args, 0));
    const float scale = QbGetFloat(args, 1);
    // A scale of 0 or less keeps the caller's current scales. A positive one replaces both axes,
    // so an earlier mirroring through a negative scale is lost.
    if (scale > 0) {
        instance->SetImageXscale(scale);
        instance->SetImageYscale(scale);
    }
}

void F_ActionSpriteSet(ZR_BUILTIN_ARGS) {
    CInstance* instance = Action_Instance(self);
    if (instance == nullptr) return;
    Command_SetSprite(instance, QbGetInt32(args, 0));
    const float subimage = QbGetFloat(args, 1);
    // A negative subimage, such as -1, keeps the current image_index. The index is written after
    // the sprite change, so the requested frame is the one that stands. The animation speed below
    // is written in either case.
    if (subimage >= 0) instance->image_index = subimage;
    instance->image_speed = QbGetFloat(args, 2);
}

void F_ActionSpriteTransform(ZR_BUILTIN_ARGS) {
    CInstance* instance = Action_Instance(self);
    if (instance == nullptr) return;
    float xscale = QbGetFloat(args, 0), yscale = QbGetFloat(args, 1);
    // The mirror choice is the fourth argument, after the angle: 1 flips horizontally, 2
    // vertically, 3 both, and anything else neither. Scales of 2 and 1.5 with mirror 3 become -2
    // and -1.5. Negative scales passed in are flipped back to positive.
    const int32_t mirror = QbGetInt32(args, 3);
    if (mirror == 1 || mirror == 3) xscale = -xscale;
    if (mirror == 2 || mirror == 3) yscale = -yscale;
    instance->SetImageXscale(xscale);
    instance->SetImageYscale(yscale);
    instance->SetImageAngle(QbGetFloat(args, 2));
}

void F_ActionSpriteColor(ZR_BUILTIN_ARGS) {
    CInstance* instance = Action_Instance(self);
    if (instance == nullptr) return;
    // Blend and alpha are plain field writes, so the flag derived from the instance's look has to
    // be refreshed afterwards; it must come after both writes to see the new values.
    instance->image_blend = QbGetUint32(args, 0);
    instance->image_alpha = QbGetFloat(args, 1);
    instance->UpdateUntransformedFlag();
}
