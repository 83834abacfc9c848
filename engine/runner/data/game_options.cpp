/*
 * Keeps one global set of options and passes values that other subsystems use on to their own
 * globals and hooks. Options_SetDefaults belongs first, since a load leaves some fields untouched.
 * Options_Load then looks at the sign of the chunk's first word and hands over to one of two
 * layout loaders, which both end in ReadConstants. Those loaders depend on g_GameDataVersion and
 * g_Version2Mode, so the general header's first pass has to come before them. The ini functions
 * write to the same struct and respect Windows settings already fixed on the command line.
 */
#include "engine/runner/data/game_options.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/os_support.h"
#include "engine/core/system/timing.h"
#include "engine/core/text/ini_file.h"
#include "engine/runner/base/command_line.h"
#include "engine/runner/data/data_format.h"
#include "engine/runner/data/general_header.h"

namespace optn = data_format::optn;

GameOptions g_GameOptions;
// Either hook may be null; the callers here test for that, so options can be loaded before the
// other subsystems have filled them in.
GameOptionsHooks g_GameOptionsHooks;

namespace {

// Ignored flags of the newer layout, in the order of the older layout's
// matching flag words (at kOldIgnoredFlagWords).
constexpr uint32_t kIgnoredFlagBits[] = {0x2,     0x8,      0x20,     0x40,    0x100,   0x400,
                                         0x800,   0x1000,   0x2000,   0x4000,  0x10000, 0x20000,
                                         0x40000, 0x100000, 0x400000, 0x800000};
// Byte positions in the older body, paired by index with kIgnoredFlagBits: index 4, for example,
// stores the word at 52 as bit 0x100. A change to one array needs the matching change in the
// other.
constexpr size_t kOldIgnoredFlagWords[] = {4,  12, 24, 28,  52,  64,  68,  72,
                                           76, 80, 92, 108, 116, 124, 132, 136};
constexpr uint32_t kOldFlagCount = sizeof kIgnoredFlagBits / sizeof kIgnoredFlagBits[0];
// Catches arrays of unequal length, but not entries in the wrong order.
static_assert(sizeof kOldIgnoredFlagWords / sizeof kOldIgnoredFlagWords[0] == kOldFlagCount);
// Entry i of this table and of the next one feeds ignored_words[i], so both must keep the same
// order.
constexpr size_t kIgnoredWordPositions[] = {optn::kIgnored16, optn::kIgnored36, optn::kIgnored40};
constexpr size_t kOldIgnoredWordPositions[] = {optn::old::kIgnored20, 56, 84};

// Flags that the defaults set to 1, those they leave alone.
constexpr uint32_t kIgnoredFlagsOn = 0x400 | 0x800 | 0x1000 | 0x2000 | 0x4000 | 0x10000 | 0x40000;
// Bits in neither mask are cleared by Options_SetDefaults.
constexpr uint32_t kIgnoredFlagsKept = 0x800000 | 0x1000000 | 0x2000000;

// Touches one bit and leaves the rest, so a bit that a loader skips keeps its value from before
// the load.
void SetIgnoredFlag(uint32_t bit, bool on) {
    uint32_t& flags = g_GameOptions.ignored_flags;
    flags = on ? flags | bit : flags & ~bit;
}

// Reads the constant list at a body position: "@@SleepMargin" and
// "@@DrawColour" act at once, "VersionMajor" and "VersionMinor" also set the
// version, every other record becomes an ordinary constant.
bool ReadConstants(ChunkReader& reader, size_t count_at) {
    uint32_t count = 0;
    if (!reader.Word(count_at, &count, "constant count")) return false;
    const size_t records = count_at + 4;
    // Bounds the count by the chunk before it sizes the vector below, so a damaged count can't ask
    // for a huge allocation.
    if (!reader.Table(records, count, optn::kConstantRecordSize, "constants")) return false;

    struct Constant {
        const char* name;
        const char* value;
    };
    // First of two passes: texts are checked and gathered here, and no option changes until all
    // records have passed. A bad text in the last record therefore leaves the previous constants,
    // version and sleep margin in place.
    std::vector<Constant> constants(count);
    const DataImage& image = reader.Image();
    for (uint32_t i = 0; i < count; ++i) {
        // A record starts with the file offset of its name, followed 4 bytes later by that of its
        // value.
        const size_t at = reader.At(records + optn::kConstantRecordSize * i);
        if (!reader.Text(image.U32(at), &constants[i].name, "constant name") ||
            !reader.Text(image.U32(at + 4), &constants[i].value, "constant value")) {
            return false;
        }
    }

    GameOptions& o = g_GameOptions;
    // The two vectors are cleared and filled together, so index i in one belongs to index i in the
    // other.
    o.constant_names.clear();
    o.constant_values.clear();
    for (const Constant& c : constants) {
        // A null text counts as empty, which the number conversions below turn into 0.
        const char* value = c.value != nullptr ? c.value : "";
        if (c.name != nullptr && std::strcmp(c.name, optn::kSleepMarginName) == 0) {
            Timing_SetSleepMargin(int32_t(std::strtol(value, nullptr, 10)));
        } else if (c.name != nullptr && std::strcmp(c.name, optn::kDrawColourName) == 0) {
            // Base 0 takes the radix from the prefix: "0xFF" and "255" both give 255, while "010"
            // is octal and gives 8. The other numbers here are read in base 10.
            o.draw_colour = uint32_t(std::strtoul(value, nullptr, 0));
            o.default_draw_colour = o.draw_colour;
        } else {
            const char* name = c.name != nullptr ? c.name : "";
            // If a version name is repeated, the last record sets the field, while all of its
            // records stay in the lists.
            if (std::strcmp(name, "VersionMajor") == 0)
                o.version_major = int32_t(std::strtol(value, nullptr, 10));
            if (std::strcmp(name, "VersionMinor") == 0)
                o.version_minor = int32_t(std::strtol(value, nullptr, 10));
            o.constant_names.emplace_back(name);
            o.constant_values.emplace_back(value);
        }
    }
    return true;
}

// Stores before it notifies, so a hook that looks at g_GameOptions sees the new colour.
// Options_SetDefaults writes the field directly and doesn't call the hook.
void SetWindowColour(uint32_t colour) {
    g_GameOptions.window_colour = colour;
    if (g_GameOptionsHooks.set_window_colour != nullptr) g_GameOptionsHooks.set_window_colour(colour);
}

// Reads the layout that packs its switches into one flags word. The fixed fields are stored before
// the constants are read, so when ReadConstants fails those fields have already changed.
bool LoadNewLayout(ChunkReader& reader) {
    // word() below has no bounds check of its own and relies on this test of the body up to and
    // including the constant count.
    if (!reader.HasBody(0, optn::kConstantCount + 4)) {
        return reader.Fail("the newer options layout needs %zu bytes, the body has %u",
                           optn::kConstantCount + 4, reader.Body().length);
    }
    const DataImage& image = reader.Image();
    auto word = [&](size_t position) { return image.U32(reader.At(position)); };
    // Tested before the first store, so another layout version leaves g_GameOptions untouched. No
    // message is set for it, unlike the size failure above.
    if (int32_t(word(optn::kLayoutVersion)) != data_format::kOptionsLayoutVersion) return false;

    GameOptions& o = g_GameOptions;
    const uint32_t flags = word(optn::kFlags);
    auto on = [&](uint32_t bit) { return (flags & bit) != 0; };
    // A window requested on the command line wins over the chunk.
    o.full_screen = on(optn::kFullScreen) && !g_CommandLine.in_a_window;
    o.new_audio = on(optn::kNewAudio);
    o.show_cursor = on(optn::kShowCursor);
    o.change_display_mode = on(optn::kChangeDisplayMode);
    o.alt_enter_full_screen = on(optn::kAltEnterFullScreen);
    o.freeze_inactive = on(optn::kFreezeInactive);
    o.abort_on_error = on(optn::kAbortOnError);
    // Version-2 games get both spatial index settings whatever the chunk says. General_FirstPass
    // sets that mode.
    o.spatial_index = on(optn::kSpatialIndex) || g_Version2Mode;
    o.spatial_index_boxes = on(optn::kSpatialIndexBoxes) || g_Version2Mode;
    o.sandbox_off = on(optn::kSandboxOff);
    // Below data version 5 the kVersion5Only bit is passed over and keeps its former value.
    for (uint32_t bit : kIgnoredFlagBits) {
        if (bit != optn::kVersion5Only || g_GameDataVersion >= 5) SetIgnoredFlag(bit, on(bit));
    }
    // LoadOldLayout has no words for these two bits and clears them, so they stay out of the
    // paired table.
    SetIgnoredFlag(0x1000000, on(0x1000000));
    SetIgnoredFlag(0x2000000, on(0x2000000));
    for (int i = 0; i < 3; ++i)
        o.ignored_words[i] = int32_t(word(kIgnoredWordPositions[i]));
    SetWindowColour(word(optn::kWindowColour));
    o.colour_depth = int32_t(word(optn::kColourDepth));
    o.resolution = int32_t(word(optn::kResolution));
    o.frequency = int32_t(word(optn::kFrequency));
    o.text_reference = word(optn::kTextReference);
    // Any non-zero word becomes 1. The defaults store 255, so that value means no layout has
    // filled the field since.
    o.ignored_switch = word(optn::kSwitch56) != 0 ? 1 : 0;
    return ReadConstants(reader, optn::kConstantCount);
}

// Reads the flat layout, where each switch has its own word and non-zero means on. It doesn't set
// the spatial index, its boxes or the sandbox switch, so those three keep what they held before.
bool LoadOldLayout(ChunkReader& reader) {
    namespace old = optn::old;
    if (!reader.HasBody(0, old::kConstantCount + 4)) {
        return reader.Fail("the older options layout needs %zu bytes, the body has %u",
                           old::kConstantCount + 4, reader.Body().length);
    }
    const DataImage& image = reader.Image();
    auto word = [&](size_t position) { return image.U32(reader.At(position)); };
    auto flag = [&](size_t position) { return word(position) != 0; };

    GameOptions& o = g_GameOptions;
    o.full_screen = flag(old::kFullScreen) && !g_CommandLine.in_a_window;
    o.new_audio = flag(old::kNewAudio);
    o.show_cursor = flag(old::kShowCursor);
    SetWindowColour(word(old::kWindowColour));
    o.change_display_mode = flag(old::kChangeDisplayMode);
    o.colour_depth = int32_t(word(old::kColourDepth));
    o.resolution = int32_t(word(old::kResolution));
    o.frequency = int32_t(word(old::kFrequency));
    o.alt_enter_full_screen = flag(old::kAltEnterFullScreen);
    o.freeze_inactive = flag(old::kFreezeInactive);
    SetIgnoredFlag(0x1000000, false);
    SetIgnoredFlag(0x2000000, false);
    o.abort_on_error = flag(old::kAbortOnError);
    // Folds separate words into the newer layout's bits: a non-zero word at 12 sets 0x8, a zero
    // word clears it.
    for (uint32_t i = 0; i < kOldFlagCount; ++i) {
        if (kIgnoredFlagBits[i] == optn::kVersion5Only && g_GameDataVersion < 5) continue;
        SetIgnoredFlag(kIgnoredFlagBits[i], flag(kOldIgnoredFlagWords[i]));
    }
    for (int i = 0; i < 3; ++i)
        o.ignored_words[i] = int32_t(word(kOldIgnoredWordPositions[i]));
    o.text_reference = word(old::kTextReference);
    o.ignored_switch = flag(old::kSwitch112) ? 1 : 0;
    return ReadConstants(reader, old::kConstantCount);
}

// "True" 1, "False" 0, else 1 when the leading integer is not 0.
int32_t OrientationValue(const std::string& text) {
    // The comparison is case-sensitive: "true" goes on to strtol, which finds no digits and gives
    // 0. "2" and "-1" both give 1.
    if (text == "True") return 1;
    if (text == "False") return 0;
    return std::strtol(text.c_str(), nullptr, 10) != 0 ? 1 : 0;
}

} // namespace

void Options_ResetDisplayMode() {
    GameOptions& o = g_GameOptions;
    o.change_display_mode = false;
    o.colour_depth = o.resolution = o.frequency = 0;
}

void Options_LoadDisplayMode(const DataImage& image, const Chunk& chunk) {
    // Done first, so that each early return below means no change of mode.
    Options_ResetDisplayMode();
    // Receives the reader's messages, which this early read drops. It has to outlive the reader,
    // which is given its address.
    std::string ignored;
    ChunkReader reader(image, chunk, &ignored);
    int32_t first = 0;
    if (!reader.Int(0, &first, "layout marker")) return;
    auto word = [&](size_t position) { return image.U32(reader.At(position)); };
    GameOptions& o = g_GameOptions;
    if (first < 0) {
        // Asks only for the body up to the frequency, so the constant list plays no part here.
        if (!reader.HasBody(0, optn::kFrequency + 4) ||
            int32_t(word(optn::kLayoutVersion)) != data_format::kOptionsLayoutVersion)
            return;
        o.change_display_mode = (word(optn::kFlags) & optn::kChangeDisplayMode) != 0;
        o.colour_depth = int32_t(word(optn::kColourDepth));
        o.resolution = int32_t(word(optn::kResolution));
        o.frequency = int32_t(word(optn::kFrequency));
        return;
    }
    namespace old = optn::old;
    if (!reader.HasBody(0, old::kFrequency + 4)) return;
    o.change_display_mode = word(old::kChangeDisplayMode) != 0;
    o.colour_depth = int32_t(word(old::kColourDepth));
    o.resolution = int32_t(word(old::kResolution));
    o.frequency = int32_t(word(old::kFrequency));
}

void Options_SetDefaults() {
    GameOptions& o = g_GameOptions;
    o.full_screen = false;
    o.show_cursor = true;
    o.window_colour = 0xFFFFFF;
    // Drops a mode stored by Options_LoadDisplayMode, so the defaults have to be set before that
    // early read for its result to last.
    Options_ResetDisplayMode();
    o.alt_enter_full_screen = true;
    o.freeze_inactive = false;
    o.abort_on_error = false;
    o.show_errors = true;
    o.constant_names.clear();
    o.constant_values.clear();
    // Kept bits survive, the "on" bits are set and the others drop to 0. From 0x1000002 the result
    // is 0x1057C00: 0x1000000 stays, 0x2 goes and 0x57C00 is added.
    o.ignored_flags = (o.ignored_flags & kIgnoredFlagsKept) | kIgnoredFlagsOn;
    o.ignored_words[0] = 100;
    o.ignored_words[1] = o.ignored_words[2] = 0;
    o.ignored_switch = 255;
    g_NoErrorDialogs = false;
}

bool Options_Load(const DataImage& image, const Chunk& chunk, std::string* error) {
    ChunkReader reader(image, chunk, error);
    int32_t first = 0;
    if (!reader.Int(0, &first, "layout marker")) return false;
    // A negative first word marks the newer layout; zero or above is read as the older one.
    const bool loaded = first < 0 ? LoadNewLayout(reader) : LoadOldLayout(reader);
    // Copied after a failed layout load too, so these globals agree with whatever g_GameOptions
    // holds by then.
    g_AbortOnError = g_GameOptions.abort_on_error;
    // The instance spatial index and its box rounding follow the options.
    g_SpatialIndex.enabled = g_GameOptions.spatial_index;
    g_SpatialIndex.second_option = g_GameOptions.spatial_index_boxes;
    return loaded;
}

void Options_LoadWindowsIni(const IniFile& ini) {
    if (!g_SleepMarginFromCommandLine) {
        // The current margin is the fallback for a missing key. "SleepMargin=-5" gives 0.
        Timing_SetSleepMargin(std::max(0, ini.ReadInt("Windows", "SleepMargin", Timing_GetSleepMargin())));
    }
    if (!g_VertexBufferMethodFromCommandLine) {
        g_VertexBufferMethod = ini.ReadInt("Windows", "VertexBufferMethod", g_VertexBufferMethod);
    }
    if (!g_ManualVsyncFromCommandLine) {
        g_AlternateSyncMethod = ini.ReadInt("Windows", "AlternateSyncMethod", g_AlternateSyncMethod);
    }
}

void Options_LoadIni(const IniFile& ini) {
    Options_LoadWindowsIni(ini);
    GameOptions& o = g_GameOptions;
    struct Orientation {
        const char* key;
        int32_t* value;
    };
    const Orientation orientations[] = {
        {"OrientLandscape", &o.orient_landscape},
        {"OrientLandscapeFlipped", &o.orient_landscape_flipped},
        {"OrientPortrait", &o.orient_portrait},
        {"OrientPortraitFlipped", &o.orient_portrait_flipped},
    };
    for (const Orientation& entry : orientations) {
        if (const IniKey* key = ini.FindKey("DEFAULT", entry.key))
            *entry.value = OrientationValue(key->value);
    }
    // FindKey tells a missing key from "Debug=0". Zero turns debug_mode off but leaves the output
    // level and overlay flags as they are.
    if (ini.FindKey("DEFAULT", "Debug") != nullptr) {
        o.debug_mode = ini.ReadInt("DEFAULT", "Debug", 0) != 0;
        if (o.debug_mode) {
            o.debug_output_level = 2;
            // As "-debug": the overlay's bar and frame rate, earlier bits dropped.
            g_CommandLine.diagnostics_flags = kDiagnosticsDebugOverlay;
            if (g_GameOptionsHooks.install_physics_assert_handler != nullptr) {
                g_GameOptionsHooks.install_physics_assert_handler();
            }
        }
    }
    if (ini.FindKey("DEFAULT", "Trace") != nullptr) o.trace = ini.ReadInt("DEFAULT", "Trace", 0) != 0;
    // Unlike the [DEFAULT] keys, this is stored even when the key is missing, as -1. A value of 4
    // stays 4, 0 stays 0 and -8 is raised to -1.
    o.renderer_threads = std::max(ini.ReadInt("Graphics", "RendererThreads", -1), -1);
}
