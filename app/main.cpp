// The one executable: engine and game.
#include <cstdio>
#include <cstring>

#include "engine/core/runner_state.h"
#include "engine/runner/game_data.h"

namespace {
constexpr int kVersionMajor = 1;
constexpr int kVersionMinor = 0;
constexpr int kVersionRelease = 999;
constexpr int kVersionBuild = 32908;
}  // namespace

int main(int argc, char** argv) {
    std::printf("\n***************************************\n*     Quenby Games Runner v%d.%d(%d)[r%d]    *\n"
                "***************************************\t \n",
                kVersionMajor, kVersionMinor, kVersionRelease, kVersionBuild);

    // Until the full command line is parsed here: the game file ("-game",
    // else "data.win" beside the program) and "-headless".
    g_GameData.game_file_name = GameData_DefaultFileName();
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-game") == 0 && i + 1 < argc) g_GameData.game_file_name = argv[++i];
        if (std::strcmp(argv[i], "-headless") == 0) g_Headless = true;
    }
    RunnerLoadGame();
    Code_Load();
    if (!LoadGameData()) return 1;
    return PrepareGame() ? 0 : 1;
}
