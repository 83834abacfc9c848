// A posed skeleton over shared SkelData: bones with their local and world
// transforms, slots with colour and shown attachment, the current skin, and
// the animation state that drives them. World transforms are y-down while
// the y-down switch is on: data y grows upwards and the root's y axis is
// flipped, so the data's pictures stand upright on the screen.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/sprites/skeleton/skel_model.h"

void Skel_SetYDown(bool on);
bool Skel_YDown();

struct SkelBone {
    const SkelBoneData* data = nullptr;
    int32_t parent = -1;
    float x = 0, y = 0, rotation = 0, scale_x = 1, scale_y = 1;
    // World transform: world = (a b; c d) * local + (world_x, world_y).
    float a = 1, b = 0, c = 0, d = 1, world_x = 0, world_y = 0;
    float applied_rotation = 0;

    void SetToSetupPose();
    float WorldRotationX() const; // degrees, as the y-up data sees them
    float WorldRotationY() const;
    float WorldScaleX() const;
    float WorldScaleY() const;
};

struct SkelSlot {
    const SkelSlotData* data = nullptr;
    SkelColour colour;
    SkelColour dark;
    SkelAttachment* attachment = nullptr;
};

class SkelSkeleton {
  public:
    explicit SkelSkeleton(const SkelData* data);

    void SetBonesToSetupPose();
    void SetSlotsToSetupPose();
    void UpdateWorldTransform();
    // The skin's attachment of that name, else the default skin's; null.
    SkelAttachment* GetAttachment(int32_t slot, const std::string& name) const;
    // Switching from one skin to another keeps each slot's attachment name;
    // from no skin, slots take their setup attachments from the new skin.
    void SetSkin(SkelSkin* skin);
    bool SetSkinByName(const std::string& name);
    SkelBone* FindBone(const std::string& name);
    SkelSlot* FindSlot(const std::string& name);

    // Bone-space polygon to world pairs (stride 2).
    void ComputeWorldVertices(const SkelBone& bone, const float* local, size_t pairs, float* world) const;

    const SkelData* data;
    std::vector<SkelBone> bones;
    std::vector<SkelSlot> slots;
    std::vector<int32_t> draw_order; // slot indices, first drawn first
    SkelSkin* skin = nullptr;
    SkelColour colour;
    float x = 0, y = 0, scale_x = 1, scale_y = 1;
};

// ---- Animation state ----

constexpr int32_t kSkelEventUser = 5;

// Mix durations (seconds) between pairs of animations, in the order set.
class SkelAnimationStateData {
  public:
    explicit SkelAnimationStateData(const SkelData* data) : data(data) {}
    void SetMix(const SkelAnimation* from, const SkelAnimation* to, float duration);
    bool SetMixByName(const std::string& from, const std::string& to, float duration);
    float GetMix(const SkelAnimation* from, const SkelAnimation* to) const;

    struct Mix {
        const SkelAnimation* from;
        const SkelAnimation* to;
        float duration;
    };
    const SkelData* data;
    std::vector<Mix> mixes;
};

struct SkelTrackEntry {
    const SkelAnimation* animation = nullptr;
    bool loop = true;
    float track_time = 0;
    float last_time = -1; // -1: not applied yet
    std::unique_ptr<SkelTrackEntry> mixing_from;
    float mix_time = 0, mix_duration = 0;
};

class SkelAnimationState;
using SkelEventListener = void (*)(SkelAnimationState* state, int32_t track, int32_t type,
                                   const SkelEvent* event);

// Tracks of looping or one-shot animations. Update moves time; Apply sets
// the bones and slots (track 0 first, higher tracks over it) and hands the
// events passed since the last apply to the listener. A new animation on a
// busy track fades in over the mix duration the state data gives.
class SkelAnimationState {
  public:
    explicit SkelAnimationState(const SkelAnimationStateData* data) : data(data) {}
    SkelTrackEntry* SetAnimation(int32_t track, const SkelAnimation* animation, bool loop);
    void ClearTrack(int32_t track);
    SkelTrackEntry* Track(int32_t track) const;
    int32_t TrackCount() const { return int32_t(tracks.size()); }
    void Update(float delta);
    void Apply(SkelSkeleton* skeleton);

    const SkelAnimationStateData* data;
    std::vector<std::unique_ptr<SkelTrackEntry>> tracks;
    SkelEventListener listener = nullptr;
    void* owner = nullptr;
};

// Sets the skeleton to the animation at `time` with weight alpha (1: the
// keyed values replace; below 1: blended towards them); the events in
// (last, time] are appended when `events` is given.
void SkelAnimation_Apply(const SkelAnimation& animation, SkelSkeleton* skeleton, float last, float time,
                         bool loop, std::vector<const SkelEvent*>* events, float alpha);

// ---- Bounds and clipping ----

// The bounding-box attachments shown by a skeleton, as world polygons, and
// the box around them.
class SkelBounds {
  public:
    void Update(const SkelSkeleton& skeleton, bool update_box);
    bool ContainsPoint(float x, float y) const; // any polygon, even-odd rule
    bool IntersectsSegment(float x1, float y1, float x2, float y2) const;
    static bool PolygonContains(const std::vector<float>& polygon, float x, float y);
    static bool PolygonIntersectsSegment(const std::vector<float>& polygon, float x1, float y1, float x2,
                                         float y2);

    std::vector<const SkelBoundingBoxAttachment*> attachments;
    std::vector<std::vector<float>> polygons;
    float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
};

// Clips triangles against the convex world polygon of a clipping attachment
// from its slot up to its end slot.
class SkelClipper {
  public:
    void ClipStart(const SkelSkeleton& skeleton, const SkelSlot& slot, const SkelClippingAttachment& clip);
    void ClipEnd(const SkelSlot& slot);
    void ClipEnd2();
    bool IsClipping() const { return m_clip != nullptr; }
    // Replaces the attachment's triangles with clipped ones (stride 2).
    void ClipTriangles(const float* vertices, const uint16_t* indices, size_t index_count, const float* uvs);

    std::vector<float> clipped_vertices;
    std::vector<float> clipped_uvs;
    std::vector<uint16_t> clipped_triangles;

  private:
    const SkelClippingAttachment* m_clip = nullptr;
    std::vector<float> m_polygon; // counterclockwise in screen terms
};
