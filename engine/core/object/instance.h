// Instances: one live instance of an object resource. A CInstance is a
// QbObjectBase whose variables are the game's instance variables, plus the
// built-in state every instance has (position, motion, sprite and image,
// bounding box, alarms, path and timeline, flags, depth, layer) and the links
// that place it in its room's lists, its object's lists, the spatial index
// and the id lookup.
//
// Rooms, object resources, sprites, the spatial index and physics belong to
// higher subsystems; the instance reaches them through InstanceHooks, which
// those subsystems fill in at start-up.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/containers/hash.h"
#include "engine/core/containers/slinked_list.h"
#include "engine/core/object/object_base.h"

struct CObject;
struct CRoom;
struct CPhysicsObject;
struct CPhysicsWorld;
struct CSkeletonInstance;
class CCode;
class CInstance;
class RecordReader;
class RecordWriter;
struct OrientedBox;

// ---- Flag bits ---------------------------------------------------------------

constexpr uint32_t kInstanceMarked = 0x1; // marked for deletion
constexpr uint32_t kInstanceDeactivated = 0x2;
constexpr uint32_t kInstanceCreated = 0x4;   // creation events done
constexpr uint32_t kInstanceBBoxDirty = 0x8; // bounding box out of date
constexpr uint32_t kInstanceVisible = 0x10;
constexpr uint32_t kInstanceSolid = 0x20;
constexpr uint32_t kInstancePersistent = 0x40;
constexpr uint32_t kInstanceDestroyRun = 0x80; // destroy and clean-up events have run
constexpr uint32_t kInstanceFromRoom = 0x100;  // made from a room's placed-instance record
constexpr uint32_t kInstancePrecise = 0x200;
constexpr uint32_t kInstanceOnLayer = 0x400;
constexpr uint32_t kInstanceTimelineRunning = 0x800;
constexpr uint32_t kInstanceTimelineLoops = 0x1000;
constexpr uint32_t kInstanceWasOutside = 0x2000;
constexpr uint32_t kInstanceUntransformed = 0x4000; // scale 1, angle 0, blend white, alpha 1
constexpr uint32_t kInstanceInSpatialIndex = 0x8000;
// Deleted while the collector is on: in no list and not in the id lookup,
// only its memory is left, for the collector to free once nothing holds it.
constexpr uint32_t kInstanceRetired = 0x10000;

constexpr int32_t kInstanceAlarmCount = 12;
constexpr int32_t kInstanceIdBase = 100000; // ids from here on are instance ids

// Object flags (CObject::flags), read by the instance when it takes its
// object.
constexpr uint32_t kObjectSolid = 0x1;
constexpr uint32_t kObjectVisible = 0x2;
constexpr uint32_t kObjectPersistent = 0x4;
constexpr uint32_t kObjectInCollisionPair = 0x8; // owner or target of a collision handler
constexpr uint32_t kObjectCollisionsEnabled = 0x10;
constexpr uint32_t kObjectSpatialIndexed = 0x20;
constexpr uint32_t kObjectCollisionsPrepared = 0x40;
constexpr uint32_t kObjectClearedFlags = kObjectVisible | kObjectCollisionsEnabled;
constexpr uint32_t kObjectIndexedForCollisions = kObjectInCollisionPair | kObjectSpatialIndexed;

// Physics settings of an object resource.
constexpr int32_t kPhysicsShapeCircle = 0;
constexpr int32_t kPhysicsShapeBox = 1;
constexpr int32_t kPhysicsShapePolygon = 2;

struct ObjectPhysicsSettings {
    bool uses_physics = false;
    bool sensor = false;
    bool awake = false;
    bool kinematic = false;
    int32_t shape = kPhysicsShapeCircle;
    int32_t collision_group = 0;
    float density = 0, restitution = 0, linear_damping = 0, angular_damping = 0, friction = 0;
    std::vector<float> points; // x, y pairs
};

// What a physics world needs to make an instance's body.
struct PhysicsFixtureTemplate {
    int32_t shape = kPhysicsShapeCircle;
    std::vector<float> points; // scaled x, y pairs (box and polygon)
    float radius = 0;          // circle
    float offset_x = 0, offset_y = 0;
    float density = 0, restitution = 0, linear_damping = 0, angular_damping = 0, friction = 0;
    int32_t collision_group = 0;
    bool sensor = false, awake = false, kinematic = false;
};

// ---- Records -----------------------------------------------------------------

// Path and timeline state, made by the first path or timeline setter.
struct CInstancePathTimeline {
    int32_t path_index = -1;
    float path_position = 0;         // kept within 0..1
    float path_positionprevious = 0; // kept within 0..1
    float path_speed = 0;
    float path_scale = 0;
    float path_orientation = 0;
    int32_t path_endaction = 0;
    float path_origin_x = 0, path_origin_y = 0;
    int32_t timeline_index = -1;
    float timeline_previous_position = 0;
    float timeline_position = 0;
    float timeline_speed = 1.0f;
};

// Intrusive list node embedded in every instance; points to itself with a
// null list while unlinked. `owner` names the instance that embeds it.
struct InstanceLink {
    InstanceLink* next;
    InstanceLink* previous;
    void* list;
    CInstance* owner;

    void Reset() {
        next = this;
        previous = this;
        list = nullptr;
    }
    bool IsLinked() const { return list != nullptr; }
};

// A room's active or deactivated list, in ascending list depth.
struct InstanceList {
    CInstance* head = nullptr;
    CInstance* tail = nullptr;
    int32_t count = 0;
};

class CInstance : public QbObjectBase {
  public:
    uint64_t creation_pass = 0; // event-pass counter when made; passes skip newer instances
    CObject* object = nullptr;
    CPhysicsObject* physics_object = nullptr;
    CSkeletonInstance* skeleton = nullptr;
    uint32_t instance_flags = 0;
    int32_t id = 0;
    int32_t object_index = 0;
    int32_t sprite_index = -1;
    float image_index = 0;
    float image_speed = 1.0f;
    float image_xscale = 1.0f;
    float image_yscale = 1.0f;
    float image_angle = 0;
    float image_alpha = 1.0f;
    uint32_t image_blend = 0xFFFFFF;
    float x = 0, y = 0;
    float xstart = 0, ystart = 0;
    float xprevious = 0, yprevious = 0;
    float direction = 0;
    float speed = 0;
    float friction = 0;
    float gravity_direction = 270.0f;
    float gravity = 0;
    float hspeed = 0, vspeed = 0;
    int32_t bbox_left = 0, bbox_top = 0, bbox_right = 0, bbox_bottom = 0;
    int32_t alarm[kInstanceAlarmCount];
    CInstancePathTimeline* path_timeline = nullptr;
    CCode* creation_code = nullptr;
    CCode* pre_create_code = nullptr;
    // The object whose instance lists hold the instance, or null when none
    // does (deactivated, kept in a room that is not running, a stored
    // copy). It is the object the instance came from while a change of
    // object waits for LinkIntoRoom. Every change of an object's lists goes
    // through ListUnderObject and Unlist, so no list holds an instance twice
    // or after it is gone.
    CObject* listed_object = nullptr;
    int32_t layer = -1;
    int32_t mask_index = -1;
    uint16_t mouse_over = 2;
    CInstance* next = nullptr; // room list links
    CInstance* previous = nullptr;
    InstanceList* room_list = nullptr; // the room list holding the instance, or null
    InstanceLink collision_link;
    InstanceLink moved_link;
    InstanceLink with_link; // the `with` gathering list
    float depth = 0;
    float list_depth = 0;
    float frame_count_seen = -1.0f;
    int32_t collision_stamp = -1;
    uint32_t layer_walk_stamp = 0; // the layer walk that last ran the instance's draw (engine/layers)

    CInstance(float x, float y, int32_t id, int32_t object_index, bool link);
    ~CInstance() override;

    bool IsMarked() const { return (instance_flags & kInstanceMarked) != 0; }
    bool IsDeactivated() const { return (instance_flags & kInstanceDeactivated) != 0; }
    // Neither marked for deletion nor deactivated: seen by target walks.
    bool IsEligible() const { return (instance_flags & (kInstanceMarked | kInstanceDeactivated)) == 0; }
    bool IsRetired() const { return (instance_flags & kInstanceRetired) != 0; }

    void SetPosition(float x, float y);
    void SetImageAngle(float angle);
    void SetImageXscale(float scale);
    void SetImageYscale(float scale);
    // Recomputes the untransformed bit from scale, angle, blend and alpha.
    void UpdateUntransformedFlag();
    void SetSpriteIndex(int32_t sprite);
    void SetMaskIndex(int32_t mask);
    CSkeletonInstance* GetSkeletonInstance();
    float GetImageIndex();
    int32_t GetImageNumber();
    int32_t GetAlarm(int32_t n) const;
    void SetAlarm(int32_t n, int32_t value);
    void SetDeactivated(bool deactivated);

    CInstancePathTimeline* PathTimeline();
    void SetPathIndex(int32_t index);
    void SetPathPosition(float position);
    void SetPathPositionPrevious(float position);
    void SetPathSpeed(float speed);
    void SetPathScale(float scale);
    void SetPathOrientation(float orientation);
    void SetPathEndAction(int32_t action);
    void SetPathOriginX(float x);
    void SetPathOriginY(float y);

    void SetObjectIndex(int32_t object_index, bool link);
    void ChangeObject(int32_t object_index);
    void LinkIntoRoom();
    // Puts the instance into the lists of its object, leaving those of the
    // object that held it before; nothing when they hold it already.
    void ListUnderObject();
    // Takes the instance out of the lists that hold it, if any.
    void Unlist();
    void CopyFrom(CInstance* source, bool link);

    void CreatePhysicsFixtures(CRoom* room);
    void ResetPhysics(CRoom* room);

    void MarkSpatialDirty();
    void RemoveFromSpatialIndex();

    // ---- Motion and paths (instance_motion.cpp) ----------------------------
    void RecomputeSpeedDirection();
    void RecomputeHVSpeed();
    void SetHspeed(float v);
    void SetVspeed(float v);
    void SetSpeed(float v);
    void SetDirection(double d);
    void AddMotion(float direction, float speed);
    void ApplyFrictionAndGravity();
    void StartPath(int32_t path, float speed, float scale, float orientation, bool relative,
                   int32_t end_action);
    bool AdvancePath();

    // ---- Bounding box and collision tests (instance_bbox.cpp, instance_collision.cpp)
    void ComputeBoundingBox(bool update_spatial_index);
    bool Collision(CInstance* other, bool precise);
    bool CollisionSkeleton(CInstance* other, bool precise);
    bool CollisionPoint(float px, float py, bool precise);
    bool CollisionRectangle(float x1, float y1, float x2, float y2, bool precise);
    bool CollisionLine(float x1, float y1, float x2, float y2, bool precise);
    bool CollisionEllipse(float x1, float y1, float x2, float y2, bool precise);
    void GetOrientedBox(OrientedBox* box);
    bool OrientedCollision(CInstance* other);
    bool OrientedCollisionRectangle(float x1, float y1, float x2, float y2);
    bool OrientedCollisionEllipse(float x1, float y1, float x2, float y2);
    bool OrientedCollisionLine(float x1, float y1, float x2, float y2);
    bool OrientedCollisionPoint(float px, float py);

    // ---- Save record (instance_save.cpp) -------------------------------------
    void Serialise(RecordWriter* out);
    // False, with the instance unchanged, when the record is truncated or damaged.
    bool Deserialise(RecordReader* in, bool link);

  private:
    friend void Instance_Delete(CInstance* instance);
    // Leaves the deferred lists, physics, the spatial index, the object's
    // lists and the room list, and drops the path record and skeleton.
    // Repeating it does nothing.
    void Detach();
    void ApplyObjectFlags(CObject* object);
    void SetImageField(float* field, float value);
    void DestroyPhysics();
};

// Compiled code, builtins and builtin variables receive self and other as
// CInstance pointers, but in room creation code and global initialisers they
// are the global object, a plain QbObjectBase. Code that reads instance
// fields asks Instance_From first: the instance, or null for any object that
// is not one.
inline CInstance* Instance_From(QbObjectBase* object) {
    return Object_IsInstance(object) ? static_cast<CInstance*>(object) : nullptr;
}

// Any object in the shape of a self or other pointer. An object that is not
// an instance is only ever read back through Instance_From or as a
// QbObjectBase.
inline CInstance* Instance_AsSelf(QbObjectBase* object) {
    CInstance* instance = Instance_From(object);
    return instance != nullptr ? instance : reinterpret_cast<CInstance*>(object);
}
inline CInstance* Instance_GlobalSelf() {
    return Instance_AsSelf(g_GlobalObject);
}

// ---- Lookup and lists ----------------------------------------------------------

// Instance id -> instance (512 buckets), filled by the room start and the
// instance-creation builtins.
extern Hash<CInstance> g_InstanceIdHash;

// Null for a negative id.
CInstance* Instance_FindById(int32_t id);
// Deletes every instance of the id hash, then empties it (shut-down).
void Instance_DeleteAll();
// Deletes an instance its room has taken out of its layer, lists and the id
// lookup. With the collector on, an instance in the object table is retired
// instead: it leaves every other list now, keeps its memory and variables
// (an instance value a game keeps still points at it) and is freed by the
// collector once nothing reaches it, or at the shut-down.
void Instance_Delete(CInstance* instance);

// Instances created during the current event pass (flushed into the room
// after the pass) and those re-activated during it; filled by the Runner.
extern std::vector<CInstance*> g_InstancesCreatedThisPass;
extern std::vector<CInstance*> g_InstancesReactivatedThisPass;

void InstanceList_InsertByDepth(InstanceList* list, CInstance* instance);
// Unlinks an instance that is in this list; nothing otherwise.
void InstanceList_Remove(InstanceList* list, CInstance* instance);

// ---- Object resources, as instances see them -------------------------------

CObject* Object_FindByIndex(int32_t object_index);
// True when `object` is `ancestor` or one of its descendants.
bool Object_IsSelfOrDescendant(CObject* object, CObject* ancestor);

// ---- Hooks filled in by higher subsystems ----------------------------------

struct InstanceHooks {
    // Object resources.
    CObject* (*object_find)(int32_t index) = nullptr;
    CObject* (*object_parent)(const CObject* object) = nullptr;
    uint32_t (*object_flags)(const CObject* object) = nullptr;
    int32_t (*object_sprite)(const CObject* object) = nullptr;
    int32_t (*object_depth)(const CObject* object) = nullptr;
    int32_t (*object_mask)(const CObject* object) = nullptr;
    const ObjectPhysicsSettings* (*object_physics)(const CObject* object) = nullptr;
    void (*object_add_instance)(CObject* object, CInstance* instance) = nullptr;
    void (*object_remove_instance)(CObject* object, CInstance* instance) = nullptr;
    // The object's list of its own and its descendants' instances.
    SLinkedList<CInstance>* (*object_instances)(CObject* object) = nullptr;

    // Rooms.
    InstanceList* (*room_active_list)(CRoom* room) = nullptr;
    // Removes the instance from the running room's deferred activation,
    // object-change and depth lists.
    void (*room_forget_deferred)(CInstance* instance) = nullptr;
    // Adds the instance (once) to the deferred object-change / depth list.
    void (*room_defer_object_change)(CInstance* instance) = nullptr;
    void (*room_defer_depth)(CInstance* instance) = nullptr;
    // Sets the Runner's two activation-changed flags.
    void (*note_activation_change)() = nullptr;

    // Spatial index.
    void (*mark_spatial_dirty)(CInstance* instance) = nullptr;
    void (*remove_from_spatial_index)(CInstance* instance) = nullptr;

    // Sprites: frame count, or -1 when the sprite does not exist.
    int32_t (*sprite_frames)(int32_t sprite) = nullptr;
    bool (*sprite_is_skeleton)(int32_t sprite) = nullptr;
    // Frame count of the skeleton animation of a skeleton sprite.
    int32_t (*skeleton_animation_frames)(int32_t sprite, CSkeletonInstance* skeleton) = nullptr;
    CSkeletonInstance* (*skeleton_create)(int32_t sprite) = nullptr;
    CSkeletonInstance* (*skeleton_copy)(const CSkeletonInstance* skeleton) = nullptr;
    void (*skeleton_destroy)(CSkeletonInstance* skeleton) = nullptr;
    float (*skeleton_frame)(const CSkeletonInstance* skeleton) = nullptr;
    void (*skeleton_set_frame)(CSkeletonInstance* skeleton, float frame) = nullptr;

    // Physics.
    CPhysicsWorld* (*room_physics_world)(CRoom* room) = nullptr;
    float (*physics_world_scale)(const CPhysicsWorld* world) = nullptr;
    CPhysicsObject* (*physics_create_body)(CPhysicsWorld* world, CInstance* instance,
                                           const PhysicsFixtureTemplate& fixture) = nullptr;
    // Destroys the instance's body in its world and frees it.
    void (*physics_destroy)(CInstance* instance, CPhysicsObject* body) = nullptr;
};
extern InstanceHooks g_InstanceHooks;

// The running room's active list through room_active_list; null without a
// running room or the hook.
InstanceList* Instance_RunningRoomActiveList();
