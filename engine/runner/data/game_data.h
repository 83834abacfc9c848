// The loaded game data file and what was read beside it: the whole file in
// memory, "options.ini", the debug-information file and the compiled game's
// link record; the reading helpers of the load, its failure report and the
// reset before another load.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/object/runtime_services.h"
#include "engine/core/text/ini_file.h"
#include "engine/runner/data/data_image.h"

struct GameDataState {
    // The first game file of the process, kept for a relaunch.
    std::string first_game_file_name;
    // The whole file, writable and unmoved until the next load.
    std::unique_ptr<uint8_t[]> bytes;
    DataImage image;
    // "options.ini" beside the game file, or null.
    std::unique_ptr<IniFile> options_ini;
    // The debug-information file and its sections (file offsets, 0 = none).
    std::unique_ptr<uint8_t[]> debug_bytes;
    DataImage debug_image;
    uint32_t debug_info = 0;      // second word of the DBGI body
    uint32_t debug_scripts = 0;   // second word of the SCPT body
    uint32_t debug_instances = 0; // second word of the INST body
    int32_t debug_instance_count = 0;
    // The compiled game's link record, filled by the game at each start;
    // null when no compiled game is linked in.
    std::unique_ptr<CompiledGameLink> link;
    // Set while this run was started by another game (relaunch).
    bool launched = false;
    bool code_chunk_present = false;
    uint32_t vari_offset = 0; // body of VARI and its length in words
    uint32_t vari_words = 0;
};

extern GameDataState g_GameData;

// Steps of the load that belong to subsystems above the Runner; each may be
// unset and is then passed over.
struct GameDataHooks {
    // The compiled game fills its link record (Game_GetLinkRecord).
    void (*get_link_record)(CompiledGameLink* record) = nullptr;
    // Sound, sprite and graphics resources (shaders, texture groups,
    // embedded images) emptied before the chunks are read: a file without
    // their chunk keeps none of an earlier load's; the cameras too in
    // version-2 data.
    void (*reset_sounds)() = nullptr;
    void (*reset_sprites)() = nullptr;
    void (*reset_graphics)() = nullptr;
    void (*reset_cameras)() = nullptr;
    // The extension packages of the previous load forgotten.
    void (*reset_extensions)() = nullptr;
    // Game preparation steps; false stops the start-up with their message.
    bool (*prepare_extensions)() = nullptr;
    void (*prepare_sound)() = nullptr;
    // The script runtime's object of resource names, once every chunk is read.
    void (*build_resource_object)() = nullptr;
};
extern GameDataHooks g_GameDataHooks;

// Reads a whole file into a new block; false when it cannot be opened or
// read, or is 4 GiB or larger.
bool GameData_ReadWholeFile(const std::string& path, std::unique_ptr<uint8_t[]>* bytes, size_t* size);
// The name with everything from its last separator on replaced by the leaf;
// empty when the name has no separator.
std::string GameData_BesideFile(const std::string& name, const char* leaf);
// A relative name made absolute against the current folder.
std::string GameData_AbsolutePath(const std::string& name);
// Asks the game to end (a launched run ends this way instead of exiting).
void GameData_RequestGameEnd();

// The game file used when the command line names none: "data.win" in the
// program's folder, or empty when that file does not exist.
std::string GameData_DefaultFileName();

// Reports a fatal load error ("Failed to load the game data file ...") on
// the output console and in a message box (on standard error when
// headless), then exits with code 1, or, in a launched run, requests the
// game end and returns.
void GameData_Fail(const std::string& message);

// Forgets the loaded file and everything read from it.
void GameData_Clear();
