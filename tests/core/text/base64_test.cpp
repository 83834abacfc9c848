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
        std::vector<uint8_t> back;
        ASSERT_TRUE(Base64_Decode(v.encoded, back)) << v.encoded;
        EXPECT_EQ(std::string(back.begin(), back.end()), plain);
    }
}

TEST(Base64, BlockFormEndsInZeroWithinTheDocumentedSize) {
    const uint8_t bytes[] = {0x00, 0xFF, 0x10, 0x80, 0x7F};
    std::vector<char> block(4 * sizeof bytes / 3 + 4, '#');
    Base64_Encode(bytes, sizeof bytes, block.data());
    EXPECT_STREQ(block.data(), "AP8QgH8=");
    EXPECT_EQ(Base64_EncodedLength(sizeof bytes), 8u);
}

TEST(Base64, AllByteValuesRoundTrip) {
    std::vector<uint8_t> bytes(256);
    for (int i = 0; i < 256; ++i)
        bytes[i] = static_cast<uint8_t>(i);
    for (size_t len : {size_t{1}, size_t{2}, size_t{3}, size_t{255}, size_t{256}}) {
        std::string text = Base64_Encode(bytes.data(), len);
        EXPECT_EQ(text.size(), Base64_EncodedLength(len));
        std::vector<uint8_t> back;
        ASSERT_TRUE(Base64_Decode(text, back));
        EXPECT_EQ(back, std::vector<uint8_t>(bytes.begin(), bytes.begin() + len));
    }
}

TEST(Base64, DecodeStopsAtPaddingAndRespectsCapacity) {
    std::vector<uint8_t> back;
    ASSERT_TRUE(Base64_Decode("Zm8=garbage!", back)); // everything after "=" is ignored
    EXPECT_EQ(std::string(back.begin(), back.end()), "fo");

    uint8_t small[2] = {0, 0};
    EXPECT_EQ(Base64_Decode("Zm9vYmFy", sizeof small, small), 2);
    EXPECT_EQ(small[0], 'f');
    EXPECT_EQ(small[1], 'o');
}

TEST(Base64, DamagedTextIsRefused) {
    std::vector<uint8_t> back;
    for (const char* bad : {"Zm9v!", "Zm 9v", "Z", "Zm9vY", "\xC3\xA9"}) {
        EXPECT_FALSE(Base64_Decode(bad, back)) << bad;
        EXPECT_TRUE(back.empty());
    }
}

} // namespace
