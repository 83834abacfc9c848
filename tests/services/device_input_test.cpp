// Virtual keys, clickables and device input queries as a game calls them,
// in a real run: the table of 128 keys, bad handles, each device's buttons
// and window position, and the window-to-GUI mapping.
#include <gtest/gtest.h>

#include "engine/core/builtins/builtin_rows.h"
#include "engine/core/system/error_report.h"
#include "engine/gfx/base/matrix4.h"
#include "engine/input/state/input_state.h"
#include "engine/layers/drawing/draw_pipeline.h"
#include "engine/services/device_input/device_input_builtins.h"
#include "engine/services/device_input/virtual_keys.h"
#include "tests/io/support/io_game.h"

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
        for (double handle : {0.0, 129.0}) {
            Error_SetLastMessage("");
            Call(builtin, {N(handle)});
            EXPECT_NE(Error_LastMessage().find("Illegal virtual key handle"), std::string::npos) << builtin << handle;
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

} // namespace
