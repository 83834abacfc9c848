// Virtual keys, clickables and device input queries as a game calls them,
// in a real run: the table of 128 keys, bad handles, each device's buttons
// and window position, and the window-to-GUI mapping.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <utility>

#include <gtest/gtest.h>

#include "engine/core/builtins/builtin_rows.h"
#include "engine/core/system/error_report.h"
#include "engine/gfx/base/matrix4.h"
#include "engine/gfx/device/gpu_state.h"
#include "engine/gfx/textures/texture_pixels.h"
#include "engine/input/state/input_state.h"
#include "engine/layers/drawing/draw_pipeline.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/rooms/room.h"
#include "engine/services/device_input/device_input_builtins.h"
#include "engine/services/device_input/virtual_keys.h"
#include "tests/io/support/io_game.h"
#include "tests/support/golden_image.h"

namespace {

using io_test::Val;

TEST(DeviceInputTables, TheBuiltinTableHasEveryRow) {
    const BuiltinRow rows[] = {
#include "engine/services/device_input/device_input_builtin_table.inc"
    };
    EXPECT_EQ(std::size(rows), 40u);
}

class DeviceInputRun : public io_test::GameRun {
  protected:
    void TearDown() override {
        GameRun::TearDown();
        VirtualKey_ClearAll();
    }
    static double Add(double x, double y, double w, double h, double key) {
        return Call("virtual_key_add", {N(x), N(y), N(w), N(h), N(key)}).Num();
    }
    // A 48 x 32 window on a dark blue room (with one instance of object 0
    // when the game has objects), keys 1 and 2 shown and key 3 hidden, one
    // frame drawn.
    void StartWithTwoShownKeys() {
        game.header.window_width = 48;
        game.header.window_height = 32;
        datapack::Room room;
        room.name = "rmDark";
        room.width = 48;
        room.height = 32;
        room.colour = 0x402000;
        if (!game.objects.empty()) room.instances = {datapack::RoomInstance{0, 0, 0, 100001}};
        game.rooms = {room};
        Start();
        EXPECT_EQ(Add(4, 4, 12, 8, 65), 1);
        EXPECT_EQ(Add(20, 16, 24, 12, 66), 2);
        EXPECT_EQ(Add(30, 2, 10, 10, 67), 3);
        Call("virtual_key_show", {N(1)});
        Call("virtual_key_show", {N(2)});
        Frames(1);
    }
};

TEST_F(DeviceInputRun, VirtualKeysTakeTheFirstFreeSlotAndRefuseBadHandles) {
    Start();
    io_test::Recorder recorder;
    EXPECT_EQ(Add(10, 20, 30, 40, 65), 1);
    const VirtualKey* key = VirtualKey_Get(1);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->right, 40);
    EXPECT_EQ(key->bottom, 60);
    EXPECT_EQ(key->key_code, 65);
    EXPECT_EQ(key->flags, kVirtualKeyInUse); // not drawn until shown
    Call("virtual_key_show", {N(1)});
    EXPECT_EQ(key->flags, kVirtualKeyInUse | kVirtualKeyVisible);
    Call("Quenby_HideVirtualKey", {N(1)});
    EXPECT_EQ(key->flags, kVirtualKeyInUse);
    Call("virtual_key_delete", {N(1)});
    EXPECT_EQ(key->flags, 0);
    EXPECT_EQ(Add(0, 0, 1, 1, 0), 1);

    for (const char* builtin : {"virtual_key_show", "virtual_key_hide", "virtual_key_delete"}) {
        // 2^31 wraps to the most negative integer, as -2^31 is.
        for (double handle : {0.0, 129.0, -2147483648.0, 2147483648.0}) {
            Error_SetLastMessage("");
            Call(builtin, {N(handle)});
            EXPECT_NE(Error_LastMessage().find("Illegal virtual key handle"), std::string::npos)
                << builtin << handle;
        }
    }
    EXPECT_EQ(key->flags, kVirtualKeyInUse);

    for (int i = 2; i <= kVirtualKeyCount; ++i)
        EXPECT_EQ(Add(i, i, 1, 1, 65), i);
    EXPECT_EQ(Add(0, 0, 1, 1, 65), -1); // the 129th
}

TEST_F(DeviceInputRun, ARoomChangeClearsTheKeys) {
    datapack::Room second;
    second.name = "rmSecond";
    game.rooms = {datapack::Room{}, second};
    game.rooms[0].name = "rmFirst";
    Start();
    EXPECT_EQ(Add(10, 20, 30, 40, 65), 1);
    Call("room_goto", {N(1)});
    Frames(2);
    EXPECT_EQ(VirtualKey_Get(1)->flags, 0);
}

TEST_F(DeviceInputRun, DevicesAnswerTheirButtonsAndPositions) {
    Start();
    g_InputState.mouse_x[9] = 123;
    g_InputState.mouse_y[9] = 45;
    g_InputState.mouse_x[0] = 17;
    g_InputState.mouse_y[0] = 9;
    EXPECT_EQ(Call("device_mouse_raw_x", {N(9)}).Num(), 123);
    EXPECT_EQ(Call("Quenby_MouseYRaw", {N(9)}).Num(), 45);
    EXPECT_EQ(Call("device_mouse_raw_x", {N(10)}).Num(), 0);
    EXPECT_EQ(Call("device_mouse_raw_x", {N(-1)}).Num(), 0);
    EXPECT_EQ(IO_GetMouseRawY(-1), 0);

    EXPECT_EQ(Call("device_mouse_check_button", {N(0), N(0)}).Num(), 1); // none held
    EXPECT_EQ(Call("device_mouse_check_button", {N(0), N(-1)}).Num(), 0);
    g_InputState.mouse_held[0 * kMouseButtonCount + 1] = 1; // device 0, right button
    EXPECT_EQ(Call("device_mouse_check_button", {N(0), N(-1)}).Num(), 1);
    EXPECT_EQ(Call("device_mouse_check_button", {N(0), N(0)}).Num(), 0);
    EXPECT_EQ(Call("device_mouse_check_button", {N(0), N(2)}).Num(), 1);
    EXPECT_EQ(Call("device_mouse_check_button", {N(1), N(2)}).Num(), 0);
    EXPECT_EQ(Call("device_mouse_check_button", {N(0), N(4)}).Num(), 0);

    // GUI coordinates: the identity, then half size moved by (10, 20).
    const Matrix4 saved = g_GUI.inverse;
    Matrix_Identity(&g_GUI.inverse);
    EXPECT_EQ(Call("device_mouse_x_to_gui", {N(0)}).Num(), 17);
    EXPECT_EQ(Call("device_mouse_y_to_gui", {N(0)}).Num(), 9);
    g_GUI.inverse.m[0] = 0.5f;
    g_GUI.inverse.m[5] = 0.5f;
    g_GUI.inverse.m[12] = 10;
    g_GUI.inverse.m[13] = 20;
    EXPECT_EQ(Call("device_mouse_x_to_gui", {N(0)}).Num(), 18); // floor(18.5)
    EXPECT_EQ(Call("device_mouse_y_to_gui", {N(0)}).Num(), 24); // floor(24.5)
    float gx = 0, gy = 0;
    Display_ToGUI(17, 9, &gx, &gy);
    EXPECT_FLOAT_EQ(gx, 18.5f);
    EXPECT_EQ(Call("device_mouse_x_to_gui", {N(10)}).v.Kind(), VALUE_UNDEFINED);
    g_GUI.inverse = saved;

    EXPECT_EQ(Call("clickable_exists", {N(3)}).v.Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Call("device_get_tilt_z").Num(), 0);
    EXPECT_EQ(Call("device_is_keypad_open").Num(), 0);
}

// A window pixel that maps to GUI point (gx, gy) through the step's
// window-to-GUI transform (a scale and an offset).
void WindowPointFor(int32_t gx, int32_t gy, int32_t* x, int32_t* y) {
    const float* m = g_GUI.inverse.m;
    const auto find = [](int32_t want, float scale, float offset, int32_t axis, int32_t* out) {
        const int32_t guess = int32_t(std::lround((float(want) - offset) / scale));
        for (int32_t p = guess - 4; p <= guess + 4; ++p) {
            float fx = 0, fy = 0;
            Display_ToGUI(axis == 0 ? float(p) : 0.0f, axis == 1 ? float(p) : 0.0f, &fx, &fy);
            if (int32_t(axis == 0 ? fx : fy) == want) return void(*out = p);
        }
        FAIL() << "no window pixel maps to " << want;
    };
    find(gx, m[0], m[12], 0, x);
    find(gy, m[5], m[13], 1, y);
}

struct KeyFlags {
    double pressed, held, released;
};

KeyFlags KeyState(int32_t key) {
    return {io_test::CallBuiltin("keyboard_check_pressed", {io_test::N(key)}).Num(),
            io_test::CallBuiltin("keyboard_check", {io_test::N(key)}).Num(),
            io_test::CallBuiltin("keyboard_check_released", {io_test::N(key)}).Num()};
}

void ExpectKey(int32_t key, KeyFlags want, const char* when) {
    const KeyFlags got = KeyState(key);
    EXPECT_EQ(got.pressed, want.pressed) << "key " << key << " pressed, " << when;
    EXPECT_EQ(got.held, want.held) << "key " << key << " held, " << when;
    EXPECT_EQ(got.released, want.released) << "key " << key << " released, " << when;
}

TEST_F(DeviceInputRun, ATouchedKeyIsPressedThenHeldThenReleased) {
    Start();
    Frames(1);
    EXPECT_EQ(Add(10, 20, 30, 40, 65), 1); // 'A' over x 10..39, y 20..59
    EXPECT_EQ(Add(30, 50, 10, 10, 67), 2); // 'C' overlapping its corner
    for (int32_t i = 3; i <= 32; ++i)
        Add(500, 500, 1, 1, 90);
    EXPECT_EQ(Add(0, 0, 100, 100, 66), 33); // 'B' in slot 32: never reacts

    int32_t x = 0, y = 0;
    WindowPointFor(35, 55, &x, &y); // inside 'A', 'C' and 'B'
    g_InputHooks.mouse_move(x, y);
    g_InputHooks.mouse_down(1, x, y);
    Frames(1);
    ExpectKey(65, {1, 0, 0}, "first step");
    ExpectKey(67, {1, 0, 0}, "first step");
    ExpectKey(66, {0, 0, 0}, "first step");
    Frames(1);
    ExpectKey(65, {0, 1, 0}, "second step");
    ExpectKey(67, {0, 1, 0}, "second step");
    g_InputHooks.mouse_up(1, x, y);
    Frames(1);
    ExpectKey(65, {0, 0, 1}, "after the lift");
    ExpectKey(67, {0, 0, 1}, "after the lift");
    Frames(1);
    ExpectKey(65, {0, 0, 0}, "a step later");

    // The right and bottom edges lie outside; a contact there does nothing.
    for (auto [gx, gy] : {std::pair{40, 30}, std::pair{15, 60}, std::pair{9, 30}}) {
        WindowPointFor(gx, gy, &x, &y);
        g_InputHooks.mouse_down(1, x, y);
        Frames(1);
        ExpectKey(65, {0, 0, 0}, "outside");
        g_InputHooks.mouse_up(1, x, y);
        Frames(1);
    }
}

TEST_F(DeviceInputRun, OptionsIniButtonsAreInTheTableFromTheStart) {
    std::filesystem::create_directories(scratch / "game");
    std::ofstream(Bundle("options.ini"))
        << "[IO_VIRTUAL_BUTTONS]\nNUM_BUTTONS=4\nTEXTURE=pad.png\n"
           "[IO_BUTTON_0]\nX=0\nY=0\nW=20\nH=20\nU=3\nV=4\nKEY=A\n"
           "[IO_BUTTON_1]\nX=20\nY=0\nW=20\nH=20\nKEY=VK_space\n"
           "[IO_BUTTON_2]\nX=40\nY=0\nW=20\nH=20\nKEY=MB_LEFT\nBUTTON=MB_LEFT\n"
           "[IO_BUTTON_3]\nKEY=VK_NOSUCHKEY\nBUTTON=2\n";
    Start();
    struct Want {
        int32_t left, right, key, button;
    };
    const Want wants[] = {{0, 20, 65, 0}, {20, 40, 32, 0}, {40, 60, 0, 1}, {0, 0, 0, 0}};
    for (int32_t i = 0; i < 4; ++i) {
        const VirtualKey* k = VirtualKey_Get(i + 1);
        EXPECT_EQ(k->flags, kVirtualKeyInUse) << i;
        EXPECT_EQ(k->left, wants[i].left) << i;
        EXPECT_EQ(k->right, wants[i].right) << i;
        EXPECT_EQ(k->bottom, i < 3 ? 20 : 0) << i;
        EXPECT_EQ(k->key_code, wants[i].key) << i;
        EXPECT_EQ(k->mouse_button, wants[i].button) << i;
    }
    EXPECT_EQ(VirtualKey_Get(1)->u, 3);
    EXPECT_EQ(VirtualKey_Get(1)->v, 4);
    EXPECT_EQ(VirtualKey_Get(5)->flags, 0);
    EXPECT_EQ(VirtualKey_Texture(), "pad.png");

    // The space key reacts like a key added by a script.
    Frames(1);
    int32_t x = 0, y = 0;
    WindowPointFor(25, 5, &x, &y);
    g_InputHooks.mouse_down(1, x, y);
    Frames(1);
    ExpectKey(32, {1, 0, 0}, "touched");
    ExpectKey(65, {0, 0, 0}, "touched");
    g_InputHooks.mouse_up(1, x, y);
}

TEST_F(DeviceInputRun, VisibleKeysAreDrawnWhiteOverTheFrame) {
    StartWithTwoShownKeys();
    EXPECT_TRUE(
        MatchesGolden("tests/services/golden/virtual_keys.png", GR_Screen_ReadPixels(0, 0, 48, 32), 48, 32));
    // A width that carries the right edge past the integer range wraps it,
    // and the key is drawn to the edge its box keeps (below the view here).
    EXPECT_EQ(Add(3, 40, 2147483647, 2, 68), 4);
    EXPECT_EQ(VirtualKey_Get(4)->right, -2147483646);
    Call("virtual_key_show", {N(4)});
    Frames(1);
    EXPECT_TRUE(
        MatchesGolden("tests/services/golden/virtual_keys.png", GR_Screen_ReadPixels(0, 0, 48, 32), 48, 32));
}

// The keys are drawn flat and white over whatever drawing states the game's
// last draw event left (nothing written to the colour channels, subtractive
// blending, red fog, culling of both windings' front faces, a depth test that
// never passes), and those states are the game's again after the keys.
TEST_F(DeviceInputRun, KeysDrawOverTheStatesTheGameLeftAndGiveThemBack) {
    const int32_t draw = Code([](CInstance*) {
        Call("gpu_set_colorwriteenable", {N(0), N(0), N(0), N(0)});
        Call("gpu_set_blendmode", {N(3)}); // bm_subtract
        Call("gpu_set_fog", {N(1), N(0x0000FF), N(0), N(1)});
        Call("gpu_set_cullmode", {N(2)});
        Call("gpu_set_ztestenable", {N(1)});
        Call("gpu_set_zfunc", {N(1)}); // never
    });
    game.objects.push_back(datapack::ObjectWithEvents("oStates", {{ev_draw, ev_gui_end, draw}}));
    StartWithTwoShownKeys();
    EXPECT_TRUE(
        MatchesGolden("tests/services/golden/virtual_keys.png", GR_Screen_ReadPixels(0, 0, 48, 32), 48, 32));
    EXPECT_EQ(GPUState_GetRenderState(24), 0u) << "colour writes";
    EXPECT_EQ(GPUState_GetRenderState(13), 1u) << "fog";
    EXPECT_EQ(Call("gpu_get_blendmode").Num(), 3);
    EXPECT_EQ(Call("gpu_get_cullmode").Num(), 2);
    EXPECT_EQ(Call("gpu_get_ztestenable").Num(), 1);
    EXPECT_EQ(Call("gpu_get_zfunc").Num(), 1);
}

// The whole table as the save records it: flags, slot, rectangle, u, v, key,
// button of every slot.
std::vector<std::vector<int32_t>> KeyTable() {
    std::vector<std::vector<int32_t>> table;
    for (int32_t handle = 1; handle <= kVirtualKeyCount; ++handle) {
        const VirtualKey& k = *VirtualKey_Get(handle);
        table.push_back({k.flags, k.slot, k.left, k.top, k.right, k.bottom, k.width, k.height, k.u, k.v,
                         k.key_code, k.mouse_button});
    }
    return table;
}

TEST_F(DeviceInputRun, SavedGamesCarryTheKeysAndRefuseADamagedKeySection) {
    game.rooms = {datapack::Room{}};
    game.rooms[0].name = "rmKeys";
    Start();
    ASSERT_NE(g_RunRoom, nullptr);
    ASSERT_EQ(Add(10, 20, 30, 40, 65), 1);
    ASSERT_EQ(Add(-5, 60, 7, 8, 32), 2);
    Call("virtual_key_show", {N(2)});
    const auto saved = KeyTable();
    Call("game_save", {S("keys.sav")});
    const std::string bytes = io_test::ReadFile(Save("keys.sav"));

    // The key section closes the save: version 852, 128 slots of two 16-bit
    // and ten 32-bit fields; slot 1 starts with flags 3, slot index 1.
    constexpr size_t kSlotBytes = 2 * 2 + 10 * 4;
    const size_t section = bytes.size() - (8 + kVirtualKeyCount * kSlotBytes);
    ASSERT_LT(section, bytes.size());
    EXPECT_EQ(bytes.substr(section, 8), std::string("\x54\x03\x00\x00\x80\x00\x00\x00", 8));
    EXPECT_EQ(bytes.substr(section + 8 + kSlotBytes, 6), std::string("\x03\x00\x01\x00\xfb\xff", 6));

    // The game plays on: key 1 freed, key 2 hidden, a new key, the room slower.
    Call("virtual_key_delete", {N(1)});
    Call("virtual_key_hide", {N(2)});
    ASSERT_EQ(Add(1, 1, 1, 1, 66), 1);
    ASSERT_EQ(Add(2, 2, 2, 2, 67), 3);
    g_RunRoom->speed = 7;
    const auto played = KeyTable();
    ASSERT_NE(played, saved);

    struct Damage {
        const char* what;
        size_t at;
        char byte;
    };
    const Damage damages[] = {
        {"another section version", section, '\x55'},
        {"more slots than the table", section + 4, '\x81'},
        {"a negative slot count", section + 7, '\x80'},
    };
    for (const Damage& d : damages) {
        io_test::Recorder recorder;
        std::string damaged = bytes;
        damaged[d.at] = d.byte;
        LoadBytes(damaged);
        EXPECT_EQ(KeyTable(), played) << d.what;
        EXPECT_EQ(g_RunRoom->speed, 7) << d.what;
        EXPECT_NE(recorder.Debug().find("WARNING: Game load failed, damaged virtual keys"), std::string::npos)
            << d.what;
    }
    for (size_t cut : {section + 4, section + 8 + kSlotBytes + 1, bytes.size() - 1}) {
        LoadBytes(bytes.substr(0, cut));
        EXPECT_EQ(KeyTable(), played) << "cut to " << cut;
        EXPECT_EQ(g_RunRoom->speed, 7) << "cut to " << cut;
    }

    io_test::Recorder recorder;
    Call("game_load", {S("keys.sav")});
    Frames(1);
    EXPECT_EQ(KeyTable(), saved) << recorder.Debug();
    EXPECT_NE(g_RunRoom->speed, 7);
}

} // namespace
