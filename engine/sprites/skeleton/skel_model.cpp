/*
 * Computes the derived geometry of the skeleton data and provides its lookups by name. Texture
 * coordinates flow in one direction: a region gets its corners on the page from UpdateUVs, and
 * region and mesh attachments then copy or interpolate them. These results are stored, so after a
 * change to a page, region or attachment the updates must be run again in that order. Lookups walk
 * their list from the front and return the first match, or else null or -1.
 */
#include "engine/sprites/skeleton/skel_model.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kDegreesToRadians = 3.14159265358979323846f / 180.0f;

} // namespace

// A missing page or size divides by 1, leaving pixel values. A turned region covers height by
// width on the page: on a 256 x 128 page, x 64, y 32, width 32, height 16 give u2 = 80 / 256 and
// v2 = 64 / 128.
void SkelAtlasRegion::UpdateUVs() {
    const float w = page != nullptr && page->width > 0 ? float(page->width) : 1.0f;
    const float h = page != nullptr && page->height > 0 ? float(page->height) : 1.0f;
    u = float(x) / w;
    v = float(y) / h;
    u2 = float(x + (rotate ? height : width)) / w;
    v2 = float(y + (rotate ? width : height)) / h;
}

// Runs before the members are destroyed, so each page is still whole when dispose sees it.
SkelAtlas::~SkelAtlas() {
    if (loader.dispose == nullptr) return;
    for (auto& page : pages)
        loader.dispose(page.get(), loader.context);
}

// The returned pointer stays valid while the list grows, since the list holds owners, not pages.
SkelAtlasPage* SkelAtlas::AddPage(std::unique_ptr<SkelAtlasPage> page) {
    pages.push_back(std::move(page));
    return pages.back().get();
}

SkelAtlasRegion* SkelAtlas::AddRegion(std::unique_ptr<SkelAtlasRegion> region) {
    regions.push_back(std::move(region));
    return regions.back().get();
}

SkelAtlasRegion* SkelAtlas::FindRegion(const std::string& name) const {
    for (const auto& r : regions)
        if (r->name == name) return r.get();
    return nullptr;
}

void SkelRegionAttachment::UpdateOffset() {
    const float ow = region != nullptr && region->original_width > 0 ? float(region->original_width) : width;
    const float oh =
        region != nullptr && region->original_height > 0 ? float(region->original_height) : height;
    // Scale from untrimmed pixels to the attachment's size. For width 100 and original width 50 it
    // is 2, so a trim offset of 5 moves the left edge from -50 to -40.
    const float sx = ow != 0 ? width / ow * scale_x : scale_x;
    const float sy = oh != 0 ? height / oh * scale_y : scale_y;
    float left = -width / 2 * scale_x, bottom = -height / 2 * scale_y;
    float right = left + width * scale_x, top = bottom + height * scale_y;
    if (region != nullptr) {
        left += float(region->offset_x) * sx;
        bottom += float(region->offset_y) * sy;
        right = left + float(region->width) * sx;
        top = bottom + float(region->height) * sy;
    }
    const float c = std::cos(rotation * kDegreesToRadians), s = std::sin(rotation * kDegreesToRadians);
    const float corners[8] = {left, bottom, left, top, right, top, right, bottom};
    for (int i = 0; i < 4; ++i) {
        const float lx = corners[2 * i], ly = corners[2 * i + 1];
        offset[2 * i] = lx * c - ly * s + x;
        offset[2 * i + 1] = lx * s + ly * c + y;
    }
    if (region == nullptr) return;
    const SkelAtlasRegion& r = *region;
    if (r.rotate) {
        // The region lies turned a quarter clockwise on its page.
        const float uv[8] = {r.u2, r.v2, r.u, r.v2, r.u, r.v, r.u2, r.v};
        std::copy(uv, uv + 8, uvs);
    } else {
        const float uv[8] = {r.u, r.v2, r.u, r.v, r.u2, r.v, r.u2, r.v2};
        std::copy(uv, uv + 8, uvs);
    }
}

// Maps coordinates within the region onto the page. In a turned region the axes swap and one is
// reversed: (0, 1) lands on (u2, v2), the same corner that UpdateOffset uses for bottom left.
void SkelMeshAttachment::UpdateUVs() {
    uvs.resize(region_uvs.size());
    if (region == nullptr) return;
    const SkelAtlasRegion& r = *region;
    for (size_t i = 0; i + 1 < region_uvs.size(); i += 2) {
        const float a = region_uvs[i], b = region_uvs[i + 1];
        if (r.rotate) {
            uvs[i] = r.u + b * (r.u2 - r.u);
            uvs[i + 1] = r.v + (1 - a) * (r.v2 - r.v);
        } else {
            uvs[i] = r.u + a * (r.u2 - r.u);
            uvs[i + 1] = r.v + b * (r.v2 - r.v);
        }
    }
}

// The attachment must not be null and must already have its name. A second one with the same slot
// and name replaces and destroys the first, ending pointers that Get gave out.
void SkelSkin::Add(int32_t slot, std::unique_ptr<SkelAttachment> attachment) {
    const std::string key = attachment->name;
    m_attachments[{slot, key}] = std::move(attachment);
}

SkelAttachment* SkelSkin::Get(int32_t slot, const std::string& name) const {
    const auto it = m_attachments.find({slot, name});
    return it != m_attachments.end() ? it->second.get() : nullptr;
}

// Returns the stored index, which equals the list position only if whoever fills the list sets it
// so.
int32_t SkelData::FindBone(const std::string& name) const {
    for (const SkelBoneData& b : bones)
        if (b.name == name) return b.index;
    return -1;
}

int32_t SkelData::FindSlot(const std::string& name) const {
    for (const SkelSlotData& s : slots)
        if (s.name == name) return s.index;
    return -1;
}

SkelSkin* SkelData::FindSkin(const std::string& name) const {
    for (const auto& s : skins)
        if (s->name == name) return s.get();
    return nullptr;
}

SkelAnimation* SkelData::FindAnimation(const std::string& name) const {
    for (const auto& a : animations)
        if (a->name == name) return a.get();
    return nullptr;
}

const SkelEventData* SkelData::FindEvent(const std::string& name) const {
    for (const auto& e : events)
        if (e->name == name) return e.get();
    return nullptr;
}
