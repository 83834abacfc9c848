/*
 * Keeps an instance's state in step with the structures around it: the object's instance list, the
 * room's depth-sorted list, the spatial index, the skeleton and the physics body. Those subsystems
 * are reached through g_InstanceHooks, and each hook is tested before use, so a missing one yields
 * a default or skips the step. Setters that change an instance's shape or place flag its bounding
 * box as dirty and mark it for the spatial index. Object assignment derives depth, mask, flags and
 * sprite from the object. Detach undoes these ties for both Instance_Delete and the destructor.
 */
#include "engine/core/object/instance.h"

#include <cmath>
#include <string>

#include "engine/core/builtins/builtin_variables.h"
#include "engine/core/object/variables.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/error_report.h"

Hash<CInstance> g_InstanceIdHash(512);
std::vector<CInstance*> g_InstancesCreatedThisPass;
std::vector<CInstance*> g_InstancesReactivatedThisPass;
InstanceHooks g_InstanceHooks;

namespace {

const InstanceHooks& Hooks() {
    return g_InstanceHooks;
}

// A negative count stands for no usable sprite, so without the hook every sprite looks missing to
// the callers, which test for values below 0.
int32_t SpriteFrames(int32_t sprite) {
    return Hooks().sprite_frames ? Hooks().sprite_frames(sprite) : -1;
}
bool SpriteIsSkeleton(int32_t sprite) {
    return Hooks().sprite_is_skeleton && Hooks().sprite_is_skeleton(sprite);
}

uint32_t ObjectFlags(const CObject* object) {
    return Hooks().object_flags ? Hooks().object_flags(object) : 0;
}
int32_t ObjectSprite(const CObject* object) {
    return Hooks().object_sprite ? Hooks().object_sprite(object) : -1;
}
int32_t ObjectDepth(const CObject* object) {
    return Hooks().object_depth ? Hooks().object_depth(object) : 0;
}
int32_t ObjectMask(const CObject* object) {
    return Hooks().object_mask ? Hooks().object_mask(object) : -1;
}

const ObjectPhysicsSettings* ObjectPhysics(const CObject* object) {
    return object != nullptr && Hooks().object_physics ? Hooks().object_physics(object) : nullptr;
}
bool ObjectUsesPhysics(const CObject* object) {
    const ObjectPhysicsSettings* physics = ObjectPhysics(object);
    return physics != nullptr && physics->uses_physics;
}

void ObjectAdd(CObject* object, CInstance* instance) {
    if (object != nullptr && Hooks().object_add_instance) Hooks().object_add_instance(object, instance);
}
void ObjectRemove(CObject* object, CInstance* instance) {
    if (object != nullptr && Hooks().object_remove_instance) Hooks().object_remove_instance(object, instance);
}

void DestroySkeleton(CInstance* instance) {
    if (instance->skeleton != nullptr && Hooks().skeleton_destroy)
        Hooks().skeleton_destroy(instance->skeleton);
    instance->skeleton = nullptr;
}

void SetBit(uint32_t& flags, uint32_t bit, bool on) {
    flags = on ? flags | bit : flags & ~bit;
}

float ClampUnit(float v) {
    if (!(v >= 0.0f)) return 0.0f; // NaN too
    return v > 1.0f ? 1.0f : v;
}

} // namespace

InstanceList* Instance_RunningRoomActiveList() {
    return g_RunRoom != nullptr && Hooks().room_active_list ? Hooks().room_active_list(g_RunRoom) : nullptr;
}

// ---- Construction and destruction ------------------------------------------

CInstance::CInstance(float x_, float y_, int32_t id_, int32_t object_index_, bool link)
    : QbObjectBase(g_VariableInstanceCount, VALUE_UNSET) {
    for (int32_t& a : alarm)
        a = -1;
    for (InstanceLink* link_node : {&collision_link, &moved_link, &with_link}) {
        link_node->Reset();
        link_node->owner = this;
    }
    creation_pass = uint64_t(g_EventPassCounter);
    // Runs before the plain fields are set, so with link the object_add_instance hook can't rely
    // on id or position yet. The assignments below leave the depth, mask, flags and sprite taken
    // from the object alone.
    SetObjectIndex(object_index_, link);
    x = xstart = xprevious = x_;
    y = ystart = yprevious = y_;
    id = id_;
    image_index = 0;
    image_speed = 1.0f;
    image_xscale = image_yscale = 1.0f;
    image_angle = 0;
    image_alpha = 1.0f;
    image_blend = 0xFFFFFF;
    direction = speed = friction = gravity = hspeed = vspeed = 0;
    gravity_direction = 270.0f;
    layer = -1;
    mouse_over = 2;
    object_kind = kObjectKindInstance;
    table_index = ObjectTable_Add(this);
    GC_NoteNewObject(this);
    if (g_GCEnabled) {
        generation = 0;
        creation_stamp = g_GCCollectionCounter;
        if (g_ObjectModelHooks.instance_accessor) {
            for (int32_t v = 0; v < Variable_BuiltIn_Count(); ++v) {
                const BuiltinVariableEntry* row = Variable_BuiltIn_Entry(v);
                if (Variable_BuiltIn_IsGlobalName(row->name)) continue;
                AddObject(row->name, g_ObjectModelHooks.instance_accessor(v), RVALUE_FLAG_ENUMERABLE);
            }
        }
    }
}

CInstance::~CInstance() {
    // Detach may already have run from Instance_Delete. The pointers it cleared keep owned parts
    // from being freed twice, but the room_forget_deferred and remove_from_spatial_index hooks are
    // called again and have to accept that.
    Detach();
    ObjectTable_Remove(this);
    RemoveFromSpatialIndex();
}

// Cuts the instance loose from room, object, physics body and skeleton but leaves its variables
// and its object table entry alone, so a retired instance can still be held by value until it is
// collected.
void CInstance::Detach() {
    if (Hooks().room_forget_deferred) Hooks().room_forget_deferred(this);
    DestroyPhysics();
    delete path_timeline;
    path_timeline = nullptr;
    RemoveFromSpatialIndex();
    Unlist();
    object = nullptr;
    DestroySkeleton(this);
    if (room_list != nullptr) InstanceList_Remove(room_list, this);
}

// Ends an instance either at once or in two stages: with the collector on and a live table entry,
// only its ties are cut here and the memory is left to the collector.
void Instance_Delete(CInstance* instance) {
    if (instance == nullptr) return;
    // Without the collector, or once the shut-down has emptied the object
    // table, nothing can free it later.
    if (!g_GCEnabled || instance->table_index < 0) {
        delete instance;
        return;
    }
    instance->Detach();
    // Marked as well, so that whatever still meets it (a `with` over an
    // instance value) skips it like an instance destroyed this step.
    instance->instance_flags |= kInstanceRetired | kInstanceMarked;
}

void CInstance::DestroyPhysics() {
    if (physics_object != nullptr && Hooks().physics_destroy) Hooks().physics_destroy(this, physics_object);
    physics_object = nullptr;
}

// ---- Spatial index -------------------------------------------------------------

void CInstance::MarkSpatialDirty() {
    if (Hooks().mark_spatial_dirty) Hooks().mark_spatial_dirty(this);
}

void CInstance::RemoveFromSpatialIndex() {
    if (Hooks().remove_from_spatial_index) Hooks().remove_from_spatial_index(this);
}

// ---- Setters -------------------------------------------------------------------

void CInstance::SetPosition(float nx, float ny) {
    // A skeleton makes even an unchanged position count as a move, so the box is marked dirty
    // again.
    if (skeleton == nullptr && nx == x && ny == y) return;
    x = nx;
    y = ny;
    instance_flags |= kInstanceBBoxDirty;
    MarkSpatialDirty();
}

// Has to run again after a change to any of the five fields. The tests are exact, so an angle of
// 360 counts as transformed.
void CInstance::UpdateUntransformedFlag() {
    const bool untransformed = image_xscale == 1.0f && image_yscale == 1.0f && image_angle == 0.0f &&
                               image_blend == 0xFFFFFF && image_alpha == 1.0f;
    SetBit(instance_flags, kInstanceUntransformed, untransformed);
}

void CInstance::SetImageField(float* field, float value) {
    if (*field == value) return; // a NaN never compares equal, so it is stored
    *field = value;
    UpdateUntransformedFlag();
    instance_flags |= kInstanceBBoxDirty;
    MarkSpatialDirty();
}

void CInstance::SetImageAngle(float angle) {
    SetImageField(&image_angle, angle);
}
void CInstance::SetImageXscale(float scale) {
    SetImageField(&image_xscale, scale);
}
void CInstance::SetImageYscale(float scale) {
    SetImageField(&image_yscale, scale);
}

void CInstance::SetSpriteIndex(int32_t sprite) {
    if (sprite == sprite_index) return;
    // -1 tells GetImageIndex that no frame count is known yet, so the old sprite's count isn't
    // used to rescale the new one's index.
    frame_count_seen = -1.0f;
    sprite_index = sprite;
    int32_t frames = SpriteFrames(sprite);
    if (frames >= 0) {
        DestroySkeleton(this);
        // Works only because sprite_index is already new and the old skeleton is gone:
        // GetSkeletonInstance returns an existing skeleton unchanged.
        if (SpriteIsSkeleton(sprite)) GetSkeletonInstance();
    } else {
        frames = 0;
    }
    // Going from 8 frames at index 7.5 to a sprite of 4 restarts at 0, as 7 >= 4; index 3.9 would
    // be kept, as it truncates to 3.
    if (std::trunc(image_index) >= float(frames)) image_index = 0;
    instance_flags |= kInstanceBBoxDirty;
    MarkSpatialDirty();
}

void CInstance::SetMaskIndex(int32_t mask) {
    if (mask == mask_index) return;
    instance_flags |= kInstanceBBoxDirty;
    mask_index = mask;
    MarkSpatialDirty();
}

// Builds the skeleton on first request and reuses it afterwards. Null can come back for a missing
// sprite, a sprite that isn't a skeleton or an unset hook, so callers can't count on a result.
CSkeletonInstance* CInstance::GetSkeletonInstance() {
    if (skeleton == nullptr && SpriteFrames(sprite_index) >= 0 && SpriteIsSkeleton(sprite_index) &&
        Hooks().skeleton_create)
        skeleton = Hooks().skeleton_create(sprite_index);
    return skeleton;
}

// Reading the index can change it: when the skeleton's animation has a different frame count than
// at the last read, the index is rescaled to keep its relative place.
float CInstance::GetImageIndex() {
    if (skeleton == nullptr || SpriteFrames(sprite_index) < 0) return image_index;
    int32_t frames = SpriteFrames(sprite_index);
    if (SpriteIsSkeleton(sprite_index) && Hooks().skeleton_animation_frames)
        frames = Hooks().skeleton_animation_frames(sprite_index, skeleton);
    if (frames > 0 && frame_count_seen > 0 && float(frames) != frame_count_seen) {
        // From 10 frames to 20 the ratio is 2, so index 5 becomes 10 and skeleton frame 3 becomes
        // 6; both frame counts have to be above 0 for this.
        const float ratio = float(frames) / frame_count_seen;
        image_index *= ratio;
        if (Hooks().skeleton_frame && Hooks().skeleton_set_frame)
            Hooks().skeleton_set_frame(skeleton, std::trunc(Hooks().skeleton_frame(skeleton) * ratio));
    }
    frame_count_seen = float(frames);
    return image_index;
}

int32_t CInstance::GetImageNumber() {
    const int32_t frames = SpriteFrames(sprite_index);
    if (frames < 0) return 0;
    if (SpriteIsSkeleton(sprite_index) && Hooks().skeleton_animation_frames)
        return Hooks().skeleton_animation_frames(sprite_index, GetSkeletonInstance());
    return frames;
}

int32_t CInstance::GetAlarm(int32_t n) const {
    // The unsigned cast folds both bounds into one test: -1 turns into 4294967295 and fails it.
    // Out of range reads as -1, the value the constructor gives each alarm.
    return uint32_t(n) < uint32_t(kInstanceAlarmCount) ? alarm[n] : -1;
}

void CInstance::SetAlarm(int32_t n, int32_t value) {
    if (uint32_t(n) < uint32_t(kInstanceAlarmCount)) alarm[n] = value;
}

void CInstance::SetDeactivated(bool deactivated) {
    const bool was = IsDeactivated();
    // Marked before the flag changes, so the hook still sees the instance as deactivated. Only a
    // real return to active needs it.
    if (g_SpatialIndex.enabled && !deactivated && was) MarkSpatialDirty();
    SetBit(instance_flags, kInstanceDeactivated, deactivated);
    if (was != deactivated && Hooks().note_activation_change) Hooks().note_activation_change();
}

// ---- Path and timeline -----------------------------------------------------

CInstancePathTimeline* CInstance::PathTimeline() {
    if (path_timeline == nullptr) path_timeline = new CInstancePathTimeline();
    return path_timeline;
}

void CInstance::SetPathIndex(int32_t index) {
    PathTimeline()->path_index = index;
}
void CInstance::SetPathPosition(float position) {
    PathTimeline()->path_position = ClampUnit(position);
}
void CInstance::SetPathPositionPrevious(float position) {
    PathTimeline()->path_positionprevious = ClampUnit(position);
}
void CInstance::SetPathSpeed(float v) {
    PathTimeline()->path_speed = v;
}
void CInstance::SetPathScale(float v) {
    PathTimeline()->path_scale = v;
}
void CInstance::SetPathOrientation(float v) {
    PathTimeline()->path_orientation = v;
}
void CInstance::SetPathEndAction(int32_t v) {
    PathTimeline()->path_endaction = v;
}
void CInstance::SetPathOriginX(float v) {
    PathTimeline()->path_origin_x = v;
}
void CInstance::SetPathOriginY(float v) {
    PathTimeline()->path_origin_y = v;
}

// ---- Object assignment -------------------------------------------------------

void CInstance::ApplyObjectFlags(CObject* resource) {
    const uint32_t resource_flags = ObjectFlags(resource);
    if (resource_flags & kObjectSolid) {
        instance_flags |= kInstanceSolid | kInstanceBBoxDirty;
        MarkSpatialDirty();
    } else {
        instance_flags &= ~kInstanceSolid;
        // Every bit of kObjectIndexedForCollisions has to be set for a non-solid instance to stay
        // in the index, unless the index holds all instances anyway.
        const bool in_collisions =
            (resource_flags & kObjectIndexedForCollisions) == kObjectIndexedForCollisions;
        if (!g_SpatialIndex.holds_every_instance && !in_collisions) RemoveFromSpatialIndex();
    }
    SetBit(instance_flags, kInstanceVisible, (resource_flags & kObjectVisible) != 0);
    SetBit(instance_flags, kInstancePersistent, (resource_flags & kObjectPersistent) != 0);
}

// Gives the instance its object's starting values. When no object has that index, depth, mask,
// sprite and flags keep their old values and the instance is left in no object's list.
void CInstance::SetObjectIndex(int32_t index, bool link) {
    object_index = index == -1 ? 0 : index;
    Unlist();
    object = Object_FindByIndex(index);
    if (object == nullptr) return;
    if (link) ListUnderObject();
    mask_index = ObjectMask(object);
    depth = float(ObjectDepth(object));
    ApplyObjectFlags(object);
    SetSpriteIndex(ObjectSprite(object));
    instance_flags |= kInstanceBBoxDirty;
    MarkSpatialDirty();
}

// Unlike SetObjectIndex, this leaves the object lists alone: listed_object keeps naming the old
// object until LinkIntoRoom or ListUnderObject moves the instance.
void CInstance::ChangeObject(int32_t index) {
    if (Hooks().room_defer_object_change) Hooks().room_defer_object_change(this);
    object_index = index;
    object = Object_FindByIndex(index);
    if (object == nullptr) return;
    mask_index = ObjectMask(object);
    if (!g_Version2Mode) depth = float(ObjectDepth(object));
    ApplyObjectFlags(object);
    SetSpriteIndex(ObjectSprite(object));
    if (!g_Version2Mode && Hooks().room_defer_depth) Hooks().room_defer_depth(this);
    // Comes after the sprite change because the new body needs a valid sprite_index, and the old
    // body goes first since CreatePhysicsFixtures overwrites physics_object.
    DestroyPhysics();
    if (ObjectUsesPhysics(object)) CreatePhysicsFixtures(g_RunRoom);
    instance_flags |= kInstanceBBoxDirty;
    MarkSpatialDirty();
}

void CInstance::LinkIntoRoom() {
    // A deactivated instance of the running room left every object's lists
    // when its deactivation was applied; it joins its new object's when it
    // is activated again.
    if (IsDeactivated() && listed_object == nullptr) return;
    ListUnderObject();
    if (IsDeactivated()) return;
    // Only the running room's own instances are re-sorted: an instance of
    // another room (an assigned room resource's, whose events run through its
    // object) keeps its place in that room's list.
    InstanceList* active = Instance_RunningRoomActiveList();
    if (active != nullptr && room_list == active) {
        // Taken out and put back because depth may no longer match list_depth; among equal depths
        // the instance ends up last.
        InstanceList_Remove(active, this);
        InstanceList_InsertByDepth(active, this);
    }
}

// Compares with listed_object, not object: object may have been switched already, and
// listed_object is the record of which list really holds the instance.
void CInstance::ListUnderObject() {
    if (listed_object == object) return;
    Unlist();
    if (object == nullptr) return;
    ObjectAdd(object, this);
    listed_object = object;
}

void CInstance::Unlist() {
    if (listed_object == nullptr) return;
    ObjectRemove(listed_object, this);
    listed_object = nullptr;
}

// Makes this instance a double of source. The id is taken over without touching g_InstanceIdHash,
// and the room list and physics body stay as they are.
void CInstance::CopyFrom(CInstance* source, bool link) {
    Unlist();
    frame_count_seen = -1.0f;
    id = source->id;
    sprite_index = source->sprite_index;
    image_index = source->image_index;
    image_speed = source->image_speed;
    image_xscale = source->image_xscale;
    image_yscale = source->image_yscale;
    image_angle = source->image_angle;
    image_alpha = source->image_alpha;
    image_blend = source->image_blend;
    mask_index = source->mask_index;
    depth = source->depth;
    x = source->x;
    y = source->y;
    xstart = source->xstart;
    ystart = source->ystart;
    xprevious = source->xprevious;
    yprevious = source->yprevious;
    direction = source->direction;
    speed = source->speed;
    friction = source->friction;
    gravity_direction = source->gravity_direction;
    gravity = source->gravity;
    hspeed = source->hspeed;
    vspeed = source->vspeed;
    SetBit(instance_flags, kInstanceBBoxDirty, (source->instance_flags & kInstanceBBoxDirty) != 0);
    if (source->instance_flags & kInstanceBBoxDirty) MarkSpatialDirty();
    bbox_left = source->bbox_left;
    bbox_top = source->bbox_top;
    bbox_right = source->bbox_right;
    bbox_bottom = source->bbox_bottom;
    // Assigned directly instead of through SetObjectIndex, which would reset depth, mask and
    // sprite to the object's defaults.
    object_index = source->object_index;
    object = source->object;
    if (link) ListUnderObject();
    for (int32_t i = 0; i < kInstanceAlarmCount; ++i)
        alarm[i] = source->alarm[i];
    if (source->slot_map != nullptr) {
        // This instance's own variables give way to the source's.
        ClearSlotMap();
        CopyVariables(source);
    }
    instance_flags = source->instance_flags;
    if (const CInstancePathTimeline* from = source->path_timeline) {
        CInstancePathTimeline* to = PathTimeline();
        to->path_index = from->path_index;
        to->path_position = from->path_position;
        to->path_speed = from->path_speed;
        to->path_scale = from->path_scale;
        to->path_orientation = from->path_orientation;
        to->path_endaction = from->path_endaction;
        to->path_positionprevious = from->path_positionprevious;
        to->timeline_index = from->timeline_index;
        to->timeline_previous_position = from->timeline_previous_position;
        to->timeline_position = from->timeline_position;
        to->timeline_speed = from->timeline_speed;
    }
    creation_code = source->creation_code;
    pre_create_code = source->pre_create_code;
    if (source->skeleton != nullptr) {
        // The skeleton is copied through the hook and not shared, because each instance destroys
        // its own in Detach.
        DestroySkeleton(this);
        if (Hooks().skeleton_copy) skeleton = Hooks().skeleton_copy(source->skeleton);
    }
    layer = source->layer;
}

// ---- Physics -------------------------------------------------------------------

void CInstance::CreatePhysicsFixtures(CRoom* room) {
    const ObjectPhysicsSettings* physics = ObjectPhysics(object);
    if (physics == nullptr || !physics->uses_physics || SpriteFrames(sprite_index) < 0 || room == nullptr)
        return;
    CPhysicsWorld* world = Hooks().room_physics_world ? Hooks().room_physics_world(room) : nullptr;
    if (world == nullptr || Hooks().physics_create_body == nullptr) return;
    const float scale = Hooks().physics_world_scale ? Hooks().physics_world_scale(world) : 1.0f;

    PhysicsFixtureTemplate fixture;
    fixture.shape = physics->shape;
    // The points are a flat run of x, y pairs, so 8 values make 4 corners; an odd last value is
    // ignored.
    const size_t point_count = physics->points.size() / 2;
    if (physics->shape == kPhysicsShapeBox || physics->shape == kPhysicsShapePolygon) {
        // Mirroring on one axis flips the winding of the corners, and reading them backwards
        // restores it. Scales of -1 and 1 multiply to -1, so four corners are read 3, 2, 1, 0; -1
        // and -1 give 1 and keep the order.
        const bool reverse = image_xscale * image_yscale < 0;
        for (size_t i = 0; i < point_count; ++i) {
            const size_t p = reverse ? point_count - 1 - i : i;
            fixture.points.push_back(physics->points[2 * p] * scale * image_xscale);
            fixture.points.push_back(physics->points[2 * p + 1] * scale * image_yscale);
        }
    } else {
        const std::string name = Runner_ObjectName(object_index);
        if (point_count < 2) {
            Error_Show(("Corrupt shape data for " + name + "\n").c_str(), false);
            return; // without a second point there is no radius: no body
        }
        float circle_scale = image_xscale;
        // A circle has one radius, so it can follow just a uniform scale. Scales 2 and 2 double
        // it; 2 and 1 show the message, and the body is still made at scale 1.
        if (std::fabs(image_xscale - image_yscale) >= 0.0001f) {
            Error_Show(
                ("Image scale for physics object using circle collision should not vary across axes: " +
                 name + "\n")
                    .c_str(),
                false);
            circle_scale = 1.0f;
        }
        fixture.radius = physics->points[2] * scale * circle_scale;
        fixture.offset_x = -(physics->points[0] * circle_scale);
        fixture.offset_y = -(physics->points[1] * circle_scale);
    }
    fixture.restitution = physics->restitution;
    fixture.density = physics->density;
    fixture.sensor = physics->sensor;
    fixture.collision_group = physics->collision_group;
    fixture.linear_damping = physics->linear_damping;
    fixture.angular_damping = physics->angular_damping;
    fixture.friction = physics->friction;
    fixture.awake = physics->awake;
    fixture.kinematic = physics->kinematic;
    physics_object = Hooks().physics_create_body(world, this, fixture);
}

void CInstance::ResetPhysics(CRoom* room) {
    DestroyPhysics();
    if (ObjectUsesPhysics(object)) CreatePhysicsFixtures(room);
}

// ---- Lookup ------------------------------------------------------------------

CInstance* Instance_FindById(int32_t id) {
    return id < 0 ? nullptr : g_InstanceIdHash.Find(uint32_t(id));
}

void Instance_DeleteAll() {
    g_InstanceIdHash.Clear(kHashDeleteValue);
}

CObject* Object_FindByIndex(int32_t object_index) {
    return Hooks().object_find ? Hooks().object_find(object_index) : nullptr;
}

// An object counts as its own descendant, and a null ancestor matches nothing. Without the
// object_parent hook only the object itself is compared.
bool Object_IsSelfOrDescendant(CObject* object, CObject* ancestor) {
    if (ancestor == nullptr) return false;
    // A parent chain is short; the bound only stops a damaged, cyclic one.
    for (int32_t steps = 0; object != nullptr && steps < 100000; ++steps) {
        if (object == ancestor) return true;
        object = Hooks().object_parent ? Hooks().object_parent(object) : nullptr;
    }
    return false;
}

// ---- Room lists ----------------------------------------------------------------

void InstanceList_InsertByDepth(InstanceList* list, CInstance* instance) {
    // The instance has to be out of every room list first, because its links and room_list are
    // overwritten without being read.
    ++list->count;
    instance->room_list = list;
    // The list is sorted by this copy, so a later change to depth can't break the order; the
    // instance moves once it is removed and inserted again.
    instance->list_depth = instance->depth;
    if (list->head == nullptr) {
        instance->previous = instance->next = nullptr;
        list->head = list->tail = instance;
        return;
    }
    CInstance* after = list->tail;
    // Walks from the tail towards lower depths, so equals keep arrival order: 10 put into 0, 10,
    // 10, 20 lands just before 20. The negated test sends a NaN depth to the head.
    while (after != nullptr && !(after->list_depth <= instance->depth))
        after = after->previous;
    if (after == nullptr) {
        instance->previous = nullptr;
        instance->next = list->head;
        list->head->previous = instance;
        list->head = instance;
        return;
    }
    instance->previous = after;
    instance->next = after->next;
    if (after->next != nullptr) {
        after->next->previous = instance;
    } else {
        list->tail = instance;
    }
    after->next = instance;
}

void InstanceList_Remove(InstanceList* list, CInstance* instance) {
    // Makes a second removal, or one from the wrong list, do nothing, which keeps count right.
    if (instance->room_list != list) return;
    if (instance->previous != nullptr) {
        instance->previous->next = instance->next;
    } else {
        list->head = instance->next;
    }
    if (instance->next != nullptr) {
        instance->next->previous = instance->previous;
    } else {
        list->tail = instance->previous;
    }
    // With the links cleared, a walk over the list has to fetch next before it removes an
    // instance.
    instance->next = instance->previous = nullptr;
    instance->room_list = nullptr;
    --list->count;
}
