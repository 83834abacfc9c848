// Loading the game data file: RunnerLoadGame chooses the file, reads
// "options.ini" and the debug-information file beside it and then the whole
// file; Code_Load makes a first pass over the chunks the builtin registration
// and the window need early (code, strings, general header, variables);
// LoadGameData empties the resource lists and hands every chunk, in file
// order, to its owner; PrepareGame prepares what the loaders built.
//
// A damaged file is never loaded as an empty game: a length that does not
// match, a truncated chunk, an offset or count outside the file, a cyclic
// reference or an unknown tag ends the load with a message naming the fault
// and exit code 1 (in a run launched by another game, a game-end request).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/text/ini_file.h"
#include "engine/core/object/runtime_services.h"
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

// Steps of the load that belong to other subsystems, filled in at start-up.
// Each may be unset; the step is then passed over.
struct GameDataHooks {
    // The compiled game fills its link record (Game_GetLinkRecord).
    void (*get_link_record)(CompiledGameLink* record) = nullptr;
    // Asks for a game file when none was given (open-file dialog).
    bool (*ask_for_game_file)(std::string* chosen) = nullptr;
    // Resource lists emptied before the chunks are read, in this order.
    void (*reset_sounds)() = nullptr;
    void (*reset_sprites)() = nullptr;
    void (*reset_backgrounds)() = nullptr;
    void (*reset_paths)() = nullptr;
    void (*reset_fonts)() = nullptr;
    void (*reset_timelines)() = nullptr;
    void (*reset_objects)() = nullptr;
    void (*reset_rooms)() = nullptr;
    void (*reset_cameras)() = nullptr; // version-2 data only
    // Game preparation steps; false stops the start-up with their message.
    bool (*prepare_extensions)() = nullptr;
    bool (*prepare_timelines)() = nullptr;
    int32_t (*object_count)() = nullptr;
    void (*prepare_sound)() = nullptr;
};
extern GameDataHooks g_GameDataHooks;

// The game file used when the command line names none: "data.win" in the
// program's folder, or empty when that file does not exist.
std::string GameData_DefaultFileName();

// Chooses and reads the game file (g_GameFileName as the command line left
// it; it becomes the path actually read), "options.ini" and the debug file.
// The result is always false (the start-up ignores it); a missing or damaged
// file ends the run.
bool RunnerLoadGame();

// The first pass. A damaged file ends the run.
void Code_Load();
// The same pass over any image, without ending the run: false with a
// message naming the fault.
bool Code_LoadChecked(DataImage& image, std::string* error);

// Logs "LoadGameData()" and reads every chunk; false makes the start-up
// report "Failed to load the game". A damaged file ends the run.
bool LoadGameData();
// The chunk reader over any image, without ending the run.
bool LoadGameData_ReadChunks(DataImage& image, std::string* error);

// Records the debug file's sections; always true. A damaged debug file is
// dropped with a message on the debug console.
bool DebugFile_Load(const DataImage& image);

// The preparation steps; false with a message box stops the start-up.
bool PrepareGame();

// Reports a fatal load error ("Failed to load the game data file ...") on
// the output console and in a message box (on standard error when
// headless), then exits with code 1, or, in a launched run, requests the
// game end and returns.
void GameData_Fail(const std::string& message);

// Forgets the loaded file and everything read from it.
void GameData_Clear();
