/*
 * Works out the game's folder and the prefix for saved files on first use and caches both. The
 * names they come from, g_GameFileName and g_SaveFolderName, must be set before the first call; a
 * later change of game file needs ProgramPaths_ResetGameFolder to take effect.
 */
#include "engine/runner/host/game_folders.h"

#include <optional>

#include "engine/core/system/console.h"
#include "engine/core/system/os_support.h"
#include "engine/runner/base/command_line.h"
#include "engine/runner/host/save_folder.h"

namespace {
std::optional<std::string> s_gameFolder;
std::string s_savePrePend;
std::string s_launcherDirectory;
bool s_writtenByGame = false;
bool s_noHomeReported = false;

// Unset, empty and relative values are all refused, so DataHome moves on to its next source.
bool Absolute(const std::optional<std::string>& path) {
    return path && !path->empty() && (*path)[0] == '/';
}

std::string DataHome() {
    if (auto xdg = OS_GetEnvironmentVariable("XDG_DATA_HOME"); Absolute(xdg)) return *xdg;
    if (auto home = OS_GetEnvironmentVariable("HOME"); Absolute(home)) return *home + "/.local/share";
    const std::string home = OS_PasswordHomeFolder();
    if (!home.empty()) return home + "/.local/share";
    return std::string();
}
} // namespace

std::string GetProgramDirectory() {
    if (!s_gameFolder) {
        std::string file = OS_GamePath(g_GameFileName);
        size_t slash = file.find_last_of('/');
        // The slash is kept: /games/a/data gives /games/a/.
        s_gameFolder = slash == std::string::npos ? std::string("/") : file.substr(0, slash + 1);
    }
    return *s_gameFolder;
}

std::string GetSavePrePend() {
    // Without a save folder name the empty prefix is returned uncached, so a name set later still
    // works.
    if (!s_savePrePend.empty() || g_SaveFolderName.empty()) return s_savePrePend;
    std::string home = DataHome();
    if (home.empty()) {
        if (!s_noHomeReported)
            g_OutputConsole->Output(
                "No folder for saved files: neither XDG_DATA_HOME nor HOME is set and the "
                "password database has no home folder for this user, so nothing is saved\n");
        s_noHomeReported = true;
        return s_savePrePend;
    }
    // Avoids a double slash; a home of / shrinks to nothing and the prefix still starts with one
    // slash.
    while (!home.empty() && home.back() == '/')
        home.pop_back();
    s_savePrePend = home + "/" + g_SaveFolderName + "/";
    g_LoaderConsole->Output("SavePrePend = %s\n", s_savePrePend.c_str());
    return s_savePrePend;
}

void SetSavePrePend(const std::string& prefix) {
    // An empty prefix makes the next GetSavePrePend work it out again.
    s_savePrePend = prefix;
}

std::string GetLauncherDirectory() {
    return s_launcherDirectory;
}

void SetLauncherDirectory(const std::string& folder) {
    s_launcherDirectory = folder;
}

bool GameFile_WrittenByGame() {
    return s_writtenByGame;
}

void GameFile_SetWrittenByGame(bool written) {
    s_writtenByGame = written;
}

void ProgramPaths_ResetGameFolder() {
    s_gameFolder.reset();
}
