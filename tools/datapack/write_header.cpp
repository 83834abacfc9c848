// GEN8: the general header, laid out for its data version.
#include <algorithm>

#include "tools/datapack/chunk_writers.h"

namespace datapack {

namespace {

constexpr int32_t kFirstInstanceIdBase = 100000;
constexpr int32_t kFirstTileIdBase = 10000000;

// The base is a floor: a game without instances gives 100000, and ids 100005 and 100012 give
// 100012.
int32_t HighestInstanceId(const GameDescription& game) {
    int32_t highest = kFirstInstanceIdBase;
    for (const Room& room : game.rooms) {
        for (const RoomInstance& instance : room.instances)
            highest = std::max(highest, instance.id);
    }
    return highest;
}

// Works like HighestInstanceId, over the rooms' own tile lists. Tiles held by layers are not
// looked at.
int32_t HighestTileId(const GameDescription& game) {
    int32_t highest = kFirstTileIdBase;
    for (const Room& room : game.rooms) {
        for (const RoomTile& tile : room.tiles)
            highest = std::max(highest, tile.id);
    }
    return highest;
}

} // namespace

bool WriteHeader(WriteContext& c) {
    const Header& h = c.game.header;
    DataBuilder& out = c.out;
    const int32_t version = h.data_version;
    // The version is stored in a single byte below, where 256 would wrap to 0.
    if (version < 0 || version > 255)
        return c.Fail("data version %d does not fit the header's byte", version);

    std::vector<int32_t> order = h.room_order;
    // Without an explicit order the rooms run in index order, so three rooms give 0, 1, 2.
    if (order.empty()) {
        for (size_t i = 0; i < c.game.rooms.size(); ++i)
            order.push_back(int32_t(i));
    }

    out.BeginChunk(h.chunk_tag);
    out.U8(h.debug_flag);
    out.U8(uint8_t(version));
    out.U16(0);
    out.StringRef(h.overlay_name);
    out.StringRef(h.config_name);
    // A value given in the description is written as it stands, even when an instance has a higher
    // id; the search supplies it only when none is given. The tile id works the same way.
    out.I32(h.last_instance_id.value_or(HighestInstanceId(c.game)));
    out.I32(h.last_tile_id.value_or(HighestTileId(c.game)));
    out.I32(h.game_id);
    if (version < 8) {
        // The room order starts at 0x24, over the last kept word and the
        // fields after it.
        for (int i = 0; i < 3; ++i)
            out.U32(h.kept_words[size_t(i)]);
        out.U32(uint32_t(order.size()));
        for (int32_t room : order)
            out.I32(room);
        // Short orders are padded so that the header reaches 0x30 bytes. With one room the count
        // is at 0x24 and the room at 0x28, which ends at 0x2C and leaves four zero bytes; two
        // rooms need none.
        if (out.Position() < 0x30) out.Zeros(0x30 - out.Position());
        return true;
    }
    for (uint32_t word : h.kept_words)
        out.U32(word);
    out.StringRef(h.game_name);
    out.I32(h.major_version);
    out.I32(h.minor_version);
    out.Zeros(8);
    out.I32(h.window_width);
    out.I32(h.window_height);
    out.U32(h.option_flags);
    out.Zeros(4 + 16 + 8);
    if (version >= 10) out.StringRef(h.display_name);
    if (version >= 11) {
        // The low half goes first: 0x0000000100000002 is written as 2, then 1.
        out.U32(uint32_t(h.value64));
        out.U32(uint32_t(h.value64 >> 32));
    }
    if (version >= 12) {
        out.U32(uint32_t(h.feature_flags));
        out.U32(uint32_t(h.feature_flags >> 32));
    }
    // The version tests add up, each adding fields behind the earlier ones, so their order here is
    // the layout. Version 13 has the fields of 10 to 12 but not the zero word of 14.
    if (version >= 13) out.I32(h.steam_app_id);
    if (version >= 14) out.U32(0);
    out.U32(uint32_t(order.size()));
    for (int32_t room : order)
        out.I32(room);
    if (version >= data_format::gen8::kGameSpeedDataVersion) {
        out.Zeros(data_format::gen8::kRoomOrderReservedBytes);
        out.F32(h.game_speed);
    }
    return true;
}

} // namespace datapack
