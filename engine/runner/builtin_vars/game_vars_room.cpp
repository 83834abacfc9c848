// The game-wide rows of the running room: room index and order, size,
// speed, caption, persistence, instances, legacy background slots and views.
#include <string>

#include "engine/core/builtins/builtin_results.h"
#include "engine/core/object/instance.h"
#include "engine/core/object/with_iterator.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/console.h"
#include "engine/core/system/error_report.h"
#include "engine/core/value/value_convert.h"
#include "engine/runner/base/game_speed.h"
#include "engine/runner/base/game_vars.h"
#include "engine/runner/builtin_vars/builtin_vars_convert.h"
#include "engine/runner/builtin_vars/builtin_vars_rows.h"
#include "engine/runner/data/room_order.h"
#include "engine/runner/resources/resource_libraries.h"
#include "engine/runner/resources/resource_lists.h"
#include "engine/runner/rooms/room.h"

namespace {

// The running room's fields, or null while no room runs.
const RoomFields* Room() {
    // One static block serves each call and is wiped and refilled every time, so use the returned
    // pointer at once and don't hold it across another call. Its members are themselves pointers,
    // which is why the rows can write room data through a const RoomFields.
    static RoomFields fields;
    fields = RoomFields{};
    return Room_RunningFields(&fields) ? &fields : nullptr;
}

// Index handling sits here so that the slot rows can pass the script's index on as it came:
// BV_ClampIndex gets it together with kRoomSlotCount before it touches the array. Null has one
// meaning for the callers, that no room is running.
RoomBackgroundSlot* Background(int32_t index) {
    const RoomFields* room = Room();
    return room != nullptr ? &room->backgrounds[BV_ClampIndex(index, kRoomSlotCount)] : nullptr;
}

// Works like Background, on the views array. The slot returned is the room's own storage, so a
// write through it changes the running room directly.
RoomView* View(int32_t index) {
    const RoomFields* room = Room();
    return room != nullptr ? &room->views[BV_ClampIndex(index, kRoomSlotCount)] : nullptr;
}

void MarkCullBoundsDirty() {
    // The hook is optional and is tested before the call; with none installed the row's write
    // still stands and nothing is marked.
    if (g_GameVariableHooks.mark_cull_bounds_dirty) g_GameVariableHooks.mark_cull_bounds_dirty();
}

} // namespace

// ---- Room index, order and transitions ----------------------------------------------

bool GV_Room_Get(CInstance*, int32_t, RValue* result) {
    // Answers from g_CurrentRoom, while the setter writes g_NewRoom, so a script that assigns a
    // room and reads it back straight away still sees the old number.
    return QbAnswerReal(result, g_CurrentRoom);
}

// Assigning a room records a request in g_NewRoom and does not switch rooms here. The transition
// kind is reset to 0 along with it. The row returns true even for a room that does not exist,
// because that case is reported and redirected below.
bool GV_Room_Set(CInstance*, int32_t, const RValue* value) {
    const int32_t room = BV_Rounded(value);
    g_NewRoom = room;
    g_TransitionKind = 0;
    if (!Room_Exists(room)) {
        const std::string message = "Unexisting room number: " + std::to_string(room);
        Error_ShowWithCallStack(message.c_str(), true);
        // Reached when the error report returns. The number of the missing room must not stay in
        // g_NewRoom as the pending request, so the relaunch code replaces it.
        g_NewRoom = kRoomChangeRelaunch;
    }
    return true;
}

bool GV_RoomFirst_Get(CInstance*, int32_t, RValue* result) {
    return QbAnswerReal(result, Room_First());
}
bool GV_RoomLast_Get(CInstance*, int32_t, RValue* result) {
    return QbAnswerReal(result, Room_Last());
}

bool GV_TransitionKind_Get(CInstance*, int32_t, RValue* result) {
    return QbAnswerReal(result, g_TransitionKind);
}
bool GV_TransitionKind_Set(CInstance*, int32_t, const RValue* value) {
    // The rounded value lasts only until the console message is out; whatever the script wrote,
    // the row ends at 0.
    g_TransitionKind = BV_Rounded(value);
    g_DebugConsole->Output("BUG: Room transitions don't function well - setting to 0 - look at "
                           "Variable_BuiltIn SV_TransitionKind() .\n");
    g_TransitionKind = 0;
    return true;
}
bool GV_TransitionSteps_Get(CInstance*, int32_t, RValue* result) {
    return QbAnswerReal(result, 0);
}
// Accepts the write and drops it, matching the getter, which answers a constant 0. Returning true
// keeps the assignment from counting as a failure.
bool GV_TransitionSteps_Set(CInstance*, int32_t, const RValue*) {
    return true;
}

// ---- The running room -------------------------------------------------------------

bool GV_InstanceCount_Get(CInstance*, int32_t, RValue* result) {
    // Without an active list the count is 0, so a script loop from 0 to the count does nothing.
    const InstanceList* list = Room_ActiveList();
    return QbAnswerReal(result, list != nullptr ? list->count : 0);
}

bool GV_InstanceId_Get(CInstance*, int32_t index, RValue* result) {
    const InstanceList* list = Room_ActiveList();
    // Indices are not clamped here, unlike the slot rows: a negative index, or one equal to the
    // count or above, answers kTargetNoone.
    if (list == nullptr || index < 0 || index >= list->count) return QbAnswerReal(result, kTargetNoone);
    const CInstance* instance = list->head;
    // The list is linked, so index 2 follows two next pointers from the head and the cost grows
    // with the index. Reading all ids of a large room this way takes quadratic time. The null test
    // ends the walk if the chain is shorter than its count.
    for (int32_t i = 0; i < index && instance != nullptr; ++i)
        instance = instance->next;
    return QbAnswerReal(result, instance != nullptr ? instance->id : kTargetNoone);
}

// Builds the Get and Set of a whole-number room field. The field is a pointer in RoomFields, hence
// the dereference. The value is converted before the room is looked up, so the conversion runs
// even with no room; in that case the write is dropped, the row still returns true, and a read
// gives 0.
#define GV_ROOM_INT(Row, field)                                                                              \
    bool GV_##Row##_Get(CInstance*, int32_t, RValue* result) {                                               \
        const RoomFields* room = Room();                                                                     \
        return QbAnswerReal(result, room != nullptr ? *room->field : 0);                                     \
    }                                                                                                        \
    bool GV_##Row##_Set(CInstance*, int32_t, const RValue* value) {                                          \
        const int32_t rounded = BV_Rounded(value);                                                           \
        if (const RoomFields* room = Room()) *room->field = rounded;                                         \
        return true;                                                                                         \
    }

// Neither row checks a range or tells other code about the change: a width of -5 is stored as -5.
GV_ROOM_INT(RoomWidth, width)
GV_ROOM_INT(RoomHeight, height)

bool GV_RoomSpeed_Get(CInstance*, int32_t, RValue* result) {
    // In version 2 mode the speed belongs to the game and no room is needed to read it; otherwise
    // it is the running room's own field. The setter picks its target by the same flag, and the
    // two must stay in step or a script would read back a different speed from the one it set.
    if (g_Version2Mode) return QbAnswerReal(result, GameSpeed_GetFPS());
    const RoomFields* room = Room();
    return QbAnswerReal(result, room != nullptr ? *room->speed : 0);
}

bool GV_RoomSpeed_Set(CInstance*, int32_t, const RValue* value) {
    const double speed = BV_Number(value);
    // The test is made on the rounded number, so 0.4 becomes 0 and is refused. A refusal leaves
    // the old speed in place and returns false, the one setter in this group of rows that does so.
    if (BV_RoundNumber(speed) <= 0) {
        Error_ShowWithCallStack("Trying to set the room speed to a value <= 0.", false);
        return false;
    }
    if (g_Version2Mode) {
        // The unrounded number is handed over, so 59.94 arrives as 59.94, whereas the room field
        // below takes a truncated one.
        GameSpeed_SetFPS(speed);
    } else if (const RoomFields* room = Room()) {
        // 0.7 passes the test and stores 0; the frame loop repairs it to 1.
        *room->speed = BV_Truncated(value);
    }
    return true;
}

bool GV_RoomCaption_Get(CInstance*, int32_t, RValue* result) {
    RValue_SetString(result, Room_RunningCaption());
    return true;
}
bool GV_RoomCaption_Set(CInstance*, int32_t, const RValue* value) {
    // Only a string supplies text. A number is not turned into its digits: it leaves the pointer
    // null, and the null is passed on as the caption.
    const char* text = value->Kind() == VALUE_STRING ? RValue_GetRefString(value) : nullptr;
    // A string without text still gives the room an (empty) caption.
    if (value->Kind() == VALUE_STRING && text == nullptr) text = "";
    Room_SetRunningCaption(text);
    return true;
}

// Builds the Get and Set of an on/off room field. Reads fold any non-zero content to 1, so a
// stored 7 answers 1, and writes store exactly 0 or 1. As with the number rows, a write without a
// room is dropped and still returns true.
#define GV_ROOM_FLAG(Row, field)                                                                             \
    bool GV_##Row##_Get(CInstance*, int32_t, RValue* result) {                                               \
        const RoomFields* room = Room();                                                                     \
        return QbAnswerReal(result, room != nullptr && *room->field != 0 ? 1 : 0);                           \
    }                                                                                                        \
    bool GV_##Row##_Set(CInstance*, int32_t, const RValue* value) {                                          \
        const bool on = BV_FlagAtLeast1(value);                                                              \
        if (const RoomFields* room = Room()) *room->field = on ? 1 : 0;                                      \
        return true;                                                                                         \
    }

// These three are settings of the room as a whole, so the index parameter is ignored, also for the
// background and view rows.
GV_ROOM_FLAG(RoomPersistent, persistent)
GV_ROOM_FLAG(BackgroundShowColour, show_colour)
GV_ROOM_FLAG(ViewEnabled, views_enabled)

bool GV_BackgroundColour_Get(CInstance*, int32_t, RValue* result) {
    const RoomFields* room = Room();
    // The colour is unsigned and goes to double directly, so a set top bit does not make it
    // negative: 0xFF000000 reads as 4278190080. The blend row further down answers the same bits
    // differently.
    return QbAnswerReal(result, room != nullptr ? static_cast<double>(*room->colour) : 0.0);
}
bool GV_BackgroundColour_Set(CInstance*, int32_t, const RValue* value) {
    // Rounding gives a signed number and the cast keeps its bits: writing -1 stores 0xFFFFFFFF,
    // which the getter then answers as 4294967295.
    const int32_t colour = BV_Rounded(value);
    if (const RoomFields* room = Room()) *room->colour = static_cast<uint32_t>(colour);
    return true;
}

// ---- Legacy background slots ---------------------------------------------------------

#define GV_SLOT_FLAG(Row, Accessor, field)                                                                   \
    bool GV_##Row##_Get(CInstance*, int32_t index, RValue* result) {                                         \
        const auto* slot = Accessor(index);                                                                  \
        return QbAnswerReal(result, slot != nullptr && slot->field != 0 ? 1 : 0);                            \
    }                                                                                                        \
    bool GV_##Row##_Set(CInstance*, int32_t index, const RValue* value) {                                    \
        const bool on = BV_FlagAtLeast1(value);                                                              \
        if (auto* slot = Accessor(index)) slot->field = on ? 1 : 0;                                          \
        return true;                                                                                         \
    }

#define GV_SLOT_FLOAT(Row, Accessor, field, after)                                                           \
    bool GV_##Row##_Get(CInstance*, int32_t index, RValue* result) {                                         \
        const auto* slot = Accessor(index);                                                                  \
        return QbAnswerReal(result, slot != nullptr ? slot->field : 0.0f);                                   \
    }                                                                                                        \
    bool GV_##Row##_Set(CInstance*, int32_t index, const RValue* value) {                                    \
        const float number = BV_Float(value);                                                                \
        if (auto* slot = Accessor(index)) {                                                                  \
            slot->field = number;                                                                            \
            after();                                                                                         \
        }                                                                                                    \
        return true;                                                                                         \
    }

// The whole-number counterpart of GV_SLOT_FLOAT: the value is rounded rather than kept as a
// fraction, and the after function follows the same rule.
#define GV_SLOT_INT(Row, Accessor, field, after)                                                             \
    bool GV_##Row##_Get(CInstance*, int32_t index, RValue* result) {                                         \
        const auto* slot = Accessor(index);                                                                  \
        return QbAnswerReal(result, slot != nullptr ? slot->field : 0);                                      \
    }                                                                                                        \
    bool GV_##Row##_Set(CInstance*, int32_t index, const RValue* value) {                                    \
        const int32_t number = BV_Rounded(value);                                                            \
        if (auto* slot = Accessor(index)) {                                                                  \
            slot->field = number;                                                                            \
            after();                                                                                         \
        }                                                                                                    \
        return true;                                                                                         \
    }

namespace {
// The slot macros call their last argument unconditionally, so rows with no follow-up work need a
// function that does nothing.
void NothingAfter() {}
} // namespace

// Each line expands to a getter and a setter whose names are pasted together, so a text search for
// GV_BackgroundX_Get finds no definition; search for the row name instead. BackgroundIndex is also
// what the width and height rows look up, so writing it changes their answers.
GV_SLOT_FLAG(BackgroundVisible, Background, visible)
GV_SLOT_FLAG(BackgroundForeground, Background, foreground)
GV_SLOT_FLAG(BackgroundHTiled, Background, htiled)
GV_SLOT_FLAG(BackgroundVTiled, Background, vtiled)
GV_SLOT_INT(BackgroundIndex, Background, index, NothingAfter)
GV_SLOT_FLOAT(BackgroundX, Background, x, NothingAfter)
GV_SLOT_FLOAT(BackgroundY, Background, y, NothingAfter)
GV_SLOT_FLOAT(BackgroundXScale, Background, xscale, NothingAfter)
GV_SLOT_FLOAT(BackgroundYScale, Background, yscale, NothingAfter)
GV_SLOT_FLOAT(BackgroundHSpeed, Background, hspeed, NothingAfter)
GV_SLOT_FLOAT(BackgroundVSpeed, Background, vspeed, NothingAfter)
GV_SLOT_FLOAT(BackgroundAlpha, Background, alpha, NothingAfter)

bool GV_BackgroundBlend_Get(CInstance*, int32_t index, RValue* result) {
    const RoomBackgroundSlot* slot = Background(index);
    // The cast to a signed number makes blends with the top bit set read as negative: 0xFF000000
    // answers -16777216, where the room's background colour would answer 4278190080.
    return QbAnswerReal(result, slot != nullptr ? static_cast<int32_t>(slot->blend) : 0);
}
bool GV_BackgroundBlend_Set(CInstance*, int32_t index, const RValue* value) {
    const int32_t blend = BV_Rounded(value);
    // Keeps the bits of the signed number, so a negative value read from this row can be written
    // back unchanged.
    if (RoomBackgroundSlot* slot = Background(index)) slot->blend = static_cast<uint32_t>(blend);
    return true;
}

// The slot's background resource; false when the slot names none.
static bool SlotBackground(int32_t index, BackgroundInfo* info) {
    const RoomBackgroundSlot* slot = Background(index);
    // The slot is tested first, so the lookup is skipped with no room running. Callers may read
    // info only after a true answer.
    return slot != nullptr && Background_Describe(slot->index, info);
}

bool GV_BackgroundWidth_Get(CInstance*, int32_t index, RValue* result) {
    // Left without initial values, which works because its fields are read only when
    // SlotBackground returned true; otherwise the answer is 0. The size is the resource's own,
    // with the slot's xscale and yscale not applied.
    BackgroundInfo info;
    return QbAnswerReal(result, SlotBackground(index, &info) ? info.width : 0);
}
bool GV_BackgroundHeight_Get(CInstance*, int32_t index, RValue* result) {
    BackgroundInfo info;
    return QbAnswerReal(result, SlotBackground(index, &info) ? info.height : 0);
}

// ---- Views -----------------------------------------------------------------------------

bool GV_ViewCurrent_Get(CInstance*, int32_t, RValue* result) {
    // The current view comes from an optional hook; with none installed the answer is 0.
    return QbAnswerReal(result, g_GameVariableHooks.view_current ? g_GameVariableHooks.view_current() : 0);
}

// Rows for the view's position, size and angle and for its port mark the cull bounds dirty after a
// write, since bounds worked out from the old values no longer fit. Visibility, borders, speeds,
// object, surface and camera do not. A new row that changes the view's area belongs with the first
// group.
GV_SLOT_FLAG(ViewVisible, View, visible)
GV_SLOT_FLOAT(ViewXView, View, xview, MarkCullBoundsDirty)
GV_SLOT_FLOAT(ViewYView, View, yview, MarkCullBoundsDirty)
GV_SLOT_FLOAT(ViewWView, View, wview, MarkCullBoundsDirty)
GV_SLOT_FLOAT(ViewHView, View, hview, MarkCullBoundsDirty)
GV_SLOT_FLOAT(ViewAngle, View, angle, MarkCullBoundsDirty)
GV_SLOT_INT(ViewXPort, View, xport, MarkCullBoundsDirty)
GV_SLOT_INT(ViewYPort, View, yport, MarkCullBoundsDirty)
GV_SLOT_INT(ViewWPort, View, wport, MarkCullBoundsDirty)
GV_SLOT_INT(ViewHPort, View, hport, MarkCullBoundsDirty)
GV_SLOT_INT(ViewHBorder, View, hborder, NothingAfter)
GV_SLOT_INT(ViewVBorder, View, vborder, NothingAfter)
GV_SLOT_INT(ViewHSpeed, View, hspeed, NothingAfter)
GV_SLOT_INT(ViewVSpeed, View, vspeed, NothingAfter)
GV_SLOT_INT(ViewObject, View, object, NothingAfter)
GV_SLOT_INT(ViewSurfaceId, View, surface_id, NothingAfter)
GV_SLOT_INT(ViewCamera, View, camera, NothingAfter)
