// Game controllers and joysticks through SDL. A standard pad is one SDL
// knows as a game controller; it is read in the standard layout of 16
// buttons (bits 0..15: pad up, down, left, right, start, back, left and right
// stick, left and right shoulder, two unused, then A, B, X, Y; entries 10 and
// 11 carry the left and right trigger instead) and 4 axes (left x, left y,
// right x, right y, -1..1, y up positive). Any other pad is read raw: its
// buttons (0 or 1), axes (-1..1, as the device reports them) and hats (bits
// 1 up, 2 right, 4 down, 8 left). Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct PadInfo {
    int32_t id = -1; // SDL's instance id, stable while attached
    bool standard = false;
    std::string name;
    uint8_t product_guid[16] = {}; // vendor and product, then "PIDVID"
};

// Starts the game-controller layer and the event queue; false with SDL's
// reason when it cannot.
bool Pads_Start(std::string* reason);
void Pads_Stop();
bool Pads_Started();

// Every attached pad, opened, in SDL's device order.
std::vector<PadInfo> Pads_List();
// False when the pad is gone.
bool Pads_ReadStandard(int32_t id, float buttons[16], float axes[4]);
bool Pads_ReadRaw(int32_t id, std::vector<float>* buttons, std::vector<float>* axes,
                  std::vector<int32_t>* hats);
// Motor speeds 0..1.
void Pads_Rumble(int32_t id, float left, float right);

} // namespace platform
