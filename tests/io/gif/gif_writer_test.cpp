// Animated GIFs from surfaces through the real engine wiring: frames with
// the 3-3-2 palette or a learnt one, offsets, the looping and delay blocks,
// saving to the save area or handing the buffer over, and the quantiser's
// limits. The written bytes are read back with the GIF decoder.
#include <gif_lib.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/builtins/builtins.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/error_report.h"
#include "engine/gfx/surfaces/surfaces.h"
#include "engine/io/buffers/buffer_table.h"
#include "engine/io/builtins/io_builtins.h"
#include "engine/io/gif/gif_writer.h"
#include "engine/io/gif/neuquant.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/sprites/codec/image_codec.h"
#include "tests/io/support/io_game.h"

namespace {

using GifTest = io_test::GameRun;
using io_test::N;
using io_test::S;

// A surface of w x h filled from RGBA bytes.
int32_t Surface(int32_t w, int32_t h, const std::vector<uint8_t>& rgba) {
    // The surface is filled by way of a temporary buffer, since buffer_set_surface is the builtin
    // that carries raw bytes into it. The caller must pass exactly w * h * 4 bytes.
    const int32_t surface = GR_Surface_Create(w, h, -1);
    const int32_t buffer = Buffer_Create(int32_t(rgba.size()), 0, 1);
    Buffer_Get(buffer)->WriteBytes(rgba.data(), 1, int64_t(rgba.size()));
    RValue r = test_support::CallBuiltin("buffer_set_surface", {N(buffer), N(surface), N(0), N(0), N(0)});
    RValue_Free(&r);
    // The buffer must go before returning: tests below compare Buffer_Count with a value taken
    // earlier, and a buffer left here would shift both the count and the ids handed out next.
    Buffer_Free(buffer);
    return surface;
}

// A decoded GIF; empty frames when the bytes do not decode.
struct Decoded {
    // Null stands for bytes that did not decode. Frames() then gives 0, but the other accessors
    // use the pointer unchecked, so tests must assert the frame count before they ask for a frame
    // or pixel.
    GifFileType* gif = nullptr;
    explicit Decoded(const std::string& bytes) : m_bytes(bytes) {
        int error = 0;
        // giflib keeps this pointer as its UserData and pulls the bytes through Read. The members
        // are already initialised when the constructor's body runs, so Read can use the copied
        // bytes and the position 0.
        gif = DGifOpen(this, Read, &error);
        // Slurp decodes the entire file at once. When it fails, the handle is closed here and set
        // to null so that the destructor does not close it again.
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
    // The row stride is the width of the whole GIF, so this holds for frames that cover the full
    // screen area, as the frames in these tests do.
    uint8_t Pixel(int frame, int x, int y) const { return Frame(frame).RasterBits[y * gif->SWidth + x]; }
    // Uses the frame's own colour map, since frames may have different palettes; the same index
    // can mean another colour in the next frame.
    GifColorType Colour(int frame, int index) const { return Frame(frame).ImageDesc.ColorMap->Colors[index]; }

  private:
    static int Read(GifFileType* gif, GifByteType* to, int count) {
        auto* self = static_cast<Decoded*>(gif->UserData);
        // Near the end fewer bytes are left than asked for. Returning the smaller count is how
        // giflib learns that the data has run out, and it keeps memcpy inside the string.
        const int n = int(std::min<size_t>(size_t(count), self->m_bytes.size() - self->m_at));
        std::memcpy(to, self->m_bytes.data() + self->m_at, size_t(n));
        self->m_at += size_t(n);
        return n;
    }
    std::string m_bytes;
    size_t m_at = 0;
};

std::string BufferBytes(int32_t buffer) {
    // The bytes are copied out, so the result stays valid after the buffer is deleted. A missing
    // buffer gives an empty string, which Decoded then shows as zero frames.
    const IBuffer* b = Buffer_Get(buffer);
    return b != nullptr ? std::string(reinterpret_cast<const char*>(b->Data()), size_t(b->UsedSize())) : "";
}

std::vector<uint8_t> Solid(int32_t w, int32_t h, uint8_t r, uint8_t g, uint8_t b) {
    std::vector<uint8_t> rgba;
    for (int32_t i = 0; i < w * h; ++i)
        rgba.insert(rgba.end(), {r, g, b, 255});
    return rgba;
}

TEST_F(GifTest, TheFourBuiltinsExistInVersion2Games) {
    Start();
    // Guards the list of names below: a fifth row would fail here until its name is added to the
    // loop.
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
    const std::vector<uint8_t> rgba = {255, 0,   0,   255, 0,   255, 0,   255, 0,   0,   255,
                                       255, 255, 255, 255, 255, 0,   0,   0,   255, 128, 128,
                                       128, 255, 255, 255, 0,   255, 100, 0,   0,   255};
    const int32_t surface = Surface(4, 2, rgba);
    // Colours are packed with red in the lowest byte, so 0x00FFFF is red 255, green 255, blue 0:
    // yellow, the background of this GIF.
    const double gif = Call("gif_open", {N(4), N(2), N(0x00FFFF)}).Num();
    ASSERT_GE(gif, 0);
    // After the GIF and the surface come the delay, the x and y offsets and the palette mode; 0
    // picks the fixed 3-3-2 palette.
    EXPECT_EQ(Call("gif_add_surface", {N(gif), N(surface), N(7), N(0), N(0), N(0)}).Num(), 0);
    EXPECT_EQ(Call("gif_add_surface", {N(gif), N(surface), N(3), N(-1), N(0), N(0)}).Num(), 0);
    // An id without an open GIF and an id without a surface both give -1. Neither call may leave a
    // frame behind, which the count of two below confirms.
    EXPECT_EQ(Call("gif_add_surface", {N(gif + 5), N(surface), N(3)}).Num(), -1);
    EXPECT_EQ(Call("gif_add_surface", {N(gif), N(surface + 50), N(3)}).Num(), -1);
    // Saving to a buffer closes the GIF and passes the buffer to the caller, so a second save of
    // the same id finds an empty slot.
    const double buffer = Call("gif_save_buffer", {N(gif)}).Num();
    ASSERT_GE(buffer, 0);
    EXPECT_EQ(Call("gif_save_buffer", {N(gif)}).Num(), -1) << "the slot is empty again";
    const std::string bytes = BufferBytes(int32_t(buffer));
    EXPECT_EQ(bytes.substr(0, 6), "GIF89a");

    Decoded d(bytes);
    ASSERT_EQ(d.Frames(), 2);
    EXPECT_EQ(d.gif->SBackGroundColor, 252) << "yellow's 3-3-2 index";
    // An index is red * 32 + green * 4 + blue, with 3, 3 and 2 bits. Full red is 7 * 32 = 224,
    // full green 7 * 4 = 28, full blue 3, and white the sum, 255.
    const uint8_t first_row[] = {224, 28, 3, 255};
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(d.Pixel(0, x, 0), first_row[x]) << x;
    EXPECT_EQ(d.Pixel(0, 0, 1), 0);
    // 128 keeps 4 of its three-bit range and 2 of its two-bit range, so the index is 4 * 32 + 4 *
    // 4 + 2 = 146.
    EXPECT_EQ(d.Pixel(0, 1, 1), (4 * 8 + 4) * 4 + 2) << "grey";
    EXPECT_EQ(d.Pixel(0, 2, 1), (7 * 8 + 7) * 4) << "yellow";
    // Palette entries sit in the middle of their step rather than at its edge: red 7 gives 7 * 32
    // + 15 = 239, and level 0 gives 15 for green and 31 for blue. Pure red therefore does not come
    // back as 255, 0, 0.
    const GifColorType red = d.Colour(0, 224);
    EXPECT_EQ(red.Red, 239);
    EXPECT_EQ(red.Green, 15);
    EXPECT_EQ(red.Blue, 31);
    // Offset one column left: the first column lies outside the surface.
    EXPECT_EQ(d.Pixel(1, 0, 0), 252) << "background";
    // The surface's column 0, red, shows up in column 1 of the frame, and green follows it in
    // column 2.
    EXPECT_EQ(d.Pixel(1, 1, 0), 224);
    EXPECT_EQ(d.Pixel(1, 2, 0), 28);
    for (int frame = 0; frame < 2; ++frame) {
        const SavedImage& f = d.Frame(frame);
        // The order of the blocks is checked too: the looping extension, its continuation with the
        // loop data, then the graphics control block with the delay.
        ASSERT_EQ(f.ExtensionBlockCount, 3);
        EXPECT_EQ(f.ExtensionBlocks[0].Function, APPLICATION_EXT_FUNC_CODE);
        // The identifier is 11 bytes without a terminating zero, so the length has to be given.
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
    // 40 x 20 is 800 pixels, enough for the quantiser, which needs 503.
    std::vector<uint8_t> rgba = Solid(40, 20, 51, 102, 153);
    // A white band across the bottom rows.
    for (size_t i = 40 * 16 * 4; i < rgba.size(); ++i)
        rgba[i] = 255;
    const int32_t surface = Surface(40, 20, rgba);
    // A yellow background: index 252, which a learnt palette gives to some
    // other colour.
    const double gif = Call("gif_open", {N(40), N(20), N(0x00FFFF)}).Num();
    // Modes 3 and 1 both learn a palette from the pixels, and the checks on frames 0 and 1 below
    // hold them to the same results.
    for (double mode : {3.0, 1.0})
        EXPECT_EQ(Call("gif_add_surface", {N(gif), N(surface), N(2), N(0), N(0), N(mode)}).Num(), 0);
    // Shifted 10 columns left: the 10 columns off the surface are black.
    EXPECT_EQ(Call("gif_add_surface", {N(gif), N(surface), N(2), N(-10), N(0), N(3)}).Num(), 0);
    EXPECT_EQ(Call("gif_save", {N(gif), S("shots/clip.gif")}).Num(), 0);
    const std::string bytes = io_test::ReadFile(Save("shots/clip.gif"));
    Decoded d(bytes);
    ASSERT_EQ(d.Frames(), 3);
    // The rows tested are 0, 5, 10 and 15, which stay above the white band. A sum of 0 means exact
    // black: filling with the background's index 252 would show some learnt colour instead.
    for (int y = 0; y < 20; y += 5) {
        for (int x = 0; x < 10; ++x) {
            const GifColorType c = d.Colour(2, d.Pixel(2, x, y));
            EXPECT_EQ(c.Red + c.Green + c.Blue, 0) << x << "," << y;
        }
        // Column 10 is where the surface begins again. Its colour adds up to 51 + 102 + 153 = 306,
        // so the limit of 250 leaves room for the palette's error while still ruling out black.
        const GifColorType c = d.Colour(2, d.Pixel(2, 10, y));
        EXPECT_GT(c.Red + c.Green + c.Blue, 250) << "surface column 0 at " << y;
    }
    for (int frame = 0; frame < 2; ++frame) {
        bool black = false, white = false;
        for (int i = 0; i < 256; ++i) {
            const GifColorType c = d.Colour(frame, i);
            // The flags collect over all 256 entries, because the position of black and white in a
            // learnt palette is not fixed.
            black |= c.Red == 0 && c.Green == 0 && c.Blue == 0;
            white |= c.Red == 255 && c.Green == 255 && c.Blue == 255;
        }
        EXPECT_TRUE(black && white) << frame;
        // The top left pixel supplies the reference index. The other pixels above the band must
        // have the same one, so a flat colour is not split between two similar entries.
        const uint8_t body = d.Pixel(frame, 0, 0);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 40; ++x)
                ASSERT_EQ(d.Pixel(frame, x, y), body) << frame << " " << x << "," << y;
        const GifColorType c = d.Colour(frame, body);
        // The learnt entry may miss the drawn colour by up to 6 in a channel, while the white band
        // below must be exact.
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
    // Clears the last message so that the text found below must come from this gif_open, which is
    // given a width but no height.
    Error_SetLastMessage("");
    EXPECT_EQ(Call("gif_open", {N(8)}).Num(), -1);
    EXPECT_NE(Error_LastMessage().find("gif_open: must specify dimensions for gif"), std::string::npos);
    // A learnt palette needs 503 pixels: the frame is a runtime error and
    // is not added.
    const int32_t surface = Surface(20, 20, Solid(20, 20, 10, 20, 30));
    const double gif = Call("gif_open", {N(20), N(20)}).Num();
    // The builtin returns 0 even though 400 pixels are too few and no frame is added. The failure
    // can be seen only through the runtime error.
    EXPECT_EQ(Call("gif_add_surface", {N(gif), N(surface), N(1), N(0), N(0), N(2)}).Num(), 0);
    // Must be an ASSERT: calling back() on an empty list is undefined.
    ASSERT_FALSE(io_test::Recorder::Fatal().empty());
    EXPECT_EQ(io_test::Recorder::Fatal().back(), "Gif too small");
    const double buffer = Call("gif_save_buffer", {N(gif)}).Num();
    Decoded d(BufferBytes(int32_t(buffer)));
    EXPECT_EQ(d.Frames(), 0);
    // 31 is the first value above the range. The constructor itself raises the error, so nothing
    // more is done with the object.
    NeuQuantNet outside(31);
    EXPECT_EQ(io_test::Recorder::Fatal().back(), "Sample must be 1..30");
}

// The frame's colour at (x, y) against the drawn RGBA pixels: the largest
// difference of a channel beyond its tolerance (0 when all are within).
int WorstOutside(const Decoded& d, int frame, const std::vector<uint8_t>& drawn, const int (&tolerance)[3]) {
    int worst = 0;
    for (int y = 0; y < d.gif->SHeight; ++y)
        for (int x = 0; x < d.gif->SWidth; ++x) {
            const GifColorType c = d.Colour(frame, d.Pixel(frame, x, y));
            const int got[3] = {c.Red, c.Green, c.Blue};
            for (int k = 0; k < 3; ++k) {
                // The drawn pixels have four bytes each, so pixel (x, y) starts at (y * width + x)
                // * 4; alpha is not compared.
                const int off = std::abs(got[k] - int(drawn[size_t(y * d.gif->SWidth + x) * 4 + size_t(k)]));
                // A difference equal to the tolerance still passes. Red 255 against the palette's
                // 239 is off by 16, which a tolerance of 16 accepts.
                if (off > tolerance[k]) worst = std::max(worst, off);
            }
        }
    return worst;
}

int Delay(const Decoded& d, int frame) {
    GraphicsControlBlock control{};
    // -1 marks a frame without a control block, which can't be mistaken for a stored delay, as
    // those are 0 to 65535.
    return DGifSavedExtensionToGCB(d.gif, frame, &control) == GIF_OK ? control.DelayTime : -1;
}

// The game's step draws two frames into a surface (a colour with a white
// rectangle) and adds each to two GIFs, then saves one to a file and the
// other to a buffer. Both read back with the engine's decoder and giflib.
TEST_F(GifTest, TwoFramesDrawnByTheGameReachAFileAndABuffer) {
    constexpr int kW = 40, kH = 30;
    double surface = -1, to_file = -1, to_buffer = -1, saved = -1, buffer = -1;
    std::vector<double> added;
    std::vector<std::vector<uint8_t>> drawn;
    int step = 0;
    // The lambda captures the locals by reference and runs later, during Frames(3). That works
    // because the frames are run inside this test, while the locals are still alive.
    const int32_t on_step = Code([&](CInstance*) {
        ++step;
        if (step == 1) {
            surface = Call("surface_create", {N(kW), N(kH)}).Num();
            to_file = Call("gif_open", {N(kW), N(kH)}).Num();
            // This GIF gets a green background while the other passes none; the frames cover the
            // full area, so it must not show in either.
            to_buffer = Call("gif_open", {N(kW), N(kH), N(0x00FF00)}).Num();
        }
        if (step <= 2) {
            Call("surface_set_target", {N(surface)});
            // With red in the low byte, 0x0000FF clears to red in the first step and 0xFF0000 to
            // blue in the second.
            Call("draw_clear", {N(step == 1 ? 0x0000FF : 0xFF0000)}); // red, then blue
            Call("draw_set_colour", {N(0xFFFFFF)});
            Call("draw_rectangle", {N(5), N(5), N(20), N(15), N(0)});
            // Drawing ends before the surface is read, so the grabbed pixels and both GIF frames
            // come from the same finished picture.
            Call("surface_reset_target");
            // The grabbed pixels serve as the expected result, so the comparison does not depend
            // on how the rectangle's edges are rasterised.
            drawn.push_back(GR_Surface_GrabPixels(int32_t(surface), 0, 0, kW, kH));
            // The delays differ by step, 4 and 5 here against 10 and 20 for the buffer, so swapped
            // frames or mixed-up GIFs would be noticed.
            added.push_back(
                Call("gif_add_surface", {N(to_file), N(surface), N(3 + step), N(0), N(0), N(0)}).Num());
            added.push_back(
                Call("gif_add_surface", {N(to_buffer), N(surface), N(10 * step), N(0), N(0), N(3)}).Num());
        }
        if (step == 3) {
            saved = Call("gif_save", {N(to_file), S("records/run.gif")}).Num();
            buffer = Call("gif_save_buffer", {N(to_buffer)}).Num();
        }
    });
    StartWithWatcher({{ev_step, 0, on_step}});
    io_test::Recorder recorder;
    Frames(3);
    EXPECT_TRUE(io_test::Recorder::Fatal().empty());
    EXPECT_EQ(added, (std::vector<double>{0, 0, 0, 0}));
    EXPECT_EQ(saved, 0);
    ASSERT_GE(buffer, 0);
    ASSERT_EQ(drawn.size(), 2u);
    // Byte offset of pixel (10, 10), which lies inside the rectangle: (10 * 40 + 10) * 4 = 1640.
    // Pixel (0, 0) lies outside it and shows the clear colour.
    const size_t inside = size_t(10 * kW + 10) * 4;
    ASSERT_EQ(drawn[0].size(), size_t(kW * kH * 4));
    EXPECT_EQ(std::vector<uint8_t>(drawn[0].begin(), drawn[0].begin() + 3),
              (std::vector<uint8_t>{255, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(drawn[0].begin() + long(inside), drawn[0].begin() + long(inside) + 3),
              (std::vector<uint8_t>{255, 255, 255}));

    const std::string file = io_test::ReadFile(Save("records/run.gif"));
    const std::string held = BufferBytes(int32_t(buffer));
    const int fixed[3] = {16, 16, 32}; // half a step of the 3-3-2 palette
    // A frame has just two colours, so a learnt palette can come much closer than the fixed one.
    const int learnt[3] = {4, 4, 4};
    // The struct holds references to the byte strings and tolerances above, which outlive the loop
    // over these temporaries.
    struct Expect {
        const char* what;
        const std::string& bytes;
        const int (&tolerance)[3];
        int delays[2];
    };
    for (const Expect& e : {Expect{"file", file, fixed, {4, 5}}, Expect{"buffer", held, learnt, {10, 20}}}) {
        // The engine's decoder delivers one picture, the first frame, so it is compared with
        // giflib's frame 0 only.
        DecodedImage first;
        std::string error;
        ASSERT_TRUE(ImageCodec_DecodeGIF(reinterpret_cast<const uint8_t*>(e.bytes.data()), e.bytes.size(),
                                         &first, &error))
            << e.what << ": " << error;
        EXPECT_EQ(first.width, kW) << e.what;
        EXPECT_EQ(first.height, kH) << e.what;
        Decoded d(e.bytes);
        ASSERT_EQ(d.Frames(), 2) << e.what;
        for (int frame = 0; frame < 2; ++frame) {
            EXPECT_EQ(Delay(d, frame), e.delays[frame]) << e.what << " frame " << frame;
            EXPECT_EQ(WorstOutside(d, frame, drawn[size_t(frame)], e.tolerance), 0)
                << e.what << " frame " << frame;
        }
        const GifColorType c = d.Colour(0, d.Pixel(0, 10, 10));
        EXPECT_EQ(
            std::vector<uint8_t>(first.rgba.begin() + long(inside), first.rgba.begin() + long(inside) + 3),
            (std::vector<uint8_t>{c.Red, c.Green, c.Blue}))
            << e.what << ": the engine's decoder agrees with giflib";
    }
    // The handed-over buffer is the game's; the saved GIF's buffer is gone.
    EXPECT_EQ(Buffer_Count(), 1);
}

// Sizes a GIF cannot hold are refused before anything is made; delays are
// clamped to the file's 16 bits; a GIF whose buffer the game deleted fails
// to save with -1, and the next GIF works.
TEST_F(GifTest, BadSizesDelaysAndLostBuffersAreHandled) {
    Start();
    io_test::Recorder recorder;
    // Baseline for the counts below: a refused or lost GIF must bring the number of buffers back
    // to this.
    const int32_t buffers = Buffer_Count();
    // Zero and negative sides, a side above the format's 16-bit limit of 65535, and 16384 x 16384,
    // where each side fits but the area comes to 268435456 pixels.
    for (const auto& [w, h] : {std::pair{0, 10}, {10, -1}, {100000, 10}, {16384, 16384}}) {
        Error_SetLastMessage("");
        EXPECT_EQ(Call("gif_open", {N(w), N(h)}).Num(), -1) << w << " x " << h;
        EXPECT_NE(Error_LastMessage().find("gif_open: illegal dimensions " + std::to_string(w) + " x " +
                                           std::to_string(h)),
                  std::string::npos);
    }
    EXPECT_EQ(Buffer_Count(), buffers);

    const int32_t surface = Surface(4, 2, Solid(4, 2, 255, 0, 0));
    const double gif = Call("gif_open", {N(4), N(2)}).Num();
    // -5 is raised to 0 and 70000 lowered to 65535. Cutting 70000 to 16 bits instead would store
    // 4464.
    EXPECT_EQ(Call("gif_add_surface", {N(gif), N(surface), N(-5), N(0), N(0), N(0)}).Num(), 0);
    EXPECT_EQ(Call("gif_add_surface", {N(gif), N(surface), N(70000), N(0), N(0), N(0)}).Num(), 0);
    const double buffer = Call("gif_save_buffer", {N(gif)}).Num();
    Decoded d(BufferBytes(int32_t(buffer)));
    ASSERT_EQ(d.Frames(), 2);
    EXPECT_EQ(Delay(d, 0), 0);
    EXPECT_EQ(Delay(d, 1), 65535);
    // Deleting the handed-over buffer frees its id, which the next GIF's own buffer then receives.
    // The steps below rely on that.
    Call("buffer_delete", {N(buffer)});

    const double lost = Call("gif_open", {N(4), N(2)}).Num();
    EXPECT_EQ(Call("gif_add_surface", {N(lost), N(surface), N(1), N(0), N(0), N(0)}).Num(), 0);
    ASSERT_EQ(Buffer_Count(), buffers + 1);
    // The number is the old one, but it now names the open GIF's buffer, so this takes the data
    // away while the GIF is still open.
    Call("buffer_delete", {N(buffer)}); // the lowest free id went to the GIF
    // The save fails with -1 and a runtime error that names the buffer's index, and no file is
    // created. The GIF is closed all the same, which the reused id below shows.
    EXPECT_EQ(Call("gif_save", {N(lost), S("lost.gif")}).Num(), -1);
    EXPECT_FALSE(std::filesystem::exists(Save("lost.gif")));
    ASSERT_FALSE(io_test::Recorder::Fatal().empty());
    EXPECT_EQ(io_test::Recorder::Fatal().back(), "Illegal Buffer Index " + std::to_string(int32_t(buffer)));
    EXPECT_EQ(Buffer_Count(), buffers);

    const double next = Call("gif_open", {N(4), N(2)}).Num();
    EXPECT_EQ(next, lost) << "the slot is free again";
    EXPECT_EQ(Call("gif_add_surface", {N(next), N(surface), N(1), N(0), N(0), N(0)}).Num(), 0);
    EXPECT_EQ(Call("gif_save", {N(next), S("next.gif")}).Num(), 0);
    EXPECT_EQ(io_test::ReadFile(Save("next.gif")).substr(0, 6), "GIF89a");
}

TEST_F(GifTest, OpenGifsAreDroppedWithTheirBuffersAtGameEnd) {
    Start();
    const int32_t before = Buffer_Count();
    // Opened through the engine's function instead of the builtin; the open GIF owns one buffer,
    // hence the count of one more.
    ASSERT_GE(Gif_Open(4, 4, false, 0), 0);
    EXPECT_EQ(Buffer_Count(), before + 1);
    // Drops GIFs that were not saved together with their buffers. Afterwards slot 0 is empty, so
    // saving it gives -1.
    Gif_CloseAll();
    EXPECT_EQ(Buffer_Count(), before);
    EXPECT_EQ(Gif_SaveBuffer(0), -1);
}

} // namespace
