// The on-screen virtual keys: 128 records, each a rectangle in GUI
// coordinates that drives a keyboard key (or, for key code 0, a mouse
// button 1..3 of device 0) while a contact point lies inside it. A handle
// is the slot index + 1. Main thread only.
//
// Only slots 0..31 have a bit in the step's hit mask, so keys in later slots
// are drawn when visible but never react.
#pragma once

#include <cstdint>
#include <string>

class IniFile;
class RecordReader;
class RecordWriter;

constexpr int32_t kVirtualKeyCount = 128;
constexpr uint16_t kVirtualKeyInUse = 1;
constexpr uint16_t kVirtualKeyVisible = 2;

struct VirtualKey {
    uint16_t flags = 0; // 0: free
    int16_t slot = 0;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t width = 0, height = 0;
    int32_t u = 0, v = 0; // texture position from "options.ini", kept and saved only
    int32_t key_code = 0;
    int32_t mouse_button = 0;
};

// The handle of a new key (in use, not visible), or -1 when all are in use.
int32_t VirtualKey_Add(int32_t x, int32_t y, int32_t width, int32_t height, int32_t key_code);
// False for a handle outside 1..128 (nothing changes).
bool VirtualKey_Delete(int32_t handle);
bool VirtualKey_SetVisible(int32_t handle, bool visible);
// The record of a handle, or null outside 1..128.
const VirtualKey* VirtualKey_Get(int32_t handle);
// Frees every key (room end).
void VirtualKey_ClearAll();

// The ini buttons: section [IO_VIRTUAL_BUTTONS] gives NUM_BUTTONS and
// TEXTURE; each button n in [IO_BUTTON_n] takes the next free slot (none
// left: skipped) with X, Y, W, H, U, V, KEY ("VK_..." and "MB_..." names
// through the constant table, otherwise the first character's code) and
// BUTTON ("MB_..." names), in use and hidden.
void VirtualKey_LoadIni(const IniFile& ini);
// TEXTURE of the last ini read.
const std::string& VirtualKey_Texture();

// The step's hit test over the frame copy of the pointer records (each
// contact that is down is consumed): pressed, held and released flags are
// added to the key or device-0 button of every key whose hit changed or
// lasted since the previous step; nothing is ever cleared.
void VirtualKey_Update();

// Draws every visible key as a white rectangle over the finished picture,
// mapped from the GUI size onto the part of the window the application
// surface is shown in.
void VirtualKey_Draw();

// The table back to its start: every slot free, no hit remembered.
void VirtualKey_Reset();

// The saved-game section: the version 852, the slot count, then every slot
// in order (flags and slot index as 16-bit fields, the rest 32-bit).
void VirtualKey_Save(RecordWriter* out);
// Reads a section into a staged table without touching the live one; null
// for another version, a slot count outside 0..128 or data that ends early.
void* VirtualKey_Load(RecordReader* in);
// The staged table replaces the live one: the stored slots in order, every
// later slot free. Takes the staged value.
void VirtualKey_ApplyLoaded(void* staged);
void VirtualKey_DiscardLoaded(void* staged);
