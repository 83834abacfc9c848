#include "engine/audio/mixer/mixing.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

#include <immintrin.h>

#include "engine/audio/mixer/mixer_api.h"
#include "engine/audio/mixer/mixer_constants.h"
#include "engine/core/system/console.h"
#include "engine/core/system/timing.h"
#include "engine/core/value/x86_arith.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kRampEpsilon = 1.1920929e-7f;
constexpr float kSilentGain = 0.001f;

enum Channel {
    kFrontLeft,
    kFrontRight,
    kFrontCentre,
    kLfe,
    kBackLeft,
    kBackRight,
    kBackCentre,
    kSideLeft,
    kSideRight
};

// Scratch storage of the mixing thread, touched only under the context lock.
std::vector<float> g_Mix;
std::vector<float> g_Resampled;
std::vector<MixerSource*> g_Selected;
std::atomic<int64_t> g_LastBlockTime{0};

// ---- Vectors --------------------------------------------------------------------------

struct Vec3 {
    float x = 0, y = 0, z = 0;
};
Vec3 V(const float* v) {
    return {v[0], v[1], v[2]};
}
float Dot(Vec3 a, Vec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
Vec3 Cross(Vec3 a, Vec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Length(Vec3 a) {
    return std::sqrt(Dot(a, a));
}
Vec3 Normalise(Vec3 a) {
    const float l = Length(a);
    if (l > 0.0f) return {a.x / l, a.y / l, a.z / l};
    return a;
}
Vec3 Sub(Vec3 a, Vec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
// The rotation whose rows are u, v and -n.
Vec3 Rotate(Vec3 a, Vec3 u, Vec3 v, Vec3 n) {
    return {Dot(a, u), Dot(a, v), -Dot(a, n)};
}

// ---- Attenuation ------------------------------------------------------------------------

float Attenuation(const MixerSource* s, float distance) {
    const float ref = s->reference_distance, max = s->max_distance, roll = s->rolloff_factor;
    const uint32_t model = s->distance_model;
    const bool clamped = model == al::kInverseDistanceClamped || model == al::kLinearDistanceClamped ||
                         model == al::kExponentDistanceClamped;
    if (clamped) {
        if (max < ref) return 1.0f;
        distance = std::min(std::max(distance, ref), max);
    }
    switch (model) {
    case al::kInverseDistance:
    case al::kInverseDistanceClamped: {
        const float denominator = ref + roll * (distance - ref);
        return (ref > 0.0f && denominator > 0.0f) ? ref / denominator : 1.0f;
    }
    case al::kLinearDistance:
    case al::kLinearDistanceClamped:
        if (max == ref) return 1.0f;
        return 1.0f - roll * (std::min(distance, max) - ref) / (max - ref);
    case al::kExponentDistance:
    case al::kExponentDistanceClamped:
        return (distance > 0.0f && ref > 0.0f) ? std::pow(distance / ref, -roll) : 1.0f;
    default:
        return 1.0f;
    }
}

float ConeGain(const MixerSource* s, Vec3 to_listener, Vec3 direction) {
    // No angle between two directions reaches past 180 degrees.
    if (s->cone_inner_angle > 181.0f) return 1.0f;
    float cosine = Dot(to_listener, direction);
    cosine = std::min(1.0f, std::max(-1.0f, cosine));
    const float angle = std::acos(cosine) * (180.0f / kPi);
    const float inner = s->cone_inner_angle, outer = s->cone_outer_angle;
    if (angle < inner) return 1.0f;
    if (angle > outer) return s->cone_outer_gain;
    if (outer == inner) return 1.0f;
    return 1.0f + (s->cone_outer_gain - 1.0f) * (angle - inner) / (outer - inner);
}

// ---- Panning layouts ------------------------------------------------------------------

struct Speaker {
    int channel;
    float degrees;
};
struct Layout {
    int slot_count;
    std::vector<Speaker> speakers;
    std::vector<int> slots;
};

bool LayoutOf(uint32_t format, Layout* layout) {
    switch (format) {
    case al::kFormatMono8:
    case al::kFormatMono16:
    case al::kFormatMonoFloat32:
        *layout = {1, {{kFrontCentre, 0}}, {kFrontCentre}};
        return true;
    case al::kFormatStereo8:
    case al::kFormatStereo16:
    case al::kFormatStereoFloat32:
        *layout = {2, {{kFrontLeft, -90}, {kFrontRight, 90}}, {kFrontLeft, kFrontRight}};
        return true;
    case al::kFormatQuad8:
    case al::kFormatQuad16:
    case al::kFormatQuad32:
        *layout = {4,
                   {{kBackLeft, -135}, {kFrontLeft, -45}, {kFrontRight, 45}, {kBackRight, 135}},
                   {kBackLeft, kFrontLeft, kFrontRight, kBackRight}};
        return true;
    case al::kFormat51Chn8:
    case al::kFormat51Chn16:
    case al::kFormat51Chn32:
        *layout = {
            6,
            {{kBackLeft, -110}, {kFrontLeft, -30}, {kFrontCentre, 0}, {kFrontRight, 30}, {kBackRight, 110}},
            {kFrontLeft, kFrontRight, kFrontCentre, kLfe, kBackLeft, kBackRight}};
        return true;
    case al::kFormat61Chn8:
    case al::kFormat61Chn16:
    case al::kFormat61Chn32:
        *layout = {6,
                   {{kSideLeft, -90},
                    {kFrontLeft, -30},
                    {kFrontCentre, 0},
                    {kFrontRight, 30},
                    {kSideRight, 90},
                    {kBackCentre, 180}},
                   {kFrontLeft, kFrontRight, kFrontCentre, kLfe, kSideLeft, kSideRight, kBackCentre}};
        return true;
    case al::kFormat71Chn8:
    case al::kFormat71Chn16:
    case al::kFormat71Chn32:
        *layout = {
            8,
            {{kBackLeft, -150},
             {kSideLeft, -90},
             {kFrontLeft, -30},
             {kFrontCentre, 0},
             {kFrontRight, 30},
             {kSideRight, 90},
             {kBackRight, 150}},
            {kFrontLeft, kFrontRight, kFrontCentre, kLfe, kSideLeft, kSideRight, kBackLeft, kBackRight}};
        return true;
    default:
        return false;
    }
}

float DirectionOf(int p) {
    if (p < 128) return std::atan(float(p) / float(128 - p));
    if (p < 256) return std::atan(float(p - 128) / float(256 - p)) + kHalfPi;
    if (p < 384) return std::atan(float(p - 256) / float(384 - p)) - kPi;
    return std::atan(float(p - 384) / float(512 - p)) - kHalfPi;
}

// ---- Resampling kernels ---------------------------------------------------------------

template <typename Sample> inline float Scale(Sample s);
template <> inline float Scale<uint8_t>(uint8_t s) {
    return float(int(s) - 128) * (1.0f / 128.0f);
}
template <> inline float Scale<int16_t>(int16_t s) {
    return float(s) * (1.0f / 32768.0f);
}
template <> inline float Scale<float>(float s) {
    return s;
}

bool LoopsValidly(const MixerSource* s, const MixerBuffer* b) {
    return s->looping != 0 && b->loop_start < b->length;
}

// Frame `frame` (at or past the end of b) wrapped back into the loop.
uint64_t WrapLoop(const MixerBuffer* b, uint64_t frame) {
    return b->loop_start + (frame - b->length) % (b->length - b->loop_start);
}

// Two consecutive 16-bit samples as one little-endian word.
inline int32_t Pair(const int16_t* at) {
    int32_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

// Linear interpolation between two samples at weight w of the second.
inline float Lerp(float s0, float s1, float w) {
    return (1.0f - w) * s0 + w * s1;
}

// Frame `acc` (14-bit fixed point, counted from `data`) of a mono 16-bit buffer.
inline float Mono16Frame(const int16_t* data, uint64_t acc) {
    const uint64_t at = acc >> kFractionBits;
    const float w = float(uint32_t(acc) & kFractionMask) * (1.0f / 16384.0f);
    return Lerp(Scale<int16_t>(data[at]), Scale<int16_t>(data[at + 1]), w);
}

// The scale of Mono16Lanes' frames: one over 2^14 (weights) times 2^15 (samples).
constexpr float kMono16LaneScale = 1.0f / 536870912.0f;

// Four frames of a mono 16-bit buffer at a time, each the same number as
// Mono16Frame gives, times 2^29. Both terms of the interpolation are whole
// numbers below 2^29 (a 14-bit weight times a 16-bit sample), so one
// multiply-add of the sample pair with (1 - w, 0) or (0, w) converted to float
// rounds exactly as the float product does; the sum then rounds as the float
// sum does, since scaling by a power of two commutes with rounding.
class Mono16Lanes {
  public:
    // From position `at` (14-bit fixed point, counted from data).
    Mono16Lanes(const int16_t* data, uint64_t at, uint32_t step)
        : data_(data), at_(at), step_(step),
          fractions_(_mm_add_epi32(_mm_set1_epi32(int32_t(at)),
                                   _mm_set_epi32(int32_t(3 * step), int32_t(2 * step), int32_t(step), 0))),
          step4_(_mm_set1_epi32(int32_t(4 * step))) {}

    __m128 Next() {
        const uint64_t s = step_;
        const __m128i pairs = _mm_set_epi32(
            Pair(data_ + ((at_ + 3 * s) >> kFractionBits)), Pair(data_ + ((at_ + 2 * s) >> kFractionBits)),
            Pair(data_ + ((at_ + s) >> kFractionBits)), Pair(data_ + (at_ >> kFractionBits)));
        // The low 14 bits of each lane's sum are its fraction, however far it ran.
        const __m128i w = _mm_and_si128(fractions_, _mm_set1_epi32(int32_t(kFractionMask)));
        const __m128i first = _mm_madd_epi16(pairs, _mm_sub_epi32(_mm_set1_epi32(int32_t(kFractionOne)), w));
        const __m128i second = _mm_madd_epi16(pairs, _mm_slli_epi32(w, 16));
        fractions_ = _mm_add_epi32(fractions_, step4_);
        at_ += 4 * s;
        return _mm_add_ps(_mm_cvtepi32_ps(first), _mm_cvtepi32_ps(second));
    }
    // The position of the next frame, counted from data.
    uint64_t At() const { return at_; }

  private:
    const int16_t* data_;
    uint64_t at_;
    uint32_t step_;
    __m128i fractions_;
    __m128i step4_;
};

// Steps up to this many units keep four steps of a fraction inside 32 bits.
constexpr uint32_t kWideStep = 1u << 28;

const bool g_HasAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();

// Steps up to this many units keep eight frames inside a window of 16 sample
// pairs from any fraction (16383 + 7 * step < 16 frames); up to the second,
// inside one of 8.
constexpr uint32_t kWindowStep = 15 * kFractionOne / 7;
constexpr uint32_t kNarrowWindowStep = kFractionOne;

// Mixes frames of a mono 16-bit buffer from position `at` (14-bit fixed point,
// counted from data) into a stereo mix at gains h0 and h1 (scaled by 2^-29)
// eight at a time, on processors with AVX2, for steps up to kWindowStep.
// Each eight load the 16 sample pairs from their first frame at once and every
// lane picks its pair by permutation, in place of a load per frame; the
// arithmetic is Mono16Lanes' on twice the lanes, so the sums are the same.
// Leaves at least the last frame of the n and reads no sample past the one
// the last frame interpolates to; returns the frames mixed.
template <bool kNarrow>
__attribute__((target("avx2"))) uint32_t Mono16MixWindows(const int16_t* data, uint64_t at, uint32_t step,
                                                          uint32_t n, float* out, float h0, float h1) {
    constexpr uint64_t kReach = kNarrow ? 8 : 16; // the last sample of a window
    if (n < 9) return 0;
    // The last sample the span's frames read.
    const uint64_t last = ((at + uint64_t(n - 1) * step) >> kFractionBits) + 1;
    const __m256i lane_steps =
        _mm256_setr_epi32(0, int32_t(step), int32_t(2 * step), int32_t(3 * step), int32_t(4 * step),
                          int32_t(5 * step), int32_t(6 * step), int32_t(7 * step));
    const __m256i mask = _mm256_set1_epi32(int32_t(kFractionMask));
    const __m256i one = _mm256_set1_epi32(int32_t(kFractionOne));
    const __m256i seven = _mm256_set1_epi32(7);
    const __m256 gains = _mm256_setr_ps(h0, h1, h0, h1, h0, h1, h0, h1);
    uint32_t k = 0;
    for (; k + 9 <= n && (at >> kFractionBits) + kReach <= last; k += 8, at += 8 * uint64_t(step)) {
        const int16_t* base = data + (at >> kFractionBits);
        const __m256i rel =
            _mm256_add_epi32(_mm256_set1_epi32(int32_t(uint32_t(at) & kFractionMask)), lane_steps);
        const __m256i index = _mm256_srli_epi32(rel, int(kFractionBits));
        const __m128i a0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base));
        const __m128i a1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + 1));
        const __m256i low = _mm256_set_m128i(_mm_unpackhi_epi16(a0, a1), _mm_unpacklo_epi16(a0, a1));
        __m256i pairs = _mm256_permutevar8x32_epi32(low, index);
        if constexpr (!kNarrow) {
            const __m128i b0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + 8));
            const __m128i b1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + 9));
            const __m256i high = _mm256_set_m128i(_mm_unpackhi_epi16(b0, b1), _mm_unpacklo_epi16(b0, b1));
            // The permutation reads the low three bits of each index.
            pairs = _mm256_blendv_epi8(pairs, _mm256_permutevar8x32_epi32(high, index),
                                       _mm256_cmpgt_epi32(index, seven));
        }
        const __m256i w = _mm256_and_si256(rel, mask);
        const __m256i first = _mm256_madd_epi16(pairs, _mm256_sub_epi32(one, w));
        const __m256i second = _mm256_madd_epi16(pairs, _mm256_slli_epi32(w, 16));
        const __m256 x = _mm256_add_ps(_mm256_cvtepi32_ps(first), _mm256_cvtepi32_ps(second));
        const __m256 lo = _mm256_unpacklo_ps(x, x); // frames 0, 1 | 4, 5, each twice
        const __m256 hi = _mm256_unpackhi_ps(x, x); // frames 2, 3 | 6, 7
        float* o = out + 2 * size_t(k);
        _mm256_storeu_ps(
            o, _mm256_add_ps(_mm256_loadu_ps(o), _mm256_mul_ps(_mm256_permute2f128_ps(lo, hi, 0x20), gains)));
        _mm256_storeu_ps(o + 8, _mm256_add_ps(_mm256_loadu_ps(o + 8),
                                              _mm256_mul_ps(_mm256_permute2f128_ps(lo, hi, 0x31), gains)));
    }
    return k;
}

// Where a walk over a source's frames puts them. Span offers n frames from
// frame p0 at fraction frac whose next frames all lie inside the buffer, to be
// written from output frame i; it returns false to have them put one by one.
// Put takes one frame of Channels samples.
template <typename Sample, int Channels> struct StoreFrames {
    float* out; // interleaved

    bool Span(const Sample* data, uint32_t p0, uint32_t frac, uint32_t step, uint32_t n, uint32_t i) {
        if constexpr (std::is_same_v<Sample, int16_t> && Channels == 1) {
            if (step >= kWideStep) return false;
            Mono16Lanes lanes(data, (uint64_t(p0) << kFractionBits) + frac, step);
            const __m128 scale = _mm_set1_ps(kMono16LaneScale);
            uint32_t k = 0;
            for (; k + 4 <= n; k += 4)
                _mm_storeu_ps(out + i + k, _mm_mul_ps(lanes.Next(), scale));
            for (uint64_t acc = lanes.At(); k < n; ++k, acc += step)
                out[i + k] = Mono16Frame(data, acc);
            return true;
        }
        return false;
    }
    void Put(uint32_t i, const float* v) {
        for (int c = 0; c < Channels; ++c)
            out[i * Channels + c] = v[c];
    }
};

// A mono 16-bit source mixed straight into a stereo mix at steady gains: each
// frame adds v * g0 and v * g1, as MixIn would. The latest frame is held back
// until the walk moves on, since a walk that runs out of frames drops the
// frame it wrote last.
struct MixMono16Stereo {
    float* mix;
    float g0, g1;
    uint32_t held = UINT32_MAX;
    float held_value = 0.0f;

    bool Span(const int16_t* data, uint32_t p0, uint32_t frac, uint32_t step, uint32_t n, uint32_t i) {
        if (step >= kWideStep || n == 0) return false;
        Flush();
        // Gains scaled by 2^-29 stay exact, so x * (g * 2^-29) rounds as (x * 2^-29) * g does.
        const float h0 = g0 * kMono16LaneScale, h1 = g1 * kMono16LaneScale;
        float* out = mix + 2 * size_t(i);
        const uint64_t at = (uint64_t(p0) << kFractionBits) + frac;
        uint32_t k = 0;
        if (g_HasAvx2 && step <= kNarrowWindowStep)
            k = Mono16MixWindows<true>(data, at, step, n, out, h0, h1);
        else if (g_HasAvx2 && step <= kWindowStep)
            k = Mono16MixWindows<false>(data, at, step, n, out, h0, h1);
        Mono16Lanes lanes(data, at + uint64_t(k) * step, step);
        const __m128 gains = _mm_set_ps(h1, h0, h1, h0);
        for (; k + 5 <= n; k += 4) {
            const __m128 x = lanes.Next();
            _mm_storeu_ps(out + 2 * k,
                          _mm_add_ps(_mm_loadu_ps(out + 2 * k), _mm_mul_ps(_mm_unpacklo_ps(x, x), gains)));
            _mm_storeu_ps(out + 2 * k + 4, _mm_add_ps(_mm_loadu_ps(out + 2 * k + 4),
                                                      _mm_mul_ps(_mm_unpackhi_ps(x, x), gains)));
        }
        for (uint64_t acc = lanes.At(); k < n; ++k, acc += step) {
            const float v = Mono16Frame(data, acc);
            Put(i + k, &v);
        }
        return true;
    }
    void Put(uint32_t i, const float* v) {
        Flush();
        held = i;
        held_value = *v;
    }
    void Flush() {
        if (held == UINT32_MAX) return;
        mix[2 * size_t(held)] += held_value * g0;
        mix[2 * size_t(held) + 1] += held_value * g1;
        held = UINT32_MAX;
    }
    // Mixes the held frame if it is among the frames the walk produced.
    void Finish(uint32_t produced) {
        if (held < produced) Flush();
    }
};

// Walks up to `frames` frames of the source from its position, putting each
// resampled frame into the sink, and returns the frames produced. Reads the
// source's position, never writes it.
template <typename Sample, int Channels, typename Sink>
uint32_t Walk(const MixerSource* s, uint32_t step, uint32_t frames, Sink& sink) {
    const MixerBuffer* b = s->current_buffer;
    uint64_t pos = s->position_frames;
    uint32_t frac = s->position_fraction;
    if (b->length == 0 || pos >= b->length) return 0;
    const Sample* data = reinterpret_cast<const Sample*>(b->data);
    uint32_t i = 0;
    bool first = true;
    while (i < frames) {
        // Frames whose next frame lies inside the buffer need no boundary test.
        const uint64_t inner = b->length - 1 > pos ? b->length - 1 - pos : 0;
        if (inner > 0) {
            const uint64_t limit = (inner << kFractionBits) - frac; // the fraction sum stays below it
            uint64_t span = step == 0 ? frames - i : (limit + step - 1) / step;
            span = std::min<uint64_t>(span, frames - i);
            const uint32_t p0 = uint32_t(pos);
            if (!sink.Span(data, p0, frac, step, uint32_t(span), i)) {
                for (uint32_t k = 0; k < uint32_t(span); ++k) {
                    const uint64_t acc = frac + uint64_t(k) * step;
                    const uint32_t at = (p0 + uint32_t(acc >> kFractionBits)) * Channels;
                    const float w = float(uint32_t(acc) & kFractionMask) * (1.0f / 16384.0f);
                    float v[Channels];
                    for (int c = 0; c < Channels; ++c)
                        v[c] = Lerp(Scale<Sample>(data[at + c]), Scale<Sample>(data[at + Channels + c]), w);
                    sink.Put(i + k, v);
                }
            }
            const uint64_t acc = frac + span * step;
            pos += acc >> kFractionBits;
            frac = uint32_t(acc) & kFractionMask;
            i += uint32_t(span);
        } else {
            // The last frame of the buffer: its next frame wraps or repeats.
            uint64_t next = pos + 1;
            if (next >= b->length) next = first ? pos : (LoopsValidly(s, b) ? WrapLoop(b, next) : pos);
            const float w = float(frac) * (1.0f / 16384.0f);
            float v[Channels];
            for (int c = 0; c < Channels; ++c)
                v[c] = Lerp(Scale<Sample>(data[pos * Channels + c]), Scale<Sample>(data[next * Channels + c]),
                            w);
            sink.Put(i, v);
            const uint64_t acc = uint64_t(frac) + step;
            pos += acc >> kFractionBits;
            frac = uint32_t(acc) & kFractionMask;
            ++i;
        }
        first = false;
        while (pos >= b->length) {
            if (LoopsValidly(s, b)) {
                pos = WrapLoop(b, pos);
                break;
            }
            const MixerBuffer* following = b->queue_next;
            // The frame written in the step that ran out is not counted.
            if (following == nullptr || following->format != b->format) return i - 1;
            pos -= b->length;
            b = following;
            data = reinterpret_cast<const Sample*>(b->data);
        }
    }
    return i;
}

// Resamples up to `frames` frames of the source into out (interleaved) and
// returns the frames produced.
template <typename Sample, int Channels>
uint32_t Resample(const MixerSource* s, uint32_t step, float* out, uint32_t frames) {
    StoreFrames<Sample, Channels> sink{out};
    return Walk<Sample, Channels>(s, step, frames, sink);
}

using Kernel = uint32_t (*)(const MixerSource*, uint32_t, float*, uint32_t);

// Indexed by channels x 5 + bytes per sample.
constexpr Kernel kKernels[15] = {
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    Resample<uint8_t, 1>,
    Resample<int16_t, 1>,
    nullptr,
    Resample<float, 1>,
    nullptr,
    Resample<uint8_t, 2>,
    Resample<int16_t, 2>,
    nullptr,
    Resample<float, 2>,
};

Kernel FindKernel(uint32_t channels, uint32_t bytes) {
    if (channels > 2 || bytes > 4) return nullptr;
    return kKernels[channels * 5 + bytes];
}

// ---- Mix-in ---------------------------------------------------------------------------

float StereoFactor(int device_channels, int c, int o) {
    switch (device_channels) {
    case 1:
        return o == 0 ? 0.5f : 0.0f;
    case 2:
        return o == c ? 1.0f : 0.0f;
    case 4:
        return (o == c || o == c + 2) ? 1.0f : 0.0f;
    case 6:
        if (o == 2 || o == 3) return 0.5f;
        return (o == c || o == c + 4) ? 1.0f : 0.0f;
    case 8:
        if (o == 2 || o == 3) return 0.5f;
        return (o == c || o == c + 4 || o == c + 6) ? 1.0f : 0.0f;
    default:
        return 0.0f;
    }
}

// Adds `frames` source frames (channel c of `channels`) into slot o of the
// mix at a constant gain.
void AddConstant(const float* in, int channels, int c, float* out, int slots, int o, uint32_t frames,
                 float gain) {
    for (uint32_t j = 0; j < frames; ++j)
        out[j * slots + o] += in[j * channels + c] * gain;
}

// True when a mono source on a stereo device keeps both its gains over the
// block (they ramp by no more than the ramp step's epsilon) and both are heard.
bool SteadyStereo(const MixerSource* s, const MixParams& next, uint32_t ramp) {
    const float g0 = s->params.gains[0], g1 = s->params.gains[1];
    const bool steady = ramp == 0 || (std::fabs((next.gains[0] - g0) / float(ramp)) <= kRampEpsilon &&
                                      std::fabs((next.gains[1] - g1) / float(ramp)) <= kRampEpsilon);
    return steady && std::fabs(g0) > kSilentGain && std::fabs(g1) > kSilentGain;
}

void MixIn(MixerSource* s, const MixParams& next, const float* in, int channels, float* out, int slots,
           uint32_t mixed, uint32_t ramp) {
    // A mono source on a stereo device at steady gains: both slots in one pass.
    if (channels == 1 && slots == 2) {
        const float g0 = s->params.gains[0], g1 = s->params.gains[1];
        if (SteadyStereo(s, next, ramp)) {
            const __m128 gains = _mm_set_ps(g1, g0, g1, g0);
            uint32_t j = 0;
            for (; j + 2 <= mixed; j += 2) {
                const __m128 v = _mm_castpd_ps(_mm_load1_pd(reinterpret_cast<const double*>(in + j)));
                const __m128 pairs = _mm_unpacklo_ps(v, v); // in[j], in[j], in[j+1], in[j+1]
                _mm_storeu_ps(out + 2 * j, _mm_add_ps(_mm_loadu_ps(out + 2 * j), _mm_mul_ps(pairs, gains)));
            }
            for (; j < mixed; ++j) {
                out[2 * j] += in[j] * g0;
                out[2 * j + 1] += in[j] * g1;
            }
            return;
        }
    }
    for (int c = 0; c < channels; ++c) {
        for (int o = 0; o < slots && o < kMixerMaxSlots; ++o) {
            const float f = channels == 1 ? 1.0f : channels == 2 ? StereoFactor(slots, c, o) : 0.0f;
            const float start = s->params.gains[o] * f;
            const float target = next.gains[o] * f;
            const float delta = ramp != 0 ? (target - start) / float(ramp) : 0.0f;
            float gain = start;
            uint32_t done = 0;
            if (std::fabs(delta) > kRampEpsilon) {
                const uint32_t r = std::min(mixed, ramp);
                for (; done < r; ++done) {
                    out[done * slots + o] += in[done * channels + c] * gain;
                    gain += delta;
                }
                if (r == ramp) gain = target;
                s->params.gains[o] = gain;
            }
            if (std::fabs(gain) > kSilentGain && done < mixed)
                AddConstant(in + done * channels, channels, c, out + done * slots, slots, o, mixed - done,
                            gain);
        }
    }
}

void Convert(const ALCdevice_struct* device, const float* mix, void* output, uint32_t samples) {
    const uint32_t bytes = FormatBytesPerSample(device->format);
    if (bytes == 2) {
        int16_t* out = static_cast<int16_t*>(output);
        for (uint32_t i = 0; i < samples; ++i) {
            float v = mix[i] * 32768.0f;
            if (!(v == v)) v = 0.0f;
            v = std::min(32767.0f, std::max(-32768.0f, v));
            out[i] = int16_t(v);
        }
    } else if (bytes == 4) {
        std::memcpy(output, mix, samples * sizeof(float));
    }
}

} // namespace

int64_t Mixer_LastBlockTime() {
    return g_LastBlockTime.load();
}

void Mixer_SetLastBlockTime(int64_t microseconds) {
    g_LastBlockTime.store(microseconds);
}

uint32_t Mixer_SourceStep(const MixerSource* s, const ALCdevice_struct* device) {
    const MixerBuffer* b = s->current_buffer;
    if (b == nullptr || device->frequency == 0) return 0;
    float f = s->doppler_ratio_in_use * s->pitch;
    f = f * float(b->frequency);
    f = f / float(device->frequency);
    f = f * 16384.0f;
    if (!(f > 0.0f)) return 0;
    return f >= 2147483647.0f ? 0x7FFFFFFFu : uint32_t(f);
}

void aluInitPanning(ALCdevice_struct* device) {
    Layout layout;
    if (!LayoutOf(device->format, &layout)) return;
    device->slot_count = layout.slot_count;
    std::vector<Speaker> sp = layout.speakers;
    std::vector<float> angle(sp.size());
    for (size_t i = 0; i < sp.size(); ++i)
        angle[i] = sp[i].degrees * kPi / 180.0f;
    for (size_t i = 0; i < sp.size(); ++i) {
        size_t min = i;
        for (size_t j = i + 1; j < sp.size(); ++j)
            if (angle[j] < angle[min]) min = j;
        std::swap(angle[i], angle[min]);
        std::swap(sp[i], sp[min]);
    }
    const size_t n = sp.size();
    for (int p = 0; p < kPanningDirections; ++p) {
        float* gains = device->panning[p];
        std::fill(gains, gains + kMixerMaxSlots, 0.0f);
        if (n == 1) {
            gains[sp[0].channel] = 1.0f;
            continue;
        }
        float direction = DirectionOf(p);
        bool placed = false;
        for (size_t i = 0; i + 1 < n && !placed; ++i) {
            if (angle[i] <= direction && direction < angle[i + 1]) {
                const float t = (direction - angle[i]) * kHalfPi / (angle[i + 1] - angle[i]);
                gains[sp[i].channel] = std::cos(t);
                gains[sp[i + 1].channel] = std::sin(t);
                placed = true;
            }
        }
        if (!placed) {
            if (direction < angle[0]) direction += kTwoPi;
            const float t = (direction - angle[n - 1]) * kHalfPi / (angle[0] + kTwoPi - angle[n - 1]);
            gains[sp[n - 1].channel] = std::cos(t);
            gains[sp[0].channel] = std::sin(t);
        }
    }
    std::fill(device->slot_table, device->slot_table + kMixerMaxSlots, 0);
    for (size_t i = 0; i < layout.slots.size() && i < size_t(kMixerMaxSlots); ++i)
        device->slot_table[i] = layout.slots[i];
}

namespace {

// The listener's axes, the same for every source of a block.
struct ListenerAxes {
    Vec3 u, v, n;
};

ListenerAxes AxesOf(const MixerListener& listener) {
    const Vec3 n = Normalise(V(listener.forward));
    const Vec3 v = Normalise(V(listener.up));
    return {Normalise(Cross(n, v)), v, n};
}

MixParams SourceParams(const MixerSource* s, const MixerContext* c, const ListenerAxes& axes,
                       const ALCdevice_struct* device, float gain) {
    MixParams out;
    const MixerListener& listener = c->listener;
    const float doppler = s->doppler_factor * c->doppler_factor;
    Vec3 d, direction = V(s->direction), velocity = V(s->velocity), listener_velocity;
    if (s->source_relative == 0) {
        const Vec3 u = axes.u, v = axes.v, n = axes.n;
        d = Rotate(Sub(V(s->position), V(listener.position)), u, v, n);
        direction = Rotate(direction, u, v, n);
        velocity = Rotate(velocity, u, v, n);
        listener_velocity = Rotate(V(listener.velocity), u, v, n);
    } else {
        d = V(s->position);
    }
    const Vec3 to_listener = Normalise({-d.x, -d.y, -d.z});
    direction = Normalise(direction);
    const float distance = Length(d);
    const float a = Attenuation(s, distance);
    float g = ConeGain(s, to_listener, direction) * a * gain;
    g = std::min(g, s->max_gain);
    g = std::max(g, s->min_gain);
    g *= listener.gain;
    if (s->no_spatialisation != 0) {
        out.doppler_ratio = 1.0f;
        std::fill(out.gains, out.gains + kMixerMaxSlots, g);
        return out;
    }
    if (doppler == 0.0f) {
        out.doppler_ratio = 1.0f;
    } else {
        const float speed = c->speed_of_sound * c->doppler_velocity;
        const float limit = speed / doppler;
        auto clamp = [limit](float v) {
            if (v >= limit) return limit - 1.0f;
            if (v <= -limit) return 1.0f - limit;
            return v;
        };
        const float vs = clamp(Dot(to_listener, velocity));
        const float vl = clamp(Dot(to_listener, listener_velocity));
        out.doppler_ratio = (speed - vl * doppler) / (speed - vs * doppler);
    }
    const float scale = std::max(distance, s->reference_distance);
    if (scale > 0.0f) {
        d.x *= 1.0f / scale;
        d.z *= 1.0f / scale;
    }
    int32_t p = 0;
    const float across = std::fabs(d.z) + std::fabs(d.x);
    if (across > 0.0f) p = X86_DoubleToInt32(double(std::fabs(d.x) * 128.0f / across + 0.5f));
    if (d.z > 0.0f) p = 256 - p;
    if (d.x < 0.0f) p = 512 - p;
    p = ((p % 512) + 512) % 512;
    const float directional = std::sqrt(d.x * d.x + d.z * d.z);
    const float ambient = 1.0f / std::sqrt(float(device->slot_count));
    for (int i = 0; i < device->slot_count && i < kMixerMaxSlots; ++i) {
        const int channel = device->slot_table[i];
        out.gains[i] = channel == kLfe
                           ? g
                           : (device->panning[p][channel] * directional + ambient * (1.0f - directional)) * g;
    }
    return out;
}

} // namespace

MixParams CalcSourceParams(const MixerSource* s, const MixerContext* c, const ALCdevice_struct* device,
                           float gain) {
    return SourceParams(s, c, AxesOf(c->listener), device, gain);
}

void aluMixData(ALCdevice_struct* device, void* output, uint32_t frames) {
    MixerContext* context = alcGetCurrentContext();
    if (context == nullptr) return;
    MutexGuard hold(context->lock);

    g_Selected.clear();
    uint32_t widest = 1;
    for (MixerSource* s = context->source_head; s != nullptr; s = s->next) {
        if (s->state != al::kPlaying || s->current_buffer == nullptr) continue;
        if ((s->listener_mask & device->listener_mask) == 0) continue;
        g_Selected.push_back(s);
        widest = std::max(widest, FormatChannels(s->current_buffer->format));
    }
    const int slots = int(FormatChannels(device->format));
    const size_t mix_size = size_t(std::max(slots, 1)) * frames;
    if (g_Mix.size() < mix_size) g_Mix.resize(mix_size);
    if (g_Resampled.size() < size_t(widest) * frames) g_Resampled.resize(size_t(widest) * frames);
    std::fill(g_Mix.begin(), g_Mix.begin() + mix_size, 0.0f);
    const int64_t last_block = g_LastBlockTime.load();
    const ListenerAxes axes = AxesOf(context->listener);

    for (MixerSource* s : g_Selected) {
        const MixerBuffer* b = s->current_buffer;
        uint32_t start = 0;
        s->frames_in_start_block = 0;
        if (s->position_frames == 0 && last_block > 0) {
            const int64_t delay = (s->play_time - last_block) * int64_t(b->frequency) / 1000000;
            if (delay >= 1 && delay < int64_t(frames)) {
                start = uint32_t(delay);
                s->frames_in_start_block = int32_t(frames - start);
            }
        }
        const uint32_t count = frames - start;
        const bool fresh = s->fresh != 0;
        if (fresh) {
            s->current_gain = s->target_gain;
            s->params = SourceParams(s, context, axes, device, s->target_gain);
            s->fresh = 0;
        }
        const MixParams next = SourceParams(s, context, axes, device, s->target_gain);
        const uint32_t channels = FormatChannels(b->format);
        const uint32_t bytes = FormatBytesPerSample(b->format);
        const Kernel kernel = FindKernel(channels, bytes);
        if (kernel == nullptr) {
            g_DebugConsole->Output("no mixing function for %d source channels %d source bytes\n",
                                   int(channels), int(bytes));
            continue;
        }
        s->doppler_ratio_in_use = next.doppler_ratio;
        const uint32_t step = Mixer_SourceStep(s, device);
        const uint32_t ramp = fresh ? 0 : count;
        float* mix = g_Mix.data() + size_t(start) * size_t(std::max(slots, 0));
        if (channels == 1 && bytes == 2 && slots == 2 && SteadyStereo(s, next, ramp)) {
            // The common case: resampled straight into the mix.
            MixMono16Stereo sink{mix, s->params.gains[0], s->params.gains[1]};
            sink.Finish(std::min(Walk<int16_t, 1>(s, step, count, sink), count));
        } else {
            const uint32_t produced = kernel(s, step, g_Resampled.data(), count);
            const uint32_t mixed = std::min(produced, count);
            if (slots > 0) MixIn(s, next, g_Resampled.data(), int(channels), mix, slots, mixed, ramp);
        }
        s->params = next;
        s->current_gain = s->target_gain;
    }
    if (output != nullptr && slots > 0) Convert(device, g_Mix.data(), output, uint32_t(mix_size));
    g_LastBlockTime.store(Timing_Time());
}

void aluUpdateSources(ALCdevice_struct* device, uint32_t frames) {
    MixerContext* context = alcGetCurrentContext();
    if (context == nullptr) return;
    MutexGuard hold(context->lock);
    for (MixerSource* s = context->source_head; s != nullptr; s = s->next) {
        if (s->state != al::kPlaying || s->current_buffer == nullptr) continue;
        const uint64_t n = s->frames_in_start_block > 0 ? uint64_t(s->frames_in_start_block) : frames;
        const uint64_t acc = uint64_t(s->position_fraction) + uint64_t(Mixer_SourceStep(s, device)) * n;
        uint64_t pos = uint64_t(s->position_frames) + (acc >> kFractionBits);
        s->position_fraction = uint32_t(acc & kFractionMask);
        while (s->current_buffer != nullptr && pos >= s->current_buffer->length) {
            MixerBuffer* b = s->current_buffer;
            if (LoopsValidly(s, b)) {
                pos = WrapLoop(b, pos);
                break;
            }
            if (s->queue_head != nullptr) {
                pos -= b->length;
                s->current_buffer = b->queue_next;
                ++s->buffers_processed;
                if (s->current_buffer != nullptr) continue;
            }
            pos = 0;
            s->state = al::kStopped;
            break;
        }
        s->position_frames = uint32_t(pos);
    }
}
