// The on-screen virtual keys: 128 records, each a rectangle in GUI
// coordinates that drives a keyboard key (or, for key code 0, a mouse
// button). A handle is the slot index + 1. Main thread only.
#pragma once

#include <cstdint>

constexpr int32_t kVirtualKeyCount = 128;
constexpr uint16_t kVirtualKeyInUse = 1;
constexpr uint16_t kVirtualKeyVisible = 2;

struct VirtualKey {
    uint16_t flags = 0; // 0: free
    int16_t slot = 0;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t width = 0, height = 0;
    int32_t state[2] = {};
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
