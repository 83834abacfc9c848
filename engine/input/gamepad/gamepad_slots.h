// The gamepad slot table: slots 0..3 are the standard pads (game controllers
// in the standard layout), slots 4..11 the other pads read raw, with a
// mapping from the database applied when their product GUID has one
// ("-nodirectinput" leaves only the standard slots). Standard pads are found
// at start and at device-change messages and lost when a poll fails; other
// pads get a slot from a stack of free slots (the last freed is reused
// first) and connect at their first poll. A slot that connects or
// disconnects posts the system event "gamepad discovered" or "gamepad lost".
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

class CGamepad;

constexpr int32_t kStandardPadSlots = 4;
constexpr int32_t kExtraPadSlots = 8;
constexpr int32_t kStandardPadButtons = 16;
constexpr int32_t kStandardPadAxes = 4;

// Starts the device layer (before the slots exist); false when it cannot.
bool Gamepad_StartBackEnd();
bool Gamepad_Supported();
// Creates the slots and connects the pads attached now.
void Gamepad_InitSlots(bool extra_slots);
// Per step: polls every pad into its slot.
void Gamepad_Update();
// A device was attached or removed.
void Gamepad_DevicesChanged();
// "gamepad discovered" for every connected slot (after a game restart).
void Gamepad_PostConnectedEvents();
// Destroys every slot (count 0) and stops the device layer.
void Gamepad_Shutdown();

int32_t Gamepad_Count();
CGamepad* Gamepad_Get(int32_t slot);         // null outside the table
int32_t Gamepad_SlotOf(const CGamepad* pad); // -1 when not in the table
// Posts the connection event of a slot.
void Gamepad_PostConnection(int32_t slot, bool connected);

// The standard slot's translation of gp_ constants (32769.. buttons,
// 32785.. axes); raw numbers below 32768 pass unchanged.
int32_t Gamepad_TranslateButton(int32_t slot, int32_t button);
int32_t Gamepad_TranslateAxis(int32_t slot, int32_t axis);

// The slot's pad seen as a legacy joystick: positions 0..65535 (centre
// 32767), buttons as bits, point of view in hundredths of a degree (65535
// centred), counts and name. Joystick 2 is the second connected slot, every
// other number the first. False when there is no such pad.
struct LegacyJoystick {
    uint32_t x = 32767, y = 32767, z = 32767, r = 32767, u = 32767, v = 32767;
    uint32_t buttons = 0;
    uint32_t pov = 65535;
    int32_t axis_count = 0, button_count = 0;
    bool has_pov = false;
    std::string name;
};
bool Gamepad_LegacyJoystick(int32_t joystick, LegacyJoystick* out);

// The numeric-keypad key (97..105) of a stick position: columns split at
// 20000 and 44000, rows likewise, y growing downwards; centre 101.
int32_t Joystick_Direction(uint32_t x, uint32_t y);
// A position as -1 .. slightly above 1 (raw / 32767 - 1).
float Joystick_Position(uint32_t raw);
// Degrees of a point of view; -1 when centred (above 360).
float Joystick_Pov(uint32_t hundredths);

// The mapping database at start: the built-in text, "gamecontrollerdb.txt"
// (the save area's, else the bundle's), then the one mapping of the
// environment variable SDL_GAMECONTROLLERCONFIG.
void Gamepad_LoadMappings();
