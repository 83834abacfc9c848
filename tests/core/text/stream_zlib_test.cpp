#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "engine/core/system/console.h"
#include "engine/core/text/stream.h"
#include "tests/core/support/stream_contents.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Text that compresses well, then noise that does not, so both the input and
// the output run over several 16384-byte steps.
Bytes SampleData(size_t text_bytes, size_t noise_bytes) {
    Bytes data;
    const std::string line = "the quick brown fox jumps over the lazy dog 0123456789\n";
    while (data.size() < text_bytes)
        data.insert(data.end(), line.begin(), line.end());
    data.resize(text_bytes);
    uint32_t x = 12345;
    for (size_t i = 0; i < noise_bytes; ++i) {
        x = x * 1664525u + 1013904223u;
        data.push_back(uint8_t(x >> 24));
    }
    return data;
}

Bytes Compress(const Bytes& data) {
    uLongf size = compressBound(uLong(data.size()));
    Bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, data.data(), uLong(data.size()), 9), Z_OK);
    out.resize(size);
    return out;
}

// A source stream holding a block as the engine stores it (a little-endian
// length, then the data) between prefix and suffix bytes, positioned at the
// block. The stream reads a heap array of exactly its size, so any read past
// the end is caught by the address sanitiser.
struct Container {
    Bytes bytes;
    CStream stream;

    Container(const Bytes& zdata, uint32_t stored_length, const std::string& prefix = "",
              const std::string& suffix = "") {
        bytes.assign(prefix.begin(), prefix.end());
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(stored_length >> (8 * i)));
        bytes.insert(bytes.end(), zdata.begin(), zdata.end());
        bytes.insert(bytes.end(), suffix.begin(), suffix.end());
        bytes.shrink_to_fit();
        stream.SetExternal(true);
        stream.SetMemory(bytes.data(), bytes.size());
        stream.SetPosition(prefix.size());
    }
    CStream* get() { return &stream; }
    CStream* operator->() { return &stream; }
};

// Captures what the debug console prints while a test runs.
class DebugCapture {
  public:
    DebugCapture() : saved_(g_DebugConsole) { g_DebugConsole = &capture_; }
    ~DebugCapture() { g_DebugConsole = saved_; }
    std::string Text() const { return std::string(capture_.Text(), capture_.Length()); }

  private:
    tagIConsole* saved_;
    TErrStreamConsole capture_;
};

TEST(ZDecompressStream, RoundTripsDataOverSeveralSteps) {
    for (const Bytes& plain : {SampleData(100, 0), SampleData(200000, 40000), Bytes{}}) {
        const Bytes z = Compress(plain);
        Container source(z, uint32_t(z.size()), "head", "tail");
        DebugCapture console;
        std::unique_ptr<CStream> out(ZDecompressStream(source.get()));
        ASSERT_NE(out, nullptr) << plain.size() << " bytes";
        EXPECT_EQ(StreamContents(*out), plain);
        EXPECT_EQ(out->GetPosition(), 0u);
        EXPECT_FALSE(out->IsExternal());
        EXPECT_EQ(source->GetPosition(), 4 + 4 + z.size()) << "the source moves past the block";
        EXPECT_EQ(console.Text(),
                  "ZDecompressStream " + std::to_string(z.size()) + "\nDone ZDecompressStream\n");
    }
}

TEST(ZDecompressStream, TruncatedDataFails) {
    const Bytes z = Compress(SampleData(60000, 30000));
    for (size_t cut :
         {size_t(0), size_t(1), size_t(2), size_t(10), z.size() / 2, z.size() - 4, z.size() - 1}) {
        const Bytes part(z.begin(), z.begin() + cut);
        // The stored length matches the truncated data...
        Container honest(part, uint32_t(part.size()));
        EXPECT_EQ(std::unique_ptr<CStream>(ZDecompressStream(honest.get())), nullptr) << "cut at " << cut;
        // ...or claims the full length while the source ends early.
        Container lying(part, uint32_t(z.size()));
        EXPECT_EQ(std::unique_ptr<CStream>(ZDecompressStream(lying.get())), nullptr) << "cut at " << cut;
        EXPECT_EQ(lying->GetPosition64(), lying->GetSize64()) << "the source ends where its bytes end";
    }
}

TEST(ZDecompressStream, CorruptDataFailsAndPrintsOnlyTheStartLine) {
    const Bytes z = Compress(SampleData(30000, 5000));
    const size_t places[] = {0, 1, z.size() / 3, z.size() - 2}; // header, flags, deflate body, checksum
    for (size_t at : places) {
        Bytes bad = z;
        bad[at] ^= 0x5A;
        Container source(bad, uint32_t(bad.size()));
        DebugCapture console;
        EXPECT_EQ(std::unique_ptr<CStream>(ZDecompressStream(source.get())), nullptr) << "byte " << at;
        EXPECT_EQ(console.Text(), "ZDecompressStream " + std::to_string(bad.size()) + "\n");
    }
}

TEST(ZDecompressStream, DictionaryRequestEmptyLengthAndNoDataFail) {
    // Data compressed against a preset dictionary asks for it when inflated.
    const std::string dict = "shared dictionary text";
    const std::string text = "shared dictionary text, used twice: shared dictionary text";
    z_stream zs{};
    ASSERT_EQ(deflateInit(&zs, 9), Z_OK);
    ASSERT_EQ(deflateSetDictionary(&zs, reinterpret_cast<const Bytef*>(dict.data()), uInt(dict.size())),
              Z_OK);
    Bytes z(256);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    zs.avail_in = uInt(text.size());
    zs.next_out = z.data();
    zs.avail_out = uInt(z.size());
    ASSERT_EQ(deflate(&zs, Z_FINISH), Z_STREAM_END);
    z.resize(zs.total_out);
    deflateEnd(&zs);
    Container with_dict(z, uint32_t(z.size()));
    EXPECT_EQ(std::unique_ptr<CStream>(ZDecompressStream(with_dict.get())), nullptr);

    // A stored length of 0 holds no compressed data.
    const Bytes good = Compress(SampleData(100, 0));
    Container zero(good, 0);
    EXPECT_EQ(std::unique_ptr<CStream>(ZDecompressStream(zero.get())), nullptr);

    CStream empty;
    EXPECT_EQ(ZDecompressStream(&empty), nullptr);
    EXPECT_EQ(ZDecompressStream(nullptr), nullptr);
}

TEST(ZDecompressStream, TrailingBytesAfterTheStreamEndAreIgnored) {
    const Bytes plain = SampleData(5000, 100);
    Bytes z = Compress(plain);
    z.insert(z.end(), {1, 2, 3, 4, 5});
    Container source(z, uint32_t(z.size()), "", "next");
    std::unique_ptr<CStream> out(ZDecompressStream(source.get()));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(StreamContents(*out), plain);
    EXPECT_EQ(source->GetPosition(), 4 + z.size());
}

} // namespace
