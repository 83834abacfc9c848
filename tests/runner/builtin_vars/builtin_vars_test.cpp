// Builtin variables: the registration order that fixes every id, the value
// conversions, the instance rows with their coupled setters and the
// game-wide rows over a fake running room.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/object/instance.h"
#include "engine/core/object/script.h"
#include "engine/core/object/variables.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/console.h"
#include "engine/core/system/error_report.h"
#include "engine/core/value/ref_array.h"
#include "engine/ds/utf8.h"
#include "engine/runner/base/game_speed.h"
#include "engine/runner/base/game_vars.h"
#include "engine/runner/builtin_vars/builtin_vars.h"
#include "engine/runner/builtin_vars/builtin_vars_convert.h"
#include "engine/runner/instances/deferred_changes.h"
#include "engine/runner/resources/resource_libraries.h"
#include "engine/runner/rooms/room.h"
#include "platform/dialog.h"
#include "tests/runner/support/event_test_world.h"

namespace {

// ---- Registration order ------------------------------------------------------------------

struct RowSpec {
    const char* name;
    // Also says whether the row must have a setter; a read-only row has to leave it null.
    bool writable;
};

// Every row in registration order: the position is the variable id.
const RowSpec kRows[] = {
    {"x", true},
    {"y", true},
    {"xprevious", true},
    {"yprevious", true},
    {"xstart", true},
    {"ystart", true},
    {"hspeed", true},
    {"vspeed", true},
    {"direction", true},
    {"speed", true},
    {"friction", true},
    {"gravity", true},
    {"gravity_direction", true},
    {"in_collision_tree", false},
    {"object_index", false},
    {"id", false},
    {"alarm", true},
    {"solid", true},
    {"visible", true},
    {"persistent", true},
    {"depth", true},
    {"bbox_left", false},
    {"bbox_right", false},
    {"bbox_top", false},
    {"bbox_bottom", false},
    {"sprite_index", true},
    {"image_index", true},
    {"image_single", true},
    {"image_number", false},
    {"sprite_width", false},
    {"sprite_height", false},
    {"sprite_xoffset", false},
    {"sprite_yoffset", false},
    {"image_xscale", true},
    {"image_yscale", true},
    {"image_angle", true},
    {"image_alpha", true},
    {"image_blend", true},
    {"image_speed", true},
    {"mask_index", true},
    {"path_index", false},
    {"path_position", true},
    {"path_positionprevious", true},
    {"path_speed", true},
    {"path_scale", true},
    {"path_orientation", true},
    {"path_endaction", true},
    {"timeline_index", true},
    {"timeline_position", true},
    {"timeline_speed", true},
    {"timeline_running", true},
    {"timeline_loop", true},
    {"async_load", false},
    {"event_data", false},
    {"iap_data", false},
    {"phy_rotation", true},
    {"phy_position_x", true},
    {"phy_position_y", true},
    {"phy_position_xprevious", false},
    {"phy_position_yprevious", false},
    {"phy_angular_velocity", true},
    {"phy_linear_velocity_x", true},
    {"phy_linear_velocity_y", true},
    {"phy_speed_x", true},
    {"phy_speed_y", true},
    {"phy_speed", false},
    {"phy_angular_damping", true},
    {"phy_linear_damping", true},
    {"phy_bullet", true},
    {"phy_fixed_rotation", true},
    {"phy_active", true},
    {"phy_sleeping", false},
    {"phy_dynamic", false},
    {"phy_kinematic", false},
    {"phy_mass", false},
    {"phy_inertia", false},
    {"phy_com_x", false},
    {"phy_com_y", false},
    {"phy_collision_points", false},
    {"phy_collision_x", false},
    {"phy_collision_y", false},
    {"phy_col_normal_x", false},
    {"phy_col_normal_y", false},
    {"display_aa", false},
    {"delta_time", false},
    {"webgl_enabled", false},
    {"layer", true},
    // The game-wide group.
    {"argument_relative", false},
    {"argument", true},
    {"argument0", true},
    {"argument1", true},
    {"argument2", true},
    {"argument3", true},
    {"argument4", true},
    {"argument5", true},
    {"argument6", true},
    {"argument7", true},
    {"argument8", true},
    {"argument9", true},
    {"argument10", true},
    {"argument11", true},
    {"argument12", true},
    {"argument13", true},
    {"argument14", true},
    {"argument15", true},
    {"argument_count", false},
    {"debug_mode", false},
    {"pointer_invalid", false},
    {"pointer_null", false},
    {"undefined", false},
    {"NaN", false},
    {"infinity", false},
    {"room", true},
    {"room_first", false},
    {"room_last", false},
    {"transition_kind", true},
    {"transition_steps", true},
    {"score", true},
    {"lives", true},
    {"health", true},
    {"game_id", false},
    {"game_guid", false},
    {"game_display_name", false},
    {"game_project_name", false},
    {"game_save_id", false},
    {"working_directory", false},
    {"temp_directory", false},
    {"program_directory", false},
    {"instance_count", false},
    {"instance_id", false},
    {"room_width", true},
    {"room_height", true},
    {"room_caption", true},
    {"room_speed", true},
    {"room_persistent", true},
    {"background_color", true},
    {"background_showcolor", true},
    {"background_colour", true},
    {"background_showcolour", true},
    {"background_visible", true},
    {"background_foreground", true},
    {"background_index", true},
    {"background_x", true},
    {"background_y", true},
    {"background_width", false},
    {"background_height", false},
    {"background_htiled", true},
    {"background_vtiled", true},
    {"background_xscale", true},
    {"background_yscale", true},
    {"background_hspeed", true},
    {"background_vspeed", true},
    {"background_blend", true},
    {"background_alpha", true},
    {"view_enabled", true},
    {"view_current", false},
    {"view_visible", true},
    {"view_xview", true},
    {"view_yview", true},
    {"view_wview", true},
    {"view_hview", true},
    {"view_xport", true},
    {"view_yport", true},
    {"view_wport", true},
    {"view_hport", true},
    {"view_angle", true},
    {"view_hborder", true},
    {"view_vborder", true},
    {"view_hspeed", true},
    {"view_vspeed", true},
    {"view_object", true},
    {"view_surface_id", true},
    {"view_camera", true},
    {"mouse_x", false},
    {"mouse_y", false},
    {"mouse_button", true},
    {"mouse_lastbutton", true},
    {"keyboard_key", true},
    {"keyboard_lastkey", true},
    {"keyboard_lastchar", true},
    {"keyboard_string", true},
    {"cursor_sprite", true},
    {"show_score", true},
    {"show_lives", true},
    {"show_health", true},
    {"caption_score", true},
    {"caption_lives", true},
    {"caption_health", true},
    {"fps", false},
    {"fps_real", false},
    {"current_time", false},
    {"current_year", false},
    {"current_month", false},
    {"current_day", false},
    {"current_weekday", false},
    {"current_hour", false},
    {"current_minute", false},
    {"current_second", false},
    {"event_type", false},
    {"event_number", false},
    {"event_object", false},
    {"event_action", false},
    {"secure_mode", false},
    {"error_occurred", true},
    {"error_last", true},
    {"application_surface", false},
    {"font_texture_page_size", true},
    {"os_type", false},
    {"os_device", false},
    {"os_version", false},
    {"os_browser", false},
    {"browser_width", false},
    {"browser_height", false},
};
// The ids 0 to 86 are instance rows, and 87 is the first game-wide row. A row added before "layer"
// raises this number and shifts the id of each row after it.
constexpr int32_t kInstanceRowCount = 87; // x .. layer

TEST(BuiltinVariableRegistration, IdsFollowTheRegistrationOrder) {
    Variable_BuiltIn_Init();
    // An assertion that stops the test, because the loop below would otherwise look up ids that
    // the table may not hold.
    ASSERT_EQ(Variable_BuiltIn_Count(), int32_t(std::size(kRows)));
    for (int32_t id = 0; id < int32_t(std::size(kRows)); ++id) {
        SCOPED_TRACE(kRows[id].name);
        // Checked in both directions, name to id here and id to name below, so a swapped pair or a
        // repeated name shows up at its own row.
        EXPECT_EQ(Variable_BuiltIn_Find(kRows[id].name), id);
        const BuiltinVariableEntry* row = Variable_BuiltIn_Entry(id);
        ASSERT_NE(row, nullptr);
        EXPECT_STREQ(row->name, kRows[id].name);
        EXPECT_NE(row->getter, nullptr);
        EXPECT_EQ(row->writable != 0, kRows[id].writable);
        EXPECT_EQ(row->setter != nullptr, kRows[id].writable);
    }
    EXPECT_EQ(Variable_BuiltIn_InstanceBoundary(), kInstanceRowCount);
    EXPECT_STREQ(Variable_BuiltIn_Name(kInstanceRowCount), "argument_relative");
    Variable_BuiltIn_Free();
}

TEST(BuiltinVariableRegistration, ASecondInitStartsFromAnEmptyTable) {
    Variable_BuiltIn_Init();
    Variable_BuiltIn_Init();
    // If the second call appended to the table instead of restarting it, the count would be twice
    // as high.
    EXPECT_EQ(Variable_BuiltIn_Count(), int32_t(std::size(kRows)));
    EXPECT_EQ(Variable_BuiltIn_Find("x"), 0);
    Variable_BuiltIn_Free();
}

// ---- Conversions -----------------------------------------------------------------------------

TEST(BuiltinVariableConversion, RoundingFlagsAndFloorFollowTheirRules) {
    struct Case {
        double value;
        // The first two round halves to the even neighbour, and float_rounded narrows to single
        // precision before it does. The last two differ below zero: -0.5 floors to -1 but
        // truncates to 0.
        int32_t rounded, float_rounded, floor, truncated;
        // Both flags match a test on the rounded value, not the raw one: 0.5 rounds to 0 and is
        // false for both, 0.6 rounds to 1 and is true. They part on negatives, as -1 is nonzero
        // but not at least 1.
        bool nonzero, at_least_1;
    };
    const double nan = std::nan("");
    // NaN and 3e9, which is above the largest int32_t, 2147483647, fix the results for values that
    // do not fit: the rounding conversions give 0, the other two INT32_MIN.
    const Case cases[] = {
        {2.5, 2, 2, 2, 2, true, true},
        {3.5, 4, 4, 3, 3, true, true},
        {-2.5, -2, -2, -3, -2, true, false},
        {0.5, 0, 0, 0, 0, false, false},
        {0.6, 1, 1, 0, 0, true, true},
        {-1, -1, -1, -1, -1, true, false},
        {-0.5, 0, 0, -1, 0, false, false},
        {2.9, 3, 3, 2, 2, true, true},
        {nan, 0, 0, INT32_MIN, INT32_MIN, false, false},
        {3e9, 0, 0, INT32_MIN, INT32_MIN, false, false},
        // Single precision first: 2.5000001 narrows to 2.5, which rounds to 2.
        {2.5000001, 3, 2, 2, 2, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const RValue v(c.value);
        EXPECT_EQ(BV_Rounded(&v), c.rounded);
        EXPECT_EQ(BV_FloatRounded(&v), c.float_rounded);
        EXPECT_EQ(BV_Floor(&v), c.floor);
        EXPECT_EQ(BV_Truncated(&v), c.truncated);
        EXPECT_EQ(BV_FlagNonzero(&v), c.nonzero);
        EXPECT_EQ(BV_FlagAtLeast1(&v), c.at_least_1);
    }
    RValue text;
    // The text converts to 7.5, a tie whose even neighbour is 8, so the same rounding rule applies
    // after the conversion.
    RValue_SetString(&text, "7.5");
    EXPECT_EQ(BV_Rounded(&text), 8) << "other kinds go through the value-to-real conversion";
    RValue_Free(&text);
}

TEST(BuiltinVariableConversion, Utf8FirstCodePointStopsAtTheEnd) {
    EXPECT_EQ(Utf8_FirstCodePoint(""), 0u);
    EXPECT_EQ(Utf8_FirstCodePoint("abc"), uint32_t('a'));
    // Two bytes join into one code: the low 5 bits of C3 are 3, the low 6 bits of A9 are 0x29, and
    // 3 * 64 + 0x29 is 0xE9. The characters that follow are ignored.
    EXPECT_EQ(Utf8_FirstCodePoint("\xC3\xA9t\xC3\xA9"), 0xE9u);
    EXPECT_EQ(Utf8_FirstCodePoint("\xF0\x9F\x98\x80"), 0x1F600u);
    // E2 announces three bytes but the string ends after two, so decoding must stop at the
    // terminator and not read past it.
    EXPECT_EQ(Utf8_FirstCodePoint("\xE2\x82"), 0xE2u) << "a cut sequence gives its lead byte";
    // One code for each encoded length from one to four bytes, sent through the encoder and back.
    for (uint32_t code : {0x41u, 0xE9u, 0x20ACu, 0x1F600u})
        EXPECT_EQ(Utf8_FirstCodePoint(Utf8_Encode(code).c_str()), code);
}

// ---- Rows ------------------------------------------------------------------------------------

RValue RealValue(double d) {
    return RValue(d);
}
// The result holds a string that must be released with RValue_Free. Set() does that for values
// passed to it; values kept in a local need their own call.
RValue Text(const char* text) {
    RValue v;
    RValue_SetString(&v, text);
    return v;
}

// Reads and writes rows through the table, as scripts reach them, with
// consoles in memory and dialogs suppressed.
class BuiltinVariableTest : public ::testing::Test {
  protected:
    // The consoles are redirected before the tables are built, so output from there on lands in
    // memory. The object has to exist before an instance of it can be placed.
    void SetUp() override {
        platform::Dialog_SetSuppressed(true);
        g_Headless = true;
        // Saved as output, debug, loader. TearDown restores by position, so both places must keep
        // this order.
        m_saved = {g_OutputConsole, g_DebugConsole, g_LoaderConsole};
        g_OutputConsole = &m_output;
        g_DebugConsole = &m_debug;
        g_LoaderConsole = &m_loader;
        Variable_Init(8, 8);
        Variable_BuiltIn_Init();
        DeferredChanges_Reset();
        world.AddObject(0)->name = "oThing";
        self = world.Place(0);
    }
    // The real consoles must be back before the fixture is destroyed, since the globals point at
    // its members until then. Hooks, script arguments and the error state are process-wide too,
    // and a leftover abort flag or message would be seen by the next test.
    void TearDown() override {
        DeferredChanges_Reset();
        g_OutputConsole = m_saved[0];
        g_DebugConsole = m_saved[1];
        g_LoaderConsole = m_saved[2];
        g_InstanceVariableHooks = {};
        g_GameVariableHooks = {};
        ResourceLibraries_Reset();
        g_ScriptArguments = nullptr;
        g_ScriptArgumentCount = 0;
        g_Version2Mode = false;
        g_ExitCode = 0;
        g_NewRoom = kRoomChangeNone;
        g_Headless = false;
        Error_ClearAborting();
        Error_SetLastMessage("");
        g_ErrorOccurred = false;
        Variable_BuiltIn_Free();
        Variable_FreeNames();
        platform::Dialog_SetSuppressed(false);
    }

    // Looks the row up by name on each call, so these tests do not depend on the ids.
    static const BuiltinVariableEntry* Row(const char* name) {
        const BuiltinVariableEntry* row = Variable_BuiltIn_Entry(Variable_BuiltIn_Find(name));
        EXPECT_NE(row, nullptr) << name;
        return row;
    }
    // A default argument cannot name a member, so null stands for `self`. The result starts as
    // unset, which keeps a getter that writes nothing apart from one that stores undefined or a
    // number. The getter must also report success.
    RValue Get(const char* name, int32_t index = ARRAY_INDEX_NONE, CInstance* on = nullptr) {
        RValue result;
        RValue_SetUnset(&result);
        EXPECT_TRUE(Row(name)->getter(on != nullptr ? on : self, index, &result));
        return result;
    }
    // Takes the number without checking the kind, so it suits numeric rows only. Use Get() where
    // the kind matters and TextOf() for strings.
    double Read(const char* name, int32_t index = ARRAY_INDEX_NONE) { return Get(name, index).real; }
    std::string TextOf(const char* name) {
        RValue value = Get(name);
        EXPECT_EQ(value.Kind(), VALUE_STRING) << name;
        const char* text = RValue_GetRefString(&value);
        // Copied before the value is freed, because the characters belong to the value.
        std::string copy = text != nullptr ? text : "";
        RValue_Free(&value);
        return copy;
    }
    // Takes over the value and frees it once the setter returns. A setter that stores a string
    // must therefore hold its own copy or reference. The setter's answer is passed on, since some
    // rows refuse a write.
    bool Set(const char* name, RValue value, int32_t index = ARRAY_INDEX_NONE, CInstance* on = nullptr) {
        const bool ok = Row(name)->setter(on != nullptr ? on : self, index, &value);
        RValue_Free(&value);
        return ok;
    }
    // Lets tests pass plain numbers. An int argument also lands here, as a standard conversion to
    // double ranks above building an RValue. It has no instance parameter, so writes to another
    // instance go through RealValue().
    bool Set(const char* name, double value, int32_t index = ARRAY_INDEX_NONE) {
        return Set(name, RealValue(value), index);
    }
    std::string Debug() const { return std::string(m_debug.Text(), m_debug.Length()); }

    events_test::World world;
    // The instance that Get() and Set() use when none is given; SetUp places it from object 0.
    CInstance* self = nullptr;

  private:
    TErrStreamConsole m_output, m_debug, m_loader;
    std::vector<tagIConsole*> m_saved;
};

TEST_F(BuiltinVariableTest, MotionRowsCoupleThroughTheInstance) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, double>> writes;
        std::vector<std::pair<const char*, double>> reads;
    };
    // Directions are degrees counter-clockwise while y grows downwards, so 90 means a negative
    // vspeed and a vspeed of 3 points to 270. 450 is stored as 450 - 360 = 90, and the components
    // 3 and -4 give a speed of sqrt(9 + 16) = 5. The zero hspeed along 90 needs snapping, because
    // the computed cosine of 90 degrees is not exactly 0.
    const Case cases[] = {
        {"450 is stored as its remainder",
         {{"speed", 2}, {"direction", 450}},
         {{"direction", 90}, {"vspeed", -2}}},
        {"a negative direction keeps its sign", {{"direction", -90}}, {{"direction", -90}}},
        {"hspeed of a still instance", {{"hspeed", 3}}, {{"speed", 3}, {"direction", 0}}},
        {"vspeed of a still instance", {{"vspeed", 3}}, {{"speed", 3}, {"direction", 270}}},
        {"upward vspeed", {{"vspeed", -2}}, {{"direction", 90}, {"hspeed", 0}}},
        {"speed along 90 snaps hspeed", {{"direction", 90}, {"speed", 5}}, {{"hspeed", 0}, {"vspeed", -5}}},
        {"3-4-5", {{"hspeed", 3}, {"vspeed", -4}}, {{"speed", 5}}},
        {"friction and gravity stay plain",
         {{"friction", 0.5}, {"gravity", 2}},
         {{"speed", 0}, {"direction", 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh instance per row, since each write recomputes other fields and would carry over
        // into the next row.
        CInstance* i = world.Place(0);
        for (const auto& [name, value] : c.writes)
            ASSERT_TRUE(Set(name, RealValue(value), ARRAY_INDEX_NONE, i));
        for (const auto& [name, value] : c.reads)
            EXPECT_EQ(Get(name, ARRAY_INDEX_NONE, i).real, value) << name;
    }
}

TEST_F(BuiltinVariableTest, EqualHspeedSkipsTheRecomputationButDirectionNeverDoes) {
    Set("hspeed", 3);
    self->speed = 7; // a stale pair shows whether anything was recomputed
    // The same value again must return early: a recomputation would set speed back to 3 and wipe
    // out the 7.
    Set("hspeed", 3);
    EXPECT_EQ(Read("speed"), 7);
    // Speed 7 along direction 0 gives hspeed 7 where it was 3, so the components were rebuilt from
    // speed and direction.
    Set("direction", Read("direction"));
    EXPECT_EQ(Read("hspeed"), 7) << "assigning direction its own value recomputes the components";
}

TEST_F(BuiltinVariableTest, AlarmIndexIsClampedAndTheValueFloored) {
    struct Case {
        int32_t index;
        double value;
        int32_t alarm;
        int32_t stored;
    };
    // Valid indexes are 0 to 11, and a missing or outside index means alarm 0. Flooring shows on
    // the negative value: -0.5 becomes -1, where truncation would give 0.
    const Case cases[] = {
        {ARRAY_INDEX_NONE, 30, 0, 30},
        {12, 5, 0, 5},
        {-1, 6, 0, 6},
        {3, 2.9, 3, 2},
        {3, -0.5, 3, -1},
        {11, 4, 11, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "index " << c.index << " value " << c.value);
        CInstance* i = world.Place(0);
        ASSERT_TRUE(Set("alarm", RealValue(c.value), c.index, i));
        EXPECT_EQ(i->alarm[c.alarm], c.stored);
        EXPECT_EQ(Get("alarm", c.index, i).real, c.stored);
    }
    self->alarm[0] = 9;
    EXPECT_EQ(Read("alarm", 40), 9) << "reads outside 0..11 read alarm 0";
}

TEST_F(BuiltinVariableTest, FlagRowsUseTheirOwnTruthRule) {
    struct Case {
        const char* row;
        double value;
        double reads;
    };
    // visible, persistent and solid are on when the rounded value is not 0, so -1 turns them on.
    // The timeline flags need at least 1 after rounding, so -1 turns them off. 0.5 rounds to the
    // even 0 and is off under both rules.
    const Case cases[] = {
        {"visible", 0.5, 0},
        {"visible", -1, 1},
        {"persistent", 0.4, 0},
        {"persistent", 2, 1},
        {"solid", -1, 1},
        {"solid", 0.5, 0},
        {"timeline_running", -1, 0},
        {"timeline_running", 0.6, 1},
        {"timeline_loop", 0.5, 0},
        {"timeline_loop", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.row << " = " << c.value);
        CInstance* i = world.Place(0);
        ASSERT_TRUE(Set(c.row, RealValue(c.value), ARRAY_INDEX_NONE, i));
        EXPECT_EQ(Get(c.row, ARRAY_INDEX_NONE, i).real, c.reads);
    }
}

TEST_F(BuiltinVariableTest, SolidOffLeavesTheIndexOnlyForCollisionObjects) {
    // Static because the hook below is a lambda without captures and can only reach variables that
    // need none.
    static int removals = 0;
    removals = 0;
    g_InstanceHooks.remove_from_spatial_index = [](CInstance*) { ++removals; };
    CObject* collider = world.AddObject(1);
    collider->name = "oCollider";
    // The one setting that matters here between the two objects, so the difference between their
    // instances in the count below comes from it.
    collider->flags = 0x20;
    CInstance* plain = world.Place(0);
    CInstance* indexed = world.Place(1);
    // Cleared again after placing, so that only the writes to solid are counted.
    removals = 0;
    Set("solid", RealValue(0), ARRAY_INDEX_NONE, plain);
    Set("solid", RealValue(0), ARRAY_INDEX_NONE, indexed);
    // Two identical writes but a single removal: whether an instance is taken out of the index
    // depends on its object, not on the write alone.
    EXPECT_EQ(removals, 1);
    // While the index holds every instance, turning solid off must not take one out, so the count
    // stays at 1.
    g_SpatialIndex.holds_every_instance = true;
    Set("solid", RealValue(0), ARRAY_INDEX_NONE, plain);
    EXPECT_EQ(removals, 1);
    // Put back by hand, like the hook at the end of the test, because TearDown does not touch
    // either of them.
    g_SpatialIndex = {};
    Set("solid", RealValue(1), ARRAY_INDEX_NONE, plain);
    // Turning solid on must also mark the bounding box dirty, so both bits are checked in one
    // mask.
    EXPECT_EQ(plain->instance_flags & (kInstanceSolid | kInstanceBBoxDirty),
              kInstanceSolid | kInstanceBBoxDirty);
    g_InstanceHooks.remove_from_spatial_index = nullptr;
}

TEST_F(BuiltinVariableTest, ImageSingleStopsOrRestartsTheAnimation) {
    // A frame number of 0 or more freezes the animation there by setting the speed to 0; -1 starts
    // it again at speed 1.
    Set("image_single", 3);
    EXPECT_EQ(self->image_speed, 0.0f);
    EXPECT_EQ(Read("image_index"), 3);
    EXPECT_EQ(Read("image_single"), 3);
    Set("image_single", -1);
    EXPECT_EQ(self->image_speed, 1.0f);
    Set("image_speed", 0.5);
    // The value read is worked out from the speed and not stored: it is the frame while the speed
    // is 0, and -1 at other speeds such as this 0.5.
    EXPECT_EQ(Read("image_single"), -1);
}

TEST_F(BuiltinVariableTest, SimpleDrawFlagFollowsAlphaBlendAndScale) {
    // The flag is worked out when a draw row is written, so this first write brings it up to date
    // before the test relies on it.
    Set("image_alpha", 1);
    ASSERT_TRUE(self->instance_flags & kInstanceUntransformed);
    Set("image_alpha", 0.5);
    EXPECT_FALSE(self->instance_flags & kInstanceUntransformed);
    Set("image_xscale", 2);
    Set("image_alpha", 1);
    EXPECT_FALSE(self->instance_flags & kInstanceUntransformed) << "the scale is still not plain";
    Set("image_xscale", 1);
    EXPECT_TRUE(self->instance_flags & kInstanceUntransformed);
    // The flag holds only while alpha is 1, the scale is 1 and the blend is 0xFFFFFFFF, so a
    // changed blend alone is enough to clear it.
    Set("image_blend", 0xFF);
    EXPECT_FALSE(self->instance_flags & kInstanceUntransformed);
    // This is 0xFFFFFFFF, the plain blend. Read as a signed number it would come back as -1.
    Set("image_blend", 4294967295.0);
    EXPECT_EQ(Read("image_blend"), 4294967295.0) << "the colour reads back unsigned";
}

TEST_F(BuiltinVariableTest, PathAndTimelineRowsReadDefaultsUntilTheStateExists) {
    // The path and timeline fields live in a separate block that instances do without until a row
    // is written. Reads have to answer from fixed defaults and must not create it.
    EXPECT_EQ(self->path_timeline, nullptr);
    EXPECT_EQ(Read("path_index"), -1);
    EXPECT_EQ(Read("path_scale"), 0);
    EXPECT_EQ(Read("timeline_index"), -1);
    EXPECT_EQ(Read("timeline_speed"), -1);
    EXPECT_EQ(Read("timeline_position"), -1);
    EXPECT_EQ(self->path_timeline, nullptr) << "reads make no state";
    Set("timeline_position", 4);
    ASSERT_NE(self->path_timeline, nullptr);
    // The new block starts with timeline speed 1, whereas the default read without a block is -1.
    // The first write to one row therefore changes what another row reads.
    EXPECT_EQ(Read("timeline_speed"), 1);
    EXPECT_EQ(Read("timeline_position"), 4);
    // Path positions are clamped to 0..1, so 1.7 becomes 1 and the -3 below becomes 0.
    Set("path_position", 1.7);
    EXPECT_EQ(Read("path_position"), 1);
    Set("path_positionprevious", -3);
    EXPECT_EQ(Read("path_positionprevious"), 0);
    Set("path_endaction", 2.5);
    EXPECT_EQ(Read("path_endaction"), 2);
    // Rounded, not truncated: 3.6 gives 4.
    Set("timeline_index", 3.6);
    EXPECT_EQ(Read("timeline_index"), 4);
}

TEST_F(BuiltinVariableTest, DepthGoesOnTheChangeListOnlyWhenItChanges) {
    // Writing the value it already has must not queue the instance, which would ask for work with
    // nothing to change.
    Set("depth", self->depth);
    EXPECT_TRUE(g_DeferredChanges.depth.empty());
    // -20.25 is exact in single precision, so the comparison with the float field needs no
    // tolerance.
    Set("depth", -20.25);
    EXPECT_EQ(self->depth, -20.25f);
    ASSERT_EQ(g_DeferredChanges.depth.size(), 1u);
    EXPECT_EQ(g_DeferredChanges.depth[0], self);
}

TEST_F(BuiltinVariableTest, LayerNamesOnlyALayerOfTheRunningRoom) {
    static std::vector<int32_t> layers;
    // Layer 7 is the only one the hooks report as existing. The add and remove hooks merely flip
    // the on-layer bit, which is enough to follow the instance without real layers.
    layers = {7};
    InstanceVariableHooks& h = g_InstanceVariableHooks;
    h.layer_exists = [](int32_t id) { return std::find(layers.begin(), layers.end(), id) != layers.end(); };
    h.layer_is_script_layer = h.layer_exists;
    h.layer_remove_instance = [](CInstance* i) { i->instance_flags &= ~kInstanceOnLayer; };
    h.layer_add_instance = [](CInstance* i, int32_t) { i->instance_flags |= kInstanceOnLayer; };
    Set("layer", 7);
    EXPECT_EQ(Read("layer"), 7);
    // The fraction is dropped, so this asks for layer 9, which does not exist. The field keeps the
    // 9, but the row reads -1, so the field alone does not tell whether the instance is on a
    // layer.
    Set("layer", 9.8);
    EXPECT_EQ(self->layer, 9);
    EXPECT_EQ(Read("layer"), -1);
}

TEST_F(BuiltinVariableTest, SpriteMeasuresScaleWithTheInstance) {
    // A library that knows a single sprite, number 4, so that any other index takes the path for a
    // missing sprite.
    struct Sprites : SpriteLibrary {
        bool Exists(int32_t s) const override { return s == 4; }
        bool Describe(int32_t s, SpriteInfo* info) const override {
            if (s != 4) return false;
            info->width = 16;
            info->height = 10;
            info->xorigin = 8;
            info->yorigin = 3;
            return true;
        }
    } sprites;
    g_Sprites = &sprites;
    EXPECT_EQ(Read("sprite_width"), 0) << "no sprite";
    self->sprite_index = 4;
    // The negative scale keeps its sign in the results: 16 * -1.5 is -24 and the origin 8 * -1.5
    // is -12.
    self->image_xscale = -1.5f;
    self->image_yscale = 0.1f;
    EXPECT_EQ(Read("sprite_width"), -24);
    EXPECT_EQ(Read("sprite_xoffset"), -12);
    // 10 * 0.1f rounds to exactly 1 in single precision, while the product in double would be
    // about 1.0000000149. The expected value has to be computed in float and widened afterwards.
    EXPECT_EQ(Read("sprite_height"), double(10.0f * 0.1f)) << "the product is single precision";
    EXPECT_EQ(Read("sprite_yoffset"), double(3.0f * 0.1f));
}

TEST_F(BuiltinVariableTest, ArgumentRowsReadThePassedArgumentsOnly) {
    RValue passed[2] = {RealValue(10), Text("two")};
    // The rows work directly on this array, so the test can check writes by looking at its
    // elements.
    g_ScriptArguments = passed;
    g_ScriptArgumentCount = 2;
    EXPECT_EQ(Read("argument_count"), 2);
    EXPECT_EQ(Read("argument0"), 10);
    EXPECT_STREQ(RValue_GetRefString(&passed[1]), "two");
    EXPECT_EQ(Get("argument2").Kind(), VALUE_UNDEFINED) << "an argument not passed reads undefined quietly";
    EXPECT_EQ(TextOf("argument1"), "two");

    // The same missing argument read through the indexed row is reported, and fatally, unlike the
    // quiet read of argument2 above.
    Get("argument", 2);
    EXPECT_NE(Error_LastMessage().find("illegal access of argument, argument is not provided to script"),
              std::string::npos);
    EXPECT_TRUE(Error_IsAborting()) << "the report is fatal";
    // Cleared so that the writes below do not run with the abort flag still set.
    Error_ClearAborting();

    Set("argument1", 5);
    EXPECT_EQ(passed[1].real, 5);
    Set("argument", RealValue(6), 40);
    EXPECT_EQ(passed[0].real, 6) << "an index outside 0..15 writes argument 0";
    // The array has just two elements, so a write to argument 5 would land beyond its end; the
    // setter must compare with the count first.
    Set("argument5", 1);
    EXPECT_EQ(g_ScriptArgumentCount, 2) << "an argument that was not passed is not written";
    RValue_Free(&passed[0]);
    RValue_Free(&passed[1]);
}

TEST_F(BuiltinVariableTest, InstanceRowsOnTheGlobalObjectReadUndefined) {
    // Uses the global object if there is one and creates it otherwise, so the test does not depend
    // on what ran before it.
    CInstance* global = Instance_AsSelf(g_GlobalObject != nullptr ? g_GlobalObject : GlobalObject_Create(4));
    RValue x;
    RValue_SetUnset(&x);
    // The getter still succeeds. Reading an instance row here gives undefined and is not an error.
    ASSERT_TRUE(Row("x")->getter(global, ARRAY_INDEX_NONE, &x));
    EXPECT_EQ(x.Kind(), VALUE_UNDEFINED);
    RValue five(5.0);
    EXPECT_TRUE(Row("speed")->setter(global, ARRAY_INDEX_NONE, &five)) << "ignored, not refused";
}

TEST_F(BuiltinVariableTest, ForeignRowsForwardToTheirOwners) {
    // An empty slot treats the two directions differently: the read succeeds with undefined, the
    // write reports failure.
    EXPECT_EQ(Get("score").Kind(), VALUE_UNDEFINED) << "no owner yet";
    EXPECT_FALSE(Set("score", 5)) << "a write without an owner fails";
    static double score = 0;
    // The owner fills its slot with a getter and a setter, in that order. From then on the row
    // only forwards to them.
    g_ForeignVariables[int32_t(ForeignVariable::Score)] = {[](CInstance*, int32_t, RValue* r) {
                                                               RValue_SetReal(r, score);
                                                               return true;
                                                           },
                                                           [](CInstance*, int32_t, const RValue* v) {
                                                               score = v->real;
                                                               return true;
                                                           }};
    EXPECT_TRUE(Set("score", 12));
    EXPECT_EQ(Read("score"), 12);
    // Emptied by hand, because TearDown does not clear this table and the lambdas would stay in
    // use for later tests.
    g_ForeignVariables[int32_t(ForeignVariable::Score)] = {};
}

// ---- Game-wide rows ----------------------------------------------------------------------------

// The world's room is the running room; rooms 0 and 1 exist.
class GameVariableTest : public BuiltinVariableTest {
  protected:
    // The base comes first, since it prepares the tables and the world. The two added rooms are
    // what make numbers 0 and 1 valid targets for a room change.
    void SetUp() override {
        BuiltinVariableTest::SetUp();
        Room_Add();
        Room_Add();
        g_RunRoom = &rooms;
    }
    // Undoes SetUp in reverse order: the rooms go first, then the state of the base.
    void TearDown() override {
        Room_FreeAll();
        BuiltinVariableTest::TearDown();
    }
    // Despite its name, this is the single room inside the world, the one g_RunRoom points to. It
    // can be bound here because `world` belongs to the base class and is built earlier.
    CRoom& rooms = world.room;
};

TEST_F(GameVariableTest, RoomSpeedRefusesZeroAndTruncatesOutsideVersion2) {
    // The check and the stored value use different conversions. 0.4 is refused, and 0.6 passes but
    // is truncated to 0 when stored.
    EXPECT_FALSE(Set("room_speed", 0.4));
    EXPECT_NE(Error_LastMessage().find("Trying to set the room speed to a value <= 0."), std::string::npos);
    EXPECT_FALSE(Error_IsAborting()) << "the report is not fatal";
    EXPECT_EQ(rooms.speed, 30);
    EXPECT_TRUE(Set("room_speed", 0.6));
    EXPECT_EQ(rooms.speed, 0);

    g_Version2Mode = true;
    // The fraction survives in this mode, as 12.5 is read back whole, and the room's own speed
    // field keeps its 0.
    EXPECT_TRUE(Set("room_speed", 12.5));
    EXPECT_EQ(rooms.speed, 0) << "version 2 sets the game speed instead";
    EXPECT_EQ(Read("room_speed"), 12.5);
    // The game speed is kept outside the room and TearDown does not reset it, so it is put back
    // here.
    GameSpeed_SetFPS(0);
}

TEST_F(GameVariableTest, RoomWriteRequestsTheChangeOrFailsFatallyForAMissingRoom) {
    // A value other than 0, to show that a room request also clears the transition. The request
    // itself rounds 1.4 to room 1.
    g_TransitionKind = 5;
    Set("room", 1.4);
    EXPECT_EQ(g_NewRoom, 1);
    EXPECT_EQ(g_TransitionKind, 0);
    // Rooms 0 and 1 are the ones that exist, so 3 is missing. The pending change becomes the
    // relaunch request, and the report is fatal.
    Set("room", 3);
    EXPECT_EQ(g_NewRoom, kRoomChangeRelaunch);
    EXPECT_NE(Error_LastMessage().find("Unexisting room number: 3"), std::string::npos);
    EXPECT_TRUE(Error_IsAborting());
}

TEST_F(GameVariableTest, TransitionKindAlwaysFallsBackToZero) {
    Set("transition_kind", 3);
    EXPECT_EQ(Read("transition_kind"), 0);
    // The message goes to the debug console, which the fixture keeps in memory, so it can be
    // searched here.
    EXPECT_NE(Debug().find("BUG: Room transitions don't function well - setting to 0"), std::string::npos);
    Set("transition_steps", 40);
    EXPECT_EQ(Read("transition_steps"), 0);
}

TEST_F(GameVariableTest, SlotRowsClampTheirIndexToSlotZero) {
    static int cull_marks = 0;
    cull_marks = 0;
    g_GameVariableHooks.mark_cull_bounds_dirty = [] { ++cull_marks; };
    // Index 9 is outside the slots, so the write goes to slot 0 and is not refused. The last read
    // of this test, with no index at all, also gets slot 0 and its 40.
    Set("view_xview", RealValue(40), 9);
    EXPECT_EQ(rooms.views[0].xview, 40.0f);
    // Port sizes are whole numbers, so 320.5 is stored as 320, while the view position above is a
    // float.
    Set("view_wport", RealValue(320.5), 2);
    EXPECT_EQ(rooms.views[2].wport, 320);
    Set("view_hborder", RealValue(8), 2);
    EXPECT_EQ(cull_marks, 2) << "view and port rows mark the cull bounds, the others do not";
    Set("background_x", RealValue(12.5), -1);
    EXPECT_EQ(rooms.backgrounds[0].x, 12.5f);
    // Index 7 is still a valid slot and is not moved to 0. The value 0.5 counts as off.
    Set("background_visible", RealValue(0.5), 7);
    EXPECT_EQ(rooms.backgrounds[7].visible, 0);
    EXPECT_EQ(Read("view_xview", ARRAY_INDEX_NONE), 40);
}

TEST_F(GameVariableTest, ColoursReadSignedInSlotsAndUnsignedForTheRoom) {
    rooms.backgrounds[0].blend = 0xFFFFFFFF;
    rooms.colour = 0xFFFFFFFF;
    // The same 32 bits, read as signed here and as unsigned for the room colour. Both spellings of
    // the colour row share one field.
    EXPECT_EQ(Read("background_blend"), -1);
    EXPECT_EQ(Read("background_colour"), 4294967295.0);
    EXPECT_EQ(Read("background_color"), 4294967295.0);
    Set("background_color", 255);
    EXPECT_EQ(rooms.colour, 255u);
}

TEST_F(GameVariableTest, InstanceIdWalksTheActiveList) {
    CInstance* second = world.Place(0);
    EXPECT_EQ(Read("instance_count"), 2);
    // Instances come in the order they were placed. Valid indexes end at instance_count - 1, so
    // with two instances both 2 and -1 give -4.
    EXPECT_EQ(Read("instance_id", 0), self->id);
    EXPECT_EQ(Read("instance_id", 1), second->id);
    EXPECT_EQ(Read("instance_id", 2), -4) << "index instance_count is noone";
    EXPECT_EQ(Read("instance_id", -1), -4);
}

TEST_F(GameVariableTest, RoomCaptionTakesStringsOnly) {
    // Set() frees this text right after the write, so reading the caption back also shows that the
    // room holds its own string.
    Set("room_caption", Text("Snow"));
    EXPECT_STREQ(TextOf("room_caption").c_str(), "Snow");
    // A number is not turned into text; it removes the caption and leaves a null pointer.
    Set("room_caption", 4);
    EXPECT_EQ(rooms.caption, nullptr);
}

TEST_F(GameVariableTest, KeyboardRowsPassCharactersAndCutTheString) {
    // The hooks are lambdas without captures, so what they record has to be static.
    static std::string typed;
    static int32_t last_char = 0;
    g_GameVariableHooks.set_keyboard_string = [](const std::string& t) { typed = t; };
    g_GameVariableHooks.keyboard_string = [] { return typed; };
    g_GameVariableHooks.set_last_char = [](int32_t c) { last_char = c; };
    g_GameVariableHooks.last_char = [] { return uint32_t(last_char); };

    std::string long_text;
    for (int i = 0; i < 2000; ++i)
        long_text += "\xC3\xA9"; // two bytes per character
    Set("keyboard_string", Text(long_text.c_str()));
    // 2000 characters of two bytes each are cut to 1024 characters, which is 2048 bytes. The limit
    // counts characters, so no sequence is split.
    EXPECT_EQ(typed.size(), 2048u) << "1024 characters kept";
    Set("keyboard_string", 3);
    EXPECT_EQ(typed, "") << "another kind empties it";

    Set("keyboard_lastchar", Text("\xE2\x82\xAC!"));
    // The first byte, 0xE2, is 226, and as a signed char that is 226 - 256 = -30. The row takes
    // one byte and does not decode the whole character.
    EXPECT_EQ(last_char, -30) << "the first byte as a signed char";
    Set("keyboard_lastchar", Text("A"));
    EXPECT_STREQ(TextOf("keyboard_lastchar").c_str(), "A");
    Set("keyboard_lastchar", Text(""));
    EXPECT_EQ(last_char, 0);
    // The last character is 0 from the empty text before, so a number taken as a character code
    // would show up as 65.
    Set("keyboard_lastchar", 65);
    EXPECT_EQ(last_char, 0) << "a number changes nothing";
}

TEST_F(GameVariableTest, ConstantsAndErrorRows) {
    const RValue nan = Get("NaN");
    uint64_t bits;
    // A NaN never equals itself, so its exact bit pattern, sign bit included, is compared as an
    // integer copied out with memcpy.
    std::memcpy(&bits, &nan.real, sizeof bits);
    EXPECT_EQ(bits, 0xFFF8000000000000ull);
    EXPECT_TRUE(std::isinf(Read("infinity")));
    EXPECT_EQ(Get("undefined").Kind(), VALUE_UNDEFINED);
    // Only the low 32 bits are set. On a 64-bit platform this is not the same pointer as one made
    // from -1.
    EXPECT_EQ(Get("pointer_invalid").ptr, reinterpret_cast<void*>(uintptr_t{0xFFFFFFFF}));
    EXPECT_EQ(Read("webgl_enabled"), 1);
    EXPECT_EQ(Read("iap_data"), -1);

    // This flag turns on from 0.5 upwards, unlike visible, where 0.5 rounds to 0 and means off.
    Set("error_occurred", 0.5);
    EXPECT_EQ(Read("error_occurred"), 1);
    Set("error_occurred", 0.49);
    EXPECT_EQ(Read("error_occurred"), 0);
    Set("error_last", Text("bad thing"));
    EXPECT_STREQ(TextOf("error_last").c_str(), "bad thing");
}

TEST_F(GameVariableTest, WorkingDirectoryIsTheGameFilesFolder) {
    struct Case {
        const char* game_file;
        const char* directory;
    };
    // The folder is cut after the last separator and keeps it, whichever of the two slashes it is.
    // A backslash further left stays part of the name, and a path without a separator gives an
    // empty folder.
    const Case cases[] = {
        {"C:/games/x/data.win", "C:/games/x/"},
        {"C:\\games\\x\\data.win", "C:\\games\\x\\"},
        {"/home/p/game\\odd/data.win", "/home/p/game\\odd/"},
        {"data.win", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.game_file);
        // Needed on each pass: only the first Init after a reset takes effect, so later rows would
        // otherwise see the first row's folder.
        WorkingDirectory_Reset();
        WorkingDirectory_Init(c.game_file);
        WorkingDirectory_Init("/elsewhere/data.win");
        EXPECT_EQ(WorkingDirectory_Get(), c.directory) << "only the first call counts";
        EXPECT_STREQ(TextOf("working_directory").c_str(), c.directory);
    }
    WorkingDirectory_Reset();
    RValue path;
    // A path without a closing slash gets one, so a file name can be appended to it directly.
    RValue_SetDirectoryPath(&path, "/tmp/x");
    EXPECT_STREQ(RValue_GetRefString(&path), "/tmp/x/");
    RValue_Free(&path);
}

} // namespace
