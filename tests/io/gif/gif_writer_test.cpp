// Animated GIFs from surfaces through the real engine wiring: frames with
// the 3-3-2 palette or a learnt one, offsets, the looping and delay blocks,
// saving to the save area or handing the buffer over, and the quantiser's
// limits. The written bytes are read back with the GIF decoder.
#include <gif_lib.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/builtins/builtins.h"
#include "engine/core/seams/runner_state.h"
#include "engine/core/system/error_report.h"
#include "engine/gfx/surfaces/surfaces.h"
#include "engine/io/buffers/buffer_table.h"
#include "engine/io/builtins/io_builtins.h"
#include "engine/io/gif/gif_writer.h"
#include "engine/io/gif/neuquant.h"
#include "tests/io/support/io_game.h"

namespace {

using GifTest = io_test::GameRun;
using io_test::N;
using io_test::S;

// A surface of w x h filled from RGBA bytes.
int32_t Surface(int32_t w, int32_t h, const std::vector<uint8_t>& rgba) {
    const int32_t surface = GR_Surface_Create(w, h, -1);
    const int32_t buffer = Buffer_Create(int32_t(rgba.size()), 0, 1);
    Buffer_Get(buffer)->WriteBytes(rgba.data(), 1, int64_t(rgba.size()));
    RValue r = test_support::CallBuiltin("buffer_set_surface", {N(buffer), N(surface), N(0), N(0), N(0)});
    RValue_Free(&r);
    Buffer_Free(buffer);
    return surface;
}

// A decoded GIF; empty frames when the bytes do not decode.
struct Decoded {
    GifFileType* gif = nullptr;
    explicit Decoded(const std::string& bytes) : m_bytes(bytes) {
        int error = 0;
        gif = DGifOpen(this, Read, &error);
        if (gif != nullptr && DGifSlurp(gif) != GIF_OK) {
            DGifCloseFile(gif, &error);
            gif = nullptr;
        }
    }
    ~Decoded() {
        int error = 0;
        if (gif != nullptr) DGifCloseFile(gif, &error);
    }
    int Frames() const { return gif != nullptr ? gif->ImageCount : 0; }
    const SavedImage& Frame(int i) const { return gif->SavedImages[i]; }
    uint8_t Pixel(int frame, int x, int y) const { return Frame(frame).RasterBits[y * gif->SWidth + x]; }
    GifColorType Colour(int frame, int index) const { return Frame(frame).ImageDesc.ColorMap->Colors[index]; }

  private:
    static int Read(GifFileType* gif, GifByteType* to, int count) {
        auto* self = static_cast<Decoded*>(gif->UserData);
        const int n = int(std::min<size_t>(size_t(count), self->m_bytes.size() - self->m_at));
        std::memcpy(to, self->m_bytes.data() + self->m_at, size_t(n));
        self->m_at += size_t(n);
        return n;
    }
    std::string m_bytes;
    size_t m_at = 0;
};

std::string BufferBytes(int32_t buffer) {
    const IBuffer* b = Buffer_Get(buffer);
    return b != nullptr ? std::string(reinterpret_cast<const char*>(b->Data()), size_t(b->UsedSize())) : "";
}

std::vector<uint8_t> Solid(int32_t w, int32_t h, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> rgba;
    for (int32_t i = 0; i < w * h; ++i) rgba.insert(rgba.end(), {r, g, b, 255});
    return rgba;
}

TEST_F(GifTest, TheFourBuiltinsExistInVersion2Games) {
    Start();
    EXPECT_EQ(kGifBuiltinRowCount, 4u);
    ASSERT_TRUE(g_Version2Mode);
    for (const char* name : {"gif_open", "gif_add_surface", "gif_save", "gif_save_buffer"}) {
        int32_t id = -1;
        EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
    }
}

TEST_F(GifTest, FramesWithTheFixedPaletteLoopAndKeepTheirDelay) {
    Start();
    io_test::Recorder recorder;
    // Red, green, blue, white over black, grey, yellow, dark red.
    const std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255,
                                       0, 0, 0, 255, 128, 128, 128, 255, 255, 255, 0, 255, 100, 0, 0, 255};
    const int32_t surface = Surface(4, 2, rgba);
    const double gif = Call("gif_open", {N(4), N(2), N(0x00FFFF)}).Num();
    ASSERT_GE(gif, 0);
    EXPECT_EQ(Call("gif_add_surface", {N(gif), N(surface), N(7), N(0), N(0), N(0)}).Num(), 0);
    EXPECT_EQ(Call("gif_add_surface", {N(gif), N(surface), N(3), N(-1), N(0), N(0)}).Num(), 0);
    EXPECT_EQ(Call("gif_add_surface", {N(gif + 5), N(surface), N(3)}).Num(), -1);
    EXPECT_EQ(Call("gif_add_surface", {N(gif), N(surface + 50), N(3)}).Num(), -1);
    const double buffer = Call("gif_save_buffer", {N(gif)}).Num();
    ASSERT_GE(buffer, 0);
    EXPECT_EQ(Call("gif_save_buffer", {N(gif)}).Num(), -1) << "the slot is empty again";
    const std::string bytes = BufferBytes(int32_t(buffer));
    EXPECT_EQ(bytes.substr(0, 6), "GIF89a");

    Decoded d(bytes);
    ASSERT_EQ(d.Frames(), 2);
    EXPECT_EQ(d.gif->SBackGroundColor, 252) << "yellow's 3-3-2 index";
    const uint8_t first_row[] = {224, 28, 3, 255};
    for (int x = 0; x < 4; ++x) EXPECT_EQ(d.Pixel(0, x, 0), first_row[x]) << x;
    EXPECT_EQ(d.Pixel(0, 0, 1), 0);
    EXPECT_EQ(d.Pixel(0, 1, 1), (4 * 8 + 4) * 4 + 2) << "grey";
    EXPECT_EQ(d.Pixel(0, 2, 1), (7 * 8 + 7) * 4) << "yellow";
    const GifColorType red = d.Colour(0, 224);
    EXPECT_EQ(red.Red, 239);
    EXPECT_EQ(red.Green, 15);
    EXPECT_EQ(red.Blue, 31);
    // Offset one column left: the first column lies outside the surface.
    EXPECT_EQ(d.Pixel(1, 0, 0), 252) << "background";
    EXPECT_EQ(d.Pixel(1, 1, 0), 224);
    EXPECT_EQ(d.Pixel(1, 2, 0), 28);
    for (int frame = 0; frame < 2; ++frame) {
        const SavedImage& f = d.Frame(frame);
        ASSERT_EQ(f.ExtensionBlockCount, 3);
        EXPECT_EQ(f.ExtensionBlocks[0].Function, APPLICATION_EXT_FUNC_CODE);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.ExtensionBlocks[0].Bytes), 11), "NETSCAPE2.0");
        EXPECT_EQ(f.ExtensionBlocks[1].Function, CONTINUE_EXT_FUNC_CODE);
        EXPECT_EQ(f.ExtensionBlocks[1].Bytes[0], 1);
        GraphicsControlBlock control{};
        ASSERT_EQ(DGifSavedExtensionToGCB(d.gif, frame, &control), GIF_OK);
        EXPECT_EQ(control.DelayTime, frame == 0 ? 7 : 3);
        EXPECT_EQ(control.TransparentColor, NO_TRANSPARENT_COLOR);
    }
}

TEST_F(GifTest, LearntPalettesKeepBlackAndWhiteAndMapOneColourToOneEntry) {
    Start();
    io_test::Recorder recorder;
    std::vector<uint8_t> rgba = Solid(40, 20, 51, 102, 153);
    // A white band across the bottom rows.
    for (size_t i = 40 * 16 * 4; i < rgba.size(); ++i) rgba[i] = 255;
    const int32_t surface = Surface(40, 20, rgba);
    const double gif = Call("gif_open", {N(40), N(20)}).Num();
    for (double mode : {3.0, 1.0})
        EXPECT_EQ(Call("gif_add_surface", {N(gif), N(surface), N(2), N(0), N(0), N(mode)}).Num(), 0);
    EXPECT_EQ(Call("gif_save", {N(gif), S("shots/clip.gif")}).Num(), 0);
    const std::string bytes = io_test::ReadFile(Save("shots/clip.gif"));
    Decoded d(bytes);
    ASSERT_EQ(d.Frames(), 2);
    for (int frame = 0; frame < 2; ++frame) {
        bool black = false, white = false;
        for (int i = 0; i < 256; ++i) {
            const GifColorType c = d.Colour(frame, i);
            black |= c.Red == 0 && c.Green == 0 && c.Blue == 0;
            white |= c.Red == 255 && c.Green == 255 && c.Blue == 255;
        }
        EXPECT_TRUE(black && white) << frame;
        const uint8_t body = d.Pixel(frame, 0, 0);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 40; ++x) ASSERT_EQ(d.Pixel(frame, x, y), body) << frame << " " << x << "," << y;
        const GifColorType c = d.Colour(frame, body);
        EXPECT_NEAR(c.Red, 51, 6);
        EXPECT_NEAR(c.Green, 102, 6);
        EXPECT_NEAR(c.Blue, 153, 6);
        const GifColorType band = d.Colour(frame, d.Pixel(frame, 5, 18));
        EXPECT_EQ(band.Red + band.Green + band.Blue, 3 * 255);
    }
}

TEST_F(GifTest, OpeningNeedsTheSizeAndTheQuantiserNeedsPixels) {
    Start();
    io_test::Recorder recorder;
    Error_SetLastMessage("");
    EXPECT_EQ(Call("gif_open", {N(8)}).Num(), -1);
    EXPECT_NE(Error_LastMessage().find("gif_open: must specify dimensions for gif"), std::string::npos);
    // A learnt palette needs 503 pixels: the frame is a runtime error and
    // is not added.
    const int32_t surface = Surface(20, 20, Solid(20, 20, 10, 20, 30));
    const double gif = Call("gif_open", {N(20), N(20)}).Num();
    EXPECT_EQ(Call("gif_add_surface", {N(gif), N(surface), N(1), N(0), N(0), N(2)}).Num(), 0);
    ASSERT_FALSE(io_test::Recorder::Fatal().empty());
    EXPECT_EQ(io_test::Recorder::Fatal().back(), "Gif too small");
    const double buffer = Call("gif_save_buffer", {N(gif)}).Num();
    Decoded d(BufferBytes(int32_t(buffer)));
    EXPECT_EQ(d.Frames(), 0);
    NeuQuantNet outside(31);
    EXPECT_EQ(io_test::Recorder::Fatal().back(), "Sample must be 1..30");
}

TEST_F(GifTest, OpenGifsAreDroppedWithTheirBuffersAtGameEnd) {
    Start();
    const int32_t before = Buffer_Count();
    ASSERT_GE(Gif_Open(4, 4, false, 0), 0);
    EXPECT_EQ(Buffer_Count(), before + 1);
    Gif_CloseAll();
    EXPECT_EQ(Buffer_Count(), before);
    EXPECT_EQ(Gif_SaveBuffer(0), -1);
}

} // namespace
