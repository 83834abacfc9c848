#include "tools/datapack/bake/particle_shapes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace {

constexpr int32_t kSize = kParticleShapeSize;
constexpr float kPi = 3.14159265358979323846f;
constexpr int32_t kSamples = 4; // per axis, for smooth edges

// A coverage function over pixel-centred coordinates relative to (32, 32),
// averaged over 4 x 4 samples per pixel, scaled to `peak`.
void Fill(uint8_t* alpha, float peak, const std::function<float(float, float)>& coverage) {
    for (int32_t y = 0; y < kSize; ++y)
        for (int32_t x = 0; x < kSize; ++x) {
            float sum = 0.0f;
            for (int32_t sy = 0; sy < kSamples; ++sy)
                for (int32_t sx = 0; sx < kSamples; ++sx) {
                    const float px = float(x) + (float(sx) + 0.5f) / kSamples - 32.0f;
                    const float py = float(y) + (float(sy) + 0.5f) / kSamples - 32.0f;
                    sum += std::clamp(coverage(px, py), 0.0f, 1.0f);
                }
            alpha[y * kSize + x] = uint8_t(std::lround(peak * sum / float(kSamples * kSamples)));
        }
}

// Smooth value noise in 0..1 over an 8-pixel lattice, fixed by the seed.
float Hash(int32_t x, int32_t y, uint32_t seed) {
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return float((h ^ (h >> 16)) & 0xFFFF) / 65535.0f;
}
float Noise(float x, float y, float cell, uint32_t seed) {
    const float fx = (x + 32.0f) / cell, fy = (y + 32.0f) / cell;
    const int32_t ix = int32_t(std::floor(fx)), iy = int32_t(std::floor(fy));
    const float tx = fx - float(ix), ty = fy - float(iy);
    const float sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    const float a = Hash(ix, iy, seed), b = Hash(ix + 1, iy, seed);
    const float c = Hash(ix, iy + 1, seed), d = Hash(ix + 1, iy + 1, seed);
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

// Distance from (px, py) to the segment from the centre along `angle` of
// length `length`.
float SegmentDistance(float px, float py, float angle, float from, float length) {
    const float dx = std::cos(angle), dy = -std::sin(angle);
    const float t = std::clamp(px * dx + py * dy, from, length);
    const float ex = px - t * dx, ey = py - t * dy;
    return std::sqrt(ex * ex + ey * ey);
}

// Inside the five-pointed star with outer radius 29 and inner radius 12.
bool InStar(float px, float py) {
    float angle = std::atan2(-py, px) - kPi / 2.0f; // a point straight up
    const float sector = 2.0f * kPi / 5.0f;
    angle = std::fmod(std::fmod(angle, sector) + sector, sector);
    if (angle > sector / 2.0f) angle = sector - angle;
    // The edge from the outer point (angle 0, r 29) to the inner (36 deg, r 12).
    const float r = std::sqrt(px * px + py * py);
    const float ox = 0.0f, oy = 29.0f;
    const float ix = 12.0f * std::sin(sector / 2.0f), iy = 12.0f * std::cos(sector / 2.0f);
    const float qx = r * std::sin(angle), qy = r * std::cos(angle);
    // Inside when on the centre's side of the edge line.
    const float cross = (ix - ox) * (qy - oy) - (iy - oy) * (qx - ox);
    return cross <= 0.0f;
}

} // namespace

void ParticleShape_Alpha(int32_t shape, uint8_t* alpha) {
    std::memset(alpha, 0, size_t(kSize) * kSize);
    auto radius = [](float x, float y) { return std::sqrt(x * x + y * y); };
    switch (shape) {
    case 0: // pixel: a bright dot of about 5 x 5
        Fill(alpha, 255, [&](float x, float y) { return 3.0f - radius(x, y); });
        break;
    case 1: // disk about 58 across with a smoothed edge
        Fill(alpha, 255, [&](float x, float y) { return (29.0f - radius(x, y)) / 1.5f + 0.5f; });
        break;
    case 2: // square from pixel 3 to 60
        Fill(alpha, 255, [](float x, float y) { return std::max(std::fabs(x), std::fabs(y)) <= 29.0f; });
        break;
    case 3: // bar 56 long (pixels 4 to 59) and 11 thick (rows 27 to 37)
        Fill(alpha, 255, [](float x, float y) { return std::fabs(x) <= 28.0f && y >= -5.0f && y <= 6.0f; });
        break;
    case 4: // five-pointed star
        Fill(alpha, 222, [](float x, float y) { return InStar(x, y) ? 1.0f : 0.0f; });
        break;
    case 5: // thin circle outline about 56 across
        Fill(alpha, 206, [&](float x, float y) { return 1.5f - std::fabs(radius(x, y) - 27.0f); });
        break;
    case 6: // ring: bright outer edge fading towards an empty centre
        Fill(alpha, 239, [&](float x, float y) {
            const float r = radius(x, y);
            return r > 30.0f ? 31.0f - r : (r - 12.0f) / 18.0f;
        });
        break;
    case 7: // sphere: radial gradient filling the image
        Fill(alpha, 239, [&](float x, float y) { return 1.0f - radius(x, y) / 32.0f; });
        break;
    case 8: // flare: a bright core and a faint halo to the edges
        Fill(alpha, 255, [&](float x, float y) {
            const float r = radius(x, y);
            return std::exp(-(r * r) / 18.0f) + 0.3f * std::max(0.0f, 1.0f - r / 32.0f);
        });
        break;
    case 9: // spark: a bright core with short scattered rays
        Fill(alpha, 255, [&](float x, float y) {
            const float r = radius(x, y);
            float c = std::exp(-(r * r) / 8.0f);
            for (int32_t k = 0; k < 8; ++k) {
                const float angle = float(k) * kPi / 4.0f + (k % 2 ? 0.2f : 0.0f);
                const float length = k % 2 ? 14.0f : 22.0f;
                const float d = SegmentDistance(x, y, angle, 0.0f, length);
                c = std::max(c, std::max(0.0f, 1.2f - d) * std::max(0.0f, 1.0f - r / (length + 1.0f)));
            }
            return c;
        });
        break;
    case 10: // explosion: an irregular bright blob with darker patches
        Fill(alpha, 255, [&](float x, float y) {
            const float edge = 20.0f + 10.0f * Noise(x, y, 12.0f, 7);
            const float body = (edge - radius(x, y)) / 3.0f;
            return std::min(body, 0.45f + 0.55f * Noise(x, y, 6.0f, 11));
        });
        break;
    case 11: // cloud: faint and irregular
        Fill(alpha, 92, [&](float x, float y) {
            const float falloff = 1.0f - radius(x, y) / 31.0f;
            return falloff * (0.4f + 0.6f * Noise(x, y, 10.0f, 3)) * 1.6f;
        });
        break;
    case 12: // smoke: a soft round puff, densest in the middle
        Fill(alpha, 206, [&](float x, float y) {
            const float q = std::max(0.0f, 1.0f - (x * x + y * y) / (30.0f * 30.0f));
            return q * q;
        });
        break;
    case 13: // snow: a six-branched crystal
        Fill(alpha, 255, [](float x, float y) {
            float d = 100.0f;
            for (int32_t k = 0; k < 6; ++k) {
                const float angle = float(k) * kPi / 3.0f;
                d = std::min(d, SegmentDistance(x, y, angle, 0.0f, 28.0f));
                // Two side branches on each arm, at 60 degrees to it.
                const float bx = 17.0f * std::cos(angle), by = -17.0f * std::sin(angle);
                for (float side : {-1.0f, 1.0f})
                    d = std::min(d, SegmentDistance(x - bx, y - by, angle + side * kPi / 3.0f, 0.0f, 8.0f));
            }
            return 2.0f - d;
        });
        break;
    default:
        break;
    }
}
