// The game starting on its own data file over damaged save files: each
// damaged file is set aside under a name no earlier copy holds, one line says
// which file, what was wrong and where the copy is, and the game starts a new
// game. And over hand-made options files: whatever they leave unbound keeps
// its default controls.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "engine/core/object/instance.h"
#include "engine/runner/instances/instance_commands.h"
#include "game/input/save_validation.h"
#include "game/link/game_link.h"
#include "game/link/link_rows.h"
#include "tests/game/input/input_run.h"
#include "tests/game/support/game_run.h"
#include "tests/support/console_recorder.h"

namespace {

using namespace game_manifest;
using game_test::Count;

class DamagedSaveStart : public game_test::RunBase {
  protected:
    void SetUp() override {
        if (!game_test::UnregisteredBuiltins().empty())
            GTEST_SKIP() << "the engine lacks builtins the game calls";
        IsolateSaveArea();
        Game_Install();
        CatchErrors();
    }
    // A start of the game with the save file holding `text` (no file for
    // null); the output console's text of the start.
    std::string StartWith(const std::string& name, const char* text) {
        harness.reset();
        std::filesystem::create_directories(std::filesystem::path(SaveFile(name)).parent_path());
        std::filesystem::remove(SaveFile(name));
        if (text != nullptr) std::ofstream(SaveFile(name), std::ios::binary) << text;
        ConsoleRecorder recorder;
        harness = std::make_unique<RunnerHarness>(RunnerHarness::Settings{game_test::DataFile()});
        EXPECT_TRUE(harness->Start());
        debug = recorder.Debug();
        return recorder.Output();
    }
    // The debug console's text of the last start.
    std::string debug;
    static std::string Read(const std::string& name) {
        std::ifstream in(SaveFile(name), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static double Global(int32_t slot) {
        game_test::TestCode code(Instance_GlobalSelf());
        return code.global(slot).get().real();
    }
};

TEST_F(DamagedSaveStart, EachDamagedSaveIsKeptWithALineAndTheGameStartsAfresh) {
    struct Case {
        const char* file;
        const char* text;
        const char* fault;
        const char* copy;
    } cases[] = {
        {"save.rodoro", "{\"char_room\":99,\"char_max_hp\":50}",
         "member \"char_room\" holds 99, not a whole number from 4 to 8", "save.rodoro.bad"},
        {"save.rodoro", "{\"char_max_hp\":", "it holds no JSON object", "save.rodoro.bad.1"},
        {"save.rodoro", "{\"char_room\":4,\"char_x\":99999,\"char_y\":1}",
         "member \"char_x\" holds 99999, outside", "save.rodoro.bad.2"},
        {"presence.rodoro", "got232_120_rmSnow\r\nview_width\r\n",
         "line 2 (\"view_width\") names no present the rooms place", "presence.rodoro.bad"},
        {"options.rodoro", "{\"scale\":\"huge\"}", "member \"scale\" holds \"huge\", not a number",
         "options.rodoro.bad"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string output = StartWith(c.file, c.text);
        const std::string kind =
            std::string(c.file) == "options.rodoro" ? "The options file " : "The save file ";
        const std::string line = kind + SaveFile(c.file) + " is damaged (";
        const size_t at = output.find(line);
        ASSERT_NE(at, std::string::npos) << output;
        const std::string rest = output.substr(at, output.find('\n', at) - at);
        EXPECT_NE(rest.find(c.fault), std::string::npos) << rest;
        EXPECT_NE(rest.find("kept as " + SaveFile(c.copy) + " and the game starts without it"),
                  std::string::npos)
            << rest;
        EXPECT_EQ(Read(c.copy), c.text);
        EXPECT_FALSE(std::filesystem::exists(SaveFile(c.file)));
        // A new game: the first room of the title, one heart, no presents.
        EXPECT_EQ(Global(kVar_char_max_hp), 1);
        EXPECT_EQ(Global(kVar_char_room), kRoom_rmTitle);
    }
    // Every copy is still there.
    EXPECT_EQ(Read("save.rodoro.bad"), cases[0].text);
    EXPECT_EQ(Read("save.rodoro.bad.1"), cases[1].text);
}

// Each value is checked against what the game's data allows: numbers are no
// nested list or map, the hearts are those the heart presents can give, a
// present key names a present a room places, and the saved position is one
// where she can stand.
TEST_F(DamagedSaveStart, ProgressIsCheckedAgainstTheGameData) {
    struct Case {
        const char* text;
        const char* fault; // null: the file loads
    } cases[] = {
        {"{\"char_max_hp\":[]}", "member \"char_max_hp\" holds a list, not a whole number from 1 to 10"},
        {"{\"char_max_hp\":{}}", "member \"char_max_hp\" holds an object, not a whole number from 1 to 10"},
        {"{\"char_room\":4,\"char_x\":[],\"char_y\":100}", "member \"char_x\" holds a list, not a position"},
        {"{\"char_room\":4,\"char_x\":100,\"char_y\":{}}",
         "member \"char_y\" holds an object, not a position"},
        {"{\"megapresent\":[1]}", "member \"megapresent\" holds a list, not a whole number from 0 to 3"},
        {"{\"char_max_hp\":11}", "member \"char_max_hp\" holds 11, not a whole number from 1 to 10"},
        {"{\"char_max_hp\":99}", "member \"char_max_hp\" holds 99, not a whole number from 1 to 10"},
        {"{\"got1_1_rmSnow\":1}", "member \"got1_1_rmSnow\" names no present the rooms place"},
        {"{\"got-5_-5_rmPink\":0}", "member \"got-5_-5_rmPink\" names no present the rooms place"},
        {"{\"got232_120_rmPink\":1}", "member \"got232_120_rmPink\" names no present the rooms place"},
        {"{\"char_room\":4,\"char_x\":1279.9,\"char_y\":719.9}",
         "the position 1279.9000000000001, 719.89999999999998 in rmSnow is no checkpoint and lies inside the "
         "blocks"},
        {"{\"char_room\":6,\"char_x\":1100,\"char_y\":270}",
         "the position 1100, 270 in rmPurple is no checkpoint and lies inside the blocks"},
        // In the blocks of a screen that holds checkpoints: only where one
        // stands will do.
        {"{\"char_room\":4,\"char_x\":744,\"char_y\":504}",
         "the position 744, 504 in rmSnow is no checkpoint and lies inside the blocks"},
        {"{\"char_max_hp\":10,\"megapresent\":3,\"megaslimey\":1,\"megawigglis\":1,\"megaflowerfluff\":1,"
         "\"got136_152_rmSnow\":1,\"got72_504_rmPink\":1,"
         "\"got40_152_rmPurple\":0,\"char_room\":4,\"char_x\":100,\"char_y\":64}",
         nullptr},
        // Checkpoints' positions, as the game saves them.
        {"{\"char_room\":6,\"char_x\":160,\"char_y\":40}", nullptr},
        {"{\"char_room\":4,\"char_x\":792,\"char_y\":504}", nullptr},
        // What the game can reach: a mega present lies behind its beaten
        // boss, and the final room and the final boss come only with all
        // three. A boss's defeat is saved before its present is found, and a
        // present may be left behind: fewer presents than bosses load.
        {"{\"char_room\":7,\"char_x\":160,\"char_y\":152,\"megapresent\":0}",
         "the final room (char_room 7) comes only with all 3 mega presents, and megapresent is 0"},
        {"{\"char_room\":7,\"char_x\":160,\"char_y\":152,\"megapresent\":2,\"megaslimey\":1,"
         "\"megawigglis\":1,\"megaflowerfluff\":1}",
         "the final room (char_room 7) comes only with all 3 mega presents, and megapresent is 2"},
        {"{\"finalboss\":1}",
         "finalboss is 1, which comes only with all 3 mega presents, and megapresent is 0"},
        {"{\"megapresent\":1}",
         "megapresent is 1, more than the 0 mega bosses beaten (megaslimey, megawigglis, megaflowerfluff)"},
        {"{\"megapresent\":3,\"megaslimey\":1,\"megawigglis\":1,\"megaflowerfluff\":0}",
         "megapresent is 3, more than the 2 mega bosses beaten"},
        {"{\"char_room\":7,\"char_x\":160,\"char_y\":152,\"megapresent\":3,\"megaslimey\":1,"
         "\"megawigglis\":1,\"megaflowerfluff\":1,\"finalboss\":1}",
         nullptr},
        {"{\"megapresent\":2,\"megaslimey\":1,\"megawigglis\":1,\"megaflowerfluff\":1}", nullptr},
        {"{\"megapresent\":0,\"megaslimey\":1,\"megawigglis\":1,\"megaflowerfluff\":1}", nullptr},
        // A null is no number, and no missing member either.
        {"{\"char_room\":null,\"char_x\":100,\"char_y\":64}",
         "member \"char_room\" holds null, not a whole number from 4 to 8"},
        {"{\"char_room\":4,\"char_x\":null,\"char_y\":64}", "member \"char_x\" holds null, not a position"},
        {"{\"megapresent\":null,\"char_room\":7,\"char_x\":160,\"char_y\":152}",
         "member \"megapresent\" holds null, not a whole number from 0 to 3"},
        {"{\"got136_152_rmSnow\":null}", "member \"got136_152_rmSnow\" holds null, not a whole number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string output = StartWith("save.rodoro", c.text);
        const size_t at = output.find("The save file " + SaveFile("save.rodoro") + " is damaged (");
        if (c.fault == nullptr) {
            EXPECT_EQ(at, std::string::npos) << output;
            EXPECT_EQ(Read("save.rodoro"), c.text);
            continue;
        }
        EXPECT_NE(at, std::string::npos) << output;
        if (at == std::string::npos) continue;
        const std::string line = output.substr(at, output.find('\n', at) - at);
        EXPECT_NE(line.find(c.fault), std::string::npos) << line;
        EXPECT_EQ(Global(kVar_char_max_hp), 1);
        EXPECT_EQ(Global(kVar_char_room), kRoom_rmTitle);
        std::filesystem::remove(SaveFile("save.rodoro.bad"));
    }
    // The file that loaded: ten hearts, the three presents, the position.
    StartWith("save.rodoro", cases[13].text);
    EXPECT_EQ(Global(kVar_char_max_hp), 10);
    EXPECT_EQ(Global(kVar_char_x), 100);
    game_test::TestCode code(Instance_GlobalSelf());
    EXPECT_EQ(code.call(kBuiltin_ds_list_size, code.global(kVar_present_list)).real(), 3);
    for (const char* key : {"got136_152_rmSnow", "got72_504_rmPink"})
        EXPECT_EQ(code.call(kBuiltin_variable_global_get, key).real(), 1) << key;
}

// The presents the checks know are exactly those the rooms make as the game
// plays them, under the keys the presents give themselves.
TEST_F(DamagedSaveStart, TheChecksKnowThePresentsTheRoomsMake) {
    StartWith("save.rodoro", nullptr);
    // On to the title, where the heroine is made; she goes along.
    ASSERT_EQ(harness->StepFrames(3), 3);
    ASSERT_NE(Instance_Find(nullptr, nullptr, kObject_oChar, 0), nullptr);
    for (int32_t room :
         {kRoom_rmTemplate, kRoom_rmSnow, kRoom_rmPink, kRoom_rmPurple, kRoom_rmFinal, kRoom_rmTitle}) {
        Builtin("room_goto", {room});
        ASSERT_EQ(harness->StepFrames(2), 2) << "room " << room;
    }
    game_test::TestCode code(Instance_GlobalSelf());
    std::set<std::string> made;
    const zal::Value list = code.global(kVar_present_list);
    for (int32_t i = 0; i < code.call(kBuiltin_ds_list_size, list).i32(); ++i)
        made.insert(code.call(kBuiltin_ds_list_find_value, list, i).text());
    const SaveRules rules = SaveRules::FromGameData();
    const std::vector<std::string>& known = rules.Presents();
    EXPECT_EQ(made, std::set<std::string>(known.begin(), known.end()));
    EXPECT_GT(made.size(), 80u);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// A presents file of many lines loads in one pass: each present comes back
// once, in the order of its first line, however often the file names it.
TEST_F(DamagedSaveStart, AManyLinedPresentsFileLoadsEachPresentOnce) {
    StartWith("save.rodoro", nullptr);
    const SaveRules rules = SaveRules::FromGameData();
    std::vector<std::string> keys = rules.Presents();
    std::reverse(keys.begin(), keys.end());
    std::string presence;
    for (size_t i = 0; i < 100000; ++i)
        presence += keys[i % keys.size()] + "\r\n";
    std::string progress = "{\"char_max_hp\":2";
    for (const std::string& key : rules.Presents())
        progress += ",\"" + key + "\":1";
    progress += "}";
    std::ofstream(SaveFile("presence.rodoro"), std::ios::binary) << presence;
    const std::string output = StartWith("save.rodoro", progress.c_str());
    EXPECT_EQ(output.find("is damaged"), std::string::npos) << output;
    EXPECT_EQ(Global(kVar_char_max_hp), 2);
    game_test::TestCode code(Instance_GlobalSelf());
    std::vector<std::string> loaded;
    const zal::Value list = code.global(kVar_present_list);
    for (int32_t i = 0; i < code.call(kBuiltin_ds_list_size, list).i32(); ++i)
        loaded.push_back(code.call(kBuiltin_ds_list_find_value, list, i).text());
    EXPECT_EQ(loaded, keys);
}

// A nested list or map is no number in the options file either (the line
// says which it is), nor is a null (which is no missing member).
TEST_F(DamagedSaveStart, OptionsNumbersAreNoNestedValuesNorNull) {
    struct Case {
        const char* text;
        const char* fault;
    } cases[] = {
        {"{\"scale\":[]}", "member \"scale\" holds a list, not a number)"},
        {"{\"volume\":{}}", "member \"volume\" holds an object, not a number)"},
        {"{\"Action_4_Kind_0\":\"Key\",\"Action_4_Input_0\":[32],\"Action_4_Axis_0\":0}",
         "member \"Action_4_Input_0\" holds a list, not a number)"},
        {"{\"scale\":null}", "member \"scale\" holds null, not a number"},
        {"{\"Action_4_Kind_0\":\"Key\",\"Action_4_Input_0\":null,\"Action_4_Axis_0\":0}",
         "member \"Action_4_Input_0\" holds null, not a number"},
        {"{\"Action_4_Kind_0\":null,\"Action_4_Input_0\":32,\"Action_4_Axis_0\":0}",
         "member \"Action_4_Kind_0\" holds null, not the name of a binding kind"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string output = StartWith("options.rodoro", c.text);
        EXPECT_NE(output.find(" is damaged (" + std::string(c.fault)), std::string::npos) << output;
        EXPECT_FALSE(std::filesystem::exists(SaveFile("options.rodoro")));
        std::filesystem::remove(SaveFile("options.rodoro.bad"));
    }
}

// What goes wrong is said of the file where it lies, and a copy is kept
// whatever stands under the names the copies take.
TEST_F(DamagedSaveStart, TheLinesNameTheFileAndTheCopyWhateverStandsInTheWay) {
    const std::filesystem::path area = std::filesystem::path(SaveFile("save.rodoro")).parent_path();
    const std::filesystem::path outside = area.parent_path() / "elsewhere.txt";
    std::ofstream(outside) << "not the game's";

    // A save that is a link out of the save area is said once, by the path
    // where it lies, and the link is set aside: the file layer's refusal of
    // the link is no line of its own.
    std::filesystem::create_directories(area);
    std::filesystem::create_symlink(outside, area / "save.rodoro");
    std::string output = StartWith("presence.rodoro", nullptr);
    EXPECT_EQ(debug.find("save.rodoro"), std::string::npos) << debug;
    EXPECT_NE(
        output.find("The save file " + (area / "save.rodoro").string() +
                    " cannot be read (a link that leads out of the save area or to nothing): it was kept "
                    "as " +
                    (area / "save.rodoro.bad").string() + " and the game starts without it\n"),
        std::string::npos)
        << output;
    EXPECT_EQ(Count(output, "save.rodoro"), 2u) << output; // the file and its copy, in that line
    // The options file so too, which the input controller looks for first.
    std::filesystem::create_symlink(outside, area / "options.rodoro");
    output = StartWith("presence.rodoro", nullptr);
    EXPECT_EQ(debug.find("options.rodoro"), std::string::npos) << debug;
    EXPECT_EQ(Count(output, "options.rodoro"), 2u) << output;
    EXPECT_NE(output.find("The options file " + (area / "options.rodoro").string() + " cannot be read ("),
              std::string::npos)
        << output;
    std::filesystem::remove(area / "options.rodoro.bad");

    // A copy's name taken by a link (that one): the next name takes the copy.
    ASSERT_TRUE(std::filesystem::is_symlink(area / "save.rodoro.bad"));
    output = StartWith("save.rodoro", "{\"hi\":7}");
    EXPECT_NE(
        output.find("is damaged (member \"hi\" holds 7, not a whole number from 0 to 1): it was kept as " +
                    (area / "save.rodoro.bad.1").string()),
        std::string::npos)
        << output;
    EXPECT_EQ(Read("save.rodoro.bad.1"), "{\"hi\":7}");
    EXPECT_TRUE(std::filesystem::is_symlink(area / "save.rodoro.bad"));
    std::ifstream kept(outside);
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "not the game's");

    // The options file is called so, and one spread over several lines is
    // told to be one line.
    output = StartWith("options.rodoro", "{\n\"scale\":2\n}\n");
    EXPECT_NE(output.find(
                  "The options file " + SaveFile("options.rodoro") +
                  " is damaged (it spans several lines, and the file must be one line of JSON): it was kept "
                  "as " +
                  SaveFile("options.rodoro.bad")),
              std::string::npos)
        << output;
    std::filesystem::remove(outside);
}

// A save file that is there but cannot be read is never taken for a missing
// one: a line says which and why, it is set aside whole, the game starts
// without it, and the next save writes a new file beside the copy.
TEST_F(DamagedSaveStart, AnUnreadableSaveIsSetAsideNotSavedOver) {
    const std::filesystem::path area = std::filesystem::path(SaveFile("save.rodoro")).parent_path();
    struct Case {
        const char* file;
        const char* kind;
        std::function<void(const std::filesystem::path&)> make;
        const char* why;
        bool folder; // the copy is a folder
    } cases[] = {
        {"save.rodoro", "save file",
         [](const std::filesystem::path& p) {
             std::filesystem::create_directories(p);
             std::ofstream(p / "inside.txt") << "mine";
         },
         "it is a folder", true},
        {"presence.rodoro", "save file",
         [](const std::filesystem::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
         "it is not a plain file", false},
        {"options.rodoro", "options file",
         [](const std::filesystem::path& p) { std::filesystem::create_directories(p); }, "it is a folder",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        harness.reset();
        std::filesystem::remove_all(area);
        std::filesystem::create_directories(area);
        c.make(area / c.file);
        const std::string output = StartWith("none.rodoro", nullptr);
        const std::filesystem::path path = area / c.file;
        EXPECT_NE(output.find("The " + std::string(c.kind) + " " + path.string() + " cannot be read (" +
                              c.why + "): it was kept as " + path.string() +
                              ".bad and the game starts without it\n"),
                  std::string::npos)
            << output;
        EXPECT_EQ(std::filesystem::is_directory(path.string() + ".bad"), c.folder);
        EXPECT_TRUE(std::filesystem::exists(path.string() + ".bad"));
        if (std::string(c.file) == "save.rodoro") {
            EXPECT_EQ(Read("save.rodoro.bad/inside.txt"), "mine");
        }
        EXPECT_EQ(Global(kVar_char_room), kRoom_rmTitle);
        Call(zal_Script_save_game, Instance_GlobalSelf(), {});
        EXPECT_TRUE(std::filesystem::is_regular_file(area / "save.rodoro"));
        EXPECT_TRUE(std::filesystem::is_regular_file(area / "presence.rodoro"));
    }
}

// A damaged file that cannot be set aside (every copy's name taken) stays
// where it is, and the game does not save over it.
TEST_F(DamagedSaveStart, AFileThatCannotBeSetAsideIsNotSavedOver) {
    const std::filesystem::path area = std::filesystem::path(SaveFile("save.rodoro")).parent_path();
    std::filesystem::create_directories(area);
    std::ofstream(area / "save.rodoro.bad");
    for (int copy = 1; copy < 10000; ++copy)
        std::ofstream(area / ("save.rodoro.bad." + std::to_string(copy)));
    const std::string output = StartWith("save.rodoro", "{\"hi\":7}");
    EXPECT_NE(output.find(
                  "The save file " + (area / "save.rodoro").string() +
                  " is damaged (member \"hi\" holds 7, not a whole number from 0 to 1) and could not be set "
                  "aside (File exists); the game starts without it and does not save over it\n"),
              std::string::npos)
        << output;
    Call(zal_Script_save_game, Instance_GlobalSelf(), {});
    Call(zal_Script_save_game, Instance_GlobalSelf(), {});
    EXPECT_EQ(Read("save.rodoro"), "{\"hi\":7}");
    EXPECT_TRUE(std::filesystem::is_regular_file(area / "presence.rodoro"));
    // Once the file is sound again it is saved as ever.
    std::ofstream(area / "save.rodoro", std::ios::trunc) << "{\"hi\":1}";
    StartWith("presence.rodoro", nullptr);
    Call(zal_Script_save_game, Instance_GlobalSelf(), {});
    EXPECT_NE(Read("save.rodoro"), "{\"hi\":1}");
    EXPECT_EQ(Global(kVar_hi), 1);
}

// However long the bad value or member, the line quotes a short start of it
// and still says where the copy went, on one line of its own.
TEST_F(DamagedSaveStart, ALongBadValueIsQuotedShortOnOneLine) {
    const std::string long_text(10000, 'x');
    struct Case {
        std::string text;
        std::string fault;
    } cases[] = {
        {"{\"hi\":\"" + long_text + "\"}", "member \"hi\" holds \"xxxxxxxx"},
        {"{\"char_max_hp\":\"line\\nbreak" + long_text + "\"}", "holds \"line\\x0Abreakxxx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        const std::string output = StartWith("save.rodoro", c.text.c_str());
        const size_t at = output.find("The save file " + SaveFile("save.rodoro") + " is damaged (");
        ASSERT_NE(at, std::string::npos) << output.substr(0, 300);
        const std::string line = output.substr(at, output.find('\n', at) - at);
        EXPECT_NE(line.find(c.fault), std::string::npos) << line;
        EXPECT_NE(line.find(" bytes)"), std::string::npos) << line;
        EXPECT_LT(line.size(), 400u) << line.substr(0, 400);
        EXPECT_NE(line.find("kept as " + SaveFile("save.rodoro.bad") + " and the game starts without it"),
                  std::string::npos)
            << line.substr(0, 400);
        EXPECT_EQ(Read("save.rodoro.bad"), c.text);
        std::filesystem::remove(SaveFile("save.rodoro.bad"));
    }
}

// A hand-made options file may hold only some of what the game saves: every
// action it binds keeps those bindings alone, every other one its defaults,
// and the keys then work.
TEST_F(DamagedSaveStart, OptionsWithoutBindingsKeepTheDefaultControls) {
    struct Case {
        const char* text; // null: no file
        double scale;     // 0: the largest that fits
        double jump_key;  // the key the jump action answers to
    } cases[] = {
        {nullptr, 0, 32},
        {"{}", 0, 32},
        {"{\"scale\":2}", 2, 32},
        {"{\"scale\":2,\"Action_4_Kind_0\":\"Key\",\"Action_4_Input_0\":74,\"Action_4_Axis_0\":0}", 2, 74},
    };
    std::vector<std::vector<std::string>> defaults;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text != nullptr ? c.text : "no options file");
        StartWith("options.rodoro", c.text);
        CInstance* input = Instance_Find(nullptr, nullptr, kObject_oInput, 0);
        ASSERT_NE(input, nullptr);
        std::vector<std::vector<std::string>> bindings;
        size_t total = 0;
        for (int a = 0; a < 6; ++a) {
            bindings.push_back(game_test::BindingsOf(input, a));
            total += bindings.back().size();
        }
        if (c.text == nullptr) {
            defaults = bindings;
            EXPECT_EQ(total, 33u);
        }
        for (int a = 0; a < 6; ++a) {
            if (c.jump_key != 32 && a == 4)
                EXPECT_EQ(bindings[4], (std::vector<std::string>{"0,74"}));
            else
                EXPECT_EQ(bindings[size_t(a)], defaults[size_t(a)]) << "action " << a;
        }
        EXPECT_EQ(Global(kVar_scale),
                  c.scale > 0 ? std::min(c.scale, Global(kVar_max_scale)) : Global(kVar_max_scale));
        // The keys work: Right for right, Space for the jump unless the file
        // bound another key to it.
        ASSERT_EQ(harness->StepFrames(1), 1);
        IO_OnKeyDown(39, false);
        IO_OnKeyDown(32, false);
        ASSERT_EQ(harness->StepFrames(1), 1);
        EXPECT_TRUE(Call(zal_Script_input_held, input, {3}).truth());
        EXPECT_EQ(Call(zal_Script_input_held, input, {4}).truth(), c.jump_key == 32);
        IO_OnKeyDown(int32_t(c.jump_key), false);
        ASSERT_EQ(harness->StepFrames(1), 1);
        EXPECT_TRUE(Call(zal_Script_input_held, input, {4}).truth());
        for (double key : {39.0, 32.0, c.jump_key})
            IO_OnKeyUp(int32_t(key));
        EXPECT_TRUE(errors.empty()) << errors.front();
    }
}

} // namespace
