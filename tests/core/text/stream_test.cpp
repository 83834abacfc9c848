/*
 * Tests a growable byte stream with a read and write position, from typed values and strings to
 * hex text, seeking, copying, byte conversion and file loading. A stream either owns its buffer or
 * works on an external one, and many tests check which state it is in, since that decides whether
 * a write lands in someone else's bytes and who releases the block. Most tests write, move the
 * position back and read, because both directions share that one position. The file tests replace
 * global hooks, so they run in a fixture that puts them back.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/memory/memory_manager.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/text/stream.h"
#include "tests/core/support/stream_contents.h"

namespace {

// A text block handed out by the stream, released when the test is done.
struct Text {
    // Null until a call hands out a block, so str() can tell no text from an empty one. The
    // destructor also runs with null, for instance after reading an empty string.
    char* p = nullptr;
    ~Text() { MemoryManager::Free(p); }
    std::string str() const { return p ? std::string(p) : std::string("<null>"); }
};

TEST(CStream, NewStreamHasClearedBufferOrNone) {
    CStream empty;
    EXPECT_EQ(empty.GetMemory(), nullptr);
    EXPECT_EQ(empty.GetSize(), 0u);
    CStream sized(8);
    EXPECT_EQ(StreamContents(sized), std::vector<uint8_t>(8, 0));
    EXPECT_EQ(sized.GetPosition(), 0u);
}

TEST(CStream, TypedWritesAreLittleEndianAndReadBack) {
    CStream s;
    s.WriteInteger(0x11223344u);
    EXPECT_EQ(s.GetSize(), 4u);
    EXPECT_EQ(StreamContents(s), (std::vector<uint8_t>{0x44, 0x33, 0x22, 0x11}));

    s.WriteInt64(0x0102030405060708ull);
    s.WriteDouble(-2.5);
    // The three writes take 4 + 8 + 8 bytes. The 64-bit value covers bytes 4 to 11, lowest byte
    // first, so byte 4 is 0x08 and byte 11 is 0x01.
    EXPECT_EQ(s.GetPosition(), 20u);
    EXPECT_EQ(s.GetMemory()[4], 0x08);
    EXPECT_EQ(s.GetMemory()[11], 0x01);

    s.SetPosition(0);
    EXPECT_EQ(s.ReadInteger(), 0x11223344u);
    EXPECT_EQ(s.ReadInt64(), 0x0102030405060708ull);
    EXPECT_EQ(s.ReadDouble(), -2.5);
}

TEST(CStream, ReadsAtOrPastTheEndGiveZeroAndDoNotMove) {
    CStream s;
    s.WriteInteger(7); // size 4, position 4
    EXPECT_EQ(s.ReadInteger(), 0u);
    EXPECT_EQ(s.ReadInt64(), 0u);
    EXPECT_EQ(s.ReadDouble(), 0.0);
    EXPECT_EQ(s.GetPosition(), 4u);

    s.SetPosition(100);
    // Filled with 9s so that a read which wrongly stored anything, even zeros, would show.
    uint8_t out[4] = {9, 9, 9, 9};
    EXPECT_EQ(s.Read(out, 4), 0);
    EXPECT_EQ(out[0], 9);
    EXPECT_EQ(s.ReadInteger(), 0u);
    EXPECT_EQ(s.GetPosition(), 100u);
}

// The streams below read the first bytes of a larger array: bytes past a
// stream's size are non-zero, so reading them would show in the results.
TEST(CStream, TypedReadRunningPastTheEndReadsOnlyWhatIsThere) {
    uint8_t bytes[8] = {1, 2, 3, 4, 0xAA, 0xBB, 0xCC, 0xDD};
    CStream s;
    s.SetExternal(true);
    s.SetMemory(bytes, 6);
    s.SetPosition(4);
    // Two bytes remain at position 4, AA and BB; the missing upper bytes count as zero, giving
    // 0x0000BBAA. The position stops at the size, 6, not at 4 + 4.
    EXPECT_EQ(s.ReadInteger(), 0xBBAAu);
    EXPECT_EQ(s.GetPosition(), 6u);
    s.SetPosition(2);
    EXPECT_EQ(s.ReadInt64(), 0xBBAA0403ull);
    EXPECT_EQ(s.GetPosition(), 6u);
}

TEST(CStream, ReadCutsToWhatRemainsAndRejectsBadArguments) {
    CStream s;
    s.Write("abcdef", 6);
    s.SetPosition(4);
    // Zeroed, so the two bytes read below are followed by a terminator and compare as "ef".
    char out[8] = {};
    EXPECT_EQ(s.Read(nullptr, 2), 0);
    EXPECT_EQ(s.Read(out, 0), 0);
    EXPECT_EQ(s.Read(out, -3), 0);
    EXPECT_EQ(s.GetPosition(), 4u);
    EXPECT_EQ(s.Read(out, 8), 2);
    EXPECT_STREQ(out, "ef");
    EXPECT_EQ(s.GetPosition(), 6u);
}

TEST(CStream, WritesGrowByDoublingOrToTheNeededSize) {
    CStream s;
    EXPECT_EQ(s.Write(nullptr, 3), 0);
    EXPECT_EQ(s.Write("x", 0), 0);
    EXPECT_EQ(s.GetSize(), 0u);

    // A full stream doubles, unless that is still too small. At size 8 and position 5, writing 20
    // bytes needs 25, more than 16, so the size becomes exactly 25. The next byte needs 26 and
    // doubles it to 50. The size is therefore the capacity, and the position tells how much was
    // written.
    const struct {
        int64_t n;
        uint32_t size_after;
    } steps[] = {{1, 1}, {1, 2}, {1, 4}, {1, 4}, {1, 8}, {20, 25}, {1, 50}};
    for (const auto& step : steps) {
        EXPECT_EQ(s.Write("abcdefghijklmnopqrstuvwxyz", step.n), step.n);
        EXPECT_EQ(s.GetSize(), step.size_after) << "after writing " << step.n;
    }
    EXPECT_EQ(s.GetPosition(), 26u);
}

TEST(CStream, WritePastTheEndLeavesAZeroGap) {
    CStream s;
    s.Write("ab", 2);
    s.SetPosition(6);
    s.Write("cd", 2);
    // Doubling 2 gives 4, too small for position 6 plus 2 bytes, so the stream grows to 8. Bytes 2
    // to 5 were not written and must read as zero, not as leftover heap contents.
    EXPECT_EQ(s.GetSize(), 8u);
    EXPECT_EQ(StreamContents(s), (std::vector<uint8_t>{'a', 'b', 0, 0, 0, 0, 'c', 'd'}));
}

TEST(CStream, WriteOfItsOwnBytesSurvivesGrowth) {
    CStream s;
    s.Write("0123456789", 10); // size 10, full
    // The source pointer lies inside the buffer that this write has to enlarge. The bytes "23456"
    // must be copied while the old block is still valid, or its address must be worked out again
    // after growth.
    EXPECT_EQ(s.Write(s.GetMemory() + 2, 5), 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s.GetMemory()), 15), "012345678923456");
}

TEST(CStream, StringsRoundTripWithALengthPrefix) {
    CStream s;
    s.WriteString("hi");
    s.WriteString(nullptr);
    s.WriteString("");
    // "hi" takes a 4-byte count and 2 characters, with no terminator stored. Null and "" each
    // write just a zero count: 6 + 4 + 4 = 14. Read back, both give no block, so the difference
    // between them is lost.
    EXPECT_EQ(s.GetPosition(), 14u);
    EXPECT_EQ(s.GetMemory()[0], 2);
    s.SetPosition(0);

    Text a, b, c, d;
    s.ReadString(&a.p);
    EXPECT_EQ(a.str(), "hi");
    s.ReadString(&b.p);
    EXPECT_EQ(b.p, nullptr);
    s.ReadString(&c.p);
    EXPECT_EQ(c.p, nullptr);
    s.ReadString(&d.p); // nothing left
    EXPECT_EQ(d.p, nullptr);
}

TEST(CStream, DamagedStringCountReadsOnlyWhatRemains) {
    uint8_t bytes[] = {0xFF, 0xFF, 0xFF, 0xFF, 'a', 'b', 'c', 'X', 'Y'};
    CStream s;
    s.SetExternal(true);
    s.SetMemory(bytes, 7);
    Text t;
    s.ReadString(&t.p);
    // The count claims 0xFFFFFFFF bytes but three remain before the size of 7. X and Y lie in the
    // array beyond that size, so a longer read would show them in the text.
    EXPECT_EQ(t.str(), "abc");
    EXPECT_EQ(s.GetPosition(), 7u);

    // A count cut short by the end: its missing bytes read as zero.
    uint8_t two[] = {2, 0, 'Z', 'Z'};
    CStream shortCount;
    shortCount.SetExternal(true);
    shortCount.SetMemory(two, 2);
    Text u;
    shortCount.ReadString(&u.p);
    // The count reads as 2 with no characters left. That still hands out a block with an empty
    // text, whereas a count of zero hands out none.
    ASSERT_NE(u.p, nullptr);
    EXPECT_EQ(u.str(), "");
    EXPECT_EQ(shortCount.GetPosition(), 2u);
}

TEST(CStream, SeekFromEachOrigin) {
    CStream s(10);
    // Origin 0 counts from the start, 1 from the current position and 2 from the end, here 10. A
    // target past the end is allowed, as 10 + 4 = 14 shows, but one below zero is held at 0: 5 - 9
    // gives 0.
    const struct {
        uint64_t start;
        int32_t offset;
        int origin;
        uint64_t expected;
    } cases[] = {
        {5, -2, 2, 8}, {5, 3, 0, 3},  {5, 2, 1, 7},
        {5, -2, 1, 3}, {5, 4, 2, 14}, {5, 1, 3, 5}, // unknown origin: no change
        {5, -1, 0, 0},                              // before the start: clamped
        {5, -9, 1, 0},
    };
    for (const auto& c : cases) {
        s.SetPosition(c.start);
        EXPECT_EQ(s.Seek(c.offset, c.origin), c.expected) << c.offset << " from origin " << c.origin;
        EXPECT_EQ(s.GetPosition64(), c.expected);
    }
}

TEST(CStream, ToHexEncodesTheBytesBeforeThePosition) {
    CStream s(16);
    Text none;
    s.ToHex(&none.p);
    EXPECT_EQ(none.p, nullptr);

    // The length is passed explicitly because the first byte is zero and would end a C string. The
    // stream holds 16 bytes, yet the position of 2 limits the text to four digits.
    s.Write("\x00\xAB", 2);
    Text t;
    s.ToHex(&t.p);
    EXPECT_EQ(t.str(), "00AB");

    // A position moved past the end encodes only the bytes that exist.
    uint8_t bytes[] = {0x01, 0xFE, 0x77, 0x77};
    CStream small;
    small.SetExternal(true);
    small.SetMemory(bytes, 2);
    small.SetPosition(50);
    Text u;
    small.ToHex(&u.p);
    EXPECT_EQ(u.str(), "01FE");
}

TEST(CStream, FromHexTakesLeadingWholePairs) {
    // Decoding stops at the first pair with a character that is not a hex digit, and an odd last
    // digit is dropped: "fF0a9" gives FF 0A. The result replaces the old 64 bytes altogether, so
    // "7" leaves an empty stream.
    const struct {
        const char* text;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"00abZZ", {0x00, 0xAB}},
        {"7", {}},
        {"0G12", {}},
        {"12G4", {0x12}},
        {"fF0a9", {0xFF, 0x0A}},
        {"DEADbeef", {0xDE, 0xAD, 0xBE, 0xEF}},
    };
    for (const auto& c : cases) {
        CStream s(64);
        s.SetPosition(10);
        s.FromHex(c.text);
        EXPECT_EQ(StreamContents(s), c.bytes) << c.text;
        EXPECT_EQ(s.GetPosition(), 0u) << c.text;
    }

    // Empty or null text leaves the contents and position alone, unlike text such as "7", which
    // has characters but no whole pair and clears the stream.
    CStream kept;
    kept.Write("xy", 2);
    kept.FromHex("");
    kept.FromHex(nullptr);
    EXPECT_EQ(StreamContents(kept), (std::vector<uint8_t>{'x', 'y'}));
    EXPECT_EQ(kept.GetPosition(), 2u);
}

TEST(CStream, HexTextRoundTripsEveryByteValue) {
    CStream out;
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never
    // end.
    for (int b = 0; b < 256; ++b) {
        const uint8_t byte = uint8_t(b);
        out.Write(&byte, 1);
    }
    Text hex;
    out.ToHex(&hex.p);
    ASSERT_EQ(std::strlen(hex.p), 512u);

    CStream in;
    in.FromHex(hex.p);
    EXPECT_EQ(StreamContents(in), StreamContents(out));
}

TEST(CStream, SharedCopyIsAViewOfTheSource) {
    CStream source;
    source.Write("0123456789", 10);
    source.SetPosition(2);

    CStream view(32); // its own buffer is released when it becomes a view
    // The view covers source bytes 2 to 5. Both positions end up behind the copied range: 4 in the
    // view, 2 + 4 = 6 in the source.
    EXPECT_EQ(view.CopyFrom(&source, 4, true), 4u);
    EXPECT_TRUE(view.IsExternal());
    EXPECT_EQ(view.GetSize(), 4u);
    EXPECT_EQ(view.GetPosition(), 4u);
    EXPECT_EQ(source.GetPosition(), 6u);

    view.SetPosition(0);
    // The two bytes fit inside the view, so they go straight into the shared buffer, at source
    // offset 2.
    view.Write("ab", 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(source.GetMemory()), 10), "01ab456789");

    // Asking for more than remains takes what remains.
    CStream tail;
    EXPECT_EQ(tail.CopyFrom(&source, 100, true), 4u);
    EXPECT_EQ(source.GetPosition(), 10u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(tail.GetMemory()), tail.GetSize()), "6789");
}

TEST(CStream, GrowingAViewContinuesOnACopyAndLeavesTheSourceAlone) {
    CStream source;
    source.Write("abcdef", 6);
    source.SetPosition(0);
    CStream view;
    view.CopyFrom(&source, 3, true);
    // CopyFrom left the view's position at its end, 3, so two more bytes do not fit. The view has
    // to move to a buffer of its own first; growing in place would overwrite the source's "de" or
    // reallocate a block the view does not own.
    view.Write("XY", 2); // past the view's end
    EXPECT_FALSE(view.IsExternal());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(view.GetMemory()), 5), "abcXY");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(source.GetMemory()), 6), "abcdef");
}

TEST(CStream, UnsharedCopyTakesItsOwnBytes) {
    CStream source;
    source.Write("0123456789", 10);
    source.SetPosition(7);

    CStream part;
    // Five bytes are asked for at position 7 of 10, so three are copied.
    EXPECT_EQ(part.CopyFrom(&source, 5, false), 3u);
    EXPECT_FALSE(part.IsExternal());
    EXPECT_EQ(source.GetPosition(), 10u);
    EXPECT_EQ(part.GetPosition(), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(part.GetMemory()), 3), "789");

    source.SetPosition(4);
    CStream whole;
    whole.Write(">", 1);
    // A count of 0 ignores both the source position of 4 and the share flag. The bytes go in at
    // the destination's own position, after the ">".
    EXPECT_EQ(whole.CopyFrom(&source, 0, true), 10u); // count 0: the whole source, copied
    EXPECT_FALSE(whole.IsExternal());
    EXPECT_EQ(source.GetPosition(), 10u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(whole.GetMemory()), 11), ">0123456789");
    whole.GetMemory()[1] = 'X';
    EXPECT_EQ(source.GetMemory()[0], '0');
}

TEST(CStream, SetMemoryReadsTheGivenBuffer) {
    CStream owned(16);
    // The block comes from the memory manager because the stream takes it over and will release
    // it. The test must not free it as well.
    auto* block = static_cast<uint8_t*>(MemoryManager::Alloc(4, "test", 1, true));
    std::memcpy(block, "\x01\x00\x00\x00", 4);
    owned.SetPosition(3);
    owned.SetMemory(block, 4); // owned: takes the block, releases its old one
    EXPECT_EQ(owned.GetPosition(), 0u);
    EXPECT_EQ(owned.ReadInteger(), 1u);

    uint8_t caller[3] = {7, 8, 9};
    CStream borrowed;
    borrowed.SetExternal(true);
    borrowed.SetMemory(caller, 3);
    uint8_t out[3];
    EXPECT_EQ(borrowed.Read(out, 3), 3);
    EXPECT_EQ(out[2], 9);
} // the borrowed stream must not free the caller's array

TEST(CStream, ConvertBytesInvertsThePermutation) {
    uint8_t perm[256];
    Stream_BuildPermutation(0x5EED, perm);
    bool seen[256] = {};
    int moved = 0;
    for (int i = 0; i < 256; ++i) {
        seen[perm[i]] = true;
        moved += perm[i] != i;
    }
    for (bool b : seen)
        ASSERT_TRUE(b) << "not a permutation";
    // The check above would also accept the identity table, which encodes nothing. Requiring over
    // 200 moved entries rules that out.
    EXPECT_GT(moved, 200);

    uint8_t other[256];
    Stream_BuildPermutation(0x5EEE, other);
    EXPECT_NE(std::memcmp(perm, other, 256), 0) << "the seed must matter";

    // Multiplying by 7, an odd number, makes the first 256 bytes run through every byte value
    // once, so a whole-range conversion uses each entry of the table.
    std::vector<uint8_t> plain(300);
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = uint8_t(i * 7 + 3);
    // A length of 0 means up to the end. A length past the end is cut: 290 + 50 stops at 300. A
    // start of -5 acts as 0, and a start of 300 converts nothing.
    const struct {
        int64_t start, length;
        size_t from, to; // the encoded range
    } cases[] = {{0, 0, 0, 300}, {10, 20, 10, 30}, {290, 50, 290, 300}, {-5, 0, 0, 300}, {300, 0, 0, 0}};
    for (const auto& c : cases) {
        std::vector<uint8_t> data = plain;
        for (size_t i = c.from; i < c.to; ++i)
            data[i] = perm[data[i]];
        // The range was encoded through the table above, so ConvertBytes has to apply the inverse
        // to the same range. Bytes outside it are still plain and would be spoiled if touched.
        CStream s;
        s.Write(data.data(), int64_t(data.size()));
        s.ConvertBytes(0x5EED, c.start, c.length);
        EXPECT_EQ(StreamContents(s), plain) << "start " << c.start << " length " << c.length;
    }
}

// ---- Files ------------------------------------------------------------------

struct FakeFiles {
    static bool Serve(const std::string& want, const char* data, const std::string& name, std::string& out) {
        if (name != want) return false;
        out = data;
        return true;
    }
    static bool Save(const std::string& name, std::string& out) {
        return Serve("both.txt", "from save", name, out);
    }
    // Offers "both.txt" as well, with different contents, so the loaded text shows which hook was
    // asked first.
    static bool Bundle(const std::string& name, std::string& out) {
        return Serve("both.txt", "from bundle", name, out) || Serve("bundle.txt", "from bundle", name, out);
    }
};

// The hooks are global, so the whole record is saved before any hook is replaced and restored
// after the test. Otherwise later tests in the same process would read these fake files.
class CStreamFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_ = g_RunnerHooks;
        g_RunnerHooks.read_save_file = FakeFiles::Save;
        g_RunnerHooks.read_bundle_file = FakeFiles::Bundle;
    }
    void TearDown() override { g_RunnerHooks = saved_; }
    RunnerHooks saved_;
};

TEST_F(CStreamFiles, LoadsSaveAreaFirstThenBundleAfterSkip) {
    // Skipping 5 drops "from ". "from bundle" has 11 characters, so a skip of 11 or more leaves an
    // empty stream. A missing file also empties it: the earlier "old" must not remain.
    const struct {
        const char* name;
        uint64_t skip;
        std::string expected;
    } cases[] = {
        {"both.txt", 0, "from save"}, {"both.txt", 5, "save"}, {"bundle.txt", 5, "bundle"},
        {"bundle.txt", 11, ""},       {"bundle.txt", 400, ""}, {"missing.txt", 0, ""},
    };
    for (const auto& c : cases) {
        CStream s;
        s.Write("old", 3);
        s.LoadFromFile(c.name, c.skip);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(s.GetMemory()), s.GetSize()), c.expected)
            << c.name << " skip " << c.skip;
        // It stays 3 even where the loaded contents are shorter than that.
        EXPECT_EQ(s.GetPosition(), 3u) << "the position is kept";
        EXPECT_FALSE(s.IsExternal());
    }
}

} // namespace
