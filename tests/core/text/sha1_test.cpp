/*
 * Checks the SHA-1 routines against known digests and against the state they leave in their
 * context. The digest tests go through one helper, which resets a context, feeds the message in
 * chunks, finishes it and turns the 20 bytes into hex. The last two tests drive the context
 * directly, because they look at its hash, block index and corrupted flag.
 */
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/text/sha1.h"
#include "tests/core/support/digest_test_util.h"

namespace {

// Chunking restarts with every repeat: 64 bytes at chunk 7 go in as nine calls of 7 and one of 1.
// Empty data makes no input call. The chunk must not be 0, or the inner loop would never advance.
std::string Sha1Hex(const std::string& data, int repeat, size_t chunk) {
    SHA1Context ctx;
    SHA1_Reset(&ctx);
    for (int r = 0; r < repeat; ++r)
        for (size_t i = 0; i < data.size(); i += chunk)
            SHA1_Input(&ctx, data.data() + i, std::min(chunk, data.size() - i));
    if (!SHA1_Result(&ctx)) return "corrupted";
    uint8_t digest[20];
    SHA1_Digest(&ctx, digest);
    return DigestHex(digest, 20);
}

// The four tests of RFC 3174 plus the empty message, each fed whole and in
// pieces that straddle block boundaries.
TEST(Sha1, Rfc3174Tests) {
    struct Case {
        std::string data;
        int repeat;
        const char* expected;
    };
    const Case cases[] = {
        {"", 1, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", 1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1,
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {"a", 1000000, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        {"0123456701234567012345670123456701234567012345670123456701234567", 10,
         "dea356a2cddd90c7a7ecedc5ebb563934f460452"},
    };
    for (const auto& c : cases) {
        for (size_t chunk : {size_t(1), size_t(7), size_t(64), size_t(1000)}) {
            // The repeated message is one byte long, so every chunk size would make the same
            // calls; one pass is enough.
            if (c.repeat > 1000 && chunk != 1000) continue;
            EXPECT_EQ(Sha1Hex(c.data, c.repeat, chunk), c.expected)
                << "message of " << c.data.size() << " bytes x" << c.repeat << ", chunk " << chunk;
        }
    }
}

// Messages whose padding does or does not spill into an extra block.
TEST(Sha1, PaddingBoundaries) {
    // Padding adds at least one marker byte and an 8-byte length: 55 + 1 + 8 fills a 64-byte block
    // exactly, while 56 needs a second block.
    const struct {
        size_t length;
        const char* expected;
    } cases[] = {
        {55, "c1c8bbdc22796e28c0e15163d20899b65621d65a"},
        {56, "c2db330f6083854c99d4b5bfb6e8f29f201be699"},
        {64, "0098ba824b5c16427bd7a1122a5a442a25ec644d"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Sha1Hex(std::string(c.length, 'a'), 1, 64), c.expected) << c.length << " bytes";
}

TEST(Sha1, SecondResultKeepsHashAndLateInputCorrupts) {
    SHA1Context ctx;
    SHA1_Reset(&ctx);
    SHA1_Input(&ctx, "abc", 3);
    ASSERT_TRUE(SHA1_Result(&ctx));
    // The hash is kept aside so that later calls can be shown to leave it alone, even the input
    // that corrupts the context.
    uint32_t first[5];
    std::memcpy(first, ctx.hash, sizeof first);

    EXPECT_TRUE(SHA1_Result(&ctx));
    EXPECT_EQ(std::memcmp(first, ctx.hash, sizeof first), 0);

    SHA1_Input(&ctx, "d", 0); // a zero length is not input
    EXPECT_TRUE(SHA1_Result(&ctx));
    SHA1_Input(&ctx, "d", 1);
    EXPECT_FALSE(SHA1_Result(&ctx));
    EXPECT_EQ(std::memcmp(first, ctx.hash, sizeof first), 0);

    SHA1_Reset(&ctx); // a reset recovers the context
    EXPECT_TRUE(SHA1_Result(&ctx));
}

TEST(Sha1, LengthOverflowCorruptsAndStopsFeeding) {
    SHA1Context ctx;
    SHA1_Reset(&ctx);
    ctx.length_high = 0xFFFFFFFFu;
    ctx.length_low = 0xFFFFFFF0u; // room for two more bytes
    SHA1_Input(&ctx, "abcd", 4);
    EXPECT_EQ(ctx.corrupted, 1);
    EXPECT_EQ(ctx.block_index, 2) << "feeding must stop at the overflowing byte";
    EXPECT_FALSE(SHA1_Result(&ctx));
}

} // namespace
