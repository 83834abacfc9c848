/*
 * Builds a sprite's shared skeleton data, either from a packed memory block or from an .atlas and
 * .json file pair, and answers script queries about it. Both routes read the atlas first, which
 * creates page textures through the callbacks here, and then read the skeleton against that atlas.
 * A load that fails leaves the skeleton data null, and the listing methods then add nothing. Those
 * methods append names or map handles to a script list found by its handle.
 */
#include "engine/sprites/skeleton/skeleton_sprite.h"

#include <cstring>
#include <vector>

#include "engine/core/system/console.h"
#include "engine/core/system/os_support.h"
#include "engine/ds/ds_handles.h"
#include "engine/ds/ds_list.h"
#include "engine/ds/ds_services.h"
#include "engine/gfx/textures/texture_table.h"
#include "engine/sprites/images/image_decode.h"
#include "engine/sprites/skeleton/skel_read.h"
#include "engine/sprites/skeleton/skeleton_format.h"

char SkeletonErrorText[124] = "";
int32_t SkeletonErrorCount = 0;

namespace {

// The textures of the block being read; pages take them in order and the
// last one serves every further page. Empty: pages read their files.
struct PendingTexture {
    const uint8_t* data;
    uint32_t size;
    int32_t width, height;
};
struct PendingTextures {
    std::vector<PendingTexture> textures;
    size_t next = 0;
};

// Called by the atlas reader for a page. With pending textures, the page takes its size and pixels
// from the next one and the path is ignored. Otherwise the file at the path is decoded as a PNG,
// and a failed read or decode returns with the page untouched.
void CreatePageTexture(SkelAtlasPage* page, const std::string& path, void* context) {
    auto* pending = static_cast<PendingTextures*>(context);
    if (pending != nullptr && !pending->textures.empty()) {
        const PendingTexture& t = pending->textures[pending->next];
        page->width = t.width;
        page->height = t.height;
        page->texture = GR_Texture_CreateFromRGBA(0, 0, t.data, t.size);
        // Stops at the last entry instead of running past it: with two textures, three pages take
        // entries 0, 1 and 1.
        if (pending->next + 1 < pending->textures.size()) ++pending->next;
        return;
    }
    std::string bytes;
    // A file in the save area takes precedence over the bundled one of the same path.
    if (!Runner_ReadSaveFile(path, bytes) && !Runner_ReadBundleFile(path, bytes)) return;
    std::vector<uint8_t> rgba;
    int32_t w = 0, h = 0;
    if (!ReadPNG(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), false, &rgba, &w, &h)) return;
    page->width = w;
    page->height = h;
    page->texture = GR_Texture_CreateFromRGBA(w, h, rgba.data(), rgba.size());
}

// Ignores the context, so it still works once the loader's context has been cleared. The page is
// left at -1, the same value GetAtlasPageTexture gives for no texture.
void DisposePageTexture(SkelAtlasPage* page, void*) {
    if (page->texture != 0 && GR_Texture_Exists(page->texture)) GR_Texture_Free(page->texture);
    page->texture = -1;
}

// A little-endian word of the block; false past its end.
bool Word(const uint8_t* block, size_t size, size_t at, uint32_t* out) {
    // Testing at > size first keeps the unsigned subtraction from wrapping.
    if (at > size || size - at < 4) return false;
    *out = uint32_t(block[at]) | uint32_t(block[at + 1]) << 8 | uint32_t(block[at + 2]) << 16 |
           uint32_t(block[at + 3]) << 24;
    return true;
}

// Looks the handle up on each call; a list that does not exist makes this a no-op.
void AppendText(int32_t list, const std::string& text) {
    CDS_List* l = GetDsList(list);
    if (l == nullptr) return;
    RValue v;
    RValue_SetString(&v, text.c_str());
    l->Add(v);
    RValue_Free(&v);
}

void AppendNumber(int32_t list, double number) {
    if (CDS_List* l = GetDsList(list)) l->Add(RValue(number));
}

} // namespace

// The block holds three words (format, JSON size, atlas size), then either one texture's size,
// width and height or a texture count, then the two texts and the texture bytes. Failures are
// reported through error and leave data null.
CSkeletonSprite::CSkeletonSprite(const uint8_t* block, size_t size, std::string* error) {
    uint32_t format = 0, json_size = 0, atlas_size = 0;
    if (!Word(block, size, 0, &format) || !Word(block, size, 4, &json_size) ||
        !Word(block, size, 8, &atlas_size)) {
        *error = "the skeleton block is cut short";
        return;
    }
    PendingTextures pending;
    size_t at = 12;
    if (format > uint32_t(skeleton_block::kFormatTextureList)) {
        *error = "unknown skeleton block format " + std::to_string(format);
        return;
    }
    uint32_t single[3] = {};
    uint32_t texture_count = 0;
    if (format < uint32_t(skeleton_block::kFormatTextureList)) {
        for (uint32_t& w : single)
            if (!Word(block, size, at, &w)) {
                *error = "the skeleton block is cut short";
                return;
            } else
                at += 4;
    } else {
        if (!Word(block, size, at, &texture_count)) {
            *error = "the skeleton block is cut short";
            return;
        }
        at += 4;
    }
    // The sum is taken in 64 bits because two large 32-bit sizes could wrap: 0xFFFFFFFF + 2 would
    // come out as 1 and pass. The subtraction cannot wrap, since the words read so far prove that
    // at is within size.
    if (uint64_t(json_size) + atlas_size > size - at) {
        *error = "the skeleton texts do not lie in the block";
        return;
    }
    std::string json(reinterpret_cast<const char*>(block + at), json_size);
    at += json_size;
    std::string atlas_text(reinterpret_cast<const char*>(block + at), atlas_size);
    at += atlas_size;
    if (format < uint32_t(skeleton_block::kFormatTextureList)) {
        if (single[0] > size - at) {
            *error = "the skeleton texture does not lie in the block";
            return;
        }
        // Only a pointer into the caller's block is kept, so the block must stay alive while the
        // atlas is being read.
        pending.textures.push_back({block + at, single[0], int32_t(single[1]), int32_t(single[2])});
    } else {
        for (uint32_t i = 0; i < texture_count; ++i) {
            uint32_t w = 0, h = 0, n = 0;
            // The order of the tests matters: once the word at at + 8 has been read, at least 12
            // bytes remain, so size - at - 12 cannot go below zero.
            if (!Word(block, size, at, &w) || !Word(block, size, at + 4, &h) ||
                !Word(block, size, at + 8, &n) || n > size - at - 12) {
                *error = "skeleton texture " + std::to_string(i) + " does not lie in the block";
                return;
            }
            pending.textures.push_back({block + at + 12, n, int32_t(w), int32_t(h)});
            at += 12 + size_t(n);
        }
    }
    // Works on the string copies, in place and at unchanged length; the caller's block is const
    // and stays as it was.
    skeleton_block::Unscramble(reinterpret_cast<uint8_t*>(json.data()), json.size());
    skeleton_block::Unscramble(reinterpret_cast<uint8_t*>(atlas_text.data()), atlas_text.size());
    atlas = SkelAtlas_Read(atlas_text.data(), atlas_text.size(), "",
                           {CreatePageTexture, DisposePageTexture, &pending}, error);
    if (atlas == nullptr) return;
    // The atlas keeps its loader, but pending is a local of this constructor, so the pointer must
    // not outlive it.
    atlas->loader.context = nullptr;
    data = SkelData_Read(json.data(), json.size(), atlas.get(), error);
}

// Splits the path into directory and base name by scanning backwards. For "sprites/hero.v2.json"
// the last dot is at 15 and the separator at 7, giving "sprites/" and "hero.v2". Stopping at the
// separator keeps a dot in a folder name from counting as an extension.
CSkeletonSprite::CSkeletonSprite(const std::string& json_path) {
    size_t dot = std::string::npos, separator = std::string::npos;
    for (size_t i = json_path.size(); i-- > 0;) {
        const char c = json_path[i];
        if (c == '/' || c == '\\') {
            separator = i;
            break;
        }
        if (c == '.' && dot == std::string::npos) dot = i;
    }
    const size_t base_start = separator == std::string::npos ? 0 : separator + 1;
    const size_t base_end = dot == std::string::npos ? json_path.size() : dot;
    LoadFromFiles(json_path.substr(0, base_start), json_path.substr(base_start, base_end - base_start));
}

// The directory must keep its trailing separator, since names are simply joined to it.
bool CSkeletonSprite::LoadFromFiles(const std::string& directory, const std::string& base) {
    const std::string atlas_name = directory + base + ".atlas", json_name = directory + base + ".json";
    std::string atlas_bytes, json_bytes;
    // Each file falls back on its own, so a saved atlas can be paired with a bundled JSON.
    const bool read =
        (Runner_ReadSaveFile(atlas_name, atlas_bytes) || Runner_ReadBundleFile(atlas_name, atlas_bytes)) &&
        (Runner_ReadSaveFile(json_name, json_bytes) || Runner_ReadBundleFile(json_name, json_bytes));
    if (!read) return false;
    std::string error;
    // The null context makes CreatePageTexture read page images from files.
    atlas = SkelAtlas_Read(atlas_bytes.data(), atlas_bytes.size(), directory,
                           {CreatePageTexture, DisposePageTexture, nullptr}, &error);
    if (atlas == nullptr) {
        g_DebugConsole->Output("Error: %s\n", error.c_str());
        return false;
    }
    if (!atlas->regions.empty())
        g_DebugConsole->Output("First region name: %s, x: %d, y: %d\n", atlas->regions[0]->name.c_str(),
                               atlas->regions[0]->x, atlas->regions[0]->y);
    if (!atlas->pages.empty())
        g_DebugConsole->Output("First page name: %s, size: %d, %d\n", atlas->pages[0]->name.c_str(),
                               atlas->pages[0]->width, atlas->pages[0]->height);
    data = SkelData_Read(json_bytes.data(), json_bytes.size(), atlas.get(), &error);
    // The atlas stays loaded here, so page queries still answer while the listing methods add
    // nothing.
    if (data == nullptr) {
        g_DebugConsole->Output("Error: %s\n", error.c_str());
        return false;
    }
    if (data->default_skin != nullptr)
        g_DebugConsole->Output("Default skin name: %s\n", data->default_skin->name.c_str());
    return true;
}

// The skeleton data was read against the atlas, so it is released first and the atlas last.
CSkeletonSprite::~CSkeletonSprite() {
    data.reset();
    clipper.reset();
    atlas.reset();
}

int32_t CSkeletonSprite::GetAtlasPageCount() const {
    return atlas != nullptr ? int32_t(atlas->pages.size()) : 0;
}

int32_t CSkeletonSprite::GetAtlasPageTexture(int32_t page) const {
    if (atlas == nullptr || atlas->pages.empty()) return -1;
    // An out-of-range page falls back to page 0; -1 is returned only when there are no pages or
    // the stored texture is itself -1.
    if (page < 0 || size_t(page) >= atlas->pages.size()) page = 0;
    return atlas->pages[size_t(page)]->texture;
}

void CSkeletonSprite::ListAnimations(int32_t list) const {
    if (data == nullptr) return;
    for (const auto& a : data->animations)
        AppendText(list, a->name);
}

void CSkeletonSprite::ListBones(int32_t list) const {
    if (data == nullptr) return;
    for (const SkelBoneData& b : data->bones)
        AppendText(list, b.name);
}

void CSkeletonSprite::ListSkins(int32_t list) const {
    if (data == nullptr) return;
    for (const auto& s : data->skins)
        AppendText(list, s->name);
}

void CSkeletonSprite::ListSlots(int32_t list) const {
    if (data == nullptr) return;
    for (const SkelSlotData& s : data->slots)
        AppendText(list, s.name);
}

// Adds one new map per slot, in slot order, with the list receiving the map's handle as a number.
// A slot without a setup attachment reports "(none)".
void CSkeletonSprite::GetSlotData(int32_t list) const {
    if (data == nullptr) return;
    for (const SkelSlotData& s : data->slots) {
        // Relies on the slot's bone being a valid index into the bones of the same data.
        const std::string& bone = data->bones[size_t(s.bone)].name;
        const std::string attachment = s.attachment.empty() ? "(none)" : s.attachment;
        const int32_t map = DsMap_CreateFromPairs(
            {{"name", 0, s.name.c_str()}, {"bone", 0, bone.c_str()}, {"attachment", 0, attachment.c_str()}});
        AppendNumber(list, map);
    }
}
