// NeuQuant: a Kohonen network of 256 neurons that learns the colours of an
// image from a sample of its pixels and gives a 256-entry palette and a
// lookup of the nearest entry. Neurons 0 and 1 stay black and white and
// neuron 2 takes the first sampled colour; learning moves only neurons 3 and
// up. Colour words hold red in the low byte, then green, then blue.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class NeuQuantNet {
  public:
    static constexpr int32_t kNetSize = 256;
    static constexpr int32_t kMinPixels = 503;

    // A sample factor of 1 learns from every pixel, 30 from every thirtieth;
    // outside 1..30 is a runtime error ("Sample must be 1..30").
    explicit NeuQuantNet(int32_t sample_factor);

    // Copies the pixels; fewer than 503 is a runtime error ("Gif too small")
    // and false.
    bool Init(const uint32_t* pixels, int32_t width, int32_t height);
    // Learns, unbiases into the colour map and builds the green index.
    void Process();
    // The palette index of the entry nearest (Manhattan distance) to the
    // colour; -1 only when no entry lies within 1000.
    int32_t Map(int32_t b, int32_t g, int32_t r) const;

    // Colour-map entry i, sorted by green after Process: blue, green, red.
    struct Entry {
        int32_t blue = 0, green = 0, red = 0, neuron = 0;
    };
    const Entry& Colour(int32_t i) const { return m_map[size_t(i)]; }

  private:
    struct Neuron {
        double blue = 0, green = 0, red = 0;
    };

    void Learn();
    int32_t Contest(double b, double g, double r);
    int32_t SpecialFind(double b, double g, double r) const;
    void AlterSingle(double a, int32_t i, double b, double g, double r);
    void AlterNeighbours(double a, int32_t rad, int32_t i, double b, double g, double r);
    void Unbias();
    void BuildGreenIndex();

    int32_t m_sampleFactor;
    std::array<Neuron, kNetSize> m_network{};
    std::array<Entry, kNetSize> m_map{};
    std::array<int32_t, kNetSize> m_greenIndex{};
    std::array<double, kNetSize> m_bias{};
    std::array<double, kNetSize> m_frequency{};
    std::vector<uint32_t> m_pixels;
};
