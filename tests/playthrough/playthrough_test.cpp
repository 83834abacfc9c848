// The committed route, replayed open-loop from a new game's first frame in
// a fresh save area: every room and screen line holds on its frame, every
// shot matches its golden picture, the rooms come in the order the route
// names them, no error is raised or printed, and the game and its save
// files end as the ending should. The replay stops at the first line that
// does not hold, with one message that says how the route is found anew;
// and the route's header names the data file it was found on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/system/console.h"
#include "tests/playthrough/support/playthrough_run.h"
#include "tests/support/golden_image.h"
#include "tools/routefind/pilot/route_finder.h"

namespace playthrough {

namespace {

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
    // Replays a route (the committed one by default) into `rooms` (the
    // rooms it went through); the one failure that says what went wrong
    // and what to do when it does not hold (the rest of the test would only
    // repeat it), else "". A picture that differs from its golden says how
    // goldens are written anew; a room or screen line that does not hold,
    // how the route is found anew.
    std::string Replay(std::vector<std::string>* rooms, const std::string& text = CommittedRoute()) {
        route::Route r;
        std::string error;
        if (!route::Route_Parse(text, &r, &error)) return "tests/playthrough/route.txt: " + error;
        for (const route::Step& s : r.steps) {
            if (s.kind == route::Step::Kind::kRoom) NoteRoom(&routeRooms, s.name);
            if (s.kind == route::Step::Kind::kShot) shots.push_back(s.name);
        }
        Boot();
        NoteRoom(rooms, pilot::View_Read().room_name);
        ConsoleCopy console;
        std::string failure;
        bool picture_differs = false;
        const pilot::ShotCheck goldens = [&](const std::string& name, const std::vector<uint8_t>& rgba,
                                             int32_t w, int32_t h) {
            const std::string why = Goldens()(name, rgba, w, h);
            picture_differs = !why.empty();
            return why;
        };
        if (!pilot::Route_Play(harness.get(), r, goldens, &failure,
                               [&] { NoteRoom(rooms, pilot::View_Read().room_name); }))
            return picture_differs ? failure : failure + "\n" + kFindTheRouteAnew;
        EXPECT_EQ(ErrorLines(console.Text()), std::vector<std::string>());
        EXPECT_TRUE(errors.empty()) << errors.front();
        return std::string();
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
    if (const std::string failure = Replay(&rooms); !failure.empty()) {
        ADD_FAILURE() << failure;
        return;
    }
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

// A replay that fails says what to do: at a picture that differs from its
// golden, which golden, where the drawn and the difference pictures are and
// how the goldens are written anew (finding the route anew would not mend
// it); at a room line that does not hold, how the route is found anew.
TEST_F(Playthrough, AFailedReplaySaysWhatMendsIt) {
    const struct {
        const char* what;
        std::string route;
        std::vector<std::string> said, unsaid;
    } cases[] = {
        {"the title compared with the village's golden",
         CommittedRoute(9, "shot snow-start\n"),
         {"route line 10 (rmTitle, frame 26): shot snow-start: golden "
          "tests/playthrough/golden/snow-start.png "
          "differs from the drawn picture: ",
          "golden_out/snow-start.actual.png", "golden_out/snow-start.diff.png",
          "look at each one before committing it:\n  ZR_UPDATE_GOLDEN=1 ctest --test-dir " +
              std::filesystem::path(ZR_BIN_DIR).parent_path().string() +
              " -R 'Playthrough.AFailedReplaySaysWhatMendsIt'"},
         {"scripts/route"}},
        {"a room the route does not reach",
         CommittedRoute(11, "room rmPink\n"),
         {"route line 12 (rmSnow 0,0, frame 27): expected rmPink, diverged\n", kFindTheRouteAnew},
         {"ZR_UPDATE_GOLDEN"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> rooms;
        const std::string failure = Replay(&rooms, c.route);
        for (const std::string& text : c.said)
            EXPECT_NE(failure.find(text), std::string::npos) << text << "\nnot in:\n" << failure;
        for (const std::string& text : c.unsaid)
            EXPECT_EQ(failure.find(text), std::string::npos) << failure;
        Shutdown();
    }
    EXPECT_TRUE(std::filesystem::exists("golden_out/snow-start.diff.png"));
}

// With ZR_UPDATE_GOLDEN=1 a golden that differs is written anew from the
// drawn picture, and one that matches is left byte for byte.
TEST_F(Playthrough, UpdatingTheGoldensWritesOnlyThoseThatDiffer) {
    std::vector<std::string> rooms;
    ASSERT_EQ(Replay(&rooms, CommittedRoute(10)), "");
    int32_t w = 0, h = 0;
    const std::vector<uint8_t> title = RunnerHarness::FramePixels(&w, &h);
    ASSERT_FALSE(title.empty());
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zr_golden_update_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string differs = (folder / "differs.png").string(),
                      matches = (folder / "matches.png").string();
    std::filesystem::copy_file(std::string(ZR_SOURCE_DIR) + "/tests/playthrough/golden/snow-start.png",
                               differs);
    std::vector<uint8_t> near = title;
    near[0] ^= 1; // within the tolerance
    ASSERT_TRUE(GoldenImage_WritePng(matches, near.data(), w, h));
    const auto bytes = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string matches_before = bytes(matches);

    setenv("ZR_UPDATE_GOLDEN", "1", 1);
    EXPECT_TRUE(MatchesGolden(differs, title, w, h, 2));
    EXPECT_TRUE(MatchesGolden(matches, title, w, h, 2));
    unsetenv("ZR_UPDATE_GOLDEN");
    std::vector<uint8_t> written;
    int32_t ww = 0, wh = 0;
    ASSERT_TRUE(GoldenImage_ReadPng(differs, &written, &ww, &wh));
    EXPECT_TRUE(written == title && ww == w && wh == h) << "the golden that differed is the drawn picture";
    EXPECT_TRUE(bytes(matches) == matches_before) << "the golden that matched is left as it was";
    std::filesystem::remove_all(folder);
}

// The committed route was found on the data file as the content now builds
// it: a change to the content asks for the route to be found anew.
TEST(PlaythroughRoute, ItsHeaderNamesTheDataFileAsBuilt) {
    std::ifstream in(game_test::DataFile(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    ASSERT_FALSE(bytes.str().empty()) << game_test::DataFile() << " cannot be read";
    EXPECT_EQ(route::Route_HeaderHash(CommittedRoute()), route::Route_DataHash(bytes.str()))
        << "tests/playthrough/route.txt names another data file than " << game_test::DataFile()
        << ": scripts/route finds the route on this one and writes the file anew";
}

} // namespace playthrough
