// The one executable: engine and game.
#include <cstdio>
#include <string>
#include <vector>

#include "engine/runner/command_line.h"
#include "engine/runner/game_data.h"

namespace {
constexpr int kVersionMajor = 1;
constexpr int kVersionMinor = 0;
constexpr int kVersionRelease = 999;
constexpr int kVersionBuild = 32908;
} // namespace

int main(int argc, char** argv) {
    std::printf("\n***************************************\n*     Quenby Games Runner v%d.%d(%d)[r%d]    *\n"
                "***************************************\t \n",
                kVersionMajor, kVersionMinor, kVersionRelease, kVersionBuild);

    // The game file: "data.win" beside the program unless "-game" names one.
    g_GameFileName = GameData_DefaultFileName();
    Runner_ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));

    // The game data; the rest of the start-up builds on it.
    RunnerLoadGame();
    Code_Load();
    if (!LoadGameData()) return 1;
    return PrepareGame() ? 0 : 1;
}
