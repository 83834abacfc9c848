// The README's front page against the tree: its table of the title's keys is
// the list the title screen draws, and every script, file and picture it
// names is there.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "game/world/screen_texts.h"

namespace {

using KeyRows = std::vector<std::pair<std::string, std::string>>;

const std::string kSource = ZR_SOURCE_DIR;

std::string Readme() {
    std::ifstream in(kSource + "/README.md");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Split(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    size_t at = 0;
    for (size_t next; (next = text.find(separator, at)) != std::string::npos; at = next + separator.size())
        parts.push_back(text.substr(at, next - at));
    parts.push_back(text.substr(at));
    return parts;
}

std::string Trimmed(const std::string& s) {
    const size_t first = s.find_first_not_of(" \t`");
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(" \t`") - first + 1);
}

// After the title's spacer line, each line of keys is followed by the line
// saying what they do, the pairs parted by empty lines; the last line is
// the prompt to begin.
KeyRows TitleKeys(std::string* prompt) {
    const std::vector<std::string> lines = Split(game_world::kTitleText, "\r\n");
    size_t i = 0;
    while (i < lines.size() && lines[i] != "\t")
        ++i;
    KeyRows rows;
    for (++i; i + 1 < lines.size(); ++i) {
        if (lines[i].empty()) continue;
        rows.emplace_back(lines[i], lines[i + 1]);
        ++i;
    }
    *prompt = lines.back();
    return rows;
}

// The rows of the README's table headed "| Keys on the title | ...".
KeyRows ReadmeKeys(const std::string& readme) {
    KeyRows rows;
    std::istringstream in(readme);
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("| Keys on the title |", 0) == 0) {
            inside = true;
            continue;
        }
        if (!inside) continue;
        if (line.rfind("|", 0) != 0) break;
        const std::vector<std::string> cells = Split(line, "|");
        if (cells.size() < 3 || Trimmed(cells[1]).rfind("---", 0) == 0) continue;
        rows.emplace_back(Trimmed(cells[1]), Trimmed(cells[2]));
    }
    return rows;
}

TEST(Readme, TheTableOfKeysIsTheTitlesList) {
    std::string prompt;
    const KeyRows title = TitleKeys(&prompt);
    ASSERT_FALSE(title.empty()) << "the title lists no keys";
    const std::string readme = Readme();
    EXPECT_EQ(ReadmeKeys(readme), title) << "the README's \"Keys on the title\" table and the title differ";
    EXPECT_NE(readme.find("\"" + prompt + "\""), std::string::npos)
        << "the README does not quote the title's \"" << prompt << "\"";
}

// Paths of the tree the README names: in backticks, as a link or a picture.
// The build's own folders are made by the build and left out.
TEST(Readme, EveryScriptFileAndPictureItNamesIsThere) {
    const std::string readme = Readme();
    const std::regex named(
        R"((?:^|[`"(\s])((?:\.ci|app|bench|content|docs|engine|game|platform|scripts|tests|tools)/[A-Za-z0-9_./-]*))");
    std::set<std::string> paths;
    for (std::sregex_iterator it(readme.begin(), readme.end(), named), end; it != end; ++it) {
        std::string path = (*it)[1].str();
        while (!path.empty() && (path.back() == '.' || path.back() == ','))
            path.pop_back();
        paths.insert(path);
    }
    EXPECT_GT(paths.size(), 10u) << "the README names hardly any path: the pattern misses them";
    for (const std::string& path : paths) {
        const std::string full = kSource + "/" + path;
        EXPECT_TRUE(std::filesystem::exists(full)) << path;
        if (path.rfind("scripts/", 0) == 0 && path.find('.') == std::string::npos && path.back() != '/')
            EXPECT_EQ(access(full.c_str(), X_OK), 0) << path << " is not executable";
    }
    for (const char* picture :
         {"tests/playthrough/golden/title.png", "tests/playthrough/golden/snow-start.png"})
        EXPECT_TRUE(paths.count(picture)) << picture << ": the README shows the title and a world";
}

} // namespace
