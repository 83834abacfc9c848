// Room files (content/rooms/NAME.room): a room as a map of 16-pixel cells
// and a list of placed instances (content/README.md). The reader turns one
// into the statements of a manifest room block, which the manifest reader
// then reads as if written there: '#' cells merged into the fewest block
// rectangles (whole scales), 'B' unit boss blocks, '^' unit hazards on the
// Front layer, the views every room has, and the instances in file order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace datapack {

struct RoomFileLine {
    int line = 0; // in the room file
    std::vector<std::string> words;
};

// The values an instance with code is given (as=ROOM_n): its assignments in
// written order: numbers and forms as written, texts with their quotes off
// and escapes resolved, a dialogue script's lines joined with "\r\n".
struct RoomCodeAssignment {
    std::string name;
    std::string value;
    bool text = false;
};

struct RoomCodeInstance {
    int line = 0;
    std::string object;
    int32_t number = 0; // n of as=ROOM_n
    std::vector<RoomCodeAssignment> assignments;
};

struct RoomFile {
    std::string name;
    int32_t index = -1;                   // the "index" line, -1 when absent
    std::vector<RoomFileLine> statements; // the manifest room block's lines, without "room" and "end"
    std::vector<RoomCodeInstance> code_instances;
};

constexpr int32_t kRoomScreenWidth = 320, kRoomScreenHeight = 180, kRoomCell = 16;

bool RoomFile_Parse(std::string_view text, const std::string& source, RoomFile* out, std::string* error);

} // namespace datapack
