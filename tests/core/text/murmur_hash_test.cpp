/*
 * Checks the 32-bit MurmurHash3 against fixed results, then that the address of the input does not
 * matter, and last that the string hash is the same function with seed 0. The known answers come
 * first in importance: the other tests mostly compare one call with another and would miss an
 * error common to both.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/text/murmur_hash.h"

namespace {

struct MurmurCase {
    // A std::string carries its own length, so inputs made of zero bytes keep their full size.
    std::string bytes;
    uint32_t seed;
    uint32_t expected;
};

// Published reference vectors: every tail length (0..3 trailing bytes), zero
// bytes, high bytes, multi-block inputs and non-zero seeds.
TEST(MurmurHash3, KnownAnswers) {
    // One zero byte with seed 0 equals the empty input with seed 1: the zero byte leaves the state
    // at 0, mixing in length 1 makes it 1, and the final mixing starts from the same value.
    const MurmurCase cases[] = {
        {"", 0, 0x00000000u},
        {"", 1, 0x514E28B7u},
        {"", 0xFFFFFFFFu, 0x81F16F39u},
        {std::string("\0\0\0\0", 4), 0, 0x2362F9DEu},
        {std::string("\0\0\0", 3), 0, 0x85F0B427u},
        {std::string("\0\0", 2), 0, 0x30F4C306u},
        {std::string("\0", 1), 0, 0x514E28B7u},
        {"\xFF\xFF\xFF\xFF", 0, 0x76293B50u},
        {"\x21\x43\x65\x87", 0, 0xF55B516Bu},
        {"\x21\x43\x65\x87", 0x5082EDEEu, 0x2362F9DEu},
        {"\x21\x43\x65", 0, 0x7E4A8634u},
        {"\x21\x43", 0, 0xA0F7B07Au},
        {"\x21", 0, 0x72661CF4u},
        {"aaaa", 0x9747B28Cu, 0x5A97808Au},
        {"aaa", 0x9747B28Cu, 0x283E0130u},
        {"aa", 0x9747B28Cu, 0x5D211726u},
        {"a", 0x9747B28Cu, 0x7FA09EA6u},
        {"abcd", 0x9747B28Cu, 0xF0478627u},
        {"abc", 0x9747B28Cu, 0xC84A62DDu},
        {"ab", 0x9747B28Cu, 0x74875592u},
        {"Hello, world!", 0x9747B28Cu, 0x24884CBAu},
        {"The quick brown fox jumps over the lazy dog", 0x9747B28Cu, 0x2FA826CDu},
        {"The quick brown fox jumps over the lazy dog", 0, 0x2E4FF723u},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MurmurHash3_x86_32(c.bytes.data(), int(c.bytes.size()), c.seed), c.expected)
            << "input of " << c.bytes.size() << " bytes, seed " << c.seed;
    }
}

TEST(MurmurHash3, UnalignedInputHashesAsAligned) {
    alignas(8) char buffer[64];
    const char* text = "unaligned blocks must read bytes, not words";
    const int len = int(std::strlen(text));
    // The aligned buffer plus 1 gives an odd address, so no 4-byte block starts on a word
    // boundary. The 43 bytes make ten blocks and a tail of three.
    std::memcpy(buffer + 1, text, len);
    EXPECT_EQ(MurmurHash3_x86_32(buffer + 1, len, 7), MurmurHash3_x86_32(text, len, 7));
}

TEST(StringHash, IsSeedZeroMurmurOverTheTextBytes) {
    EXPECT_EQ(String_Hash(""), 0u);
    // Null is treated as empty text, and with seed 0 that hashes to 0.
    EXPECT_EQ(String_Hash(nullptr), 0u);
    EXPECT_EQ(String_Hash("The quick brown fox jumps over the lazy dog"), 0x2E4FF723u);
    // Bytes after an embedded terminator are not part of the text.
    EXPECT_EQ(String_Hash("ab\0cd"), MurmurHash3_x86_32("ab", 2, 0));
}

} // namespace
