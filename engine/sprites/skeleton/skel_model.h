// The shared data of a skeleton: texture atlas (pages and regions), bones,
// slots, skins with their attachments, events and animations. Everything is
// read once (skel_json.h, skel_atlas.h) and then only read; posed state lives
// in SkelSkeleton (skel_pose.h). Coordinates in the data grow upwards; the
// pose flips them for y-down drawing. Angles are degrees, counterclockwise.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct SkelColour {
    float r = 1, g = 1, b = 1, a = 1;
    bool operator==(const SkelColour&) const = default;
};

// ---- Atlas ----

struct SkelAtlasPage {
    std::string name;
    int32_t width = 0, height = 0;
    int32_t texture = -1; // engine texture id; -1 when the page has none
};

struct SkelAtlasRegion {
    std::string name;
    SkelAtlasPage* page = nullptr;
    int32_t x = 0, y = 0, width = 0, height = 0;
    int32_t original_width = 0, original_height = 0; // untrimmed size
    int32_t offset_x = 0, offset_y = 0;              // of the trimmed rectangle, from the bottom left
    bool rotate = false;
    float u = 0, v = 0, u2 = 0, v2 = 0;
    // Texture coordinates from the position and the page's size.
    void UpdateUVs();
};

// Texture hand-over for pages: `create` gives the page its texture and size
// (path is the page line); `dispose` gives the texture back.
struct SkelTextureLoader {
    void (*create)(SkelAtlasPage* page, const std::string& path, void* context) = nullptr;
    void (*dispose)(SkelAtlasPage* page, void* context) = nullptr;
    void* context = nullptr;
};

class SkelAtlas {
  public:
    SkelAtlas() = default;
    SkelAtlas(const SkelAtlas&) = delete;
    SkelAtlas& operator=(const SkelAtlas&) = delete;
    ~SkelAtlas();

    // A page and its regions, made by hand (attachments made from sprites).
    SkelAtlasPage* AddPage(std::unique_ptr<SkelAtlasPage> page);
    SkelAtlasRegion* AddRegion(std::unique_ptr<SkelAtlasRegion> region);
    SkelAtlasRegion* FindRegion(const std::string& name) const;

    std::vector<std::unique_ptr<SkelAtlasPage>> pages;
    std::vector<std::unique_ptr<SkelAtlasRegion>> regions;
    SkelTextureLoader loader; // dispose is called for each page on destruction
};

// ---- Attachments ----

enum class SkelAttachmentKind { Region, Mesh, BoundingBox, Clipping };

struct SkelAttachment {
    virtual ~SkelAttachment() = default;
    SkelAttachmentKind kind = SkelAttachmentKind::Region;
    std::string name;
};

// A textured rectangle around (x, y) of its bone.
struct SkelRegionAttachment : SkelAttachment {
    SkelRegionAttachment() { kind = SkelAttachmentKind::Region; }
    SkelAtlasRegion* region = nullptr;
    float x = 0, y = 0, rotation = 0, scale_x = 1, scale_y = 1, width = 0, height = 0;
    SkelColour colour;
    float offset[8] = {}; // corners in bone space: bottom left, top left, top right, bottom right
    float uvs[8] = {};
    // Corners and texture coordinates from the fields and the region.
    void UpdateOffset();
};

// Polygons in bone space (pairs of floats). Meshes add texture coordinates
// (0..1 over their region) and a triangle list; a clipping polygon clips the
// slots after its own up to and including its end slot.
struct SkelVertexAttachment : SkelAttachment {
    std::vector<float> vertices;
};
struct SkelMeshAttachment : SkelVertexAttachment {
    SkelMeshAttachment() { kind = SkelAttachmentKind::Mesh; }
    SkelAtlasRegion* region = nullptr;
    std::vector<float> region_uvs; // 0..1 over the region
    std::vector<float> uvs;        // on the page
    std::vector<uint16_t> triangles;
    SkelColour colour;
    void UpdateUVs();
};
struct SkelBoundingBoxAttachment : SkelVertexAttachment {
    SkelBoundingBoxAttachment() { kind = SkelAttachmentKind::BoundingBox; }
};
struct SkelClippingAttachment : SkelVertexAttachment {
    SkelClippingAttachment() { kind = SkelAttachmentKind::Clipping; }
    int32_t end_slot = -1; // -1: to the last slot
};

// ---- Bones, slots, skins ----

struct SkelBoneData {
    std::string name;
    int32_t index = 0;
    int32_t parent = -1;
    float length = 0, x = 0, y = 0, rotation = 0, scale_x = 1, scale_y = 1;
};

enum class SkelBlend : int32_t { Normal = 0, Additive = 1, Multiply = 2, Screen = 3 };

struct SkelSlotData {
    std::string name;
    int32_t index = 0;
    int32_t bone = 0;
    SkelColour colour;
    bool has_dark = false;
    SkelColour dark{0, 0, 0, 0};
    std::string attachment; // setup attachment; empty for none
    SkelBlend blend = SkelBlend::Normal;
};

class SkelSkin {
  public:
    std::string name;
    void Add(int32_t slot, std::unique_ptr<SkelAttachment> attachment);
    SkelAttachment* Get(int32_t slot, const std::string& name) const;

  private:
    std::map<std::pair<int32_t, std::string>, std::unique_ptr<SkelAttachment>> m_attachments;
};

// ---- Events and animations ----

struct SkelEventData {
    std::string name;
    int32_t int_value = 0;
    float float_value = 0;
    std::string string_value;
};

struct SkelEvent {
    const SkelEventData* data = nullptr;
    float time = 0;
    int32_t int_value = 0;
    float float_value = 0;
    std::string string_value; // empty: the event data's
    bool has_string = false;
};

enum class SkelTimelineKind { Rotate, Translate, Scale, Attachment, Colour };

// Keys in time order. Values: rotate 1 (angle), translate and scale 2,
// colour 4; attachment keys carry a name (empty: none).
struct SkelTimeline {
    SkelTimelineKind kind = SkelTimelineKind::Rotate;
    int32_t target = 0; // bone or slot index
    std::vector<float> times;
    std::vector<float> values;
    std::vector<uint8_t> stepped;
    std::vector<std::string> names;
    bool has_names = false;
};

struct SkelAnimation {
    std::string name;
    float duration = 0;
    std::vector<SkelTimeline> timelines;
    std::vector<SkelEvent> events; // in time order
};

class SkelData {
  public:
    int32_t FindBone(const std::string& name) const;
    int32_t FindSlot(const std::string& name) const;
    SkelSkin* FindSkin(const std::string& name) const;
    SkelAnimation* FindAnimation(const std::string& name) const;
    const SkelEventData* FindEvent(const std::string& name) const;

    std::vector<SkelBoneData> bones;
    std::vector<SkelSlotData> slots;
    std::vector<std::unique_ptr<SkelSkin>> skins;
    SkelSkin* default_skin = nullptr; // the skin named "default", when there is one
    std::vector<std::unique_ptr<SkelEventData>> events;
    std::vector<std::unique_ptr<SkelAnimation>> animations;
};
