// Room builtins: editing room resources before they are entered.
#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtin_results.h"
#include "engine/runner/builtins/resource_builtin_table.h"
#include "engine/runner/resources/resource_libraries.h"
#include "engine/runner/resources/resource_lists.h"
#include "engine/runner/rooms/room.h"

namespace {

// The fields of the room of the first argument; null when it does not exist.
RoomFields* RoomArg(const RValue* args, RoomFields* fields) {
    // On success the returned pointer is the caller's own fields variable, filled with pointers to
    // the room's data. Writing through them edits the room, and the pointer is usable only while
    // that variable lives.
    const int32_t room = QbGetInt32(args, 0);
    return Room_Exists(room) && Room_Fields(room, fields) ? fields : nullptr;
}

// View slot `slot` (0..7) of the room, or null.
RoomView* ViewSlot(RoomFields* room, int32_t slot) {
    // A null room is let through as null, so callers can nest RoomArg inside this call and test
    // once. The range is checked before indexing: slots -1 and 8 both give null.
    return room != nullptr && slot >= 0 && slot < kRoomSlotCount ? &room->views[slot] : nullptr;
}

int32_t AddTile(const RValue* args, bool extended) {
    const int32_t room = QbGetInt32(args, 0);
    RoomTileRecordArgs tile;
    tile.background = QbGetInt32(args, 1);
    tile.left = QbGetInt32(args, 2);
    tile.top = QbGetInt32(args, 3);
    tile.width = QbGetInt32(args, 4);
    tile.height = QbGetInt32(args, 5);
    tile.x = QbGetInt32(args, 6);
    tile.y = QbGetInt32(args, 7);
    tile.depth = QbGetInt32(args, 8);
    // Without the extended form slots 9 to 11 are not read, and scale and alpha keep whatever
    // RoomTileRecordArgs starts with.
    if (extended) {
        tile.xscale = QbGetFloat(args, 9);
        tile.yscale = QbGetFloat(args, 10);
        tile.alpha = QbGetFloat(args, 11);
    }
    // The room is tested before the background, so a missing room answers -1 without a message
    // even if the background is missing too.
    if (!Room_Exists(room)) return -1;
    if (!Background_Exists(tile.background)) {
        RB_Report("Background does not exist.");
        return -1;
    }
    return Room_AddTileRecord(room, tile);
}

} // namespace

void F_RoomAdd(ZR_BUILTIN_ARGS) {
    QbSetReal(result, Room_Add());
}

void F_RoomAssign(ZR_BUILTIN_ARGS) {
    if (!Room_Assign(QbGetInt32(args, 0), QbGetInt32(args, 1))) RB_Report("Error assigning a room.");
}

void F_RoomDuplicate(ZR_BUILTIN_ARGS) {
    const int32_t copy = Room_Duplicate(QbGetInt32(args, 0));
    // Set before the camera step, so the early return below still answers the new index, or the
    // negative value of a failed copy.
    QbSetReal(result, copy);
    RoomFields fields;
    // A slot whose camera is -1 has none to keep. KeepCamera is called once for each remaining
    // slot, not once for each camera, so two views with the same camera make two calls.
    if (copy < 0 || !Room_Fields(copy, &fields)) return;
    // The copy's views share their cameras with the source room's.
    for (int32_t slot = 0; slot < kRoomSlotCount; ++slot)
        if (fields.views[slot].camera != -1) g_Graphics->KeepCamera(fields.views[slot].camera);
}

void F_RoomExists(ZR_BUILTIN_ARGS) {
    QbSetTruth(result, Room_Exists(QbGetInt32(args, 0)));
}

void F_RoomName(ZR_BUILTIN_ARGS) {
    QbSetText(result, Room_Name(QbGetInt32(args, 0)));
}

void F_RoomSetWidth(ZR_BUILTIN_ARGS) {
    RoomFields fields;
    const int32_t width = QbGetInt32(args, 1);
    // fields.width points at the room's own value, so this assignment changes the room itself. The
    // other single-value setters below work in the same way.
    if (RoomArg(args, &fields)) *fields.width = width;
}

void F_RoomSetHeight(ZR_BUILTIN_ARGS) {
    RoomFields fields;
    const int32_t height = QbGetInt32(args, 1);
    if (RoomArg(args, &fields)) *fields.height = height;
}

void F_RoomSetPersistent(ZR_BUILTIN_ARGS) {
    RoomFields fields;
    const bool persistent = QbGetBool(args, 1);
    // The flag is stored as a number, so the bool is written as exactly 1 or 0.
    if (RoomArg(args, &fields)) *fields.persistent = persistent ? 1 : 0;
}

void F_RoomSetCaption(ZR_BUILTIN_ARGS) {
    const int32_t room = QbGetInt32(args, 0);
    const std::string caption = QbGetString(args, 1);
    if (Room_Exists(room)) Room_SetCaption(room, caption.c_str());
}

void F_RoomSetCode(ZR_BUILTIN_ARGS) {
    const int32_t room = QbGetInt32(args, 0);
    const std::string code = QbGetString(args, 1);
    if (Room_Exists(room)) Room_SetCode(room, code.c_str());
}

void F_RoomSetBackgroundColour(ZR_BUILTIN_ARGS) {
    RoomFields fields;
    // The cast keeps the bits, so an argument of -1 becomes 0xFFFFFFFF.
    const uint32_t colour = static_cast<uint32_t>(QbGetInt32(args, 1));
    const bool show = QbGetBool(args, 2);
    // Both values are already read here, so the colour and its show flag are either stored
    // together or not at all.
    if (!RoomArg(args, &fields)) return;
    *fields.colour = colour;
    *fields.show_colour = show ? 1 : 0;
}

void F_RoomSetBackground(ZR_BUILTIN_ARGS) {
    RoomFields fields;
    const int32_t slot = QbGetInt32(args, 1);
    // The slot is built in full in a local and copied over at the end, so a bad room or slot
    // leaves the stored background untouched.
    RoomBackgroundSlot values;
    values.visible = QbGetBool(args, 2) ? 1 : 0;
    values.foreground = QbGetBool(args, 3) ? 1 : 0;
    values.index = QbGetInt32(args, 4);
    values.x = QbGetFloat(args, 5);
    values.y = QbGetFloat(args, 6);
    values.htiled = QbGetBool(args, 7) ? 1 : 0;
    values.vtiled = QbGetBool(args, 8) ? 1 : 0;
    values.hspeed = QbGetFloat(args, 9);
    values.vspeed = QbGetFloat(args, 10);
    values.alpha = QbGetFloat(args, 11);
    // RoomArg must succeed before fields.backgrounds is used; the slot test then limits the index
    // to 0 to 7.
    if (!RoomArg(args, &fields) || slot < 0 || slot >= kRoomSlotCount) return;
    RoomBackgroundSlot& target = fields.backgrounds[slot];
    // There is no argument for the blend, so it is taken from the old slot, since the assignment
    // below replaces every field.
    values.blend = target.blend;
    // Unlike the blend, the scales are not kept: each call sets both back to 1.
    values.xscale = values.yscale = 1.0f;
    target = values;
}

void F_RoomSetView(ZR_BUILTIN_ARGS) {
    RoomFields fields;
    const int32_t slot = QbGetInt32(args, 1);
    // The whole view is replaced at the end, so a field without an argument of its own has to be
    // copied from the old view first. A field added to RoomView needs either an argument here or
    // such a copy.
    RoomView values;
    values.visible = QbGetBool(args, 2) ? 1 : 0;
    values.xview = QbGetFloat(args, 3);
    values.yview = QbGetFloat(args, 4);
    values.wview = QbGetFloat(args, 5);
    values.hview = QbGetFloat(args, 6);
    // The view rectangle is read as floats but the port rectangle, borders and speeds as integers,
    // so fractions survive only in the first four values.
    values.xport = QbGetInt32(args, 7);
    values.yport = QbGetInt32(args, 8);
    values.wport = QbGetInt32(args, 9);
    values.hport = QbGetInt32(args, 10);
    values.hborder = QbGetInt32(args, 11);
    values.vborder = QbGetInt32(args, 12);
    values.hspeed = QbGetInt32(args, 13);
    values.vspeed = QbGetInt32(args, 14);
    values.object = QbGetInt32(args, 15);
    // One null test covers a missing room and a slot out of range, and it comes before the old
    // view is read below.
    RoomView* view = ViewSlot(RoomArg(args, &fields), slot);
    if (view == nullptr) return;
    // The angle, surface and camera are left as they are.
    values.angle = view->angle;
    values.surface_id = view->surface_id;
    values.camera = view->camera;
    *view = values;
}

void F_RoomSetViewport(ZR_BUILTIN_ARGS) {
    RoomFields fields;
    const int32_t slot = QbGetInt32(args, 1);
    const bool visible = QbGetBool(args, 2);
    const int32_t x = QbGetInt32(args, 3), y = QbGetInt32(args, 4);
    const int32_t width = QbGetInt32(args, 5), height = QbGetInt32(args, 6);
    RoomView* view = ViewSlot(RoomArg(args, &fields), slot);
    if (view == nullptr) return;
    // Only these five fields are written in place, so the view rectangle, borders, object and
    // camera need no copying as they do in F_RoomSetView.
    view->visible = visible ? 1 : 0;
    view->xport = x;
    view->yport = y;
    view->wport = width;
    view->hport = height;
}

void F_RoomGetViewport(ZR_BUILTIN_ARGS) {
    RoomFields fields;
    const RoomView* view = ViewSlot(RoomArg(args, &fields), QbGetInt32(args, 1));
    // A missing room or slot gives a row of the same length as a real view, so a script can read
    // all five entries either way. An existing view with all five values at zero looks the same.
    if (view == nullptr) return RB_NumberRow(result, {0, 0, 0, 0, 0});
    // The order is visible, x, y, width, height, matching slots 2 to 6 of F_RoomSetViewport;
    // visible is turned into exactly 0 or 1.
    RB_NumberRow(result, {double(view->visible != 0), double(view->xport), double(view->yport),
                          double(view->wport), double(view->hport)});
}

void F_RoomSetCamera(ZR_BUILTIN_ARGS) {
    RoomFields fields;
    const int32_t slot = QbGetInt32(args, 1), camera = QbGetInt32(args, 2);
    if (RoomView* view = ViewSlot(RoomArg(args, &fields), slot)) view->camera = camera;
}

void F_RoomGetCamera(ZR_BUILTIN_ARGS) {
    RoomFields fields;
    const RoomView* view = ViewSlot(RoomArg(args, &fields), QbGetInt32(args, 1));
    // The answer -1 covers both a view without a camera and a room or slot that does not exist.
    QbSetReal(result, view != nullptr ? view->camera : -1);
}

void F_RoomSetViewEnabled(ZR_BUILTIN_ARGS) {
    RoomFields fields;
    const bool enabled = QbGetBool(args, 1);
    if (RoomArg(args, &fields)) *fields.views_enabled = enabled ? 1 : 0;
}

void F_RoomInstanceAdd(ZR_BUILTIN_ARGS) {
    const int32_t room = QbGetInt32(args, 0);
    const float x = QbGetFloat(args, 1), y = QbGetFloat(args, 2);
    const int32_t object = QbGetInt32(args, 3);
    // All arguments are read first, and a missing room answers -1 without a report. The object
    // index goes on to Room_AddInstanceRecord as given.
    QbSetReal(result, Room_Exists(room) ? Room_AddInstanceRecord(room, x, y, object) : -1);
}

// Placed instances are kept: clearing them changes nothing.
void F_RoomInstanceClear(ZR_BUILTIN_ARGS) {}

void F_RoomTileAdd(ZR_BUILTIN_ARGS) {
    // The flag must stay false here, because this form has no scale and alpha arguments in slots 9
    // to 11 to read.
    QbSetReal(result, AddTile(args, false));
}

void F_RoomTileAddExt(ZR_BUILTIN_ARGS) {
    QbSetReal(result, AddTile(args, true));
}

void F_RoomTileClear(ZR_BUILTIN_ARGS) {
    const int32_t room = QbGetInt32(args, 0);
    Room_ClearTileRecords(room);
}
