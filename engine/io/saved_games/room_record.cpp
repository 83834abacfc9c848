/*
 * Turns a running room into a flat run of fields and back. The record carries no field names or
 * section lengths, so each reading function must take its fields in exactly the order and width in
 * which its writing partner puts them. Reading fills a StagedRoom that owns whatever has been made
 * so far, so a failed read just returns null and the destructor frees the rest. Layers go through
 * the hooks in g_SavedGameHooks, and instances serialise themselves.
 */
#include "engine/io/saved_games/room_record.h"

#include <cmath>
#include <string>

#include "engine/core/object/instance.h"
#include "engine/core/system/error_report.h"
#include "engine/core/value/record_stream.h"
#include "engine/core/value/x86_arith.h"
#include "engine/io/saved_games/saved_game_sections.h"
#include "engine/runner/rooms/room.h"

namespace {

// The fewest bytes a tile and an instance record take: counts read from the
// data are checked against what is left before anything is made.
constexpr uint64_t kTileRecordBytes = 56;
// Must not exceed the smallest record CInstance::Serialise can write, or ReadCount would refuse a
// valid save.
constexpr uint64_t kInstanceRecordBytes = 64;

// std::trunc drops the fraction towards zero before the conversion, so no rounding is left to it:
// 10.75 gives 10 and -2.7 gives -2.
int32_t Truncated(float v) {
    return X86_DoubleToInt32(std::trunc(double(v)));
}

void WriteBackground(const RoomBackgroundSlot& b, RecordWriter* out) {
    out->WriteS32(b.visible);
    out->WriteS32(b.foreground);
    out->WriteS32(b.index);
    out->WriteF32(b.x);
    out->WriteF32(b.y);
    out->WriteS32(b.htiled);
    out->WriteS32(b.vtiled);
    out->WriteF32(b.hspeed);
    out->WriteF32(b.vspeed);
    out->WriteF32(b.xscale);
    out->WriteF32(b.yscale);
    out->WriteS32(int32_t(b.blend));
    out->WriteF32(b.alpha);
}

// The flags and the blend colour pass through integers, and any nonzero flag counts as true. On
// failure the slot may be half filled, which is harmless because the caller then drops the whole
// staged room.
bool ReadBackground(RecordReader* in, RoomBackgroundSlot* b) {
    int32_t visible, foreground, htiled, vtiled, blend;
    if (!(in->ReadS32(&visible) && in->ReadS32(&foreground) && in->ReadS32(&b->index) && in->ReadF32(&b->x) &&
          in->ReadF32(&b->y) && in->ReadS32(&htiled) && in->ReadS32(&vtiled) && in->ReadF32(&b->hspeed) &&
          in->ReadF32(&b->vspeed) && in->ReadF32(&b->xscale) && in->ReadF32(&b->yscale) &&
          in->ReadS32(&blend) && in->ReadF32(&b->alpha)))
        return false;
    b->visible = visible != 0;
    b->foreground = foreground != 0;
    b->htiled = htiled != 0;
    b->vtiled = vtiled != 0;
    b->blend = uint32_t(blend);
    return true;
}

void WriteView(const RoomView& v, RecordWriter* out) {
    out->WriteS32(v.visible);
    // The view rectangle is held as floats but saved as integers, so a view at x 10.75 comes back
    // at 10.0.
    for (float f : {v.xview, v.yview, v.wview, v.hview})
        out->WriteS32(Truncated(f));
    for (int32_t n : {v.xport, v.yport, v.wport, v.hport})
        out->WriteS32(n);
    out->WriteF32(v.angle);
    for (int32_t n : {v.hborder, v.vborder, v.hspeed, v.vspeed, v.object, v.surface_id, v.camera})
        out->WriteS32(n);
}

bool ReadView(RecordReader* in, RoomView* v) {
    int32_t visible, xview, yview, wview, hview;
    if (!(in->ReadS32(&visible) && in->ReadS32(&xview) && in->ReadS32(&yview) && in->ReadS32(&wview) &&
          in->ReadS32(&hview) && in->ReadS32(&v->xport) && in->ReadS32(&v->yport) && in->ReadS32(&v->wport) &&
          in->ReadS32(&v->hport) && in->ReadF32(&v->angle) && in->ReadS32(&v->hborder) &&
          in->ReadS32(&v->vborder) && in->ReadS32(&v->hspeed) && in->ReadS32(&v->vspeed) &&
          in->ReadS32(&v->object) && in->ReadS32(&v->surface_id) && in->ReadS32(&v->camera)))
        return false;
    v->visible = visible != 0;
    v->xview = float(xview);
    v->yview = float(yview);
    v->wview = float(wview);
    v->hview = float(hview);
    return true;
}

// Fourteen four-byte fields make 56 bytes, the value of kTileRecordBytes. A new field has to be
// added here, in ReadTile and in that constant.
void WriteTile(const RoomTile& t, RecordWriter* out) {
    out->WriteF32(t.x);
    out->WriteF32(t.y);
    for (int32_t n : {t.background, t.left, t.top, t.width, t.height})
        out->WriteS32(n);
    out->WriteF32(t.depth);
    out->WriteS32(t.id);
    out->WriteF32(t.xscale);
    out->WriteF32(t.yscale);
    out->WriteS32(int32_t(t.blend));
    out->WriteF32(t.alpha);
    out->WriteS32(t.visible ? 1 : 0);
}

bool ReadTile(RecordReader* in, RoomTile* t) {
    int32_t blend, visible;
    if (!(in->ReadF32(&t->x) && in->ReadF32(&t->y) && in->ReadS32(&t->background) && in->ReadS32(&t->left) &&
          in->ReadS32(&t->top) && in->ReadS32(&t->width) && in->ReadS32(&t->height) &&
          in->ReadF32(&t->depth) && in->ReadS32(&t->id) && in->ReadF32(&t->xscale) &&
          in->ReadF32(&t->yscale) && in->ReadS32(&blend) && in->ReadF32(&t->alpha) && in->ReadS32(&visible)))
        return false;
    t->blend = uint32_t(blend);
    t->visible = visible != 0;
    return true;
}

// The reader relies on the count alone, so list.count must equal the number of nodes reached
// through next; otherwise everything after this list is read out of step.
void WriteInstances(const InstanceList& list, RecordWriter* out) {
    out->WriteS32(list.count);
    for (CInstance* i = list.head; i != nullptr; i = i->next)
        i->Serialise(out);
}

// Dividing the remaining bytes avoids a product that could overflow. With 560 bytes left and 56
// per tile, a count of 10 passes and 11 is refused, so a damaged count cannot cause a huge
// allocation.
bool ReadCount(RecordReader* in, uint64_t least_bytes, int32_t* count) {
    return in->ReadS32(count) && *count >= 0 && uint64_t(*count) <= in->Remaining() / least_bytes;
}

bool ReadInstances(RecordReader* in, std::vector<CInstance*>* out) {
    int32_t count = 0;
    if (!ReadCount(in, kInstanceRecordBytes, &count)) return false;
    out->reserve(size_t(count));
    for (int32_t n = 0; n < count; ++n) {
        auto* instance = new CInstance(0, 0, 0, -1, false);
        // This instance is not in the list yet, so it must be deleted here. Those already pushed
        // belong to the StagedRoom and are freed by its destructor.
        if (!instance->Deserialise(in, false)) {
            delete instance;
            return false;
        }
        out->push_back(instance);
    }
    return true;
}

bool ReadText(RecordReader* in, std::string** text) {
    const char* read = nullptr;
    if (!in->ReadString(&read)) return false;
    // The old string is replaced only after the read has succeeded. A null caption is written as
    // an empty string, so it comes back as an allocated empty string and not as null.
    delete *text;
    *text = new std::string(read);
    return true;
}

} // namespace

StagedRoom::StagedRoom() : room(std::make_unique<CRoom>()) {}

// Frees only what is still staged. Code that moves instances or layers into the game must clear
// the vectors and null the layers pointer first, or they would be destroyed here while in use.
StagedRoom::~StagedRoom() {
    for (CInstance* i : active)
        delete i;
    for (CInstance* i : deactivated)
        delete i;
    if (layers != nullptr && g_SavedGameHooks.discard_layers != nullptr)
        g_SavedGameHooks.discard_layers(layers);
}

void RoomRecord_Write(CRoom* room, RecordWriter* out) {
    if (room->physics_enabled) Error_Show("ERROR: game_save unavailable for rooms using physics", true);
    out->WriteString(room->caption != nullptr ? room->caption->c_str() : "");
    out->WriteS32(room->width);
    out->WriteS32(room->height);
    out->WriteS32(room->speed);
    out->WriteS32(room->persistent);
    out->WriteU32(room->colour);
    out->WriteS32(room->show_colour);
    out->WriteString(room->creation_code_name != nullptr ? room->creation_code_name->c_str() : "");
    // No count is written for backgrounds or views; the reader loops over the same arrays of a
    // newly made CRoom, so their sizes are part of the format.
    for (const RoomBackgroundSlot& b : room->backgrounds)
        WriteBackground(b, out);
    out->WriteS32(room->views_enabled);
    for (const RoomView& v : room->views)
        WriteView(v, out);
    out->WriteS32(room->TileCount());
    for (const RoomTile& t : room->tiles)
        WriteTile(t, out);
    // Without a layer hook a zero stands in for the section, which is the only value
    // RoomRecord_Read accepts when it has no hook either.
    if (g_SavedGameHooks.write_layers != nullptr)
        g_SavedGameHooks.write_layers(room, out);
    else
        out->WriteS32(0);
    WriteInstances(room->active, out);
    WriteInstances(room->deactivated, out);
}

std::unique_ptr<StagedRoom> RoomRecord_Read(RecordReader* in) {
    auto staged = std::make_unique<StagedRoom>();
    CRoom* room = staged->room.get();
    int32_t persistent = 0, show_colour = 0, views_enabled = 0;
    uint32_t colour = 0;
    if (!(ReadText(in, &room->caption) && in->ReadS32(&room->width) && in->ReadS32(&room->height) &&
          in->ReadS32(&room->speed) && in->ReadS32(&persistent) && in->ReadU32(&colour) &&
          in->ReadS32(&show_colour) && ReadText(in, &room->creation_code_name)))
        return nullptr;
    room->persistent = persistent != 0;
    room->colour = colour;
    room->show_colour = show_colour != 0;
    for (RoomBackgroundSlot& b : room->backgrounds)
        if (!ReadBackground(in, &b)) return nullptr;
    if (!in->ReadS32(&views_enabled)) return nullptr;
    room->views_enabled = views_enabled != 0;
    for (RoomView& v : room->views)
        if (!ReadView(in, &v)) return nullptr;
    int32_t tiles = 0;
    if (!ReadCount(in, kTileRecordBytes, &tiles)) return nullptr;
    // The count has been checked against the remaining data, so the resize is bounded by the size
    // of the save.
    room->tiles.resize(size_t(tiles));
    for (RoomTile& t : room->tiles)
        if (!ReadTile(in, &t)) return nullptr;
    if (g_SavedGameHooks.read_layers != nullptr) {
        staged->layers = g_SavedGameHooks.read_layers(in);
        // Null from the hook means damage, so a room without layers must still yield a non-null
        // result.
        if (staged->layers == nullptr) return nullptr;
    } else {
        int32_t layers = -1;
        if (!in->ReadS32(&layers) || layers != 0) return nullptr;
    }
    if (!ReadInstances(in, &staged->active) || !ReadInstances(in, &staged->deactivated)) return nullptr;
    return staged;
}
