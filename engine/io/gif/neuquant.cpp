/*
 * Learns a palette from an image by training a row of colour neurons on sampled pixels, then finds
 * the closest entry for a given colour. Init has to succeed before Process, which trains, rounds
 * the neurons into m_map and sorts that by green. Map depends on this order and on m_greenIndex
 * for its starting point.
 */
#include "engine/io/gif/neuquant.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/core/system/qb_error.h"

namespace {

constexpr int32_t kSpecials = 3; // black, white, the background
constexpr int32_t kCycles = 100;
constexpr int32_t kMaxNetPos = NeuQuantNet::kNetSize - 1;
constexpr int32_t kRadiusBiasShift = 6;
// Radii carry six fraction bits so that they can shrink in small steps: 32 is held as 2048.
constexpr int32_t kInitialRadius = 32 << kRadiusBiasShift;
constexpr int32_t kRadiusDecrease = 30;
constexpr int32_t kInitialAlpha = 1 << 10;
constexpr double kGamma = 1024.0;
constexpr double kBeta = 1.0 / 1024.0;
constexpr double kBetaGamma = kBeta * kGamma;
constexpr double kLargest = 3.4028234663852886e38;

int32_t RadiusOf(int32_t radius) {
    // A whole radius of 1 reaches no neighbour, so it becomes 0 and Learn skips the neighbour
    // pass: 128 gives 2, 127 gives 0.
    const int32_t rad = radius >> kRadiusBiasShift;
    return rad <= 1 ? 0 : rad;
}

} // namespace

NeuQuantNet::NeuQuantNet(int32_t sample_factor) : m_sampleFactor(sample_factor) {
    if (sample_factor < 1 || sample_factor > 30) QbError("Sample must be 1..30");
}

bool NeuQuantNet::Init(const uint32_t* pixels, int32_t width, int32_t height) {
    const int64_t count = int64_t(width) * height;
    if (count < kMinPixels) {
        QbError("Gif too small");
        return false;
    }
    m_pixels.assign(pixels, pixels + count);
    m_network[0] = {0, 0, 0};
    m_network[1] = {255, 255, 255};
    m_network[2] = {0, 0, 0};
    for (int32_t i = kSpecials; i < kNetSize; ++i) {
        // The trainable neurons start as evenly spaced greys, from black up to just below white.
        const double v = double(i - kSpecials) * 255.0 / double(kNetSize - kSpecials);
        m_network[size_t(i)] = {v, v, v};
    }
    m_frequency.fill(1.0 / kNetSize);
    m_bias.fill(0.0);
    return true;
}

void NeuQuantNet::Process() {
    Learn();
    Unbias();
    BuildGreenIndex();
}

int32_t NeuQuantNet::SpecialFind(double b, double g, double r) const {
    // Exact comparison works because these entries hold whole channel values and training never
    // moves them.
    for (int32_t i = 0; i < kSpecials; ++i) {
        const Neuron& n = m_network[size_t(i)];
        if (n.blue == b && n.green == g && n.red == r) return i;
    }
    return -1;
}

// Two winners are found. The nearest neuron has its bias cut, while the one returned for training
// is nearest after subtracting the bias. Bias builds up in neurons that seldom win, so they get
// their turn: distance 40 with bias 15 counts as 25 and beats distance 30 with bias 0.
int32_t NeuQuantNet::Contest(double b, double g, double r) {
    double best = kLargest, best_biased = kLargest;
    int32_t best_pos = -1, best_biased_pos = -1;
    for (int32_t i = kSpecials; i < kNetSize; ++i) {
        const Neuron& n = m_network[size_t(i)];
        const double dist = std::fabs(n.blue - b) + std::fabs(n.green - g) + std::fabs(n.red - r);
        if (dist < best) {
            best = dist;
            best_pos = i;
        }
        const double biased = dist - m_bias[size_t(i)];
        if (biased < best_biased) {
            best_biased = biased;
            best_biased_pos = i;
        }
        m_frequency[size_t(i)] -= kBeta * m_frequency[size_t(i)];
        m_bias[size_t(i)] += kBetaGamma * m_frequency[size_t(i)];
    }
    m_frequency[size_t(best_pos)] += kBeta;
    m_bias[size_t(best_pos)] -= kBetaGamma;
    return best_biased_pos;
}

void NeuQuantNet::AlterSingle(double a, int32_t i, double b, double g, double r) {
    Neuron& n = m_network[size_t(i)];
    // Moves each channel by the fraction a of its gap: with a = 0.25, 100 heading for 200 becomes
    // 125.
    n.blue -= a * (n.blue - b);
    n.green -= a * (n.green - g);
    n.red -= a * (n.red - r);
}

void NeuQuantNet::AlterNeighbours(double a, int32_t rad, int32_t i, double b, double g, double r) {
    // Both bounds are exclusive, so the downward walk stops before the special entries.
    const int32_t lo = std::max(i - rad, kSpecials - 1);
    const int32_t hi = std::min(i + rad, kNetSize);
    const double rad2 = double(rad) * rad;
    int32_t up = i + 1, down = i - 1, m = 0;
    while (up < hi || down > lo) {
        // The pull weakens with distance: for rad 4, the three neighbours on each side get 1,
        // 15/16 and 12/16 of a.
        const double factor = a * (rad2 - double(m) * m) / rad2;
        ++m;
        if (up < hi) AlterSingle(factor, up++, b, g, r);
        if (down > lo) AlterSingle(factor, down--, b, g, r);
    }
}

void NeuQuantNet::Learn() {
    const int64_t count = int64_t(m_pixels.size());
    const int64_t samples = count / m_sampleFactor;
    const int64_t delta = std::max<int64_t>(samples / kCycles, 1);
    int32_t alpha = kInitialAlpha;
    int32_t radius = kInitialRadius;
    int32_t rad = RadiusOf(radius);
    const int32_t alpha_decrease = 30 + (m_sampleFactor - 1) / 3;
    // The step is a prime chosen not to divide the pixel count, so the walk spreads over the image
    // without soon repeating: 49900 pixels divide by 499 and take 491.
    int64_t step = 499;
    if (count % 499 == 0) {
        step = 491;
        if (count % 491 == 0) {
            step = 487;
            if (count % 487 == 0) step = 503;
        }
    }
    int64_t pos = 0;
    for (int64_t i = 0; i < samples;) {
        const uint32_t p = m_pixels[size_t(pos)];
        const double b = (p >> 16) & 255, g = (p >> 8) & 255, r = p & 255;
        // The first pixel becomes the third special entry. It then matches SpecialFind, as does
        // every later sample equal to a special, and trains nothing.
        if (i == 0) m_network[2] = {b, g, r};
        int32_t j = SpecialFind(b, g, r);
        if (j < 0) j = Contest(b, g, r);
        if (j >= kSpecials) {
            const double a = double(alpha) / kInitialAlpha;
            AlterSingle(a, j, b, g, r);
            if (rad > 0) AlterNeighbours(a, rad, j, b, g, r);
        }
        pos += step;
        // A loop, since the step can exceed a small image several times over: with 200 pixels, 499
        // wraps to 99.
        while (pos >= count)
            pos -= count;
        ++i;
        // Strength and radius shrink about a hundred times per run, so early samples arrange the
        // colours and late ones refine them. At sample factor 1 the first round takes alpha from
        // 1024 to 990 and radius from 2048 to 1980, a reach of 30.
        if (i % delta == 0) {
            alpha -= alpha / alpha_decrease;
            radius -= radius / kRadiusDecrease;
            rad = RadiusOf(radius);
        }
    }
}

void NeuQuantNet::Unbias() {
    auto component = [](double v) { return std::clamp(int32_t(v + 0.5), 0, 255); };
    for (int32_t i = 0; i < kNetSize; ++i) {
        const Neuron& n = m_network[size_t(i)];
        m_map[size_t(i)] = {component(n.blue), component(n.green), component(n.red), i};
    }
}

// Selection sort by green, noting for each green value where Map should start: the middle of the
// run having that green, or the next higher entry if none has it. Greens 0, 0, 0, 5 give index 1
// for 0 and index 3 for 1 to 4.
void NeuQuantNet::BuildGreenIndex() {
    int32_t previous = 0, start = 0;
    for (int32_t i = 0; i < kNetSize; ++i) {
        int32_t smallest = i;
        for (int32_t j = i + 1; j < kNetSize; ++j)
            if (m_map[size_t(j)].green < m_map[size_t(smallest)].green) smallest = j;
        if (smallest != i) std::swap(m_map[size_t(i)], m_map[size_t(smallest)]);
        const int32_t green = m_map[size_t(i)].green;
        if (green != previous) {
            m_greenIndex[size_t(previous)] = (start + i) >> 1;
            for (int32_t j = previous + 1; j < green; ++j)
                m_greenIndex[size_t(j)] = i;
            previous = green;
            start = i;
        }
    }
    // The last run is closed here, and greens above the largest start at the last entry.
    m_greenIndex[size_t(previous)] = (start + kMaxNetPos) >> 1;
    for (int32_t j = previous + 1; j < kNetSize; ++j)
        m_greenIndex[size_t(j)] = kMaxNetPos;
}

int32_t NeuQuantNet::Map(int32_t b, int32_t g, int32_t r) const {
    // Three channels differ by at most 765 in total, so the first entry visited always replaces
    // this 1000.
    int32_t best_dist = 1000, best = -1;
    // Weighs entry i, whose green lies `green_gap` from g in the direction
    // walked; false when that gap alone ends the walk.
    auto visit = [&](int32_t i, int32_t green_gap) {
        // Green gaps only grow along the walk, so no later entry in this direction can be closer.
        if (green_gap >= best_dist) return false;
        const Entry& e = m_map[size_t(i)];
        const int32_t dist = std::abs(green_gap) + std::abs(e.blue - b) + std::abs(e.red - r);
        if (dist < best_dist) {
            best_dist = dist;
            best = i;
        }
        return true;
    };
    int32_t up = m_greenIndex[size_t(std::clamp(g, 0, 255))], down = up - 1;
    while (up < kNetSize || down >= 0) {
        // A finished direction is parked past its end while the other carries on.
        if (up < kNetSize) up = visit(up, m_map[size_t(up)].green - g) ? up + 1 : kNetSize;
        if (down >= 0) down = visit(down, g - m_map[size_t(down)].green) ? down - 1 : -1;
    }
    return best;
}
