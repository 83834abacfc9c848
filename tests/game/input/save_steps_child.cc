// A run of the game that saves when it is told to, for the tests of saves
// that fail as another user or on a full disk, and of two copies of the
// game on one save folder (save_failure_test.cpp).
// Started on the game's data file with the save area that XDG_DATA_HOME
// names, it takes its steps in order, then ends:
//
//   save_steps_child DATA_FILE STEP...
//     save           the game saves (save_game), then "saved N" on a line
//     hearts=N       the game's hearts (char_max_hp) become N
//     hearts         "hearts N" on a line
//     restart        the player presses Ctrl+Shift+K, and the game starts
//                    over; then "restarted" on a line
//     wait=PATH      waits until PATH exists
//     fill=PATH      writes zeros to PATH until the disk is full
//     remove=PATH    removes PATH
//
// The game's console lines go to standard output with the step lines.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/object/instance.h"
#include "engine/input/state/input_state.h"
#include "engine/testing/test_harness.h"
#include "game/link/game_link.h"
#include "game/link/link_rows.h"
#include "game/link/zal.h"

namespace fs = std::filesystem;

namespace {

constexpr useconds_t kWaitStepMicroseconds = 10000;
constexpr int32_t kControl = 17;
constexpr int32_t kShift = 16;
constexpr int32_t kKeyK = 'K';
constexpr int kRestartFrames = 4; // to room 0 and through its start-up

bool StartsWith(const std::string& text, const char* head, std::string* rest) {
    const std::string h = head;
    if (text.compare(0, h.size(), h) != 0) return false;
    *rest = text.substr(h.size());
    return true;
}

void Fill(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return;
    std::vector<char> zeros(4096, 0);
    while (std::fwrite(zeros.data(), 1, zeros.size(), file) == zeros.size() && std::fflush(file) == 0) {
    }
    std::fclose(file);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: save_steps_child DATA_FILE STEP...\n");
        return 2;
    }
    Game_Install();
    RunnerHarness::Settings settings;
    settings.game_file = argv[1];
    RunnerHarness harness(settings);
    if (!harness.Start()) return 3;
    int saves = 0;
    for (int i = 2; i < argc; ++i) {
        const std::string step = argv[i];
        std::string path;
        if (step == "save") {
            zal::Value result;
            zal_Script_save_game(Instance_GlobalSelf(), Instance_GlobalSelf(), result.raw(), 0, nullptr);
            std::printf("saved %d\n", ++saves);
        } else if (step == "hearts") {
            zal::Code code("save_steps_child", Instance_GlobalSelf(), Instance_GlobalSelf());
            std::printf("hearts %g\n", code.global(game_manifest::kVar_char_max_hp).get().real());
        } else if (StartsWith(step, "hearts=", &path)) {
            zal::Code code("save_steps_child", Instance_GlobalSelf(), Instance_GlobalSelf());
            code.global(game_manifest::kVar_char_max_hp) = std::atof(path.c_str());
        } else if (step == "restart") {
            // Ctrl and Shift held, then K pressed: the camera's step starts
            // the game over, and the first room's start-up loads anew. (The
            // first input update of a run takes the engine's state as the
            // pending input: a frame goes before.)
            harness.StepFrames(1);
            IO_OnKeyDown(kControl, false);
            IO_OnKeyDown(kShift, false);
            harness.StepFrames(1);
            IO_OnKeyDown(kKeyK, false);
            harness.StepFrames(1);
            for (int32_t key : {kControl, kShift, kKeyK})
                IO_OnKeyUp(key);
            harness.StepFrames(kRestartFrames);
            std::printf("restarted\n");
        } else if (StartsWith(step, "wait=", &path)) {
            while (!fs::exists(path))
                usleep(kWaitStepMicroseconds);
        } else if (StartsWith(step, "fill=", &path)) {
            Fill(path);
        } else if (StartsWith(step, "remove=", &path)) {
            fs::remove(path);
        } else {
            std::fprintf(stderr, "unknown step %s\n", step.c_str());
            return 2;
        }
        std::fflush(stdout);
    }
    return 0;
}
