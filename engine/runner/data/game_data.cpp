/*
 * Keeps the state of the loaded game file and supplies the steps around a load: finding the file,
 * reading it into memory, reporting a fatal error and resetting for the next load. The launched
 * flag in the shared state decides how a failure ends, and it outlives a reset. Clearing replaces
 * the state first and then resets the tables other modules keep.
 */
#include "engine/runner/data/game_data.h"

#include <cstdio>
#include <cstdlib>
#include <limits>

#include "engine/core/object/code.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/console.h"
#include "engine/core/system/os_support.h"
#include "engine/core/system/process_exit.h"
#include "engine/runner/base/command_line.h"
#include "engine/runner/data/code_lists.h"
#include "engine/runner/data/general_header.h"
#include "engine/runner/data/language.h"
#include "engine/runner/data/string_table.h"
#include "engine/runner/data/texture_handover.h"
#include "engine/runner/data/variable_chunks.h"
#include "engine/runner/host/executable_path.h"

GameDataState g_GameData;
GameDataHooks g_GameDataHooks;

// Reads a whole file into a new block; false when it cannot be opened or
// read, or is 4 GiB or larger.
bool GameData_ReadWholeFile(const std::string& path, std::unique_ptr<uint8_t[]>* bytes, size_t* size) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    const long length = ok ? std::ftell(file) : -1;
    // The sign is tested before the cast, because the -1 of a failed step would otherwise become a
    // huge unsigned length. The seek back to the start comes last, ready for the read.
    ok = ok && length >= 0 && uint64_t(length) <= std::numeric_limits<uint32_t>::max() &&
         std::fseek(file, 0, SEEK_SET) == 0;
    if (ok) {
        // One spare byte so that even an empty file has a block.
        auto block = std::make_unique<uint8_t[]>(size_t(length) + 1);
        // A short read counts as failure. The outputs are set only after a full read, so a
        // caller's earlier block and size survive an error.
        ok = std::fread(block.get(), 1, size_t(length), file) == size_t(length);
        if (ok) {
            *bytes = std::move(block);
            *size = size_t(length);
        }
    }
    std::fclose(file);
    return ok;
}

// The name with everything from its last separator on replaced by the
// leaf; empty when the name has no separator.
std::string GameData_BesideFile(const std::string& name, const char* leaf) {
    size_t cut = name.rfind('/');
    // The backslash is tried only when the name has no slash at all. "C:\games\run.exe" with the
    // leaf "data.win" gives "C:\games/data.win".
    if (cut == std::string::npos) cut = name.rfind('\\');
    if (cut == std::string::npos) return std::string();
    return name.substr(0, cut) + "/" + leaf;
}

std::string GameData_AbsolutePath(const std::string& name) {
    // An empty name stays empty instead of turning into the current folder.
    if (name.empty() || name[0] == '/') return name;
    return File_GetCurrentDirectory() + "/" + name;
}

void GameData_RequestGameEnd() {
    if (g_RunnerHooks.game_end != nullptr) g_RunnerHooks.game_end(false, 0);
}

std::string GameData_DefaultFileName() {
    const std::string path = GameData_BesideFile(GetProgramPath(), "data.win");
    return !path.empty() && FileExists(path) ? path : std::string();
}

void GameData_Fail(const std::string& message) {
    const std::string text = "Failed to load the game data file \"" + g_GameFileName + "\":\n" + message;
    g_OutputConsole->Output("%s\n", text.c_str());
    if (g_Headless) {
        std::fprintf(stderr, "%s\n", text.c_str());
    } else {
        ShowMessageBox(text);
    }
    // In a launched run control comes back to the caller, which must stop loading by itself;
    // otherwise the process exits below.
    if (g_GameData.launched) {
        GameData_RequestGameEnd();
        return;
    }
    Process_Exit(1);
}

void GameData_Clear() {
    // These three values are taken out first because the assignment below overwrites the whole
    // state.
    const bool launched = g_GameData.launched;
    std::string first = std::move(g_GameData.first_game_file_name);
    std::unique_ptr<IniFile> ini = std::move(g_GameData.options_ini);
    // This frees the file's bytes, the debug file and the link record, so pointers into them, such
    // as texts from DataImage_TextAt, must not be used from here on.
    g_GameData = GameDataState{};
    g_GameData.launched = launched;
    g_GameData.first_game_file_name = std::move(first);
    g_GameData.options_ini = std::move(ini);
    Code_SetCompiledLink(nullptr);
    Code_ForgetChunk();
    Occurrences_Clear();
    General_Reset();
    StringTable_Clear();
    Language_Clear();
    CodeLists_Clear();
    TextureHandover_Clear();
}
