// A virtual game controller in the standard layout, attached through SDL's
// virtual joysticks (SDL may know no mapping for it: one is added then).
#pragma once

#include <SDL.h>

#include <string>

namespace input_test {

// The device index of the attached controller, -1 when SDL refuses it.
inline int AttachVirtualController() {
    const int device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                                 SDL_CONTROLLER_BUTTON_MAX, 0);
    if (device < 0 || SDL_IsGameController(device)) return device;
    char guid[64];
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(device), guid, sizeof guid);
    SDL_GameControllerAddMapping((std::string(guid) +
                                  ",Virtual,a:b0,b:b1,x:b2,y:b3,back:b4,guide:b5,start:b6,leftstick:b7,"
                                  "rightstick:b8,leftshoulder:b9,rightshoulder:b10,dpup:b11,dpdown:b12,"
                                  "dpleft:b13,dpright:b14,leftx:a0,lefty:a1,rightx:a2,righty:a3,"
                                  "lefttrigger:a4,righttrigger:a5,")
                                     .c_str());
    return device;
}

} // namespace input_test
