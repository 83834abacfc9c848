// Splitting text into lines: line breaks (CR, LF and their pairs), the old
// "#" notation, and wrapping by width (leading spaces, exact fits, words
// longer than the width, widths too small for one character).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/text/layout/text_lines.h"
#include "tests/fonts/support/test_fonts.h"

namespace {

std::vector<std::string> Lines(const char* text, int32_t width, CFontZR* font) {
    TStringList list;
    GR_Text_SplitLines(text, width, font, &list);
    std::vector<std::string> out;
    for (int32_t i = 0; i < list.Count(); ++i) {
        std::string line;
        for (const uint32_t* c = list.Line(i); *c != 0; ++c)
            line += char(*c);
        out.push_back(line);
    }
    return out;
}

struct Case {
    const char* text;
    int32_t width;
    std::vector<std::string> lines;
};

class TextSplitTest : public ::testing::Test {
  protected:
    void SetUp() override { g_Version2Mode = true; }
    void TearDown() override { g_Version2Mode = false; }
};

TEST_F(TextSplitTest, LineBreaksWithoutWrapping) {
    const Case cases[] = {
        {"", -1, {}},
        {"abc", -1, {"abc"}},
        {"a\r\nb", -1, {"a", "b"}},
        {"a\n\rb", -1, {"a", "b"}},
        {"a\nb", -1, {"a", "b"}},
        {"a\rb", -1, {"a", "b"}},
        {"a\n\nb", -1, {"a", "", "b"}},
        {"a\r\n\nb", -1, {"a", "b"}},       // the second LF pairs with the remembered CR again
        {"a\r\n\n\nb", -1, {"a", "b"}},     // and so does every further LF
        {"a\n\r\rb", -1, {"a", "b"}},       // every further CR pairs with the remembered LF
        {"a\r\r\nb", -1, {"a", "", "b"}},   // CR after CR is an empty line, then the pair
        {"a\r\n\r\nb", -1, {"a", "", "b"}}, // two pairs
        {"a\n\r\nb", -1, {"a", "", "b"}},   // LF CR is the pair, the LF another
        {"a\n", -1, {"a"}},                 // no empty last line
        {"\nb", -1, {"", "b"}},
        {"\n", -1, {""}},
        {"a#b", -1, {"a#b"}}, // version-2 data keeps "#"
    };
    for (const Case& c : cases)
        EXPECT_EQ(Lines(c.text, c.width, nullptr), c.lines) << '"' << c.text << '"';
}

TEST_F(TextSplitTest, HashIsALineBreakOnlyBeforeVersion2) {
    g_Version2Mode = false;
    EXPECT_EQ(Lines("a#b", -1, nullptr), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(Lines("a\\#b", -1, nullptr), (std::vector<std::string>{"a#b"}));
}

TEST_F(TextSplitTest, WrappingByWidth) {
    // Every character 10 pixels wide.
    const auto font = FixedFont("abcdefghijklmnopqrstuvwxyz \r", 10);
    const Case cases[] = {
        {"aaa bbb", 30, {"aaa", "bbb"}}, // an exact fit keeps the last letter
        {"aaa bbb", 35, {"aaa", "bbb"}},
        {"aaa bbb", 70, {"aaa bbb"}},
        {"hello  world", 50, {"hello", " world"}}, // leading spaces are kept but not measured
        {"abcdefgh xy", 30, {"abcdefgh", "xy"}},   // a longer word gets a line of its own
        {"ab abcdefgh", 30, {"ab", "abcdefgh"}},
        {"ab\ncd", 100, {"ab", "cd"}}, // a line feed still breaks
        {"ab\n\ncd", 100, {"ab", "", "cd"}},
        {"ab\rcd", 100, {"ab\rcd"}}, // a carriage return is an ordinary character
        {"abc", 0, {}},              // not one character fits
        {"abc", 5, {}},
        {"ab   ", 100, {"ab"}}, // trailing spaces are left off
        {"", 50, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Lines(c.text, c.width, font.get()), c.lines) << '"' << c.text << "\" width " << c.width;
}

TEST_F(TextSplitTest, WrappingMeasuresUnscaledAdvances) {
    auto font = FixedFont("ab ", 10, 10, {{'b', 25}});
    font->x_scale = 3.0f; // not applied when wrapping
    EXPECT_EQ(Lines("ab ab", 35, font.get()), (std::vector<std::string>{"ab", "ab"}));
    EXPECT_EQ(Lines("ab ab", 80, font.get()), (std::vector<std::string>{"ab ab"}));
}

TEST_F(TextSplitTest, MultiByteCharactersDecodeToOneCode) {
    TStringList list;
    GR_Text_SplitLines("\xC3\xA9\xE2\x96\xAF\n\xF0\x9F\x98\x80", -1, nullptr, &list);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(Utf32_Length(list.Line(0)), 2);
    EXPECT_EQ(list.Line(0)[0], 0xE9u);
    EXPECT_EQ(list.Line(0)[1], 0x25AFu);
    EXPECT_EQ(list.Line(1)[0], 0x1F600u);
}

} // namespace
