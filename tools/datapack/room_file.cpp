/*
 * Turns the text of a room file into manifest statements, one line at a time, with the current
 * part (head, map, instance list or script) deciding how a line is read. Head lines become
 * statements as they are met. Map rows and placed instances are held until the text ends, when the
 * instances go out first and the merged map blocks follow. An instance with code also adds an
 * entry for its assignments, and a script attaches to the latest such entry. The room name must
 * come first and the screen count before the map, because later lines are checked against them.
 */
#include "tools/datapack/room_file.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace datapack {

namespace {

// True when a word starting at `at` is a colour, '#' and 6 or 8 hex digits.
bool ColourWord(std::string_view line, size_t at) {
    // Counts the '#' itself, so the lengths tested below are 7 and 9. The digits must also end the
    // word: "#12345678" is a colour, "#123456x" starts a comment.
    size_t end = at + 1;
    while (end < line.size() && std::isxdigit(static_cast<unsigned char>(line[end])))
        ++end;
    return (end - at == 7 || end - at == 9) &&
           (end == line.size() || std::isspace(static_cast<unsigned char>(line[end])));
}

// Words of a line; '#' starts a comment outside quotes unless it begins a
// colour (#rrggbb, #rrggbbaa); a quoted text is one word with its quotes
// kept (key="text" stays whole).
std::vector<std::string> Words(std::string_view line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        if (std::isspace(static_cast<unsigned char>(line[i]))) {
            ++i;
            continue;
        }
        // Tested only where a word begins, so a '#' inside a word, as in a map row, stays part of
        // it.
        if (line[i] == '#' && !ColourWord(line, i)) break;
        std::string word;
        bool quoted = false;
        while (i < line.size() && (quoted || !std::isspace(static_cast<unsigned char>(line[i])))) {
            if (line[i] == '"') quoted = !quoted;
            // Copies the backslash and steps past it, so the escaped character is added below
            // without being examined. An escaped quote therefore doesn't close the text; the
            // escape itself is resolved later, in Instance.
            if (line[i] == '\\' && quoted && i + 1 < line.size()) word.push_back(line[i++]);
            word.push_back(line[i++]);
        }
        words.push_back(word);
    }
    return words;
}

// Reads one text and is then used up, since the part, the name and the collected lists are not
// reset. The result and error pointers are borrowed and must outlive Run.
class Reader {
  public:
    Reader(const std::string& source, RoomFile* out, std::string* error)
        : m_source(source), m_out(out), m_error(error) {}
    bool Run(std::string_view text);

  private:
    // Returns false so that a caller can report and give up in one expression, also at the end of
    // an || chain.
    bool Fail(int line, const std::string& message) {
        *m_error = m_source + ":" + std::to_string(line) + ": " + message;
        return false;
    }
    bool Int(int line, const std::string& word, int32_t* out) {
        char* end = nullptr;
        errno = 0;
        const long v = std::strtol(word.c_str(), &end, 10);
        // The limit of a million either way is checked while the value is still a long, before it
        // is narrowed. Trailing characters fail too: "12a" stops at 'a', which is not the
        // terminator.
        if (word.empty() || *end != '\0' || errno != 0 || v < -1000000 || v > 1000000)
            return Fail(line, "\"" + word + "\" is not a whole number");
        *out = int32_t(v);
        return true;
    }
    void Emit(int line, std::vector<std::string> words) {
        m_out->statements.push_back({line, std::move(words)});
    }
    bool Statement(int line, const std::vector<std::string>& w);
    bool MapRow(int line, std::string_view raw);
    bool Instance(int line, const std::vector<std::string>& w);
    bool Finish(int line);

    std::string m_source;
    RoomFile* m_out;
    std::string* m_error;
    // Map and instance list return to the head at their "end"; a script lies inside the instance
    // list and returns there.
    enum class Part { kHead, kMap, kInstances, kScript } m_part = Part::kHead;
    int32_t m_screensX = 0, m_screensY = 0;
    std::string m_blocks;
    std::vector<std::string> m_map;
    // The line of the "map" word until a first row is read, then the line of that row. Finish
    // counts the rows' line numbers from it.
    int m_mapLine = 0;
    std::vector<RoomFileLine> m_instances; // emitted before the map's blocks
    std::vector<std::string> m_script;
    bool m_named = false;
};

bool Reader::Run(std::string_view text) {
    size_t start = 0;
    int line = 0;
    // The <= gives even an empty text one (empty) line, and a text ending in a newline a last
    // empty one.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        ++line;
        const std::string_view raw = text.substr(start, end - start);
        start = end + 1;
        const std::vector<std::string> w = Words(raw);
        // Comes before the check for empty lines and looks at the raw text, so blank lines and
        // lines starting with '#' stay in the dialogue.
        if (m_part == Part::kScript) {
            // dialogue lines are kept as written, less their indent
            size_t first = raw.find_first_not_of(" \t");
            std::string_view body = first == std::string_view::npos ? std::string_view() : raw.substr(first);
            while (!body.empty() && (body.back() == '\r' || body.back() == ' '))
                body.remove_suffix(1);
            // The whole trimmed line must be "end". A line such as "end of story" is dialogue.
            if (body == "end") {
                std::string joined;
                for (size_t i = 0; i < m_script.size(); ++i)
                    joined += (i ? "\r\n" : "") + m_script[i];
                m_out->code_instances.back().assignments.push_back({"script", joined, true});
                m_script.clear();
                m_part = Part::kInstances;
            } else {
                m_script.emplace_back(body);
            }
            continue;
        }
        if (w.empty()) continue;
        if (m_part == Part::kMap) {
            if (w[0] == "end") {
                m_part = Part::kHead;
                continue;
            }
            // The raw line is passed because the row is cut out by its bars, not by words.
            if (!MapRow(line, raw)) return false;
            continue;
        }
        if (m_part == Part::kInstances) {
            if (w[0] == "end") {
                m_part = Part::kHead;
                continue;
            }
            if (w[0] == "script" && w.size() == 1) {
                // Equal lines mean that the latest instance is the one with code. Instance adds to
                // both lists together, so m_instances has an entry whenever code_instances does.
                if (m_out->code_instances.empty() ||
                    m_out->code_instances.back().line != m_instances.back().line)
                    return Fail(line, "a script belongs to an instance with code (as=ROOM_n)");
                m_part = Part::kScript;
                continue;
            }
            if (!Instance(line, w)) return false;
            continue;
        }
        if (!Statement(line, w)) return false;
    }
    if (m_part == Part::kScript) return Fail(line, "a script has no \"end\"");
    if (m_part != Part::kHead) return Fail(line, "a map or instance list has no \"end\"");
    return Finish(line);
}

bool Reader::Statement(int line, const std::vector<std::string>& w) {
    const std::string& key = w[0];
    if (!m_named) {
        if (key != "room" || w.size() != 2) return Fail(line, "a room file starts with \"room NAME\"");
        m_out->name = w[1];
        m_named = true;
        return true;
    }
    // The count leaves out the keyword itself. On a mismatch the message is written and the result
    // is false, which stops the && chains below before they touch a missing word.
    auto count = [&](size_t n) {
        return w.size() == n + 1 || Fail(line, "\"" + key + "\" takes " + std::to_string(n) + " values");
    };
    if (key == "index") return count(1) && Int(line, w[1], &m_out->index);
    if (key == "screens") {
        if (!count(2) || !Int(line, w[1], &m_screensX) || !Int(line, w[2], &m_screensY)) return false;
        // These bounds keep the products below small: 16 screens are 5120 pixels wide. They also
        // let 0 in m_screensX mean that no "screens" line was read.
        if (m_screensX < 1 || m_screensY < 1 || m_screensX > 16 || m_screensY > 16)
            return Fail(line, "a room is 1 to 16 screens each way");
        Emit(line, {"size", std::to_string(m_screensX * kRoomScreenWidth),
                    std::to_string(m_screensY * kRoomScreenHeight)});
        Emit(line, {"view", "0", "0", "0", "320", "180", "0", "0", "320", "180"});
        return true;
    }
    if (key == "speed") {
        if (!count(1)) return false;
        Emit(line, w);
        return true;
    }
    if (key == "blocks") {
        if (!count(1)) return false;
        // Only remembered here. Finish uses it, so this line may stand before or after the map.
        m_blocks = w[1];
        return true;
    }
    if (key == "code") {
        if (!count(1)) return false;
        if (w[1] != "music" && w[1] != "go" && w[1] != "none")
            return Fail(line, "room code is music, go or none");
        // "music" and "go" give the same statement; the choice between them is not recorded in the
        // result.
        if (w[1] != "none") Emit(line, {"creation_code"});
        return true;
    }
    if (key == "layer") {
        // A background layer's colour is the room's colour too. A layer with
        // a backdrop sprite would tint the sprite with its colour (the
        // layer's blend), so there the colour is the room's alone: the room
        // is cleared to it and the backdrop drawn over it untinted.
        bool sprite = false;
        for (size_t i = 3; i + 1 < w.size(); ++i)
            sprite = sprite || w[i] == "sprite";
        std::vector<std::string> layer;
        for (size_t i = 0; i < w.size(); ++i) {
            // The first three words are copied unread, so a layer that is itself named "colour"
            // isn't taken for the option.
            if (i < 3 || w[i] != "colour" || i + 1 == w.size()) {
                layer.push_back(w[i]);
                continue;
            }
            const std::string& c = w[i + 1];
            if (c.size() < 7 || c[0] != '#') return Fail(line, "a colour is #rrggbb");
            // Reverses the byte order: "#102030" becomes "0x302010". Alpha digits, if given, are
            // left out of this statement.
            Emit(line, {"colour", "0x" + c.substr(5, 2) + c.substr(3, 2) + c.substr(1, 2)});
            // With a sprite, the value is skipped along with its key. Without one, the key is kept
            // here and the next turn of the loop copies the value.
            if (sprite)
                ++i;
            else
                layer.push_back(w[i]);
        }
        Emit(line, layer);
        return true;
    }
    if (key == "map") {
        if (!count(0)) return false;
        if (m_screensX == 0) return Fail(line, "\"screens\" comes before the map");
        m_part = Part::kMap;
        m_mapLine = line;
        return true;
    }
    if (key == "instances") {
        if (!count(0)) return false;
        m_part = Part::kInstances;
        return true;
    }
    return Fail(line, "unknown line \"" + key + "\"");
}

// |....#...|  N    (the number and comments after the bars are notes)
bool Reader::MapRow(int line, std::string_view raw) {
    const size_t open = raw.find('|');
    const size_t close = open == std::string_view::npos ? open : raw.find('|', open + 1);
    if (close == std::string_view::npos) return Fail(line, "a map row is written between two '|'");
    const std::string row(raw.substr(open + 1, close - open - 1));
    // 320 / 16 gives 20 cells for each screen across, so a room two screens wide needs rows of 40
    // characters.
    const size_t cells = size_t(m_screensX * kRoomScreenWidth / kRoomCell);
    if (row.size() != cells)
        return Fail(line, "a map row of this room has " + std::to_string(cells) + " cells, not " +
                              std::to_string(row.size()));
    for (char c : row)
        if (c != '.' && c != '#' && c != 'B' && c != '^')
            return Fail(line, std::string("'") + c + "' is not a map cell ('.', '#', 'B' or '^')");
    m_map.push_back(row);
    if (m_map.size() == 1) m_mapLine = line;
    return true;
}

// Object X Y [frame=N] [speed=S] [xs=N] [ys=N] [layer=L] [as=ROOM_n [NAME=VALUE | exit ...]...]
bool Reader::Instance(int line, const std::vector<std::string>& w) {
    if (w.size() < 3) return Fail(line, "an instance is written OBJECT X Y [OPTION...]");
    int32_t x = 0, y = 0;
    if (!Int(line, w[1], &x) || !Int(line, w[2], &y)) return false;
    std::vector<std::string> out = {"instance", w[0], w[1], w[2]};
    std::vector<std::string> options;
    // The number stays -1 until as= is read. The loop uses that to tell placement options from
    // assignments to the instance's code.
    RoomCodeInstance code{line, w[0], -1, {}};
    for (size_t i = 3; i < w.size(); ++i) {
        const std::string& word = w[i];
        const size_t eq = word.find('=');
        if (word == "exit") {
            if (code.number < 0) return Fail(line, "\"exit\" belongs to an instance with code (as=ROOM_n)");
            // The value is the next word, taken whole and unparsed, which is why ++i consumes it
            // here.
            if (i + 1 >= w.size()) return Fail(line, "\"exit\" takes SCREEN=ROOM,SCREEN...");
            code.assignments.push_back({"exit", w[++i]});
            continue;
        }
        if (eq == std::string::npos || eq == 0) return Fail(line, "\"" + word + "\" is not NAME=VALUE");
        const std::string key = word.substr(0, eq), value = word.substr(eq + 1);
        // The position relative to as= decides the meaning. In "oDoor 16 32 frame=1 as=rHall_0
        // xs=2", frame=1 goes into the instance statement and xs=2 becomes an assignment for the
        // code.
        if (key == "frame" || key == "speed" || key == "xs" || key == "ys" || key == "layer") {
            if (code.number >= 0) {
                code.assignments.push_back({key, value});
                continue;
            }
            options.push_back(word);
        } else if (key == "as") {
            const std::string head = m_out->name + "_";
            int32_t n = -1;
            // rfind from position 0 is a prefix test. A bad number has already written its own
            // message, which this one replaces.
            if (value.rfind(head, 0) != 0 || !Int(line, value.substr(head.size()), &n))
                return Fail(line, "as= names this room: as=" + head + "n");
            // The entry is added only after the loop, so the current size is the next free number.
            // This keeps each entry's number equal to its position in code_instances.
            const int32_t want = int32_t(m_out->code_instances.size());
            if (n != want)
                return Fail(line, "as=" + value + " is out of order: the next instance with code is " + head +
                                      std::to_string(want));
            code.number = n;
        } else if (code.number >= 0) {
            // The true flag marks a quoted value, so the text "5" and the number 5 stay distinct
            // once the quotes are gone.
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
                std::string text;
                for (size_t k = 1; k + 1 < value.size(); ++k) {
                    // The bound keeps an escape from consuming the closing quote. Characters other
                    // than n, r and t stand for themselves, so \" gives a plain quote.
                    if (value[k] == '\\' && k + 2 < value.size()) {
                        const char e = value[++k];
                        text += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
                    } else {
                        text += value[k];
                    }
                }
                code.assignments.push_back({key, text, true});
            } else {
                code.assignments.push_back({key, value, false});
            }
        } else {
            return Fail(line, "unknown instance option \"" + key + "\" (assignments follow as=ROOM_n)");
        }
    }
    if (code.number >= 0) {
        out.push_back("creation_code");
        m_out->code_instances.push_back(code);
    }
    out.insert(out.end(), options.begin(), options.end());
    m_instances.push_back({line, out});
    return true;
}

bool Reader::Finish(int line) {
    if (!m_named) return Fail(line, "a room file starts with \"room NAME\"");
    if (m_screensX == 0) return Fail(line, "the room has no \"screens\"");
    // Done before the map is looked at, so instances precede map objects whichever part came first
    // in the file.
    for (RoomFileLine& i : m_instances)
        m_out->statements.push_back(std::move(i));
    if (m_map.empty()) return true;
    // Rounds up, since 180 is not a multiple of 16: one screen needs 12 rows (195 / 16) and two
    // need 23 (375 / 16). The last row may reach below the room's edge.
    const size_t rows = size_t((m_screensY * kRoomScreenHeight + kRoomCell - 1) / kRoomCell);
    if (m_map.size() != rows)
        return Fail(m_mapLine, "the map of this room has " + std::to_string(rows) + " rows, not " +
                                   std::to_string(m_map.size()));
    const bool any_blocks = [&] {
        for (const std::string& r : m_map)
            if (r.find('#') != std::string::npos) return true;
        return false;
    }();
    // Only '#' needs the object name; a map with just 'B' and '^' cells passes without "blocks".
    if (any_blocks && m_blocks.empty())
        return Fail(m_mapLine, "the map has blocks but the room names no \"blocks\"");
    // Greedy maximal rectangles: the first free '#' in reading order grows
    // right as far as it can, then down while the whole span is free '#'.
    std::vector<std::string> left = m_map;
    for (size_t y = 0; y < left.size(); ++y) {
        for (size_t x = 0; x < left[y].size(); ++x) {
            const char c = left[y][x];
            const int row_line = m_mapLine + int(y);
            const std::string px = std::to_string(x * kRoomCell), py = std::to_string(y * kRoomCell);
            if (c == 'B') m_out->statements.push_back({row_line, {"instance", "oBossBlock", px, py}});
            if (c == '^')
                m_out->statements.push_back({row_line, {"instance", "oHazard", px, py, "layer=Front"}});
            if (c != '#') continue;
            // The width is fixed before growing down, so "###" above "##." gives a block 3 wide
            // and 1 high, then one 2 wide below it, not a 2 by 2 square.
            size_t w = 1, h = 1;
            while (x + w < left[y].size() && left[y][x + w] == '#')
                ++w;
            for (;;) {
                if (y + h >= left.size()) break;
                bool full = true;
                for (size_t k = 0; k < w; ++k)
                    full = full && left[y + h][x + k] == '#';
                if (!full) break;
                ++h;
            }
            // Clears the covered cells in the working copy, so the scan neither starts a second
            // block on them nor grows a later one over them.
            for (size_t j = 0; j < h; ++j)
                for (size_t k = 0; k < w; ++k)
                    left[y + j][x + k] = '.';
            std::vector<std::string> block = {"instance", m_blocks, px, py};
            // A scale of 1 is left unwritten. Two rows of "##" at the top left become one block at
            // 0 0 with xs=2 ys=2.
            if (w > 1) block.push_back("xs=" + std::to_string(w));
            if (h > 1) block.push_back("ys=" + std::to_string(h));
            m_out->statements.push_back({row_line, block});
        }
    }
    return true;
}

} // namespace

// Starts from an empty result, so nothing of an earlier parse remains. The error text is written
// only on failure, and the result may then be partly filled.
bool RoomFile_Parse(std::string_view text, const std::string& source, RoomFile* out, std::string* error) {
    *out = RoomFile{};
    Reader reader(source, out, error);
    return reader.Run(text);
}

} // namespace datapack
