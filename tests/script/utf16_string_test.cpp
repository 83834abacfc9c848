#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/value/rvalue.h"
#include "engine/script/text/utf16_string.h"

namespace {

std::vector<uint16_t> UnitsOf(const C_UTF16String& s) {
    return {s.Units(), s.Units() + s.Length()};
}

// The UTF-8 text of a range of units.
std::string Utf8Of(const C_UTF16String& s, int32_t start, int32_t count) {
    RValue v;
    s.ToUtf8(&v, start, count);
    std::string text = RValue_GetRefString(&v) ? RValue_GetRefString(&v) : "";
    RValue_Free(&v);
    return text;
}

TEST(Utf16String, CopiesUtf8AsUnitsWithSurrogatePairs) {
    struct Case {
        const char* utf8;
        std::vector<uint16_t> units;
    };
    const Case cases[] = {
        {"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", {0x61, 0xE9, 0x20AC, 0xD83D, 0xDE00}},
        {"\xD0\x96", {0x416}}, // Cyrillic, lead 0xD0
        {"", {}},
        {"\xE2\x82", {0x2080}}, // cut short by the terminator: not read past
    };
    for (const Case& c : cases) {
        const size_t size = std::strlen(c.utf8);
        std::unique_ptr<char[]> exact(new char[size + 1]);
        std::memcpy(exact.get(), c.utf8, size + 1);
        C_UTF16String s(exact.get());
        EXPECT_EQ(UnitsOf(s), c.units) << testing::PrintToString(c.utf8);
    }
    EXPECT_EQ(C_UTF16String(nullptr).Length(), 0);
}

TEST(Utf16String, IndexOfStaysInsideTheUnits) {
    const C_UTF16String hay("abca");
    struct Case {
        const char* needle;
        int32_t start;
        int32_t index;
    };
    const Case cases[] = {
        {"", 10, 4},   {"", 2, 2},   {"a", 0, 0},      {"a", 1, 3},  {"bca", 2, -1},
        {"bca", 1, 1}, {"a", 4, -1}, {"abcab", 0, -1}, {"a", -3, 0}, {"x", 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hay.IndexOf(C_UTF16String(c.needle), c.start), c.index) << c.needle << " from " << c.start;
    // A pair is matched unit by unit: its low half alone is found at its index.
    const C_UTF16String pair("x\xF0\x9F\x98\x80");
    EXPECT_EQ(pair.IndexOf(C_UTF16String("\xF0\x9F\x98\x80"), 0), 1);
}

TEST(Utf16String, ToUtf8JoinsPairsAndKeepsLoneSurrogates) {
    const C_UTF16String s("\x7F\xDF\xBF\xEE\x80\x80\xF0\x9F\x98\x80z"); // 0x7F 0x7FF 0xE000 pair z
    ASSERT_EQ(UnitsOf(s), (std::vector<uint16_t>{0x7F, 0x7FF, 0xE000, 0xD83D, 0xDE00, 'z'}));
    struct Case {
        int32_t start, count;
        const char* utf8;
    };
    const Case cases[] = {
        {0, 1, "\x7F"},
        {1, 1, "\xDF\xBF"},
        {2, 1, "\xEE\x80\x80"},
        {3, 2, "\xF0\x9F\x98\x80"},
        {3, 1, "\xED\xA0\xBD"},  // a high surrogate at the end of the range
        {4, 2, "\xED\xB8\x80z"}, // a low surrogate without its high one
        {0, 6, "\x7F\xDF\xBF\xEE\x80\x80\xF0\x9F\x98\x80z"},
        {5, 10, "z"}, // the range is cut to the units there are
        {-2, 3, "\x7F\xDF\xBF\xEE\x80\x80"},
        {6, 1, ""},
        {2, 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf8Of(s, c.start, c.count), c.utf8) << c.start << "+" << c.count;
}

TEST(Utf16String, UnitAtCountsUnitsAndStopsAtTheTerminator) {
    const char* text = "a\xF0\x9F\x98\x80"
                       "b";
    struct Case {
        int32_t n;
        uint16_t unit;
        int32_t reached;
    };
    const Case cases[] = {{0, 'a', 1}, {1, 0xD83D, 5}, {2, 0xDE00, 5}, {3, 'b', 6}, {4, 0, 6}, {-1, 0, 6}};
    for (const Case& c : cases) {
        const char* reached = nullptr;
        EXPECT_EQ(Utf8_UnitAt(text, c.n, &reached), c.unit) << c.n;
        EXPECT_EQ(reached - text, c.reached) << c.n;
    }
    EXPECT_EQ(Utf8_UnitAt("a\xF0\x9F\x98\x80", 4), 0);
}

TEST(Utf16String, OwnedPtrValueDeletesTheCopy) {
    // Released through the owned-pointer bit; the sanitiser build sees a leak
    // or a double free here when ownership is wrong.
    RValue v;
    RValue_SetPtr(&v, new C_UTF16String("owned text"), true);
    EXPECT_EQ(v.flags & RVALUE_FLAG_OWNED_PTR, RVALUE_FLAG_OWNED_PTR);
    RValue_Free(&v);
}

TEST(TextAppend, AppendsAtTheTerminator) {
    char buffer[16] = "ab";
    Text_AppendChar(buffer, 'c');
    Text_Append(buffer, "de");
    Text_Append(buffer, "");
    EXPECT_STREQ(buffer, "abcde");

    TextBuilder b;
    TextBuilder_Append(&b, nullptr);
    EXPECT_STREQ(TextBuilder_Text(&b), "");
    TextBuilder_Append(&b, "x");
    TextBuilder_Append(&b, nullptr);
    TextBuilder_AppendBytes(&b, "yzw", 2);
    EXPECT_STREQ(TextBuilder_Text(&b), "xyz");
    EXPECT_EQ(b.length, 3);
    std::string longer = "xyz";
    for (int i = 0; i < 200; ++i) {
        TextBuilder_Append(&b, "0123456789");
        longer += "0123456789";
    }
    EXPECT_EQ(TextBuilder_Text(&b), longer);
    EXPECT_GT(b.capacity, b.length);
    RValue value = RValue::Real(2.5);
    TextBuilder_Free(&b);
    RValue_AppendTextStrict(&b, &value); // the engine's text form joins the same builder
    TextBuilder_Append(&b, "!");
    EXPECT_STREQ(TextBuilder_Text(&b), "2.50!");
    TextBuilder_Free(&b);
}

} // namespace
