// The game's options: reset to their defaults before every load, then read
// from the OPTN chunk in either of its layouts (an older flat list of words,
// a newer one with a flags word), with the options' constant list and its two
// reserved "@@" names; and the [DEFAULT] section of "options.ini".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/runner/data/data_image.h"

class IniFile;

struct GameOptions {
    bool full_screen = false;
    bool new_audio = false; // not reset
    bool show_cursor = true;
    uint32_t window_colour = 0xFFFFFF;
    bool change_display_mode = false;
    int32_t colour_depth = 0;
    int32_t resolution = 0;
    int32_t frequency = 0;
    bool alt_enter_full_screen = true;
    bool freeze_inactive = false;
    bool abort_on_error = false;
    bool spatial_index = false;       // not reset
    bool spatial_index_boxes = false; // not reset
    bool sandbox_off = false;         // not reset
    bool show_errors = true;
    int32_t version_major = 0;                 // not reset
    int32_t version_minor = 0;                 // not reset
    uint32_t draw_colour = 0xFFFFFFFF;         // set by "@@DrawColour"; not reset
    uint32_t default_draw_colour = 0xFFFFFFFF; // not reset
    std::vector<std::string> constant_names;
    std::vector<std::string> constant_values;

    // Options that the chunk carries and nothing reads, kept as read. The
    // flags use the newer layout's bit positions; the older layout's flag
    // words map onto them in order.
    uint32_t ignored_flags = 0;
    int32_t ignored_words[3] = {}; // newer offsets 16, 36, 40 (older 20, 56, 84)
    uint8_t ignored_switch = 255;  // newer offset 56 (older 112)
    uint32_t text_reference = 0;   // file offset; not reset

    // "options.ini" [DEFAULT]: orientations and the two debug switches.
    int32_t orient_landscape = 1;
    int32_t orient_portrait = 1;
    int32_t orient_landscape_flipped = 1;
    int32_t orient_portrait_flipped = 1;
    bool debug_mode = false;
    int32_t debug_output_level = 0;
    bool trace = false;
    // "options.ini" [Graphics] RendererThreads: the software rasteriser's
    // threads; -1 (no key, or a value below 0) lets the window choose. Not
    // reset: the driver reads it once per process, at the first window.
    int32_t renderer_threads = -1;
};

extern GameOptions g_GameOptions;

struct GameOptionsHooks {
    // The window's background colour (the input and window subsystem).
    void (*set_window_colour)(uint32_t colour) = nullptr;
    // The physics layer's assertion handler, installed by "Debug".
    void (*install_physics_assert_handler)() = nullptr;
};
extern GameOptionsHooks g_GameOptionsHooks;

// The defaults, set before any chunk of a load is read; also shows errors
// again after "-noerrors".
void Options_SetDefaults();

// The display mode at start, read ahead of the options by the first pass
// over the chunks ("Init Graphics" opens the display before the chunk
// reader reads OPTN): the change switch and the colour depth, resolution and
// frequency indices of the game options take this chunk's values. A chunk
// that cannot hold them, or a newer layout of another version, gives no
// change. Options_ResetDisplayMode puts the four back to their defaults.
void Options_LoadDisplayMode(const DataImage& image, const Chunk& chunk);
void Options_ResetDisplayMode();

// Reads OPTN. False (options left at their defaults) for a newer layout of
// another version than 2; false with a message in error when a field,
// constant record or text lies outside the chunk or the file.
bool Options_Load(const DataImage& image, const Chunk& chunk, std::string* error);

// Reads section "Windows" of "options.ini": SleepMargin (negative counts as
// 0) unless "-sleepmargin" was given; VertexBufferMethod and
// AlternateSyncMethod unless the matching options were given.
void Options_LoadWindowsIni(const IniFile& ini);

// Reads section "Windows" (through the operating-system layer), then
// [DEFAULT]: OrientLandscape, OrientLandscapeFlipped, OrientPortrait,
// OrientPortraitFlipped ("True" 1, "False" 0, else the leading integer), Debug
// (non-zero: debug mode, debug output level 2 and, as "-debug", the debug
// overlay's flags word 2) and Trace. Missing keys keep the previous values.
void Options_LoadIni(const IniFile& ini);
