// The game starts on the built data file with its compiled code bound: the
// start-up room hands over to rmGo, which sends a new game on to the title
// room, without a runtime error or an error line on any console.
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/console.h"
#include "game/link/link_rows.h"
#include "tests/game/support/game_run.h"

namespace {

using namespace game_manifest;

// Collects what the engine writes to a console for the life of the guard.
class ConsoleCapture {
  public:
    explicit ConsoleCapture(tagIConsole*& console) : m_console(console), m_saved(console) {
        console = &m_text;
    }
    ~ConsoleCapture() { m_console = m_saved; }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;
    std::string Text() const { return m_text.Text(); }

  private:
    tagIConsole*& m_console;
    tagIConsole* m_saved;
    TErrStreamConsole m_text;
};

class GameStart : public game_test::GameRun {};

TEST_F(GameStart, RunsFromTheFirstRoomToTheTitleWithoutAnError) {
    ConsoleCapture output(g_OutputConsole);
    ConsoleCapture debug(g_DebugConsole);
    EXPECT_EQ(g_CurrentRoom, kRoom_rmInit);
    EXPECT_EQ(harness->StepFrames(10), 10);
    EXPECT_EQ(g_CurrentRoom, kRoom_rmTitle);
    EXPECT_TRUE(errors.empty()) << errors.front();
    for (const std::string& text : {output.Text(), debug.Text()}) {
        EXPECT_EQ(text.find("ERROR"), std::string::npos) << text;
        EXPECT_EQ(text.find("rror"), std::string::npos) << text;
    }
}

} // namespace
