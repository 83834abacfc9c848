// The buffer object: typed access on every kind, alignment and wrap-around,
// seeks, strings, copies, fills and resizing.
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include <gtest/gtest.h>

#include "engine/io/buffers/buffer.h"
#include "engine/io/buffers/half_float.h"
#include "tests/io/support/io_test_support.h"

using io_test::Val;

namespace {

std::unique_ptr<IBuffer> Make(int32_t size, int32_t kind, int32_t alignment = 1) {
    if (kind == kBufferFast) return std::make_unique<Buffer_Fast>(size, alignment);
    return std::make_unique<IBuffer>(size, kind, alignment);
}

std::string Bytes(const IBuffer& b, int32_t from, int32_t count) {
    return std::string(reinterpret_cast<const char*>(b.Data()) + from, size_t(count));
}

std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

class BufferTest : public ::testing::Test {
  protected:
    io_test::Recorder recorder;
    BufferLimits saved_limits = g_BufferLimits;
    void TearDown() override { g_BufferLimits = saved_limits; }
};

struct TypedCase {
    const char* label;
    int32_t type;
    Val value;
    uint32_t read_kind;
    double number;    // for number kinds
    const char* text; // for strings
    int32_t bytes;    // bytes the write takes
};

TEST_F(BufferTest, EveryTypeWritesAndReadsBackOnEveryKind) {
    const TypedCase cases[] = {
        {"u8 keeps the low byte", kBufferU8, Val(300), VALUE_INT32, 44, nullptr, 1},
        {"s8 sign-extends", kBufferS8, Val(-5), VALUE_INT32, -5, nullptr, 1},
        {"u16 keeps the low bytes", kBufferU16, Val(70000), VALUE_INT32, 4464, nullptr, 2},
        {"s16 sign-extends", kBufferS16, Val(-2), VALUE_INT32, -2, nullptr, 2},
        {"u32 reads as int64", kBufferU32, Val(4294967295.0), VALUE_INT64, 4294967295.0, nullptr, 4},
        {"s32", kBufferS32, Val(-7), VALUE_INT32, -7, nullptr, 4},
        {"f16", kBufferF16, Val(-2.5), VALUE_REAL, -2.5, nullptr, 2},
        {"f32", kBufferF32, Val(1.5), VALUE_REAL, 1.5, nullptr, 4},
        {"f64", kBufferF64, Val(0.1), VALUE_REAL, 0.1, nullptr, 8},
        {"bool true is the byte 1", kBufferBool, Val::Bool(true), VALUE_INT32, 1, nullptr, 1},
        {"string with its zero", kBufferString, Val::Str("ab"), VALUE_STRING, 0, "ab", 3},
        {"u64 from an int64", kBufferU64, Val::I64((int64_t(1) << 40) + 3), VALUE_INT64,
         double((int64_t(1) << 40) + 3), nullptr, 8},
        {"text without a zero", kBufferText, Val::Str("xyz"), VALUE_STRING, 0, "xyz", 3},
    };
    for (int32_t kind : {kBufferFixed, kBufferGrow, kBufferWrap, kBufferVBuffer, kBufferFast}) {
        for (const TypedCase& c : cases) {
            SCOPED_TRACE(std::string(c.label) + " on kind " + std::to_string(kind));
            auto b = Make(kind == kBufferGrow ? 1 : 32, kind);
            const int32_t code = b->Write(c.type, c.value.v);
            if (kind == kBufferFast && c.type != kBufferU8) {
                EXPECT_EQ(code, kBufferBytesOnly);
                continue;
            }
            ASSERT_EQ(code, kBufferDone);
            EXPECT_EQ(b->Position(), c.bytes);
            EXPECT_EQ(b->UsedSize(), c.bytes);
            b->Seek(kBufferSeekStart, 0);
            Val got;
            ASSERT_EQ(b->Read(c.type, &got.v), kBufferDone);
            if (kind == kBufferFast) {
                // The fast kind answers plain numbers.
                EXPECT_EQ(got.v.Kind(), VALUE_REAL);
                EXPECT_EQ(got.Num(), c.number);
                continue;
            }
            ASSERT_EQ(got.v.Kind(), c.read_kind);
            if (c.text != nullptr)
                EXPECT_EQ(got.Text(), c.text);
            else
                EXPECT_EQ(got.Num(), c.number);
        }
    }
}

TEST_F(BufferTest, NewBuffersReadZerosAndAlignmentRoundsUpToAPowerOfTwo) {
    for (int32_t kind : {kBufferFixed, kBufferGrow, kBufferWrap, kBufferFast, kBufferVBuffer}) {
        auto b = Make(16, kind, 8);
        for (int i = 0; i < 16; ++i) {
            Val v;
            b->Peek(i, kBufferU8, &v.v);
            EXPECT_EQ(v.Num(), 0) << "kind " << kind << " byte " << i;
        }
    }
    const int32_t requests[][2] = {{0, 1}, {1, 1}, {3, 4}, {600, 1024}, {1024, 1024}};
    for (const auto& r : requests) {
        IBuffer b(4, kBufferFixed, r[0]);
        EXPECT_EQ(b.Alignment(), r[1]) << r[0];
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b.Data()) % uintptr_t(r[1]), 0u);
    }
}

TEST_F(BufferTest, FixedBufferAlignsEachValueAndRefusesPastItsEnd) {
    IBuffer b(8, kBufferFixed, 4);
    EXPECT_EQ(b.Write(kBufferU8, Val(7).v), kBufferDone);
    EXPECT_EQ(b.Write(kBufferU32, Val(0x01020304).v), kBufferDone);
    EXPECT_EQ(Hex(Bytes(b, 0, 8)), "0700000004030201");
    EXPECT_EQ(b.Position(), 8);
    EXPECT_EQ(b.Write(kBufferU8, Val(1).v), kBufferNoRoom);
}

TEST_F(BufferTest, WrapBufferSplitsValuesRoundTheEndAndKeepsTheAlignmentPhase) {
    IBuffer b(6, kBufferWrap, 4);
    ASSERT_EQ(b.Write(kBufferU32, Val(0x11111111).v), kBufferDone);
    EXPECT_EQ(b.Position(), 4);
    ASSERT_EQ(b.Write(kBufferU32, Val(0x44332211).v), kBufferDone);
    // Bytes 4, 5, 0, 1 hold the second value.
    EXPECT_EQ(Hex(Bytes(b, 0, 6)), "334411111122");
    EXPECT_EQ(Hex(Bytes(b, 4, 2)), "1122");
    EXPECT_EQ(b.Position(), 2);
    EXPECT_EQ(b.Phase(), 2);
    EXPECT_EQ(b.UsedSize(), 4); // the high-water mark, not the position after the split value
    // 2 + phase 2 = 4 is on the grid: no padding.
    ASSERT_EQ(b.Write(kBufferU8, Val(0xAA).v), kBufferDone);
    EXPECT_EQ(b.Data()[2], 0xAA);
    // A relative seek backwards round the start moves the phase by the size's
    // remainder.
    IBuffer w(6, kBufferWrap, 4);
    EXPECT_EQ(w.Seek(kBufferSeekRelative, -1), 5);
    EXPECT_EQ(w.Phase(), 2);
    EXPECT_EQ(w.Seek(kBufferSeekRelative, 13), 0); // three rounds of 6 forward
    EXPECT_EQ(w.Phase(), 0);
    // Reading round the end joins the pieces again.
    IBuffer r(6, kBufferWrap, 1);
    r.Seek(kBufferSeekStart, 4);
    r.Write(kBufferU32, Val(0xA1B2C3D4).v);
    r.Seek(kBufferSeekStart, 4);
    Val got;
    ASSERT_EQ(r.Read(kBufferU32, &got.v), kBufferDone);
    EXPECT_EQ(got.Num(), double(0xA1B2C3D4u));
}

TEST_F(BufferTest, SameBytesReadAsSignedAndBoolReadsTheStoredByte) {
    IBuffer b(8, kBufferFixed, 1);
    b.Write(kBufferU32, Val(4294967295.0).v);
    Val as_signed;
    b.Peek(0, kBufferS32, &as_signed.v);
    EXPECT_EQ(as_signed.v.Kind(), VALUE_INT32);
    EXPECT_EQ(as_signed.Num(), -1);
    b.Poke(4, kBufferBool, Val::Bool(true).v);
    Val flag;
    b.Peek(4, kBufferBool, &flag.v);
    EXPECT_EQ(flag.v.Kind(), VALUE_INT32);
    EXPECT_EQ(flag.Num(), 1);
}

TEST_F(BufferTest, HalfFloatsRoundTiesAwayAndSaturateToInfinity) {
    const struct {
        float in;
        float out;
    } rows[] = {
        {65504.0f, 65504.0f},
        {65519.0f, 65504.0f},
        {65520.0f, INFINITY},
        {70000.0f, INFINITY},
        {2049.0f, 2050.0f}, // the tie goes away from zero
        {2051.0f, 2052.0f},
        {1e-10f, 0.0f},
        {-0.25f, -0.25f},
        {std::ldexp(1.0f, -24), std::ldexp(1.0f, -24)}, // the smallest subnormal half
        {std::ldexp(3.0f, -20), std::ldexp(3.0f, -20)},
        {-INFINITY, -INFINITY},
    };
    for (const auto& row : rows) {
        IBuffer b(2, kBufferFixed, 1);
        ASSERT_EQ(b.Write(kBufferF16, Val(row.in).v), kBufferDone);
        Val got;
        b.Peek(0, kBufferF16, &got.v);
        EXPECT_EQ(got.Num(), double(row.out)) << row.in;
    }
    EXPECT_TRUE(std::isnan(Half_ToFloatValue(Half_FromFloatValue(std::numeric_limits<float>::quiet_NaN()))));
    // Every half converts to a float that converts back to the same half.
    for (uint32_t h = 0; h < 0x10000; ++h) {
        if ((h & 0x7C00) == 0x7C00 && (h & 0x3FF) != 0) continue; // NaNs are only kept as a class
        ASSERT_EQ(Half_FromFloat(Half_ToFloat(uint16_t(h))), h) << std::hex << h;
    }
}

TEST_F(BufferTest, StringsAndTextReadUpToAZeroOrTheEnd) {
    IBuffer b(8, kBufferFixed, 1);
    b.Write(kBufferString, Val::Str("ab").v);
    EXPECT_EQ(b.Position(), 3);
    b.Write(kBufferText, Val::Str("ab").v);
    EXPECT_EQ(b.Position(), 5);

    // "ab" at the very end with no zero after it.
    IBuffer end(4, kBufferFixed, 1);
    end.Poke(2, kBufferText, Val::Str("ab").v);
    end.Seek(kBufferSeekStart, 2);
    Val text;
    ASSERT_EQ(end.Read(kBufferString, &text.v), kBufferDone);
    EXPECT_EQ(text.Text(), "ab");
    EXPECT_EQ(end.Position(), 5);
    Val past;
    EXPECT_EQ(end.Read(kBufferU8, &past.v), kBufferBadType);
    EXPECT_EQ(past.Num(), kBufferReadOutside);

    Val peeked;
    end.Peek(2, kBufferString, &peeked.v);
    EXPECT_EQ(peeked.v.Kind(), VALUE_REAL);
    EXPECT_EQ(peeked.Num(), 0);
    Val untouched = Val::Str("kept");
    end.Peek(-1, kBufferU8, &untouched.v);
    EXPECT_EQ(untouched.Text(), "kept");

    // A string value without text cannot be written; a missing C text is
    // written as the one-character text 0x04.
    Val no_text;
    RValue_SetString(&no_text.v, nullptr);
    EXPECT_EQ(b.Write(kBufferString, no_text.v), kBufferBadType);
    IBuffer c(4, kBufferFixed, 1);
    EXPECT_EQ(c.WriteString(nullptr), kBufferDone);
    EXPECT_EQ(Hex(Bytes(c, 0, 2)), "0400");
}

TEST_F(BufferTest, SeeksAreNotBoundedByTheSize) {
    IBuffer b(10, kBufferFixed, 1);
    EXPECT_EQ(b.Seek(kBufferSeekStart, 100), 100);
    EXPECT_EQ(b.Write(kBufferU8, Val(1).v), kBufferNoRoom);
    EXPECT_EQ(b.Seek(kBufferSeekEnd, 3), 7);
    EXPECT_EQ(b.Seek(kBufferSeekEnd, 50), 0);
    EXPECT_EQ(b.Seek(kBufferSeekRelative, -5), 0);
    EXPECT_EQ(b.Seek(9, 4), 0); // unknown base: nothing moves
    EXPECT_EQ(b.Seek(kBufferSeekStart, int64_t(1) << 40), INT32_MAX);
}

TEST_F(BufferTest, GrowBuffersDoubleUpToTheLimitAndFailBeyondIt) {
    IBuffer empty(0, kBufferGrow, 1);
    ASSERT_EQ(empty.Write(kBufferU8, Val(1).v), kBufferDone);
    EXPECT_EQ(empty.Size(), 1);
    ASSERT_EQ(empty.Write(kBufferF64, Val(2).v), kBufferDone);
    EXPECT_EQ(empty.Size(), 16); // 1 doubled until the 9 bytes fit
    empty.Seek(kBufferSeekStart, 16);
    ASSERT_EQ(empty.Write(kBufferU8, Val(3).v), kBufferDone);
    EXPECT_EQ(empty.Size(), 32);
    ASSERT_EQ(empty.Write(kBufferString, Val::Str(std::string(100, 'a').c_str()).v), kBufferDone);
    EXPECT_EQ(empty.Size(), 128); // 17 + 101 bytes: doubled twice

    g_BufferLimits.max_size = 20;
    IBuffer capped(16, kBufferGrow, 1);
    capped.Seek(kBufferSeekStart, 16);
    ASSERT_EQ(capped.Write(kBufferU32, Val(1).v), kBufferDone);
    EXPECT_EQ(capped.Size(), 20); // twice the size, cut to the limit
    EXPECT_EQ(capped.Write(kBufferU8, Val(1).v), kBufferNoRoom);
    EXPECT_EQ(capped.Size(), 20);
    EXPECT_FALSE(capped.Resize(21));
    EXPECT_FALSE(capped.Resize(-1));
}

TEST_F(BufferTest, WriteArrayRefusesAnArrayEndingAtTheEnd) {
    const uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    IBuffer fixed(8, kBufferFixed, 1);
    EXPECT_EQ(fixed.WriteArray(kBufferU8, bytes, 8), kBufferNoRoom);
    EXPECT_EQ(fixed.WriteArray(kBufferU8, bytes, 7), kBufferDone);
    EXPECT_EQ(fixed.WriteArray(kBufferU16, bytes, 1), kBufferBytesOnly);
    IBuffer grow(8, kBufferGrow, 1);
    EXPECT_EQ(grow.WriteArray(kBufferU8, bytes, 8), kBufferDone);
    EXPECT_EQ(grow.Size(), 16);
    EXPECT_EQ(grow.UsedSize(), 8);
}

TEST_F(BufferTest, FastBuffersTakeBytesOnly) {
    Buffer_Fast b(10, 4);
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(b.Write(kBufferU8, Val(i + 1).v), kBufferDone);
    EXPECT_EQ(b.UsedSize(), 10);
    EXPECT_EQ(b.Write(kBufferU8, Val(1).v), kBufferNoRoom);
    b.Seek(kBufferSeekStart, 0);
    Val v;
    EXPECT_EQ(b.Read(kBufferU16, &v.v), kBufferBytesOnly);
    ASSERT_EQ(b.Read(kBufferU8, &v.v), kBufferDone);
    EXPECT_EQ(v.v.Kind(), VALUE_REAL);
    EXPECT_EQ(v.Num(), 1);
    b.Seek(kBufferSeekStart, 10);
    EXPECT_EQ(b.Read(kBufferU8, &v.v), kBufferNoRoom);
    EXPECT_EQ(v.Num(), 0); // no out-of-range marker
}

TEST_F(BufferTest, FillWritesElementsOnTheAlignmentGridOrEveryStride) {
    IBuffer aligned(8, kBufferFixed, 4);
    std::memset(aligned.Data(), 0xEE, 8);
    aligned.Fill(0, 8, kBufferU8, Val(7).v, -1, true);
    EXPECT_EQ(Hex(Bytes(aligned, 0, 8)), "0700000007000000");

    IBuffer packed(6, kBufferFixed, 1);
    std::memset(packed.Data(), 0xEE, 6);
    packed.Fill(0, 5, kBufferU16, Val(0x0201).v, -1, true);
    EXPECT_EQ(Hex(Bytes(packed, 0, 6)), "01020102"
                                        "00ee"); // two elements, one gap byte
    EXPECT_EQ(packed.UsedSize(), 5);

    IBuffer gaps_kept(8, kBufferFixed, 1);
    std::memset(gaps_kept.Data(), 0xEE, 8);
    gaps_kept.Fill(1, -1, kBufferU8, Val(1).v, 3, false);
    EXPECT_EQ(Hex(Bytes(gaps_kept, 0, 8)), "ee01eeee01eeee01");

    // An unaligned start begins with a gap up to the grid.
    IBuffer unaligned(8, kBufferFixed, 4);
    std::memset(unaligned.Data(), 0xEE, 8);
    unaligned.Fill(2, 6, kBufferU8, Val(9).v, -1, true);
    EXPECT_EQ(Hex(Bytes(unaligned, 0, 8)), "eeee000009000000");

    // A wrap buffer's range runs round to byte 0.
    IBuffer wrap(4, kBufferWrap, 1);
    wrap.Fill(3, 3, kBufferU8, Val(5).v, -1, true);
    EXPECT_EQ(Hex(Bytes(wrap, 0, 4)), "05050005");
    EXPECT_EQ(wrap.UsedSize(), 4);

    IBuffer none(0, kBufferFixed, 1);
    none.Fill(0, 4, kBufferU8, Val(5).v, -1, true); // nothing to fill, nothing touched
}

TEST_F(BufferTest, ResizeKeepsContentsAndResetsAPositionPastTheNewEnd) {
    IBuffer b(6, kBufferWrap, 4);
    for (int i = 0; i < 6; ++i)
        b.Poke(i, kBufferU8, Val(i + 1).v);
    b.Seek(kBufferSeekStart, 5);
    b.Seek(kBufferSeekRelative, 3); // runs round once
    ASSERT_EQ(b.Position(), 2);
    ASSERT_EQ(b.Phase(), 2);
    ASSERT_TRUE(b.Resize(2));
    EXPECT_EQ(b.Position(), 0);
    EXPECT_EQ(b.Phase(), 0);
    EXPECT_EQ(b.UsedSize(), 2);
    EXPECT_EQ(Hex(Bytes(b, 0, 2)), "0102");
    ASSERT_TRUE(b.Resize(4));
    EXPECT_EQ(Hex(Bytes(b, 0, 4)), "01020000");
}

TEST_F(BufferTest, CopiesClipIntoFixedBuffersGrowGrowBuffersAndRunRoundWrapBuffers) {
    IBuffer source(6, kBufferFixed, 1);
    for (int i = 0; i < 6; ++i)
        source.Poke(i, kBufferU8, Val(i + 1).v);

    IBuffer fixed(4, kBufferFixed, 1);
    source.Copy(0, -1, &fixed, 2);
    EXPECT_EQ(Hex(Bytes(fixed, 0, 4)), "00000102");
    EXPECT_EQ(fixed.UsedSize(), 4);

    IBuffer grow(2, kBufferGrow, 1);
    source.Copy(2, 4, &grow, 3);
    EXPECT_EQ(grow.Size(), 7);
    EXPECT_EQ(Hex(Bytes(grow, 0, 7)), "00000003040506");

    IBuffer wrap(4, kBufferWrap, 1);
    source.Copy(0, 6, &wrap, 3);
    // Six bytes from offset 3 round a four-byte buffer: the first two land on
    // 3 and 0 and are written over by the last two.
    EXPECT_EQ(Hex(Bytes(wrap, 0, 4)), "06030405");
    EXPECT_EQ(wrap.UsedSize(), 4);

    // A wrapping source runs round itself.
    IBuffer ring(3, kBufferWrap, 1);
    for (int i = 0; i < 3; ++i)
        ring.Poke(i, kBufferU8, Val(i + 7).v);
    IBuffer out(5, kBufferFixed, 1);
    ring.Copy(2, 5, &out, 0);
    EXPECT_EQ(Hex(Bytes(out, 0, 5)), "0907080907");

    // Huge counts between two one-byte rings finish at once.
    IBuffer tiny_a(1, kBufferWrap, 1), tiny_b(1, kBufferWrap, 1);
    tiny_a.Poke(0, kBufferU8, Val(4).v);
    tiny_a.Copy(0, INT32_MAX, &tiny_b, 0);
    EXPECT_EQ(tiny_b.Data()[0], 4);

    EXPECT_EQ(fixed.CopyMemoryIn(source.Data(), 6, 0, 2, 4, false, false, false), -1); // past the end
    IBuffer empty(0, kBufferFixed, 1);
    EXPECT_EQ(empty.CopyMemoryIn(source.Data(), 6, 0, 2, 0, false, false, false), -1);

    uint8_t plain[4] = {};
    EXPECT_EQ(Buffer_CopyMemoryOut(plain, 4, source.Data(), 6, 4, -1, 1, false, false), 3);
    EXPECT_EQ(Hex(std::string(reinterpret_cast<char*>(plain), 4)), "00050600");
}

TEST_F(BufferTest, FileStyleAccessClipsGrowsOrWraps) {
    IBuffer grow(0, kBufferGrow, 1);
    EXPECT_EQ(grow.WriteBytes("abcde", 1, 5), 5);
    EXPECT_EQ(grow.Size(), 5); // exactly what was needed
    IBuffer fixed(3, kBufferFixed, 1);
    EXPECT_EQ(fixed.WriteBytes("abcde", 1, 5), 3);
    EXPECT_EQ(fixed.WriteBytes("x", 1, 1), 0);
    IBuffer wrap(3, kBufferWrap, 1);
    wrap.Seek(kBufferSeekStart, 2);
    EXPECT_EQ(wrap.WriteBytes("abcd", 2, 2), 4);
    EXPECT_EQ(Bytes(wrap, 0, 3), "bcd");

    char out[8] = {};
    grow.Seek(kBufferSeekStart, 3);
    EXPECT_EQ(grow.ReadBytes(out, 1, 8), 2);
    EXPECT_EQ(std::string(out, 2), "de");
    EXPECT_EQ(grow.ReadBytes(out, 1, 8), 0);
}

} // namespace
