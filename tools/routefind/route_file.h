// The route file: the keys held frame by frame on a way through the game,
// with assertions on the room and screen and named screenshots between them.
// One command per line; '#' starts a comment that runs to the line end.
//
//   frame_us N        the fixed frame time in microseconds (before any frame)
//   seed N            the random seed (before any frame)
//   room NAME [C,R]   the current room, and the screen (column, row) in it
//   screen C,R        the current screen in the current room
//   shot NAME         the frame here is compared with golden/NAME.png
//   KEYS N            hold KEYS ('-' for none, else names joined by '+') for
//                     N frames
//
// Key names: Left Right Up Down Z X C Space Ctrl Shift K Enter.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace route {

// A set of held keys, one bit per key of kKeys.
using KeySet = uint16_t;

struct KeyName {
    const char* name;
    int32_t virtual_key; // the window message's key code
};
inline constexpr int32_t kKeyCount = 12;
extern const KeyName kKeys[kKeyCount];

// The bit of the key of that name, or 0 when there is none.
KeySet Key_FromName(const std::string& name);
// The bit of kKeys' entry with that virtual key, or 0.
KeySet Key_FromVirtualKey(int32_t virtual_key);
// "-" for none, else the names in kKeys order joined by '+'.
std::string KeySet_Text(KeySet keys);

struct Step {
    enum class Kind { kHold, kRoom, kScreen, kShot };
    Kind kind = Kind::kHold;
    int32_t line = 0;        // the line it was read from (1-based), 0 when made in memory
    KeySet keys = 0;         // kHold
    int32_t frames = 0;      // kHold
    std::string name;        // kRoom: the room; kShot: the golden's name
    bool has_screen = false; // kRoom: a screen was given; always true for kScreen
    int32_t column = 0, row = 0;

    bool operator==(const Step& o) const {
        return kind == o.kind && keys == o.keys && frames == o.frames && name == o.name &&
               has_screen == o.has_screen && column == o.column && row == o.row;
    }
};

struct Route {
    int64_t frame_us = 16667;
    uint32_t seed = 0;
    std::vector<Step> steps;

    int64_t Frames() const; // the frames of every kHold step
};

// Reads a route. False with a message naming the line ("line 7: ...") on the
// first bad line; `route` is then left as it was.
bool Route_Parse(const std::string& text, Route* route, std::string* error);
// The text of a route; `header` (without '#') is written as its first line
// when not empty. Route_Parse reads it back equal.
std::string Route_Write(const Route& route, const std::string& header);

// The header the route finder writes for a route found on the data file
// with these bytes, up to the leg `until` when not empty: it names the file's
// hash ("... from content hash 0123456789abcdef, do not edit").
std::string Route_Header(const std::string& data_file_bytes, const std::string& until);
// The hash of a data file's bytes as the header names it (16 hex digits).
std::string Route_DataHash(const std::string& data_file_bytes);
// The hash a route text's header names, or "" when its first line names none.
std::string Route_HeaderHash(const std::string& route_text);

// Builds a route frame by frame: runs of equal key sets become one kHold step.
class RouteWriter {
  public:
    explicit RouteWriter(Route* route) : m_route(route) {}
    void Frame(KeySet keys);
    void Room(const std::string& name, bool has_screen, int32_t column, int32_t row);
    void Shot(const std::string& name);

  private:
    Route* m_route;
};

} // namespace route
