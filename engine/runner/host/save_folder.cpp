/*
 * Turns a game's name into the name of its save folder, one output byte for each input byte kept,
 * and holds the loaded game's result in a global that starts as "game", the same word an empty
 * name falls back to.
 */
#include "engine/runner/host/save_folder.h"

std::string g_SaveFolderName = "game";

std::string SaveArea_FolderName(std::string_view game_name) {
    constexpr size_t kMaxName = 255;
    size_t begin = 0;
    size_t end = game_name.size();
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (begin < end && blank(game_name[begin]))
        ++begin;
    while (end > begin && blank(game_name[end - 1]))
        --end;

    std::string name;
    bool leading = true;
    size_t i = begin;
    for (; i < end && name.size() < kMaxName; ++i) {
        const unsigned char c = static_cast<unsigned char>(game_name[i]);
        const bool unsafe = c == '/' || c == '\\' || c == ':' || c < 0x20 || c == 0x7F;
        // Dots count as leading until another byte comes: "..a" becomes "__a", while "a..b" is
        // kept as it is.
        const bool leading_dot = leading && c == '.';
        name.push_back(unsafe || leading_dot ? '_' : char(c));
        if (c != '.') leading = false;
    }
    // A cut inside a multi-byte character drops the character's first bytes.
    auto continuation = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
    // With 254 ASCII bytes and then a two-byte character, the cut keeps only its first byte; that
    // byte goes too, leaving 254.
    if (i < end && continuation(game_name[i])) {
        while (!name.empty() && continuation(name.back()))
            name.pop_back();
        if (!name.empty()) name.pop_back();
    }
    return name.empty() ? std::string("game") : name;
}
