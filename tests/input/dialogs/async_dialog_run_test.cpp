// Asynchronous dialogs in a running game, answered by a stand-in chooser that
// takes half a second as a player would: the builtins return their ids at
// once, the game steps and draws while each dialog is open, and each answer
// comes back alone, in a later step, as the dialog event with its map. A
// dialog still open when the game ends is closed with it.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/value/value_text.h"
#include "engine/ds/ds_map.h"
#include "engine/ds/ds_services.h"
#include "engine/input/dialogs/dialogs.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/testing/test_harness.h"
#include "platform/dialog.h"
#include "tests/runner/support/builtin_call.h"
#include "tests/runner/support/compiled_probe_game.h"

namespace {

namespace fs = std::filesystem;
using test_support::CallBuiltin;
using test_support::Str;
using Clock = std::chrono::steady_clock;

// Answers every kind of dialog as OK after half a second, and notes its
// process id and arguments; a prompt of "never" keeps it open a minute. On a
// loaded machine half a second may hold few steps: the n-th dialog also
// waits for the file "<chooser>.go<n>", which the test writes once the game
// has stepped on for a while with the dialog open.
constexpr const char* kChooser = R"(#!/bin/sh
echo "$$ $*" >> "$0.log"
shown=$(($(wc -l < "$0.log")))
case "$*" in *--text=never*) sleep 60 ;; esac
sleep 0.5
i=0
while [ ! -e "$0.go$shown" ] && [ $i -lt 1500 ]; do sleep 0.02; i=$((i + 1)); done
case "$1" in
  --entry) echo "42 presents" ;;
  --password) echo "rodo|snow flake" ;;
esac
exit 0
)";

struct Answer {
    int64_t step = 0; // the step whose asynchronous pass brought it
    std::map<std::string, std::string> map;
};

struct Record {
    int64_t steps = 0, draws = 0;
    std::vector<double> ids;
    std::vector<Answer> answers;
} s_record;

std::string Read(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class AsyncDialogRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        s_record = Record{};
        m_folder = fs::temp_directory_path() / ("rodoro_dialogs_" + std::to_string(getpid()));
        fs::create_directories(m_folder);
        m_chooser = m_folder / "chooser";
        std::ofstream(m_chooser) << kChooser;
        fs::permissions(m_chooser, fs::perms::owner_all);
        platform::Dialog_SetChooserProgram(m_chooser.string());
    }
    void TearDown() override {
        platform::Dialog_SetChooserProgram("");
        fs::remove_all(m_folder);
    }

    // A game whose one instance asks with `ask` in its create event, counts
    // its steps and draws, and records every dialog event.
    void Start(probe_game::Game& game, std::function<void()> ask) {
        const int32_t create = game.Code("zal_ask", [ask](CInstance*) { ask(); });
        const int32_t step = game.Code("zal_step", [](CInstance*) { ++s_record.steps; });
        const int32_t draw = game.Code("zal_draw", [](CInstance*) { ++s_record.draws; });
        const int32_t answered = game.Code("zal_answered", [](CInstance*) {
            Answer a{s_record.steps, {}};
            CDS_Map* map = GetDsMap(g_AsyncLoadMap);
            for (const char* key : {"id", "status", "result", "value", "username", "password"}) {
                RValue k;
                RValue_SetString(&k, key);
                if (DsMapEntry* e = map->Find(k)) a.map[key] = RValue_TextForm(&e->value);
                RValue_Free(&k);
            }
            s_record.answers.push_back(a);
        });
        game.description.objects.push_back(
            datapack::ObjectWithEvents("oAsker", {{ev_create, 0, create},
                                                  {ev_step, 0, step},
                                                  {ev_draw, 0, draw},
                                                  {ev_other, kDialogEventSubtype, answered}}));
        game.description.header.display_name = "Asker";
        datapack::Room room;
        room.name = "rmAsk";
        room.instances = {datapack::RoomInstance{0, 0, 0, 100001}};
        game.description.rooms.push_back(room);
        game.Write();
        harness = std::make_unique<RunnerHarness>(RunnerHarness::Settings{game.file});
        ASSERT_TRUE(harness->Start());
    }

    // Steps until `count` answers came or the time is up; each dialog may
    // answer once the game has run `kStepsWhileOpen` steps since it opened.
    static constexpr int64_t kStepsWhileOpen = 20;
    void StepUntilAnswers(size_t count, std::chrono::seconds limit) {
        const auto end = Clock::now() + limit;
        size_t shown = 0;
        int64_t opened_at = 0;
        while (s_record.answers.size() < count && Clock::now() < end) {
            ASSERT_EQ(harness->StepFrames(1), 1);
            if (const size_t now_shown = ChooserLog().size(); now_shown > shown) {
                shown = now_shown;
                opened_at = s_record.steps;
            }
            if (shown > 0 && s_record.steps - opened_at >= kStepsWhileOpen)
                std::ofstream(m_chooser.string() + ".go" + std::to_string(shown));
        }
    }

    // The chooser's log: one line per dialog it showed, "pid arguments".
    std::vector<std::string> ChooserLog() const {
        std::vector<std::string> lines;
        std::stringstream text(Read(m_chooser.string() + ".log"));
        for (std::string line; std::getline(text, line);)
            lines.push_back(line);
        return lines;
    }

    std::unique_ptr<RunnerHarness> harness;
    fs::path m_folder, m_chooser;
};

double Number(RValue value) {
    const double n = value.real;
    RValue_Free(&value);
    return n;
}

TEST_F(AsyncDialogRunTest, EveryKindIsAnsweredOkWhileTheGameGoesOn) {
    probe_game::Game game("rodoro_async_dialogs");
    Start(game, [] {
        s_record.ids = {Number(CallBuiltin("show_message_async", {Str("Hello")})),
                        Number(CallBuiltin("show_question_async", {Str("Ready?")})),
                        Number(CallBuiltin("get_string_async", {Str("Name"), Str("Rodoro")})),
                        Number(CallBuiltin("get_integer_async", {Str("How many?"), RValue(3.0)})),
                        Number(CallBuiltin("get_login_async", {Str("me"), Str("")}))};
    });
    ASSERT_EQ(s_record.ids.size(), 5u);
    EXPECT_EQ(s_record.ids, (std::vector<double>{0, 1, 2, 3, 4})) << "each builtin returned its id at once";
    EXPECT_TRUE(s_record.answers.empty());

    StepUntilAnswers(5, std::chrono::seconds(30));
    ASSERT_EQ(s_record.answers.size(), 5u);
    using Map = std::map<std::string, std::string>;
    const std::vector<Map> expected = {
        {{"id", "0"}, {"status", "1"}},
        {{"id", "1"}, {"result", "1"}, {"value", "1"}, {"status", "1"}},
        {{"id", "2"}, {"result", "42 presents"}, {"value", "42"}, {"status", "1"}},
        {{"id", "3"}, {"result", "42 presents"}, {"value", "42"}, {"status", "1"}},
        {{"id", "4"}, {"username", "rodo"}, {"password", "snow flake"}, {"status", "5"}},
    };
    int64_t previous = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(s_record.answers[i].map, expected[i]) << "answer " << i;
        // Each dialog opens when the one before is handed back and takes
        // half a second: the game stepped on meanwhile, one answer a step.
        EXPECT_GE(s_record.answers[i].step - previous, kStepsWhileOpen) << "answer " << i;
        previous = s_record.answers[i].step;
    }
    EXPECT_GE(s_record.draws, s_record.answers.back().step - 1) << "every step drew";

    const std::vector<std::string> log = ChooserLog();
    ASSERT_EQ(log.size(), 5u);
    const char* shown[] = {"--info --title=Asker --text=Hello", "--question --title=Asker --text=Ready?",
                           "--entry", "--entry", "--password --username --title=Login"};
    for (size_t i = 0; i < log.size(); ++i)
        EXPECT_NE(log[i].find(shown[i]), std::string::npos) << log[i];
    EXPECT_NE(log[2].find("--text=Name --entry-text=Rodoro"), std::string::npos) << log[2];
    EXPECT_NE(log[3].find("--text=How many? --entry-text=3"), std::string::npos) << log[3];
}

TEST_F(AsyncDialogRunTest, ADialogOpenAtGameEndIsClosed) {
    probe_game::Game game("rodoro_async_dialog_end");
    Start(game, [] { s_record.ids = {Number(CallBuiltin("get_string_async", {Str("never"), Str("")}))}; });
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (ChooserLog().empty() && Clock::now() < end)
        ASSERT_EQ(harness->StepFrames(1), 1);
    ASSERT_EQ(ChooserLog().size(), 1u) << "the chooser opened";
    const pid_t chooser = pid_t(std::stol(ChooserLog()[0]));
    EXPECT_EQ(kill(chooser, 0), 0);

    const auto before = Clock::now();
    harness->End();
    EXPECT_LT(Clock::now() - before, std::chrono::seconds(5)) << "the end did not wait for the player";
    EXPECT_NE(kill(chooser, 0), 0) << "the chooser was ended with the game";
    EXPECT_TRUE(s_record.answers.empty());
}

} // namespace
