/*
 * Opens the attached controllers and joysticks through SDL and reads their buttons, axes and hats.
 * Pads_Start has to succeed first; Pads_List then opens each new device into s_open and closes
 * those that have gone. The reading and rumble calls only look an id up in s_open, so a pad
 * answers them only after a Pads_List call has opened it. Pads_Stop closes the pads and leaves
 * SDL's controller subsystem.
 */
#include "platform/gamepads.h"

#include <algorithm>
#include <cstring>
#include <map>

#include <SDL.h>

#include "platform/window.h"

namespace platform {
namespace {

// A device opened as a controller has both pointers, the joystick then belonging to the
// controller; any other has only the joystick.
struct OpenPad {
    SDL_GameController* controller = nullptr;
    SDL_Joystick* joystick = nullptr;
};
// Keyed by SDL's instance id, which stays with a device while it is attached; device indexes shift
// as others come and go.
std::map<int32_t, OpenPad> s_open;
bool s_started = false;

constexpr int32_t kRumbleMilliseconds = 1000;

// -32768 / 32767 falls just below -1, so the low end is clamped; 32767 gives exactly 1.
float AxisValue(int16_t raw) {
    return std::max(-1.0f, static_cast<float>(raw) / 32767.0f);
}

void ProductGuid(int device_index, uint8_t* guid) {
    const uint16_t vendor = SDL_JoystickGetDeviceVendor(device_index);
    const uint16_t product = SDL_JoystickGetDeviceProduct(device_index);
    std::memset(guid, 0, 16);
    // Both numbers go in low byte first: vendor 0x1234 and product 0x5678 give 34 12 78 56. Bytes
    // 4 to 9 stay zero.
    guid[0] = uint8_t(vendor & 0xFF);
    guid[1] = uint8_t(vendor >> 8);
    guid[2] = uint8_t(product & 0xFF);
    guid[3] = uint8_t(product >> 8);
    std::memcpy(guid + 10, "PIDVID", 6);
}

void CloseMissing(const std::vector<int32_t>& attached) {
    for (auto it = s_open.begin(); it != s_open.end();) {
        if (std::find(attached.begin(), attached.end(), it->first) != attached.end()) {
            ++it;
            continue;
        }
        // Closing the controller also releases its joystick, which must not be closed a second
        // time.
        if (it->second.controller != nullptr)
            SDL_GameControllerClose(it->second.controller);
        else if (it->second.joystick != nullptr)
            SDL_JoystickClose(it->second.joystick);
        it = s_open.erase(it);
    }
}

} // namespace

bool Pads_Start(std::string* reason) {
    if (s_started) return true;
    if (!Window_StartEventQueue(reason)) return false;
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        if (reason != nullptr) *reason = SDL_GetError();
        return false;
    }
    s_started = true;
    return true;
}

void Pads_Stop() {
    // An empty list closes every open pad, which has to happen while the subsystem is still
    // running.
    CloseMissing({});
    if (s_started) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    s_started = false;
}

bool Pads_Started() {
    return s_started;
}

std::vector<PadInfo> Pads_List() {
    std::vector<PadInfo> pads;
    if (!s_started) return pads;
    SDL_JoystickUpdate();
    std::vector<int32_t> attached;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        PadInfo info;
        info.id = SDL_JoystickGetDeviceInstanceID(i);
        if (info.id < 0) continue;
        auto found = s_open.find(info.id);
        if (found == s_open.end()) {
            OpenPad pad;
            if (SDL_IsGameController(i)) pad.controller = SDL_GameControllerOpen(i);
            // A controller that fails to open falls back to the plain joystick. A device that
            // cannot be opened at all is left out of the list and tried again on the next call.
            pad.joystick = pad.controller != nullptr ? SDL_GameControllerGetJoystick(pad.controller)
                                                     : SDL_JoystickOpen(i);
            if (pad.joystick == nullptr) continue;
            found = s_open.emplace(info.id, pad).first;
        }
        info.standard = found->second.controller != nullptr;
        const char* name = SDL_JoystickNameForIndex(i);
        info.name = name != nullptr ? name : "";
        ProductGuid(i, info.product_guid);
        attached.push_back(info.id);
        pads.push_back(info);
    }
    CloseMissing(attached);
    return pads;
}

bool Pads_ReadStandard(int32_t id, float buttons[16], float axes[4]) {
    auto found = s_open.find(id);
    if (found == s_open.end() || found->second.controller == nullptr) return false;
    SDL_GameController* c = found->second.controller;
    if (SDL_GameControllerGetAttached(c) != SDL_TRUE) return false;
    // The standard layout's order of buttons; 10 and 11 have no SDL button and are filled from the
    // trigger axes after the loop.
    static constexpr SDL_GameControllerButton kBits[16] = {SDL_CONTROLLER_BUTTON_DPAD_UP,
                                                           SDL_CONTROLLER_BUTTON_DPAD_DOWN,
                                                           SDL_CONTROLLER_BUTTON_DPAD_LEFT,
                                                           SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
                                                           SDL_CONTROLLER_BUTTON_START,
                                                           SDL_CONTROLLER_BUTTON_BACK,
                                                           SDL_CONTROLLER_BUTTON_LEFTSTICK,
                                                           SDL_CONTROLLER_BUTTON_RIGHTSTICK,
                                                           SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
                                                           SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
                                                           SDL_CONTROLLER_BUTTON_INVALID,
                                                           SDL_CONTROLLER_BUTTON_INVALID,
                                                           SDL_CONTROLLER_BUTTON_A,
                                                           SDL_CONTROLLER_BUTTON_B,
                                                           SDL_CONTROLLER_BUTTON_X,
                                                           SDL_CONTROLLER_BUTTON_Y};
    for (int b = 0; b < 16; ++b)
        buttons[b] = kBits[b] != SDL_CONTROLLER_BUTTON_INVALID && SDL_GameControllerGetButton(c, kBits[b])
                         ? 1.0f
                         : 0.0f;
    // Triggers as a byte of travel out of 256, as the standard layout has them.
    auto trigger = [c](SDL_GameControllerAxis axis) {
        // Example: 16384 * 255 / 32767 is 127 in whole numbers, giving 127 / 256 = 0.496; a full
        // pull gives 255 / 256, not 1.
        const int32_t travel = std::max<int32_t>(0, SDL_GameControllerGetAxis(c, axis)) * 255 / 32767;
        return static_cast<float>(travel) / 256.0f;
    };
    buttons[10] = trigger(SDL_CONTROLLER_AXIS_TRIGGERLEFT);
    buttons[11] = trigger(SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    // SDL's y axes grow downwards; the standard layout's grow upwards.
    axes[0] = static_cast<float>(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX)) / 32768.0f;
    // The + 1 fits the uneven range to the flipped sign: fully up, -32768, becomes 32767 / 32768,
    // and fully down, 32767, becomes -1. A centred 0 reads as -1 / 32768.
    axes[1] = -static_cast<float>(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY) + 1) / 32768.0f;
    axes[2] = static_cast<float>(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX)) / 32768.0f;
    axes[3] = -static_cast<float>(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY) + 1) / 32768.0f;
    return true;
}

bool Pads_ReadRaw(int32_t id, std::vector<float>* buttons, std::vector<float>* axes,
                  std::vector<int32_t>* hats) {
    auto found = s_open.find(id);
    if (found == s_open.end()) return false;
    SDL_Joystick* j = found->second.joystick;
    if (SDL_JoystickGetAttached(j) != SDL_TRUE) return false;
    // SDL gives a negative count on an error; max turns it into an empty list instead of a huge
    // size.
    buttons->resize(size_t(std::max(SDL_JoystickNumButtons(j), 0)));
    for (size_t b = 0; b < buttons->size(); ++b)
        (*buttons)[b] = SDL_JoystickGetButton(j, int(b)) != 0 ? 1.0f : 0.0f;
    axes->resize(size_t(std::max(SDL_JoystickNumAxes(j), 0)));
    for (size_t a = 0; a < axes->size(); ++a)
        (*axes)[a] = AxisValue(SDL_JoystickGetAxis(j, int(a)));
    hats->resize(size_t(std::max(SDL_JoystickNumHats(j), 0)));
    for (size_t h = 0; h < hats->size(); ++h)
        (*hats)[h] = SDL_JoystickGetHat(j, int(h));
    return true;
}

void Pads_Rumble(int32_t id, float left, float right) {
    auto found = s_open.find(id);
    if (found == s_open.end()) return;
    // The strengths are expected from 0 to 1: 0.5 gives 32767. The effect ends by itself after
    // kRumbleMilliseconds, and a new call replaces the running one, so zeros stop it.
    SDL_JoystickRumble(found->second.joystick, uint16_t(left * 65535), uint16_t(right * 65535),
                       kRumbleMilliseconds);
}

} // namespace platform
