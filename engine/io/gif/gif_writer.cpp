#include "engine/io/gif/gif_writer.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/core/system/error_report.h"
#include "engine/gfx/surfaces/surfaces.h"
#include "engine/io/buffers/buffer_table.h"
#include "engine/io/gif/neuquant.h"
#include "engine/sprites/codec/image_codec.h"

namespace {

constexpr int32_t kPaletteSize = 256;
constexpr int32_t kBufferSize = 16384;
constexpr int32_t kGrowBuffer = 1;
constexpr int32_t kLoopForever[3] = {1, 0, 0};
constexpr int32_t kMaxDelay = 65535; // 16 bits in the file

// The buffer id of a GIF being dropped: its output goes nowhere.
constexpr intptr_t kNoOutput = INTPTR_MIN;

std::vector<GifFileType*> g_Gifs;

int32_t BufferOf(const GifFileType* gif) {
    return int32_t(reinterpret_cast<intptr_t>(gif->UserData));
}

// giflib's output: the bytes appended to the GIF's buffer; the count
// written, 0 when the buffer is gone.
int WriteToBuffer(GifFileType* gif, const GifByteType* bytes, int count) {
    if (reinterpret_cast<intptr_t>(gif->UserData) == kNoOutput) return count;
    return Buffer_WriteArrayById(BufferOf(gif), bytes, count) == kBufferDone ? count : 0;
}

// Frees frames that are no longer attached to a GIF record.
void FreeFrames(SavedImage* frames, int count) {
    if (frames == nullptr) return;
    GifFileType holder;
    std::memset(&holder, 0, sizeof holder);
    holder.SavedImages = frames;
    holder.ImageCount = count;
    GifFreeSavedImages(&holder);
}

// Closes a GIF without writing anything and frees it with its frames.
void Drop(GifFileType* gif) {
    gif->UserData = reinterpret_cast<void*>(kNoOutput);
    SavedImage* frames = gif->SavedImages;
    const int count = gif->ImageCount;
    gif->SavedImages = nullptr;
    gif->ImageCount = 0;
    int error = 0;
    EGifCloseFile(gif, &error);
    FreeFrames(frames, count);
}

GifFileType* Lookup(int32_t id) {
    return id >= 0 && size_t(id) < g_Gifs.size() ? g_Gifs[size_t(id)] : nullptr;
}

int32_t FreeSlot() {
    for (size_t i = 0; i < g_Gifs.size(); ++i)
        if (g_Gifs[i] == nullptr) return int32_t(i);
    const size_t first = g_Gifs.size();
    g_Gifs.resize(first == 0 ? 1 : first * 2, nullptr);
    return int32_t(first);
}

ColorMapObject* Palette332() {
    std::array<GifColorType, kPaletteSize> colours{};
    for (int32_t r = 0; r < 8; ++r)
        for (int32_t g = 0; g < 8; ++g)
            for (int32_t b = 0; b < 4; ++b) {
                GifColorType& c = colours[size_t(r * 32 + g * 4 + b)];
                c.Red = GifByteType(std::floor((r + 0.5) * 255 * 0.125));
                c.Green = GifByteType(std::floor((g + 0.5) * 255 * 0.125));
                c.Blue = GifByteType(std::floor((b + 0.5) * 255 * 0.25));
            }
    return GifMakeMapObject(kPaletteSize, colours.data());
}

int32_t SampleFactor(int32_t quantisation) {
    switch (quantisation) {
    case 0:
        return 0;
    case 1:
        return 30;
    case 3:
        return 1;
    default:
        return 10;
    }
}

// The three extension blocks every frame carries: the looping application
// block with its sub-block, and the frame's delay.
bool AddFrameExtensions(SavedImage* frame, int32_t delay) {
    static const char kApplication[] = "NETSCAPE2.0";
    GifByteType loop[3] = {GifByteType(kLoopForever[0]), GifByteType(kLoopForever[1]),
                           GifByteType(kLoopForever[2])};
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSAL_UNSPECIFIED;
    control.UserInputFlag = false;
    control.DelayTime = std::clamp(delay, 0, kMaxDelay);
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType control_bytes[4];
    const size_t control_length = EGifGCBToExtension(&control, control_bytes);
    return GifAddExtensionBlock(
               &frame->ExtensionBlockCount, &frame->ExtensionBlocks, APPLICATION_EXT_FUNC_CODE, 11,
               reinterpret_cast<unsigned char*>(const_cast<char*>(kApplication))) == GIF_OK &&
           GifAddExtensionBlock(&frame->ExtensionBlockCount, &frame->ExtensionBlocks, CONTINUE_EXT_FUNC_CODE,
                                3, loop) == GIF_OK &&
           GifAddExtensionBlock(&frame->ExtensionBlockCount, &frame->ExtensionBlocks, GRAPHICS_EXT_FUNC_CODE,
                                unsigned(control_length), control_bytes) == GIF_OK;
}

// The frame's raster from the surface's pixels. With the 3-3-2 palette the
// pixels off the surface keep the background index; a learnt palette (into
// `palette`) learns them as black and codes every pixel, so they show
// black rather than whatever learnt colour has the background's index.
// False when a palette cannot be learnt.
bool CodeFrame(const std::vector<uint8_t>& rgba, int32_t surface_width, int32_t surface_height, int32_t x,
               int32_t y, int32_t width, int32_t height, int32_t sample_factor, GifByteType* raster,
               ColorMapObject* palette) {
    std::vector<uint32_t> words(size_t(width) * size_t(height), 0);
    std::vector<bool> covered(words.size(), false);
    for (int32_t fy = 0; fy < height; ++fy)
        for (int32_t fx = 0; fx < width; ++fx) {
            const int64_t sx = int64_t(x) + fx, sy = int64_t(y) + fy;
            if (sx < 0 || sy < 0 || sx >= surface_width || sy >= surface_height) continue;
            const uint8_t* p = &rgba[(size_t(sy) * size_t(surface_width) + size_t(sx)) * 4];
            const size_t i = size_t(fy) * size_t(width) + size_t(fx);
            words[i] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
            covered[i] = true;
        }
    if (sample_factor == 0) {
        for (size_t i = 0; i < words.size(); ++i)
            if (covered[i]) raster[i] = GifByteType(Gif_Index332(words[i]));
        return true;
    }
    NeuQuantNet net(sample_factor);
    if (!net.Init(words.data(), width, height)) return false;
    net.Process();
    for (int32_t i = 0; i < kPaletteSize; ++i) {
        const NeuQuantNet::Entry& e = net.Colour(i);
        palette->Colors[i] = {GifByteType(e.red), GifByteType(e.green), GifByteType(e.blue)};
    }
    for (size_t i = 0; i < words.size(); ++i) {
        const uint32_t p = words[i];
        raster[i] = GifByteType(net.Map(int32_t((p >> 16) & 255), int32_t((p >> 8) & 255), int32_t(p & 255)));
    }
    return true;
}

// Encodes the GIF into its buffer and empties its slot; the buffer's id, or
// -1 when the encoding failed. giflib 5.2's EGifSpew closes the record on
// success, freeing it, its own state and the copy of the screen map it made
// while writing, but neither the frames nor the screen map set at open; a
// failed EGifSpew closes nothing, and the record then holds that screen map
// or the copy. Those are freed here either way.
int32_t Finish(int32_t id) {
    GifFileType* gif = g_Gifs[size_t(id)];
    g_Gifs[size_t(id)] = nullptr;
    const int32_t buffer = BufferOf(gif);
    ColorMapObject* screen_map = gif->SColorMap;
    SavedImage* frames = gif->SavedImages;
    const int count = gif->ImageCount;
    if (EGifSpew(gif) == GIF_OK) {
        GifFreeMapObject(screen_map);
        FreeFrames(frames, count);
        return buffer;
    }
    if (gif->SColorMap != screen_map) GifFreeMapObject(screen_map);
    Drop(gif);
    Buffer_Free(buffer);
    return -1;
}

} // namespace

int32_t Gif_Index332(uint32_t colour) {
    const int32_t r = int32_t(colour & 255), g = int32_t((colour >> 8) & 255),
                  b = int32_t((colour >> 16) & 255);
    return ((r * 8 / 256) * 8 + g * 8 / 256) * 4 + b * 4 / 256;
}

int32_t Gif_Open(int32_t width, int32_t height, bool has_background, uint32_t background) {
    if (width < 1 || height < 1 || !ImageCodec_SizeAllowed(width, height)) {
        const std::string message =
            "gif_open: illegal dimensions " + std::to_string(width) + " x " + std::to_string(height);
        Error_ShowWithCallStack(message.c_str(), false);
        return -1;
    }
    const int32_t buffer = Buffer_Create(kBufferSize, kGrowBuffer, 1);
    if (buffer < 0) return -1;
    int error = 0;
    GifFileType* gif = EGifOpen(reinterpret_cast<void*>(intptr_t(buffer)), WriteToBuffer, &error);
    if (gif == nullptr) {
        Buffer_Free(buffer);
        return -1;
    }
    gif->SWidth = width;
    gif->SHeight = height;
    gif->SColorResolution = 8;
    gif->SBackGroundColor = has_background ? Gif_Index332(background) : 0;
    gif->SColorMap = Palette332();
    const int32_t id = FreeSlot();
    g_Gifs[size_t(id)] = gif;
    return id;
}

int32_t Gif_AddSurface(int32_t id, int32_t surface, int32_t delay, int32_t x, int32_t y,
                       int32_t quantisation) {
    GifFileType* gif = Lookup(id);
    if (gif == nullptr || !GR_Surface_Exists(surface)) return -1;
    const int32_t width = gif->SWidth, height = gif->SHeight;
    if (width <= 0 || height <= 0) return 0;
    const int32_t surface_width = GR_Surface_GetWidth(surface),
                  surface_height = GR_Surface_GetHeight(surface);
    const std::vector<uint8_t> rgba = GR_Surface_GrabPixels(surface, 0, 0, surface_width, surface_height);
    if (rgba.size() < size_t(surface_width) * size_t(surface_height) * 4) return 0;

    const int32_t sample_factor = SampleFactor(quantisation);
    std::vector<GifByteType> raster(size_t(width) * size_t(height), GifByteType(gif->SBackGroundColor));
    ColorMapObject* palette = sample_factor != 0 ? GifMakeMapObject(kPaletteSize, nullptr)
                                                 : GifMakeMapObject(kPaletteSize, gif->SColorMap->Colors);
    SavedImage frame{};
    frame.ImageDesc = {0, 0, width, height, false, palette};
    frame.RasterBits = raster.data();
    // The frame's blocks are added to the GIF's own copy of it, which owns
    // and frees them.
    if (palette != nullptr && CodeFrame(rgba, surface_width, surface_height, x, y, width, height,
                                        sample_factor, raster.data(), palette)) {
        SavedImage* added = GifMakeSavedImage(gif, &frame);
        if (added != nullptr) {
            added->ExtensionBlockCount = 0;
            added->ExtensionBlocks = nullptr;
            AddFrameExtensions(added, delay);
        }
    }
    GifFreeMapObject(palette);
    return 0;
}

int32_t Gif_Save(int32_t id, const std::string& file) {
    if (Lookup(id) == nullptr) return -1;
    const int32_t buffer = Finish(id);
    if (buffer < 0) return -1;
    IBuffer* bytes = Buffer_Get(buffer);
    if (bytes != nullptr) bytes->Save(file, 0, -1);
    Buffer_Free(buffer);
    return 0;
}

int32_t Gif_SaveBuffer(int32_t id) {
    if (Lookup(id) == nullptr) return -1;
    return Finish(id);
}

void Gif_CloseAll() {
    for (GifFileType*& gif : g_Gifs) {
        if (gif == nullptr) continue;
        const int32_t buffer = BufferOf(gif);
        Drop(gif);
        Buffer_Free(buffer);
        gif = nullptr;
    }
}
