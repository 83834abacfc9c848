// The general header chunk (GEN8, and the older GEN7 and GENL of the same
// layout): data version, version-2 mode, window size and option flags, the
// game's names and id, the Steam application, the room order and the game
// speed. It is read twice: a first pass inside Code_Load, before the builtins
// are registered and the window is made, and a second pass (General_Load) by
// the chunk reader.
#pragma once

#include <cstdint>
#include <string>

#include "engine/runner/data/data_image.h"

struct GeneralHeader {
    uint32_t offset = 0; // file offset of the body; 0 before the first pass
    uint32_t length = 0;
    uint8_t debug_flag = 0;
    int32_t data_version = 0;
    bool new_format = false; // data version 15 and above
    int32_t major_version = 0;
    int32_t minor_version = 0; // data version 8 and above
    int32_t game_id = 0;
    int32_t window_width = 0;
    int32_t window_height = 0;
    uint32_t option_flags = 0;
    bool collector_enabled = false;
    int32_t steam_app_id = 0;
    uint64_t value64 = 0;
    uint64_t feature_flags = ~uint64_t{0}; // -1 for data older than version 12
    bool has_config_name = false;
    bool has_game_name = false;
    bool has_display_name = false;
    std::string config_name;
    std::string game_name;
    std::string display_name;
    int32_t last_instance_id = 0;
    int32_t last_tile_id = 0;
    uint32_t kept_words[4] = {};
    uint32_t kept_word48 = 0;
    uint32_t kept_words4c[4] = {};
    uint32_t kept_word7c = 0;
    double game_speed = 0.0; // version-2 data of version 14 and above
};

extern GeneralHeader g_GeneralHeader;

// The application surface takes the header's window size at the first pass.
extern int32_t g_ApplicationSurfaceWidth;
extern int32_t g_ApplicationSurfaceHeight;

// What the header passes need from other subsystems, filled in at start-up.
struct GeneralHeaderHooks {
    // The script runtime's global objects, built in the second pass when the
    // collector is enabled.
    void (*init_script_globals)() = nullptr;
};
extern GeneralHeaderHooks g_GeneralHeaderHooks;

// Both passes check the whole header (every field its version reads, the
// room order and the game speed) before taking anything from it; a damaged
// header is refused with the message in error.
bool General_FirstPass(const DataImage& image, const Chunk& chunk, bool launched, std::string* error);
bool General_Load(const DataImage& image, const Chunk& chunk, std::string* error);

// Forgets the header (a new game is loaded).
void General_Reset();
