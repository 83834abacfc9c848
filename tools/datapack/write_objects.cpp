// OBJT: the objects with their event lists.
#include <algorithm>

#include "tools/datapack/chunk_writers.h"

namespace datapack {

namespace objt = data_format::objt;

bool WriteObjects(WriteContext& c) {
    DataBuilder& out = c.out;
    const auto& objects = c.game.objects;
    const int32_t version = c.game.header.data_version;
    out.BeginChunk(data_format::kTagOBJT);
    return out.CountedList(objects, [&](const Object& o, size_t) {
        for (int32_t index : {o.parent, o.sprite, o.mask}) {
            // An index of -1 is accepted and written unchanged; anything lower stops the write.
            if (index < -1) return c.Fail("object \"%s\" names index %d", o.name.c_str(), index);
        }
        if (o.parent >= int32_t(objects.size())) {
            return c.Fail("object \"%s\" has parent %d, but there are %zu objects", o.name.c_str(), o.parent,
                          objects.size());
        }
        out.StringRef(o.name);
        out.I32(o.sprite);
        out.U32(o.visible ? 1 : 0);
        out.U32(o.solid ? 1 : 0);
        out.I32(o.depth);
        out.U32(o.persistent ? 1 : 0);
        out.I32(o.parent);
        out.I32(o.mask);
        if (version >= 6) {
            const ObjectPhysics& p = o.physics;
            // The coordinates are a flat list of x and y, while the count written below is of
            // points: 8 values make 4 points. An odd value would have no partner.
            if (p.points.size() % 2 != 0)
                return c.Fail("object \"%s\" has an odd number of shape coordinates", o.name.c_str());
            out.U32(p.uses_physics ? 1 : 0);
            out.U32(p.sensor ? 1 : 0);
            out.I32(p.shape);
            out.F32(p.density);
            out.F32(p.restitution);
            out.I32(p.group);
            out.F32(p.linear_damping);
            out.F32(p.angular_damping);
            out.U32(uint32_t(p.points.size() / 2));
            // These three words stand between the point count and the points, so they cannot be
            // moved behind the loop.
            if (version >= 9) {
                out.F32(p.friction);
                out.U32(p.awake ? 1 : 0);
                out.U32(p.kinematic ? 1 : 0);
            }
            for (float v : p.points)
                out.F32(v);
        }
        // Event lists: one per event type, each a count and record offsets.
        std::vector<std::vector<const ObjectEvent*>> by_type(static_cast<size_t>(objt::kEventTypeCount));
        // Sorts the events into one list per type and keeps their order within a type. Types 3, 0,
        // 3 leave the second event in list 0 and the first and third in list 3. The pointers refer
        // into o.events, which is not changed meanwhile.
        for (const ObjectEvent& e : o.events) {
            // The type is used as an index into by_type, so it has to be in range before the push
            // below.
            if (e.type < 0 || e.type >= objt::kEventTypeCount) {
                return c.Fail("object \"%s\" has an event of type %d", o.name.c_str(), e.type);
            }
            if (!c.CheckCode(e.code, "an object event")) return false;
            by_type[size_t(e.type)].push_back(&e);
        }
        // The outer list has an entry for each event type, empty ones included, because a list's
        // position is what tells its type.
        out.CountedList(by_type, [&out](const std::vector<const ObjectEvent*>& events, size_t) {
            out.CountedList(events, [&out](const ObjectEvent* e, size_t) {
                out.I32(e->subtype);
                out.U32(1); // one action: the event's code
                // The action list has one slot, and it points at the action record directly behind
                // it.
                const Label action_slot = out.Here();
                out.U32(0);
                out.RefAt(action_slot, out.Here());
                // The zeros fill the action record up to the byte offset where its code index
                // belongs, and the index is its last word here.
                out.Zeros(objt::kActionCodeIndex);
                out.I32(e->code);
            });
        });
        return true;
    });
}

} // namespace datapack
