/*
 * Reads the object chunk into the object table. Object_Load walks the offset table and enters one
 * object per non-zero offset; ReadObject fills its properties and physics, then passes the
 * position after them to ReadEvents, which makes a handler for each event record. Every range is
 * checked through the chunk reader before it is read, and the first failure travels back up as
 * false. Parents and event tables are prepared only after the last object is in.
 */
#include "engine/runner/objects/object_loader.h"

#include <cstring>

#include "engine/runner/data/data_format.h"
#include "engine/runner/data/general_header.h"
#include "engine/runner/objects/event_handler.h"
#include "engine/runner/objects/object.h"

namespace objt = data_format::objt;

namespace {

// Where the shape points start for a data version; the event lists follow
// them (or start at 32 before version 6).
size_t ShapePointsAt(int32_t version) {
    // Before version 9 the points start at 68, the offset where later versions keep the friction,
    // so a wrong version would read settings as coordinates.
    return version >= 9 ? objt::kShapePoints : 68;
}

// Reinterprets the stored word as a float, without converting the number: 0x3F800000 gives 1.0.
// Copying the bytes avoids an aliasing violation.
float F32(const DataImage& image, size_t offset) {
    const uint32_t bits = image.U32(offset);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The code index of an action list {count, action offsets}: the first
// action's word at 32; -1 for a list without actions.
bool ReadActionList(ChunkReader& r, uint32_t list, int32_t* code, const char* what) {
    const DataImage& image = r.Image();
    if (!r.Record(list, 4, what)) return false;
    const uint32_t count = image.U32(list);
    *code = -1;
    // An empty list is valid: the event keeps code -1 and loading goes on.
    if (count == 0) return true;
    if (!r.Record(list + 4, 4, what)) return false;
    const uint32_t action = image.U32(list + 4);
    if (!r.Record(action, objt::kActionRecordSize, "action record")) return false;
    *code = int32_t(image.U32(action + objt::kActionCodeIndex));
    return true;
}

// Follows three levels of offsets: a table of types, a list of records for each type, and the
// record with its subtype and action list. The type is not stored; it is the position in the outer
// table, so empty types still need their slot.
bool ReadEvents(ChunkReader& r, CObject* object, uint32_t at) {
    const DataImage& image = r.Image();
    if (!r.Record(at, 4, "object event lists")) return false;
    const uint32_t types = image.U32(at);
    // The count is widened before the multiplication, since 0x40000000 entries times 4 would wrap
    // to 0 in 32 bits and pass the check.
    if (!r.Record(at + 4, size_t(types) * 4, "object event lists")) return false;
    for (uint32_t type = 0; type < types; ++type) {
        const uint32_t list = image.U32(at + 4 + type * 4);
        if (!r.Record(list, 4, "object event list")) return false;
        const uint32_t count = image.U32(list);
        if (!r.Record(list + 4, size_t(count) * 4, "object event list")) return false;
        for (uint32_t k = 0; k < count; ++k) {
            const uint32_t record = image.U32(list + 4 + k * 4);
            if (!r.Record(record, 8, "object event record")) return false;
            const int32_t subtype = int32_t(image.U32(record));
            int32_t code = -1;
            if (!ReadActionList(r, record + 4, &code, "object event actions")) return false;
            // A key listed twice keeps its last handler; the earlier one goes.
            const int64_t key = Event_Key(int32_t(type), subtype);
            delete object->events.Find(key);
            object->events.Insert(key, EventHandler_Make(code, object->index));
        }
    }
    return true;
}

bool ReadObject(ChunkReader& r, CObject* object, uint32_t at, int32_t version) {
    const DataImage& image = r.Image();
    if (!r.Record(at, 32, "object record")) return false;
    const char* name = nullptr;
    if (!r.Text(image.U32(at + objt::kName), &name, "object name")) return false;
    object->Clear();
    object->name = name != nullptr ? name : "";

    int32_t sprite = int32_t(image.U32(at + objt::kSprite));
    // Drops the top bit when the three bits below it are clear: 0x80000005 becomes 5. A value of
    // -1 has those bits set and stays -1.
    if ((uint32_t(sprite) & 0x70000000u) == 0) sprite = int32_t(uint32_t(sprite) & 0x7FFFFFFFu);
    object->sprite_index = sprite;
    object->flags = kObjectCollisionsEnabled;
    if (image.U32(at + objt::kVisible) != 0) object->flags |= kObjectVisible;
    if (image.U32(at + objt::kSolid) != 0) object->flags |= kObjectSolid;
    object->depth = int32_t(image.U32(at + objt::kDepth));
    if (image.U32(at + objt::kPersistent) != 0) object->flags |= kObjectPersistent;
    object->parent_index = int32_t(image.U32(at + objt::kParent));
    object->mask_index = int32_t(image.U32(at + objt::kMask));

    size_t events_at = 32;
    if (version >= 6) {
        const size_t points_at = ShapePointsAt(version);
        // The first check covered only 32 bytes, so the longer record is checked again before the
        // physics words are read.
        if (!r.Record(at, points_at, "object record")) return false;
        ObjectPhysicsSettings& p = object->physics;
        p.uses_physics = image.U32(at + 32) != 0;
        p.sensor = image.U32(at + 36) != 0;
        p.shape = int32_t(image.U32(at + 40));
        p.density = F32(image, at + 44);
        p.restitution = F32(image, at + 48);
        p.collision_group = int32_t(image.U32(at + 52));
        p.linear_damping = F32(image, at + 56);
        p.angular_damping = F32(image, at + 60);
        const uint32_t points = image.U32(at + objt::kShapePointCount);
        // Versions 6 to 8 store none of these three settings and get fixed values: friction 0.2,
        // awake, not kinematic.
        p.friction = version >= 9 ? F32(image, at + 68) : 0.2f;
        p.awake = version >= 9 ? image.U32(at + 72) != 0 : true;
        p.kinematic = version >= 9 ? image.U32(at + 76) != 0 : false;
        if (!r.Record(uint32_t(at + points_at), size_t(points) * 8, "object shape points")) return false;
        p.points.clear();
        for (uint32_t i = 0; i < points * 2; ++i)
            p.points.push_back(F32(image, at + points_at + i * 4));
        // Each point is two floats, 8 bytes. A version 8 record with 3 points has its event lists
        // at 68 + 24 = 92.
        events_at = points_at + size_t(points) * 8;
    }
    return ReadEvents(r, object, uint32_t(at + events_at));
}

} // namespace

// A bad count or offset table is reported before Object_Init runs, so the existing objects are
// left alone. A failure after that point resets the table again, and no partly loaded set remains
// in use.
ChunkResult Object_Load(DataImage& image, const Chunk& chunk, std::string* error) {
    ChunkReader r(image, chunk, error);
    uint32_t count = 0;
    if (!r.Word(0, &count, "object count") || !r.Table(4, count, 4, "object offsets"))
        return ChunkResult::kDamaged;
    Object_Init();
    const int32_t version = g_GeneralHeader.data_version;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = image.U32(r.At(4 + size_t(i) * 4));
        // A zero offset is an unused slot; later objects keep their own indices.
        if (at == 0) continue;
        auto* object = new CObject;
        // The index must be set before the record is read, because ReadEvents stores it in each
        // handler.
        object->index = int32_t(i);
        Object_Enter(object);
        if (!ReadObject(r, object, at, version)) {
            Object_Init();
            return ChunkResult::kDamaged;
        }
        g_ObjectLoaderMarker = true;
    }
    // Counts the slots of the table, including the unused ones.
    g_ObjectCount = int32_t(count);
    std::string message;
    // A parent index may name an object later in the chunk, so this waits until every record has
    // been read.
    if (!Object_PrepareEvents(&message)) {
        if (error != nullptr) *error = "OBJT: " + message;
        Object_Init();
        return ChunkResult::kDamaged;
    }
    return ChunkResult::kLoaded;
}
