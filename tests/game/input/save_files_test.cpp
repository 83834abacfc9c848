// The progress, presents and options files: what is written, what a load
// restores, and what a damaged or tampered file does.
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/game/input/input_run.h"
#include "tests/support/console_recorder.h"

namespace {

using namespace game_manifest;
using game_test::Count;
using game_test::TestCode;
using zal::Value;
using Strings = std::vector<std::string>;

const char* const kProgressKeys[] = {"char_max_hp",     "megapresent", "megaslimey", "megawigglis",
                                     "megaflowerfluff", "finalboss",   "fast",       "hi",
                                     "can_duck",        "char_x",      "char_y",     "char_room"};

// Files may grow to `bytes` bytes only, for the scope's lifetime; a write
// beyond fails with EFBIG instead of ending the process.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &m_old);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    rlimit m_old{};
    void (*m_handler)(int) = nullptr;
};

class SaveFiles : public game_test::InputRun {
  protected:
    void SetUp() override {
        InputRun::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        SetProgress({{"char_max_hp", 5},
                     {"megapresent", 1},
                     {"megaslimey", 0},
                     {"megawigglis", 1},
                     {"megaflowerfluff", 0},
                     {"finalboss", 0},
                     {"fast", 1},
                     {"hi", 0},
                     {"can_duck", 1},
                     {"char_x", 100},
                     {"char_y", 64},
                     {"char_room", kRoom_rmSnow}});
        TestCode code(input);
        code.global(kVar_scale) = 3;
        code.global(kVar_max_scale) = 4;
        code.global(kVar_volume) = 0.5;
    }

    void SetProgress(std::vector<std::pair<const char*, double>> values) {
        TestCode code(input);
        for (const auto& [name, value] : values)
            code.call(kBuiltin_variable_global_set, name, value);
    }
    double GlobalNamed(const char* name) {
        TestCode code(input);
        return code.call(kBuiltin_variable_global_get, name).real();
    }
    void AddPresent(const char* name, double state) {
        TestCode code(input);
        code.call(kBuiltin_variable_global_set, name, state);
        code.call(kBuiltin_ds_list_add, code.global(kVar_present_list), name);
    }
    Strings Presents() {
        TestCode code(input);
        Strings out;
        Value list = code.global(kVar_present_list);
        for (int i = 0; i < code.call(kBuiltin_ds_list_size, list).i32(); ++i)
            out.push_back(code.call(kBuiltin_ds_list_find_value, list, i).text());
        return out;
    }
    void Run(CompiledScriptFn fn) { Call(fn, input, {}); }

    static std::string Read(const std::string& name) {
        std::ifstream in(SaveFile(name), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static void Write(const std::string& name, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(SaveFile(name)).parent_path());
        std::ofstream(SaveFile(name), std::ios::binary) << text;
    }
    static bool Exists(const std::string& name) { return std::filesystem::exists(SaveFile(name)); }
    // The progress file as the game writes it now.
    std::string code_json() {
        TestCode code(input);
        return code.call(kBuiltin_json_encode, code.global(kVar_game_save_map)).text();
    }

    // The member names of a JSON object file, in file order.
    Strings Members(const std::string& name) {
        Strings keys;
        std::string text = Read(name);
        for (size_t at = text.find('"'); at != std::string::npos;) {
            const size_t end = text.find('"', at + 1);
            const std::string key = text.substr(at + 1, end - at - 1);
            if (text.compare(end + 1, 1, ":") == 0) keys.push_back(key);
            at = text.find('"', end + 1);
        }
        return keys;
    }
};

TEST_F(SaveFiles, ProgressIsOneLineOfTheTwelveGlobalsAndThePresents) {
    Run(zal_Script_save_game);
    EXPECT_EQ(Read("presence.rodoro"), "");
    std::string progress = Read("save.rodoro");
    EXPECT_EQ(progress.find('\n'), std::string::npos) << progress;
    Strings members = Members("save.rodoro");
    std::sort(members.begin(), members.end());
    Strings twelve(std::begin(kProgressKeys), std::end(kProgressKeys));
    std::sort(twelve.begin(), twelve.end());
    EXPECT_EQ(members, twelve);

    AddPresent("got136_152_rmSnow", 1);
    AddPresent("got72_504_rmPink", 0);
    Run(zal_Script_save_game);
    EXPECT_EQ(Read("presence.rodoro"),
              "got136_152_rmSnow\r\ngot72_504_rmPink\r\n"); // the text files' line end
    members = Members("save.rodoro");
    EXPECT_EQ(members.size(), 14u);
    EXPECT_NE(std::find(members.begin(), members.end(), "got72_504_rmPink"), members.end());
    // The file is json_encode of the map, in the map's walk order.
    TestCode code(input);
    EXPECT_EQ(Read("save.rodoro"), code.call(kBuiltin_json_encode, code.global(kVar_game_save_map)).text());
    EXPECT_TRUE(errors.empty());
}

TEST_F(SaveFiles, LoadingRestoresWhatTheFilesHold) {
    AddPresent("got136_152_rmSnow", 1);
    Run(zal_Script_save_game);
    // A fresh run: other values, the present not yet in the list.
    SetProgress({{"char_max_hp", 3}, {"hi", 1}, {"char_x", 7}, {"got136_152_rmSnow", 0}});
    TestCode code(input);
    code.call(kBuiltin_ds_list_clear, code.global(kVar_present_list));
    Run(zal_Script_load_game);
    EXPECT_EQ(Presents(), (Strings{"got136_152_rmSnow"}));
    EXPECT_EQ(GlobalNamed("char_max_hp"), 5);
    EXPECT_EQ(GlobalNamed("hi"), 0);
    EXPECT_EQ(GlobalNamed("char_x"), 100);
    EXPECT_EQ(GlobalNamed("got136_152_rmSnow"), 1);
    // A second load appends the presents again.
    Run(zal_Script_load_game);
    EXPECT_EQ(Presents(), (Strings{"got136_152_rmSnow", "got136_152_rmSnow"}));
    EXPECT_TRUE(errors.empty());
}

TEST_F(SaveFiles, AMemberTheFileLacksLeavesItsGlobal) {
    Write("save.rodoro", "{\"char_max_hp\":7,\"char_room\":6,\"char_x\":160,\"char_y\":40}");
    Write("presence.rodoro", "got40_152_rmPurple\n");
    SetProgress({{"hi", 1}, {"got40_152_rmPurple", 1}});
    Run(zal_Script_load_game);
    EXPECT_EQ(GlobalNamed("char_max_hp"), 7);
    EXPECT_EQ(GlobalNamed("char_room"), 6);
    EXPECT_EQ(GlobalNamed("hi"), 1);
    // A present the progress file does not name keeps its global and is
    // not brought back.
    EXPECT_EQ(GlobalNamed("got40_152_rmPurple"), 1);
    EXPECT_EQ(Presents(), Strings{});
}

TEST_F(SaveFiles, TamperedFilesAreSetAsideAndANewGameStarts) {
    TestCode code(input);
    code.global(kVar_view_width) = 320;
    struct Case {
        const char* progress;
        const char* presence;
        const char* fault;
    };
    const Case cases[] = {
        {"{\"char_room\":99,\"char_x\":1,\"char_y\":1}", nullptr,
         "member \"char_room\" holds 99, not a whole number from 4 to 8"},
        {"{\"char_max_hp\":5}", "got232_120_rmSnow\nview_width\n",
         "line 2 (\"view_width\") names no present the rooms place"},
        {"{\"char_room\":4,\"char_x\":5000,\"char_y\":1}", nullptr,
         "member \"char_x\" holds 5000, outside the room"},
        {"{\"hi\":\"yes\"}", nullptr, "member \"hi\" holds \"yes\", not a whole number from 0 to 1"},
        {"[1,2", nullptr, "it holds no JSON object"},
    };
    ConsoleRecorder recorder;
    int copies = 0; // of the progress file set aside so far
    for (const Case& c : cases) {
        SetProgress({{"char_room", kRoom_rmSnow}, {"char_max_hp", 5}, {"hi", 0}});
        code.call(kBuiltin_ds_list_clear, code.global(kVar_present_list));
        Write("save.rodoro", c.progress);
        if (c.presence != nullptr) Write("presence.rodoro", c.presence);
        const size_t before = recorder.Output().size();
        Run(zal_Script_load_game);
        const std::string line = recorder.Output().substr(before);
        EXPECT_NE(line.find(c.fault), std::string::npos) << line;
        if (c.presence != nullptr) {
            EXPECT_TRUE(Presents().empty()) << c.presence;
            EXPECT_EQ(Read("presence.rodoro.bad"), c.presence);
            EXPECT_NE(line.find("kept as " + SaveFile("presence.rodoro.bad")), std::string::npos) << line;
            EXPECT_FALSE(Exists("presence.rodoro"));
            continue;
        }
        const std::string copy =
            "save.rodoro.bad" + (copies == 0 ? std::string() : "." + std::to_string(copies));
        ++copies;
        EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;
        EXPECT_NE(line.find("The save file " + SaveFile("save.rodoro") + " is damaged"), std::string::npos)
            << line;
        EXPECT_NE(line.find("kept as " + SaveFile(copy)), std::string::npos) << line;
        EXPECT_EQ(GlobalNamed("char_room"), kRoom_rmSnow) << c.progress;
        EXPECT_EQ(GlobalNamed("hi"), 0) << c.progress;
        EXPECT_EQ(code.global(kVar_view_width).get().real(), 320) << c.progress;
        EXPECT_EQ(Read(copy), c.progress);
        EXPECT_FALSE(Exists("save.rodoro"));
    }
    // No copy replaced another.
    EXPECT_EQ(Read("save.rodoro.bad"), cases[0].progress);
    EXPECT_EQ(Read("save.rodoro.bad.3"), cases[4].progress);
    EXPECT_EQ(code.global(kVar_view_width).get().real(), 320);
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// The progress file names every present with its state, and is replaced
// just after the presents file: when a save stopped between the two, the
// progress file decides which presents come back.
TEST_F(SaveFiles, TheProgressFileDecidesWhichPresentsALoadBringsBack) {
    struct Case {
        const char* presence;
        const char* progress; // nullptr: no progress file
        Strings presents;
    } cases[] = {
        // Presents written, the progress file of the save before: the new
        // one is not brought back.
        {"got232_120_rmSnow\ngot160_504_rmPink\n",
         "{\"char_max_hp\":2,\"got232_120_rmSnow\":1}",
         {"got232_120_rmSnow"}},
        // A presents file older than the progress file: the progress file's
        // presents all come back, in the presents file's order first.
        {"got160_504_rmPink\n",
         "{\"got232_120_rmSnow\":1,\"got160_504_rmPink\":0}",
         {"got160_504_rmPink", "got232_120_rmSnow"}},
        {"", "{\"got232_120_rmSnow\":1}", {"got232_120_rmSnow"}},
        // Presents without any progress: a new game.
        {"got232_120_rmSnow\n", nullptr, {}},
    };
    TestCode code(input);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.presence);
        code.call(kBuiltin_ds_list_clear, code.global(kVar_present_list));
        std::filesystem::remove(SaveFile("save.rodoro"));
        Write("presence.rodoro", c.presence);
        if (c.progress != nullptr) Write("save.rodoro", c.progress);
        Run(zal_Script_load_game);
        EXPECT_EQ(Presents(), c.presents);
        for (const std::string& key : c.presents)
            EXPECT_EQ(GlobalNamed(key.c_str()), key == "got160_504_rmPink" ? 0 : 1) << key;
    }
    EXPECT_TRUE(errors.empty());
}

// A write that fails leaves the previous files as they were, and nothing of
// the failed write behind.
TEST_F(SaveFiles, AFailedWriteKeepsThePreviousFile) {
    AddPresent("got136_152_rmSnow", 1);
    Run(zal_Script_save_game);
    const std::string progress = Read("save.rodoro");
    const std::string presence = Read("presence.rodoro");
    AddPresent("got248_504_rmPink", 1);
    SetProgress({{"char_max_hp", 9}});
    {
        // No file may grow beyond 8 bytes: every write of the save fails.
        FileSizeLimit limit(8);
        Run(zal_Script_save_game);
    }
    EXPECT_EQ(Read("save.rodoro"), progress);
    EXPECT_EQ(Read("presence.rodoro"), presence);
    std::vector<std::string> names;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(SaveFile("save.rodoro")).parent_path()))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (Strings{"presence.rodoro", "save.rodoro"}));
    EXPECT_TRUE(errors.empty());
}

// A save that cannot be written says so, naming the file and the reason,
// once for each reason (a game saves often), and says when it saves again;
// the game plays on. A save folder that cannot be made is said once, as
// such; a save file that a link replaced, leading out of the save folder, is
// said like any other failing file (the file layer's refusal is no line of
// its own) and what the link leads to stays as it was.
TEST_F(SaveFiles, AFailingSaveIsSaidOnceForEachReasonAndAgainWhenItWorks) {
    const std::filesystem::path area = std::filesystem::path(SaveFile("save.rodoro")).parent_path();
    const std::string progress = SaveFile("save.rodoro");
    const std::string presence = SaveFile("presence.rodoro");
    const std::filesystem::path outside = area.parent_path() / "elsewhere.txt";
    const auto failed_line = [](const std::string& file, const char* reason) {
        return "Could not save " + file + ": " + reason +
               ". The game plays on; this is said once for each reason, and again when saving works\n";
    };
    struct Case {
        const char* what;
        std::function<void()> spoil;
        std::function<void()> mend;
        std::vector<std::string> said;  // the lines of the failing saves
        std::vector<std::string> again; // the files said to save again
    } cases[] = {
        {"the save file a folder",
         [&] {
             std::filesystem::remove(progress);
             std::filesystem::create_directory(progress);
         },
         [&] { std::filesystem::remove(progress); },
         {failed_line(progress, "Is a directory")},
         {progress}},
        {"the save folder a file",
         [&] {
             std::filesystem::remove_all(area);
             std::ofstream(area) << "in the way";
         },
         [&] { std::filesystem::remove(area); },
         {"Could not make the save folder " + area.string() +
          "/: Not a directory. The game plays on without saving there; this is said once for each reason, "
          "and "
          "again when saving works\n"},
         {presence}},
        {"the save file a link leading out of the save folder",
         [&] {
             std::ofstream(outside) << "not the game's";
             std::filesystem::remove(progress);
             std::filesystem::create_symlink(outside, progress);
         },
         [&] { std::filesystem::remove(progress); },
         {failed_line(progress, "a link that leads out of the save area or to nothing")},
         {progress}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::create_directories(area);
        Run(zal_Script_save_game); // saving works
        c.spoil();
        ConsoleRecorder recorder;
        for (int save = 0; save < 3; ++save)
            Run(zal_Script_save_game);
        const std::string failed = recorder.Output();
        for (const std::string& line : c.said)
            EXPECT_EQ(Count(failed, line), 1u) << failed;
        EXPECT_EQ(Count(failed, "\n"), c.said.size()) << failed;
        EXPECT_EQ(recorder.Debug(), "");
        c.mend();
        Run(zal_Script_save_game);
        Run(zal_Script_save_game);
        const std::string mended = recorder.Output().substr(failed.size());
        for (const std::string& file : c.again)
            EXPECT_EQ(Count(mended, "Saving " + file + " works again\n"), 1u) << mended;
        EXPECT_EQ(Count(mended, "\n"), c.again.size()) << mended;
        EXPECT_EQ(Read("save.rodoro"), code_json());
    }
    std::ifstream kept(outside);
    std::string text;
    std::getline(kept, text);
    EXPECT_EQ(text, "not the game's");
    // Past a file size limit: the reason is that the file is too large.
    ConsoleRecorder recorder;
    {
        FileSizeLimit limit(8);
        Run(zal_Script_save_game);
        Run(zal_Script_save_game);
    }
    EXPECT_EQ(Count(recorder.Output(), "Could not save " + progress + ": File too large."), 1u)
        << recorder.Output();
    Run(zal_Script_save_game);
    EXPECT_EQ(Count(recorder.Output(), "Saving " + progress + " works again\n"), 1u) << recorder.Output();
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(SaveFiles, OptionsHoldScaleVolumeAndEveryBinding) {
    Run(zal_Script_save_options);
    const std::string text = Read("options.rodoro");
    EXPECT_EQ(text.find('\n'), std::string::npos);
    Strings members = Members("options.rodoro");
    EXPECT_EQ(members.size(), 101u);
    EXPECT_EQ(std::count_if(members.begin(), members.end(),
                            [](const std::string& m) { return m.rfind("Action_", 0) == 0; }),
              99);
    TestCode code(input);
    Value map = code.call(kBuiltin_json_decode, Value(text));
    EXPECT_EQ(code.call(kBuiltin_ds_map_find_value, map, "scale").real(), 3);
    EXPECT_EQ(code.call(kBuiltin_ds_map_find_value, map, "volume").real(), 0.5);
    EXPECT_EQ(code.call(kBuiltin_ds_map_find_value, map, "Action_0_Kind_3").text(), "GamepadAxis");
    EXPECT_EQ(code.call(kBuiltin_ds_map_find_value, map, "Action_0_Input_3").real(), 32786);
    EXPECT_EQ(code.call(kBuiltin_ds_map_find_value, map, "Action_0_Axis_3").real(), -1);
    EXPECT_EQ(code.call(kBuiltin_ds_map_find_value, map, "Action_0_Axis_0").real(), 0);
    // The records are also globals of the same names.
    EXPECT_EQ(GlobalNamed("Action_4_Input_1"), 32);
}

TEST_F(SaveFiles, SavedBindingsLoadIntoAFreshControllerInOrder) {
    // A rebound action keeps its position; a waiting binding is dropped.
    Call(zal_Script_input_assign_wait, input, {2, 1});
    Call(zal_Script_input_assign_key, input, {2, 76});
    Call(zal_Script_input_assign_wait, input, {5});
    std::vector<Strings> saved;
    for (int a = 0; a < 6; ++a)
        saved.push_back(Bindings(a));
    Run(zal_Script_save_options);
    saved[5].pop_back();

    Builtin("instance_destroy", {}, input);
    input = MakeInput(); // the file exists: no defaults
    EXPECT_TRUE(Bindings(0).empty());
    TestCode code(input);
    code.global(kVar_scale) = 1;
    code.global(kVar_volume) = 1;
    Run(zal_Script_load_options);
    size_t total = 0;
    for (int a = 0; a < 6; ++a) {
        EXPECT_EQ(Bindings(a), saved[size_t(a)]) << a;
        total += Bindings(a).size();
    }
    EXPECT_EQ(total, 33u);
    EXPECT_EQ(Bindings(2)[1], "0,76");
    EXPECT_EQ(code.global(kVar_scale).get().real(), 3);
    EXPECT_EQ(code.global(kVar_volume).get().real(), 0.5);
    EXPECT_TRUE(errors.empty());
}

TEST_F(SaveFiles, BindingRecordsStopAtAGapAndSkipIncompleteOnes) {
    Write("options.rodoro",
          "{\"Action_2_Kind_0\":\"Key\",\"Action_2_Input_0\":65,\"Action_2_Axis_0\":0,"
          "\"Action_2_Kind_2\":\"Key\",\"Action_2_Input_2\":66,\"Action_2_Axis_2\":0,"
          "\"Action_3_Kind_0\":\"GamepadHat\",\"Action_3_Axis_0\":2,"
          "\"Action_3_Kind_1\":\"Mystery\",\"Action_3_Input_1\":1,\"Action_3_Axis_1\":0,"
          "\"Action_3_Kind_2\":\"GamepadAxis\",\"Action_3_Input_2\":32787,\"Action_3_Axis_2\":1}");
    Run(zal_Script_load_options);
    EXPECT_EQ(Bindings(2), (Strings{"0,65"}));
    EXPECT_EQ(Bindings(3), (Strings{"3,32787,1"}));
    // An action the file binds nothing for keeps its defaults.
    EXPECT_EQ(Bindings(5), (Strings{"0,17", "2,32770"}));
}

TEST_F(SaveFiles, ScaleAndVolumeOutOfRangeAreClamped) {
    struct Case {
        double scale, volume, max_scale, loaded_scale, loaded_volume;
    };
    const Case cases[] = {
        {12, 3, 4, 4, 1}, {-2, -0.5, 4, 1, 0}, {2, 0.25, 0, 1, 0.25}, {2.5, 0.75, 4, 2.5, 0.75}};
    TestCode code(input);
    for (const Case& c : cases) {
        Write("options.rodoro",
              "{\"scale\":" + std::to_string(c.scale) + ",\"volume\":" + std::to_string(c.volume) + "}");
        code.global(kVar_max_scale) = c.max_scale;
        Run(zal_Script_load_options);
        EXPECT_EQ(code.global(kVar_scale).get().real(), c.loaded_scale) << c.scale;
        EXPECT_EQ(code.global(kVar_volume).get().real(), c.loaded_volume) << c.volume;
    }
}

TEST_F(SaveFiles, ADamagedOptionsFileGivesTheDefaultBindings) {
    Write("options.rodoro", "{\"scale\":\"big\",\"Action_0_Kind_0\":\"Key\"}");
    Builtin("instance_destroy", {}, input);
    input = MakeInput(); // the file exists: no defaults yet
    EXPECT_TRUE(Bindings(5).empty());
    Run(zal_Script_load_options);
    EXPECT_EQ(Bindings(5), (Strings{"0,17", "2,32770"}));
    EXPECT_EQ(Read("options.rodoro.bad"), "{\"scale\":\"big\",\"Action_0_Kind_0\":\"Key\"}");
    TestCode code(input);
    EXPECT_EQ(code.global(kVar_scale).get().real(), 3);
}

} // namespace
