// The instance rows of the builtin-variable table: each reads or writes one
// field of the calling instance, with the coupled updates done by the
// instance's own setters.
//
// `self` may be the global object (room creation code, global scope): the
// rows then read undefined and ignore writes.
#include <cmath>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtin_results.h"
#include "engine/core/object/instance.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/value/value_convert.h"
#include "engine/runner/base/frame_state.h"
#include "engine/runner/builtin_vars/builtin_vars.h"
#include "engine/runner/builtin_vars/builtin_vars_convert.h"
#include "engine/runner/builtin_vars/builtin_vars_rows.h"
#include "engine/runner/instances/deferred_changes.h"
#include "engine/runner/objects/object.h"
#include "engine/runner/resources/resource_libraries.h"

// Entry points into other subsystems. The rows below test a hook for null before calling it, so an
// unset hook gives the row's fallback value or skips that step of a write.
InstanceVariableHooks g_InstanceVariableHooks;

namespace {

// Instance_From decides whether the object behind self is an instance. The null test comes first,
// so it is never handed a null pointer; callers must expect null back.
CInstance* AsInstance(CInstance* self) {
    return self != nullptr ? Instance_From(reinterpret_cast<QbObjectBase*>(self)) : nullptr;
}

// Returns true, as a successful read does, so a missing instance shows up to the caller only as an
// undefined value and not as a failed read.
bool ReadNothing(RValue* result) {
    RValue_SetUndefined(result);
    return true;
}

// Gives exactly 1.0 or 0.0 whatever the position of the bit, so the raw mask value never reaches a
// script.
bool Flag(RValue* result, uint32_t flags, uint32_t bit) {
    return QbAnswerReal(result, (flags & bit) != 0 ? 1.0 : 0.0);
}

// Touches only the given bit and triggers nothing else. A flag whose change must also reach the
// bounding box or the spatial index needs more than this, as BV_Solid_Set shows.
void SetFlag(CInstance* instance, uint32_t bit, bool on) {
    instance->instance_flags = on ? instance->instance_flags | bit : instance->instance_flags & ~bit;
}

// The instance's path and timeline state, or null when it never had one.
const CInstancePathTimeline* PathState(CInstance* instance) {
    // May be null, and the getters test for that. The timeline setters instead go through
    // PathTimeline() and use its result unchecked.
    return instance->path_timeline;
}

// Width, height and origin of the instance's sprite, as the sprite_* rows
// read them; false without a sprite.
bool SpriteSize(CInstance* instance, SpriteInfo* info) {
    // The existence test guards Describe against an index such as -1 that names no sprite. Callers
    // must not read *info after a false result, since nothing may have filled it.
    return g_Sprites->Exists(instance->sprite_index) && g_Sprites->Describe(instance->sprite_index, info);
}

} // namespace

// Opens a getter: declares the instance variable and, when self is no instance, returns undefined
// from the enclosing function. It needs parameters named self and result, and it expands to two
// statements, so it has to stand at the top level of a function body and not under an unbraced if.
#define BV_INSTANCE(instance_var)                                                                            \
    CInstance* instance_var = AsInstance(self);                                                              \
    if (instance_var == nullptr) return ReadNothing(result)

// The setter's counterpart of BV_INSTANCE. With no instance the write is dropped, yet the row
// still returns true. The value is not converted in that case, so a value of the wrong kind goes
// unreported too.
#define BV_INSTANCE_SET(instance_var)                                                                        \
    CInstance* instance_var = AsInstance(self);                                                              \
    if (instance_var == nullptr) return true

// ---- Position and motion -------------------------------------------------------

bool BV_X_Get(CInstance* self, int32_t, RValue* result) {
    BV_INSTANCE(i);
    return QbAnswerReal(result, i->x);
}
bool BV_X_Set(CInstance* self, int32_t, const RValue* value) {
    BV_INSTANCE_SET(i);
    // Both coordinates go through SetPosition, with the current y passed back unchanged, instead
    // of x being stored directly; a direct store would bypass whatever the instance couples to a
    // move.
    i->SetPosition(BV_Float(value), i->y);
    return true;
}
bool BV_Y_Get(CInstance* self, int32_t, RValue* result) {
    BV_INSTANCE(i);
    return QbAnswerReal(result, i->y);
}
bool BV_Y_Set(CInstance* self, int32_t, const RValue* value) {
    BV_INSTANCE_SET(i);
    // The same path as x, with the current x passed back.
    i->SetPosition(i->x, BV_Float(value));
    return true;
}

// Rows that store a float field with no coupled update.
#define BV_PLAIN_FLOAT(Row, field)                                                                           \
    bool BV_##Row##_Get(CInstance* self, int32_t, RValue* result) {                                          \
        BV_INSTANCE(i);                                                                                      \
        return QbAnswerReal(result, i->field);                                                               \
    }                                                                                                        \
    bool BV_##Row##_Set(CInstance* self, int32_t, const RValue* value) {                                     \
        BV_INSTANCE_SET(i);                                                                                  \
        i->field = BV_Float(value);                                                                          \
        return true;                                                                                         \
    }

// Each use defines a getter and a setter; this one makes BV_XPrevious_Get and BV_XPrevious_Set. A
// field belongs in this list only while nothing else has to change with it; otherwise it goes in
// the BV_COUPLED_FLOAT list below.
BV_PLAIN_FLOAT(XPrevious, xprevious)
BV_PLAIN_FLOAT(YPrevious, yprevious)
BV_PLAIN_FLOAT(XStart, xstart)
BV_PLAIN_FLOAT(YStart, ystart)
BV_PLAIN_FLOAT(Friction, friction)
BV_PLAIN_FLOAT(Gravity, gravity)
BV_PLAIN_FLOAT(GravityDirection, gravity_direction)
BV_PLAIN_FLOAT(ImageSpeed, image_speed)

// Rows whose write goes through one of the instance's coupled setters.
#define BV_COUPLED_FLOAT(Row, field, Setter)                                                                 \
    bool BV_##Row##_Get(CInstance* self, int32_t, RValue* result) {                                          \
        BV_INSTANCE(i);                                                                                      \
        return QbAnswerReal(result, i->field);                                                               \
    }                                                                                                        \
    bool BV_##Row##_Set(CInstance* self, int32_t, const RValue* value) {                                     \
        BV_INSTANCE_SET(i);                                                                                  \
        i->Setter(BV_Float(value));                                                                          \
        return true;                                                                                         \
    }

BV_COUPLED_FLOAT(HSpeed, hspeed, SetHspeed)
BV_COUPLED_FLOAT(VSpeed, vspeed, SetVspeed)
BV_COUPLED_FLOAT(Speed, speed, SetSpeed)
BV_COUPLED_FLOAT(Direction, direction, SetDirection)
BV_COUPLED_FLOAT(ImageXScale, image_xscale, SetImageXscale)
BV_COUPLED_FLOAT(ImageYScale, image_yscale, SetImageYscale)
BV_COUPLED_FLOAT(ImageAngle, image_angle, SetImageAngle)

// ---- Identity, state and alarms ------------------------------------------------

bool BV_Id_Get(CInstance* self, int32_t, RValue* result) {
    BV_INSTANCE(i);
    return QbAnswerReal(result, i->id);
}
bool BV_ObjectIndex_Get(CInstance* self, int32_t, RValue* result) {
    BV_INSTANCE(i);
    return QbAnswerReal(result, i->object_index);
}
bool BV_InCollisionTree_Get(CInstance* self, int32_t, RValue* result) {
    BV_INSTANCE(i);
    // Answers from the instance's own flag bit and does not search the index, so the bit has to be
    // kept in step with the index for this row to be right.
    return Flag(result, i->instance_flags, kInstanceInSpatialIndex);
}

bool BV_Solid_Get(CInstance* self, int32_t, RValue* result) {
    BV_INSTANCE(i);
    return Flag(result, i->instance_flags, kInstanceSolid);
}
// Solidity affects collision lookup, so the two directions differ: turning it on marks the
// instance for the spatial index, and turning it off may take the instance out of it.
bool BV_Solid_Set(CInstance* self, int32_t, const RValue* value) {
    BV_INSTANCE_SET(i);
    if (BV_FlagNonzero(value)) {
        // The dirty bit is set along with the solid bit, so the next read of a bbox_* row
        // recomputes the edges instead of answering from stored ones.
        i->instance_flags |= kInstanceSolid | kInstanceBBoxDirty;
        i->MarkSpatialDirty();
        return true;
    }
    // Only the solid bit is cleared. The bounding box does not depend on it here, so the dirty bit
    // is left as it was.
    i->instance_flags &= ~kInstanceSolid;
    // Collision participants and indexed objects keep their instances in the
    // index whether solid or not.
    const uint32_t object_flags = i->object != nullptr ? i->object->flags : 0;
    // Removal needs both conditions: the index is not holding every instance, and the object is
    // not flagged for collision indexing. An instance with no object counts as having no flags, so
    // the first condition alone decides for it.
    if (!g_SpatialIndex.holds_every_instance && (object_flags & kObjectIndexedForCollisions) == 0)
        i->RemoveFromSpatialIndex();
    return true;
}

bool BV_Visible_Get(CInstance* self, int32_t, RValue* result) {
    BV_INSTANCE(i);
    return Flag(result, i->instance_flags, kInstanceVisible);
}
bool BV_Visible_Set(CInstance* self, int32_t, const RValue* value) {
    BV_INSTANCE_SET(i);
    // A plain flag change. BV_FlagNonzero rounds first, so 0.4 hides the instance while -1 shows
    // it.
    SetFlag(i, kInstanceVisible, BV_FlagNonzero(value));
    return true;
}
bool BV_Persistent_Get(CInstance* self, int32_t, RValue* result) {
    BV_INSTANCE(i);
    return Flag(result, i->instance_flags, kInstancePersistent);
}
bool BV_Persistent_Set(CInstance* self, int32_t, const RValue* value) {
    BV_INSTANCE_SET(i);
    // Only the bit is changed here; the instance is not moved or registered anywhere by this
    // write.
    SetFlag(i, kInstancePersistent, BV_FlagNonzero(value));
    return true;
}

bool BV_Depth_Get(CInstance* self, int32_t, RValue* result) {
    BV_INSTANCE(i);
    return QbAnswerReal(result, i->depth);
}
bool BV_Depth_Set(CInstance* self, int32_t, const RValue* value) {
    BV_INSTANCE_SET(i);
    const float depth = BV_Float(value);
    // Compared after narrowing to float, so writing the depth the instance already has queues
    // nothing, even if the script's double differed slightly. NaN never equals itself, so a NaN
    // write always goes on to the store and the note.
    if (depth == i->depth) return true;
    i->depth = depth;
    // The step re-orders the room's list; the list takes each instance once.
    Run_NoteDepthChange(i);
    return true;
}

bool BV_Layer_Get(CInstance* self, int32_t, RValue* result) {
    BV_INSTANCE(i);
    const InstanceVariableHooks& h = g_InstanceVariableHooks;
    // The layer field can hold a number while the instance is on no layer, so the field alone is
    // not trusted: the flag must be set and the hook must accept the layer. In any other case, an
    // unset hook included, the script reads -1.
    const bool on_layer = (i->instance_flags & kInstanceOnLayer) != 0 && h.layer_is_script_layer &&
                          h.layer_is_script_layer(i->layer);
    return QbAnswerReal(result, on_layer ? i->layer : -1);
}
bool BV_Layer_Set(CInstance* self, int32_t, const RValue* value) {
    BV_INSTANCE_SET(i);
    const InstanceVariableHooks& h = g_InstanceVariableHooks;
    // Removal comes before the new number is stored, so the hook still sees the old value in
    // i->layer. The test after it depends on the flag as this call leaves it.
    if (h.layer_remove_instance) h.layer_remove_instance(i);
    // Still on a layer: another room's layers hold the instance (an assigned
    // room resource's instance, reached by id), and it stays where it is.
    if ((i->instance_flags & kInstanceOnLayer) != 0) return true;
    // The number is stored even when no such layer exists. The on-layer flag is clear at this
    // point, so unless the instance is then added, the getter keeps answering -1 and not this
    // number.
    i->layer = BV_Truncated(value);
    // Both hooks are tested before either is used: adding without being able to check that the
    // layer exists is not attempted.
    if (h.layer_exists && h.layer_add_instance && h.layer_exists(i->layer)) h.layer_add_instance(i, i->layer);
    return true;
}

bool BV_Alarm_Get(CInstance* self, int32_t index, RValue* result) {
    BV_INSTANCE(i);
    // An index out of range reads alarm 0 and raises no error, so alarm[-1] and
    // alarm[kInstanceAlarmCount] both answer alarm[0].
    return QbAnswerReal(result, i->GetAlarm(BV_ClampIndex(index, kInstanceAlarmCount)));
}
bool BV_Alarm_Set(CInstance* self, int32_t index, const RValue* value) {
    BV_INSTANCE_SET(i);
    // The count is rounded down, not to the nearest: 2.7 stores 2 and -0.5 stores -1. An
    // out-of-range index writes alarm 0, matching the getter.
    i->SetAlarm(BV_ClampIndex(index, kInstanceAlarmCount), BV_Floor(value));
    return true;
}

// ---- Sprite, image and bounding box ----------------------------------------------

bool BV_SpriteIndex_Get(CInstance* self, int32_t, RValue* result) {
    BV_INSTANCE(i);
    return QbAnswerReal(result, i->sprite_index);
}
bool BV_SpriteIndex_Set(CInstance* self, int32_t, const RValue* value) {
    BV_INSTANCE_SET(i);
    // Converted by RValue_GetInt32 and not by the BV_ rounding helpers, so fractions need not come
    // out the same as in mask_index below.
    i->SetSpriteIndex(RValue_GetInt32(value));
    return true;
}
bool BV_MaskIndex_Get(CInstance* self, int32_t, RValue* result) {
    BV_INSTANCE(i);
    return QbAnswerReal(result, i->mask_index);
}
bool BV_MaskIndex_Set(CInstance* self, int32_t, const RValue* value) {
    BV_INSTANCE_SET(i);
    // Rounds halves to even, so 2.5 selects mask 2 and 3.5 selects mask 4.
    i->SetMaskIndex(BV_FloatRounded(value));
    return true;
}

bool BV_ImageIndex_Get(CInstance* self, int32_t, RValue* result) {
    BV_INSTANCE(i);
    // Goes through GetImageIndex() and not the raw field that the setter writes, so any adjustment
    // made there is part of what scripts read.
    return QbAnswerReal(result, i->GetImageIndex());
}
bool BV_ImageIndex_Set(CInstance* self, int32_t, const RValue* value) {
    BV_INSTANCE_SET(i);
    // Stored as given, fractions and negatives included, with no check against the sprite's number
    // of frames.
    i->image_index = BV_Float(value);
    return true;
}
bool BV_ImageNumber_Get(CInstance* self, int32_t, RValue* result) {
    BV_INSTANCE(i);
    return QbAnswerReal(result, i->GetImageNumber());
}

// Combines two fields into one value: the current frame while image_speed is exactly 0, and -1
// while the image is animating at any other speed, negative speeds included.
bool BV_ImageSingle_Get(CInstance* self, int32_t, RValue* result) {
    BV_INSTANCE(i);
    return QbAnswerReal(result, i->image_speed == 0.0f ? i->GetImageIndex() : -1.0f);
}
bool BV_ImageSingle_Set(CInstance* self, int32_t, const RValue* value) {
    BV_INSTANCE_SET(i);
    const double frame = BV_Number(value);
    // A negative number restarts the animation at speed 1 and keeps the current frame. The speed
    // from before is not remembered: at speed 0.25, writing 3 and then -1 leaves speed 1. Writing
    // 3 sets speed 0 and frame 3. NaN is not below 0, so it takes the second branch and is stored
    // as the frame.
    if (frame < 0) {
        i->image_speed = 1.0f;
    } else {
        i->image_speed = 0.0f;
        i->image_index = static_cast<float>(frame);
    }
    return true;
}

bool BV_ImageAlpha_Get(CInstance* self, int32_t, RValue* result) {
    BV_INSTANCE(i);
    return QbAnswerReal(result, i->image_alpha);
}
bool BV_ImageAlpha_Set(CInstance* self, int32_t, const RValue* value) {
    BV_INSTANCE_SET(i);
    i->image_alpha = BV_Float(value);
    // Has to follow the store, so that the flag is worked out from the new alpha and not the old
    // one.
    i->UpdateUntransformedFlag();
    return true;
}
bool BV_ImageBlend_Get(CInstance* self, int32_t, RValue* result) {
    BV_INSTANCE(i);
    // A double holds every 32-bit unsigned value exactly, so the colour reads back without loss.
    return QbAnswerReal(result, static_cast<double>(i->image_blend));
}
bool BV_ImageBlend_Set(CInstance* self, int32_t, const RValue* value) {
    BV_INSTANCE_SET(i);
    i->image_blend = QbGetUint32(value, 0);
    // As for alpha, the flag is refreshed only once the new blend is in place.
    i->UpdateUntransformedFlag();
    return true;
}

// The sprite's measure times the instance's scale, in single precision; 0
// without a sprite.
#define BV_SPRITE_MEASURE(Row, measure, scale)                                                               \
    bool BV_##Row##_Get(CInstance* self, int32_t, RValue* result) {                                          \
        BV_INSTANCE(i);                                                                                      \
        SpriteInfo info;                                                                                     \
        if (!SpriteSize(i, &info)) return QbAnswerReal(result, 0);                                           \
        return QbAnswerReal(result, static_cast<float>(info.measure) * i->scale);                            \
    }

// The sign of the scale carries through: a sprite 32 wide at image_xscale -2 reads as sprite_width
// -64, and an x origin of 8 reads as -16. No setters are defined here; a script changes these
// values through the sprite or the scale.
BV_SPRITE_MEASURE(SpriteWidth, width, image_xscale)
BV_SPRITE_MEASURE(SpriteHeight, height, image_yscale)
BV_SPRITE_MEASURE(SpriteXOffset, xorigin, image_xscale)
BV_SPRITE_MEASURE(SpriteYOffset, yorigin, image_yscale)

#define BV_BBOX_EDGE(Row, field)                                                                             \
    bool BV_##Row##_Get(CInstance* self, int32_t, RValue* result) {                                          \
        BV_INSTANCE(i);                                                                                      \
        if (i->instance_flags & kInstanceBBoxDirty) i->ComputeBoundingBox(true);                             \
        return QbAnswerReal(result, i->field);                                                               \
    }

BV_BBOX_EDGE(BboxLeft, bbox_left)
BV_BBOX_EDGE(BboxRight, bbox_right)
BV_BBOX_EDGE(BboxTop, bbox_top)
BV_BBOX_EDGE(BboxBottom, bbox_bottom)

// ---- Path and timeline state -------------------------------------------------

// Reads a field of the path and timeline state, or its default when the
// instance has none.
#define BV_PATH_READ(Row, field, fallback)                                                                   \
    bool BV_##Row##_Get(CInstance* self, int32_t, RValue* result) {                                          \
        BV_INSTANCE(i);                                                                                      \
        const CInstancePathTimeline* state = PathState(i);                                                   \
        return QbAnswerReal(result, state != nullptr ? static_cast<double>(state->field) : (fallback));      \
    }

BV_PATH_READ(PathIndex, path_index, -1)
BV_PATH_READ(PathPosition, path_position, 0)
BV_PATH_READ(PathPositionPrevious, path_positionprevious, 0)
BV_PATH_READ(PathSpeed, path_speed, 0)
BV_PATH_READ(PathScale, path_scale, 0)
BV_PATH_READ(PathOrientation, path_orientation, 0)
BV_PATH_READ(PathEndAction, path_endaction, 0)
BV_PATH_READ(TimelineIndex, timeline_index, -1)
BV_PATH_READ(TimelinePosition, timeline_position, -1)
BV_PATH_READ(TimelineSpeed, timeline_speed, -1)

// A path field written through the instance's setter, after the value's
// conversion.
#define BV_PATH_WRITE(Row, setter, convert)                                                                  \
    bool BV_##Row##_Set(CInstance* self, int32_t, const RValue* value) {                                     \
        BV_INSTANCE_SET(i);                                                                                  \
        i->setter(convert(value));                                                                           \
        return true;                                                                                         \
    }

BV_PATH_WRITE(PathPosition, SetPathPosition, BV_Float)
BV_PATH_WRITE(PathPositionPrevious, SetPathPositionPrevious, BV_Float)
BV_PATH_WRITE(PathSpeed, SetPathSpeed, BV_Float)
BV_PATH_WRITE(PathScale, SetPathScale, BV_Float)
BV_PATH_WRITE(PathOrientation, SetPathOrientation, BV_Float)
BV_PATH_WRITE(PathEndAction, SetPathEndAction, BV_FloatRounded)

bool BV_TimelineIndex_Set(CInstance* self, int32_t, const RValue* value) {
    // The instance test must come first, because the store below goes through the instance's path
    // and timeline state.
    BV_INSTANCE_SET(i);
    // Only the index is stored; the timeline pass runs the moments.
    i->PathTimeline()->timeline_index = BV_FloatRounded(value);
    return true;
}
bool BV_TimelinePosition_Set(CInstance* self, int32_t, const RValue* value) {
    BV_INSTANCE_SET(i);
    // Stored without a range check, negatives included. Moments between the old and the new
    // position are not run by this write.
    i->PathTimeline()->timeline_position = BV_Float(value);
    return true;
}
bool BV_TimelineSpeed_Set(CInstance* self, int32_t, const RValue* value) {
    BV_INSTANCE_SET(i);
    // Sign and size are kept as written. Changing the speed does not touch the running flag, which
    // has its own row below.
    i->PathTimeline()->timeline_speed = BV_Float(value);
    return true;
}

bool BV_TimelineRunning_Get(CInstance* self, int32_t, RValue* result) {
    BV_INSTANCE(i);
    return Flag(result, i->instance_flags, kInstanceTimelineRunning);
}
bool BV_TimelineRunning_Set(CInstance* self, int32_t, const RValue* value) {
    BV_INSTANCE_SET(i);
    // The result is dropped on purpose: the call is made for its effect on the path and timeline
    // state, the same state the setters above reach through it. The running bit itself lives in
    // instance_flags.
    i->PathTimeline();
    // Uses the stricter flag test: -1 stops the timeline, although the same -1 written to solid or
    // visible turns those on.
    SetFlag(i, kInstanceTimelineRunning, BV_FlagAtLeast1(value));
    return true;
}
bool BV_TimelineLoop_Get(CInstance* self, int32_t, RValue* result) {
    BV_INSTANCE(i);
    return Flag(result, i->instance_flags, kInstanceTimelineLoops);
}
bool BV_TimelineLoop_Set(CInstance* self, int32_t, const RValue* value) {
    BV_INSTANCE_SET(i);
    // Called for its effect on the state, as in BV_TimelineRunning_Set; the loop bit is also kept
    // in instance_flags.
    i->PathTimeline();
    SetFlag(i, kInstanceTimelineLoops, BV_FlagAtLeast1(value));
    return true;
}

// ---- Game-wide rows registered among the instance rows --------------------------

bool BV_AsyncLoad_Get(CInstance*, int32_t, RValue* result) {
    // This row and those after it ignore the calling instance, so they give the same answer at
    // global scope, where the rows above read undefined.
    return QbAnswerReal(result, g_AsyncLoadMap);
}
bool BV_EventData_Get(CInstance*, int32_t, RValue* result) {
    const auto hook = g_InstanceVariableHooks.event_data_map;
    // Without a hook the answer is -1, not undefined, so scripts get a number either way.
    return QbAnswerReal(result, hook ? hook() : -1);
}
bool BV_IapData_Get(CInstance*, int32_t, RValue* result) {
    // A fixed answer; no state is consulted.
    return QbAnswerReal(result, -1);
}
bool BV_DisplayAa_Get(CInstance*, int32_t, RValue* result) {
    const auto hook = g_InstanceVariableHooks.display_aa;
    // An unset hook reads as 0.
    return QbAnswerReal(result, hook ? hook() : 0);
}
bool BV_DeltaTime_Get(CInstance*, int32_t, RValue* result) {
    // Reports the shared frame value as it stands; reading it measures nothing, so repeated reads
    // agree until g_DeltaTime is updated elsewhere.
    return QbAnswerReal(result, static_cast<double>(g_DeltaTime));
}
bool BV_WebglEnabled_Get(CInstance*, int32_t, RValue* result) {
    // Constant, whatever the graphics state.
    return QbAnswerReal(result, 1);
}
