/*
 * Decodes the general header into g_GeneralHeader in two passes, with the data version in its
 * first word deciding which fields exist. Both passes call CheckHeader first, because the field
 * reads that follow do no bounds checks of their own. The first pass publishes the data version,
 * version-2 mode, display name and save folder; the second takes the id counters, kept words, room
 * order and game speed. The second uses g_Version2Mode and collector_enabled without setting them,
 * so it must follow the first with no General_Reset in between.
 */
#include "engine/runner/data/general_header.h"

#include <algorithm>
#include <cstring>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/runner/base/command_line.h"
#include "engine/runner/base/game_speed.h"
#include "engine/runner/data/data_format.h"
#include "engine/runner/data/room_order.h"
#include "engine/runner/host/save_folder.h"

namespace gen8 = data_format::gen8;

GeneralHeader g_GeneralHeader;
int32_t g_ApplicationSurfaceWidth = 0;
int32_t g_ApplicationSurfaceHeight = 0;
GeneralHeaderHooks g_GeneralHeaderHooks;

namespace {

// The last byte a header of this version reads before its room order.
size_t FixedFieldsEnd(int32_t version) {
    // Tests run from the newest version down, and the first match wins: version 13 stops at the
    // second test, version 9 at the one for 8. Each result is the offset just past a field, so it
    // serves as a length from 0.
    if (version >= 14) return gen8::kKeptWord7C + 4;
    if (version >= 13) return gen8::kSteamAppId + 4;
    if (version >= 12) return gen8::kFeatureFlags + 8;
    if (version >= 11) return gen8::kValue64 + 8;
    if (version >= 10) return gen8::kDisplayName + 4;
    if (version >= 8) return gen8::kKeptWords4C + 16;
    return gen8::kMajorVersion + 4;
}

// Checks that every field the header's version reads lies in the body and
// that its names are texts inside the file.
bool CheckHeader(ChunkReader& reader, int32_t* version_out) {
    uint32_t word0 = 0;
    if (!reader.Word(0, &word0, "data version")) return false;
    // The version is bits 8 to 15 of the word: 0x0E01 gives 14.
    const int32_t version = int32_t((word0 >> 8) & 0xFF);
    if (!reader.HasBody(0, FixedFieldsEnd(version))) {
        return reader.Fail("a data version %d header needs %zu bytes, the body has %u", version,
                           FixedFieldsEnd(version), reader.Body().length);
    }
    // The order is checked apart from the fixed fields because its size is known only once its
    // count has been read.
    const size_t order = gen8::RoomOrderOffset(version);
    uint32_t count = 0;
    if (!reader.Word(order, &count, "room order count")) return false;
    if (!reader.Table(order + 4, count, 4, "room order")) return false;
    const DataImage& image = reader.Image();
    // The texts are only tested here; the pointer is dropped and CopyName looks them up again.
    const char* text = nullptr;
    if (!reader.Text(image.U32(reader.At(gen8::kConfigName)), &text, "configuration name")) return false;
    // Below data version 8 the room order overlaps the game name's field.
    if (version >= 8 && !reader.Text(image.U32(reader.At(gen8::kGameName)), &text, "game name")) return false;
    if (version >= 10 && !reader.Text(image.U32(reader.At(gen8::kDisplayName)), &text, "display name")) {
        return false;
    }
    *version_out = version;
    return true;
}

// Does no check itself; the position must lie in the part of the body that CheckHeader has passed.
int32_t BodyInt(const ChunkReader& reader, size_t position) {
    return int32_t(reader.Image().U32(reader.At(position)));
}

// The low word comes first: words 1 and 2 give 0x200000002 minus 1, that is 0x200000001. Widening
// before the shift keeps the high word from being lost.
uint64_t BodyU64(const ChunkReader& reader, size_t position) {
    return uint64_t(reader.Image().U32(reader.At(position))) |
           uint64_t(reader.Image().U32(reader.At(position + 4))) << 32;
}

// Window size and option flags, read by both passes from data version 8.
void ReadWindow(const ChunkReader& reader) {
    GeneralHeader& h = g_GeneralHeader;
    h.window_width = BodyInt(reader, gen8::kWindowWidth);
    h.window_height = BodyInt(reader, gen8::kWindowHeight);
    h.option_flags = uint32_t(BodyInt(reader, gen8::kOptionFlags));
    // Done in this shared function because the second pass reads the flags afresh and would
    // otherwise bring full screen back.
    if (g_CommandLine.in_a_window) h.option_flags &= ~gen8::kFlagFullScreen;
}

// A copy of the text at the field's offset; false when the offset is 0.
bool CopyName(const ChunkReader& reader, size_t position, std::string* out) {
    const char* text = DataImage_TextAt(reader.Image(), uint32_t(BodyInt(reader, position)));
    *out = text != nullptr ? text : "";
    // Tells a missing name from an empty one, since both leave an empty string in out.
    return text != nullptr;
}

} // namespace

// Clears the struct only; g_GameDataVersion, g_Version2Mode and the surface size keep their values
// until the next first pass.
void General_Reset() {
    g_GeneralHeader = GeneralHeader{};
}

bool General_FirstPass(const DataImage& image, const Chunk& chunk, bool launched, std::string* error) {
    ChunkReader reader(image, chunk, error);
    int32_t version = 0;
    if (!CheckHeader(reader, &version)) return false;

    // Fields that an older version lacks are mostly skipped, not cleared, so loading a second game
    // needs General_Reset first.
    GeneralHeader& h = g_GeneralHeader;
    h.offset = chunk.offset;
    h.length = chunk.length;
    h.debug_flag = image.data[chunk.offset + gen8::kDebugFlag];
    h.data_version = version;
    h.has_config_name = CopyName(reader, gen8::kConfigName, &h.config_name);
    if (version >= 8) h.has_game_name = CopyName(reader, gen8::kGameName, &h.game_name);
    h.game_id = BodyInt(reader, gen8::kGameId);
    h.major_version = BodyInt(reader, gen8::kMajorVersion);
    if (version >= 8) h.minor_version = BodyInt(reader, gen8::kMinorVersion);
    // This pass can turn the mode on but doesn't turn it off.
    if ((version >= 8 && (uint32_t(BodyInt(reader, gen8::kOptionFlags)) & gen8::kFlagNoExternalCalls) != 0) ||
        launched) {
        g_SteamMode = true;
    }
    if (version >= 10) h.has_display_name = CopyName(reader, gen8::kDisplayName, &h.display_name);
    if (version >= 11) h.value64 = BodyU64(reader, gen8::kValue64);
    // Older data has no such field and gets all bits set, so a test of any single bit succeeds.
    h.feature_flags = version >= 12 ? BodyU64(reader, gen8::kFeatureFlags) : ~uint64_t{0};
    if (version >= 13) h.steam_app_id = BodyInt(reader, gen8::kSteamAppId);
    if (version >= 14) h.kept_word7c = uint32_t(BodyInt(reader, gen8::kKeptWord7C));
    if (version >= 8) {
        ReadWindow(reader);
        g_ApplicationSurfaceWidth = h.window_width;
        g_ApplicationSurfaceHeight = h.window_height;
        h.collector_enabled = (h.option_flags & gen8::kFlagCollector) != 0;
    }
    h.new_format = version >= data_format::kNewFormatDataVersion;

    g_GameDataVersion = version;
    // General_Load's game speed and the spatial index settings in Options_Load depend on this
    // value.
    g_Version2Mode = h.major_version >= 2;
    // Without a display name the game name captions the window and boxes.
    g_GameDisplayName = h.has_display_name ? h.display_name : h.game_name;
    g_SaveFolderName = SaveArea_FolderName(h.game_name);
    return true;
}

bool General_Load(const DataImage& image, const Chunk& chunk, std::string* error) {
    ChunkReader reader(image, chunk, error);
    int32_t version = 0;
    if (!CheckHeader(reader, &version)) return false;
    const size_t order = gen8::RoomOrderOffset(version);
    const uint32_t rooms = image.U32(reader.At(order));
    // A header new enough to hold a speed still has it ignored when the major version is below 2.
    const bool has_speed = version >= gen8::kGameSpeedDataVersion && g_Version2Mode;
    // The speed's place moves with the room count and CheckHeader doesn't cover it. Testing it
    // before the first store leaves the header unchanged on failure.
    if (has_speed && !reader.HasBody(gen8::GameSpeedOffset(rooms), 4)) {
        return reader.Fail("the game speed of a data version %d header lies past the %u-byte body", version,
                           chunk.length);
    }

    GeneralHeader& h = g_GeneralHeader;
    h.offset = chunk.offset;
    h.length = chunk.length;
    h.data_version = version;
    h.game_id = BodyInt(reader, gen8::kGameId);
    h.last_instance_id = BodyInt(reader, gen8::kLastInstanceId);
    h.last_tile_id = BodyInt(reader, gen8::kLastTileId);
    Room_SetLastInstanceId(h.last_instance_id);
    Room_SetLastTileId(h.last_tile_id);
    if (version >= 8) ReadWindow(reader);
    for (int i = 0; i < 4; ++i)
        h.kept_words[i] = uint32_t(BodyInt(reader, gen8::kKeptWords + 4 * i));
    if (version >= 8) {
        h.kept_word48 = uint32_t(BodyInt(reader, gen8::kKeptWord48));
        for (int i = 0; i < 4; ++i)
            h.kept_words4c[i] = uint32_t(BodyInt(reader, gen8::kKeptWords4C + 4 * i));
    }
    // Comes before the script hook and the speed change, so neither happens when the order is
    // refused.
    if (!Room_LoadOrder(image, chunk, error)) return false;
    if (h.collector_enabled && g_GeneralHeaderHooks.init_script_globals != nullptr) {
        g_GeneralHeaderHooks.init_script_globals();
    }
    if (has_speed) {
        float speed = 0.0f;
        const uint32_t bits = image.U32(reader.At(gen8::GameSpeedOffset(rooms)));
        // Copies the bit pattern, where a cast would convert the number: 0x42700000 becomes 60.0,
        // not 1114636288.
        std::memcpy(&speed, &bits, sizeof speed);
        h.game_speed = speed;
        GameSpeed_SetFPS(h.game_speed);
    }
    return true;
}
