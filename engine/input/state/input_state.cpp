/*
 * Collects keyboard and mouse input from window messages and turns it into a state that stays
 * steady for a whole step. The IO_On functions write to g_PendingInput as messages arrive;
 * IO_Update then moves that into g_InputState, which the query functions read. Pressed, released
 * and wheel flags last for one update, while held flags persist. Functions that change input on
 * the game's behalf mostly write both structures, because a change to g_InputState alone is
 * overwritten by the next live update. During playback, recorded frames replace the pending input.
 */
#include "engine/input/state/input_state.h"

#include <cstring>

#include "engine/core/system/thread.h"
#include "engine/ds/utf8.h"
#include "engine/input/gamepad/gamepad_slots.h"
#include "engine/input/state/input_record.h"
#include "engine/runner/base/command_line.h"
#include "platform/window.h"

InputUpdateHooks g_InputUpdateHooks;
InputState g_InputState;
PendingInput g_PendingInput{};
// Counts the code points in the pending keyboard string, so IO_OnChar can append without searching
// for the terminator. Code that replaces or empties the string must update it too.
int32_t g_KeyboardStringLength = 0;
PointerRecord g_PointerRecords[kPointerRecordCount];
// A copy of g_PointerRecords taken by IO_SavePointerFrame; the live records go on changing as
// messages arrive.
PointerRecord g_PointerRecordsFrame[kPointerRecordCount];

namespace {

constexpr int32_t kKeyLeftShift = 160;
constexpr int32_t kKeyRightShift = 161;
constexpr uint32_t kBackspace = 8;

bool KeyInRange(int32_t key) {
    return key >= 0 && key < kKeyCount;
}
bool DeviceInRange(int32_t device) {
    return device >= 0 && device < kMouseDeviceCount;
}
bool ButtonInRange(int32_t button) {
    return button >= 1 && button <= kMouseButtonCount;
}
// Flags are stored device by device and buttons count from 1: button 1 of device 0 is index 0, and
// button 1 of device 1 is index kMouseButtonCount. Callers check both ranges first.
int32_t MouseIndex(int32_t button, int32_t device) {
    return device * kMouseButtonCount + button - 1;
}

// Taking the array by reference keeps its full type, so sizeof covers every element; a pointer
// passed here would clear only the pointer's own size.
void Zero(auto& array) {
    std::memset(array, 0, sizeof array);
}

// The rule of the three key queries over one flag array.
bool CheckKeyArray(const uint8_t* flags, int32_t key) {
    // These two codes ask about the whole keyboard, so they are handled before any indexing. With
    // no flag set, kKeyNone answers true and kKeyAny false.
    if (key == kKeyNone || key == kKeyAny) {
        bool any = false;
        for (int32_t k = 0; k < kKeyCount && !any; ++k)
            any = flags[k] != 0;
        return key == kKeyNone ? !any : any;
    }
    return KeyInRange(key) && flags[key] != 0;
}

// The rule of the three mouse queries over one flag array.
bool CheckButtonArray(const uint8_t* flags, int32_t button, int32_t device) {
    // A device out of range answers false even for kMouseNone.
    if (!DeviceInRange(device)) return false;
    const uint8_t* own = flags + device * kMouseButtonCount;
    if (button == kMouseAny || button == kMouseNone) {
        const bool any = own[0] != 0 || own[1] != 0 || own[2] != 0;
        return button == kMouseAny ? any : !any;
    }
    return ButtonInRange(button) && own[button - 1] != 0;
}

int32_t MappedKey(int32_t virtual_key) {
    // A code outside the map comes back unchanged, and the map may itself hold an out-of-range
    // value, so callers check the result again.
    return KeyInRange(virtual_key) ? static_cast<int32_t>(g_InputState.key_map[virtual_key]) : virtual_key;
}

// Left and right Shift follow the keyboard's state at the update.
void PollShiftKeys() {
    PendingInput& p = g_PendingInput;
    // The polled state overrides whatever messages left for these two keys. Edges come from
    // comparing with the previous update's held flag: down now and not held before gives a press,
    // and on the next update the same key is only held.
    for (int32_t key : {kKeyLeftShift, kKeyRightShift}) {
        if (platform::Window_KeyIsDown(key)) {
            p.key_held[key] = 1;
            p.key_released[key] = 0;
            p.key_pressed[key] = g_InputState.key_held[key] != 1 ? 1 : 0;
        } else {
            p.key_held[key] = 0;
            p.key_pressed[key] = 0;
            p.key_released[key] = g_InputState.key_held[key] != 0 ? 1 : 0;
        }
    }
}

void SeedPending() {
    InputState& s = g_InputState;
    PendingInput& p = g_PendingInput;
    // Cleared first so the copy happens once; later updates keep what messages have written since.
    p.seed = 0;
    p.last_char = s.last_char;
    std::memcpy(p.keyboard_string, s.keyboard_string, sizeof p.keyboard_string);
    p.last_key = s.last_key;
    p.keyboard_key = s.keyboard_key;
    // IO_Update has already zeroed the state's pressed and released flags by now, so seeding
    // brings over held keys but no old edges.
    std::memcpy(p.key_held, s.key_held, sizeof p.key_held);
    std::memcpy(p.key_pressed, s.key_pressed, sizeof p.key_pressed);
    std::memcpy(p.key_released, s.key_released, sizeof p.key_released);
    p.mouse_last_button = s.mouse_last_button[0];
    p.mouse_button = s.mouse_button[0];
    // The size is that of the pending array, which has no device index and stands for device 0.
    std::memcpy(p.mouse_held, s.mouse_held, sizeof p.mouse_held);
    std::memcpy(p.mouse_pressed, s.mouse_pressed, sizeof p.mouse_pressed);
    std::memcpy(p.mouse_released, s.mouse_released, sizeof p.mouse_released);
    p.wheel_up = s.wheel_up[0];
    p.wheel_down = s.wheel_down[0];
}

void ApplyPending() {
    InputState& s = g_InputState;
    PendingInput& p = g_PendingInput;
    // Must come before the copies below, which would otherwise overwrite the state with unseeded
    // pending values.
    if (p.seed != 0) SeedPending();
    platform::Window_GetCursorScreenPosition(&s.cursor_screen_x, &s.cursor_screen_y);
    s.mouse_x[0] = s.device0_x = g_PointerRecords[0].x = p.mouse_x;
    s.mouse_y[0] = s.device0_y = g_PointerRecords[0].y = p.mouse_y;
    // Position and fifth are refreshed at each live update, but flags are left as the last
    // left-button message set them.
    g_PointerRecords[0].fifth = 0;
    PollShiftKeys();

    s.last_char = p.last_char;
    std::memcpy(s.keyboard_string, p.keyboard_string, sizeof s.keyboard_string);
    s.last_key = p.last_key;
    s.keyboard_key = p.keyboard_key;
    // Held flags are copied whole, so a released key drops out. A key pressed and released between
    // two updates still shows both edges, with held at 0.
    std::memcpy(s.key_held, p.key_held, sizeof s.key_held);
    for (int32_t k = 0; k < kKeyCount; ++k) {
        if (p.key_pressed[k] != 0) s.key_pressed[k] = 1;
        if (p.key_released[k] != 0) s.key_released[k] = 1;
    }

    s.mouse_last_button[0] = p.mouse_last_button;
    s.mouse_button[0] = p.mouse_button;
    for (int32_t b = 0; b < kMouseButtonCount; ++b) {
        s.mouse_held[b] = p.mouse_held[b];
        if (p.mouse_pressed[b] != 0) s.mouse_pressed[b] = 1;
        if (p.mouse_released[b] != 0) s.mouse_released[b] = 1;
    }
    s.wheel_up[0] = p.wheel_up;
    s.wheel_down[0] = p.wheel_down;

    // Edges are used up here so that each is reported by one update only. Held flags, last key and
    // last character stay pending and carry over.
    Zero(p.key_pressed);
    Zero(p.key_released);
    Zero(p.mouse_pressed);
    Zero(p.mouse_released);
    p.wheel_up = p.wheel_down = 0;
}

void SetPointerZero(uint32_t flags, int32_t x, int32_t y) {
    g_PointerRecords[0].flags = flags;
    g_PointerRecords[0].x = x;
    g_PointerRecords[0].y = y;
    g_PointerRecords[0].fifth = 0;
}

} // namespace

// ---- Lifecycle ----------------------------------------------------------------------

void IO_Init() {
    Zero(g_PointerRecordsFrame);
    IO_Clear();
    IO_ResetKeyMap();
    // Opened after the clearing, so the first recorded frame holds nothing from before the start.
    InputRecord_Open(g_CommandLine.record, g_CommandLine.playback, g_CommandLine.input_file);
}

void IO_Update() {
    InputState& s = g_InputState;
    // Cleared before either source is read, so edges from the last step cannot linger when nothing
    // new arrives.
    Zero(s.key_pressed);
    Zero(s.key_released);
    Zero(s.mouse_pressed);
    Zero(s.mouse_released);
    Zero(s.wheel_up);
    Zero(s.wheel_down);
    if (InputRecord_PlayingBack()) {
        // The result is not needed: with no file or at its end the state keeps its held keys and
        // has no new edges. Playback mode stays on, so live input does not take over.
        InputRecord_ReadFrame(s);
    } else {
        ApplyPending();
        Gamepad_Update();
        if (g_InputUpdateHooks.virtual_keys != nullptr) g_InputUpdateHooks.virtual_keys();
    }
    // Written last so the frame includes what the gamepads and the virtual keys hook changed.
    if (InputRecord_Recording()) InputRecord_WriteFrame(s);
}

void IO_End() {
    InputRecord_Close();
    if (g_InputUpdateHooks.virtual_keys_end != nullptr) g_InputUpdateHooks.virtual_keys_end();
}

void IO_Clear() {
    g_KeyboardStringLength = 0;
    // Only the first element is zeroed, as readers stop there; the copy then brings the pending
    // string into line.
    g_InputState.keyboard_string[0] = 0;
    std::memcpy(g_PendingInput.keyboard_string, g_InputState.keyboard_string,
                sizeof g_PendingInput.keyboard_string);
    IO_ClearKeyboard();
    InputState& s = g_InputState;
    PendingInput& p = g_PendingInput;
    // Only device 0 is reset here, and mouse positions and the key map are left alone.
    s.mouse_last_button[0] = s.mouse_button[0] = 0;
    p.mouse_last_button = p.mouse_button = 0;
    for (int32_t b = 0; b < kMouseButtonCount; ++b)
        s.mouse_held[b] = s.mouse_pressed[b] = s.mouse_released[b] = 0;
    Zero(p.mouse_held);
    Zero(p.mouse_pressed);
    Zero(p.mouse_released);
    s.wheel_up[0] = s.wheel_down[0] = 0;
    p.wheel_up = p.wheel_down = 0;
}

void IO_SavePointerFrame() {
    std::memcpy(g_PointerRecordsFrame, g_PointerRecords, sizeof g_PointerRecordsFrame);
}

void IO_ResetAll() {
    // Closes the file first, which also ends record or playback mode.
    InputRecord_Close();
    g_InputState = InputState{};
    g_PendingInput = PendingInput{};
    g_KeyboardStringLength = 0;
    Zero(g_PointerRecords);
    Zero(g_PointerRecordsFrame);
}

// ---- Window messages ------------------------------------------------------------------

void IO_OnKeyDown(int32_t virtual_key, bool auto_repeat) {
    const int32_t key = MappedKey(virtual_key);
    if (!KeyInRange(key)) return;
    PendingInput& p = g_PendingInput;
    p.last_key = key;
    p.previous_key = p.keyboard_key;
    p.keyboard_key = key;
    // An auto-repeat keeps the key held but never counts as a new press.
    if (p.key_held[key] != 1 && !auto_repeat) p.key_pressed[key] = 1;
    p.key_held[key] = 1;
}

void IO_OnKeyUp(int32_t virtual_key) {
    const int32_t key = MappedKey(virtual_key);
    if (!KeyInRange(key)) return;
    PendingInput& p = g_PendingInput;
    if (key == p.keyboard_key) {
        const int32_t previous = p.previous_key;
        // Falls back to the earlier key if it is still down. With 65 pressed, then 66, releasing
        // 66 gives 65 again; if 65 went up first, the result is 0.
        p.keyboard_key = KeyInRange(previous) && previous != key && p.key_held[previous] == 1 ? previous : 0;
    }
    p.key_held[key] = 0;
    p.key_released[key] = 1;
}

void IO_OnChar(uint32_t code) {
    PendingInput& p = g_PendingInput;
    p.last_char = static_cast<int32_t>(code);
    // A full string starts again from its last code point before the
    // character is applied.
    if (g_KeyboardStringLength >= kKeyboardStringCapacity - 1) {
        p.keyboard_string[0] = p.keyboard_string[g_KeyboardStringLength - 1];
        g_KeyboardStringLength = 1;
    }
    // Backspace shortens the string and other codes below 32 leave it alone, but all of them have
    // already become the last character.
    if (code == kBackspace) {
        if (g_KeyboardStringLength > 0) --g_KeyboardStringLength;
    } else if (code >= 32) {
        p.keyboard_string[g_KeyboardStringLength++] = code;
    }
    p.keyboard_string[g_KeyboardStringLength] = 0;
}

void IO_OnMouseMove(int32_t x, int32_t y) {
    // Moves overwrite one another, so an update sees only the latest position.
    g_PendingInput.mouse_x = x;
    g_PendingInput.mouse_y = y;
}

void IO_OnMouseButtonDown(int32_t button, int32_t x, int32_t y) {
    if (!ButtonInRange(button)) return;
    PendingInput& p = g_PendingInput;
    p.mouse_last_button = button;
    p.mouse_button = button;
    if (p.mouse_held[button - 1] == 0) p.mouse_pressed[button - 1] = 1;
    p.mouse_held[button - 1] = 1;
    // The pointer record changes at once, without waiting for IO_Update, and only the left button
    // drives it.
    if (button == kMouseLeft) SetPointerZero(kPointerDown, x, y);
}

void IO_OnMouseButtonUp(int32_t button, int32_t x, int32_t y) {
    if (!ButtonInRange(button)) return;
    PendingInput& p = g_PendingInput;
    p.mouse_button = 0;
    p.mouse_held[button - 1] = 0;
    // Cancels a press that has not been applied yet, so a button pressed and released between two
    // updates shows only the release.
    p.mouse_pressed[button - 1] = 0;
    p.mouse_released[button - 1] = 1;
    if (button == kMouseLeft) SetPointerZero(0, x, y);
}

void IO_OnMouseWheelUp() {
    // A flag and not a count: several notches between two updates read as one.
    g_PendingInput.wheel_up = 1;
}
void IO_OnMouseWheelDown() {
    g_PendingInput.wheel_down = 1;
}

// ---- Keyboard accessors ------------------------------------------------------------------

int32_t IO_GetKey() {
    return g_InputState.keyboard_key;
}
void IO_SetKey(int32_t key) {
    // Writes only the visible state, so the value lasts until the next update copies the pending
    // key over it.
    if (KeyInRange(key)) g_InputState.keyboard_key = key;
}
int32_t IO_GetLastKey() {
    return g_InputState.last_key;
}
void IO_SetLastKey(int32_t key) {
    g_InputState.last_key = g_PendingInput.last_key = key;
    // With the pending current key at 0, keyboard_key also reads 0 after the next live update
    // unless another key message comes first.
    g_PendingInput.keyboard_key = 0;
}
int32_t IO_GetLastChar() {
    return g_InputState.last_char;
}
void IO_SetLastChar(int32_t code) {
    g_InputState.last_char = g_PendingInput.last_char = code;
}

std::string IO_GetKeyboardString() {
    std::string text;
    // Four bytes are the most UTF-8 needs for one code point; U+20AC, for example, fills three of
    // them. The encoder moves the cursor, which marks the end of the bytes to append.
    char bytes[4];
    for (const uint32_t* c = g_InputState.keyboard_string; *c != 0; ++c) {
        char* cursor = bytes;
        Utf8_EncodeChar(&cursor, *c);
        text.append(bytes, cursor);
    }
    return text;
}

void IO_SetKeyboardString(const std::string& text) {
    const char* cursor = text.c_str();
    int32_t length = 0;
    while (*cursor != 0 && length < kKeyboardStringCapacity)
        g_InputState.keyboard_string[length++] = Utf8_DecodeChar(&cursor);
    g_InputState.keyboard_string[length] = 0;
    g_KeyboardStringLength = length;
    // Without this copy the next live update would bring the old string back, and typing would
    // continue from the wrong text.
    std::memcpy(g_PendingInput.keyboard_string, g_InputState.keyboard_string,
                sizeof g_PendingInput.keyboard_string);
}

bool IO_Key_Down(int32_t key) {
    // A plain lookup: kKeyNone and kKeyAny get their special meaning only in the IO_CheckKey
    // functions.
    return KeyInRange(key) && g_InputState.key_held[key] != 0;
}
bool IO_Key_Pressed(int32_t key) {
    return KeyInRange(key) && g_InputState.key_pressed[key] != 0;
}
bool IO_Key_Released(int32_t key) {
    return KeyInRange(key) && g_InputState.key_released[key] != 0;
}
bool IO_CheckKey(int32_t key) {
    return CheckKeyArray(g_InputState.key_held, key);
}
bool IO_CheckKeyPressed(int32_t key) {
    return CheckKeyArray(g_InputState.key_pressed, key);
}
bool IO_CheckKeyReleased(int32_t key) {
    return CheckKeyArray(g_InputState.key_released, key);
}

void IO_ClearKey(int32_t key) {
    if (!KeyInRange(key)) return;
    g_InputState.key_held[key] = g_InputState.key_pressed[key] = g_InputState.key_released[key] = 0;
    // Clearing the pending side too keeps the key from reappearing at the next update. If it is
    // still physically down, an auto-repeat message makes it held again without a press.
    g_PendingInput.key_held[key] = g_PendingInput.key_pressed[key] = g_PendingInput.key_released[key] = 0;
}

void IO_ClearKeyboard() {
    InputState& s = g_InputState;
    PendingInput& p = g_PendingInput;
    s.last_key = s.keyboard_key = s.last_char = 0;
    p.last_key = p.keyboard_key = p.last_char = 0;
    Zero(s.key_held);
    Zero(s.key_pressed);
    Zero(s.key_released);
    Zero(p.key_held);
    Zero(p.key_pressed);
    Zero(p.key_released);
}

int32_t IO_GetKeyMap(int32_t key) {
    return KeyInRange(key) ? static_cast<int32_t>(g_InputState.key_map[key]) : key;
}
void IO_SetKeyMap(int32_t key, int32_t mapped) {
    // The target is not checked here; the key message handlers drop a mapped key that is out of
    // range. IO_SetKeyMap(65, 66) makes key 65 act as 66.
    if (KeyInRange(key)) g_InputState.key_map[key] = static_cast<uint32_t>(mapped);
}
void IO_ResetKeyMap() {
    for (int32_t k = 0; k < kKeyCount; ++k)
        g_InputState.key_map[k] = static_cast<uint32_t>(k);
}

// ---- Mouse accessors -------------------------------------------------------------------------

int32_t IO_GetMouseButton(int32_t device) {
    return DeviceInRange(device) ? g_InputState.mouse_button[device] : 0;
}
void IO_SetMouseButton(int32_t button, int32_t device) {
    if (ButtonInRange(button) && DeviceInRange(device)) g_InputState.mouse_button[device] = button;
}
int32_t IO_GetMouseLastButton(int32_t device) {
    return DeviceInRange(device) ? g_InputState.mouse_last_button[device] : 0;
}
void IO_SetMouseLastButton(int32_t button, int32_t device) {
    if (ButtonInRange(button) && DeviceInRange(device)) g_InputState.mouse_last_button[device] = button;
}

bool IO_Button_Down(int32_t button, int32_t device) {
    return ButtonInRange(button) && DeviceInRange(device) &&
           g_InputState.mouse_held[MouseIndex(button, device)] != 0;
}
bool IO_Button_Pressed(int32_t button, int32_t device) {
    return ButtonInRange(button) && DeviceInRange(device) &&
           g_InputState.mouse_pressed[MouseIndex(button, device)] != 0;
}
bool IO_Button_Released(int32_t button, int32_t device) {
    return ButtonInRange(button) && DeviceInRange(device) &&
           g_InputState.mouse_released[MouseIndex(button, device)] != 0;
}
bool IO_MouseCheckButton(int32_t button, int32_t device) {
    return CheckButtonArray(g_InputState.mouse_held, button, device);
}
bool IO_MouseCheckButtonPressed(int32_t button, int32_t device) {
    return CheckButtonArray(g_InputState.mouse_pressed, button, device);
}
bool IO_MouseCheckButtonReleased(int32_t button, int32_t device) {
    return CheckButtonArray(g_InputState.mouse_released, button, device);
}

void IO_ClearMouseButton(int32_t button, int32_t device) {
    if (!ButtonInRange(button) || !DeviceInRange(device)) return;
    const int32_t i = MouseIndex(button, device);
    g_InputState.mouse_held[i] = g_InputState.mouse_pressed[i] = g_InputState.mouse_released[i] = 0;
    // Pending input exists for device 0 only, where the index is simply button - 1.
    if (device != 0) return;
    g_PendingInput.mouse_held[i] = g_PendingInput.mouse_pressed[i] = g_PendingInput.mouse_released[i] = 0;
}

void IO_ClearMouseDevice(int32_t device) {
    if (!DeviceInRange(device)) return;
    InputState& s = g_InputState;
    s.mouse_last_button[device] = s.mouse_button[device] = 0;
    for (int32_t b = 1; b <= kMouseButtonCount; ++b)
        IO_ClearMouseButton(b, device);
    s.wheel_up[device] = s.wheel_down[device] = 0;
    if (device != 0) return;
    g_PendingInput.mouse_last_button = g_PendingInput.mouse_button = 0;
    g_PendingInput.wheel_up = g_PendingInput.wheel_down = 0;
}

bool IO_WheelUp(int32_t device) {
    return DeviceInRange(device) && g_InputState.wheel_up[device] != 0;
}
bool IO_WheelDown(int32_t device) {
    return DeviceInRange(device) && g_InputState.wheel_down[device] != 0;
}

int32_t IO_GetMouseWindowX(int32_t device) {
    return DeviceInRange(device) ? g_InputState.mouse_x[device] : 0;
}
int32_t IO_GetMouseWindowY(int32_t device) {
    return DeviceInRange(device) ? g_InputState.mouse_y[device] : 0;
}

// ---- Waiting -------------------------------------------------------------------------------

namespace {

constexpr int64_t kWaitPollMilliseconds = 50;

template <typename Recorded> void WaitUntil(Recorded&& recorded) {
    platform::Window_PumpMessages();
    // Messages are pumped before the first test, so input already queued ends the wait without a
    // sleep. A closed window or a quit request also ends it, so returning does not prove that
    // anything was pressed.
    while (!recorded() && platform::Window_Exists() && !platform::Window_QuitSeen()) {
        Thread_Sleep(kWaitPollMilliseconds);
        platform::Window_PumpMessages();
    }
}

} // namespace

void IO_WaitForKey() {
    // Forgets the earlier key so that only a new one ends the wait. The test reads the pending
    // side because g_InputState does not change until IO_Update runs.
    IO_SetLastKey(0);
    WaitUntil([] { return g_PendingInput.last_key != 0; });
}

void IO_WaitForMouseButton() {
    // Written directly because IO_SetMouseLastButton refuses 0. The button that ends the wait
    // stays pending and reaches the game at the next live update.
    g_InputState.mouse_last_button[0] = g_PendingInput.mouse_last_button = 0;
    WaitUntil([] { return g_PendingInput.mouse_last_button != 0; });
}
