// The room order (which room comes first and which follows which), read from
// the general header, and the counters from which new instances and tiles
// take their ids.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/runner/data/data_image.h"

// The room indices in play order.
extern std::vector<int32_t> g_RoomOrder;

// The last instance id and tile id given out; a new one takes the counter
// plus one. The general header sets both.
extern int32_t g_LastInstanceId;
extern int32_t g_LastTileId;

void Room_SetLastInstanceId(int32_t id);
void Room_SetLastTileId(int32_t id);

// Reads the order from the general header body (count, then the indices, at
// the place the header's data version gives). False with a message when the
// count or the indices do not lie in the body; the order is then unchanged.
bool Room_LoadOrder(const DataImage& image, const Chunk& header, std::string* error);

// The first and last entries; -1 when the order is empty.
int32_t Room_First();
int32_t Room_Last();
// The entry after (before) the first occurrence of the room; -1 for the last
// (first) room and for rooms outside the order.
int32_t Room_Next(int32_t room);
int32_t Room_Previous(int32_t room);
// Resizes the order; new entries are 0.
void RoomOrder_SetLength(int32_t length);
