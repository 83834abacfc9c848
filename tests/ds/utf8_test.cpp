/*
 * Tests the UTF-8 helpers, the held-text functions and the text buffer on well-formed and damaged
 * text. The first tests pin exact results for chosen inputs, beginning with the decoder, whose
 * character sizes the other expectations rest on. The stress part then builds a pool of broken
 * sequences with their prefixes and runs first the helpers and then the string builtins over it.
 * There the expectations are mostly relations, such as the joined characters giving the text back.
 * Decoder and stress texts sit in blocks that end at the terminator, so a read beyond it leaves
 * the allocation, where a memory checker can report it.
 */
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/memory/memory_manager.h"
#include "engine/ds/string_functions.h"
#include "engine/ds/utf8.h"
#include "tests/ds/math_test_support.h"

namespace {

// ---- The lead-byte rule -------------------------------------------------

TEST(Utf8, DecodesByTheLeadByteAlone) {
    struct Case {
        const char* bytes;
        uint32_t code;
        // Bytes the cursor moves: fewer than the lead byte announces when the terminator comes
        // first, and 0 on an empty text.
        int consumed;
    };
    // The payload bits are joined without a check of the following bytes. F8 88 80 keeps the low
    // four bits of the lead, 8 << 12, plus 8 << 6 from 0x88, which gives 0x8200. A missing byte
    // counts as zero bits: E2 82 gives 0x2000 + 0x80 = 0x2080 after two bytes.
    const Case cases[] = {
        {"A", 65, 1},
        {"\xC3\xA9", 233, 2},
        {"\xE2\x82\xAC", 0x20AC, 3},
        {"\xF0\x9F\x98\x80", 0x1F600, 4},
        {"\x80\x41", 1, 2},                  // a continuation byte as lead: two bytes
        {"\xA0\x41\x42", 0x42 | 1 << 6, 3},  // 0xA0 to 0xBF: three bytes
        {"\xF8\x88\x80\x80\x80", 0x8200, 3}, // a five-byte lead reads as three
        {"\xFC\x84\x80\x80\x80\x80", 0xC100, 3},
        {"\xC0\xAF", '/', 2},        // overlong forms decode to their value
        {"\xED\xA0\x80", 0xD800, 3}, // a lone surrogate
        {"\xC3", 0xC0, 1},           // cut short: the cursor stops on the terminator
        {"\xE2\x82", 0x2080, 2},
        {"\xF0", 0, 1},
        {"\xFF", 0xF000, 1},
        {"", 0, 0}, // the terminator: the cursor stays
    };
    for (const Case& c : cases) {
        // strlen finds the full size because no case holds a zero byte; the + 1 below brings the
        // terminator along, and the block ends right there.
        const size_t size = std::strlen(c.bytes);
        std::unique_ptr<char[]> exact(new char[size + 1]);
        std::memcpy(exact.get(), c.bytes, size + 1);
        const char* cursor = exact.get();
        EXPECT_EQ(Utf8_DecodeChar(&cursor), c.code) << testing::PrintToString(c.bytes);
        EXPECT_EQ(cursor - exact.get(), c.consumed) << testing::PrintToString(c.bytes);
        // Utf8_Next has to step as far as the decoder does, cut sequences and the empty text
        // included, or a loop that mixes the two would lose its place.
        EXPECT_EQ(Utf8_Next(exact.get()) - exact.get(), c.consumed);
    }
}

// The codes sit on both sides of each change of length: 0x7F takes one byte and 0x80 two, 0x7FF
// two and 0x800 three, 0xFFFF three and 0x10000 four.
TEST(Utf8, EncodesTheStandardForm) {
    struct Case {
        uint32_t code;
        const char* bytes;
    };
    // In the last case the length follows from the whole value, before the high bits go: 0x200041
    // still takes four bytes, while its payload is cut to 0x41, which splits into 1 << 6 and 1 and
    // so ends in 81 81.
    const Case cases[] = {
        {0x41, "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x1FFFFF, "\xF7\xBF\xBF\xBF"},
        {0x200041, "\xF0\x80\x81\x81"}, // bits above 20 are dropped
    };
    for (const Case& c : cases) {
        // Zero filled, so that the decoder below finds a terminator right after the encoded bytes.
        char out[8] = {};
        char* w = out;
        Utf8_EncodeChar(&w, c.code);
        EXPECT_EQ(std::string(out, w), c.bytes) << std::hex << c.code;
        // The announced length must match the bytes written, or a buffer sized by it would not
        // fit.
        EXPECT_EQ(Utf8_EncodedLength(c.code), w - out);
        const char* r = out;
        // Dropped bits cannot come back: 0x200041 would decode as 0x41, so the round trip is
        // limited to 21 bits.
        if (c.code <= 0x1FFFFF) {
            EXPECT_EQ(Utf8_DecodeChar(&r), c.code) << "round trip";
        }
    }
}

// Counts and indexes are in characters, while the pointers returned by the searches are byte
// positions. The comparisons return the difference of the first code points that differ, so the
// expected values are written as differences and not just as signs.
TEST(Utf8, ComparisonsAndSearches) {
    EXPECT_EQ(Utf8_CompareN("abc", "abd", 2), 0);
    EXPECT_EQ(Utf8_CompareN("abc", "abd", 3), 'c' - 'd');
    EXPECT_EQ(Utf8_CompareN("ab", "abc", 5), -'c') << "an ended text counts as 0";
    EXPECT_EQ(Utf8_CompareN("x", "y", 0), 0);
    // The literals are split because a and b are hex digits and would otherwise be read into the
    // escape before them. C0 80 decodes to 0 but is not the terminator byte, so the comparison
    // goes on to the second character.
    EXPECT_EQ(Utf8_CompareN("\xC0\x80"
                            "a",
                            "\xC0\x80"
                            "b",
                            2),
              'a' - 'b')
        << "an overlong U+0000 is no end";
    EXPECT_EQ(Utf8_CompareN("\xC3\xA9", "e", 1), 233 - 'e');
    // Case is ignored in the search for a difference but not in the result: A against b gives 65 -
    // 98 = -33, where folded letters would give -1.
    EXPECT_EQ(Utf8_Compare("Hello", "hELLO"), 0);
    EXPECT_EQ(Utf8_Compare("Hello", "help"), 'l' - 'p');
    EXPECT_EQ(Utf8_Compare("A", "b"), 'A' - 'b') << "the difference of the unfolded code points";

    // Bytes and characters part ways after the two-byte character: b is byte 3 but character 2.
    // Mind the argument order below: Utf8_Find takes the text first, Utf8_IndexOf the needle.
    const char* text = "a\xC3\xA9"
                       "bc\xC3\xA9";
    EXPECT_EQ(Utf8_Find(text, "bc"), text + 3);
    EXPECT_EQ(Utf8_Find(text, "zz"), nullptr);
    // An empty needle is not found, even in an empty text; Utf8_IndexOf keeps to the same rule and
    // also answers -1 when either argument is null.
    EXPECT_EQ(Utf8_Find("", ""), nullptr);
    EXPECT_EQ(Utf8_IndexOf("\xC3\xA9", text), 1);
    EXPECT_EQ(Utf8_IndexOf("c\xC3\xA9", text), 3);
    EXPECT_EQ(Utf8_IndexOf(nullptr, text), -1);
    EXPECT_EQ(Utf8_IndexOf("a", nullptr), -1);
    EXPECT_EQ(Utf8_IndexOf("", text), -1);

    // Either separator counts and the last one wins: the slash is at byte 3, the backslash at byte
    // 7.
    const char* path = "dir/sub\\file.txt";
    EXPECT_EQ(Utf8_FindLastOf(path, '/', '\\'), path + 7);
    EXPECT_EQ(Utf8_FindLastOf("plain", '/', '\\'), nullptr);
    // A separator byte swallowed by a damaged lead is no separator.
    EXPECT_EQ(Utf8_FindLastOf("\xC3/", '/', '\\'), nullptr);

    // Null and empty text both give 0, so the result alone cannot tell them apart.
    EXPECT_EQ(Utf8_FirstChar(nullptr), 0u);
    EXPECT_EQ(Utf8_FirstChar(""), 0u);
    EXPECT_EQ(Utf8_FirstChar("\xE2\x82\xAC"), 0x20ACu);
}

// Runs f on a memory-manager copy of text and returns the held result.
template <typename F> std::string Held(F f) {
    // Starts as null, so f has to create the text itself. A pointer that stays null is turned into
    // a marker text below, which keeps it apart from an empty result.
    char* held = nullptr;
    f(&held);
    std::string out = held ? held : "<null>";
    // Comes after the copy into out, which must not refer to freed memory, and also runs when f
    // left the pointer null.
    MemoryManager::Free(held);
    return out;
}

// Utf8_SubstringInto counts its start from 0, in characters: start 1 and count 2 pick the two-byte
// character and one l. A count beyond the end is clipped, while a start at the end leaves the
// pointer null.
TEST(Utf8, HeldTextHelpers) {
    EXPECT_EQ(Held([](char** h) { Utf8_SubstringInto(h, "h\xC3\xA9llo", 1, 2); }), "\xC3\xA9l");
    EXPECT_EQ(Held([](char** h) { Utf8_SubstringInto(h, "abc", 1, 99); }), "bc");
    EXPECT_EQ(Held([](char** h) { Utf8_SubstringInto(h, "abc", 3, 1); }), "<null>");
    // The first append works on a null pointer, the second on the text that the first one made.
    EXPECT_EQ(Held([](char** h) {
                  Str_Append(h, "ab");
                  Str_Append(h, "\xC3\xA9");
              }),
              "ab\xC3\xA9");
    // The last argument chooses between every match and the first one. A null source leaves the
    // pointer null, but an empty source gives an empty text.
    EXPECT_EQ(Held([](char** h) { Utf8_Replace(h, "x.y.z", ".", "::", true); }), "x::y::z");
    EXPECT_EQ(Held([](char** h) { Utf8_Replace(h, "x.y.z", ".", "", false); }), "xy.z");
    EXPECT_EQ(Held([](char** h) { Utf8_Replace(h, nullptr, ".", "", true); }), "<null>");
    EXPECT_EQ(Held([](char** h) { Utf8_Replace(h, "", ".", "x", true); }), "");

    char text[] = "abcdef";
    // UTF8_DeleteChars counts from 1, unlike Utf8_SubstringInto: position 2 and count 3 take out
    // b, c and d.
    UTF8_DeleteChars(text, 2, 3);
    EXPECT_STREQ(text, "aef");
    // The kept tail is written back in standard form, except an overlong
    // U+0000, which would end the text.
    char overlong[] = "x\xC0\xAF\xC0\x80y";
    // Behind the deleted x, C0 AF shrinks to the single byte of a slash, so y moves from byte 5 to
    // byte 3 although one byte was deleted.
    UTF8_DeleteChars(overlong, 1, 1);
    EXPECT_STREQ(overlong, "/\xC0\x80y");
}

TEST(Utf8, TextBufferReserveGrowsByHalf) {
    TextBuffer buffer;
    // Reserve hands out the write position and Commit moves the cursor past the bytes written
    // there, so each write sits between the two calls.
    char* w = TextBuffer_Reserve(&buffer, 1);
    ASSERT_NE(w, nullptr);
    EXPECT_GE(buffer.capacity, 2) << "room for the byte and the terminator";
    *w = 'a';
    TextBuffer_Commit(&buffer, 1);
    EXPECT_STREQ(TextBuffer_Text(&buffer), "a");

    // One byte is in use, so 40 more make 41, and half as much again is 61 by integer division.
    // The larger of that and one and a half times the old capacity is expected.
    const int32_t before = buffer.capacity;
    w = TextBuffer_Reserve(&buffer, 40);
    EXPECT_EQ(buffer.capacity, std::max(before * 3 / 2, (40 + 1) * 3 / 2));
    // Writes through the pointer from the latest Reserve, since growing may move the text and
    // leave the earlier one stale.
    std::memset(w, 'b', 40);
    TextBuffer_Commit(&buffer, 40);
    EXPECT_EQ(std::string(TextBuffer_Text(&buffer)), "a" + std::string(40, 'b'));
    const int32_t grown = buffer.capacity;
    // 41 bytes are in use and one is kept for the terminator, so capacity - 42 is the largest
    // request that still fits.
    EXPECT_EQ(TextBuffer_Reserve(&buffer, grown - 42), buffer.cursor) << "fits: nothing changes";
    EXPECT_EQ(buffer.capacity, grown);
    // Together with the bytes in use this size exceeds an int32_t; the request is refused with
    // null instead of wrapping around.
    EXPECT_EQ(TextBuffer_Reserve(&buffer, INT32_MAX), nullptr);
    TextBuffer_Free(&buffer);
}

// ---- Decoder stress sample ----------------------------------------------

struct Sample {
    std::string name;
    // Holds no zero byte, which the tests rely on when they compare bytes.size() with lengths
    // measured up to the terminator.
    std::string bytes;
};

// Takes ints because values from 0x80 up would be a narrowing error in a list of signed chars; the
// cast keeps the byte pattern.
std::string Bytes(std::initializer_list<int> list) {
    std::string out;
    for (int b : list)
        out += static_cast<char>(b);
    return out;
}

// The classic sections of a decoder stress test: correct text, the first
// and last sequence of every length up to six bytes, other boundaries,
// stray continuation bytes, lonely lead bytes, sequences missing their last
// byte, impossible bytes, overlong forms (of '/', at the maximum, of NUL),
// single and paired UTF-16 surrogates and noncharacters.
std::vector<Sample> StressSamples() {
    // Forms of five and six bytes fall apart in the decoder: F8 88 80 80 80 is a three-byte
    // character followed by 80 80, read as a two-byte one, so its length is 2.
    std::vector<Sample> s = {
        {"greek", Bytes({0xCE, 0xBA, 0xE1, 0xBD, 0xB9, 0xCF, 0x83, 0xCE, 0xBC, 0xCE, 0xB5})},
        {"first-2", Bytes({0xC2, 0x80})},
        {"first-3", Bytes({0xE0, 0xA0, 0x80})},
        {"first-4", Bytes({0xF0, 0x90, 0x80, 0x80})},
        {"first-5", Bytes({0xF8, 0x88, 0x80, 0x80, 0x80})},
        {"first-6", Bytes({0xFC, 0x84, 0x80, 0x80, 0x80, 0x80})},
        {"last-1", Bytes({0x7F})},
        {"last-2", Bytes({0xDF, 0xBF})},
        {"last-3", Bytes({0xEF, 0xBF, 0xBF})},
        {"last-4", Bytes({0xF7, 0xBF, 0xBF, 0xBF})},
        {"last-5", Bytes({0xFB, 0xBF, 0xBF, 0xBF, 0xBF})},
        {"last-6", Bytes({0xFD, 0xBF, 0xBF, 0xBF, 0xBF, 0xBF})},
        {"d7ff", Bytes({0xED, 0x9F, 0xBF})},
        {"e000", Bytes({0xEE, 0x80, 0x80})},
        {"fffd", Bytes({0xEF, 0xBF, 0xBD})},
        {"10ffff", Bytes({0xF4, 0x8F, 0xBF, 0xBF})},
        {"110000", Bytes({0xF4, 0x90, 0x80, 0x80})},
        {"cont-1", Bytes({0x80})},
        {"cont-2", Bytes({0x80, 0xBF})},
        {"cont-3", Bytes({0x80, 0xBF, 0x80})},
        {"cont-7", Bytes({0x80, 0xBF, 0x80, 0xBF, 0x80, 0xBF, 0x80})},
        {"impossible", Bytes({0xFE, 0xFE, 0xFF, 0xFF})},
        {"overlong-slash-2", Bytes({0xC0, 0xAF})},
        {"overlong-slash-3", Bytes({0xE0, 0x80, 0xAF})},
        {"overlong-slash-4", Bytes({0xF0, 0x80, 0x80, 0xAF})},
        {"overlong-slash-5", Bytes({0xF8, 0x80, 0x80, 0x80, 0xAF})},
        {"overlong-slash-6", Bytes({0xFC, 0x80, 0x80, 0x80, 0x80, 0xAF})},
        {"overlong-max-2", Bytes({0xC1, 0xBF})},
        {"overlong-max-3", Bytes({0xE0, 0x9F, 0xBF})},
        {"overlong-max-4", Bytes({0xF0, 0x8F, 0xBF, 0xBF})},
        {"overlong-max-5", Bytes({0xF8, 0x87, 0xBF, 0xBF, 0xBF})},
        {"overlong-max-6", Bytes({0xFC, 0x83, 0xBF, 0xBF, 0xBF, 0xBF})},
        {"overlong-nul-2", Bytes({0xC0, 0x80})},
        {"overlong-nul-3", Bytes({0xE0, 0x80, 0x80})},
        {"overlong-nul-4", Bytes({0xF0, 0x80, 0x80, 0x80})},
        {"overlong-nul-5", Bytes({0xF8, 0x80, 0x80, 0x80, 0x80})},
        {"overlong-nul-6", Bytes({0xFC, 0x80, 0x80, 0x80, 0x80, 0x80})},
        {"noncharacters", Bytes({0xEF, 0xBF, 0xBE, 0xEF, 0xBF, 0xBF, 0xEF, 0xB7, 0x90})},
    };
    // By the lead-byte rule 0x80 to 0x9F pair up into 16 characters, while 0xA0 to 0xBF go by
    // threes and leave BE BF as a cut character at the end.
    std::string all_continuations;
    for (int b = 0x80; b <= 0xBF; ++b)
        all_continuations += static_cast<char>(b);
    s.push_back({"cont-all", all_continuations});

    // Every lead byte alone, followed by a space.
    for (int lo : {0xC0, 0xE0, 0xF0, 0xF8, 0xFC}) {
        // The last lead byte of the group that starts at lo; FE and FF belong to no group and
        // appear in the "impossible" sample.
        const int hi = lo == 0xC0 ? 0xDF : lo == 0xE0 ? 0xEF : lo == 0xF0 ? 0xF7 : lo == 0xF8 ? 0xFB : 0xFD;
        std::string lonely;
        // The space is no continuation byte, yet the decoder takes it as one: C0 20 is one
        // character, and E0 20 E1 swallows the next lead as well.
        for (int b = lo; b <= hi; ++b)
            lonely += std::string(1, static_cast<char>(b)) + " ";
        s.push_back({"lonely-" + std::to_string(lo), lonely});
    }
    // Sequences missing their last continuation byte, alone and run together.
    const std::vector<std::string> missing = {Bytes({0xC0}),
                                              Bytes({0xE0, 0x80}),
                                              Bytes({0xF0, 0x80, 0x80}),
                                              Bytes({0xF8, 0x80, 0x80, 0x80}),
                                              Bytes({0xFC, 0x80, 0x80, 0x80, 0x80}),
                                              Bytes({0xDF}),
                                              Bytes({0xEF, 0xBF}),
                                              Bytes({0xF7, 0xBF, 0xBF}),
                                              Bytes({0xFB, 0xBF, 0xBF, 0xBF}),
                                              Bytes({0xFD, 0xBF, 0xBF, 0xBF, 0xBF})};
    // Run together, a cut sequence takes its missing byte from the next one: C0 swallows the E0
    // that follows, and characters no longer start where the sequences do.
    std::string run;
    for (size_t i = 0; i < missing.size(); ++i) {
        s.push_back({"missing-" + std::to_string(i), missing[i]});
        run += missing[i];
    }
    s.push_back({"missing-run", run});
    // Single and paired surrogates.
    for (int second : {0xA0, 0xAD, 0xAE, 0xAF, 0xB0, 0xBE, 0xBF})
        s.push_back(
            {"surrogate-" + std::to_string(second), Bytes({0xED, second, second == 0xA0 ? 0x80 : 0xBF})});
    // Surrogate halves encoded one by one: ED A0 80 and ED B0 80 are D800 and DC00, and the
    // decoder keeps them as two characters.
    for (int high : {0xA0, 0xAD, 0xAE, 0xAF})
        for (int low : {0xB0, 0xBF})
            s.push_back({"pair-" + std::to_string(high) + "-" + std::to_string(low),
                         Bytes({0xED, high, 0x80, 0xED, low, 0x80})});

    // Each sample also between plain letters, and every prefix of both (the
    // prefixes cut sequences at each byte, right before the terminator).
    std::vector<Sample> out;
    // A sample of n bytes gives n prefixes and n + 2 framed ones, so E0 A0 80 turns into eight
    // texts. Lengths start at 1 because an empty text would break the tests: it cannot be found in
    // itself.
    for (const Sample& x : s) {
        const std::string framed = "a" + x.bytes + "b";
        for (size_t n = 1; n <= x.bytes.size(); ++n)
            out.push_back({x.name + "/" + std::to_string(n), x.bytes.substr(0, n)});
        for (size_t n = 1; n <= framed.size(); ++n)
            out.push_back({x.name + "/framed/" + std::to_string(n), framed.substr(0, n)});
    }
    return out;
}

// A heap copy of exactly the bytes and the terminator.
struct Exact {
    explicit Exact(const std::string& bytes) : data(static_cast<char*>(std::malloc(bytes.size() + 1))) {
        std::memcpy(data, bytes.data(), bytes.size());
        data[bytes.size()] = '\0';
    }
    ~Exact() { std::free(data); }
    // A copy would share data, and both destructors would free it.
    Exact(const Exact&) = delete;
    Exact& operator=(const Exact&) = delete;
    char* data;
};

// The expectations hold for damaged text too, because they count characters as the decoder does
// and not as the standard would.
TEST(Utf8Stress, HelpersStayInsideTheText) {
    for (const Sample& sample : StressSamples()) {
        SCOPED_TRACE(sample.name);
        Exact text(sample.bytes);
        const char* s = text.data;
        const int32_t length = Utf8_Length(s);
        ASSERT_LE(length, static_cast<int32_t>(sample.bytes.size()));

        // Decoding walks exactly to the terminator, one character a step.
        const char* cursor = s;
        for (int32_t i = 0; i < length; ++i) {
            const char* before = cursor;
            Utf8_DecodeChar(&cursor);
            ASSERT_GT(cursor, before);
            ASSERT_LE(cursor - before, 4);
        }
        EXPECT_EQ(cursor, s + sample.bytes.size());

        // The characters, copied as they are, make up the text again.
        std::string joined;
        // String_CharAt counts from 1 and has to hand out the raw bytes: re-encoding would turn C0
        // AF into a slash, and the joined text would differ.
        for (int32_t i = 1; i <= length; ++i)
            joined += String_CharAt(s, i);
        EXPECT_EQ(joined, sample.bytes);
        EXPECT_EQ(String_Copy(s, 1, length), sample.bytes);
        EXPECT_EQ(String_CharAt(s, length + 1), "");
        EXPECT_EQ(String_OrdAt(s, length + 1), -1);

        // Asks for one character more than there is, so the comparison has to stop at the
        // terminators by itself.
        EXPECT_EQ(Utf8_CompareN(s, s, length + 1), 0);
        EXPECT_EQ(Utf8_Compare(s, s), 0);
        EXPECT_EQ(Utf8_IndexOf(s, s), 0);
        // Found at its start; the search goes on one byte later, so a damaged
        // text may be found again inside itself, but at most once a byte.
        EXPECT_GE(String_Count(s, s), 1);
        EXPECT_LE(String_Count(s, s), static_cast<int32_t>(sample.bytes.size()));
        EXPECT_EQ(String_HashToNewline(s), sample.bytes) << "no '#' in the samples";
        EXPECT_EQ(Utf8_Length(String_Upper(s).c_str()), length);
        EXPECT_EQ(Utf8_Length(String_Lower(s).c_str()), length);
        // The result is ignored; the call is there for its walk over the text.
        Utf8_FindLastOf(s, '/', '\\');

        // Just the last character can be cut short, as a lead byte takes in whatever follows up to
        // the terminator. Removing one character therefore leaves the others whole, and the length
        // drops by exactly one.
        for (int32_t i = 1; i <= length; ++i) {
            EXPECT_EQ(Utf8_Length(String_Delete(s, i, 1).c_str()), length - 1) << i;
            std::string inserted;
            // i stops at length: a Z appended behind a cut last character would be swallowed by
            // it, as C3 5A decodes to one character.
            EXPECT_TRUE(String_Insert("Z", s, i, &inserted));
            EXPECT_EQ(Utf8_Length(inserted.c_str()), length + 1) << i;
            const std::string one = String_CharAt(s, i);
            // An equal character may come earlier, so the position is bounded by i and not
            // required to be i.
            const int32_t at = String_Pos(one.c_str(), s);
            EXPECT_GE(at, 1);
            EXPECT_LE(at, i);

            // A fresh copy for each i, as the deletion edits it. From i = 2 on the count reaches
            // past the end and has to be clipped, which leaves the i - 1 characters in front.
            Exact in_place(sample.bytes);
            UTF8_DeleteChars(in_place.data, i, length);
            EXPECT_EQ(Utf8_Length(in_place.data), i - 1);
        }

        char* held = nullptr;
        // length - 1 is the last character, counted from 0, so Utf8_Replace receives a pointer
        // that already holds text.
        Utf8_SubstringInto(&held, s, length - 1, 5);
        Utf8_Replace(&held, s, s, "", true);
        // Source and needle are the same text, so its removal leaves an empty string and not null.
        EXPECT_STREQ(held, "");
        MemoryManager::Free(held);
    }
}

// Gives the builtin run a suite name of its own on top of the BuiltinTest fixture.
class Utf8StressBuiltins : public BuiltinTest {};

// Every string builtin, with the sample in each of its text arguments and
// positions around both ends, on texts that end exactly at their terminator.
TEST_F(Utf8StressBuiltins, EveryStringBuiltinStaysInsideTheText) {
    // The names are grouped by argument list, so that a loop below can pass the same arguments to
    // a whole group; a new builtin has to go where its arguments fit.
    const char* one_text[] = {"string",
                              "ord",
                              "string_length",
                              "string_byte_length",
                              "string_lower",
                              "string_upper",
                              "string_letters",
                              "string_digits",
                              "string_lettersdigits",
                              "string_hash_to_newline"};
    const char* text_and_position[] = {"string_byte_at", "string_char_at", "string_ord_at", "string_repeat"};
    const char* text_and_two_numbers[] = {"string_copy", "string_delete", "string_set_byte_at"};
    const char* two_texts[] = {"string_pos", "string_count"};
    const char* three_texts[] = {"string_replace", "string_replace_all"};

    for (const Sample& sample : StressSamples()) {
        SCOPED_TRACE(sample.name);
        const Value text = Value::Exact(sample.bytes);
        const Value plain = Value::Exact("a");
        const int32_t length = Utf8_Length(sample.bytes.c_str());
        // Positions count from 1, so -1 and 0 lie before the text and length + 1 and length + 5
        // behind it. Short samples repeat some values.
        const std::vector<int> positions = {-1, 0, 1, 2, length, length + 1, length + 5};

        // The results of these sweeps are ignored: the calls have to stay inside their texts and
        // raise no error, which the check of Errors() at the end covers.
        for (const char* name : one_text)
            Call(name, {text});
        // string_repeat takes a count where the others take a position, so it gets a fixed 2.
        for (const char* name : text_and_position)
            for (int p : positions)
                Call(name, {text, std::string(name) == "string_repeat" ? 2 : p});
        for (const char* name : text_and_two_numbers)
            for (int p : positions)
                for (int q : {-1, 0, 1, 3, 99})
                    Call(name, {text, p, q});
        for (const char* name : two_texts) {
            Call(name, {text, text});
            Call(name, {plain, text});
            Call(name, {text, plain});
        }
        for (const char* name : three_texts) {
            Call(name, {text, text, plain});
            Call(name, {text, plain, text});
            Call(name, {plain, text, text});
        }
        for (int p : positions) {
            Call("string_insert", {text, plain, p});
            Call("string_insert", {plain, text, p});
        }
        Call("string_format", {text, 4, 2});
        {
            // A text that is no number is a conversion error: captured here.
            ErrorCaptureScope quiet;
            Call("real", {text});
            // Clears what the failed conversion may have set, so that it does not carry over to
            // the calls that follow.
            g_CapturedError = false;
        }

        // The relations of the helper test once more, now through the builtins: the length agrees
        // with Utf8_Length, a full copy keeps the raw bytes, and a text is found in itself at
        // position 1.
        EXPECT_EQ(Call("string_length", {text}).Number(), length);
        EXPECT_EQ(Call("string_byte_length", {text}).Number(), static_cast<double>(sample.bytes.size()));
        EXPECT_EQ(Call("string_copy", {text, 1, length}).Text(), sample.bytes);
        EXPECT_EQ(Call("string_pos", {text, text}).Number(), 1);
        EXPECT_EQ(Call("ord", {text}).Number(), Utf8_FirstChar(sample.bytes.c_str()));
        Code_ScratchReset();
    }
    // One check for the whole pool: no position, however far outside, may raise an error.
    EXPECT_TRUE(Errors().empty());
}

} // namespace
