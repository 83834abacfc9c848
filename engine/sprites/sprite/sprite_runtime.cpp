/*
 * Creates, replaces, combines and saves sprites while the game runs. Files and downloads end in
 * decoded pixels, which are cut into frames that the sprite owns; Sprite_Refresh then derives
 * textures, page entries, box and masks from those frames. A sprite can instead draw from pages
 * shared with the game data, and its frames must be read back before they can be changed.
 * Functions that work by slot index call Sprite_Relink once the slot's contents have changed.
 * Downloads finish later through a callback that finds the sprite again by its index.
 */
#include "engine/sprites/sprite/sprite_runtime.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/console.h"
#include "engine/core/system/error_report.h"
#include "engine/core/system/os_support.h"
#include "engine/runner/builtins/resource_builtins.h"
#include "engine/runner/resources/resource_libraries.h"
#include "engine/sprites/images/bitmap.h"
#include "engine/sprites/images/bitmap32.h"
#include "engine/sprites/images/image_decode.h"
#include "engine/sprites/images/image_download.h"
#include "engine/sprites/images/png_write.h"
#include "engine/sprites/skeleton/skeleton_sprite.h"
#include "engine/sprites/sprite/sprite.h"
#include "engine/sprites/sprite/sprite_table.h"

namespace {

bool EndsWithNoCase(const std::string& name, const char* ending) {
    const size_t n = std::strlen(ending);
    // The length test comes first, so the pointer cannot land before the start of a short name.
    return name.size() >= n && strcasecmp(name.c_str() + name.size() - n, ending) == 0;
}

// A frame from a picture: the keep-alpha copy, or the opaque copy with the
// background removed and edges smoothed as asked.
std::unique_ptr<CBitmap32> FrameFrom(const CBitmap32& image, bool transparent, bool smooth, bool keep_alpha) {
    const std::unique_ptr<TBitmap> t = image.CreateTBitmap();
    // With keep_alpha set, the transparent and smooth arguments have no effect.
    return keep_alpha ? std::make_unique<CBitmap32>(t.get(), false, false, true)
                      : std::make_unique<CBitmap32>(t.get(), transparent, smooth, false);
}

// Works on a copy, so the frame passed in keeps its size. Sizes below 1 are raised to 1.
std::unique_ptr<CBitmap32> AtSize(const CBitmap32& frame, int32_t width, int32_t height) {
    auto copy = std::make_unique<CBitmap32>(frame);
    copy->Resize(std::max(width, 1), std::max(height, 1));
    return copy;
}

// A sprite still drawing from the game data's pages gets its frames read
// back and drops the shared pages, so that it can own changed frames.
bool TakeOwnFrames(CSprite* s) {
    // The pages are dropped only after the frames were read from them. On failure the sprite still
    // draws from its pages and the caller must leave it alone.
    if (!s->HasDataPages()) return true;
    if (!s->GrabFramesFromTextures()) return false;
    s->pages.clear();
    return true;
}

// Reports the message and returns false when the sprite holds no bitmaps, so the caller can stop
// before changing anything more.
bool RequireBitmaps(const CSprite* s, const char* message) {
    if (!s->bitmaps.empty()) return true;
    Error_ShowWithCallStack(message, false);
    return false;
}

// Makes d a copy of a bitmap sprite; for any other kind d is left untouched. Since d is freed
// first, d and s must be different sprites.
void CopyFrom(CSprite* d, const CSprite& s) {
    if (s.kind != kSpriteKindBitmap) return;
    d->Free();
    d->width = s.width;
    d->height = s.height;
    d->bbox = s.bbox;
    d->transparent = s.transparent;
    d->smooth = s.smooth;
    d->preload = s.preload;
    d->bbox_mode = s.bbox_mode;
    d->precise = s.precise;
    d->origin_x = s.origin_x;
    d->origin_y = s.origin_y;
    d->frame_count = s.frame_count;
    d->cull_radius = s.cull_radius;
    // Shared pages are copied as pointers, so both sprites draw the same game data, while bitmaps
    // are copied in full. Own page entries are made only when there are no shared ones.
    const bool shared = s.HasDataPages();
    if (shared) d->pages = s.pages;
    for (const auto& b : s.bitmaps)
        d->bitmaps.push_back(std::make_unique<CBitmap32>(*b));
    d->CreateTextures();
    if (!shared) d->CreatePageEntries();
    d->BuildPreciseMasks();
}

// What a sprite download needs when its data arrives.
struct SpriteDownload {
    // A slot index rather than a pointer, because the sprite may be gone by the time the data
    // arrives.
    int32_t index = 0;
    SpriteFileOptions options;
};

// Runs when a request ends. If nothing was delivered or the slot is now empty, it changes no
// sprite. Data that does not look like an image or cannot be decoded is reported, and the slot is
// still relinked.
int32_t SpriteDownloaded(HTTP_REQ_CONTEXT* request, void* user_data, int32_t* map_id) {
    const auto* record = static_cast<const SpriteDownload*>(user_data);
    const ImageDownload download = ImageDownload_Finish(request, record->index, map_id);
    CSprite* s = Sprite_Data(record->index);
    if (!download.Delivered() || s == nullptr) return kOtherImageLoaded;
    if (!download.LooksLikeImage() || !Sprite_LoadFromBytes(s, download.data, download.size, record->options))
        ImageDownload_ReportUndecoded(download);
    Sprite_Relink(record->index);
    Sprite_MarkInstancesDirty(record->index);
    return kOtherImageLoaded;
}

// Frees the record that StartDownload allocated. Clearing the pointer makes a second call
// harmless.
void SpriteDownloadCleanup(HTTP_REQ_CONTEXT* request) {
    delete static_cast<SpriteDownload*>(request->user_data);
    request->user_data = nullptr;
}

// The record is handed to the request and lives until SpriteDownloadCleanup deletes it.
void StartDownload(int32_t index, const std::string& address, const SpriteFileOptions& options) {
    ImageDownload_Start(address, SpriteDownloaded, SpriteDownloadCleanup, new SpriteDownload{index, options});
}

} // namespace

// Rebuilds what is derived from the frames. Size, frame count, bitmaps, box mode and the precise
// flag must be set before the call, as the box and the masks are computed from them.
void Sprite_Refresh(CSprite* s) {
    s->CreateTextures();
    s->CreatePageEntries();
    s->ComputeBoundingBox();
    s->BuildPreciseMasks();
}

// Replaces the sprite's contents with a horizontal strip of equal frames. The old contents are
// freed before the picture is checked, so an invalid one leaves the sprite without frames.
void Sprite_LoadFromPixels(CSprite* s, const uint8_t* rgba, int32_t width, int32_t height,
                           const SpriteFileOptions& o) {
    s->Free();
    s->transparent = o.transparent;
    s->smooth = o.smooth;
    const std::unique_ptr<CBitmap32> image = CBitmap32::FromRGBA(rgba, width, height);
    if (!image->IsValid()) {
        g_DebugConsole->Output("CSprite::LoadStrip :: Unable to load sprite data\n");
        return;
    }
    // At most one frame per pixel column, so no frame is 0 wide. Leftover columns are dropped: a
    // width of 100 in 3 frames gives 33 each, and column 99 is unused.
    const int32_t frames = std::clamp(o.frames, 1, width);
    // Background removal and smoothing are applied to the whole strip before it is cut, not frame
    // by frame.
    const std::unique_ptr<CBitmap32> strip = FrameFrom(*image, o.transparent, o.smooth, o.keep_alpha);
    s->width = width / frames;
    s->height = height;
    s->frame_count = frames;
    for (int32_t i = 0; i < frames; ++i)
        s->bitmaps.push_back(std::make_unique<CBitmap32>(*strip, s->width * i, 0, s->width, s->height));
    s->precise = o.precise;
    s->origin_x = o.origin_x;
    s->origin_y = o.origin_y;
    // A manual box from the earlier contents is given up, so Sprite_Refresh computes a new one.
    s->bbox_mode = kSpriteBboxAutomatic;
    s->preload = true;
    Sprite_Refresh(s);
}

bool Sprite_LoadFromBytes(CSprite* s, const uint8_t* data, size_t size, const SpriteFileOptions& o) {
    DecodedImage image;
    // Decoding comes first, so bytes that are no readable image leave the sprite as it was.
    if (!Image_Decode(data, size, &image)) return false;
    const int32_t index = s->index;
    Sprite_LoadFromPixels(s, image.rgba.data(), image.width, image.height, o);
    // Relinks only if s is the sprite in that slot; s may also be one that is not in the table.
    if (Sprite_Data(index) == s) Sprite_Relink(index);
    return true;
}

bool Sprite_LoadFromFile(CSprite* s, const std::string& name, const SpriteFileOptions& o) {
    // A skeleton's ".json" with its ".atlas" beside it; anything else named
    // so is tried as an image.
    if (name.size() >= 5 && EndsWithNoCase(name, ".json")) {
        // Built before anything is freed, so a file that is no valid skeleton leaves s intact and
        // is tried as an image below.
        auto skeleton = std::make_unique<CSkeletonSprite>(name);
        if (skeleton->IsValid()) {
            // What a replaced sprite held goes; its slot's name stays.
            const int32_t index = s->index;
            s->Free();
            if (Sprite_Data(index) == s) Sprite_Relink(index);
            s->skeleton = std::move(skeleton);
            s->frame_count = kSkeletonFrameCount;
            s->kind = kSpriteKindSkeleton;
            return true;
        }
    }
    std::string bytes;
    // A save file wins over a bundled file of the same name.
    if (!Runner_ReadSaveFile(name, bytes) && !Runner_ReadBundleFile(name, bytes)) return false;
    return Sprite_LoadFromBytes(s, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), o);
}

// Returns the new slot's index, or -1 for an empty name or a failed load. For an address the index
// comes back at once and the slot holds an empty sprite until the download arrives.
int32_t Sprite_Add(const std::string& name, const SpriteFileOptions& o) {
    if (name.empty()) return -1;
    const int32_t index = Sprite_AddEmpty();
    if (ImageDownload_IsAddress(name)) {
        StartDownload(index, name, o);
        return index;
    }
    // A ".qbs" file (any case) is a vector sprite; anything else is loaded
    // by its first bytes.
    CSprite* s = Sprite_Data(index);
    const bool loaded = EndsWithNoCase(name, ".qbs") ? s->LoadVectorFromFile(name, o.origin_x, o.origin_y)
                                                     : Sprite_LoadFromFile(s, name, o);
    if (loaded) Sprite_Relink(index);
    if (!loaded) {
        // Takes back the slot added above, which relies on it still being the last one.
        Sprite_RemoveLast();
        return -1;
    }
    return index;
}

bool Sprite_Replace(int32_t index, const std::string& name, const SpriteFileOptions& o) {
    if (index < 0 || index >= Sprite_Number() || name.empty()) return false;
    if (ImageDownload_IsAddress(name)) {
        // An empty slot needs a sprite now, because SpriteDownloaded gives up when it finds none.
        if (Sprite_Data(index) == nullptr) Sprite_SetSlot(index, std::make_unique<CSprite>());
        StartDownload(index, name, o);
        // False although the download has started: nothing has been replaced yet.
        return false;
    }
    // The file must be found before anything changes.
    std::string bytes;
    // The bytes serve only as a check that the file can be read; Sprite_LoadFromFile reads it
    // again.
    if (!Runner_ReadSaveFile(name, bytes) && !Runner_ReadBundleFile(name, bytes)) return false;
    CSprite* s = Sprite_Data(index);
    if (s == nullptr) s = Sprite_SetSlot(index, std::make_unique<CSprite>());
    // Loaded by its first bytes whatever its name: only adding reads vector files.
    const bool loaded = Sprite_LoadFromFile(s, name, o);
    // Done even after a failed load, since the slot may have just received a new sprite.
    Sprite_Relink(index);
    Sprite_MarkInstancesDirty(index);
    return loaded;
}

// Makes s a single-frame sprite of the picture's size. The picture is read after s is freed, so it
// must not be a frame that s owns.
void Sprite_CreateFromBitmap(CSprite* s, const CBitmap32& image, bool precise, bool transparent, bool smooth,
                             bool preload, int32_t origin_x, int32_t origin_y, bool keep_alpha) {
    const int32_t index = s->index;
    s->Free();
    if (Sprite_Data(index) == s) Sprite_Relink(index);
    s->frame_count = 1;
    s->width = image.GetWidth();
    s->height = image.GetHeight();
    s->transparent = transparent;
    s->smooth = smooth;
    s->preload = preload;
    s->precise = precise;
    s->origin_x = origin_x;
    s->origin_y = origin_y;
    s->bbox_mode = kSpriteBboxAutomatic;
    s->bitmaps.push_back(FrameFrom(image, transparent, smooth, keep_alpha));
    Sprite_Refresh(s);
}

// Appends one frame, first turning a sprite on shared pages into one with its own frames. If they
// cannot be read back, nothing is added.
void Sprite_AddFrameFromBitmap(CSprite* s, const CBitmap32& image, bool transparent, bool smooth,
                               bool keep_alpha) {
    if (!TakeOwnFrames(s)) return;
    // The first frame sets the sprite's size and later ones are fitted to it: a 32x16 picture
    // added to a 64x64 sprite is resized to 64x64.
    if (s->frame_count <= 0) {
        s->width = image.GetWidth();
        s->height = image.GetHeight();
    }
    std::unique_ptr<CBitmap32> frame = FrameFrom(image, transparent, smooth, keep_alpha);
    if (frame->GetWidth() != s->width || frame->GetHeight() != s->height)
        frame = AtSize(*frame, s->width, s->height);
    s->FreeOwnedPages();
    s->bitmaps.push_back(std::move(frame));
    s->frame_count = int32_t(s->bitmaps.size());
    Sprite_Refresh(s);
}

// Copies a sprite into a new slot and gives the copy its own frames when it would otherwise have
// only shared pages, so that it can be edited. Returns -1 for a missing source.
int32_t Sprite_Duplicate(int32_t index) {
    const CSprite* source = Sprite_Data(index);
    if (source == nullptr) return -1;
    const int32_t copy_index = Sprite_AddEmpty();
    CSprite* copy = Sprite_Data(copy_index);
    // The source is looked up again because a slot has been added since the first lookup.
    CopyFrom(copy, *Sprite_Data(index));
    if (copy->bitmaps.empty() && copy->GrabFramesFromTextures()) {
        // The page may hold the frames reduced: the copy keeps drawing at
        // the source's size.
        std::vector<TPageEntry> shared;
        // Copied by value before the page list is cleared. A missing entry gets a placeholder so
        // that positions still match the frames.
        for (const TPageEntry* e : copy->pages)
            shared.push_back(e != nullptr ? *e : TPageEntry{});
        copy->pages.clear();
        copy->CreateTextures();
        copy->CreatePageEntries();
        for (size_t i = 0; i < copy->owned_pages.size() && i < shared.size(); ++i) {
            // How far the page holds the frame reduced: a crop width of 128 stored 64 wide gives
            // 2, so an owned crop width of 64 becomes 128 again. The same factor is used for the
            // height.
            const int32_t scale = shared[i].width > 0 ? shared[i].crop_width / shared[i].width : 1;
            TPageEntry& e = copy->owned_pages[i];
            e.crop_width = e.frame_width = int16_t(e.crop_width * scale);
            e.crop_height = e.frame_height = int16_t(e.crop_height * scale);
        }
        // CopyFrom could not build these while the copy was still on shared pages; now the frames
        // are its own.
        copy->BuildPreciseMasks();
    }
    Sprite_Relink(copy_index);
    return copy_index;
}

bool Sprite_Assign(int32_t destination, int32_t source) {
    const CSprite* s = Sprite_Data(source);
    if (s == nullptr || destination < 0 || destination >= Sprite_Number()) return false;
    CSprite* d = Sprite_Data(destination);
    if (d == nullptr) d = Sprite_SetSlot(destination, std::make_unique<CSprite>());
    // CopyFrom frees its destination first, so assigning a sprite to itself must skip it.
    if (d != s) CopyFrom(d, *s);
    Sprite_Relink(destination);
    return true;
}

// Appends copies of the frames of s to d, resized to the size of d. Both must hold their own
// bitmaps, otherwise an error is shown and no frame is added.
void Sprite_Merge(CSprite* d, const CSprite* s) {
    if (d->frame_count <= 0) {
        d->width = s->width;
        d->height = s->height;
    }
    // Frames read back from the game data's pages (by a save) leave the
    // sprite drawing from those pages: it takes no frames.
    if (d->HasDataPages()) {
        Error_ShowWithCallStack("sprite_merge() requires the destination sprite to have been duplicated",
                                false);
        return;
    }
    if (!RequireBitmaps(d, "sprite_merge() requires the destination sprite to have been duplicated") ||
        !RequireBitmaps(s, "sprite_merge() requires the source sprite to have been duplicated"))
        return;
    // The copies are collected first, so merging a sprite with itself does not grow the list being
    // read: 2 frames become 4.
    std::vector<std::unique_ptr<CBitmap32>> added;
    for (const auto& b : s->bitmaps)
        added.push_back(AtSize(*b, d->width, d->height));
    for (auto& b : added)
        d->bitmaps.push_back(std::move(b));
    d->frame_count = int32_t(d->bitmaps.size());
    Sprite_Refresh(d);
}

// Replaces the alpha of each frame of d from the frames of s. A source without frames is ignored
// silently.
void Sprite_SetAlphaFromSprite(CSprite* d, const CSprite* s) {
    if (s->frame_count <= 0) return;
    if (d->HasDataPages() || d->bitmaps.empty()) {
        Error_ShowWithCallStack("sprite_set_alpha_from_sprite() requires the destination sprite to have been "
                                "duplicated",
                                false);
        return;
    }
    if (s->HasDataPages() || s->bitmaps.empty()) {
        Error_ShowWithCallStack(
            "sprite_set_alpha_from_sprite() requires the source sprite to have been duplicated", false);
        return;
    }
    // Source frames repeat when there are fewer of them: 5 destination frames and 2 source frames
    // use 0, 1, 0, 1, 0.
    for (size_t i = 0; i < d->bitmaps.size(); ++i)
        d->bitmaps[i]->SetAlphaFromBitmap(s->bitmaps[i % s->bitmaps.size()].get());
    // Only the pictures are rebuilt here; the bounding box and the masks stay as they were before
    // the alpha changed.
    d->CreateTextures();
    d->CreatePageEntries();
}

// Writes one frame as a PNG at the sprite's full size. Frames read back for this stay in the
// sprite's bitmaps, while its shared pages are kept.
bool Sprite_SaveFrame(CSprite* s, int32_t frame, const std::string& file) {
    if (s->frame_count <= 0 || (s->bitmaps.empty() && !s->GrabFramesFromTextures())) return false;
    const size_t i = size_t(s->WrapFrame(frame));
    // Fewer bitmaps than frames may be present, so the wrapped index is checked as well.
    if (i >= s->bitmaps.size()) return false;
    const std::unique_ptr<CBitmap32> image = AtSize(*s->bitmaps[i], s->width, s->height);
    return write_png_file(file.c_str(), image->Bytes(), image->GetWidth(), image->GetHeight());
}

// Writes all frames side by side in one PNG, in frame order, each resized to the sprite's size.
bool Sprite_SaveStrip(CSprite* s, const std::string& file) {
    if (s->frame_count <= 0 || (s->bitmaps.empty() && !s->GrabFramesFromTextures())) return false;
    const int32_t w = std::max(s->width, 1), h = std::max(s->height, 1);
    const int32_t frames = int32_t(s->bitmaps.size());
    // Four bytes per pixel, with each row of the strip running through all frames.
    std::vector<uint8_t> strip(size_t(w) * size_t(frames) * size_t(h) * 4, 0);
    for (int32_t f = 0; f < frames; ++f) {
        const std::unique_ptr<CBitmap32> image = AtSize(*s->bitmaps[size_t(f)], w, h);
        // Copies the frame row by row into its column block: with w 10 and 3 frames, row 2 of
        // frame 1 starts at pixel 2 * 30 + 10 = 70, byte 280.
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(&strip[(size_t(y) * size_t(w) * size_t(frames) + size_t(f) * size_t(w)) * 4],
                        image->Bytes() + size_t(y) * size_t(w) * 4, size_t(w) * 4);
    }
    return write_png_file(file.c_str(), strip.data(), w * frames, h);
}
