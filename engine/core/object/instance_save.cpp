// The instance record of the game save: every built-in field in a fixed
// order with fixed types, the optional path and timeline state, the layer,
// and the instance variables in the value stream form.
//
// Loading reads and checks the whole record before it touches the instance,
// so a truncated or damaged record leaves the instance as it was.
#include <vector>

#include "engine/core/object/instance.h"
#include "engine/core/object/object_base.h"
#include "engine/core/object/variables.h"
#include "engine/core/system/console.h"
#include "engine/core/value/owned_value.h"
#include "engine/core/value/record_stream.h"
#include "engine/core/value/rvalue.h"

namespace {

// Flag bits a record restores. The rest are the instance's own bookkeeping
// and keep their current values: on a layer and in the spatial index belong
// to the layer and index that hold the instance, the untransformed bit is
// derived from the loaded image fields, and bits above 15 are not used.
constexpr uint32_t kRestoredFlags =
    kInstanceMarked | kInstanceDeactivated | kInstanceCreated | kInstanceBBoxDirty | kInstanceVisible |
    kInstanceSolid | kInstancePersistent | kInstanceDestroyRun | kInstanceFromRoom | kInstancePrecise |
    kInstanceTimelineRunning | kInstanceTimelineLoops | kInstanceWasOutside;

// Smallest stream form of one value (its kind word): bounds a count read
// from the record by the bytes that remain.
constexpr uint64_t kMinValueBytes = 4;

struct Record {
    int32_t id = 0;
    uint32_t flags = 0;
    int32_t object_index = 0, sprite_index = 0;
    float image_index = 0, image_speed = 0, image_xscale = 0, image_yscale = 0, image_angle = 0,
          image_alpha = 0;
    uint32_t image_blend = 0;
    int32_t mask_index = 0;
    float depth = 0, x = 0, y = 0, xstart = 0, ystart = 0, xprevious = 0, yprevious = 0;
    float direction = 0, speed = 0, friction = 0, gravity_direction = 0, gravity = 0, hspeed = 0, vspeed = 0;
    int32_t bbox_left = 0, bbox_right = 0, bbox_top = 0, bbox_bottom = 0;
    int32_t persistent = 0;
    int32_t alarm[kInstanceAlarmCount] = {};
    int32_t has_path = 0;
    CInstancePathTimeline path;
    int32_t layer = 0;
    bool has_variables = false;
    int32_t variable_count = 0;
    std::vector<OwnedValue> values;
};

bool ReadPath(RecordReader* in, CInstancePathTimeline* p) {
    return in->ReadS32(&p->path_index) && in->ReadF32(&p->path_position) &&
           in->ReadF32(&p->path_positionprevious) && in->ReadF32(&p->path_speed) &&
           in->ReadF32(&p->path_scale) && in->ReadF32(&p->path_orientation) &&
           in->ReadS32(&p->path_endaction) && in->ReadF32(&p->path_origin_x) &&
           in->ReadF32(&p->path_origin_y) && in->ReadS32(&p->timeline_index) &&
           in->ReadF32(&p->timeline_previous_position) && in->ReadF32(&p->timeline_position) &&
           in->ReadF32(&p->timeline_speed);
}

// Reads a whole record; false when the data ends early or a count does not
// fit the data that remains.
bool ReadRecord(RecordReader* in, bool has_variables, Record* r) {
    bool ok = in->ReadS32(&r->id) && in->ReadU32(&r->flags) && in->ReadS32(&r->object_index) &&
              in->ReadS32(&r->sprite_index) && in->ReadF32(&r->image_index) && in->ReadF32(&r->image_speed) &&
              in->ReadF32(&r->image_xscale) && in->ReadF32(&r->image_yscale) &&
              in->ReadF32(&r->image_angle) && in->ReadF32(&r->image_alpha) && in->ReadU32(&r->image_blend) &&
              in->ReadS32(&r->mask_index) && in->ReadF32(&r->depth) && in->ReadF32(&r->x) &&
              in->ReadF32(&r->y) && in->ReadF32(&r->xstart) && in->ReadF32(&r->ystart) &&
              in->ReadF32(&r->xprevious) && in->ReadF32(&r->yprevious) && in->ReadF32(&r->direction) &&
              in->ReadF32(&r->speed) && in->ReadF32(&r->friction) && in->ReadF32(&r->gravity_direction) &&
              in->ReadF32(&r->gravity) && in->ReadF32(&r->hspeed) && in->ReadF32(&r->vspeed) &&
              in->ReadS32(&r->bbox_left) && in->ReadS32(&r->bbox_right) && in->ReadS32(&r->bbox_top) &&
              in->ReadS32(&r->bbox_bottom) && in->ReadS32(&r->persistent);
    for (int32_t& a : r->alarm)
        ok = ok && in->ReadS32(&a);
    ok = ok && in->ReadS32(&r->has_path);
    if (ok && r->has_path != 0) ok = ReadPath(in, &r->path);
    ok = ok && in->ReadS32(&r->layer);
    if (!ok) return false;

    r->has_variables = has_variables;
    if (!has_variables) return true;
    if (!in->ReadS32(&r->variable_count)) return false;
    const int32_t n = r->variable_count;
    if (n < 0 || uint64_t(n) > in->Remaining() / kMinValueBytes) return false;
    r->values.resize(size_t(n));
    for (OwnedValue& v : r->values)
        if (!RValue_Deserialise(&v.Value(), in)) return false;
    return true;
}

} // namespace

void CInstance::Serialise(RecordWriter* out) {
    if (instance_flags & kInstanceBBoxDirty) ComputeBoundingBox(true);
    out->WriteS32(id);
    out->WriteU32(instance_flags);
    out->WriteS32(object_index);
    out->WriteS32(sprite_index);
    for (float v : {image_index, image_speed, image_xscale, image_yscale, image_angle, image_alpha})
        out->WriteF32(v);
    out->WriteU32(image_blend);
    out->WriteS32(mask_index);
    for (float v : {depth, x, y, xstart, ystart, xprevious, yprevious, direction, speed, friction,
                    gravity_direction, gravity, hspeed, vspeed})
        out->WriteF32(v);
    for (int32_t v : {bbox_left, bbox_right, bbox_top, bbox_bottom})
        out->WriteS32(v);
    out->WriteS32((instance_flags & kInstancePersistent) != 0 ? 1 : 0);
    for (int32_t a : alarm)
        out->WriteS32(a);
    out->WriteS32(path_timeline != nullptr ? 1 : 0);
    if (const CInstancePathTimeline* p = path_timeline) {
        out->WriteS32(p->path_index);
        for (float v :
             {p->path_position, p->path_positionprevious, p->path_speed, p->path_scale, p->path_orientation})
            out->WriteF32(v);
        out->WriteS32(p->path_endaction);
        out->WriteF32(p->path_origin_x);
        out->WriteF32(p->path_origin_y);
        out->WriteS32(p->timeline_index);
        for (float v : {p->timeline_previous_position, p->timeline_position, p->timeline_speed})
            out->WriteF32(v);
    }
    out->WriteS32(layer);
    if (slot_count <= 0) return;
    const int32_t n = g_VariableInstanceCount;
    out->WriteS32(n);
    for (int32_t slot = 0; slot < n; ++slot)
        RValue_Serialise(GetSlotPtr(slot), out);
}

bool CInstance::Deserialise(RecordReader* in, bool link) {
    Record r;
    if (!ReadRecord(in, slot_count > 0, &r)) return false;

    id = r.id;
    instance_flags = (r.flags & kRestoredFlags) | (instance_flags & ~kRestoredFlags);
    SetObjectIndex(r.object_index, link && (instance_flags & kInstanceDeactivated) == 0);
    frame_count_seen = -1.0f;

    // Stored as read: no setter, so no box or spatial-index work.
    sprite_index = r.sprite_index;
    image_index = r.image_index;
    image_speed = r.image_speed;
    image_xscale = r.image_xscale;
    image_yscale = r.image_yscale;
    image_angle = r.image_angle;
    image_alpha = r.image_alpha;
    image_blend = r.image_blend;
    UpdateUntransformedFlag();
    mask_index = r.mask_index;
    depth = r.depth;
    x = r.x;
    y = r.y;
    xstart = r.xstart;
    ystart = r.ystart;
    xprevious = r.xprevious;
    yprevious = r.yprevious;
    direction = r.direction;
    speed = r.speed;
    friction = r.friction;
    gravity_direction = r.gravity_direction;
    gravity = r.gravity;
    hspeed = r.hspeed;
    vspeed = r.vspeed;
    bbox_left = r.bbox_left;
    bbox_right = r.bbox_right;
    bbox_top = r.bbox_top;
    bbox_bottom = r.bbox_bottom;
    // The saved box is a cache of the saved state: it is recomputed on first use.
    instance_flags |= kInstanceBBoxDirty;
    if (r.persistent != 0) {
        instance_flags |= kInstancePersistent;
    } else {
        instance_flags &= ~kInstancePersistent;
    }
    for (int32_t i = 0; i < kInstanceAlarmCount; ++i)
        alarm[i] = r.alarm[i];
    if (r.has_path != 0) {
        CInstancePathTimeline* p = PathTimeline();
        *p = r.path;
        SetPathPosition(r.path.path_position);
        SetPathPositionPrevious(r.path.path_positionprevious);
    }
    layer = r.layer;

    if (!r.has_variables) return true;
    if (r.variable_count != g_VariableInstanceCount)
        g_DebugConsole->Output("WARNING! game_load variable mismatch - unpredictable results!");
    RootStackScope holder(this);
    for (int32_t slot = 0; slot < r.variable_count; ++slot)
        *GetSlotPtr(slot) = r.values[size_t(slot)].Value();
    return true;
}
