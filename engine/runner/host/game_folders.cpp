#include "engine/runner/host/game_folders.h"

#include <optional>

#include "engine/core/system/console.h"
#include "engine/core/system/os_support.h"
#include "engine/runner/base/command_line.h"
#include "engine/runner/host/save_folder.h"

namespace {
std::optional<std::string> s_gameFolder;
std::string s_savePrePend;

std::string DataHome() {
    if (auto xdg = OS_GetEnvironmentVariable("XDG_DATA_HOME"); xdg && !xdg->empty() && (*xdg)[0] == '/')
        return *xdg;
    if (auto home = OS_GetEnvironmentVariable("HOME"); home && !home->empty()) return *home + "/.local/share";
    return std::string();
}
} // namespace

std::string GetProgramDirectory() {
    if (!s_gameFolder) {
        std::string file = OS_GamePath(g_GameFileName);
        size_t slash = file.find_last_of('/');
        s_gameFolder = slash == std::string::npos ? std::string("/") : file.substr(0, slash + 1);
    }
    return *s_gameFolder;
}

std::string GetSavePrePend() {
    if (!s_savePrePend.empty() || g_SaveFolderName.empty()) return s_savePrePend;
    std::string home = DataHome();
    if (home.empty()) return s_savePrePend;
    s_savePrePend = home + "/" + g_SaveFolderName + "/";
    g_LoaderConsole->Output("SavePrePend = %s\n", s_savePrePend.c_str());
    return s_savePrePend;
}

void SetSavePrePend(const std::string& prefix) {
    s_savePrePend = prefix;
}

void ProgramPaths_ResetGameFolder() {
    s_gameFolder.reset();
}
