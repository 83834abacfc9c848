// CSkeletonInstance: one instance's posed skeleton over its sprite's shared
// skeleton data: the skeleton, its animation state and bounds, and the
// attachments scripts made from ordinary sprites (which live as long as the
// skeleton instance). Animation time moves only in Pose (from the change of
// frame, at the skeleton frame rate) and in SetFrame. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/sprites/skeleton/skel_pose.h"

class CInstance;
class CSprite;
class CSkeletonSprite;

// Frames a second of skeleton animations: the game speed with version-2
// data, else the running room's speed, 30 without a room.
double Skeleton_FrameRate();

// The instance on whose behalf a skeleton is posed, drawn or tested (null
// when none): animation events go to it. The guard sets it and restores the
// previous one.
extern CInstance* g_CurrentSkeletonInstance;
class CurrentSkeletonInstanceScope {
  public:
    explicit CurrentSkeletonInstanceScope(CInstance* instance) : m_previous(g_CurrentSkeletonInstance) {
        g_CurrentSkeletonInstance = instance;
    }
    ~CurrentSkeletonInstanceScope() { g_CurrentSkeletonInstance = m_previous; }
    CurrentSkeletonInstanceScope(const CurrentSkeletonInstanceScope&) = delete;
    CurrentSkeletonInstanceScope& operator=(const CurrentSkeletonInstanceScope&) = delete;

  private:
    CInstance* m_previous;
};

// The map of the animation event being delivered (event_data), -1 outside.
int32_t Skeleton_EventDataMap();

struct CSkeletonInstance {
    explicit CSkeletonInstance(const CSkeletonSprite* sprite);
    explicit CSkeletonInstance(const CSkeletonInstance& other);
    CSkeletonInstance& operator=(const CSkeletonInstance&) = delete;
    ~CSkeletonInstance();

    // Poses at a frame: advances the animation by the frames moved since the
    // last pose (wrapping forward across the animation's end), applies it,
    // runs the owner's animation update event and updates world transform
    // and bounds. Identical arguments and no re-pose flag skip the advance.
    void Pose(float frame, float x, float y, float xscale, float yscale, float angle, CInstance* owner,
              const CSprite* sprite);
    void PoseAtTime(float seconds, float x, float y, float xscale, float yscale, float angle);
    int32_t GetAnimationFrames(const CSprite* sprite, int32_t track) const;

    void SetAnimation(const char* name);
    void SetAnimationExt(const char* name, int32_t track);
    void SetMix(const char* from, const char* to, float duration);
    void ClearTrack(int32_t track);
    std::string GetAnimationName(int32_t track) const;
    float GetFrame(int32_t track) const;
    void SetFrame(int32_t track, float frame);
    float GetAnimationDuration(const char* name) const;
    int32_t GetAnimationFrameCount(const char* name) const;

    void SetSkin(const char* name);
    std::string GetSkinName() const;
    void SetAttachment(const char* slot, const char* name, bool created_only);
    const char* FindAttachment(const char* slot, const char* name) const;
    std::string GetAttachmentName(const char* slot) const;
    // Makes a region attachment from a sprite frame; false (with a message)
    // for a sprite without page entries.
    bool CreateAttachmentFromSprite(const char* name, CSprite* sprite, int32_t frame, float xo, float yo,
                                    float xscale, float yscale, float angle, uint32_t colour, float alpha);

    bool GetBoneData(const char* bone, int32_t map) const;
    bool SetBoneData(const char* bone, int32_t map);
    bool GetBoneState(const char* bone, int32_t map) const;
    bool SetBoneState(const char* bone, int32_t map);

    int32_t GetSlotColour(const char* slot) const;
    float GetSlotAlpha(const char* slot) const;
    void SetSlotColour(const char* slot, uint32_t colour);
    void SetSlotAlpha(const char* slot, float alpha);
    void GetSlotsState(int32_t list) const;

    // ---- Bounds and collision ----
    bool GetBoundingBox(int32_t box[4], float frame, float x, float y, float xscale, float yscale,
                        float angle);
    bool GetMinMax(float* min_x, float* min_y, float* max_x, float* max_y);
    int32_t GetNumBounds();
    bool GetBounds(int32_t index, std::string* name, int32_t* count, std::vector<float>* coordinates);
    bool CollidesPoint(float frame, float x, float y, float xscale, float yscale, float angle, float px,
                       float py);
    bool CollidesLine(float frame, float x, float y, float xscale, float yscale, float angle, float x1,
                      float y1, float x2, float y2);
    bool CollidesRectangle(float frame, float x, float y, float xscale, float yscale, float angle, float x1,
                           float y1, float x2, float y2);
    bool CollidesEllipse(float frame, float x, float y, float xscale, float yscale, float angle,
                         const int32_t rect[4]);
    bool CollidesSkeleton(float frame, float x, float y, float xscale, float yscale, float angle,
                          CSkeletonInstance* other, float frame2, float x2, float y2, float xscale2,
                          float yscale2, float angle2);
    bool CollidesSprite(float frame, float x, float y, float xscale, float yscale, float angle,
                        CSprite* sprite, const int32_t rect[4], int32_t image, float x2, float y2,
                        float xscale2, float yscale2, float angle2);

    // Starts the data's first animation looping on track 0.
    void StartFirstAnimation();
    SkelRegionAttachment* CreateRegionAttachment(const std::string& name, const std::string& page_name,
                                                 int32_t texture, int32_t page_width, int32_t page_height,
                                                 int32_t width, int32_t height, float u, float v, float u2,
                                                 float v2);

    float last_frame = 0;
    int32_t last_direction = 0;
    bool draw_collision = false;
    bool repose = false;
    float setup_root_scale_x = 1, setup_root_scale_y = 1;
    struct Created {
        std::unique_ptr<SkelRegionAttachment> attachment;
        std::unique_ptr<SkelAtlas> atlas;
    };
    std::vector<Created> created;
    std::unique_ptr<SkelSkeleton> skeleton;
    SkelBounds bounds;
    const SkelAnimation* current_animation = nullptr;
    std::unique_ptr<SkelAnimationStateData> state_data;
    std::unique_ptr<SkelAnimationState> state;
    const SkelData* data = nullptr;

  private:
    void Init(const SkelData* skeleton_data);
};
