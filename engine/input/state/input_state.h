// The keyboard and mouse state the game reads, one snapshot per step.
//
// Window messages arrive whenever the message pump runs and are written into
// the pending input; IO_Update, once per step, turns the pending input into
// the input state that every query of the step reads. A key's pressed flag is
// therefore seen during exactly one step, however many messages arrived.
//
// Keys are virtual-key codes 0..255 after the key map; mouse buttons are 1
// left, 2 right, 3 middle on devices 0..9. Window messages feed device 0
// only; the other devices change only through a playback file. Out-of-range
// keys, buttons and devices read 0 and are never stored. Everything is
// fixed-size global state on the main thread; the update allocates nothing.
#pragma once

#include <cstdint>
#include <string>

constexpr int32_t kKeyCount = 256;
constexpr int32_t kMouseDeviceCount = 10;
constexpr int32_t kMouseButtonCount = 3;
// Code points of the keyboard string; its arrays hold one more for the
// terminator.
constexpr int32_t kKeyboardStringCapacity = 1024;
constexpr int32_t kPointerRecordCount = 128;

constexpr int32_t kKeyNone = 0;   // vk_nokey: true while no key is held
constexpr int32_t kKeyAny = 1;    // vk_anykey
constexpr int32_t kMouseAny = -1; // mb_any
constexpr int32_t kMouseNone = 0; // mb_none
constexpr int32_t kMouseLeft = 1; // mb_left

struct InputState {
    uint8_t key_held[kKeyCount];
    uint8_t key_pressed[kKeyCount];
    uint8_t key_released[kKeyCount];
    int32_t keyboard_key; // the key regarded as held now, 0 none
    int32_t last_key;
    int32_t last_char;
    uint32_t keyboard_string[kKeyboardStringCapacity + 1]; // zero-terminated
    uint32_t key_map[kKeyCount];                           // identity from IO_Init on
    int32_t mouse_last_button[kMouseDeviceCount];
    int32_t mouse_button[kMouseDeviceCount];
    // Entry device * 3 + button - 1.
    uint8_t mouse_held[kMouseDeviceCount * kMouseButtonCount];
    uint8_t mouse_pressed[kMouseDeviceCount * kMouseButtonCount];
    uint8_t mouse_released[kMouseDeviceCount * kMouseButtonCount];
    uint8_t wheel_up[kMouseDeviceCount];
    uint8_t wheel_down[kMouseDeviceCount];
    int32_t mouse_x[kMouseDeviceCount]; // window client pixels
    int32_t mouse_y[kMouseDeviceCount];
    int32_t cursor_screen_x, cursor_screen_y;
    int32_t device0_x, device0_y; // device 0's position once more (recorded)
};

// What the window messages accumulate between two updates (device 0 only).
struct PendingInput {
    uint8_t key_held[kKeyCount];
    uint8_t key_pressed[kKeyCount];
    uint8_t key_released[kKeyCount];
    int32_t keyboard_key;
    int32_t last_key;
    int32_t last_char;
    int32_t previous_key; // the keyboard key the latest key-down replaced
    uint32_t keyboard_string[kKeyboardStringCapacity + 1];
    int32_t mouse_button;
    int32_t mouse_last_button;
    uint8_t mouse_held[kMouseButtonCount];
    uint8_t mouse_pressed[kMouseButtonCount];
    uint8_t mouse_released[kMouseButtonCount];
    uint8_t wheel_up, wheel_down;
    int32_t mouse_x, mouse_y;
    uint8_t seed = 1; // until the first update copies the state in
};

// A contact point in window client pixels. Record 0 is the mouse's left
// button: flags 0x80000003 while it is down, 0 after it went up.
struct PointerRecord {
    uint32_t flags; // bit 31 while the contact is down
    int32_t x, y;
    uint32_t fourth;
    uint32_t fifth;
};
constexpr uint32_t kPointerDown = 0x80000003u;

// Filled by the layer that owns the on-screen virtual keys: run by every
// live update after the window input is applied, it adds the keys touched
// in the frame copy of the pointer records to this step's key and mouse
// flags. Played-back frames already hold its result. The end of the run
// frees the keys.
struct InputUpdateHooks {
    void (*virtual_keys)() = nullptr;
    void (*virtual_keys_end)() = nullptr;
};
extern InputUpdateHooks g_InputUpdateHooks;

extern InputState g_InputState;
extern PendingInput g_PendingInput;
// The keyboard string's length in code points, shared by both records.
extern int32_t g_KeyboardStringLength;
extern PointerRecord g_PointerRecords[kPointerRecordCount];
extern PointerRecord g_PointerRecordsFrame[kPointerRecordCount];

// ---- Lifecycle -------------------------------------------------------------------
// Start of the run: the frame copy zeroed, IO_Clear, identity key map, and the
// record or playback file opened when the command line asked for one.
void IO_Init();
// Once per step: clears this step's edges, then plays back one frame or moves
// the pending input in and polls the gamepads; records the result.
void IO_Update();
// End of the run: gamepads shut down and the record file closed.
void IO_End();
// Empties the keyboard string and forgets keys and device 0's buttons.
void IO_Clear();
// The frame copy of the pointer records, taken before every frame.
void IO_SavePointerFrame();
// Every field zero and the seed flag set, as at process start (a new run in
// the same process, tests).
void IO_ResetAll();

// ---- Window messages ---------------------------------------------------------------
void IO_OnKeyDown(int32_t virtual_key, bool auto_repeat);
void IO_OnKeyUp(int32_t virtual_key);
// One typed character (a whole code point). Backspace (8) removes the last
// code point; codes of 32 and more are appended until the string is full;
// every code becomes the last char.
void IO_OnChar(uint32_t code);
void IO_OnMouseMove(int32_t x, int32_t y);
void IO_OnMouseButtonDown(int32_t button, int32_t x, int32_t y);
void IO_OnMouseButtonUp(int32_t button, int32_t x, int32_t y);
void IO_OnMouseWheelUp();
void IO_OnMouseWheelDown();

// ---- Accessors ---------------------------------------------------------------------------
int32_t IO_GetKey();
void IO_SetKey(int32_t key); // this step only: the next update replaces it
int32_t IO_GetLastKey();
void IO_SetLastKey(int32_t key); // both records; also drops the pending keyboard key
int32_t IO_GetLastChar();
void IO_SetLastChar(int32_t code);
std::string IO_GetKeyboardString();
// Decodes at most 1024 code points into both records.
void IO_SetKeyboardString(const std::string& text);

bool IO_Key_Down(int32_t key);
bool IO_Key_Pressed(int32_t key);
bool IO_Key_Released(int32_t key);
// Key 0: no key held (pressed, released); key 1: any key; 2..255 the flag.
bool IO_CheckKey(int32_t key);
bool IO_CheckKeyPressed(int32_t key);
bool IO_CheckKeyReleased(int32_t key);
void IO_ClearKey(int32_t key);
void IO_ClearKeyboard();

int32_t IO_GetKeyMap(int32_t key);
void IO_SetKeyMap(int32_t key, int32_t mapped);
void IO_ResetKeyMap();

int32_t IO_GetMouseButton(int32_t device);
void IO_SetMouseButton(int32_t button, int32_t device);
int32_t IO_GetMouseLastButton(int32_t device);
void IO_SetMouseLastButton(int32_t button, int32_t device);
bool IO_Button_Down(int32_t button, int32_t device);
bool IO_Button_Pressed(int32_t button, int32_t device);
bool IO_Button_Released(int32_t button, int32_t device);
// Button -1: any of 1..3 has the flag; 0: none has it; 1..3 the flag.
bool IO_MouseCheckButton(int32_t button, int32_t device);
bool IO_MouseCheckButtonPressed(int32_t button, int32_t device);
bool IO_MouseCheckButtonReleased(int32_t button, int32_t device);
void IO_ClearMouseButton(int32_t button, int32_t device);
void IO_ClearMouseDevice(int32_t device);
bool IO_WheelUp(int32_t device);
bool IO_WheelDown(int32_t device);
// The window position of a device (0 outside 0..9).
int32_t IO_GetMouseWindowX(int32_t device);
int32_t IO_GetMouseWindowY(int32_t device);

// ---- Waiting -------------------------------------------------------------------------------
// Runs the message pump until a key-down (a button-down) message records a
// key (a button) after the call began. Returns at once without a window and
// as soon as the run is ending.
void IO_WaitForKey();
void IO_WaitForMouseButton();
