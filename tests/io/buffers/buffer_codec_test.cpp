// Whole-range operations: digests against the published vectors, Base64,
// zlib, and the limit on what decompression may produce.
#include <zlib.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "engine/io/buffers/buffer.h"
#include "tests/io/support/io_test_support.h"

using io_test::Val;

namespace {

class BufferCodecTest : public ::testing::Test {
  protected:
    io_test::Recorder recorder;
    BufferLimits saved_limits = g_BufferLimits;
    void TearDown() override { g_BufferLimits = saved_limits; }

    static IBuffer* Holding(const std::string& bytes, int32_t kind = kBufferFixed) {
        auto* b = new IBuffer(int32_t(bytes.size()), kind, 1);
        b->WriteBytes(bytes.data(), 1, int64_t(bytes.size()));
        return b;
    }
};

TEST_F(BufferCodecTest, DigestsMatchThePublishedVectors) {
    const struct {
        std::string text;
        const char* md5;
        const char* sha1;
    } rows[] = {
        {"abc", "900150983cd24fb0d6963f7d28e17f72", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0", "c12252ceda8be8994d5fa0290a47231c1d16aae3"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "8215ef0796a20bcaaae116d3876c664a",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a", "50abf5706a150990a08b2c5ea40fa0e585554732"},
    };
    for (const auto& row : rows) {
        std::unique_ptr<IBuffer> b(Holding(row.text));
        Val md5, sha1;
        b->MD5(&md5.v, 0, -1);
        b->SHA1(&sha1.v, 0, -1);
        EXPECT_EQ(md5.Text(), row.md5) << row.text;
        EXPECT_EQ(sha1.Text(), row.sha1) << row.text;
    }
    // A range inside a larger buffer: "abc" at offset 2.
    std::unique_ptr<IBuffer> inner(Holding("xxabcyy"));
    Val range;
    inner->SHA1(&range.v, 2, 3);
    EXPECT_EQ(range.Text(), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // A million "a" from a one-byte wrap buffer run round a million times.
    std::unique_ptr<IBuffer> ring(Holding("a", kBufferWrap));
    Val million_md5, million_sha1;
    ring->MD5(&million_md5.v, 0, 1000000);
    ring->SHA1(&million_sha1.v, 0, 1000000);
    EXPECT_EQ(million_md5.Text(), "7707d6ae4e027c70eea2a935c2296f21");
    EXPECT_EQ(million_sha1.Text(), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    // The check value of CRC-32, in the engine's form without the final
    // inversion.
    std::unique_ptr<IBuffer> digits(Holding("123456789"));
    EXPECT_EQ(digits->CRC32(0, -1), ~0xCBF43926u);
    // An empty buffer: SHA-1 of no bytes, MD5 leaves the result as it was.
    IBuffer empty(0, kBufferFixed, 1);
    Val none = Val::Str("unchanged"), nothing;
    empty.MD5(&none.v, 0, -1);
    empty.SHA1(&nothing.v, 0, -1);
    EXPECT_EQ(none.Text(), "unchanged");
    EXPECT_EQ(nothing.Text(), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST_F(BufferCodecTest, Base64CoversTheUsedPartAndDecodesAtAnOffset) {
    const char* rows[][2] = {{"f", "Zg=="},        {"fo", "Zm8="},        {"foo", "Zm9v"},
                             {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
    for (const auto& row : rows) {
        IBuffer b(16, kBufferFixed, 1); // only the used part counts
        b.WriteBytes(row[0], 1, int64_t(std::strlen(row[0])));
        Val text;
        b.Base64Encode(&text.v, 0, -1);
        EXPECT_EQ(text.Text(), row[1]);
        IBuffer back(0, kBufferGrow, 1);
        ASSERT_TRUE(back.Base64Decode(row[1], 2, -1));
        EXPECT_EQ(back.Size(), int32_t(std::strlen(row[0])) + 2);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(back.Data()) + 2, std::strlen(row[0])), row[0]);
    }
    IBuffer refused(4, kBufferFixed, 1);
    EXPECT_FALSE(refused.Base64Decode("", 0, -1));
    EXPECT_FALSE(refused.Base64Decode("**==", 0, -1));
}

TEST_F(BufferCodecTest, CompressedRangesInflateBackAndDamagedStreamsFail) {
    std::string text;
    for (int i = 0; i < 500; ++i)
        text += "line " + std::to_string(i) + "\n";
    std::unique_ptr<IBuffer> source(Holding(text));
    std::vector<uint8_t> packed;
    ASSERT_TRUE(source->Compress(5, 1000, &packed));
    EXPECT_EQ(packed[0], 0x78); // a zlib header
    IBuffer stream(packed.data(), int32_t(packed.size()), kBufferFixed, 1, false);
    stream.SetUsedSize(int32_t(packed.size()));
    std::vector<uint8_t> unpacked;
    ASSERT_TRUE(stream.Decompress(&unpacked));
    EXPECT_EQ(std::string(unpacked.begin(), unpacked.end()), text.substr(5, 1000));

    // Every cut of the stream and a flipped byte are refused.
    for (size_t cut = 0; cut < packed.size(); ++cut) {
        IBuffer part(packed.data(), int32_t(cut), kBufferFixed, 1, false);
        part.SetUsedSize(int32_t(cut));
        EXPECT_FALSE(part.Decompress(&unpacked)) << cut;
    }
    std::vector<uint8_t> flipped = packed;
    flipped[flipped.size() / 2] ^= 0x55;
    flipped.back() ^= 0x01; // the checksum too, so the damage cannot pass unseen
    IBuffer bad(flipped.data(), int32_t(flipped.size()), kBufferFixed, 1, false);
    bad.SetUsedSize(int32_t(flipped.size()));
    EXPECT_FALSE(bad.Decompress(&unpacked));

    IBuffer empty(8, kBufferFixed, 1);
    EXPECT_FALSE(empty.Compress(0, -1, &packed)); // nothing used: nothing to compress
}

TEST_F(BufferCodecTest, DecompressionRefusesOutputBeyondTheLimit) {
    // Four megabytes of zeros pack into a few kilobytes.
    const std::string zeros(4 << 20, '\0');
    uLongf length = compressBound(uLong(zeros.size()));
    std::vector<uint8_t> bomb(length);
    ASSERT_EQ(
        compress2(bomb.data(), &length, reinterpret_cast<const Bytef*>(zeros.data()), uLong(zeros.size()), 9),
        Z_OK);
    bomb.resize(length);
    IBuffer stream(bomb.data(), int32_t(bomb.size()), kBufferFixed, 1, false);
    stream.SetUsedSize(int32_t(bomb.size()));

    g_BufferLimits.decompress_cap = 1 << 20;
    std::vector<uint8_t> out;
    EXPECT_FALSE(stream.Decompress(&out));
    EXPECT_TRUE(out.empty());
    EXPECT_NE(recorder.Debug().find("inflate failed"), std::string::npos);

    g_BufferLimits.decompress_cap = 4 << 20; // exactly fits
    ASSERT_TRUE(stream.Decompress(&out));
    EXPECT_EQ(out.size(), zeros.size());
}

} // namespace
