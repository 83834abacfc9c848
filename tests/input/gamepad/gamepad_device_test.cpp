// SDL's virtual joysticks as pads: connection events, slots, and values read
// back through the gamepad and legacy joystick builtins.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/ds/ds_map.h"
#include "engine/ds/ds_services.h"
#include "engine/input/builtins/input_builtins.h"
#include "engine/input/gamepad/gamepad_mapping.h"
#include "engine/input/gamepad/gamepad_slots.h"
#include "engine/runner/async/async_requests.h"
#include "tests/input/support/virtual_controller.h"
#include "tests/runner/support/builtin_call.h"

namespace {

// Each argument is passed as a real. The number is copied out before the result is freed, and its
// kind is not checked, so this suits only builtins that return a real.
double GamepadNumber(const char* name, std::vector<double> args) {
    std::vector<RValue> values;
    for (double a : args)
        values.emplace_back(a);
    RValue result = test_support::CallBuiltin(name, std::move(values));
    const double n = result.real;
    RValue_Free(&result);
    return n;
}
// The text is copied into a std::string before RValue_Free, since the result may hold the last
// reference to the characters.
std::string Text(const char* name, double device) {
    RValue result = test_support::CallBuiltin(name, {RValue(device)});
    std::string text = RValue_GetRefString(&result);
    RValue_Free(&result);
    return text;
}

// The connection events waiting in the asynchronous list, in order, as
// "discovered 0", "lost 4"...
std::vector<std::string> PostedConnections() {
    // Each record's process callback is run by hand, filling in the id of its event map. Records
    // stay linked in the list, so the walk shows everything posted since the list was installed,
    // and each map must hold both keys read below.
    std::vector<std::string> events;
    HTTP_REQ_CONTEXT** head = Async_RequestList();
    for (HTTP_REQ_CONTEXT* r = *head; r != nullptr; r = r->next) {
        int32_t map = -1;
        EXPECT_EQ(r->process(r, r->user_data, &map), ev_system_event);
        CDS_Map* m = GetDsMap(map);
        // The entries are read in place: the map, which the list's record
        // releases, keeps the only reference to its strings.
        RValue key;
        RValue_SetString(&key, "event_type");
        const std::string kind = RValue_GetRefString(&m->Find(key)->value);
        RValue_SetString(&key, "pad_index");
        const int pad = int(m->Find(key)->value.real);
        RValue_Free(&key);
        // Only the discovery text is shortened. Another kind keeps its full wording, so a loss in
        // slot 0 reads "gamepad lost 0".
        events.push_back((kind == "gamepad discovered" ? "discovered " : kind + " ") + std::to_string(pad));
    }
    return events;
}

constexpr double kFace1 = 32769, kPadDown = 32782, kAxisLv = 32786;

TEST(GamepadDeviceTest, VirtualPadsConnectAndReadBack) {
    // The async list has to exist before a pad connects, because connections are posted to it. The
    // mapping database is emptied so that the raw pad further down starts with no mapping.
    Async_Install();
    GamepadMapping_Clear();
    InitGamepadFunctions();
    // The legacy joystick builtins exist outside version-2 mode only, which
    // a game run earlier in the process may have left on.
    g_Version2Mode = false;
    Builtins_RegisterRows(kJoystickBuiltinRows, kJoystickBuiltinRowCount);
    ASSERT_TRUE(Gamepad_Supported());
    // With true there are twelve slots: 0 to 3 are the standard ones and 4 to 11 the extra ones.
    // The second test passes false and gets four.
    Gamepad_InitSlots(true);
    EXPECT_EQ(GamepadNumber("gamepad_get_device_count", {}), 12);
    EXPECT_EQ(GamepadNumber("gamepad_is_connected", {0}), 0);

    // A game controller in a standard slot.
    const int standard = input_test::AttachVirtualController();
    ASSERT_GE(standard, 0) << SDL_GetError();
    // The test opens its own handle to drive the virtual device. SDL counts opens of one joystick,
    // so closing this handle later does not take away one opened elsewhere.
    SDL_Joystick* pad = SDL_JoystickOpen(standard);
    Gamepad_DevicesChanged();
    EXPECT_EQ(GamepadNumber("gamepad_is_connected", {0}), 1);
    EXPECT_EQ(Text("gamepad_get_description", 0), "XInput STANDARD GAMEPAD");
    EXPECT_EQ(Text("gamepad_get_guid", 0), "none");

    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTY, 32767);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, 1);
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_DPAD_DOWN, 1);
    // SDL holds virtual values back until SDL_JoystickUpdate applies them, so Gamepad_Update has
    // to come second or it would read the old state.
    SDL_JoystickUpdate();
    Gamepad_Update();
    EXPECT_GT(GamepadNumber("gamepad_axis_value", {0, kAxisLv}), 0.99) << "down is positive";
    EXPECT_EQ(GamepadNumber("gamepad_button_check", {0, kFace1}), 1);
    EXPECT_EQ(GamepadNumber("gamepad_button_check_pressed", {0, kPadDown}), 1);
    // A full pull reads 255/256, about 0.996, so a trigger at its end does not report 1.
    EXPECT_FLOAT_EQ(float(GamepadNumber("gamepad_button_value", {0, 32775})), 255.0f / 256) << "left trigger";
    EXPECT_EQ(GamepadNumber("joystick_exists", {1}), 1);
    EXPECT_EQ(GamepadNumber("joystick_check_button", {1, 1}), 1) << "A is the legacy button 1";
    // Directions are numeric keypad key codes, 96 plus the digit, so 98 is keypad 2: down, with no
    // sideways part.
    EXPECT_EQ(GamepadNumber("joystick_direction", {0}), 98) << "stick down, centred";
    EXPECT_EQ(GamepadNumber("joystick_pov", {1}), 180);

    // Any other pad takes the first extra slot, read raw.
    const int raw = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_ARCADE_STICK, 2, 3, 1);
    // The stick has 2 axes, 3 buttons and 1 hat. The counts expected below follow from these
    // numbers.
    ASSERT_GE(raw, 0) << SDL_GetError();
    SDL_Joystick* stick = SDL_JoystickOpen(raw);
    SDL_JoystickSetVirtualHat(stick, 0, SDL_HAT_RIGHTDOWN);
    SDL_JoystickSetVirtualAxis(stick, 1, 32767);
    SDL_JoystickSetVirtualButton(stick, 2, 1);
    Gamepad_DevicesChanged();
    SDL_JoystickUpdate();
    Gamepad_Update();
    const double slot = SDL_IsGameController(raw) ? 1 : 4;
    // The remaining checks read slot 4 in raw form, so the test stops here if SDL took the stick
    // for a game controller.
    ASSERT_EQ(slot, 4) << "a plain joystick is no game controller";
    EXPECT_EQ(GamepadNumber("gamepad_is_connected", {slot}), 1);
    EXPECT_EQ(GamepadNumber("gamepad_hat_count", {slot}), 1);
    // The value is SDL's own bit mask: right is 2 and down is 4, which together make 6.
    EXPECT_EQ(GamepadNumber("gamepad_hat_value", {slot, 0}), 6);
    EXPECT_EQ(GamepadNumber("gamepad_axis_value", {slot, 1}), 1) << "raw axes keep the device's direction";
    EXPECT_EQ(GamepadNumber("gamepad_button_check", {slot, 2}), 1);
    EXPECT_EQ(GamepadNumber("gamepad_button_count", {slot}), 3);
    EXPECT_EQ(Text("gamepad_get_mapping", slot), "no mapping");
    EXPECT_EQ(Text("gamepad_get_mapping", 99), "device index out of range");
    EXPECT_EQ(GamepadNumber("gamepad_hat_value", {99, 0}), 0);

    // A mapping gives the raw pad the standard layout: b2 is face1.
    RValue text;
    // The string names no platform, which the parser takes as Windows. The stick's inputs are not
    // touched again, so the new readings come from the mapping alone.
    RValue_SetString(&text, "x,Test,a:b2,dpdown:h0.4,leftx:a1,");
    RValue result = test_support::CallBuiltin("gamepad_test_mapping", {RValue(slot), text});
    RValue_Free(&result);
    RValue_Free(&text);
    SDL_JoystickUpdate();
    Gamepad_Update();
    EXPECT_EQ(GamepadNumber("gamepad_button_check", {slot, kFace1}), 1);
    // The entry h0.4 tests bit 4 of hat 0. The hat still holds 6, so the diagonal counts as down.
    EXPECT_EQ(GamepadNumber("gamepad_button_check", {slot, kPadDown}), 1);
    EXPECT_EQ(GamepadNumber("gamepad_axis_value", {slot, 32785}), 1);
    EXPECT_EQ(GamepadNumber("gamepad_hat_count", {slot}), 0);
    // The standard layout makes up 17 buttons. Raw button 2 now serves as face1, leaving raw
    // buttons 0 and 1 to be appended, 19 in all.
    EXPECT_EQ(GamepadNumber("gamepad_button_count", {slot}), 17 + 2)
        << "the two raw buttons no entry used follow";

    // The slot is given up only when Gamepad_DevicesChanged runs after the detach, and that call
    // also posts the loss.
    SDL_JoystickClose(pad);
    SDL_JoystickDetachVirtual(standard);
    Gamepad_DevicesChanged();
    EXPECT_EQ(GamepadNumber("gamepad_is_connected", {0}), 0);
    EXPECT_EQ(PostedConnections(),
              (std::vector<std::string>{"discovered 0", "discovered 4", "gamepad lost 0"}));

    // The stick is detached after the events were compared, so its own removal plays no part in
    // the expected list.
    SDL_JoystickClose(stick);
    SDL_JoystickDetachVirtual(raw);
    Gamepad_Shutdown();
    Async_Reset();
}

TEST(GamepadDeviceTest, ThresholdsAndDeadzonesOutsideTheirRangeKeepTheOldValue) {
    Async_Install();
    InitGamepadFunctions();
    Gamepad_InitSlots(false);
    EXPECT_EQ(GamepadNumber("gamepad_get_device_count", {}), 4) << "-nodirectinput: the standard slots only";
    // 0.75 is accepted and 1.5 is then ignored rather than clamped, so the getter still returns
    // 0.75. Likewise -0.1 leaves the dead zone at its initial 0.
    GamepadNumber("gamepad_set_button_threshold", {1, 0.75});
    GamepadNumber("gamepad_set_button_threshold", {1, 1.5});
    EXPECT_EQ(GamepadNumber("gamepad_get_button_threshold", {1}), 0.75);
    GamepadNumber("gamepad_set_axis_deadzone", {1, -0.1});
    EXPECT_EQ(GamepadNumber("gamepad_get_axis_deadzone", {1}), 0);
    // Only slots 0 to 3 exist here, so slot 7 answers 0 instead of a default threshold.
    EXPECT_EQ(GamepadNumber("gamepad_get_button_threshold", {7}), 0);
    Gamepad_Shutdown();
    Async_Reset();
}

} // namespace
