/*
 * Keeps the room order and finds a room's neighbours in it, with -1 for none. General_Load fills
 * the order through Room_LoadOrder and sets the two id counters.
 */
#include "engine/runner/data/room_order.h"

#include "engine/runner/data/data_format.h"

std::vector<int32_t> g_RoomOrder;
int32_t g_LastInstanceId = 0;
int32_t g_LastTileId = 0;

void Room_SetLastInstanceId(int32_t id) {
    g_LastInstanceId = id;
}
void Room_SetLastTileId(int32_t id) {
    g_LastTileId = id;
}

bool Room_LoadOrder(const DataImage& image, const Chunk& header, std::string* error) {
    ChunkReader reader(image, header, error);
    uint32_t word0 = 0;
    if (!reader.Word(0, &word0, "data version word")) return false;
    const int32_t version = int32_t((word0 >> 8) & 0xFF);
    const size_t at = data_format::gen8::RoomOrderOffset(version);
    uint32_t count = 0;
    if (!reader.Word(at, &count, "room order count")) return false;
    if (!reader.Table(at + 4, count, 4, "room order")) return false;
    // An empty order is a success, after which Room_First gives -1.
    if (int32_t(count) < 1) {
        g_RoomOrder.clear();
        return true;
    }
    g_RoomOrder.resize(count);
    for (uint32_t i = 0; i < count; ++i)
        g_RoomOrder[i] = int32_t(image.U32(reader.At(at + 4 + 4 * size_t(i))));
    return true;
}

int32_t Room_First() {
    return g_RoomOrder.empty() ? -1 : g_RoomOrder.front();
}
int32_t Room_Last() {
    return g_RoomOrder.empty() ? -1 : g_RoomOrder.back();
}

int32_t Room_Next(int32_t room) {
    const int32_t count = int32_t(g_RoomOrder.size());
    // Starting at the last entry but one keeps i + 1 in range; an empty order starts at -2 and
    // skips the loop.
    for (int32_t i = count - 2; i >= 0; --i) {
        if (g_RoomOrder[i] == room) return g_RoomOrder[i + 1];
    }
    return -1;
}

int32_t Room_Previous(int32_t room) {
    const int32_t count = int32_t(g_RoomOrder.size());
    // Starting at 1 keeps i - 1 in range: in 4, 7, 9 room 9 gives 7 and room 4 gives -1.
    for (int32_t i = 1; i < count; ++i) {
        if (g_RoomOrder[i] == room) return g_RoomOrder[i - 1];
    }
    return -1;
}

void RoomOrder_SetLength(int32_t length) {
    // A negative length becomes 0 before the cast, which would otherwise turn -1 into a huge size.
    g_RoomOrder.resize(length > 0 ? size_t(length) : 0);
}
