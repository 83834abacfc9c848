#include "tools/routefind/route_file.h"

#include <cctype>
#include <cstdio>
#include <sstream>

namespace route {

const KeyName kKeys[kKeyCount] = {
    {"Left", 37}, {"Right", 39}, {"Up", 38},   {"Down", 40},  {"Z", 90}, {"X", 88},
    {"C", 67},    {"Space", 32}, {"Ctrl", 17}, {"Shift", 16}, {"K", 75}, {"Enter", 13},
};

KeySet Key_FromName(const std::string& name) {
    for (int32_t i = 0; i < kKeyCount; ++i)
        if (name == kKeys[i].name) return KeySet(1u << i);
    return 0;
}

KeySet Key_FromVirtualKey(int32_t virtual_key) {
    for (int32_t i = 0; i < kKeyCount; ++i)
        if (virtual_key == kKeys[i].virtual_key) return KeySet(1u << i);
    return 0;
}

std::string KeySet_Text(KeySet keys) {
    std::string text;
    for (int32_t i = 0; i < kKeyCount; ++i) {
        if ((keys & (1u << i)) == 0) continue;
        if (!text.empty()) text += '+';
        text += kKeys[i].name;
    }
    return text.empty() ? "-" : text;
}

int64_t Route::Frames() const {
    int64_t n = 0;
    for (const Step& s : steps)
        if (s.kind == Step::Kind::kHold) n += s.frames;
    return n;
}

namespace {

// A whole decimal number in [min, max]; no sign, no spaces.
bool ReadNumber(const std::string& text, int64_t min, int64_t max, int64_t* out) {
    if (text.empty() || text.size() > 12) return false;
    int64_t v = 0;
    for (char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        v = v * 10 + (c - '0');
    }
    if (v < min || v > max) return false;
    *out = v;
    return true;
}

bool IsName(const std::string& text, bool allow_dash) {
    if (text.empty() || !(std::isalpha(static_cast<unsigned char>(text[0])) || text[0] == '_')) return false;
    for (char c : text)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || (allow_dash && c == '-')))
            return false;
    return true;
}

// "C,R" with both numbers below 1000.
bool ReadScreen(const std::string& text, int32_t* column, int32_t* row) {
    const size_t comma = text.find(',');
    int64_t c = 0, r = 0;
    if (comma == std::string::npos || !ReadNumber(text.substr(0, comma), 0, 999, &c) ||
        !ReadNumber(text.substr(comma + 1), 0, 999, &r))
        return false;
    *column = int32_t(c);
    *row = int32_t(r);
    return true;
}

class LineParser {
  public:
    LineParser(Route* route, std::string* error) : m_route(route), m_error(error) {}

    bool Line(int32_t number, const std::string& raw) {
        m_line = number;
        std::vector<std::string> words;
        std::istringstream in(raw.substr(0, raw.find('#')));
        for (std::string w; in >> w;)
            words.push_back(w);
        if (words.empty()) return true;
        const std::string& head = words[0];
        if (head == "frame_us" || head == "seed") return Setting(words);
        if (head == "room") return RoomLine(words);
        if (head == "screen") return ScreenLine(words);
        if (head == "shot") return ShotLine(words);
        return HoldLine(words);
    }

  private:
    bool Fail(const std::string& message) {
        *m_error = "line " + std::to_string(m_line) + ": " + message;
        return false;
    }
    Step Make(Step::Kind kind) const {
        Step s;
        s.kind = kind;
        s.line = m_line;
        return s;
    }

    bool Setting(const std::vector<std::string>& w) {
        if (w.size() != 2) return Fail("'" + w[0] + "' takes one number");
        if (m_route->Frames() > 0) return Fail("'" + w[0] + "' after the first frames");
        int64_t v = 0;
        if (w[0] == "frame_us") {
            if (!ReadNumber(w[1], 1, 10000000, &v))
                return Fail("frame_us must be 1 to 10000000, not '" + w[1] + "'");
            m_route->frame_us = v;
        } else {
            if (!ReadNumber(w[1], 0, 0xFFFFFFFFll, &v))
                return Fail("seed must be 0 to 4294967295, not '" + w[1] + "'");
            m_route->seed = uint32_t(v);
        }
        return true;
    }

    bool RoomLine(const std::vector<std::string>& w) {
        if (w.size() < 2 || w.size() > 3) return Fail("'room' takes a room name and an optional screen C,R");
        if (!IsName(w[1], false)) return Fail("bad room name '" + w[1] + "'");
        Step s = Make(Step::Kind::kRoom);
        s.name = w[1];
        if (w.size() == 3) {
            if (!ReadScreen(w[2], &s.column, &s.row)) return Fail("bad screen '" + w[2] + "' (want C,R)");
            s.has_screen = true;
        }
        m_route->steps.push_back(s);
        return true;
    }

    bool ScreenLine(const std::vector<std::string>& w) {
        Step s = Make(Step::Kind::kScreen);
        if (w.size() != 2 || !ReadScreen(w[1], &s.column, &s.row))
            return Fail("'screen' takes one screen C,R");
        s.has_screen = true;
        m_route->steps.push_back(s);
        return true;
    }

    bool ShotLine(const std::vector<std::string>& w) {
        if (w.size() != 2 || !IsName(w[1], true))
            return Fail("'shot' takes one name of letters, digits, '-', '_'");
        Step s = Make(Step::Kind::kShot);
        s.name = w[1];
        m_route->steps.push_back(s);
        return true;
    }

    bool HoldLine(const std::vector<std::string>& w) {
        if (w.size() != 2) return Fail("unknown command '" + w[0] + "'");
        Step s = Make(Step::Kind::kHold);
        if (w[0] != "-") {
            std::string rest = w[0];
            for (size_t start = 0; start <= rest.size();) {
                size_t plus = rest.find('+', start);
                if (plus == std::string::npos) plus = rest.size();
                const std::string name = rest.substr(start, plus - start);
                const KeySet bit = Key_FromName(name);
                if (bit == 0) return Fail("unknown key '" + name + "'");
                if ((s.keys & bit) != 0) return Fail("key '" + name + "' given twice");
                s.keys |= bit;
                start = plus + 1;
            }
        }
        int64_t n = 0;
        if (!ReadNumber(w[1], 1, 100000000, &n))
            return Fail("frame count must be 1 to 100000000, not '" + w[1] + "'");
        s.frames = int32_t(n);
        m_route->steps.push_back(s);
        return true;
    }

    Route* m_route;
    std::string* m_error;
    int32_t m_line = 0;
};

} // namespace

bool Route_Parse(const std::string& text, Route* route, std::string* error) {
    Route read;
    std::string message;
    LineParser parser(&read, &message);
    std::istringstream in(text);
    int32_t number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!parser.Line(number, line)) {
            if (error != nullptr) *error = message;
            return false;
        }
    }
    *route = std::move(read);
    return true;
}

std::string Route_Write(const Route& route, const std::string& header) {
    std::ostringstream out;
    if (!header.empty()) out << "# " << header << '\n';
    out << "frame_us " << route.frame_us << '\n' << "seed " << route.seed << '\n';
    for (const Step& s : route.steps) {
        switch (s.kind) {
        case Step::Kind::kHold:
            out << KeySet_Text(s.keys) << ' ' << s.frames << '\n';
            break;
        case Step::Kind::kRoom:
            out << "room " << s.name;
            if (s.has_screen) out << ' ' << s.column << ',' << s.row;
            out << '\n';
            break;
        case Step::Kind::kScreen:
            out << "screen " << s.column << ',' << s.row << '\n';
            break;
        case Step::Kind::kShot:
            out << "shot " << s.name << '\n';
            break;
        }
    }
    return out.str();
}

namespace {

const char kHashMark[] = "from content hash ";
constexpr size_t kHashDigits = 16;

} // namespace

std::string Route_DataHash(const std::string& data_file_bytes) {
    uint64_t h = 14695981039346656037ull; // FNV-1a, 64 bits
    for (unsigned char c : data_file_bytes) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char hex[kHashDigits + 1];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
    return hex;
}

std::string Route_Header(const std::string& data_file_bytes, const std::string& until) {
    std::string header =
        "route v1 generated by tools/routefind " + std::string(kHashMark) + Route_DataHash(data_file_bytes);
    if (!until.empty()) header += ", up to the leg '" + until + "'";
    return header + ", do not edit";
}

std::string Route_HeaderHash(const std::string& route_text) {
    const std::string first = route_text.substr(0, route_text.find('\n'));
    if (first.rfind("#", 0) != 0) return "";
    const size_t at = first.find(kHashMark);
    if (at == std::string::npos) return "";
    const std::string hash = first.substr(at + sizeof kHashMark - 1, kHashDigits);
    if (hash.size() != kHashDigits || hash.find_first_not_of("0123456789abcdef") != std::string::npos)
        return "";
    return hash;
}

void RouteWriter::Frame(KeySet keys) {
    std::vector<Step>& steps = m_route->steps;
    if (!steps.empty() && steps.back().kind == Step::Kind::kHold && steps.back().keys == keys) {
        ++steps.back().frames;
        return;
    }
    Step s;
    s.keys = keys;
    s.frames = 1;
    steps.push_back(s);
}

void RouteWriter::Room(const std::string& name, bool has_screen, int32_t column, int32_t row) {
    Step s;
    s.kind = Step::Kind::kRoom;
    s.name = name;
    s.has_screen = has_screen;
    s.column = column;
    s.row = row;
    m_route->steps.push_back(s);
}

void RouteWriter::Shot(const std::string& name) {
    Step s;
    s.kind = Step::Kind::kShot;
    s.name = name;
    m_route->steps.push_back(s);
}

} // namespace route
