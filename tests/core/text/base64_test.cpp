/*
 * Checks Base64 text against known pairs, in both the string form and the form that writes into a
 * caller's block. Encoding and decoding are tested separately against fixed text first, then
 * against each other over all byte values, so a matching error in both directions can't hide.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/text/base64.h"

namespace {

struct Vector {
    const char* plain;
    const char* encoded;
};

// The test vectors of RFC 4648 section 10.
constexpr Vector kRfcVectors[] = {
    {"", ""},
    {"f", "Zg=="},
    {"fo", "Zm8="},
    {"foo", "Zm9v"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
};

TEST(Base64, RfcVectorsEncodeAndDecode) {
    for (const auto& v : kRfcVectors) {
        std::string plain = v.plain;
        EXPECT_EQ(Base64_Encode(plain.data(), plain.size()), v.encoded) << plain;
        const std::vector<uint8_t> back = Base64_Decode(v.encoded);
        EXPECT_EQ(std::string(back.begin(), back.end()), plain);
    }
}

TEST(Base64, BlockFormEndsInZeroWithinTheDocumentedSize) {
    const uint8_t bytes[] = {0x00, 0xFF, 0x10, 0x80, 0x7F};
    // For 5 bytes this gives 20 / 3 + 4 = 10 characters, enough for 8 encoded ones and the final
    // zero. The '#' filling means the zero must come from the encoder.
    std::vector<char> block(4 * sizeof bytes / 3 + 4, '#');
    Base64_Encode(bytes, sizeof bytes, block.data());
    EXPECT_STREQ(block.data(), "AP8QgH8=");
    EXPECT_EQ(Base64_EncodedLength(sizeof bytes), 8u);
}

TEST(Base64, AllByteValuesRoundTrip) {
    std::vector<uint8_t> bytes(256);
    for (int i = 0; i < 256; ++i)
        bytes[i] = static_cast<uint8_t>(i);
    // These lengths leave 1, 2, 0, 0 and 1 bytes after the last full group of three, so each
    // padding form occurs.
    for (size_t len : {size_t{1}, size_t{2}, size_t{3}, size_t{255}, size_t{256}}) {
        std::string text = Base64_Encode(bytes.data(), len);
        EXPECT_EQ(text.size(), Base64_EncodedLength(len));
        EXPECT_EQ(Base64_Decode(text), std::vector<uint8_t>(bytes.begin(), bytes.begin() + len));
    }
}

// The input ends at the first "=" or character outside the alphabet, and a
// lone last character carries no byte; what came before is decoded.
TEST(Base64, DecodingStopsAtTheFirstCharacterOutsideTheAlphabet) {
    const struct {
        std::string text;
        std::string bytes;
        size_t read; // characters taken
    } cases[] = {
        {"Zm9vYmFy\n", "foobar", 8},
        {"Zm9vYmFy\r\n", "foobar", 8},
        {"Zm9v YmFy", "foo", 4},
        {"Zm-_", "f", 2},
        {"QUJD!", "ABC", 4},
        {"Zm8=garbage!", "fo", 3},
        {"=Zm9v", "", 0},
        {"Z", "", 1},
        {"Zm9vY", "foo", 5},
        {"Zm9vYg==\n", "foob", 6},
        {"\xC3\xA9", "", 0},
        {std::string("Zm\0v", 4), "f", 2},
    };
    for (const auto& c : cases) {
        // A start value that no case expects shows that the count is written even when it is 0.
        size_t read = 99;
        const std::vector<uint8_t> back = Base64_Decode(c.text, &read);
        EXPECT_EQ(std::string(back.begin(), back.end()), c.bytes) << c.text;
        EXPECT_EQ(read, c.read) << c.text;
    }

    uint8_t small[2] = {0, 0};
    // The output size limits decoding: the text holds six bytes, but only two are stored and
    // counted.
    EXPECT_EQ(Base64_Decode("Zm9vYmFy", sizeof small, small), 2u);
    EXPECT_EQ(small[0], 'f');
    EXPECT_EQ(small[1], 'o');
}

} // namespace
