// CSkeletonSprite: the shared data of a skeleton sprite: its atlas (pages
// with engine textures, regions) and skeleton data, read from the sprite's
// skeleton block in the game data (skeleton_format.h) or from a ".json" and
// ".atlas" file pair. Also the drawing of posed skeletons into the vertex
// batch and the slot search under a point. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/sprites/skeleton/skel_pose.h"
#include "engine/sprites/skeleton/skeleton_instance.h"

// The last skeleton load error (at most 123 characters) and the count of
// errors that end the game at start-up (nothing raises it).
extern char SkeletonErrorText[124];
extern int32_t SkeletonErrorCount;

// Blend factors (source, destination) of a slot's blend mode.
void SkeletonBlendFactors(SkelBlend blend, int32_t* source, int32_t* destination);

class CSkeletonSprite {
  public:
    // From a skeleton block of `size` bytes; an unusable block leaves the
    // sprite invalid with the reason in `error`.
    CSkeletonSprite(const uint8_t* block, size_t size, std::string* error);
    // From "<dir><base>.json" and "<dir><base>.atlas" beside the given path.
    explicit CSkeletonSprite(const std::string& json_path);
    CSkeletonSprite(const CSkeletonSprite&) = delete;
    CSkeletonSprite& operator=(const CSkeletonSprite&) = delete;
    ~CSkeletonSprite();

    bool LoadFromFiles(const std::string& directory, const std::string& base);
    bool IsValid() const { return atlas != nullptr && data != nullptr; }
    int32_t GetAtlasPageCount() const;
    int32_t GetAtlasPageTexture(int32_t page) const;

    void ListAnimations(int32_t list) const;
    void ListBones(int32_t list) const;
    void ListSkins(int32_t list) const;
    void ListSlots(int32_t list) const;
    void GetSlotData(int32_t list) const;

    // ---- Drawing ----
    void Draw(float frame, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
              float alpha);
    void DrawWithNames(const char* animation, const char* skin, float frame, float x, float y, float xscale,
                       float yscale, float angle, uint32_t colour, float alpha, CInstance* instance);
    void DrawAtTime(const char* animation, const char* skin, float seconds, float x, float y, float xscale,
                    float yscale, float angle, uint32_t colour, float alpha);
    void DrawInstanceCopy(const CSkeletonInstance* source, const char* animation, const char* skin,
                          float frame, float x, float y, float xscale, float yscale, float angle,
                          uint32_t colour, float alpha);
    void DrawCollision(const char* animation, float frame, float x, float y, float xscale, float yscale,
                       float angle, const CSprite* rate_sprite);
    void DrawSkeleton(const SkelSkeleton& skeleton, uint32_t colour, float alpha);
    static void DrawBounds(const SkelBounds& bounds);
    // Names of the slots whose attachments contain the point, topmost first,
    // into the list (cleared first).
    void FindSlots(CInstance* instance, const char* animation, const char* skin, float frame, float x,
                   float y, float xscale, float yscale, float angle, float px, float py, int32_t list);

    std::unique_ptr<SkelAtlas> atlas;
    std::unique_ptr<SkelData> data;
    std::unique_ptr<SkelClipper> clipper;
};
