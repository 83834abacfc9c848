/*
 * Draws two fixed pictures into an RGBA buffer and hands the buffer over at the end. Sky, letters
 * and snowflakes all come down to single clipped pixel writes on one canvas, so later drawing
 * covers earlier drawing and the order of the steps decides what stays visible. The stars are
 * scattered by an integer hash of their index, so the same picture comes out on each run.
 */
#include "tools/datapack/bake/splash_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace {

struct Colour {
    uint8_t r, g, b;
};

// The game's palette.
constexpr Colour kVoid{0x05, 0x04, 0x0d};
constexpr Colour kNight{0x12, 0x10, 0x30};
constexpr Colour kViolet{0x7f, 0x5a, 0xf0};
constexpr Colour kMint{0x5d, 0xfd, 0xcb};
constexpr Colour kFrost{0xcf, 0xe9, 0xff};
constexpr Colour kGold{0xff, 0xd1, 0x66};

// An opaque picture, four bytes per pixel, that starts out white. Set is the one place that
// changes pixels.
class Canvas {
  public:
    Canvas(int32_t width, int32_t height) {
        m_picture.width = width;
        m_picture.height = height;
        m_picture.rgba.assign(size_t(width) * size_t(height) * 4, 255);
    }
    void Set(int32_t x, int32_t y, Colour c) {
        // Pixels outside the picture are dropped here, so shapes may hang over an edge without a
        // check of their own.
        if (x < 0 || y < 0 || x >= m_picture.width || y >= m_picture.height) return;
        uint8_t* p = &m_picture.rgba[(size_t(y) * size_t(m_picture.width) + size_t(x)) * 4];
        p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 255;
    }
    void Fill(int32_t x, int32_t y, int32_t w, int32_t h, Colour c) {
        for (int32_t j = y; j < y + h; ++j)
            for (int32_t i = x; i < x + w; ++i)
                Set(i, j, c);
    }
    int32_t Width() const { return m_picture.width; }
    int32_t Height() const { return m_picture.height; }
    // Moves the pixels out, so it must be the last call on a canvas.
    datapack::Picture Take() { return std::move(m_picture); }

  private:
    datapack::Picture m_picture;
};

// t must stay within 0 to 1, or a channel could leave the byte range. Halfway from kVoid to
// kNight, red is 5 + 13 * 0.5 = 11.5, rounded to 12.
Colour Mix(Colour a, Colour b, float t) {
    auto channel = [t](uint8_t x, uint8_t y) {
        return uint8_t(std::lround(float(x) + (float(y) - float(x)) * t));
    };
    return {channel(a.r, b.r), channel(a.g, b.g), channel(a.b, b.b)};
}

uint32_t Hash(uint32_t n) {
    n = (n ^ 61u) ^ (n >> 16);
    n *= 9u;
    n ^= n >> 4;
    n *= 0x27d4eb2du;
    return n ^ (n >> 15);
}

// 5 x 7 letters of the title, rows top first.
const char* const kLetterR[7] = {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"};
const char* const kLetterO[7] = {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."};
const char* const kLetterD[7] = {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."};

void Letter(Canvas& c, const char* const rows[7], int32_t x, int32_t y, int32_t scale, Colour colour) {
    for (int32_t row = 0; row < 7; ++row)
        for (int32_t column = 0; column < 5; ++column)
            if (rows[row][column] == '#') c.Fill(x + column * scale, y + row * scale, scale, scale, colour);
}

// A small snowflake centred on (x, y): arms of 3 pixels across and down,
// of 2 along the diagonals.
void Crystal(Canvas& c, int32_t x, int32_t y, Colour colour) {
    for (int32_t d = -3; d <= 3; ++d) {
        c.Set(x + d, y, colour);
        c.Set(x, y + d, colour);
        if (d >= -2 && d <= 2) c.Set(x + d, y + d, colour), c.Set(x + d, y - d, colour);
    }
}

} // namespace

datapack::Picture SplashPicture() {
    Canvas c(320, 180);
    // Sky: deep night at the top, violet towards the horizon.
    for (int32_t y = 0; y < c.Height(); ++y) {
        // The two ramps meet in kNight at row 110, and the min holds full violet from row 160
        // down.
        const Colour sky = y < 110 ? Mix(kVoid, kNight, float(y) / 110.0f)
                                   : Mix(kNight, kViolet, std::min(1.0f, float(y - 110) / 50.0f));
        c.Fill(0, y, c.Width(), 1, sky);
    }
    // Stars of four brightnesses.
    for (uint32_t i = 0; i < 70; ++i) {
        // Each star takes three hash inputs of its own: 1 to 3 for the first, 4 to 6 for the next.
        const int32_t x = int32_t(Hash(i * 3 + 1) % 320), y = int32_t(Hash(i * 3 + 2) % 120);
        c.Set(x, y, Mix(kNight, kFrost, 0.25f + 0.25f * float(Hash(i * 3 + 3) % 4)));
    }
    // Snowy hills.
    for (int32_t x = 0; x < c.Width(); ++x) {
        const float fx = float(x);
        // The two waves add at most 9, so the crest stays within rows 143 to 161 and snow is left
        // to fill below it.
        const int32_t top =
            int32_t(std::lround(152.0f + 6.0f * std::sin(fx * 0.031f) + 3.0f * std::sin(fx * 0.077f + 1.0f)));
        c.Set(x, top, Colour{0xff, 0xff, 0xff});
        c.Fill(x, top + 1, 1, c.Height() - top - 1, kFrost);
    }
    // The title, with a violet shadow, and three crystals under it.
    const char* const* title[6] = {kLetterR, kLetterO, kLetterD, kLetterO, kLetterR, kLetterO};
    // An advance is five letter columns and a blank one; + kScale gives back the blank after the
    // last letter. (320 - 216 + 6) / 2 = 55 leaves 55 pixels on both sides.
    constexpr int32_t kScale = 6, kAdvance = 6 * kScale, kLeft = (320 - 6 * kAdvance + kScale) / 2, kTop = 36;
    for (int32_t i = 0; i < 6; ++i)
        Letter(c, title[i], kLeft + i * kAdvance + 3, kTop + 3, kScale, kViolet);
    for (int32_t i = 0; i < 6; ++i)
        Letter(c, title[i], kLeft + i * kAdvance, kTop, kScale, kGold);
    for (int32_t i = -1; i <= 1; ++i)
        Crystal(c, 160 + i * 24, 104, kMint);
    return c.Take();
}

datapack::Picture IconPicture() {
    Canvas c(32, 32);
    c.Fill(0, 0, 32, 32, kViolet);
    c.Fill(2, 2, 28, 28, kNight);
    // At scale 4 the letter is 20 x 28: it fills the inner square's height and leaves 6 pixels on
    // either side.
    Letter(c, kLetterR, 6, 2, 4, kGold);
    return c.Take();
}
