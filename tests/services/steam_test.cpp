// Steam through the engine's own start-up on a tool-built game naming a
// Steam application: the client library is our test library
// (tests/fake_steam), chosen by the library setting, and every answer Steam
// gives later reaches the game's Steam event (Other 69) as async_load.
#include <dlfcn.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include <gtest/gtest.h>

#include "engine/core/value/ref_array.h"
#include "engine/ds/ds_handles.h"
#include "engine/ds/ds_list.h"
#include "engine/ds/ds_map.h"
#include "engine/io/buffers/buffer.h"
#include "engine/io/buffers/buffer_table.h"
#include "engine/io/sandbox/sandbox.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/services/steam/steam_glue.h"
#include "platform/steam/steam_library.h"
#include "tests/fake_steam/fake_steam.h"
#include "tests/io/support/io_game.h"

namespace fs = std::filesystem;

namespace {

using io_test::Val;

// Gives a value a text form that also shows its kind: a string stays as it is, a 64-bit integer
// 480 becomes "i480", and everything else is printed from its real member, so a real 480 becomes
// "480" and 0.75 becomes "0.75". A builtin that answers with the wrong number kind therefore fails
// a plain text comparison. Undefined has no form of its own here, so tests for it look at Kind()
// instead.
std::string TextOf(const RValue& v) {
    if (v.Kind() == VALUE_STRING) return RValue_GetRefString(&v);
    if (v.Kind() == VALUE_INT64) return "i" + std::to_string(v.v64);
    char text[64];
    std::snprintf(text, sizeof(text), "%.17g", v.real);
    return text;
}

using Pairs = std::map<std::string, std::string>;

// One Steam event as the game saw it: every key of async_load as text
// (64-bit integer values marked "i"), and the maps of a nested result list.
struct Event {
    Pairs values;
    std::vector<Pairs> results;
    // Looks up without inserting, so it works on a const Event. A missing key reads "<absent>",
    // which makes a failed comparison say what was wrong and lets a test assert that a key is not
    // there.
    std::string operator[](const std::string& key) const {
        return values.count(key) != 0 ? values.at(key) : "<absent>";
    }
};

// Copies a ds_map into a sorted std::map, so a whole-map comparison does not depend on the order
// in which ForEach visits the entries. The map is used without a check and must not be null.
Pairs PairsOf(const CDS_Map* map) {
    Pairs pairs;
    map->ForEach([&](const DsMapEntry& e) { pairs[TextOf(e.key)] = TextOf(e.value); });
    return pairs;
}

// Opens the same library file that the setting names for the engine. The loader keeps one copy per
// file, so the state seen here is the one the engine's calls change. The handle is held in a
// static and not closed, which keeps the state reachable after the engine has shut Steam down.
FakeSteamState* Fake() {
    static void* library = dlopen(ZR_FAKE_STEAM, RTLD_NOW);
    static auto state = reinterpret_cast<FakeSteamStateFn>(dlsym(library, "zal_fake_steam_state"));
    return state();
}

// Fixture for a game run with Steam behind it. A test seeds `fake`, starts the game, steps it with
// Frames so that Steam's answers arrive, then looks at three places: what the builtins returned,
// which calls the fake noted, and which events the game saw.
class SteamRun : public io_test::GameRun {
  protected:
    void SetUp() override {
        io_test::GameRun::SetUp();
        // Start-up is attempted once per process and the outcome is remembered, while many tests
        // may share one process. Without this reset a test would inherit the attempt of the one
        // before it.
        Steam_ResetProcessState();
        setenv("ZR_STEAM_LIBRARY", ZR_FAKE_STEAM, 1);
        // The fake's state lives in the library for the whole process, so it is overwritten in
        // place with defaults. Calls, counters and seeded data from an earlier test would
        // otherwise still be there.
        fake = Fake();
        *fake = FakeSteamState{};
        // A non-zero id is what makes start-up want Steam. Tests for a game without Steam set it
        // back to 0 before StartGame.
        game.header.steam_app_id = 480;
    }
    void TearDown() override {
        // The base goes first, so that whatever it still ends finds the library setting and
        // Steam's process state as the test left them. Only then are both cleared for the next
        // test.
        io_test::GameRun::TearDown();
        unsetenv("ZR_STEAM_LIBRARY");
        Steam_ResetProcessState();
    }

    // The game: one watcher whose Steam event records async_load.
    void StartGame() {
        // Runs inside the game's Steam event. Everything is turned into text and copied at once,
        // so tests can compare events long after the step, without relying on how long async_load
        // or its nested maps live.
        const int32_t on_event = Code([this](CInstance*) {
            const CDS_Map* map = GetDsMap(g_AsyncLoadMap);
            // A fatal assertion here leaves only this lambda: the failure is noted and the event
            // is not recorded, but the game and the test body go on.
            ASSERT_NE(map, nullptr);
            Event event;
            event.values = PairsOf(map);
            if (event.values.count("results_list") != 0) {
                // The list arrives as an ordinary real holding a ds_list index, so its text, "3"
                // for example, is turned back into an integer. Each item of the list is in turn
                // the index of a ds_map.
                const CDS_List* list = GetDsList(int32_t(std::stod(event.values["results_list"])));
                ASSERT_NE(list, nullptr);
                for (int32_t i = 0; i < list->Size(); ++i)
                    event.results.push_back(PairsOf(GetDsMap(int32_t(list->GetItem(i)->real))));
            }
            // Events are kept in the order in which they were raised. Tests that rely on delivery
            // order index this vector, the others look events up by type or id.
            events.push_back(event);
        });
        StartWithWatcher({{ev_other, ev_steam, on_event}});
    }
    // Started with Steam up and the statistics delivered.
    void StartReady() {
        StartGame();
        // The answer to the statistics request made at start-up is delivered by the first step, so
        // one frame is enough. A failed assertion here ends only this helper, not the test that
        // called it.
        Frames(1);
        ASSERT_EQ(Call("steam_stats_ready").Num(), 1);
    }
    // Finds the one event of a type. With none, the test fails and gets an empty event whose keys
    // all read "<absent>"; with several, it fails and gets the last. The reference points into
    // `events`, so it must not be used after that vector grows or is cleared.
    const Event& Only(const std::string& type) {
        const Event* found = nullptr;
        for (const Event& e : events) {
            if (e["event_type"] != type) continue;
            EXPECT_EQ(found, nullptr) << "two " << type << " events";
            found = &e;
        }
        static const Event none;
        if (found == nullptr) ADD_FAILURE() << "no " << type << " event";
        return found != nullptr ? *found : none;
    }
    // A new game, started anew in the same process.
    void Fresh() {
        // The running game is ended first, while its description and code bodies are still in
        // place; both are replaced afterwards. Steam's process state, the fake and the recorder
        // are left alone on purpose: a caller that wants a new start-up attempt resets the process
        // state itself, and one that reads the debug text notes its length first.
        harness.reset();
        io_test::g_Bodies.clear();
        events.clear();
        game = datapack::GameDescription{};
        game.header.game_name = kGameName;
        game.header.display_name = "IO test";
        game.header.config_name = "Default";
        game.header.steam_app_id = 480;
    }
    // Goes through Num(), so the result is the text of a real with no "i" in front, which is the
    // form in which the "id" key of an event is recorded.
    static std::string Id(const Val& v) { return TextOf(RValue(v.Num())); }
    static RValue I64(int64_t n) { return RValue::Int64(n); }

    FakeSteamState* fake = nullptr;
    std::vector<Event> events;
    // Its text keeps growing over all the games of one test. Where a test starts more than one
    // game, it searches from a remembered length, so lines of an earlier run cannot satisfy a
    // later check.
    io_test::Recorder recorder;
};

// ---- Start-up and shut-down ---------------------------------------------------------

TEST_F(SteamRun, StartUpWritesTheIdFileTakesTheInterfacesAndShutDownUndoesIt) {
    StartGame();
    const std::string path = fs::path(GameFile()).parent_path().string() + "/steam_appid.txt";
    EXPECT_EQ(io_test::ReadFile(path), "480");
    // Searched for as one unbroken block, so the order of the steps matters and a line slipped in
    // between would fail the test. The message ending in "true" has no line break, which is why
    // "Steam_Init" follows it directly.
    const std::string expected = "steamfile:" + path +
                                 "\nSteam_Init\nSteam - SteamAPI_InitSafe\n"
                                 "Steam - SteamClient()->SetWarningMessageHook()\n"
                                 "Steam - Steam_UserStats_Init()\nSteam - Steam_RemoteStorage_Init()\n"
                                 "Steam - Steam_Screenshots_Init()\nSteam - Steam_Friends_Init()\n"
                                 "Steam - Steam_UGC_Init()\nLogged in steam user id 11259375\n"
                                 "Found 0 subscribed items\ng_bSteamInitialised being set to trueSteam_Init\n"
                                 "LoadSteamLib and _steamInit both ok\n";
    EXPECT_NE(recorder.Debug().find(expected), std::string::npos) << recorder.Debug();
    EXPECT_EQ(Call("steam_initialised").Num(), 1);
    EXPECT_EQ(Call("steam_get_app_id").Num(), 480);
    // Statistics, screenshots, overlay and workshop notifications.
    EXPECT_EQ(fake->registered_callbacks, 8);
    EXPECT_TRUE(fake->Called("RequestCurrentStats"));
    EXPECT_TRUE(fake->Called("HookScreenshots 1"));
    // Steam's warnings reach the debug console.
    ASSERT_NE(fake->warning_hook, nullptr);
    // The test plays Steam's part here and calls the hook that start-up installed.
    fake->warning_hook(1, "careful\n");
    EXPECT_NE(recorder.Debug().find("careful\n"), std::string::npos);
    // A request still waiting at the end is released before Steam goes.
    Call("steam_ugc_subscribe_item", {I64(5)});
    // No frame has run since the request, so its answer is still pending. That sets up the check
    // after End(), where the count must be back at 0.
    EXPECT_EQ(fake->registered_results, 1);

    harness->End();
    // These lines are looked for in Output(), not in Debug() as the start-up lines were. The nine
    // numbered steps must appear together and in order.
    EXPECT_NE(recorder.Output().find("Steam_Shutdown1\nSteam_Shutdown2\nSteam_Shutdown3\nSteam_Shutdown4\n"
                                     "Steam_Shutdown5\nSteam_Shutdown6\nSteam_Shutdown7\nSteam_Shutdown8\n"
                                     "Steam_Shutdown9\n"),
              std::string::npos);
    EXPECT_TRUE(fake->Called("SteamAPI_Shutdown"));
    // Each callback and pending result registered with the client library must be withdrawn by the
    // shut-down. One left behind would point at engine objects that may be gone when Steam next
    // delivers something.
    EXPECT_EQ(fake->registered_callbacks, 0);
    EXPECT_EQ(fake->registered_results, 0);
    EXPECT_FALSE(Steam_IsInitialised());
}

// Without an id, start-up must leave no trace: no id file, no debug line and not one call into the
// library, although the setting names a usable one.
TEST_F(SteamRun, WithoutAnApplicationNothingHappensAndEveryBuiltinAnswersNotAvailable) {
    game.header.steam_app_id = 0;
    StartGame();
    EXPECT_FALSE(fs::exists(fs::path(GameFile()).parent_path() / "steam_appid.txt"));
    EXPECT_EQ(recorder.Debug().find("Steam"), std::string::npos);
    EXPECT_TRUE(fake->calls.empty());
    // The expected answers are in TextOf form, so they fix the kind too: "-1" is a real and "i-1"
    // a 64-bit integer, as with the query handles and the user's Steam id. A few builtins answer
    // "0" instead, so the table cannot be reduced to one common value.
    struct Row {
        const char* name;
        test_support::Args args;
        std::string answer;
    } rows[] = {
        {"steam_initialised", {}, "0"},
        {"steam_set_achievement", {S("A")}, "-1"},
        {"steam_stats_ready", {}, "-1"},
        {"steam_upload_score", {S("B"), N(1)}, "-1"},
        {"steam_download_friends_scores", {S("B")}, "-1"},
        {"steam_create_leaderboard", {S("B"), N(0), N(0)}, "-1"},
        {"steam_file_write", {S("f"), S("x"), N(1)}, "-1"},
        {"steam_file_read", {S("f")}, ""},
        {"steam_publish_workshop_file", {S("a"), S(""), S("t"), S("d")}, "-1"},
        {"steam_ugc_create_item", {N(480), N(0)}, "-1"},
        {"steam_ugc_create_query_all", {N(0), N(0), N(1)}, "i-1"},
        {"steam_ugc_create_query_user", {N(0), N(0), N(0), N(1)}, "i-1"},
        {"steam_ugc_send_query", {I64(1)}, "-1"},
        {"steam_activate_overlay", {N(0)}, "-1"},
        {"steam_activate_overlay_browser", {S("https://example.com")}, "0"},
        {"steam_activate_overlay_store", {N(480)}, "0"},
        {"steam_activate_overlay_user", {S("steamid"), I64(5)}, "0"},
        {"steam_get_persona_name", {}, ""},
        {"steam_get_user_persona_name", {I64(5)}, "0"},
        {"steam_get_user_steam_id", {}, "i-1"},
        {"steam_get_user_account_id", {}, "-1"},
        {"steam_current_game_language", {N(0)}, ""},
        {"steam_is_screenshot_requested", {}, "-1"},
        {"steam_send_screenshot", {S("a.png"), N(1), N(1)}, "-1"},
    };
    // The rows are taken by non-const reference because each row's arguments are moved into the
    // call. A row can be used only once.
    for (Row& row : rows)
        EXPECT_EQ(TextOf(Call(row.name, std::move(row.args)).v), row.answer) << row.name;
    // These two answer undefined, for which TextOf has no text, so the kind is compared directly.
    EXPECT_EQ(Call("steam_reset_all_stats").v.Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Call("steam_ugc_start_item_update", {N(480), I64(1)}).v.Kind(), VALUE_UNDEFINED);
    harness->End();
    EXPECT_NE(recorder.Output().find("Not shutting down steam as it is not initialised\n"),
              std::string::npos);
    EXPECT_EQ(recorder.Output().find("Steam_Shutdown"), std::string::npos);
}

// Three stages at which start-up can stop: the file cannot be loaded, the file loads but lacks an
// entry point, and the library is complete but its initialisation refuses. Each leaves its own
// debug lines, while the game runs on and steam_get_app_id answers -1.
TEST_F(SteamRun, StartUpFailuresLeaveTheGameRunningWithoutSteamAndAreNotRetried) {
    struct Row {
        std::string library;
        bool init_ok;
        std::vector<std::string> lines;
    } rows[] = {
        {"/nonexistent/libsteam_api.so",
         true,
         {"ERROR: Failed to load /nonexistent/libsteam_api.so error ",
          "Failed LoadSteamLib() call: Error loading /nonexistent/libsteam_api.so\n",
          "SteamInit failed: Error loading /nonexistent/libsteam_api.so\n"}},
        {ZR_FAKE_STEAM_PARTIAL,
         true,
         {"ERROR: Failed to find function SteamAPI_RunCallbacks error ",
          "Failed LoadSteamLib() call: Failed to find steam api functions\n",
          "SteamInit failed: Failed to find steam api functions\n"}},
        {ZR_FAKE_STEAM,
         false,
         {"SteamAPI_InitSafe() failed\n",
          "SteamInit failed: Steam must be running to play this game (SteamAPI_InitSafe() failed)\n"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.library);
        Fresh();
        // Taken after Fresh(), so anything the previous row's game wrote while ending lies before
        // this mark and is not searched.
        const size_t start = recorder.Debug().size();
        // Clears the remembered attempt of the previous row. Without it the second and third rows
        // would only report "Steam already initialised" and never reach their own failure.
        Steam_ResetProcessState();
        setenv("ZR_STEAM_LIBRARY", row.library.c_str(), 1);
        // Set in every row, because the fake is not reset between rows.
        fake->init_ok = row.init_ok;
        // The game itself starts and runs without Steam.
        StartGame();
        Frames(2);
        // Everything written during this first run. Its length also marks the point from which the
        // relaunch below writes.
        const std::string lines = recorder.Debug().substr(start);
        for (const std::string& line : row.lines)
            EXPECT_NE(lines.find(line), std::string::npos) << lines;
        EXPECT_EQ(Call("steam_initialised").Num(), 0);
        EXPECT_EQ(Call("steam_get_app_id").Num(), -1);
        // A relaunch in the same process does not try again.
        Fresh();
        StartGame();
        EXPECT_NE(recorder.Debug().find("Steam already initialised\n", start), std::string::npos);
        // Searches only behind the first run's text. A "Steam_Init" line found there would mean
        // that the relaunch went through start-up again instead of stopping at the remembered
        // attempt.
        EXPECT_EQ(recorder.Debug().find("Steam_Init\n", start + lines.size()), std::string::npos);
    }
}

// A client library without this engine's interface marker (the published
// one, say, which speaks another interface) is never loaded: nothing of it
// runs, one line says why, and every steam_ builtin answers "not available".
TEST_F(SteamRun, ALibraryWithoutTheEnginesMarkerIsNeverLoaded) {
    setenv("ZR_STEAM_LIBRARY", ZR_FAKE_STEAM_UNMARKED, 1);
    StartGame();
    Frames(1);
    const std::string debug = recorder.Debug();
    const std::string refusal = std::string("Steam is not available: ") + ZR_FAKE_STEAM_UNMARKED +
                                " is not loaded because it does not export this engine's interface marker "
                                "zal_SteamInterface (the published Steam client library is not used)\n";
    EXPECT_NE(debug.find(refusal), std::string::npos) << debug;
    // The first and the last occurrence are the same, and the line was found above, so it was
    // written exactly once.
    EXPECT_EQ(debug.find("Steam is not available"), debug.rfind("Steam is not available")) << "one line";
    EXPECT_EQ(debug.find("Failed LoadSteamLib"), std::string::npos) << debug;
    EXPECT_EQ(debug.find("SteamInit failed"), std::string::npos) << debug;
    // RTLD_NOLOAD loads nothing itself: it gives a handle only if the library is already in the
    // process. Null therefore shows that the engine refused the file without opening it first.
    EXPECT_EQ(dlopen(ZR_FAKE_STEAM_UNMARKED, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library was loaded";
    EXPECT_EQ(Call("steam_initialised").Num(), 0);
    EXPECT_EQ(Call("steam_get_app_id").Num(), -1);
    EXPECT_EQ(Call("steam_set_achievement", {S("A")}).Num(), -1);
}

// Without a setting the library is "libsteam_api.so" in the game's folder,
// never one the dynamic loader would find elsewhere.
TEST_F(SteamRun, TheLibraryIsLookedForInTheGamesFolderOnly) {
    unsetenv("ZR_STEAM_LIBRARY");
    StartGame();
    // The message must name the full path in the game's folder. A bare file name would let the
    // dynamic loader search its own directories.
    EXPECT_NE(recorder.Debug().find("ERROR: Failed to load " + Bundle("libsteam_api.so") + " error "),
              std::string::npos)
        << recorder.Debug();
    EXPECT_EQ(Call("steam_initialised").Num(), 0);

    Fresh();
    // The failed attempt above is remembered for the process, so it has to be cleared before the
    // copied library can be tried.
    Steam_ResetProcessState();
    fs::copy_file(ZR_FAKE_STEAM, Bundle("libsteam_api.so"));
    StartGame();
    // Only the builtin is asked here. `fake` shows the state of the library at ZR_FAKE_STEAM,
    // whereas the engine has loaded the copy in the bundle folder.
    EXPECT_EQ(Call("steam_initialised").Num(), 1);
}

// A game file that a game may have written brings no Steam library of its
// own: one beside it is never loaded, marked or not.
TEST_F(SteamRun, ALibraryBesideAGameFileFromASaveAreaIsNeverLoaded) {
    io_test::SteamModeKept steam_mode;
    unsetenv("ZR_STEAM_LIBRARY");
    fs::create_directories(Bundle(""));
    fs::copy_file(ZR_FAKE_STEAM, Bundle("libsteam_api.so"));
    StartGame();
    // Shows that the copied library and the default place work for the bundled game. The refusal
    // later in the test can then only come from where the second copy lies, not from the library
    // itself.
    ASSERT_EQ(Call("steam_initialised").Num(), 1);
    fs::create_directories(Save(""));
    fs::copy_file(GameFile(), Save("downloaded.win"));
    fs::copy_file(ZR_FAKE_STEAM, Save("libsteam_api.so"));
    // Asks for another game file to be run from the save area. The switch is completed by the
    // End() and Start() pair below, which is why both must report success.
    Call("qbg_player_run", {S("downloaded.win"), S("kid"), N(0), N(0)});
    Frames(1);
    ASSERT_TRUE(harness->End());
    Steam_ResetProcessState(); // as a new attempt
    // The bundled game's successful start is in the same text, so only what follows this mark
    // belongs to the game from the save area.
    const size_t start = recorder.Debug().size();
    ASSERT_TRUE(harness->Start());
    const std::string lines = recorder.Debug().substr(start);
    EXPECT_NE(lines.find("Steam is not available: " + Save("libsteam_api.so") +
                         " is not loaded because a game may have written it\n"),
              std::string::npos)
        << lines;
    EXPECT_EQ(Call("steam_initialised").Num(), 0);
    EXPECT_EQ(dlopen(Save("libsteam_api.so").c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}

// The marker is read from the file itself, before anything of it is loaded.
TEST(SteamLibraryCheck, OnlyALibraryCarryingTheMarkerPasses) {
    io_test::ScratchFolder scratch{"steam_check"};
    io_test::WriteFile(scratch / "text.so", "not a library");
    // The literal is split because E is a hexadecimal digit and would otherwise be read as part of
    // the \x7f escape. The six bytes are the start of a 64-bit little-endian ELF header and
    // nothing more, so a check that reads on without looking at the file's length would run past
    // its end.
    io_test::WriteFile(scratch / "short.so", "\x7f"
                                             "ELF\x02\x01");
    const struct {
        std::string path;
        SteamLibraryCheck check;
        const char* why;
    } rows[] = {
        {ZR_FAKE_STEAM, SteamLibraryCheck::kMarked, ""},
        {ZR_FAKE_STEAM_UNMARKED, SteamLibraryCheck::kForeign,
         "does not export this engine's interface marker"},
        {ZR_FAKE_STEAM_PARTIAL, SteamLibraryCheck::kMarked, ""}, // marked, though an entry point is missing
        {"/bin/sh", SteamLibraryCheck::kForeign, ""},
        {scratch / "text.so", SteamLibraryCheck::kForeign, "not a 64-bit x86-64 shared library"},
        {scratch / "short.so", SteamLibraryCheck::kForeign, "not a 64-bit x86-64 shared library"},
        {scratch / "missing.so", SteamLibraryCheck::kMissing, "No such file"},
    };
    for (const auto& row : rows) {
        // A new string for each row, so a reason left by an earlier row cannot satisfy a later
        // one.
        std::string why;
        EXPECT_EQ(SteamLibrary_Check(row.path, &why), row.check) << row.path << ": " << why;
        EXPECT_NE(why.find(row.why), std::string::npos) << row.path << ": " << why;
    }
}

// A zero id alone never starts Steam, as the test without an application shows. Here an earlier
// game in the same process had Steam running, and that is enough for the relaunched game to get it
// again: the client library is initialised once for each run, twice in all.
TEST_F(SteamRun, SteamOnceWantedStartsAgainInARelaunchOfAGameWithoutAnId) {
    StartGame();
    Fresh(); // the shut-down of the first run
    EXPECT_FALSE(Steam_IsInitialised());
    game.header.steam_app_id = 0;
    StartGame();
    EXPECT_EQ(Call("steam_initialised").Num(), 1);
    EXPECT_EQ(fake->CountCalls("SteamAPI_InitSafe"), 2);
}

TEST_F(SteamRun, AnIdFileThatCannotBeWrittenIsReportedAndSteamStillStarts) {
    // Opening a directory for writing fails whatever rights the user running the tests has, which
    // a read-only file would not guarantee.
    fs::create_directories(Bundle("steam_appid.txt")); // a folder where the file would go
    StartGame();
    EXPECT_NE(recorder.Debug().find("Failed to open " + Bundle("steam_appid.txt") + "\n"), std::string::npos);
    EXPECT_EQ(Call("steam_initialised").Num(), 1);
}

// ---- Achievements and statistics ---------------------------------------------------------

TEST_F(SteamRun, ChangesWaitForTheStatisticsAndAreStoredOncePerStep) {
    fake->achievements = {{"ACH_WIN", false}};
    fake->int_stats = {{"kills", 3}};
    fake->float_stats = {{"speed", 1.5f}, {"rate", 0}};
    // StartGame and not StartReady, because the checks that follow need the moment before the
    // statistics arrive.
    StartGame();
    // Before the statistics arrive nothing is read or changed.
    EXPECT_EQ(Call("steam_stats_ready").Num(), 0);
    EXPECT_EQ(Call("steam_set_achievement", {S("ACH_WIN")}).Num(), 0);
    EXPECT_EQ(Call("steam_get_stat_int", {S("kills")}).Num(), 0);
    Frames(1);
    EXPECT_NE(recorder.Debug().find("Received stats and achievements from Steam\n"), std::string::npos);
    // The change asked for too early was dropped, not queued: after the statistics arrive the
    // achievement is still locked and nothing has been stored.
    EXPECT_FALSE(fake->achievements["ACH_WIN"]);
    EXPECT_EQ(fake->CountCalls("StoreStats"), 0);

    EXPECT_EQ(Call("steam_get_stat_int", {S("kills")}).Num(), 3);
    EXPECT_EQ(Call("steam_get_stat_float", {S("speed")}).Num(), 1.5);
    EXPECT_EQ(Call("steam_set_achievement", {S("ACH_WIN")}).Num(), 1);
    EXPECT_EQ(Call("steam_get_achievement", {S("ACH_WIN")}).Num(), 1);
    // The value is cut to an integer, not rounded: 7.9 is stored as 7, as the check on the fake's
    // own value below confirms.
    EXPECT_EQ(Call("steam_set_stat_int", {S("kills"), N(7.9)}).Num(), 1);
    EXPECT_EQ(Call("steam_set_stat_float", {S("speed"), N(2.25)}).Num(), 1);
    // The arguments are a count and a length of time, so 10 over 4 gives the average 2.5 read back
    // on the next line.
    EXPECT_EQ(Call("steam_set_stat_avg_rate", {S("rate"), N(10), N(4)}).Num(), 1);
    EXPECT_EQ(Call("steam_get_stat_avg_rate", {S("rate")}).Num(), 2.5);
    EXPECT_EQ(Call("steam_set_achievement", {S("NO_SUCH")}).Num(), 0);
    EXPECT_EQ(fake->int_stats["kills"], 7);
    // Refused twice: tried again every step until accepted, then no more.
    fake->store_refusals = 2;
    Frames(1);
    EXPECT_EQ(fake->CountCalls("StoreStats"), 1);
    Frames(3);
    EXPECT_EQ(fake->CountCalls("StoreStats"), 3);
    EXPECT_NE(recorder.Debug().find("StoreStats - success\n"), std::string::npos);
    Call("steam_clear_achievement", {S("ACH_WIN")});
    // Two changes in one step, the cleared achievement and the full reset, again cost only one
    // store, so the count moves from 3 to 4.
    Call("steam_reset_all_stats_achievements");
    Frames(1);
    EXPECT_EQ(fake->CountCalls("StoreStats"), 4);
    EXPECT_TRUE(fake->Called("ResetAllStats 1"));
    EXPECT_EQ(Call("steam_get_achievement", {S("ACH_WIN")}).Num(), 0);
}

// Two answers that must not open the statistics: one with a failure result, and one that succeeded
// but carries another game's id. Both leave the builtins answering 0, as before any answer came.
TEST_F(SteamRun, AFailedOrForeignStatisticsAnswerLeavesEveryQueryAtZero) {
    for (bool foreign : {false, true}) {
        SCOPED_TRACE(foreign);
        // The previous pass is ended before the fake is reset. In the other order the old game's
        // shut-down would still change the fresh counters.
        Fresh();
        *fake = FakeSteamState{};
        fake->int_stats = {{"kills", 3}};
        if (foreign)
            fake->stats_game_id = 999;
        else
            fake->stats_received_result = 2;
        const size_t start = recorder.Debug().size();
        StartGame();
        Frames(3);
        EXPECT_EQ(Call("steam_stats_ready").Num(), 0);
        EXPECT_EQ(Call("steam_get_stat_int", {S("kills")}).Num(), 0);
        EXPECT_EQ(Call("steam_set_stat_int", {S("kills"), N(1)}).Num(), 0);
        // Compares whether the failure line was written with whether the answer was this game's
        // own. Another game's answer is passed over silently, so the line must be missing in that
        // pass.
        EXPECT_EQ(recorder.Debug().find("RequestStats - failed: 2\n", start) != std::string::npos, !foreign);
        Frames(1);
        EXPECT_EQ(fake->CountCalls("StoreStats"), 0);
    }
}

// ---- Leaderboards ----------------------------------------------------------------------

TEST_F(SteamRun, UploadsWaitForTheirBoardAndAreSentNewestFirst) {
    // A board without entries still exists, so the find succeeds. A name missing from `boards`
    // would make it fail.
    fake->boards["Scores"] = {};
    StartReady();
    const int32_t buffer = Buffer_Create(5, 0, 1);
    // Five bytes on purpose, not a multiple of four. Read as little-endian 32-bit integers they
    // are 1 and, with the missing bytes taken as zero, 5, which shows up as [1,5] in the recorded
    // upload.
    std::memcpy(Buffer_Get(buffer)->Data(), "\x01\x00\x00\x00\x05", 5);
    // Upload numbers run on through the process, one per upload.
    const double first = Call("steam_upload_score", {S("Scores"), N(100.7)}).Num();
    EXPECT_EQ(Call("steam_upload_score_buffer_ext", {S("Scores"), N(90), N(buffer), N(1)}).Num(), first + 1);
    // The second upload joins the search already under way for this board and does not start
    // another.
    EXPECT_EQ(fake->CountCalls("FindLeaderboard"), 1);
    EXPECT_EQ(Steam_LeaderboardQueued(), 2);
    Frames(2);
    EXPECT_EQ(Steam_LeaderboardQueued(), 0);
    // The queue is walked from its head; the forced method and the 5 bytes
    // as two integers travel with the queued record.
    std::vector<std::string> uploads;
    for (const std::string& c : fake->calls)
        if (c.rfind("UploadLeaderboardScore", 0) == 0) uploads.push_back(c);
    // The score of 90 was asked for last and goes out first. 100.7 arrives as 100, and the number
    // after the board's name is the method: 2 for the forced upload, 1 for the ordinary one.
    EXPECT_EQ(uploads, (std::vector<std::string>{"UploadLeaderboardScore Scores 2 90 [1,5]",
                                                 "UploadLeaderboardScore Scores 1 100 []"}));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].values, (Pairs{{"event_type", "leaderboard_upload"},
                                       {"lb_name", "Scores"},
                                       {"success", "1"},
                                       {"updated", "1"},
                                       {"post_id", TextOf(RValue(first + 1))},
                                       {"score", "90"}}));
    EXPECT_EQ(events[1]["post_id"], TextOf(RValue(first)));
    EXPECT_EQ(events[1]["updated"], "1");
    // Found now: the next upload goes at once; a worse score is kept out.
    EXPECT_EQ(Call("steam_upload_score", {S("Scores"), N(50)}).Num(), first + 2);
    Frames(1);
    EXPECT_EQ(events.back()["updated"], "0");
    EXPECT_EQ(fake->CountCalls("FindLeaderboard"), 1);
    // Not logged on: refused without a number.
    fake->logged_on = false;
    // The refusal values differ: uploads and downloads answer -1, creating a board answers 0. A
    // game that tests for one of them depends on this.
    EXPECT_EQ(Call("steam_upload_score", {S("Scores"), N(1)}).Num(), -1);
    EXPECT_EQ(Call("steam_download_scores", {S("Scores"), N(1), N(10)}).Num(), -1);
    EXPECT_EQ(Call("steam_create_leaderboard", {S("X"), N(1), N(1)}).Num(), 0);
}

TEST_F(SteamRun, DownloadsComeBackAsEntriesTextWithEscapedNamesAndAtMostAHundred) {
    std::vector<FakeSteamEntry> many;
    // 150 entries, more than one download may return. Asking for ranks 1 to 150 below must
    // therefore give 100.
    for (int32_t i = 0; i < 150; ++i)
        many.push_back({SteamId(1000 + i), 1000 - i, {}});
    fake->boards["Big"] = many;
    fake->boards["Small"] = {{7, 30, {1, 2}}, {8, 20, {}}};
    fake->boards["Empty"] = {};
    // The quotes and the backslash in the first name would break the JSON text of the entries if
    // they were copied as they are.
    fake->known_names = {{7, "Ann \"the\" \\Ace"}, {8, "Bob"}};
    StartReady();
    const Val big = Call("steam_download_scores", {S("Big"), N(1), N(150)});
    const Val small = Call("steam_download_scores_around_user", {S("Small"), N(-5), N(5)});
    const Val empty = Call("steam_download_friends_scores", {S("Empty")});
    const Val missing = Call("steam_download_scores", {S("Nowhere"), N(1), N(5)});
    EXPECT_EQ(small.Num(), big.Num() + 1);
    Frames(3);
    ASSERT_EQ(events.size(), 4u);
    // The four requests need different numbers of steps, since the board that is not found never
    // gets as far as a download. Events are therefore looked up by id and not by position.
    std::map<std::string, Event> by_id;
    for (const Event& e : events)
        by_id[e["id"]] = e;
    EXPECT_EQ(by_id[Id(big)]["num_entries"], "100");
    // The details 1 and 2 are eight little-endian bytes, 01 00 00 00 02 00 00 00, which is
    // "AQAAAAIAAAA=" in base64. Bob has no details, so his entry has no "data" member at all.
    EXPECT_EQ(by_id[Id(small)].values,
              (Pairs{{"event_type", "leaderboard_download"},
                     {"id", Id(small)},
                     {"status", "0"},
                     {"lb_name", "Small"},
                     {"num_entries", "2"},
                     {"entries", "{\n\"entries\": [\n"
                                 "{ \"name\":\"Ann \\\"the\\\" \\\\Ace\" , \"score\":30 , \"rank\":1, "
                                 "\"data\":\"AQAAAAIAAAA=\" },\n"
                                 "{ \"name\":\"Bob\" , \"score\":20 , \"rank\":2 }\n]}"}}));
    EXPECT_EQ(by_id[Id(empty)]["entries"], "{\n\"entries\": [\n]}");
    // A failed download keeps the same set of keys, but "lb_name" and "entries" are the number 0
    // instead of strings. A game has to look at "status" before it parses "entries".
    EXPECT_EQ(by_id[Id(missing)].values, (Pairs{{"event_type", "leaderboard_download"},
                                                {"id", Id(missing)},
                                                {"status", "-1"},
                                                {"lb_name", "0"},
                                                {"num_entries", "0"},
                                                {"entries", "0"}}));
    EXPECT_NE(recorder.Debug().find("Failed to find leaderboard \"Nowhere\"\n"), std::string::npos);
    // The board that was not found left the table, so a later request asks again.
    EXPECT_EQ(Steam_LeaderboardCount(), 3);
    // The number after the name is the kind of range: 1 is around the user, with -5 and 5 passed
    // through unchanged, and 2 is friends, for which no range is given.
    EXPECT_TRUE(fake->Called("DownloadLeaderboardEntries Small 1 -5 5"));
    EXPECT_TRUE(fake->Called("DownloadLeaderboardEntries Empty 2 0 0"));
}

TEST_F(SteamRun, AFindThatFailsOnIOIsRetriedAndCreateAsksOnce) {
    fake->boards["Scores"] = {};
    StartReady();
    Call("steam_upload_score", {S("Scores"), N(5)});
    // Set after the request went out, so it is the pending find whose answer fails. The upload
    // stays queued meanwhile and is sent once the repeated find succeeds.
    fake->fail_results = 1;
    Frames(1);
    EXPECT_NE(recorder.Debug().find("IO Error finding leaderboard \"Scores\" - retrying\n"),
              std::string::npos);
    Frames(2);
    EXPECT_EQ(fake->CountCalls("FindLeaderboard Scores"), 2);
    EXPECT_EQ(Only("leaderboard_upload")["success"], "1");

    EXPECT_EQ(Call("steam_create_leaderboard", {S("New"), N(2), N(3)}).Num(), 1);
    // Asking again for a board already in the table succeeds without another call to Steam; the
    // count of one FindOrCreateLeaderboard below proves it.
    EXPECT_EQ(Call("steam_create_leaderboard", {S("New"), N(2), N(3)}).Num(), 1);
    Call("steam_upload_score_ext", {S("New"), N(9), N(1)});
    Frames(2);
    EXPECT_EQ(fake->CountCalls("FindOrCreateLeaderboard New 2 3"), 1);
    EXPECT_TRUE(fake->Called("UploadLeaderboardScore New 2 9 []"));
    // The table and the queue are emptied by the shut-down.
    Call("steam_upload_score", {S("Later"), N(1)});
    // No frame has run, so this upload is still waiting for its board. That gives the shut-down
    // something to empty.
    EXPECT_EQ(Steam_LeaderboardQueued(), 1);
    harness->End();
    EXPECT_EQ(Steam_LeaderboardCount(), 0);
    EXPECT_EQ(Steam_LeaderboardQueued(), 0);
}

// ---- Request ids and failures --------------------------------------------------------------

TEST_F(SteamRun, RequestIdsComeFromTheCounterSharedWithHttpAndIOFailuresReportResultZero) {
    StartReady();
    const double first = Call("steam_ugc_subscribe_item", {I64(11)}).Num();
    // Only the number handed out matters here: the HTTP request takes the one between the two
    // Steam requests. Separate counters would let two pending requests of a game carry the same
    // id.
    const double http = Call("http_get", {S("http://127.0.0.1:1/")}).Num();
    const double second = Call("steam_ugc_subscribe_item", {I64(12)}).Num();
    EXPECT_EQ(http, first + 1);
    EXPECT_EQ(second, first + 2);
    // Both Steam requests are already pending, and only the first answer fails. The second must
    // still come through with result 1, so one failure does not spill over.
    fake->fail_results = 1;
    Frames(2);
    std::map<std::string, Event> by_id;
    for (const Event& e : events)
        by_id[e["id"]] = e;
    // An answer that failed on the way holds no data of its own, yet the event still has the id
    // and the item number, so both must come from what was kept with the request.
    EXPECT_EQ(by_id[Id(Val(first))].values, (Pairs{{"event_type", "ugc_subscribe_item"},
                                                   {"id", Id(Val(first))},
                                                   {"result", "0"},
                                                   {"published_file_id", "i11"}}));
    EXPECT_EQ(by_id[Id(Val(second))]["result"], "1");
}

// ---- Cloud files and publishing -------------------------------------------------------------

TEST_F(SteamRun, CloudFilesAreForgottenThenWrittenAndReadBack) {
    StartReady();
    // The length given is 99, but the string has five characters. The fake must see a write of 5,
    // since a longer one would read past the end of the string.
    EXPECT_EQ(Call("steam_file_write", {S("save.txt"), S("hello"), N(99)}).Num(), 1);
    EXPECT_EQ(fake->files["save.txt"], "hello"); // no more than the string holds
    // Forgetting comes before writing, and the platforms are set after the file exists. The last
    // value has all 32 bits set, so no platform is left out.
    const std::vector<std::string> expected = {"FileForget save.txt", "FileWrite save.txt 5",
                                               "SetSyncPlatforms save.txt 4294967295"};
    EXPECT_EQ(std::vector<std::string>(fake->calls.end() - 3, fake->calls.end()), expected);
    io_test::WriteFile(Save("local.dat"), "from disk");
    // The cloud name comes first and the local name second. The local file is looked up in the
    // save area.
    EXPECT_EQ(Call("steam_file_write_file", {S("copy.dat"), S("local.dat")}).Num(), 1);
    EXPECT_EQ(fake->files["copy.dat"], "from disk");
    EXPECT_TRUE(fake->Called("FileForget copy.dat"));
    EXPECT_EQ(Call("steam_file_write_file", {S("x"), S("absent.dat")}).Num(), 0);
    EXPECT_NE(recorder.Debug().find("Failed to find local file absent.dat\n"), std::string::npos);

    EXPECT_EQ(Call("steam_file_read", {S("copy.dat")}).Text(), "from disk");
    fake->files["empty"] = "";
    EXPECT_EQ(Call("steam_file_read", {S("empty")}).Text(), "");
    EXPECT_EQ(Call("steam_file_read", {S("nothing")}).Text(), "");
    EXPECT_NE(recorder.Debug().find("File read failed: file does not exist\n"), std::string::npos);
    EXPECT_EQ(Call("steam_file_exists", {S("copy.dat")}).Num(), 1);
    EXPECT_EQ(Call("steam_file_persisted", {S("copy.dat")}).Num(), 1);
    EXPECT_EQ(Call("steam_file_size", {S("copy.dat")}).Num(), 9);
    EXPECT_EQ(Call("steam_get_quota_total").Num(), 100000);
    // What is left after "save.txt" with 5 bytes and "copy.dat" with 9; the file named "empty"
    // adds nothing.
    EXPECT_EQ(Call("steam_get_quota_free").Num(), 100000 - 14);
    EXPECT_EQ(Call("steam_is_cloud_enabled_for_account").Num(), 1);
    EXPECT_EQ(Call("steam_is_cloud_enabled_for_app").Num(), 0);
    EXPECT_EQ(Call("steam_file_delete", {S("copy.dat")}).Num(), 1);
    EXPECT_EQ(Call("steam_file_exists", {S("copy.dat")}).Num(), 0);

    // The file was deleted just above, so the share is refused before Steam is asked.
    EXPECT_EQ(Call("steam_file_share", {S("copy.dat")}).Num(), 0);
    EXPECT_NE(recorder.Debug().find("File share failed: \"copy.dat\" does not exist, must write first\n"),
              std::string::npos);
    EXPECT_EQ(Call("steam_file_share", {S("save.txt")}).Num(), 1);
    Frames(1);
    EXPECT_NE(recorder.Debug().find("Uploading save.txt to cloud...\nFile share success\n"),
              std::string::npos);
    fake->logged_on = false;
    EXPECT_EQ(Call("steam_file_share", {S("save.txt")}).Num(), 0);
    EXPECT_TRUE(events.empty()); // shares raise no event
}

TEST_F(SteamRun, PublishingSharesTheFilesFirstAndAFailedShareAbandonsIt) {
    fake->files = {{"level.dat", "L"}, {"shot.png", "P"}};
    StartReady();
    // Without a preview only the file is shared; then the publish follows.
    EXPECT_EQ(Call("steam_publish_workshop_file", {S("level.dat"), S(""), S("Title"), S("About")}).Num(), 1);
    // The first publish is still waiting for its file share. A second one is turned down without
    // touching the first, and the share count below stays at 1.
    EXPECT_EQ(Call("steam_publish_workshop_file", {S("level.dat"), S(""), S("Title"), S("About")}).Num(), 0);
    EXPECT_NE(recorder.Debug().find("Workshop publish already in progress...\n"), std::string::npos);
    EXPECT_EQ(fake->CountCalls("FileShare"), 1);
    Frames(2);
    EXPECT_TRUE(fake->Called("PublishWorkshopFile level.dat [] 480 Title About 0 0 0"));
    EXPECT_NE(recorder.Debug().find("workshop publish success\n"), std::string::npos);
    // A failed preview share abandons the publish.
    fake->share_results = {1, 2};
    EXPECT_EQ(Call("steam_publish_workshop_file", {S("level.dat"), S("shot.png"), S("T"), S("D")}).Num(), 1);
    Frames(2);
    EXPECT_NE(recorder.Debug().find("File share failed with error: 2\n"), std::string::npos);
    // Still the one publish from the first half of the test.
    EXPECT_EQ(fake->CountCalls("PublishWorkshopFile"), 1);
    // Idle again: a publish can start; a missing preview is refused.
    EXPECT_EQ(Call("steam_publish_workshop_file", {S("level.dat"), S("nope.png"), S("T"), S("D")}).Num(), 0);
    EXPECT_NE(recorder.Debug().find("Write file \"nope.png\" to remote storage first\n"), std::string::npos);
    EXPECT_TRUE(events.empty());
}

// ---- Workshop items -----------------------------------------------------------------------

TEST_F(SteamRun, ItemsAreCreatedUpdatedAndSubmittedWithTheirEvents) {
    StartReady();
    const Val created = Call("steam_ugc_create_item", {N(480), N(0)});
    const Val update = Call("steam_ugc_start_item_update", {N(480), I64(9000000000)});
    // The handle is above 2^62, where neighbouring reals lie 1024 apart, so a real could not hold
    // its last digit. It is therefore passed on as the 64-bit value itself and never through
    // Num().
    EXPECT_EQ(TextOf(update.v), "i8070450532247928833");
    const RValue handle(update.v);
    EXPECT_EQ(Call("steam_ugc_set_item_title", {handle, S("My level")}).Num(), 1);
    EXPECT_EQ(Call("steam_ugc_set_item_description", {handle, S("Fun")}).Num(), 1);
    EXPECT_EQ(Call("steam_ugc_set_item_visibility", {handle, N(2)}).Num(), 1);
    // Tags: the string elements in order; none at all, or no array, is 0 without a call.
    Val tags = Call("array_create", {N(3), S("snow")});
    RValue_SetReal(tags.v.arr->m_Rows[0].m_Items + 1, 5);
    RValue_SetString(tags.v.arr->m_Rows[0].m_Items + 2, "ice");
    EXPECT_EQ(Call("steam_ugc_set_item_tags", {handle, tags.v}).Num(), 1);
    Val numbers = Call("array_create", {N(2), N(1)});
    EXPECT_EQ(Call("steam_ugc_set_item_tags", {handle, numbers.v}).Num(), 0);
    EXPECT_EQ(Call("steam_ugc_set_item_tags", {handle, S("snow")}).Num(), 0);
    // Only the first array led to a call. The array of numbers and the plain string were turned
    // away by the engine itself.
    EXPECT_EQ(fake->CountCalls("SetItemTags"), 1);
    EXPECT_TRUE(fake->Called("SetItemTags 8070450532247928833 snow,ice"));
    // Content is a folder, the preview a file, each from the save area or the bundle.
    fs::create_directories(Save("content"));
    io_test::WriteFile(Bundle("preview.png"), "png");
    EXPECT_EQ(Call("steam_ugc_set_item_content", {handle, S("content")}).Num(), 1);
    EXPECT_TRUE(fake->Called("SetItemContent 8070450532247928833 " + Save("content")));
    // The file exists, but content has to be a folder, so it is refused. The same name is accepted
    // as a preview a few lines further on.
    EXPECT_EQ(Call("steam_ugc_set_item_content", {handle, S("preview.png")}).Num(), 0);
    EXPECT_NE(recorder.Debug().find("ERROR:failed to find content directory preview.png\n"),
              std::string::npos);
    EXPECT_EQ(Call("steam_ugc_set_item_preview", {handle, S("preview.png")}).Num(), 1);
    EXPECT_TRUE(fake->Called("SetItemPreview 8070450532247928833 " + Bundle("preview.png")));
    const Val submitted = Call("steam_ugc_submit_item_update", {handle, S("first")});
    const int32_t progress = DsMap_Create();
    // Asked before any frame runs, while the submission is still under way.
    EXPECT_EQ(Call("steam_ugc_get_item_update_progress", {handle, N(progress)}).Num(), 1);
    EXPECT_EQ(PairsOf(GetDsMap(progress)), (Pairs{{"status_code", "3"},
                                                  {"status_string", "UploadingContent"},
                                                  {"bytes_processed", "300"},
                                                  {"bytes_total", "1000"}}));
    // A status without a name must still give a usable string. The same map is filled again, so
    // its old "status_string" has to be overwritten.
    fake->update_status = 9;
    Call("steam_ugc_get_item_update_progress", {handle, N(progress)});
    EXPECT_EQ(PairsOf(GetDsMap(progress))["status_string"], "unknown");
    Frames(2);
    // The item number does not fit in 32 bits and must arrive whole as a 64-bit integer.
    EXPECT_EQ(Only("ugc_create_item").values, (Pairs{{"event_type", "ugc_create_item"},
                                                     {"id", Id(created)},
                                                     {"result", "1"},
                                                     {"legal_agreement_required", "1"},
                                                     {"published_file_id", "i9000000000"}}));
    EXPECT_EQ(Only("ugc_update_item").values, (Pairs{{"event_type", "ugc_update_item"},
                                                     {"id", Id(submitted)},
                                                     {"result", "1"},
                                                     {"legal_agreement_required", "0"}}));
}

TEST_F(SteamRun, InstalledItemsOpenTheirFoldersForWritingAndReportTheirState) {
    const std::string root = scratch / "workshop";
    // Seeded before the game starts, because the folders of subscribed items are opened during
    // start-up.
    fake->subscribed = {21, 22, 23};
    // After the flags and the path come the size on disk, the bytes downloaded and the bytes in
    // total. Item 22 uses 10, 5 and 20, so that mixing up two of them would show in the maps
    // checked below.
    fake->items[21] = {kSteamItemInstalled, root + "/21", 4096, 0, 0};
    fake->items[22] = {kSteamItemInstalled | kSteamItemLegacy | kSteamItemNeedsUpdate, root + "/22/item.bin",
                       10, 5, 20};
    fake->items[23] = {kSteamItemDownloadPending, "", 0, 0, 40};
    StartReady();
    // Start-up opened the subscribed, installed items; a legacy item its file's folder.
    EXPECT_TRUE(LoadSave_IsAllowedPrefix(SandboxList::kWrite, root + "/21/a"));
    EXPECT_TRUE(LoadSave_IsAllowedPrefix(SandboxList::kWrite, root + "/22/x"));
    EXPECT_NE(recorder.Debug().find("Found 3 subscribed items\n"), std::string::npos);

    const int32_t list = DsList_Create();
    EXPECT_EQ(Call("steam_ugc_num_subscribed_items").Num(), 3);
    EXPECT_EQ(Call("steam_ugc_get_subscribed_items", {N(list)}).Num(), 3);
    EXPECT_EQ(TextOf(*GetDsList(list)->GetItem(2)), "i23");
    // An index that names no list gives 0 and does not fail the game.
    EXPECT_EQ(Call("steam_ugc_get_subscribed_items", {N(-1)}).Num(), 0);

    const int32_t map = DsMap_Create();
    EXPECT_EQ(Call("steam_ugc_get_item_install_info", {I64(22), N(map)}).Num(), 1);
    EXPECT_EQ(PairsOf(GetDsMap(map)),
              (Pairs{{"size_on_disk", "10"}, {"legacy_item", "1"}, {"folder", root + "/22/item.bin"}}));
    // The folder of item 21 was opened at start-up. Asking for its details again must not add it
    // to the list of allowed folders a second time.
    const size_t before = recorder.Debug().size();
    Call("steam_ugc_get_item_install_info", {I64(21), N(map)});
    EXPECT_EQ(recorder.Debug().find("Adding Workshop Item to whitelist", before), std::string::npos);
    EXPECT_EQ(Call("steam_ugc_get_item_install_info", {I64(23), N(map)}).Num(), 0);
    // The map still held the details of item 21. A failed query has to empty it, or the game would
    // read another item's folder as the answer.
    EXPECT_TRUE(PairsOf(GetDsMap(map)).empty());
    EXPECT_EQ(Call("steam_ugc_get_item_update_info", {I64(22), N(map)}).Num(), 1);
    EXPECT_EQ(PairsOf(GetDsMap(map)), (Pairs{{"needs_update", "1"},
                                             {"is_downloading", "0"},
                                             {"bytes_downloaded", "5"},
                                             {"bytes_total", "20"},
                                             {"is_legacy", "1"},
                                             {"is_download_pending", "0"},
                                             {"is_installed", "1"}}));
    EXPECT_EQ(Call("steam_ugc_get_item_update_info", {I64(99), N(map)}).Num(), 0);

    // Steam's notifications for this game become events; an installed item is opened first.
    fake->items[24] = {kSteamItemInstalled, root + "/24", 1, 0, 0};
    // The installed notification takes the application id first and the item second; the
    // subscribed and unsubscribed ones take them the other way round.
    fake->Post(SteamItemInstalled{480, 24});
    fake->Post(SteamItemSubscribed{25, 480});
    fake->Post(SteamItemUnsubscribed{26, 480});
    // Belongs to another application and must be ignored. Were it passed on,
    // Only("ugc_item_subscribed") would find two events and fail.
    fake->Post(SteamItemSubscribed{27, 999});
    Frames(2);
    EXPECT_TRUE(LoadSave_IsAllowedPrefix(SandboxList::kWrite, root + "/24/z"));
    EXPECT_EQ(Only("ugc_item_installed")["published_file_id"], "i24");
    EXPECT_EQ(Only("ugc_item_subscribed")["published_file_id"], "i25");
    EXPECT_EQ(Only("ugc_item_unsubscribed")["published_file_id"], "i26");
    // The item number is written in hexadecimal here: 24 appears as 18.
    EXPECT_NE(recorder.Debug().find("SteamUGC - an item was installed (18)\n"), std::string::npos);
}

TEST_F(SteamRun, DownloadsGoIntoTheSaveAreaOnly) {
    StartReady();
    const Val id = Call("steam_ugc_download", {I64(31), S("mods/level.bin")});
    EXPECT_TRUE(fake->Called("UGCDownloadToLocation 31 " + Save("mods/level.bin") + " 0"));
    // A destination that climbs out of the save area is refused.
    EXPECT_EQ(Call("steam_ugc_download", {I64(31), S("../../outside.bin")}).Num(), -1);
    EXPECT_EQ(fake->CountCalls("UGCDownloadToLocation"), 1);
    Frames(2);
    // "dest_filename" is the name as the game gave it, not the full path in the save area that was
    // handed to Steam.
    EXPECT_EQ(Only("ugc_download").values, (Pairs{{"event_type", "ugc_download"},
                                                  {"id", Id(id)},
                                                  {"result", "1"},
                                                  {"original_filename", "remote.bin"},
                                                  {"dest_filename", "mods/level.bin"},
                                                  {"ugc_handle", "i31"}}));
    Call("steam_ugc_unsubscribe_item", {I64(31)});
    Frames(2);
    EXPECT_EQ(Only("ugc_unsubscribe_item")["result"], "2");
}

// ---- Workshop queries -----------------------------------------------------------------------

SteamUGCDetails Item(uint64_t id, const char* title) {
    SteamUGCDetails d{};
    d.published_file_id = id;
    d.result = kSteamResultOk;
    d.file_type = 0;
    d.creator_app_id = 480;
    d.consumer_app_id = 480;
    std::snprintf(d.title, sizeof(d.title), "%s", title);
    std::snprintf(d.description, sizeof(d.description), "About %s", title);
    // The lower 32 bits are the account number, so this owner must be reported as account 9 beside
    // the full 64-bit id.
    d.owner = 0x0110000100000009ull;
    // Larger than the biggest signed 32-bit integer, 2147483647. A conversion through int32 would
    // turn it negative and fail the comparison.
    d.time_created = 4000000000u;
    d.visibility = 1;
    d.accepted_for_use = 1;
    std::snprintf(d.tags, sizeof(d.tags), "snow,ice");
    d.file = 77;
    d.preview_file = 78;
    std::snprintf(d.file_name, sizeof(d.file_name), "level.bin");
    d.file_size = 12;
    std::snprintf(d.url, sizeof(d.url), "https://example.com/%llu", static_cast<unsigned long long>(id));
    d.votes_up = 3;
    d.score = 0.75f;
    return d;
}

TEST_F(SteamRun, QueriesListTheItemsSteamDeliversAndAreAlwaysReleased) {
    fake->query_items = {Item(41, "One"), Item(42, "Two"), Item(43, "Three")};
    fake->query_total = 10;
    // The item at index 1 cannot be fetched although the query counts it. The list must skip it
    // and still go on to index 2.
    fake->undelivered = {1};
    StartReady();
    const Val query = Call("steam_ugc_create_query_user", {N(6), N(0), N(3), N(1)});
    // The game gave only 6, 0, 3 and 1. The account number of the user and the application id 480
    // were filled in by the engine, and the page number goes last.
    EXPECT_TRUE(fake->Called("CreateQueryUserUGCRequest 11259375 6 0 3 0 480 1"));
    const RValue handle(query.v);
    EXPECT_EQ(handle.Kind(), VALUE_INT64);
    // Each setter must answer 1 and lead to exactly one call on this handle. The client function's
    // name is listed beside the builtin because a mix-up between two similar setters would
    // otherwise go unnoticed.
    struct Row {
        const char* name;
        Val value;
        std::string call;
    } rows[] = {
        {"steam_ugc_query_add_required_tag", Val::Str("snow"), "AddRequiredTag"},
        {"steam_ugc_query_add_excluded_tag", Val::Str("lava"), "AddExcludedTag"},
        {"steam_ugc_query_set_return_long_description", Val(1), "SetReturnLongDescription"},
        {"steam_ugc_query_set_return_total_only", Val(0), "SetReturnTotalOnly"},
        {"steam_ugc_query_set_allow_cached_response", Val(60), "SetAllowCachedResponse"},
        {"steam_ugc_query_set_cloud_filename_filter", Val::Str("a.bin"), "SetCloudFileNameFilter"},
        {"steam_ugc_query_set_match_any_tag", Val(2), "SetMatchAnyTag"},
        {"steam_ugc_query_set_search_text", Val::Str("fun"), "SetSearchText"},
        {"steam_ugc_query_set_ranked_by_trend_days", Val(7), "SetRankedByTrendDays"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Call(row.name, {handle, row.value.v}).Num(), 1) << row.name;
        EXPECT_EQ(fake->CountCalls(row.call + " " + std::to_string(handle.v64)), 1) << row.name;
    }
    // The game passed 2, and Steam receives 1: the flag is reduced to true or false before it is
    // handed on.
    EXPECT_TRUE(fake->Called("SetMatchAnyTag " + std::to_string(handle.v64) + " 1"));
    const Val sent = Call("steam_ugc_send_query", {handle});
    Frames(2);
    const Event& e = Only("ugc_query");
    EXPECT_EQ(e["id"], Id(sent));
    // The count is the one Steam reports, so it includes the item that was not delivered. A game
    // has to go by the size of the list and not by this number.
    EXPECT_EQ(e["num_results"], "3");
    EXPECT_EQ(e["total_matching"], "10");
    EXPECT_EQ(e["ugc_query_handle"], "i" + std::to_string(handle.v64));
    EXPECT_EQ(e["cached_data"], "1");
    ASSERT_EQ(e.results.size(), 2u); // index 1 was not delivered
    EXPECT_EQ(e.results[1].at("title"), "Three");
    EXPECT_EQ(e.results[0], (Pairs{{"published_file_id", "i41"},
                                   {"result", "1"},
                                   {"file_type", "0"},
                                   {"creator_app_id", "480"},
                                   {"consumer_app_id", "480"},
                                   {"title", "One"},
                                   {"description", "About One"},
                                   {"steam_id_owner", "i76561197960265737"},
                                   {"time_created", "4000000000"},
                                   {"time_updated", "0"},
                                   {"time_added_to_user_list", "0"},
                                   {"visibility", "1"},
                                   {"banned", "0"},
                                   {"accepted_for_use", "1"},
                                   {"tags_truncated", "0"},
                                   {"tags", "snow,ice"},
                                   {"handle_file", "i77"},
                                   {"handle_preview_file", "i78"},
                                   {"filename", "level.bin"},
                                   {"file_size", "12"},
                                   {"preview_file_size", "0"},
                                   {"url", "https://example.com/41"},
                                   {"votes_up", "3"},
                                   {"votes_down", "0"},
                                   {"score", "0.75"},
                                   {"num_children", "0"},
                                   {"account_id_owner", "9"}}));
    EXPECT_TRUE(fake->Called("ReleaseQueryUGCRequest " + std::to_string(handle.v64)));

    // A failed query has no list and is still released.
    fake->query_result = 2;
    const Val all = Call("steam_ugc_create_query_all_ex", {N(3), N(0), N(2), N(480), N(481)});
    // The page is the third argument of the builtin but the last of Steam's call; the two
    // application ids move up before it.
    EXPECT_TRUE(fake->Called("CreateQueryAllUGCRequest 3 0 480 481 2"));
    // The event of the first query must go, or Only would find two. This also ends the life of `e`
    // above, which refers into this vector.
    events.clear();
    Call("steam_ugc_send_query", {all.v});
    Frames(2);
    EXPECT_EQ(Only("ugc_query")["results_list"], "<absent>");
    EXPECT_EQ(Only("ugc_query")["result"], "2");
    EXPECT_TRUE(fake->Called("ReleaseQueryUGCRequest " + std::to_string(all.v.v64)));
}

TEST_F(SteamRun, ItemDetailsCarryTheItemKeysOnlyWhenFound) {
    // Only item 41 has details. The request for 49 is answered with a result of 9, and its event
    // must not carry item keys such as a title filled with empty data.
    fake->details[41] = Item(41, "One");
    StartReady();
    const Val found = Call("steam_ugc_request_item_details", {I64(41), N(30)});
    const Val missing = Call("steam_ugc_request_item_details", {I64(49), N(30)});
    Frames(2);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]["id"], Id(found));
    EXPECT_EQ(events[0]["title"], "One");
    EXPECT_EQ(events[0]["cached_data"], "0");
    EXPECT_EQ(
        events[1].values,
        (Pairs{
            {"event_type", "ugc_item_details"}, {"id", Id(missing)}, {"result", "9"}, {"cached_data", "0"}}));
}

// ---- Overlay, user, friends and screenshots -------------------------------------------------

TEST_F(SteamRun, TheOverlayOpensOnItsPagesAndReportsWhetherItShows) {
    StartReady();
    // The position in this array is the page number the game passes, so the order matters.
    const char* pages[] = {"Friends",  "Community",         "Players",
                           "Settings", "OfficialGameGroup", "Achievements"};
    for (int32_t page = 0; page < 6; ++page) {
        EXPECT_EQ(Call("steam_activate_overlay", {N(page)}).Num(), 1);
        EXPECT_TRUE(fake->Called(std::string("ActivateGameOverlay ") + pages[page]));
    }
    // One past the last page and one below the first: both answer 0, and the count of six below
    // shows that neither reached Steam.
    EXPECT_EQ(Call("steam_activate_overlay", {N(6)}).Num(), 0);
    EXPECT_EQ(Call("steam_activate_overlay", {N(-1)}).Num(), 0);
    EXPECT_EQ(fake->CountCalls("ActivateGameOverlay "), 6);
    EXPECT_EQ(Call("steam_activate_overlay_browser", {S("https://example.com")}).Num(), 1);
    EXPECT_EQ(Call("steam_activate_overlay_store", {N(480)}).Num(), 1);
    // The id has to stay a 64-bit integer. Reals of this size are 16 apart, so 76561197960265737
    // would become 76561197960265744 and name another user.
    EXPECT_EQ(Call("steam_activate_overlay_user", {S("steamid"), I64(76561197960265737)}).Num(), 1);
    EXPECT_TRUE(fake->Called("ActivateGameOverlayToStore 480 0"));
    EXPECT_TRUE(fake->Called("ActivateGameOverlayToUser steamid 76561197960265737"));
    EXPECT_EQ(Call("steam_is_overlay_enabled").Num(), 1);
    // Enabled and activated are separate answers: the overlay is available from the start but
    // counts as showing only after Steam's notification, which arrives with the next step.
    EXPECT_EQ(Call("steam_is_overlay_activated").Num(), 0);
    fake->Post(SteamGameOverlayActivated{1});
    Frames(1);
    EXPECT_EQ(Call("steam_is_overlay_activated").Num(), 1);
    fake->Post(SteamGameOverlayActivated{0});
    Frames(1);
    EXPECT_EQ(Call("steam_is_overlay_activated").Num(), 0);
    EXPECT_NE(recorder.Debug().find("Steam overlay now active\nSteam overlay now inactive\n"),
              std::string::npos);
}

TEST_F(SteamRun, UserQueriesAndPersonaNamesOfKnownUsersComeAtOnce) {
    fake->known_names = {{7, "Ann"}, {8, "Bob"}};
    StartReady();
    EXPECT_EQ(Call("steam_get_persona_name").Text(), "Heroine");
    // The full id is 76561197960265728, the base of ordinary individual accounts, plus the account
    // number 11259375 that the next line asks for.
    EXPECT_EQ(TextOf(Call("steam_get_user_steam_id").v), "i76561197971525103");
    EXPECT_EQ(Call("steam_get_user_account_id").Num(), 11259375);
    EXPECT_EQ(Call("steam_is_user_logged_on").Num(), 1);
    EXPECT_EQ(Call("steam_current_game_language", {N(0)}).Text(), "english");
    EXPECT_EQ(Call("steam_available_languages", {N(0)}).Text(), "english,french");
    const Val ann = Call("steam_get_user_persona_name", {I64(7)});
    const Val bob = Call("steam_get_user_persona_name", {I64(8)});
    const Val stranger = Call("steam_get_user_persona_name", {I64(9)});
    EXPECT_NE(ann.Num(), bob.Num());
    // The name of user 9 is not known yet, so it is requested from Steam. The call still hands out
    // a request id, as the last check of the test shows.
    EXPECT_TRUE(fake->Called("RequestUserInformation 9 1"));
    Frames(1);
    // The two known names need no answer from Steam, but they still come as events in a later step
    // and not inside the call.
    ASSERT_EQ(events.size(), 2u); // the stranger's name must first be fetched
    EXPECT_EQ(events[0].values, (Pairs{{"id", Id(ann)},
                                       {"event_type", "user_persona_name"},
                                       {"persona_name", "Ann"},
                                       {"steamid", "i7"}}));
    EXPECT_EQ(events[1]["persona_name"], "Bob");
    EXPECT_GT(stranger.Num(), bob.Num());
}

TEST_F(SteamRun, AScreenshotRequestIsSeenOnceAndTheGamesFileGoesToSteam) {
    StartReady();
    EXPECT_EQ(Call("steam_is_screenshot_requested").Num(), 0);
    // Two requests before the same step set one flag, not a count. The first query answers 1 and
    // clears it, so the second answers 0.
    fake->Post(SteamScreenshotRequested{});
    fake->Post(SteamScreenshotRequested{});
    Frames(1);
    EXPECT_EQ(Call("steam_is_screenshot_requested").Num(), 1);
    EXPECT_EQ(Call("steam_is_screenshot_requested").Num(), 0);
    io_test::WriteFile(Save("shot.png"), "png");
    // The handle is an unsigned 32-bit number close to the top of its range. Read as signed it
    // would be -16; returned whole, it stays apart from the -1 that reports a missing file below.
    EXPECT_EQ(Call("steam_send_screenshot", {S("shot.png"), N(640), N(360)}).Num(), 4294967280.0);
    EXPECT_TRUE(fake->Called("AddScreenshotToLibrary " + Save("shot.png") + " 640 360"));
    EXPECT_EQ(Call("steam_send_screenshot", {S("none.png"), N(1), N(1)}).Num(), -1);
    EXPECT_NE(recorder.Debug().find("steam_send_screenshot: failed to find file none.png\n"),
              std::string::npos);
}

TEST(SteamTables, TheBuiltinTableHasEveryRow) {
    // The rows are included as text into this array, so each must form a complete BuiltinRow for
    // the test to compile.
    const BuiltinRow rows[] = {
#include "engine/services/steam/steam_builtin_table.inc"
    };
    // A plain count, so adding or removing a steam_ builtin means changing this number too. It
    // catches a row lost by accident, not one with wrong contents.
    EXPECT_EQ(std::size(rows), 82u);
}

} // namespace
