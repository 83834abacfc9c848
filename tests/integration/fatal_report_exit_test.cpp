// A fatal error report (show_error with its abort flag) from every kind of
// game code, through the engine's executable on data files the data-file
// tool writes, headless: the report is printed, the process ends with exit
// code 1, and no game code runs after the report, neither the rest of the
// reporting code nor the room end and game end events of a run ending
// normally, nor what those would start.
#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/runner/base/event_numbering.h"
#include "tests/integration/child_process.h"
#include "tests/support/bytecode_game.h"

namespace {

constexpr std::chrono::seconds kReportLimit{120};

std::string Say(const std::string& text) {
    return "push.s \"" + text + "\"\nconv.s.v\ncall.i show_debug_message 1\npopz.v\n";
}

// show_error("boom", true), then a line that must never show.
const std::string kReport = Say("reporting") +
                            "push.e 1\nconv.i.v\npush.s \"boom\"\nconv.s.v\ncall.i show_error 2\npopz.v\n" +
                            Say("GAME CODE after the report");

struct Where {
    const char* name;
    int32_t type, subtype; // the reporter's event; type -1: the room's creation code
};

const Where kWheres[] = {
    {"GameStart", ev_other, ev_game_start},
    {"RoomStart", ev_other, ev_room_start},
    {"Create", ev_create, 0},
    {"Step", ev_step, ev_step_normal},
    {"EndStep", ev_step, ev_step_end},
    {"Alarm", ev_alarm, 0},
    {"RoomCreationCode", -1, 0},
};

void PrintTo(const Where& where, std::ostream* out) {
    *out << where.name;
}

class FatalReportExitTest : public ::testing::TestWithParam<Where> {};

TEST_P(FatalReportExitTest, TheRunEndsWithCodeOneAndNoGameCodeAfterTheReport) {
    const Where& where = GetParam();
    BytecodeGame game("zr_fatal_report");
    game.game.header.game_name = "fatal_report";
    // oReporter reports from the event under test (its Create sets the alarm
    // that the alarm case reports from).
    std::vector<datapack::ObjectEvent> reporter;
    if (where.type == ev_alarm) // alarm_set(0, 1)
        reporter.push_back(
            {ev_create, 0,
             game.Code("zal_Object_oReporter_Create_0",
                       "push.e 1\nconv.i.v\npush.e 0\nconv.i.v\ncall.i alarm_set 2\npopz.v\n")});
    if (where.type >= 0)
        reporter.push_back({where.type, where.subtype, game.Code("zal_Object_oReporter_Event", kReport)});
    game.game.objects.push_back(datapack::ObjectWithEvents("oReporter", reporter));
    // oWitness says when it runs at the end of a run, and what it makes
    // there (oLate) says when it is created and reports once more.
    game.game.objects.push_back(datapack::ObjectWithEvents(
        "oWitness",
        {{ev_other, ev_room_end,
          game.Code("zal_Object_oWitness_Other_5",
                    Say("GAME CODE room end") +
                        "push.e 2\nconv.i.v\npush.e 0\nconv.i.v\npush.e 0\nconv.i.v\n"
                        "push.e 0\nconv.i.v\ncall.i instance_create_depth 4\npopz.v\n")},
         {ev_other, ev_game_end, game.Code("zal_Object_oWitness_Other_3", Say("GAME CODE game end"))},
         {ev_clean_up, 0, game.Code("zal_Object_oWitness_CleanUp_0", Say("GAME CODE clean up"))}}));
    game.game.objects.push_back(datapack::ObjectWithEvents(
        "oLate", {{ev_create, 0,
                   game.Code("zal_Object_oLate_Create_0", Say("GAME CODE create after the end") +
                                                              "push.e 1\npush.e 0\ndiv.i.i\npopz.i\n")}}));
    datapack::Room room;
    room.name = "rmStart";
    datapack::RoomInstance witness;
    witness.object = 1;
    witness.id = 100001;
    datapack::RoomInstance placed;
    placed.object = 0;
    placed.id = 100002;
    room.instances = {witness, placed};
    if (where.type < 0) room.creation_code = game.Code("zal_RoomCC_rmStart", kReport);
    game.game.rooms = {room};
    game.Write();

    ChildProcess child(kEngineOnly, {"-headless", "-game", game.file});
    ASSERT_TRUE(child.Started());
    const int code = child.WaitForExit(kReportLimit);
    const std::string out = child.Stdout();
    EXPECT_EQ(code, 1) << out << child.Stderr();
    const size_t report = out.find("ERROR!!! :: ");
    ASSERT_NE(report, std::string::npos) << out;
    EXPECT_NE(out.find("boom", report), std::string::npos) << out;
    EXPECT_EQ(out.find("GAME CODE"), std::string::npos) << out;
    EXPECT_EQ(out.find("Entering main loop.", report), std::string::npos) << "the run went on: " << out;
    // Under the sanitizers a stray read or write ends the child with a report.
    EXPECT_EQ(child.Stderr().find("Sanitizer"), std::string::npos) << child.Stderr();
}

INSTANTIATE_TEST_SUITE_P(Events, FatalReportExitTest, ::testing::ValuesIn(kWheres),
                         [](const ::testing::TestParamInfo<Where>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
