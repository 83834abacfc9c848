/*
 * Checks MD5 digests against known hex values through the Init, Update, Final sequence. The same
 * data is fed in pieces of several sizes, since the digest must depend on the bytes alone and not
 * on how the calls divide them.
 */
#include <string>

#include <gtest/gtest.h>

#include "engine/core/text/md5.h"
#include "tests/core/support/digest_test_util.h"

namespace {

// The chunk must be above zero or the loop would not advance. Empty data skips Update entirely and
// tests Init followed by Final.
std::string Md5Hex(const std::string& data, size_t chunk) {
    MD5Context ctx;
    MD5_Init(&ctx);
    for (size_t i = 0; i < data.size(); i += chunk)
        MD5_Update(&ctx, data.data() + i, std::min(chunk, data.size() - i));
    MD5_Final(&ctx);
    return DigestHex(ctx.digest, 16);
}

// The RFC 1321 test suite, plus lengths around the padding boundary; each fed
// whole and in pieces that straddle block boundaries.
TEST(Md5, Rfc1321SuiteAndPaddingBoundaries) {
    const struct {
        std::string data;
        const char* expected;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
        {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
        {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
    };
    // Padding adds at least 9 bytes, so 55 bytes still fill one 64-byte block and 56 need a
    // second. With pieces of 13, the fifth covers bytes 52 to 64 and crosses the block edge.
    for (const auto& c : cases)
        for (size_t chunk : {size_t(1), size_t(13), size_t(64), size_t(4096)})
            EXPECT_EQ(Md5Hex(c.data, chunk), c.expected) << c.data.size() << " bytes, chunk " << chunk;
}

TEST(Md5, InitRestartsAUsedContext) {
    MD5Context ctx;
    MD5_Init(&ctx);
    MD5_Update(&ctx, "garbage", 7);
    MD5_Final(&ctx);
    MD5_Init(&ctx);
    MD5_Update(&ctx, "abc", 3);
    MD5_Final(&ctx);
    EXPECT_EQ(DigestHex(ctx.digest, 16), "900150983cd24fb0d6963f7d28e17f72");
}

} // namespace
