// The Runner's Base64 entry points: decoded length, the quiet stop at "=" or
// a character outside the alphabet, and the reserved terminating byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/runner/builtins/base64_text.h"

namespace {

TEST(Base64Text, DecodedLengthFromTheLastGroup) {
    const struct {
        const char* text;
        int32_t length;
    } cases[] = {
        {"", 0},         {"Zm9v", 3}, {"Zg==", 1}, {"Zm8=", 2}, {"Zm9vYg==", 4},
        {"Zm9vYmFy", 6}, {"ab", 1},   {"a", 0},    {"=abc", 3}, {"Zm9v\nYg", 5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Base64_DecodedLength(c.text), c.length) << c.text;
}

std::string Decode(const char* text, int32_t size, bool terminate) {
    std::vector<uint8_t> out(size_t(size) + 2, '#');
    Base64_Decode(text, size, out.data(), terminate);
    return std::string(out.begin(), out.end());
}

TEST(Base64Text, DecodeStopsQuietlyAndRespectsTheBlock) {
    const struct {
        const char* text;
        int32_t size;
        bool terminate;
        std::string expected; // the block and the two bytes after it
    } cases[] = {
        {"Zm9vYmFy", 8, false, std::string("foobar") + "####"},
        {"Zm9vYmFy", 4, true, std::string("foo") + '\0' + "##"}, // three data bytes, then the zero
        {"Zm9vYmFy", 4, false, std::string("foob") + "##"},      // four data bytes, no zero
        {"Zm9v", 4, true, std::string("foo") + '\0' + "##"},     // the zero takes the reserved byte
        {"Zg==", 4, true, std::string("f") + '\0' + "####"},
        {"Zm9v\nYmFy", 8, true, std::string("foo") + '\0' + "######"}, // a line break ends the input
        {"=Zm9v", 4, true, std::string(1, '\0') + "#####"},            // "=" first: nothing
        {"Zm9vY", 8, true, std::string("foo") + '\0' + "######"},      // a lone last character gives nothing
        {"Zm9v", 1, true, std::string(1, '\0') + "##"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Decode(c.text, c.size, c.terminate), c.expected) << c.text;
}

TEST(Base64Text, EveryLengthRoundTrips) {
    std::vector<uint8_t> bytes(64);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 37 + 11);
    for (size_t n = 0; n <= bytes.size(); ++n) {
        std::vector<char> text(Base64_EncodedLength(n) + 1);
        Base64_Encode(bytes.data(), n, text.data());
        ASSERT_EQ(Base64_DecodedLength(text.data()), int32_t(n));
        std::vector<uint8_t> back(n + 1, 0xEE);
        Base64_Decode(text.data(), int32_t(n + 1), back.data(), true);
        EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.begin() + n),
                  std::vector<uint8_t>(bytes.begin(), bytes.begin() + n));
        EXPECT_EQ(back[n], 0);
    }
}

} // namespace
