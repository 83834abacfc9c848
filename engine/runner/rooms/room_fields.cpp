// The fields of room resources and of the running room as the room builtins
// and the game variables edit them.
#include <algorithm>
#include <string>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/runner/base/game_speed.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/data/game_data.h"
#include "engine/runner/data/room_order.h"
#include "engine/runner/instances/spatial_index.h"
#include "engine/runner/resources/resource_libraries.h"
#include "engine/runner/rooms/room.h"

namespace {

// Lets the builtins edit rooms by index and the game variables edit the running room. The
// functions taking an index look the room up with Room_Data and do nothing, or answer false or -1,
// when there is none; the others go through g_RunRoom with the same care. Number and flag fields
// are handed out as pointers into the room and changed in place, while texts are replaced through
// SetText, since the room owns them.
void SetText(std::string** field, const char* text) {
    delete *field;
    *field = text != nullptr ? new std::string(text) : nullptr;
}

} // namespace

bool Room_Fields(int32_t room, RoomFields* fields) {
    CRoom* r = Room_Data(room);
    // On failure the caller's fields are left untouched.
    if (r == nullptr) return false;
    *fields = r->Fields();
    return true;
}
void Room_SetCaption(int32_t room, const char* text) {
    if (CRoom* r = Room_Data(room)) SetText(&r->caption, text);
}
void Room_SetCode(int32_t room, const char* text) {
    if (CRoom* r = Room_Data(room)) SetText(&r->creation_code_name, text);
}
int32_t Room_AddInstanceRecord(int32_t room, float x, float y, int32_t object) {
    CRoom* r = Room_Data(room);
    return r != nullptr ? r->AddInstanceRecord(x, y, object) : -1;
}
int32_t Room_AddTileRecord(int32_t room, const RoomTileRecordArgs& t) {
    CRoom* r = Room_Data(room);
    if (r == nullptr) return -1;
    // The alpha, clamped to 0..1 and scaled to a byte, over a white blend.
    float alpha = t.alpha;
    // Written as a negated test so that NaN, which fails every comparison, also becomes 0.
    if (!(alpha >= 0.0f)) alpha = 0.0f;
    if (alpha > 1.0f) alpha = 1.0f;
    // The fraction is cut off, not rounded: an alpha of 0.5 gives 127 and the colour 0x7FFFFFFF.
    const uint32_t colour = (uint32_t(alpha * 255.0f) << 24) | 0xFFFFFF;
    return r->AddTileRecord(t.background, t.left, t.top, t.width, t.height, t.x, t.y, t.depth, t.xscale,
                            t.yscale, colour);
}
void Room_ClearTileRecords(int32_t room) {
    if (CRoom* r = Room_Data(room)) r->ClearTileRecords();
}

bool Room_RunningFields(RoomFields* fields) {
    if (g_RunRoom == nullptr) return false;
    *fields = g_RunRoom->Fields();
    return true;
}
const char* Room_RunningCaption() {
    return g_RunRoom != nullptr && g_RunRoom->caption != nullptr ? g_RunRoom->caption->c_str() : nullptr;
}
void Room_SetRunningCaption(const char* text) {
    if (g_RunRoom != nullptr) SetText(&g_RunRoom->caption, text);
}
