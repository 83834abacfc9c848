// The committed route, replayed open-loop from a new game's first frame in
// a fresh save area: every room and screen line holds on its frame, every
// shot matches its golden picture, the rooms come in the order the route
// names them, no error is raised or printed, and the game and its save
// files end as the ending should. The replay stops at the first line that
// does not hold, with one message that says how the route is found anew;
// and the route's header names the data file it was found on.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/system/console.h"
#include "tests/playthrough/support/playthrough_run.h"
#include "tools/routefind/pilot/route_finder.h"

namespace playthrough {

namespace {

std::string RouteText() {
    std::ifstream in(std::string(ZR_SOURCE_DIR) + "/tests/playthrough/route.txt", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Rooms in order with runs of one room counted once.
void NoteRoom(std::vector<std::string>* rooms, const std::string& room) {
    if (rooms->empty() || rooms->back() != room) rooms->push_back(room);
}

// Lines of the consoles that tell of something gone wrong.
std::vector<std::string> ErrorLines(const std::string& text) {
    static const char* const kSigns[] = {"ERROR!!!", "Unable to", "tile index outside",
                                         "could not find specified layer"};
    std::vector<std::string> found;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        for (const char* sign : kSigns)
            if (line.find(sign) != std::string::npos) {
                found.push_back(line);
                break;
            }
    return found;
}

// The engine's consoles copied into memory while it lives.
class ConsoleCopy {
  public:
    ConsoleCopy() : m_output(g_OutputConsole), m_debug(g_DebugConsole) {
        g_OutputConsole = &m_text;
        g_DebugConsole = &m_text;
    }
    ~ConsoleCopy() {
        g_OutputConsole = m_output;
        g_DebugConsole = m_debug;
    }
    ConsoleCopy(const ConsoleCopy&) = delete;
    ConsoleCopy& operator=(const ConsoleCopy&) = delete;
    std::string Text() const { return std::string(m_text.Text(), m_text.Length()); }

  private:
    tagIConsole* m_output;
    tagIConsole* m_debug;
    TErrStreamConsole m_text;
};

} // namespace

// What to do when the game leaves the committed route.
const char kFindTheRouteAnew[] =
    "the game no longer plays the committed route; if the change to the game is meant, scripts/route "
    "finds the route anew and writes tests/playthrough/route.txt";

class Playthrough : public PlaythroughRun {
  protected:
    // Replays the committed route into `rooms` (the rooms it went through);
    // false, with one failure that says what to run, when the game left the
    // route (the rest of the test would only repeat that).
    bool Replay(std::vector<std::string>* rooms) {
        route::Route r;
        std::string error;
        if (!route::Route_Parse(RouteText(), &r, &error)) {
            ADD_FAILURE() << "tests/playthrough/route.txt: " << error;
            return false;
        }
        for (const route::Step& s : r.steps) {
            if (s.kind == route::Step::Kind::kRoom) NoteRoom(&routeRooms, s.name);
            if (s.kind == route::Step::Kind::kShot) shots.push_back(s.name);
        }
        Boot();
        NoteRoom(rooms, pilot::View_Read().room_name);
        ConsoleCopy console;
        std::string failure;
        if (!pilot::Route_Play(harness.get(), r, Goldens(), &failure,
                               [&] { NoteRoom(rooms, pilot::View_Read().room_name); })) {
            ADD_FAILURE() << failure << "\n" << kFindTheRouteAnew;
            return false;
        }
        EXPECT_EQ(ErrorLines(console.Text()), std::vector<std::string>());
        EXPECT_TRUE(errors.empty()) << errors.front();
        return true;
    }

    std::vector<std::string> routeRooms;
    std::vector<std::string> shots;
};

// The whole route: from the title through rmSnow, rmPink and rmPurple (each
// world's hearts, abilities and arena won, its mega present taken) to the
// final fight won in rmFinal and the ending; the game and its save files end
// as the ending should.
TEST_F(Playthrough, TheRouteReplaysFromTheTitleToTheEnding) {
    std::vector<std::string> rooms;
    if (!Replay(&rooms)) return;
    const std::vector<std::string> expected = {"rmInit", "rmGo",     "rmTitle", "rmSnow",
                                               "rmPink", "rmPurple", "rmFinal"};
    EXPECT_EQ(routeRooms, expected);
    EXPECT_EQ(rooms, expected);
    EXPECT_EQ(shots,
              (std::vector<std::string>{"title", "snow-start", "arena-a-hud", "final-ring", "ending"}));
    EXPECT_EQ(pilot::Route_EndingProblems(pilot::View_Read()), std::vector<std::string>());

    const std::string save = ReadSaveFile("save.rodoro");
    EXPECT_EQ(MembersOtherThan(save, {{"finalboss", 1},
                                      {"megapresent", 3},
                                      {"megaslimey", 1},
                                      {"megawigglis", 1},
                                      {"megaflowerfluff", 1},
                                      {"fast", 1},
                                      {"hi", 1},
                                      {"can_duck", 1},
                                      {"char_max_hp", 5},
                                      {"char_room", 7},
                                      {"got344_328_rmSnow", 1},
                                      {"got616_152_rmPink", 1},
                                      {"got944_504_rmPurple", 1}}),
              std::vector<std::string>())
        << "in save.rodoro: " << save;
    const std::string presence = ReadSaveFile("presence.rodoro");
    std::vector<std::string> unlisted;
    for (const char* key : {"got344_328_rmSnow", "got616_152_rmPink", "got944_504_rmPurple"})
        if (!Lists(presence, key)) unlisted.push_back(key);
    EXPECT_EQ(unlisted, std::vector<std::string>()) << "not in presence.rodoro: " << presence;
}

// The committed route was found on the data file as the content now builds
// it: a change to the content asks for the route to be found anew.
TEST(PlaythroughRoute, ItsHeaderNamesTheDataFileAsBuilt) {
    std::ifstream in(game_test::DataFile(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    ASSERT_FALSE(bytes.str().empty()) << game_test::DataFile() << " cannot be read";
    EXPECT_EQ(route::Route_HeaderHash(RouteText()), route::Route_DataHash(bytes.str()))
        << "tests/playthrough/route.txt names another data file than " << game_test::DataFile()
        << ": scripts/route finds the route on this one and writes the file anew";
}

} // namespace playthrough
