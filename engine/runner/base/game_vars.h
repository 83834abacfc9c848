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
    // Stores the code as it stands (keyboard_lastchar gives its first byte
    // as a signed char).
    void (*set_last_char)(int32_t code) = nullptr;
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
