// A game run in-process through the real engine wiring for the text and
// background tests: a data file written by the data-file tool (with the
// test's fonts and backgrounds), started by the test harness on the
// offscreen device. Draw() opens a frame cleared to a colour, runs the
// drawing and returns the screen's pixels (RGBA, rows top-down).
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/value/value_convert.h"
#include "engine/gfx/base/draw_state.h"
#include "engine/gfx/device/gpu_device.h"
#include "engine/gfx/device/vertex_batch.h"
#include "engine/gfx/draw/primitives.h"
#include "engine/gfx/frame/graphics.h"
#include "engine/gfx/textures/texture_pixels.h"
#include "engine/testing/test_harness.h"
#include "tests/runner/support/builtin_call.h"
#include "tests/runner/support/game_data_fixture.h"

namespace text_test {

namespace fs = std::filesystem;

constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) {
    return 0xFF000000u | r | g << 8 | b << 16;
}

inline uint32_t PixelAt(const std::vector<uint8_t>& image, int32_t width, int32_t x, int32_t y) {
    uint32_t value = 0;
    std::memcpy(&value, image.data() + (size_t(y) * size_t(width) + size_t(x)) * 4, 4);
    return value;
}

inline RValue Num(double d) {
    RValue v;
    RValue_SetReal(&v, d);
    return v;
}

inline RValue Str(const char* s) {
    RValue v;
    RValue_SetString(&v, s);
    return v;
}

// Calls a builtin whose result is not used.
inline void Call(const char* name, test_support::Args args) {
    RValue r = test_support::CallBuiltin(name, std::move(args));
    RValue_Free(&r);
}

// Calls a builtin and gives its result as a number.
inline double CallNumber(const char* name, test_support::Args args) {
    RValue r = test_support::CallBuiltin(name, std::move(args));
    const double d = RValue_GetReal(&r);
    RValue_Free(&r);
    return d;
}

// A font picture of w x h with glyph images drawn by `paint`, and one glyph
// record per entry of `glyphs` (codes ascending).
inline datapack::Picture Picture(int32_t w, int32_t h) {
    datapack::Picture p;
    p.width = w;
    p.height = h;
    p.rgba.assign(size_t(w) * size_t(h) * 4, 0);
    for (size_t i = 0; i < p.rgba.size(); i += 4)
        p.rgba[i] = p.rgba[i + 1] = p.rgba[i + 2] = 255;
    return p;
}

inline void Fill(datapack::Picture& p, int32_t x, int32_t y, int32_t w, int32_t h, uint8_t alpha = 255) {
    for (int32_t j = y; j < y + h; ++j)
        for (int32_t i = x; i < x + w; ++i)
            p.rgba[(size_t(j) * size_t(p.width) + size_t(i)) * 4 + 3] = alpha;
}

// A small block font: glyphs 6 x 8 with advance 7 on a 64 x 16 picture:
// 'A' solid, 'B' a hollow box, 'C' the left half, 'D' the top half, space
// empty, and U+25AF a cross (the fallback glyph).
inline datapack::Font BlockFont(const std::string& name = "fntBlock") {
    datapack::Font f;
    f.name = name;
    f.display_name = "Blocks";
    f.size = 8;
    f.first = 32;
    f.last = 68;
    f.image = Picture(64, 16);
    auto glyph = [&](uint16_t code, int16_t x) { f.glyphs.push_back({code, x, 2, 6, 8, 7, 0, {}}); };
    glyph(32, 2);
    glyph('A', 10);
    Fill(f.image, 10, 2, 6, 8);
    glyph('B', 18);
    Fill(f.image, 18, 2, 6, 1), Fill(f.image, 18, 9, 6, 1), Fill(f.image, 18, 2, 1, 8),
        Fill(f.image, 23, 2, 1, 8);
    glyph('C', 26);
    Fill(f.image, 26, 2, 3, 8);
    glyph('D', 34);
    Fill(f.image, 34, 2, 6, 4);
    glyph(0x25AF, 42);
    Fill(f.image, 42, 5, 6, 2), Fill(f.image, 44, 2, 2, 8);
    return f;
}

class TextGame {
  public:
    TextGame(datapack::GameDescription game, int32_t width, int32_t height, const std::string& tag)
        : m_width(width), m_height(height) {
        game.header.window_width = width;
        game.header.window_height = height;
        m_folder = fs::temp_directory_path() / ("fonts_" + tag + "_" + std::to_string(getpid()));
        fs::create_directories(m_folder);
        const std::vector<uint8_t> bytes = WriteGame(game);
        m_file = m_folder / "game.win";
        std::ofstream(m_file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        m_harness = std::make_unique<RunnerHarness>(RunnerHarness::Settings{m_file.string(), {}, 1, 1000000});
        m_started = m_harness->Start();
    }
    ~TextGame() {
        if (m_started) m_harness->End();
        m_harness.reset();
        std::error_code ignored;
        fs::remove_all(m_folder, ignored);
    }

    bool Started() const { return m_started && GpuDevice_Exists(); }
    const fs::path& Folder() const { return m_folder; }

    std::vector<uint8_t> Draw(uint32_t clear, const std::function<void()>& draw) {
        GR_StartFrame();
        GR_Draw_Clear(clear);
        draw();
        GR_Batch_Flush();
        std::vector<uint8_t> screen = GR_Screen_ReadPixels(0, 0, m_width, m_height);
        GR_EndFrame(false);
        return screen;
    }

    int32_t Width() const { return m_width; }
    int32_t Height() const { return m_height; }

  private:
    int32_t m_width, m_height;
    fs::path m_folder, m_file;
    std::unique_ptr<RunnerHarness> m_harness;
    bool m_started = false;
};

} // namespace text_test
