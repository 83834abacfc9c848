// Building a room resource's layers from the layer list of its ROOM record
// (record version 2 and later). The list and every record it names are
// checked against the file first: a count, offset or cell array that does
// not lie in the file refuses the whole list with a message and builds
// nothing. Tilemap cells are used in place inside the file. The layout is
// layer_format.h.
#pragma once

#include <cstdint>
#include <string>

#include "engine/runner/data/data_image.h"

struct CRoom;

// False with a message in `error` when the list is damaged; the room is then
// left without layers. Offset 0 builds nothing.
bool LayerBuild_FromRoomData(CRoom* room, const DataImage& image, uint32_t list_offset, std::string* error);
