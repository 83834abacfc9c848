#include "engine/sprites/skeleton/skeleton_hooks.h"

#include "engine/core/object/instance.h"
#include "engine/runner/resources/resource_libraries.h"
#include "engine/sprites/skeleton/skeleton_sprite.h"
#include "engine/sprites/sprite/sprite.h"
#include "engine/sprites/sprite/sprite_table.h"

namespace {

bool IsSkeleton(int32_t sprite) {
    const CSprite* s = Sprite_Data(sprite);
    return s != nullptr && s->kind == kSpriteKindSkeleton;
}

CSkeletonInstance* Create(int32_t sprite) {
    const CSprite* s = Sprite_Data(sprite);
    if (s == nullptr || s->skeleton == nullptr) return nullptr;
    return new CSkeletonInstance(s->skeleton.get());
}

CSkeletonInstance* Copy(const CSkeletonInstance* skeleton) {
    return new CSkeletonInstance(*skeleton);
}

void Destroy(CSkeletonInstance* skeleton) {
    delete skeleton;
}

int32_t AnimationFrames(int32_t sprite, CSkeletonInstance* skeleton) {
    return skeleton != nullptr ? skeleton->GetAnimationFrames(Sprite_Data(sprite), 0) : 0;
}

float Frame(const CSkeletonInstance* skeleton) {
    return skeleton->GetFrame(0);
}

void SetFrame(CSkeletonInstance* skeleton, float frame) {
    skeleton->SetFrame(0, frame);
}

} // namespace

void Skeleton_Install() {
    InstanceHooks& h = g_InstanceHooks;
    h.sprite_is_skeleton = IsSkeleton;
    h.skeleton_create = Create;
    h.skeleton_copy = Copy;
    h.skeleton_destroy = Destroy;
    h.skeleton_animation_frames = AnimationFrames;
    h.skeleton_frame = Frame;
    h.skeleton_set_frame = SetFrame;
}
