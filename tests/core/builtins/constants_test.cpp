/*
 * Checks the table of named constants: which builtin rows start-up registers under the mode
 * switches, how names are looked up, and how a game's own names are trimmed, checked and defined.
 * Start-up reads global switches and hooks, so a test sets these first, then fills the table and
 * queries it. The fixture empties the table before and after each test and restores the globals,
 * which lets tests rely on exact counts.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/builtins/constants.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "platform/dialog.h"

namespace {

class ConstantsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // With dialogs suppressed, an invalid name does not stop the run for a user's answer; the
        // last test reads the message from stderr instead.
        platform::Dialog_SetSuppressed(true);
        // Tests overwrite single hooks, so the whole structure is saved by value and put back in
        // TearDown.
        m_hooks = g_RunnerHooks;
        Code_Constant_Free();
    }
    void TearDown() override {
        Code_Constant_Free();
        g_RunnerHooks = m_hooks;
        g_Version2Mode = false;
        g_SteamMode = false;
        platform::Dialog_SetSuppressed(false);
    }
    static double Found(const char* name) {
        RValue v;
        EXPECT_TRUE(Code_Constant_Find(name, &v)) << name;
        EXPECT_EQ(v.Kind(), VALUE_REAL) << name;
        return v.real;
    }
    // A miss must also set the value to -1. That number alone does not prove a miss, since the
    // constant self is -1 too, so callers have to look at the returned flag.
    static bool Known(const char* name) {
        RValue v;
        bool found = Code_Constant_Find(name, &v);
        if (!found) {
            EXPECT_EQ(v.real, -1.0);
        }
        return found;
    }
    RunnerHooks m_hooks;
};

TEST(ConstantRows, TableHoldsEveryBuiltinRowWithUniqueNames) {
    EXPECT_EQ(kBuiltinConstantRowCount, 502u);
    for (size_t i = 0; i < kBuiltinConstantRowCount; ++i) {
        EXPECT_TRUE(Code_Constant_IsValidName(kBuiltinConstantRows[i].name)) << kBuiltinConstantRows[i].name;
        // Comparing with earlier rows only covers each pair once. The comparison is
        // case-sensitive, so names that differ just in case would pass.
        for (size_t j = 0; j < i; ++j)
            EXPECT_STRNE(kBuiltinConstantRows[i].name, kBuiltinConstantRows[j].name);
    }
}

TEST_F(ConstantsTest, FirstStartRegistersWhatTheSwitchesAllow) {
    Code_Constant_Init();
    EXPECT_EQ(Code_Constant_Count(), 467) << "502 rows less the 35 of format 2";
    struct Case {
        const char* name;
        double value;
    } cases[] = {
        {"vk_left", 37},
        {"vk_ralt", 165},
        {"self", -1},
        {"local", -7},
        {"c_orange", 4235519},
        {"c_silver", 12632256},
        {"bm_src_alpha_sat", 11},
        {"ev_clean_up", 12},
        {"os_psp", 2},
        {"dll_stdcall", 1},
        {"gp_axisrv", 32788},
        {"ev_mouse_wheel_down", 61},
        {"buffer_surface_copy", 0},
        {"ugc_match_ControllerBindings", 11},
        {"pi", static_cast<double>(3.14159265358979f)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Found(c.name), c.value) << c.name;
    // ev_pre_create appears only with the version 2 switch, as the next test shows. ev_cleanup is
    // absent because the table spells it ev_clean_up.
    for (const char* absent : {"ev_pre_create", "tf_linear", "ev_gesture_tap", "ev_cleanup"})
        EXPECT_FALSE(Known(absent)) << absent;
}

TEST_F(ConstantsTest, VersionTwoAndSteamSwitchTheirRows) {
    // Both switches must be set before the table is filled, as they decide which rows are
    // registered.
    g_Version2Mode = true;
    g_SteamMode = true;
    Code_Constant_Init();
    // All 502 rows less the three names checked as absent below; the 35 rows left out of a plain
    // start are now present.
    EXPECT_EQ(Code_Constant_Count(), 499);
    EXPECT_EQ(Found("ev_pre_create"), 14);
    EXPECT_EQ(Found("ev_global_gesture_rotate_end"), 76);
    EXPECT_EQ(Found("mip_markedonly"), 2);
    for (const char* absent : {"os_psp", "dll_cdecl", "dll_stdcall"})
        EXPECT_FALSE(Known(absent)) << absent;
}

TEST_F(ConstantsTest, PlatformConstantsFollowTheBuiltinRows) {
    g_RunnerHooks.register_platform_constants = [] { Code_Constant_AddReal("os_type", 6); };
    Code_Constant_Init();
    // The 467 rows of a plain start plus the one added by the hook.
    EXPECT_EQ(Code_Constant_Count(), 468);
    EXPECT_EQ(Found("os_type"), 6);
}

TEST_F(ConstantsTest, LookupFoldsCaseButFindDoesNot) {
    Code_Constant_Init();
    const RValue* v = Code_Constant_Lookup("VK_LEFT");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->real, 37);
    EXPECT_FALSE(Known("VK_LEFT"));
    EXPECT_EQ(Code_Constant_Lookup("vk_nosuchkey"), nullptr);
    EXPECT_EQ(Code_Constant_Lookup(""), nullptr);
}

TEST_F(ConstantsTest, NewestDefinitionWinsInBothLookups) {
    Code_Constant_AddReal("score", 1);
    Code_Constant_AddReal("SCORE", 2);
    Code_Constant_AddReal("score", 3);
    EXPECT_EQ(Found("score"), 3);
    EXPECT_EQ(Found("SCORE"), 2);
    // Without regard to case all three definitions match, and the last one added gives 3. The
    // exact lookup of SCORE still reaches the middle one.
    EXPECT_EQ(Code_Constant_Lookup("Score")->real, 3);
}

TEST_F(ConstantsTest, ResourceNamesComeBeforeConstants) {
    Code_Constant_AddReal("sPlayer", 99);
    Code_Constant_AddReal("spare", 98);
    // An index of -1 means no such resource and lets the search go on to the constants, so spare
    // keeps 98 while the 99 of sPlayer is hidden.
    g_RunnerHooks.find_asset = [](const std::string& name) { return name == "sPlayer" ? 4 : -1; };
    EXPECT_EQ(Found("sPlayer"), 4);
    EXPECT_EQ(Found("spare"), 98);
}

TEST_F(ConstantsTest, StringValuesAreCopiedAndReleasedWithTheTable) {
    RValue s;
    RValue_SetString(&s, "hello");
    Code_Constant_Add("greeting", s);
    // The test gives up its own reference before looking the name up, so the text survives only if
    // the table holds one of its own.
    RValue_Free(&s);
    RValue got;
    ASSERT_TRUE(Code_Constant_Find("greeting", &got));
    EXPECT_STREQ(RValue_GetRefString(&got), "hello");
    // The found value carries its own reference, which has to be released apart from the table's.
    RValue_Free(&got);
    Code_Constant_Free();
    EXPECT_EQ(Code_Constant_Count(), 0);
    EXPECT_FALSE(Known("greeting"));
}

TEST(ConstantNames, ValidityAndTrimming) {
    // Trimming removes blanks at the ends only, so a b keeps its inner blank and is invalid. A
    // leading digit or a hyphen is invalid too, as is a name with nothing left after trimming.
    struct Case {
        const char* in;
        const char* trimmed;
        bool valid;
    } cases[] = {
        {"  _score1\t", "_score1", true},
        {"MAX_HP", "MAX_HP", true},
        {"1st", "1st", false},
        {"my-const", "my-const", false},
        {"", "", false},
        {"   ", "", false},
        {"\xc3\xa9tag\xc3\xa9", "tag", true}, // bytes from 0x80 count as blanks
        {"a b", "a b", false},
    };
    for (const Case& c : cases) {
        // The old content shows that the output is replaced even when the trimmed text is empty.
        std::string held = "previous";
        String_TrimCopy(held, c.in);
        EXPECT_EQ(held, c.trimmed) << c.in;
        EXPECT_EQ(Code_Constant_IsValidName(held.c_str()), c.valid) << c.in;
    }
}

TEST_F(ConstantsTest, PrepareDefinesGameNamesUntilTheFirstInvalidOne) {
    ::testing::internal::CaptureStderr();
    // The first name is trimmed and defined, the second stops the work, and the third is never
    // reached. What was defined before the stop stays, so the count is 1.
    bool ok = Code_Constant_Prepare({" speed ", "1st", "later"});
    std::string shown = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(ok);
    // The message has two blanks after the name, and the search needs both.
    EXPECT_NE(shown.find("Constant name 1st  is not valid."), std::string::npos) << shown;
    EXPECT_EQ(Found("speed"), 0);
    EXPECT_FALSE(Known("later"));
    EXPECT_EQ(Code_Constant_Count(), 1);

    // An empty list succeeds, and the earlier failure does not block a later call.
    EXPECT_TRUE(Code_Constant_Prepare({}));
    EXPECT_TRUE(Code_Constant_Prepare({"later"}));
    EXPECT_EQ(Found("later"), 0);
}

} // namespace
