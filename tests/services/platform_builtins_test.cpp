// The platform builtins as a game calls them: the engine's own start-up
// registers them, constants and os_ variables, the frame runs the pause
// bookkeeping, and addresses reach the desktop's opener as one argument.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "engine/core/builtins/builtin_variables.h"
#include "engine/core/builtins/constants.h"
#include "engine/core/system/os_support.h"
#include "engine/ds/ds_builtins.h"
#include "engine/ds/secure_map.h"
#include "engine/input/window/window_ops.h"
#include "engine/runner/base/command_line.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/runner/frame/shutdown.h"
#include "engine/services/os_queries.h"
#include "engine/services/text_digests.h"
#include "engine/services/url_open.h"
#include "platform/system_queries.h"
#include "tests/io/support/io_game.h"

namespace fs = std::filesystem;

namespace {

using io_test::Val;

// Fixture for tests that run a whole game. What these tests change lives in process-wide globals
// that outlast a run, so the fixture puts them back after each test. It also reads builtin
// variables and constants by name.
class PlatformRun : public io_test::GameRun {
  protected:
    // The globals are reset before the base class takes its own run down. A value left here would
    // reach the next test in the process: a recording opener, a replaced machine id source, or a
    // relaunch request nobody asked for.
    void TearDown() override {
        g_ShellOpenProgram = "xdg-open";
        SecureMap_SetMachineIdSource(nullptr);
        // True is the state with the checks on, in spite of the name: after zal_release_mode(1)
        // Runner_GetReleaseMode() answers false.
        Runner_SetReleaseMode(true);
        g_RelaunchRequest = RelaunchRequest{};
        g_RelaunchRequested = false;
        io_test::GameRun::TearDown();
    }
    // Finds the variable by name and calls its getter as the engine would, with no instance and
    // array index 0. An unknown name fails the test at once. A variable with no getter shows up
    // only as -999, a value kept apart from the -1 that os_device really answers.
    static double Variable(const char* name) {
        const BuiltinVariableEntry* entry = Variable_BuiltIn_Entry(Variable_BuiltIn_Find(name));
        EXPECT_NE(entry, nullptr) << name;
        if (entry == nullptr || entry->getter == nullptr) return -999;
        Val v;
        entry->getter(nullptr, 0, &v.v);
        return v.Num();
    }
    // Reads the number field without looking at the value's kind, so it suits numeric constants
    // only. An unregistered name gives -999.
    static double Constant(const char* name) {
        const RValue* v = Code_Constant_Lookup(name);
        return v == nullptr ? -999 : v->real;
    }
};

// ---- Tables of answers ------------------------------------------------------------

TEST(PlatformQueries, LocaleNamesGiveTheLanguageTableCodeAndTheRegion) {
    // Language and region are worked out separately: "xx_YY" has an unknown language, "--", but
    // still gives the region "YY", while "fr.UTF-8" gives "fr" and an empty region. An encoding
    // after the dot or a modifier after the @ belongs to neither, so "de_DE@euro" gives "de" and
    // "DE".
    struct Row {
        const char* locale;
        const char* language;
        const char* region;
    } rows[] = {
        {"en_GB.UTF-8", "en", "GB"},   {"da_DK", "da", "DK"},       {"de_DE@euro", "de", "DE"},
        {"hsb_DE.UTF-8", "dsb", "DE"}, // the identifier's first row answers
        {"nb_NO.UTF-8", "no", "NO"},   {"sr_RS@latin", "hr", "RS"}, {"fil_PH", "fil", "PH"},
        {"C.UTF-8", "--", ""},         {"POSIX", "--", ""},         {"", "--", ""},
        {"xx_YY", "--", "YY"},         {"fr.UTF-8", "fr", ""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(OS_LanguageOfLocale(row.locale), row.language) << row.locale;
        EXPECT_EQ(OS_RegionOfLocale(row.locale), row.region) << row.locale;
    }
}

TEST(PlatformQueries, AddressesLoseDoubledSlashesExceptAfterAColon) {
    struct Row {
        const char* in;
        const char* out;
        bool allowed;
    } rows[] = {
        {"https://example.com//a///b", "https://example.com/a/b", true},
        {"http:\\\\host\\path\\x", "http://host/path/x", true},
        {"http:///three", "http://three", true},
        {"HTTPS://Example.com", "HTTPS://Example.com", true},
        {"mailto:someone@example.com", "mailto:someone@example.com", true},
        {"//start", "/start", false},
        {"file:///etc/passwd", "file://etc/passwd", false},
        {"javascript:alert(1)", "javascript:alert(1)", false},
        {"-x http://a", "-x http://a", false},
        {"ftp://host", "ftp://host", false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Url_Normalise(row.in), row.out) << row.in;
        EXPECT_EQ(Url_SchemeAllowed(Url_Normalise(row.in)), row.allowed) << row.in;
    }
}

// A code point above U+FFFF is written as one plain 32-bit number, not as a UTF-16 surrogate pair.
// U+1F600 gives 00 F6 01 00 here, where UTF-16 would give 3D D8 00 DE.
TEST(PlatformQueries, TheSixteenBitFormPutsTheLowUnitFirst) {
    // The explicit lengths matter: the expected bytes contain zeros, and a string built from the
    // bare literal would end at the first one.
    EXPECT_EQ(Text_Units16("ab"), std::string("a\0b\0", 4));
    // The two UTF-8 bytes C3 A9 decode to U+00E9, so they become a single unit, E9 00, and not one
    // unit for each byte.
    EXPECT_EQ(Text_Units16("\xC3\xA9"), std::string("\xE9\0", 2));
    // U+1F600: its low 16 bits, then its high 16 bits, each low byte first.
    EXPECT_EQ(Text_Units16("\xF0\x9F\x98\x80"), std::string("\x00\xF6\x01\x00", 4));
    EXPECT_EQ(Text_Units16(""), "");
}

// ---- Through the engine's own start-up ------------------------------------------

TEST_F(PlatformRun, DigestsAndBase64AnswerLowerCaseHexAndText) {
    Start();
    io_test::Recorder recorder;
    // Decoding stops at the first character outside the alphabet, padding included, and keeps the
    // whole bytes it has by then. In "aG!sbG8" the letters a and G carry 12 bits: the first 8 are
    // "h" and the other 4 are dropped. "YQBi" decodes to the bytes 61 00 62, of which only the "a"
    // before the zero is left.
    struct Row {
        const char* builtin;
        const char* in;
        const char* out;
    } rows[] = {
        {"md5_string_utf8", "", "d41d8cd98f00b204e9800998ecf8427e"},
        {"md5_string_utf8", "abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"sha1_string_utf8", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"sha1_string_utf8", "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"base64_encode", "hello", "aGVsbG8="},
        {"base64_encode", "", ""},
        {"base64_decode", "aGVsbG8=", "hello"},
        {"base64_decode", "aGk=garbage", "hi"},
        {"base64_decode", "YQBi", "a"}, // a decoded zero byte ends the text
        {"base64_decode", "aG!sbG8", "h"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Call(row.builtin, {S(row.in)}).Text(), row.out) << row.builtin << "(\"" << row.in << "\")";
    // The 16-bit forms digest the units' bytes.
    EXPECT_EQ(Call("md5_string_unicode", {S("ab")}).Text(),
              Digest_Hex(DigestKind::kMd5, std::string("a\0b\0", 4)));
    EXPECT_EQ(Call("sha1_string_unicode", {S("ab")}).Text(),
              Digest_Hex(DigestKind::kSha1, std::string("a\0b\0", 4)));
    // Numbers are digested as their text.
    EXPECT_EQ(Call("md5_string_utf8", {N(12)}).Text(), Call("md5_string_utf8", {S("12")}).Text());
    // The euro sign takes three bytes in UTF-8, so the text has 14 bytes. That is not a multiple
    // of three, so the round trip covers both padding and bytes outside ASCII.
    const std::string text = "round trip \xE2\x82\xAC";
    EXPECT_EQ(Call("base64_decode", {S(Call("base64_encode", {S(text)}).Text())}).Text(), text);
}

// The two copies of both.txt differ in content, so the digest itself tells which one was read: the
// expected values are those of "abc", the save area's text.
TEST_F(PlatformRun, FileDigestsPreferTheSaveAreaAndAnswerNothingForAMissingFile) {
    io_test::WriteFile(Bundle("both.txt"), "bundle copy");
    io_test::WriteFile(Bundle("shipped.txt"), std::string(5000, 'x'));
    Start();
    io_test::WriteFile(Save("both.txt"), "abc");
    EXPECT_EQ(Call("md5_file", {S("both.txt")}).Text(), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Call("sha1_file", {S("both.txt")}).Text(), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // Longer than one read piece.
    EXPECT_EQ(Call("sha1_file", {S("shipped.txt")}).Text(),
              Digest_Hex(DigestKind::kSha1, std::string(5000, 'x')));
    // A missing file gives an empty string, which a game can tell from an empty file: the MD5 of
    // no bytes is d41d8cd98f00b204e9800998ecf8427e.
    EXPECT_EQ(Call("md5_file", {S("nowhere.txt")}).Text(), "");
    EXPECT_EQ(Call("sha1_file", {S("nowhere.txt")}).Text(), "");
}

TEST_F(PlatformRun, OperatingSystemQueriesConstantsAndVariables) {
    Start();
    io_test::Recorder recorder;
    const double t0 = Call("get_timer").Num();
    EXPECT_GT(t0, 0);
    // Equality is allowed because both calls can fall on the same tick of the clock. The two
    // builtins must still agree on their time base, or the second could read lower.
    EXPECT_GE(Call("Quenby_GetTimer").Num(), t0);
    EXPECT_EQ(Call("os_get_config").Text(), "Default");
    // The expected value comes from the host's own locale through the function checked in the
    // table above, so the test holds on a machine set to any language.
    EXPECT_EQ(Call("os_get_language").Text(), OS_LanguageOfLocale(platform::System_LocaleName()));
    // Whether the host has a network is not up to the test, so it checks only that the answer is a
    // plain 0 or 1.
    const double connected = Call("os_is_network_connected").Num();
    EXPECT_TRUE(connected == 0 || connected == 1);
    struct Row {
        const char* builtin;
        double answer;
    } rows[] = {{"Quenby_GetPlatform", 0},   {"Quenby_GetDevice", -1}, {"Quenby_GetCPUDetails", 0},
                {"Quenby_GetSessionKey", 0}, {"code_is_compiled", 1},  {"extension_stubfunc_real", 0}};
    for (const Row& row : rows)
        EXPECT_EQ(Call(row.builtin).Num(), row.answer) << row.builtin;
    // Locking and unlocking the orientation both answer 0, so the result tells a game nothing
    // about whether a lock took hold.
    EXPECT_EQ(Call("os_lock_orientation", {N(0)}).Num(), 0);
    EXPECT_EQ(Call("os_lock_orientation", {N(1)}).Num(), 0);
    EXPECT_EQ(Call("os_check_permission", {S("camera")}).Num(), 0);
    EXPECT_EQ(Call("url_get_domain", {S("x")}).Text(), "localhost");

    EXPECT_EQ(Variable("os_type"), Constant("os_linux"));
    EXPECT_EQ(Variable("os_device"), -1);
    EXPECT_EQ(Variable("os_browser"), Constant("browser_not_a_browser"));
    EXPECT_EQ(Variable("os_version"), OS_GetVersion());
    // One step of the major version is worth 65536, the low 16 bits being left for the rest. The
    // comparison with the variable above would also pass if both were 0, so this line asks for a
    // real version.
    EXPECT_GT(OS_GetVersion(), 65536) << "a kernel of version 1.x or later";
    EXPECT_EQ(Variable("browser_width"), Window_GetWidth());
    EXPECT_EQ(Variable("browser_height"), Window_GetHeight());

    // These are compared with literal numbers, so a renumbered table entry fails here. A name that
    // is not registered would read as -999.
    EXPECT_EQ(Constant("os_amazon"), 19);
    EXPECT_EQ(Constant("os_llvm_linux"), 65542);
    EXPECT_EQ(Constant("achievement_stat_event"), 1015);
    EXPECT_EQ(Constant("asset_timeline"), 8);
    EXPECT_EQ(Constant("ds_type_priority"), 6);

    // The answer is the id of a ds_map. A negative id would make each lookup below meaningless, so
    // the test stops here in that case.
    const double map = Call("os_get_info").Num();
    ASSERT_GE(map, 0);
    // The video values depend on the host, so only the presence of the keys is checked. Games may
    // look them up without asking whether they exist.
    for (const char* key :
         {"video_adapter_description", "video_adapter_vendorid", "video_adapter_deviceid",
          "video_adapter_subsysid", "video_adapter_revision", "video_adapter_dedicatedvideomemory",
          "video_adapter_dedicatedsystemmemory", "video_adapter_sharedsystemmemory", "video_d3d11_device",
          "video_d3d11_context", "udid"})
        EXPECT_EQ(Call("ds_map_exists", {N(map), S(key)}).Num(), 1) << key;
    // A machine whose id cannot be read yields the fallback id, and the map then says "NOT
    // SUPPORTED" instead of handing out an id that many machines would share. Both outcomes are
    // accepted, as the test cannot choose the host.
    const std::string machine = SecureMap_MachineId();
    EXPECT_EQ(Call("ds_map_find_value", {N(map), S("udid")}).Text(),
              machine == kSecureMapFallbackId ? "NOT SUPPORTED" : machine);
    // Forces the fallback branch, which the lines above reach only on some hosts. TearDown removes
    // this source again.
    SecureMap_SetMachineIdSource([] { return std::string(kSecureMapFallbackId); });
    const double unreadable = Call("os_get_info").Num();
    EXPECT_EQ(Call("ds_map_find_value", {N(unreadable), S("udid")}).Text(), "NOT SUPPORTED");
    EXPECT_EQ(Call("ds_map_size", {N(unreadable)}).Num(), 11) << "the ten video entries and the udid";
}

// The constants are registered before the run's data is read: the format
// flag is the one the previous run of the process left.
TEST_F(PlatformRun, KeyboardConstantsFollowTheFormatOfThePreviousRun) {
    Start();
    // Taken after the first start has read the game's data, so it is the value the second start
    // finds when it registers its constants.
    const bool format2 = g_Version2Mode;
    // The run and its harness go, but the process stays, and with it g_Version2Mode. That is what
    // carries the flag into the next start.
    harness->End();
    harness.reset();
    Start();
    // Each check compares with the flag and not with a fixed answer, so the test suits a game file
    // of either format. The two keyboard constants exist only with the flag set, os_psp only with
    // it clear.
    EXPECT_EQ(Code_Constant_Lookup("kbv_type_url") != nullptr, format2);
    EXPECT_EQ(Code_Constant_Lookup("kbv_autocapitalize_characters") != nullptr, format2);
    EXPECT_EQ(Code_Constant_Lookup("os_psp") == nullptr, format2);
}

// The game's own step event reads the builtins frame by frame.
TEST_F(PlatformRun, APauseEventReadsForExactlyOneFrameInTheGamesStep) {
    // The step code fills both vectors by reference, one entry for each frame. They must outlive
    // the run's frames, as the frames below still call that code.
    std::vector<double> paused;
    std::vector<std::string> digests;
    // The reading is pushed before the digest is made, so paused.size() is already 1 in the first
    // frame and the first digest is that of "1".
    const int32_t step = Code([&](CInstance*) {
        paused.push_back(Call("os_is_paused").Num());
        digests.push_back(Call("md5_string_utf8", {S(std::to_string(paused.size()))}).Text());
    });
    StartWithWatcher({{ev_step, 0, step}});
    io_test::Recorder recorder;
    // One frame before the pause gives the leading 0 in the expected list, proof that a run does
    // not start out paused.
    Frames(1);
    OS_RegisterPauseEvent();
    OS_RegisterPauseEvent(); // two before the next frame count as one
    // The first of these three frames reads 1 and the other two read 0. A pause that was counted
    // twice would give a second 1.
    Frames(3);
    EXPECT_EQ(paused, (std::vector<double>{0, 1, 0, 0}));
    EXPECT_EQ(Call("Quenby_OSPauseEvent").Num(), 0);
    // The whole log is compared, so the two requests must produce a single pair of lines, one as
    // the flag is raised and one as it is cleared.
    EXPECT_EQ(recorder.Debug(),
              "Pause event has been registered for this frame\nPause event has been unregistered\n");
    ASSERT_EQ(digests.size(), 4u);
    EXPECT_EQ(digests[0], "c4ca4238a0b923820dcc509a6f75849b"); // MD5 of "1"
}

TEST_F(PlatformRun, GuiSizeAndApplicationSurfaceSettings) {
    Start();
    io_test::Recorder recorder;
    EXPECT_EQ(Call("display_get_gui_width").Num(), Window_GetWidth());
    EXPECT_EQ(Call("display_get_gui_height").Num(), Window_GetHeight());
    // Until a size is set the GUI takes the window's. From here a fixed 640 by 360 replaces it,
    // until maximising or a size of -1 gives the window's size back.
    EXPECT_EQ(Call("display_set_gui_size", {N(640), N(360)}).Num(), 0);
    EXPECT_EQ(Call("display_get_gui_width").Num(), 640);
    EXPECT_EQ(Call("display_get_gui_height").Num(), 360);
    Call("display_set_gui_maximise");
    EXPECT_EQ(Call("display_get_gui_width").Num(), Window_GetWidth());
    Call("display_set_gui_size", {N(-1), N(-1)});
    EXPECT_EQ(Call("display_get_gui_height").Num(), Window_GetHeight());
    // The arguments are the horizontal and vertical scale, then the offsets. Setting them draws
    // nothing, so a frame has to follow for the transform to be used.
    Call("display_set_gui_maximize", {N(2), N(3), N(4), N(5)});
    Frames(1); // the GUI pass draws with the maximised transform

    EXPECT_EQ(Call("application_surface_is_enabled").Num(), 1);
    // Only a value above 0.5 counts as true here: 0.5 switches the surface off and 0.51 switches
    // it on. A frame follows each change, so the drawing code runs both with and without the
    // surface.
    Call("application_surface_enable", {N(0.5)});
    EXPECT_EQ(Call("application_surface_is_enabled").Num(), 0);
    Frames(1);
    Call("application_surface_enable", {N(0.51)});
    EXPECT_EQ(Call("application_surface_is_enabled").Num(), 1);
    Frames(1);
    // With drawing off the surface stays enabled, so this frame takes a third path: a surface that
    // exists but is not put on the screen by the engine.
    Call("application_surface_draw_enable", {N(0)});
    Frames(1);
    Call("application_surface_draw_enable", {N(1)});

    const Val position = Call("application_get_position");
    // The loop below reads elements 0 to 3, so a wrong length ends the test before any element is
    // read.
    ASSERT_EQ(Call("array_length_1d", {position.v}).Num(), 4);
    const double expected[] = {0, 0, double(Window_GetWidth()), double(Window_GetHeight())};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(Call("array_get", {position.v, N(i)}).Num(), expected[i]) << i;
    EXPECT_EQ(Call("display_get_dpi_x").Num(), 96) << "no display in a headless run";
    EXPECT_EQ(Call("display_get_dpi_y").Num(), 96);
}

// A maximised GUI whose scale is 0, not a number or tiny puts the GUI's
// visible bounds outside the integers; the frames still draw.
TEST_F(PlatformRun, GuiScalesThatLeaveTheIntegerRangeStillDraw) {
    Start();
    // Dividing a window size by these scales gives infinity for 0, NaN for NaN and, for a width of
    // 640 and 1e-30, about 6.4e32. None of these fits an integer, and in C++ converting such a
    // double to an integer is undefined, so the range has to be dealt with first. The negative
    // scale covers the lower end, the huge ones the case where the bounds shrink to nothing.
    const double scales[][2] = {{0, 0}, {NAN, 1}, {1e-30, -1e-30}, {1e30, INFINITY}};
    for (const auto& scale : scales) {
        Call("display_set_gui_maximise", {N(scale[0]), N(scale[1]), N(0), N(0)});
        Frames(2);
        // The reported size stays that of the window whatever the scale, since scaling affects the
        // drawing and not the size a game reads.
        EXPECT_EQ(Call("display_get_gui_width").Num(), Window_GetWidth());
    }
}

// The switch reaches the data structures' checks too: the mixed-kinds
// warning of the grid extremes and the bounds checks of the accessors that
// compiled code calls directly go quiet in release mode and come back.
TEST_F(PlatformRun, ReleaseModeSelectsTheUncheckedBuiltins) {
    Start();
    // The grid has two columns and one row, holding "a" and 1. That mix makes the maximum warn,
    // and column 2 is the first one out of bounds.
    const double grid = Call("ds_grid_create", {N(2), N(1)}).Num();
    Call("ds_grid_set", {N(grid), N(0), N(0), S("a")});
    Call("ds_grid_set", {N(grid), N(1), N(0), N(1)});
    // A flag of 0.5 already turns release mode on, unlike application_surface_enable, where 0.5
    // still means off. The rows alternate, so the switch is tried in both directions and not just
    // once.
    struct Row {
        double flag;
        bool checked;
    } rows[] = {{1, false}, {0, true}, {0.5, false}, {0.49, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.flag);
        Call("zal_release_mode", {N(row.flag)});
        EXPECT_EQ(Runner_GetReleaseMode(), row.checked);
        // A new recorder for each row, so that a warning from a checked row cannot be found again
        // in the output of an unchecked one.
        io_test::Recorder recorder;
        Call("ds_grid_get_max", {N(grid), N(0), N(0), N(1), N(0)});
        Val cell;
        // Called directly, past the builtin table, so this tests the structure's own switch and
        // not the choice of builtin.
        DsGrid_Get(&cell.v, int32_t(grid), 2, 0);
        // The result is undefined in both modes. Release mode silences the message, but the read
        // still stays inside the grid.
        EXPECT_EQ(cell.v.Kind(), uint32_t(VALUE_UNDEFINED));
        DsGrid_Set(int32_t(grid), -1, 0, &cell.v);
        const std::string said = recorder.Output();
        EXPECT_EQ(said.find("mix of strings and numerical values") != std::string::npos, row.checked) << said;
        EXPECT_EQ(said.find("index out of bounds reading [2,0]") != std::string::npos, row.checked) << said;
        EXPECT_EQ(said.find("index out of bounds writing [-1,0]") != std::string::npos, row.checked) << said;
    }
}

// Release mode lasts for the run that set it: a game launched from a game in
// release mode starts with every check on, the flag and the structures'
// checks agreeing with the checked accessors its builtin table starts with.
TEST_F(PlatformRun, ARelaunchedGameStartsWithTheChecksOn) {
    Start();
    // copy_file does not create directories, so the save area has to exist before the game can be
    // copied into it.
    fs::create_directories(Save(""));
    fs::copy_file(GameFile(), Save("launched.win"));
    // Release mode goes on before the relaunch is asked for, so the next run would inherit it if
    // starting did not set it back.
    Call("zal_release_mode", {N(1)});
    Call("qbg_player_run", {S("launched.win"), S("kid"), N(0), N(0)});
    // The request is only noted by the call above. A frame has to run for the game to act on it
    // and leave its loop.
    Frames(1);
    // End() answers true when another game is to follow, and Start() then begins that one.
    ASSERT_TRUE(harness->End());
    ASSERT_TRUE(harness->Start());
    ASSERT_EQ(g_GameFileName, Save("launched.win"));
    // True means the checks are on, so the launched run has not kept the mode set above.
    EXPECT_TRUE(Runner_GetReleaseMode());
    const double grid = Call("ds_grid_create", {N(2), N(1)}).Num();
    Call("ds_grid_set", {N(grid), N(0), N(0), S("a")});
    Call("ds_grid_set", {N(grid), N(1), N(0), N(1)});
    io_test::Recorder recorder;
    Call("ds_grid_get_max", {N(grid), N(0), N(0), N(1), N(0)});
    // This read goes through the builtin table and the one below goes straight to the structure.
    // They use different columns, 5 and 2, so each message can be traced to its own path.
    Call("ds_grid_get", {N(grid), N(5), N(0)});
    Val cell;
    DsGrid_Get(&cell.v, int32_t(grid), 2, 0);
    const std::string said = recorder.Output();
    EXPECT_NE(said.find("mix of strings and numerical values"), std::string::npos) << said;
    EXPECT_NE(said.find("index out of bounds reading [5,0]"), std::string::npos) << said;
    EXPECT_NE(said.find("index out of bounds reading [2,0]"), std::string::npos) << said;
}

TEST_F(PlatformRun, PlayerRunAsksForARelaunchWithItsOwnSaveArea) {
    io_test::WriteFile(Bundle("other.win"), "game");
    Start();
    io_test::Recorder recorder;
    // This run was started by the harness and not by another game, so it counts as not restarted
    // and has no launch arguments.
    EXPECT_EQ(Call("qbg_player_restarted").Num(), 0);
    EXPECT_EQ(Call("qbg_player_launch_args").Text(), "");

    // No frame runs in this test, so nothing is launched: each call just replaces the request,
    // which can then be inspected field by field. TearDown clears the last one.
    Call("qbg_player_run", {S("missing.win"), S("child"), N(0), N(0)});
    ASSERT_TRUE(g_RelaunchRequest.present);
    EXPECT_EQ(g_RelaunchRequest.game_file, Save("missing.win"))
        << "a name found nowhere keeps its save-area path";
    EXPECT_EQ(g_RelaunchRequest.save_area, Save("child/"));
    // The exit file is the game to go back to once the launched one ends, here the game that made
    // the call.
    EXPECT_EQ(g_RelaunchRequest.exit_file, GameFile());
    EXPECT_EQ(recorder.Debug(), "Launching game from qbg_player_run..\n");

    Call("qbg_player_run", {S("other.win"), S("child"), N(0), N(0)});
    EXPECT_EQ(g_RelaunchRequest.game_file, Bundle("other.win"));
    // With a copy in both places the same call now picks the save area's, so the lookup happens on
    // each call and the earlier answer is not kept.
    io_test::WriteFile(Save("other.win"), "saved game");
    Call("qbg_player_run", {S("other.win"), S("child"), N(0), N(0)});
    EXPECT_EQ(g_RelaunchRequest.game_file, Save("other.win"));
}

// Each pass of the restart loop works from its own game file's folder: a
// game launched from the save area, and the game it returns to.
TEST_F(PlatformRun, ALaunchedGameWorksFromItsOwnFolder) {
    Start();
    // Variable() returns a number, so this one reads the same kind of entry as text. A missing
    // variable gives whatever an empty Val reads as, which the first assertion below would reject.
    auto working_directory = [] {
        const BuiltinVariableEntry* entry =
            Variable_BuiltIn_Entry(Variable_BuiltIn_Find("working_directory"));
        Val v;
        if (entry != nullptr && entry->getter != nullptr) entry->getter(nullptr, 0, &v.v);
        return v.Text();
    };
    auto folder_of = [](const std::string& file) { return fs::path(file).parent_path().string() + "/"; };
    ASSERT_EQ(working_directory(), folder_of(GameFile()));
    fs::create_directories(Save(""));
    fs::copy_file(GameFile(), Save("launched.win"));

    Call("qbg_player_run", {S("launched.win"), S("kid"), N(0), N(0)});
    Frames(1);
    ASSERT_TRUE(harness->End());
    ASSERT_TRUE(harness->Start());
    // Without this check a relaunch that simply restarted the first game would have its folder
    // compared under the wrong name.
    ASSERT_EQ(g_GameFileName, Save("launched.win"));
    EXPECT_EQ(working_directory(), folder_of(Save("launched.win")));

    // Ending a launched game does not end the loop: the exit file noted at launch becomes the next
    // game, so End() answers true once more.
    Call("game_end");
    Frames(1);
    ASSERT_TRUE(harness->End()) << "the launched game returns to the one that launched it";
    ASSERT_TRUE(harness->Start());
    ASSERT_EQ(g_GameFileName, GameFile());
    EXPECT_EQ(working_directory(), folder_of(GameFile()));
}

// ---- Services without an implementation here ----------------------------------

TEST_F(PlatformRun, UnsupportedServicesAnswerTheirFixedValuesAndLines) {
    Start();
    io_test::Recorder recorder;
    struct Row {
        const char* builtin;
        test_support::Args args;
        double answer; // NaN: the result is left undefined
        const char* debug_line;
    };
    // NaN marks the rows whose builtin sets no number. It never equals itself, so the loop has to
    // ask isnan() instead of comparing.
    const double left = std::nan("");
    // A row's answer and its log line are independent: some services stay silent, others log a
    // line and still answer 0. Wrong argument kinds are only logged as well, as with
    // winphone_tile_title given a number, which prints its usage line.
    Row rows[] = {
        {"xboxone_get_user_count", {}, -1, ""},
        {"switch_controller_get_default joycon_assignment", {N(1), N(2)}, -1, ""},
        {"psn_tick", {}, -1, ""},
        {"push_local_notification",
         {N(0), S("t"), S("m"), S("d")},
         0,
         "Push notification functionality not supported on this platform\n"},
        {"push_get_application_badge_number", {}, -1, ""},
        {"win8_livetile_tile_clear", {}, 0, "Windows8 functionality not supported\n"},
        {"uwp_appbar_add_element",
         {N(1), N(2), N(3), N(4), N(5), N(6), N(7)},
         0,
         "Windows UWP functionality not supported\n"},
        {"winphone_tile_title", {N(3)}, 0, "incorrect arguments to winphone_tile_title( title )\n"},
        {"winphone_tile_back_content",
         {S("c")},
         0,
         "Windows Phone functionality not supported on this platform\n"},
        {"winphone_tile_icon_image",
         {N(1)},
         0,
         "incorrect arguments to winphone_tile_icon_image( filename )\n"},
        {"winphone_tile_count", {N(1)}, left, "Windows Phone functionality not supported on this platform\n"},
        {"winphone_tile_cycle_images",
         {S("a"), S("b")},
         0,
         "Windows Phone functionality not supported on this platform\n"},
        {"ads_get_display_width", {N(2)}, 0, ""},
        {"ads_interstitial_available", {}, 0, ""},
        {"ads_disable", {N(4)}, left, ""},
        {"Quenby_DisableAds", {}, left, ""},
        {"openfeint_accept_challenge", {}, left, ""},
        {"achievement_login_status", {}, 0, ""},
        {"analytics_event_ext", {S("e"), S("k")}, left, ""},
        {"analytics_event_ext", {S("e"), S("k"), N(1), S("x")}, left, ""},
        {"extension_stubfunc_string", {}, left, ""},
    };
    // The arguments are moved into the call, so the rows cannot be const and each can be used only
    // once.
    for (Row& row : rows) {
        // The recorder gathers the lines of all rows, so the length before the call marks where
        // this row's own output begins. An empty debug_line thus demands that the call logs
        // nothing.
        const std::string before = recorder.Debug();
        const Val v = Call(row.builtin, std::move(row.args));
        // "Not a number" is all that is asked here, since such results differ in kind: the two
        // calls after the loop show one that is a string and one that is undefined.
        if (std::isnan(row.answer))
            EXPECT_NE(v.v.Kind(), VALUE_REAL) << row.builtin;
        else
            EXPECT_EQ(v.Num(), row.answer) << row.builtin;
        EXPECT_EQ(recorder.Debug().substr(before.size()), row.debug_line) << row.builtin;
        EXPECT_EQ(Error_LastMessage(), "") << row.builtin;
    }
    EXPECT_EQ(Call("openfeint_accept_challenge").v.Kind(), VALUE_STRING);
    EXPECT_EQ(Call("iap_status").v.Kind(), VALUE_UNDEFINED);
    EXPECT_NE(
        recorder.Output().find("IAP routine has been deprecated. Please see Helpdesk for more details. "),
        std::string::npos);
}

TEST_F(PlatformRun, MisusedServiceArgumentsAreReported) {
    Start();
    io_test::Recorder recorder;
    struct Row {
        const char* builtin;
        test_support::Args args;
        const char* report;
    };
    // Slot 4 passes in the test above and 5 is refused here. For ads_move the slot is the third
    // argument. After the event name, analytics arguments go in pairs of a string key and a number
    // value: one row breaks the key, the other the value. The tile images take one to nine names,
    // so none and ten both fail.
    Row rows[] = {
        {"ads_disable", {N(5)}, "Illegal advertising slot number"},
        {"ads_disable", {N(-1)}, "Illegal advertising slot number"},
        {"ads_get_display_width", {N(9)}, "Illegal advertising slot number"},
        {"ads_move", {N(0), N(0), N(7)}, "Illegal advertising slot number"},
        {"analytics_event_ext",
         {S("e"), N(1), N(2)},
         "malformed analytics parameter must be string, number pair"},
        {"analytics_event_ext",
         {S("e"), S("k"), S("v")},
         "malformed analytics parameter must be string, number pair"},
        {"winphone_tile_cycle_images", {}, "Illegal argument count"},
        {"winphone_tile_cycle_images",
         {S("1"), S("2"), S("3"), S("4"), S("5"), S("6"), S("7"), S("8"), S("9"), S("10")},
         "Illegal argument count"},
    };
    for (Row& row : rows) {
        // Several rows expect the same report, so a message left over from the row before would
        // let a silent call pass.
        Error_SetLastMessage("");
        Call(row.builtin, std::move(row.args));
        EXPECT_NE(Error_LastMessage().find(row.report), std::string::npos)
            << row.builtin << ": " << Error_LastMessage();
    }
    EXPECT_NE(recorder.Debug().find(
                  "incorrect arguments to winphone_tile_cycle_images( filename1, filename2, ... up "
                  "to filename9 )\n"),
              std::string::npos);
}

// ---- Addresses ------------------------------------------------------------------

class UrlOpenRun : public PlatformRun {
  protected:
    // An opener that writes the argument it was given, unread by any shell.
    void UseRecordingOpener() {
        // The script names its files after itself through $0. It writes to a .tmp file and then
        // renames it, and as a rename within one folder happens in one step, a reader finds either
        // no .out file or a complete one. The printf format '%s' copies the argument unchanged,
        // with no line end added.
        const std::string opener = scratch / "opener.sh";
        io_test::WriteFile(opener,
                           "#!/bin/sh\nprintf '%s' \"$1\" > \"$0.tmp\" && mv \"$0.tmp\" \"$0.out\"\n");
        // The script is started as a program by its path, so it needs the execute permission.
        chmod(opener.c_str(), 0755);
        g_ShellOpenProgram = opener;
        m_out = opener + ".out";
    }
    // What the opener received ("" when it never ran within two seconds).
    std::string Opened() {
        // The opener runs as a process of its own and may finish after the builtin has returned,
        // so its file is polled for: 200 waits of 10 ms make the two seconds.
        for (int i = 0; i < 200 && !fs::exists(m_out); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::string text = io_test::ReadFile(m_out);
        // Removing the file makes the next call wait for a new one. Otherwise it would return this
        // address again.
        fs::remove(m_out);
        return text;
    }
    // Set by UseRecordingOpener(), which has to run before Opened() is called.
    std::string m_out;
};

TEST_F(UrlOpenRun, AnAddressReachesTheOpenerAsOneArgument) {
    Start();
    io_test::Recorder recorder;
    UseRecordingOpener();
    // This file would appear only if a shell had expanded the address on its way to the opener.
    const std::string marker = scratch / "pwned";
    // Blanks, a semicolon, both forms of command substitution and quotes: a shell would split or
    // rewrite each of them. The script records just its first argument, so a split address would
    // come out cut short at "a".
    const std::string tail = "a b;$(touch " + marker + ")`touch " + marker + "` \"q\"";
    EXPECT_EQ(Call("url_open", {S("https://example.com//" + tail)}).Num(), 0);
    EXPECT_EQ(Opened(), "https://example.com/" + tail);
    EXPECT_FALSE(fs::exists(marker));
    // The target is not passed on: the opener gets the address alone. The full form below drops
    // its two extra numbers in the same way.
    EXPECT_EQ(Call("url_open_ext", {S("mailto:a@b.c"), S("_blank")}).Num(), 0);
    EXPECT_EQ(Opened(), "mailto:a@b.c");
    EXPECT_EQ(Call("Quenby_OpenURL_full", {S("http:\\\\x.org\\y"), N(1), N(2)}).Num(), 0);
    EXPECT_EQ(Opened(), "http://x.org/y");
    EXPECT_EQ(Error_LastMessage(), "");
}

// A name of a file in the save area or the bundle opens that file, as its
// file: address handed to the opener as one argument.
TEST_F(UrlOpenRun, FilesOfTheGamesFoldersOpenAsFileAddresses) {
    io_test::WriteFile(Bundle("manual.html"), "<p>");
    io_test::WriteFile(Bundle("both.txt"), "bundle");
    // The name holds characters that have to be escaped in an address: the blank becomes %20, the
    // semicolon %3B, the dollar sign %24 and the brackets %28 and %29, while the slash and the dot
    // stay. The call below also writes the folder with a backslash, which still finds the file.
    io_test::WriteFile(Bundle("docs/read me;$(x).txt"), "odd");
    io_test::WriteFile(scratch / "outside.html", "<p>");
    Start();
    io_test::WriteFile(Save("both.txt"), "saved");
    io_test::Recorder recorder;
    UseRecordingOpener();
    EXPECT_EQ(Call("url_open", {S("manual.html")}).Num(), 0);
    EXPECT_EQ(Opened(), "file://" + Bundle("manual.html"));
    EXPECT_EQ(Call("url_open_ext", {S("both.txt"), S("_blank")}).Num(), 0);
    EXPECT_EQ(Opened(), "file://" + Save("both.txt")) << "the save area first";
    EXPECT_EQ(Call("url_open", {S("docs\\read me;$(x).txt")}).Num(), 0);
    EXPECT_EQ(Opened(), "file://" + Bundle("docs/read%20me%3B%24%28x%29.txt"));
    EXPECT_EQ(Error_LastMessage(), "");
}

TEST_F(UrlOpenRun, RefusedAddressesAndArgumentsAreReported) {
    io_test::WriteFile(Bundle("manual.html"), "<p>");
    Start();
    io_test::Recorder recorder;
    UseRecordingOpener();
    struct Row {
        const char* builtin;
        test_support::Args args;
        double result;
        const char* report;
    };
    // The result tells two kinds of failure apart. An argument turned down before any launch, such
    // as a number, a name without a scheme or a file: address in any letter case, answers 0. An
    // address that has a scheme but could not be launched answers 1.
    Row rows[] = {
        {"url_open", {N(5)}, 0, "Illegal argument type"},
        {"url_open", {S("nowhere.html")}, 0, "Protocol missing from URL."},
        {"url_open", {S("FILE:///etc/passwd")}, 0, "file URI protocol not support."},
        {"url_open", {S("javascript:alert(1)")}, 1, "Could not launch openUrl"},
        {"url_open", {S("ftp://host/x")}, 1, "Could not launch openUrl"},
        // A full path outside the game's folders names no file of the game.
        {"url_open", {S("/etc/passwd")}, 0, "Protocol missing from URL."},
        {"url_open", {S("../outside.html")}, 0, "Protocol missing from URL."},
    };
    for (Row& row : rows) {
        Error_SetLastMessage("");
        EXPECT_EQ(Call(row.builtin, std::move(row.args)).Num(), row.result) << row.builtin;
        EXPECT_NE(Error_LastMessage().find(row.report), std::string::npos)
            << row.builtin << ": " << Error_LastMessage();
    }
    // The address itself is fine this time, but the program does not exist. The failed start comes
    // back to the caller as 1 and is also logged, so a game can notice that nothing opened.
    g_ShellOpenProgram = scratch / "no-such-opener";
    Error_SetLastMessage("");
    EXPECT_EQ(Call("url_open", {S("https://example.com")}).Num(), 1);
    EXPECT_NE(Error_LastMessage().find("Could not launch openUrl"), std::string::npos);
    EXPECT_NE(recorder.Debug().find("OpenURL: ShellExecute failed."), std::string::npos);
    EXPECT_FALSE(fs::exists(m_out)) << "the opener never ran";
}

} // namespace
