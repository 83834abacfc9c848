// routefind: plays the game from a new game with the pilot and writes the
// route it took. The route is kept only when a fresh run, fed the route
// open-loop, passes through the same rooms and screens without an error.
//
//   routefind --game DATA_FILE --out ROUTE_FILE [--until LEG] [--keep-saves DIR]
//   routefind --game DATA_FILE --save SAVE_FILE --from LEG [--presence FILE] [--keep-saves DIR]
//   routefind --game DATA_FILE --replay ROUTE_FILE [--record INPUT_FILE]
//   routefind --game DATA_FILE --watch ROUTE_FILE
//
// Prints each leg's frames and deaths; exits 1 when a leg fails (naming the
// leg and screen) or the replay does not pass. With --until the route stops
// before the first leg whose name begins with LEG, and its header says so. The second form is for
// working on a leg: the game starts from that save file (and present list)
// and plays the plan from the first leg whose name begins with LEG to the
// end or the first failure; it writes no route. The third replays a route
// open-loop from a new game in a fresh save area and says where it diverged;
// with --record the engine also writes every frame's input state into
// INPUT_FILE (its "-record" file, which "-playback" plays again in the game
// itself), and each room line of the route is printed with the number of
// frames recorded before it: "room NAME [C,R] at frame N". The fourth plays
// it the same way in the game's window at the game's speed, for watching
// (silent: the sound plays on the null device, as in the replay); closing
// the window ends it.
// --keep-saves copies the save files as they are after each leg that is done
// into DIR (NN.save, NN.presence, NN the leg's place in the plan; legs.txt
// names them), to start later runs from there.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/system/qb_error.h"
#include "engine/input/state/input_record.h"
#include "engine/runner/host/game_folders.h"
#include "engine/testing/test_harness.h"
#include "game/link/game_link.h"
#include "tools/routefind/pilot/route_finder.h"

namespace {

constexpr int64_t kFrameTime = 16667;

std::vector<std::string> s_errors;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A new, empty save area for each run.
void FreshSaveArea(const std::filesystem::path& folder) {
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    SetSavePrePend(std::string());
}

std::unique_ptr<RunnerHarness> StartGame(const std::string& game, bool window = false,
                                         std::vector<std::string> arguments = {}) {
    Game_Install();
    RunnerHarness::Settings settings;
    settings.game_file = game;
    settings.arguments = std::move(arguments);
    settings.seed = 0;
    settings.frame_time = kFrameTime;
    settings.window = window;
    auto harness = std::make_unique<RunnerHarness>(settings);
    if (!harness->Start()) return nullptr;
    s_errors.clear();
    QbError_SetHandler([](const char* message) { s_errors.emplace_back(message); });
    return harness;
}

// Copies the save area's files after each leg into `keep` (nothing when empty).
std::function<void(size_t, const pilot::LegReport&)> SaveKeeper(const std::filesystem::path& saves,
                                                                const std::string& keep, size_t first) {
    if (keep.empty()) return {};
    std::filesystem::create_directories(keep);
    std::ofstream(std::filesystem::path(keep) / "legs.txt", std::ios::trunc);
    return [=](size_t index, const pilot::LegReport& report) {
        char number[16];
        std::snprintf(number, sizeof number, "%02zu", first + index);
        const std::filesystem::path to(keep);
        const auto copy = [&](const char* file, const char* suffix) {
            const std::filesystem::path from = saves / "rodoro" / file;
            if (std::filesystem::exists(from))
                std::filesystem::copy_file(from, to / (std::string(number) + suffix),
                                           std::filesystem::copy_options::overwrite_existing);
        };
        copy("save.rodoro", ".save");
        copy("presence.rodoro", ".presence");
        std::ofstream(to / "legs.txt", std::ios::app) << number << ' ' << report.name << '\n';
    };
}

// With ROUTEFIND_TRACE set, prints her state after every frame.
void Trace(pilot::Driver* driver) {
    if (std::getenv("ROUTEFIND_TRACE") == nullptr) return;
    driver->OnFrame([driver] {
        const pilot::GameView v = pilot::View_Read();
        std::printf("frame %lld %s x %g y %g hv %.2f vv %.2f ground %d duck %d dead %d hp %g\n",
                    static_cast<long long>(driver->Frames()), pilot::View_Where(v).c_str(), v.hero.x,
                    v.hero.y, v.hero.hv, v.hero.vv, v.hero.on_ground, v.hero.ducking, v.hero.dead, v.hero.hp);
    });
}

int Usage() {
    std::fprintf(stderr,
                 "usage: routefind --game DATA_FILE --out ROUTE_FILE [--until LEG] [--keep-saves DIR]\n"
                 "       routefind --game DATA_FILE --save SAVE_FILE --from LEG [--presence FILE]"
                 " [--keep-saves DIR]\n"
                 "       routefind --game DATA_FILE --replay ROUTE_FILE [--record INPUT_FILE]\n"
                 "       routefind --game DATA_FILE --watch ROUTE_FILE\n");
    return 2;
}

// Prints each leg's frames and deaths; for a leg that failed, then says on
// standard error what it could not reach and what can be done. `first` is
// the first leg's place in the plan.
void PrintReports(const std::vector<pilot::LegReport>& reports, size_t first = 0,
                  const std::string& keep = "") {
    for (const pilot::LegReport& r : reports)
        std::printf("leg %-44s %6lld frames %2d deaths%s\n", r.name.c_str(), static_cast<long long>(r.frames),
                    r.deaths, r.done ? "" : ("  FAILED at " + r.where).c_str());
    if (reports.empty() || reports.back().done) return;
    std::fflush(stdout);
    std::fputs(pilot::Route_FailureText(reports.back(), keep, first + reports.size() - 1).c_str(), stderr);
}

// The frames in the engine's input record file so far.
int64_t RecordedFrames(const std::string& record) {
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(record, error);
    return error ? 0 : int64_t(size / kInputRecordFrameSize);
}

// Prints each room line of the route with the frames recorded before it.
void PrintRoomFrames(const route::Route& r, const std::vector<int64_t>& recorded) {
    size_t frames = 0;
    for (const route::Step& s : r.steps) {
        if (s.kind == route::Step::Kind::kHold) frames += size_t(s.frames);
        if (s.kind != route::Step::Kind::kRoom || frames >= recorded.size()) continue;
        std::printf("room %s", s.name.c_str());
        if (s.has_screen) std::printf(" %d,%d", s.column, s.row);
        std::printf(" at frame %lld\n", static_cast<long long>(recorded[frames]));
    }
}

// Replays a route from a new game; true when it passes. A route of the whole
// plan must also leave the game as the ending should. With a record file the
// engine records the replay's input into it: the engine writes its "-record"
// file in the save area, and it is copied out when the replay ends.
bool Replay(const std::string& game, const route::Route& r, const std::filesystem::path& saves, bool whole,
            std::string* failure, const std::string& record = {}) {
    FreshSaveArea(saves);
    bool replayed = false;
    const char* const kRecordName = "route.rec";
    std::string recording; // where the engine writes it
    {
        auto harness = StartGame(game, false,
                                 record.empty() ? std::vector<std::string>{}
                                                : std::vector<std::string>{"-record", kRecordName});
        // recorded[k]: the frames in the record after k frames of the route.
        std::vector<int64_t> recorded;
        std::function<void()> each_frame;
        if (!record.empty()) {
            recording = GetSavePrePend() + kRecordName;
            recorded.push_back(RecordedFrames(recording));
            each_frame = [&] { recorded.push_back(RecordedFrames(recording)); };
        }
        replayed = harness != nullptr && pilot::Route_Play(harness.get(), r, {}, failure, each_frame);
        if (replayed && !record.empty()) PrintRoomFrames(r, recorded);
        if (harness == nullptr) *failure = "the game did not start";
        if (replayed && !s_errors.empty()) {
            replayed = false;
            *failure = "the replay raised an error: " + s_errors.front();
        }
        const std::vector<std::string> problems =
            replayed && whole ? pilot::Route_EndingProblems(pilot::View_Read()) : std::vector<std::string>();
        if (!problems.empty()) {
            replayed = false;
            *failure = "the replay did not end as the game should: " + problems.front();
        }
    }
    if (!recording.empty()) {
        std::error_code error;
        std::filesystem::copy_file(recording, record, std::filesystem::copy_options::overwrite_existing,
                                   error);
        if (error && replayed) {
            replayed = false;
            *failure = "the record file could not be written to " + record + ": " + error.message();
        }
    }
    std::filesystem::remove_all(saves);
    return replayed;
}

// Plays a route in the game's window, one frame every frame time of the
// route, and then runs the game on there (the keyboard is the player's) until
// the window is closed, so that the last screen (the credits, at the end of
// the whole route) stays to be read and tried; 0 when the route played to
// its end or the window was closed during it.
int Watch(const std::string& game, const route::Route& r, const std::filesystem::path& saves) {
    FreshSaveArea(saves);
    int status = 0;
    {
        auto harness = StartGame(game, true);
        if (harness == nullptr) {
            std::fprintf(stderr, "routefind: the game's window did not open\n");
            status = 1;
        } else {
            std::string failure;
            auto next = std::chrono::steady_clock::now();
            const auto pace = [&] {
                next += std::chrono::microseconds(r.frame_us);
                std::this_thread::sleep_until(next);
            };
            const bool played = pilot::Route_Play(harness.get(), r, {}, &failure, pace);
            if (played) {
                std::printf("watched %lld frames; the game runs on in its window, its keys yours, until the "
                            "window is closed\n",
                            static_cast<long long>(r.Frames()));
                std::fflush(stdout);
                while (harness->StepFrames(1) == 1)
                    pace();
                std::printf("the window was closed\n");
            } else if (!harness->Running()) {
                std::printf("the window was closed\n");
            } else {
                std::printf("replay failed: %s\n", failure.c_str());
                status = 1;
            }
        }
    }
    std::filesystem::remove_all(saves);
    return status;
}

// Plays the plan from the leg named `from` on a game started from save files.
int PlayFrom(const std::string& game, const std::string& save, const std::string& presence,
             const std::string& from, const std::filesystem::path& saves, const std::string& keep) {
    FreshSaveArea(saves);
    std::filesystem::create_directories(saves / "rodoro");
    std::filesystem::copy_file(save, saves / "rodoro" / "save.rodoro");
    if (!presence.empty()) std::filesystem::copy_file(presence, saves / "rodoro" / "presence.rodoro");
    std::vector<pilot::Leg> legs = pilot::RoutePlan();
    size_t first = 0;
    while (first < legs.size() && legs[first].name.rfind(from, 0) != 0)
        ++first;
    if (first == legs.size()) {
        std::fprintf(stderr, "routefind: no leg named %s...\n", from.c_str());
        return 2;
    }
    legs.erase(legs.begin(), legs.begin() + long(first));
    std::vector<pilot::LegReport> reports;
    bool ok = false;
    {
        auto harness = StartGame(game);
        if (harness == nullptr) return 1;
        pilot::Driver driver(harness.get(), nullptr);
        Trace(&driver);
        ok = pilot::Route_Find(&driver, legs, &reports, SaveKeeper(saves, keep, first));
        const pilot::GameView& v = driver.LastView();
        std::printf("ended in %s at %g,%g hp %g after %lld frames\n", pilot::View_Where(v).c_str(), v.hero.x,
                    v.hero.y, v.hero.hp, static_cast<long long>(driver.Frames()));
    }
    PrintReports(reports, first, keep);
    for (const std::string& e : s_errors)
        std::printf("error: %s\n", e.c_str());
    std::filesystem::remove_all(saves);
    return ok && s_errors.empty() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    std::string game, out, save, presence, from, replay, until, keep, record, watch;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--game")
            game = argv[i + 1];
        else if (option == "--out")
            out = argv[i + 1];
        else if (option == "--save")
            save = argv[i + 1];
        else if (option == "--presence")
            presence = argv[i + 1];
        else if (option == "--from")
            from = argv[i + 1];
        else if (option == "--replay")
            replay = argv[i + 1];
        else if (option == "--until")
            until = argv[i + 1];
        else if (option == "--keep-saves")
            keep = argv[i + 1];
        else if (option == "--record")
            record = argv[i + 1];
        else if (option == "--watch")
            watch = argv[i + 1];
        else
            return Usage();
    }
    if (argc % 2 == 0 || game.empty()) return Usage();
    if (int(!out.empty()) + int(!save.empty()) + int(!replay.empty()) + int(!watch.empty()) != 1 ||
        save.empty() != from.empty() || (!presence.empty() && save.empty()) ||
        (!until.empty() && out.empty()) || (!keep.empty() && (!replay.empty() || !watch.empty())) ||
        (!record.empty() && replay.empty()))
        return Usage();
    const std::string bytes = ReadFile(game);
    if (bytes.empty()) {
        std::fprintf(stderr, "routefind: cannot read %s\n", game.c_str());
        return 2;
    }
    const std::filesystem::path saves =
        std::filesystem::temp_directory_path() / ("routefind_" + std::to_string(getpid()));
    if (!save.empty()) return PlayFrom(game, save, presence, from, saves, keep);
    if (!replay.empty() || !watch.empty()) {
        const std::string& file = replay.empty() ? watch : replay;
        route::Route r;
        std::string error;
        if (!route::Route_Parse(ReadFile(file), &r, &error)) {
            std::fprintf(stderr, "routefind: %s: %s\n", file.c_str(), error.c_str());
            return 2;
        }
        if (!watch.empty()) return Watch(game, r, saves);
        if (!Replay(game, r, saves, false, &error, record)) {
            std::printf("replay failed: %s\n", error.c_str());
            return 1;
        }
        std::printf("replay passed: %lld frames\n", static_cast<long long>(r.Frames()));
        return 0;
    }

    // The live run: the pilot plays the plan and the route is written.
    FreshSaveArea(saves);
    route::Route found;
    found.frame_us = kFrameTime;
    found.seed = 0;
    std::vector<pilot::LegReport> reports;
    bool ok = false;
    {
        auto harness = StartGame(game);
        if (harness == nullptr) {
            std::fprintf(stderr, "routefind: the game did not start\n");
            return 1;
        }
        std::vector<pilot::Leg> legs = pilot::RoutePlan();
        if (!until.empty()) {
            size_t end = 0;
            while (end < legs.size() && legs[end].name.rfind(until, 0) != 0)
                ++end;
            if (end == legs.size()) {
                std::fprintf(stderr, "routefind: no leg named %s...\n", until.c_str());
                return 2;
            }
            legs.erase(legs.begin() + long(end), legs.end());
        }
        pilot::Driver driver(harness.get(), &found);
        Trace(&driver);
        ok = pilot::Route_Find(&driver, legs, &reports, SaveKeeper(saves, keep, 0));
    }
    PrintReports(reports, 0, keep);
    if (!ok) {
        std::filesystem::remove_all(saves);
        return 1;
    }
    if (!s_errors.empty()) {
        std::fprintf(stderr, "routefind: the run raised an error: %s\n", s_errors.front().c_str());
        std::filesystem::remove_all(saves);
        return 1;
    }

    // The replay: a fresh run fed the route open-loop.
    std::string failure;
    if (!Replay(game, found, saves, until.empty(), &failure)) {
        std::fprintf(stderr, "routefind: the replay did not pass: %s\n", failure.c_str());
        return 1;
    }
    std::ofstream(out, std::ios::binary) << route::Route_Write(found, route::Route_Header(bytes, until));
    std::printf("route: %lld frames, written to %s\n", static_cast<long long>(found.Frames()), out.c_str());
    return 0;
}
