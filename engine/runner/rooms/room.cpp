// A room's construction, clearing and destruction, the per-step scrolling of
// its legacy backgrounds and the animation of its layers.
#include "engine/runner/rooms/room.h"

#include <cmath>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/runner/base/game_speed.h"
#include "engine/runner/instances/spatial_index.h"
#include "engine/runner/objects/event_dispatch.h"
#include "engine/runner/rooms/layer_hooks.h"

// Brings a room to one default state and takes it apart again. The constructor, Clear and the
// destructor all go through ClearContents, which drops records, texts, instances, tiles and
// layers; its callers differ in whether the spatial index is rebuilt. The destructor makes the
// dying room the running room for the length of the teardown. The hook tables defined here are
// tested entry by entry before a call, so a room also works without a layer or physics subsystem.
// The two functions at the end keep no state and only compute the next animation frame.
LayerHooks g_LayerHooks;
RoomPhysicsHooks g_RoomPhysicsHooks;

namespace {

void ResetBackground(RoomBackgroundSlot& b) {
    b.visible = 0;
    b.foreground = 0;
    b.index = -1;
    b.x = b.y = 0;
    b.htiled = b.vtiled = 1;
    b.hspeed = b.vspeed = 0;
    b.xscale = b.yscale = 1.0f;
    b.blend = 0xFFFFFF;
    b.alpha = 1.0f;
}

// The surface id is left alone; the camera is forgotten only in version-2
// data, where cameras exist.
void ResetView(RoomView& v) {
    v.visible = 0;
    v.xview = v.yview = 0;
    v.wview = 640;
    v.hview = 480;
    v.xport = v.yport = 0;
    v.wport = 640;
    v.hport = 480;
    v.angle = 0;
    v.hborder = v.vborder = 32;
    v.hspeed = v.vspeed = -1;
    v.object = -1;
    if (g_Version2Mode) v.camera = -1;
}

} // namespace

CRoom::CRoom() {
    // Clear does not set the surface ids, and it resets the cameras only in version-2 data, so
    // both need a first value here.
    for (RoomView& v : views) {
        v.surface_id = -1;
        v.camera = -1;
    }
    Clear();
}

CRoom::~CRoom() {
    // The previous running room is remembered because g_RunRoom names this room until the last
    // line puts it back, or leaves null if this room was the running one.
    CRoom* const running = g_RunRoom;
    g_RunRoom = this;
    if (g_Version2Mode) {
        CInstance* next = nullptr;
        for (CInstance* inst = active.head; inst != nullptr; inst = next) {
            next = inst->next;
            const uint32_t f = inst->instance_flags;
            if ((f & (kInstanceMarked | kInstanceDeactivated | kInstancePersistent)) == 0)
                PerformEventOnInstance(inst, inst, ev_clean_up, 0);
        }
    }
    if (owns_records && source_record != nullptr) {
        instance_records.reset();
        tile_records.reset();
        source_record = nullptr;
    }
    // ClearContents deletes both texts again, so the pointers must be null by then.
    delete caption;
    caption = nullptr;
    delete creation_code_name;
    creation_code_name = nullptr;
    // Clear cannot be used here: g_RunRoom equals this by now, so it would rebuild the index even
    // for a room that was not running.
    ClearContents(running == this);
    if (physics_world != nullptr && g_RoomPhysicsHooks.destroy_world != nullptr)
        g_RoomPhysicsHooks.destroy_world(physics_world);
    physics_world = nullptr;
    g_RunRoom = running == this ? nullptr : running;
}

void CRoom::Clear() {
    ClearContents(g_RunRoom == this);
}

// Only the running room's clearing touches the spatial index: the index is
// built over the running room, and clearing a resource or a kept room must
// not empty it (nor forget which objects are indexed).
void CRoom::ClearContents(bool rebuild_index) {
    // These may point into the storage of private_record, so they are dropped together with it.
    source_record = nullptr;
    record_base = nullptr;
    private_record.reset();
    instance_records.reset();
    tile_records.reset();
    delete caption;
    caption = nullptr;
    delete creation_code_name;
    creation_code_name = nullptr;
    width = 640;
    height = 480;
    speed = 30;
    persistent = 0;
    colour = 0xC0C0C0;
    show_colour = 1;
    physics_enabled = false;

    for (RoomBackgroundSlot& b : backgrounds)
        ResetBackground(b);
    for (RoomView& v : views)
        ResetView(v);
    views_enabled = clear_view_background = clear_display_buffer = 0;

    DeleteAllActive();
    DeleteAllDeactivated();

    creation_queue.clear();
    creation_queue.shrink_to_fit();
    tiles.clear();
    tiles.shrink_to_fit();
    tile_cache = -1;

    if (g_LayerHooks.clear_room_layers != nullptr) g_LayerHooks.clear_room_layers(this);
    element_cache = nullptr;

    if (rebuild_index) {
        Spatial_Rebuild(true);
        g_SpatialIndex.holds_every_instance = false;
    }
}

void CRoom::SetName(const char* text) {
    name = text != nullptr ? text : "";
}

RoomFields CRoom::Fields() {
    RoomFields f;
    f.width = &width;
    f.height = &height;
    f.speed = &speed;
    f.persistent = &persistent;
    f.colour = &colour;
    f.show_colour = &show_colour;
    f.views_enabled = &views_enabled;
    f.backgrounds = backgrounds;
    f.views = views;
    return f;
}

void CRoom::ScrollBackgrounds() {
    for (RoomBackgroundSlot& b : backgrounds) {
        b.x += b.hspeed;
        b.y += b.vspeed;
    }
}

void CRoom::UpdateLayers() {
    if (!g_Version2Mode || g_LayerHooks.update_layers == nullptr) return;
    g_LayerHooks.update_layers(this, GameSpeed_GetFPS());
}

float Room_AdvanceElementFrame(float index, float speed, int32_t speed_type, double fps, int32_t frames) {
    if (speed_type == 1) {
        index += speed;
    } else if (fps != 0) {
        // A speed of 15 at 60 fps adds 0.25 per step.
        index += float(double(speed) / fps);
    }
    const float count = float(frames);
    // With 4 frames, 4.5 wraps to 0.5 and -0.25 to 3.75. With 0 frames the index passes through
    // unchanged.
    if (index >= count) {
        index -= count;
    } else if (index < 0) {
        index += count;
    }
    return index;
}

float Room_AdvanceTilemapFrame(float frame, int32_t frame_time_us, int32_t frame_count, double fps) {
    // The frame time is in microseconds: 100000 means 10 frames per second, which at 60 fps adds
    // about 0.167 per step.
    if (frame_time_us != 0 && fps != 0) frame += float((1000000.0 / double(frame_time_us)) / fps);
    // A count of 0 must return before fmod, which gives NaN for a zero divisor.
    if (frame_count == 0) return frame;
    return std::fmod(frame, float(frame_count));
}
