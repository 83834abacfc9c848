/*
 * Looks up a sample format code in one constant table and answers how many channels it has and how
 * many bytes a sample takes. A code with no row gives 0 from both size queries, so callers must be
 * ready for a zero.
 */
#include "engine/audio/mixer/mixer_constants.h"

namespace {

struct FormatInfo {
    // bytes counts one channel's sample, so a frame takes channels * bytes: 2 * 2 = 4 for 16-bit
    // stereo.
    uint32_t code, channels, bytes;
};

constexpr FormatInfo kFormats[] = {
    {al::kFormatMono8, 1, 1},      {al::kFormatMono16, 1, 2},       {al::kFormatStereo8, 2, 1},
    {al::kFormatStereo16, 2, 2},   {al::kFormatMonoFloat32, 1, 4},  {al::kFormatStereoFloat32, 2, 4},
    {al::kFormatMonoDouble, 1, 8}, {al::kFormatStereoDouble, 2, 8}, {al::kFormatQuad8, 4, 1},
    {al::kFormatQuad16, 4, 2},     {al::kFormatQuad32, 4, 4},       {al::kFormat51Chn8, 6, 1},
    {al::kFormat51Chn16, 6, 2},    {al::kFormat51Chn32, 6, 4},      {al::kFormat61Chn8, 7, 1},
    {al::kFormat61Chn16, 7, 2},    {al::kFormat61Chn32, 7, 4},      {al::kFormat71Chn8, 8, 1},
    {al::kFormat71Chn16, 8, 2},    {al::kFormat71Chn32, 8, 4},
};
// Membership goes by row position, so inserting or reordering rows near the top changes which
// formats Format_IsBufferFormat accepts.
constexpr int kBufferFormatCount = 8; // the first eight rows

const FormatInfo* Find(uint32_t code) {
    for (const FormatInfo& f : kFormats)
        if (f.code == code) return &f;
    return nullptr;
}

} // namespace

uint32_t FormatBytesPerSample(uint32_t format) {
    const FormatInfo* f = Find(format);
    return f != nullptr ? f->bytes : 0;
}

uint32_t FormatChannels(uint32_t format) {
    const FormatInfo* f = Find(format);
    return f != nullptr ? f->channels : 0;
}

bool Format_IsBufferFormat(uint32_t format) {
    for (int i = 0; i < kBufferFormatCount; ++i)
        if (kFormats[i].code == format) return true;
    return false;
}
