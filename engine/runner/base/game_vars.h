// The game-wide builtin variables: the running room's size, speed, caption,
// legacy background slots and views; input; the clock; the running event;
// directories and game identity; a few constants. Their rows are registered
// by Variable_BuiltIn_InitGlobal (builtin_vars.h) and ignore `self`.
//
// Input, display and drawing state belong to other subsystems and are
// reached through g_GameVariableHooks.
#pragma once

#include <cstdint>
#include <string>

class CInstance;
struct RValue;

constexpr int32_t kRoomSlotCount = 8; // legacy background slots and views per room

// A legacy background slot of a room.
struct RoomBackgroundSlot {
    uint8_t visible = 0;
    uint8_t foreground = 0;
    int32_t index = -1;
    float x = 0, y = 0;
    uint8_t htiled = 0, vtiled = 0;
    float hspeed = 0, vspeed = 0;
    float xscale = 1.0f, yscale = 1.0f;
    uint32_t blend = 0xFFFFFFFF;
    float alpha = 1.0f;
};

// A view of a room.
struct RoomView {
    uint8_t visible = 0;
    float xview = 0, yview = 0, wview = 0, hview = 0;
    int32_t xport = 0, yport = 0, wport = 0, hport = 0;
    float angle = 0;
    int32_t hborder = 0, vborder = 0, hspeed = 0, vspeed = 0;
    int32_t object = -1;
    int32_t surface_id = -1;
    int32_t camera = -1;
};

// The fields of a room (a room resource or the running room) that the rows
// and the room builtins read and write in place.
struct RoomFields {
    int32_t* width = nullptr;
    int32_t* height = nullptr;
    int32_t* speed = nullptr;
    uint8_t* persistent = nullptr;
    uint32_t* colour = nullptr;
    uint8_t* show_colour = nullptr;
    uint8_t* views_enabled = nullptr;
    RoomBackgroundSlot* backgrounds = nullptr; // kRoomSlotCount
    RoomView* views = nullptr;                 // kRoomSlotCount
};

struct GameVariableHooks {
    // Input (mouse device 0). Each setter applies its own accepted range.
    int32_t (*mouse_room_x)() = nullptr;
    int32_t (*mouse_room_y)() = nullptr;
    int32_t (*mouse_button)() = nullptr;
    void (*set_mouse_button)(int32_t button) = nullptr;
    int32_t (*mouse_last_button)() = nullptr;
    void (*set_mouse_last_button)(int32_t button) = nullptr;
    int32_t (*key)() = nullptr;
    void (*set_key)(int32_t key) = nullptr;
    int32_t (*last_key)() = nullptr;
    void (*set_last_key)(int32_t key) = nullptr;
    uint32_t (*last_char)() = nullptr; // a Unicode code point
    void (*set_last_char)(uint32_t code_point) = nullptr;
    std::string (*keyboard_string)() = nullptr; // UTF-8
    void (*set_keyboard_string)(const std::string& text) = nullptr;

    // Drawing and display.
    int32_t (*view_current)() = nullptr;        // the view being drawn
    int32_t (*application_surface)() = nullptr; // the application surface id
    void (*mark_cull_bounds_dirty)() = nullptr; // the next sprite draw recomputes the visible area
    double (*fps_real)() = nullptr;             // 1000000 / the last frame's processing time
    // Dates: true when date_set_timezone chose UTC.
    bool (*timezone_is_utc)() = nullptr;
};
extern GameVariableHooks g_GameVariableHooks;

// ---- State held here ---------------------------------------------------------

// The room transition kind; every write resets it to 0.
extern int32_t g_TransitionKind;
// The sprite drawn as the mouse cursor, -1 none.
extern int32_t g_CursorSprite;
// Size of the texture pages the font code builds at run time.
extern int32_t g_FontTexturePageSize;

// The folder of the game file, with its separator; set once per process by
// WorkingDirectory_Init while the game file is loaded.
const std::string& WorkingDirectory_Get();
bool WorkingDirectory_IsSet();
// From the game file's path: everything up to and including the last "/"
// (else the last "\"), empty without a separator. Only the first call has an
// effect; it prints the result between two rules of "#" on the loader
// console.
void WorkingDirectory_Init(const std::string& game_file_path);
// Forgets the working directory (a relaunch in the same process).
void WorkingDirectory_Reset();

// The result becomes a string of the path with "\" appended when its last
// character is neither "/" nor "\".
void RValue_SetDirectoryPath(RValue* result, const std::string& path);

// ---- View rows, also called by the view builtins (index = view number) --------

bool GV_ViewVisible_Get(CInstance* self, int32_t index, RValue* result);
bool GV_ViewVisible_Set(CInstance* self, int32_t index, const RValue* value);
bool GV_ViewXPort_Get(CInstance* self, int32_t index, RValue* result);
bool GV_ViewXPort_Set(CInstance* self, int32_t index, const RValue* value);
bool GV_ViewYPort_Get(CInstance* self, int32_t index, RValue* result);
bool GV_ViewYPort_Set(CInstance* self, int32_t index, const RValue* value);
bool GV_ViewWPort_Get(CInstance* self, int32_t index, RValue* result);
bool GV_ViewWPort_Set(CInstance* self, int32_t index, const RValue* value);
bool GV_ViewHPort_Get(CInstance* self, int32_t index, RValue* result);
bool GV_ViewHPort_Set(CInstance* self, int32_t index, const RValue* value);
bool GV_ViewSurfaceId_Get(CInstance* self, int32_t index, RValue* result);
bool GV_ViewSurfaceId_Set(CInstance* self, int32_t index, const RValue* value);
bool GV_ViewCamera_Get(CInstance* self, int32_t index, RValue* result);
bool GV_ViewCamera_Set(CInstance* self, int32_t index, const RValue* value);
