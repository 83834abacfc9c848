// Room copies: a running room built from its resource when the room is
// entered, and the resource copies of room_duplicate and room_assign.
#include <cstring>

#include "engine/core/object/code.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/runner/data/data_format.h"
#include "engine/runner/data/room_order.h"
#include "engine/runner/instances/spatial_index.h"
#include "engine/runner/rooms/layer_hooks.h"
#include "engine/runner/rooms/room.h"
#include "engine/runner/rooms/room_internal.h"

namespace room = data_format::room;

namespace {

// The id an instance placed in a room takes: the wanted one, unless fresh
// ids are asked for or another instance already holds it.
int32_t PlacedId(int32_t wanted, bool fresh_ids) {
    // The counter is raised before it is read, so it stays on the id last handed out: at 100005
    // the new instance gets 100006. A negative wanted id counts as having none.
    if (fresh_ids || wanted < 0 || Instance_FindById(wanted) != nullptr) return ++g_LastInstanceId;
    return wanted;
}

// A copied instance with an id of its own: the copied layers name it by the
// source's id, under which they would bind the source's instance instead.
void RenameElement(CRoom* room, int32_t source_id, int32_t id) {
    // An instance that kept its id is already named correctly by the copied layers, so only a
    // changed id is passed on.
    if (source_id != id && g_LayerHooks.rename_instance_element != nullptr)
        g_LayerHooks.rename_instance_element(room, source_id, id);
}

// Each room deletes its own texts, so a copy needs its own string; sharing the pointer would
// delete it twice.
std::string* CopyText(const std::string* text) {
    return text != nullptr ? new std::string(*text) : nullptr;
}

template <typename Record>
std::shared_ptr<RoomRecordList<Record>> PrivateCopy(const std::shared_ptr<RoomRecordList<Record>>& source) {
    // Null means the room has no list, which is kept distinct from an empty list.
    if (source == nullptr) return nullptr;
    auto list = std::make_shared<RoomRecordList<Record>>();
    // The pointers in records aim into copies, so they are taken in a second loop, once copies has
    // its final size. Growing copies later can move its elements, and the pointers must then be
    // taken again.
    list->copies.reserve(source->records.size());
    for (const Record* r : source->records)
        list->copies.push_back(*r);
    for (Record& r : list->copies)
        list->records.push_back(&r);
    return list;
}

// A private record: every field zero but the speed (the source's) and
// markers saying whether the instance and tile lists exist.
std::shared_ptr<std::vector<uint8_t>> PrivateRecord(const CRoom* source) {
    auto block = std::make_shared<std::vector<uint8_t>>(kRoomPrivateRecordSize, 0);
    // The speed is read from the source's record, not from its speed field; 30 is used when the
    // source has no record. memcpy is used because a record is plain bytes with no promise of
    // alignment.
    int32_t speed = 30;
    if (source->source_record != nullptr) std::memcpy(&speed, source->source_record + room::kSpeed, 4);
    const uint32_t has_instances = source->instance_records != nullptr ? 1 : 0;
    const uint32_t has_tiles = source->tile_records != nullptr ? 1 : 0;
    std::memcpy(block->data() + room::kSpeed, &speed, 4);
    std::memcpy(block->data() + room::kInstances, &has_instances, 4);
    std::memcpy(block->data() + room::kTiles, &has_tiles, 4);
    return block;
}

RoomTile TileFromRecord(const RoomTileRecord& r) {
    RoomTile t;
    t.x = float(r.x);
    t.y = float(r.y);
    t.background = r.background;
    t.left = r.left;
    t.top = r.top;
    t.width = r.width;
    t.height = r.height;
    t.depth = float(r.depth);
    t.id = r.id;
    t.xscale = r.xscale;
    t.yscale = r.yscale;
    t.blend = r.colour & 0xFFFFFF;
    // The top byte becomes 0..1: a colour of 0x80FFFFFF gives 128 / 255, about 0.502, with a white
    // blend.
    t.alpha = float(r.colour >> 24) / 255.0f;
    t.visible = true;
    return t;
}

} // namespace

void CRoom::CopyFrom(CRoom* source, bool clear_first, bool create_from_records, bool fresh_ids) {
    // Clearing comes before the null test, so a null source with clear_first leaves a room at its
    // defaults.
    if (clear_first) Clear();
    if (source == nullptr) return;

    // Without clear_first the room may still hold texts of its own, which are released before
    // being replaced.
    delete caption;
    caption = CopyText(source->caption);
    delete creation_code_name;
    creation_code_name = CopyText(source->creation_code_name);
    width = source->width;
    height = source->height;
    speed = source->speed;
    persistent = source->persistent;
    colour = source->colour;
    show_colour = source->show_colour;
    creation_code = source->creation_code;
    physics_enabled = source->physics_enabled;
    gravity_x = source->gravity_x;
    gravity_y = source->gravity_y;
    pixels_to_metres = source->pixels_to_metres;
    for (int32_t i = 0; i < kRoomSlotCount; ++i)
        backgrounds[i] = source->backgrounds[i];
    views_enabled = source->views_enabled;
    clear_view_background = source->clear_view_background;
    clear_display_buffer = source->clear_display_buffer;
    for (int32_t i = 0; i < kRoomSlotCount; ++i) {
        views[i] = source->views[i];
        // In version-2 data each view gets a clone, so that two rooms do not drive the same
        // camera. Without the hook the view has no camera, rather than the source's id copied
        // above.
        if (g_Version2Mode) {
            views[i].camera = g_LayerHooks.clone_camera != nullptr
                                  ? g_LayerHooks.clone_camera(source->views[i].camera)
                                  : -1;
        }
    }

    // The world is in place before the loop below makes physics fixtures for the new instances. If
    // the source has no world, or worlds cannot be copied, this room keeps the one it had.
    if (source->physics_world != nullptr && g_RoomPhysicsHooks.copy_world != nullptr) {
        if (physics_world != nullptr && g_RoomPhysicsHooks.destroy_world != nullptr)
            g_RoomPhysicsHooks.destroy_world(physics_world);
        physics_world = g_RoomPhysicsHooks.copy_world(source->physics_world);
    }

    // Layers are copied before the instances, because the loops below look up this room's layers
    // and rename the elements in them.
    if (g_LayerHooks.copy_layers != nullptr) g_LayerHooks.copy_layers(this, source);

    // Sharing copies the raw record pointers, and holding private_record as well keeps the bytes
    // alive if they belong to the source and the source is destroyed first.
    if (!owns_records) {
        source_record = source->source_record;
        record_base = source->record_base;
        private_record = source->private_record;
        instance_records = source->instance_records;
        // The tile records are shared too, so that an assigned room keeps its
        // tiles when it is entered.
        tile_records = source->tile_records;
    } else {
        // A room that owns its records gets separate copies, so editing them leaves the source
        // alone. The record base is the start of the new block.
        private_record = PrivateRecord(source);
        source_record = private_record->data();
        record_base = source_record;
        instance_records = PrivateCopy(source->instance_records);
        tile_records = PrivateCopy(source->tile_records);
    }

    if (create_from_records && source->source_record != nullptr) {
        if (source->instance_records != nullptr) {
            creation_queue.reserve(source->instance_records->records.size());
            for (const RoomInstanceRecord* r : source->instance_records->records) {
                // Skipped records add nothing to the creation queue, so the queue can be shorter
                // than the record list.
                if (r->object_index < 0) continue;
                const int32_t id = PlacedId(r->id, fresh_ids);
                auto* inst = new CInstance(float(r->x), float(r->y), id, r->object_index, true);
                inst->creation_code = Code_GetEntry(r->creation_code);
                inst->pre_create_code = Code_GetEntry(r->pre_create_code);
                inst->SetImageXscale(r->xscale);
                inst->SetImageYscale(r->yscale);
                inst->image_speed = r->image_speed;
                inst->image_index = float(r->image_index);
                inst->image_blend = r->colour & 0xFFFFFF;
                inst->image_alpha = float(r->colour >> 24) / 255.0f;
                inst->SetImageAngle(r->angle);
                inst->UpdateUntransformedFlag();
                g_EventObject = r->object_index;
                inst->CreatePhysicsFixtures(this);
                // The copied layers know the instance by its record's id.
                if (g_LayerHooks.get_instance_layer_id != nullptr &&
                    g_LayerHooks.get_layer_from_id != nullptr &&
                    g_LayerHooks.add_instance_to_layer != nullptr) {
                    const int32_t layer_id = g_LayerHooks.get_instance_layer_id(this, r->id);
                    if (CLayer* layer =
                            layer_id != -1 ? g_LayerHooks.get_layer_from_id(this, layer_id) : nullptr)
                        g_LayerHooks.add_instance_to_layer(this, layer, inst);
                }
                // The instance enters the depth list, the id map and the spatial index only after
                // its position, scale and angle are set.
                InstanceList_InsertByDepth(&active, inst);
                Room_IdMapInsert(inst);
                Spatial_AddInstance(inst);
                // The queue takes the id actually given, which differs from the record's when
                // PlacedId had to choose a new one.
                creation_queue.push_back(id);
            }
        }
        tiles.clear();
        if (source->tile_records != nullptr) {
            tiles.reserve(source->tile_records->records.size());
            for (const RoomTileRecord* r : source->tile_records->records)
                tiles.push_back(TileFromRecord(*r));
        }
        // The cached index referred to the previous tiles.
        tile_cache = -1;
    } else if (!owns_records) {
        tiles = source->tiles;
        // Vector capacity doubles as the tile capacity, so room left over from earlier tiles is
        // given back.
        tiles.shrink_to_fit();
        tile_cache = -1;
    }

    // This runs after either branch, so the source's live instances are added to those made from
    // records. They are not put in the creation queue.
    for (CInstance* from = source->active.head; from != nullptr; from = from->next) {
        auto* inst = new CInstance(0, 0, 0, -1, false);
        inst->CopyFrom(from, true);
        // The copy has not been entered in the spatial index, whatever its source's flag said, so
        // the flag is cleared.
        inst->instance_flags &= ~kInstanceInSpatialIndex;
        // The id is chosen after CopyFrom, so that nothing copied from the source can replace it.
        inst->id = PlacedId(from->id, fresh_ids);
        RenameElement(this, from->id, inst->id);
        InstanceList_InsertByDepth(&active, inst);
        Room_IdMapInsert(inst);
    }
    for (CInstance* from = source->deactivated.head; from != nullptr; from = from->next) {
        auto* inst = new CInstance(0, 0, 0, -1, false);
        inst->CopyFrom(from, false);
        inst->instance_flags &= ~kInstanceInSpatialIndex;
        inst->id = PlacedId(from->id, fresh_ids);
        RenameElement(this, from->id, inst->id);
        // Appending keeps the source's order of deactivation, where the active list above is
        // sorted by depth.
        InstanceList_Append(&deactivated, inst);
        Room_IdMapInsert(inst);
    }
}
