// The buffer builtins: their checks and reports, and the builtins that make
// new buffers from files, Base64 and zlib streams.
#include <gtest/gtest.h>

#include "engine/io/buffers/buffer_table.h"
#include "tests/io/support/sandbox_fixture.h"

namespace {

class BufferBuiltinsTest : public io_test::SandboxFixture {
  protected:
    void TearDown() override {
        Buffer_FreeAll();
        SandboxFixture::TearDown();
    }
    static const std::string& LastFatal() { return io_test::Recorder::Fatal().back(); }
};

TEST_F(BufferBuiltinsTest, CreationDeletionAndExistence) {
    EXPECT_EQ(Call("buffer_create", {N(0), N(1), N(1)}).Num(), 0);
    Call("buffer_create", {N(-1), N(0), N(1)});
    EXPECT_EQ(LastFatal(), "buffer_create: Illegal size -1");
    for (double alignment : {0.0, 1025.0}) {
        EXPECT_EQ(Call("buffer_create", {N(4), N(0), N(alignment)}).Num(), -1);
        EXPECT_EQ(LastFatal(), "buffer_create: Illegal alignment size " + std::to_string(int(alignment)));
    }
    Call("buffer_create", {N(4), N(9), N(1)});
    EXPECT_EQ(LastFatal(), "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, "
                           "buffer_fast, buffer_vbuffer");
    const size_t reports = io_test::Recorder::Fatal().size();
    Call("buffer_delete", {N(57)}); // never used: nothing, silently
    EXPECT_EQ(io_test::Recorder::Fatal().size(), reports);

    struct {
        RValue arg;
        bool exists;
    } rows[] = {{N(0), true},      {S("0"), true}, {RValue::Int64(0), true}, {RValue::Bool(false), true},
                {RValue(), false}, {N(1), false},  {S("x"), false}};
    for (const auto& row : rows) {
        const io_test::Val got = Call("buffer_exists", {row.arg});
        EXPECT_EQ(got.v.Kind(), VALUE_BOOL);
        EXPECT_EQ(got.v.real != 0, row.exists) << RValue_KindName(&row.arg);
    }
    for (auto& row : rows)
        RValue_Free(&row.arg);
    EXPECT_EQ(Call("buffer_get_type", {N(0)}).Num(), 1);
    EXPECT_EQ(Call("buffer_get_type", {N(5)}).Num(), -1);
    EXPECT_EQ(Call("buffer_get_alignment", {N(0)}).Num(), 1);
    Call("buffer_delete", {N(0)});
    EXPECT_FALSE(Call("buffer_exists", {N(0)}).v.real != 0);
}

TEST_F(BufferBuiltinsTest, ReadsWritesAndTheirReports) {
    const double fixed = Call("buffer_create", {N(2), N(0), N(1)}).Num();
    const double fast = Call("buffer_create", {N(2), N(3), N(1)}).Num();
    EXPECT_EQ(Call("buffer_write", {N(fixed), N(3), N(513)}).Num(), 0);
    EXPECT_EQ(Call("buffer_write", {N(fixed), N(1), N(1)}).Num(), -2);
    EXPECT_EQ(Call("buffer_write", {N(fast), N(3), N(1)}).Num(), -4);
    EXPECT_EQ(Call("buffer_read", {N(fixed), N(1)}).Num(), 0);
    EXPECT_EQ(LastFatal(), "Attempting to read from outside the buffer, returning 0");
    const size_t reports = io_test::Recorder::Fatal().size();
    Call("buffer_seek", {N(fast), N(0), N(2)});
    EXPECT_EQ(Call("buffer_read", {N(fast), N(1)}).Num(), 0); // silently
    EXPECT_EQ(io_test::Recorder::Fatal().size(), reports);
    EXPECT_EQ(Call("buffer_peek", {N(fixed), N(0), N(3)}).Num(), 513);
    EXPECT_EQ(Call("buffer_peek", {N(fixed), N(0), N(11)}).Num(), 0);
    EXPECT_EQ(Call("buffer_peek", {N(fixed), N(-1), N(1)}).v.Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Call("buffer_tell", {N(fixed)}).Num(), 2);
    EXPECT_EQ(Call("buffer_sizeof", {N(9)}).Num(), 8);
    Call("buffer_write", {N(42), N(1), N(1)});
    EXPECT_EQ(LastFatal(), "Illegal Buffer Index 42");
    Call("buffer_copy", {N(fixed), N(0), N(1), N(fixed), N(1)});
    EXPECT_EQ(LastFatal(), "Source and Destination buffers can't be the same");
    Call("buffer_copy", {N(42), N(0), N(1), N(fixed), N(1)});
    EXPECT_EQ(LastFatal(), "Illegal Source Buffer Index 42");
    Call("buffer_copy", {N(fixed), N(0), N(1), N(43), N(1)});
    EXPECT_EQ(LastFatal(), "Illegal Destination Buffer Index 43");
}

TEST_F(BufferBuiltinsTest, NewBuffersFromFilesTextAndZlib) {
    io_test::WriteFile(Save("data.bin"), "abcdef");
    const double loaded = Call("buffer_load", {S("data.bin")}).Num();
    ASSERT_GE(loaded, 0);
    EXPECT_EQ(Call("buffer_get_type", {N(loaded)}).Num(), 1);
    EXPECT_EQ(Call("buffer_get_size", {N(loaded)}).Num(), 6);
    EXPECT_EQ(Call("buffer_tell", {N(loaded)}).Num(), 0);
    EXPECT_EQ(Call("buffer_load", {S("missing.bin")}).Num(), -1);
    EXPECT_NE(recorder.Debug().find("ERROR!!! :: Failed to open file: missing.bin for buffer_load()"),
              std::string::npos);
    io_test::WriteFile(Save("empty.bin"), "");
    const double empty = Call("buffer_load", {S("empty.bin")}).Num();
    EXPECT_EQ(Call("buffer_get_size", {N(empty)}).Num(), 0);

    EXPECT_EQ(Call("buffer_save", {N(loaded), S("copy.bin")}).Num(), 0);
    EXPECT_EQ(Call("buffer_save", {N(loaded), S("/etc/refused.bin")}).Num(), 0);
    EXPECT_EQ(io_test::ReadFile(Save("copy.bin")), "abcdef");
    Call("buffer_save_ext", {N(loaded), S("part.bin"), N(2), N(3)});
    EXPECT_EQ(io_test::ReadFile(Save("part.bin")), "cde");
    const double target = Call("buffer_create", {N(4), N(0), N(1)}).Num();
    Call("buffer_load_partial", {N(target), S("data.bin"), N(4), N(2), N(1)});
    EXPECT_EQ(Call("buffer_peek", {N(target), N(1), N(1)}).Num(), 'e');

    EXPECT_EQ(Call("buffer_base64_encode", {N(loaded), N(0), N(-1)}).Text(), "YWJjZGVm");
    const double decoded = Call("buffer_base64_decode", {S("YWJjZGVm")}).Num();
    EXPECT_EQ(Call("buffer_md5", {N(decoded), N(0), N(-1)}).Text(),
              Call("buffer_md5", {N(loaded), N(0), N(-1)}).Text());
    EXPECT_EQ(Call("buffer_base64_decode", {S("")}).Num(), -1);

    const double packed = Call("buffer_compress", {N(loaded), N(1), N(4)}).Num();
    ASSERT_GE(packed, 0);
    EXPECT_EQ(Call("buffer_get_type", {N(packed)}).Num(), 0);
    const double unpacked = Call("buffer_decompress", {N(packed)}).Num();
    ASSERT_GE(unpacked, 0);
    EXPECT_EQ(Call("buffer_get_size", {N(unpacked)}).Num(), 4);
    EXPECT_EQ(Call("buffer_peek", {N(unpacked), N(0), N(1)}).Num(), 'b');
    EXPECT_EQ(Call("buffer_compress", {N(77), N(0), N(-1)}).Num(), -1);
    EXPECT_TRUE(Reported("Error in buffer_compress(): Illegal Buffer Index"));
    EXPECT_EQ(Call("buffer_decompress", {N(loaded)}).Num(), -1); // not a zlib stream
}

} // namespace
