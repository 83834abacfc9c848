/*
 * Connects sprites and instances to their skeletons through tables of function pointers, so the
 * instance and collision code can call in without knowing the skeleton types. Skeleton_Install
 * fills the tables and has to run before anything calls through them. The lifetime functions hand
 * out and delete heap objects, while the collision functions gather an instance's image, position,
 * scales and angle and pass them to its skeleton. An instance without a skeleton collides with
 * nothing.
 */
#include "engine/sprites/skeleton/skeleton_hooks.h"

#include "engine/core/object/instance.h"
#include "engine/core/object/sprite_hooks.h"
#include "engine/gfx/textures/texture_table.h"
#include "engine/runner/resources/resource_libraries.h"
#include "engine/sprites/skeleton/skeleton_sprite.h"
#include "engine/sprites/sprite/sprite.h"
#include "engine/sprites/sprite/sprite_table.h"

namespace {

bool IsSkeleton(int32_t sprite) {
    const CSprite* s = Sprite_Data(sprite);
    return s != nullptr && s->kind == kSpriteKindSkeleton;
}

// The caller owns the result and gives it back through Destroy. Null is returned for an unknown
// sprite or one without skeleton data.
CSkeletonInstance* Create(int32_t sprite) {
    const CSprite* s = Sprite_Data(sprite);
    if (s == nullptr || s->skeleton == nullptr) return nullptr;
    return new CSkeletonInstance(s->skeleton.get());
}

// The argument is dereferenced and must not be null. The copy is a separate object that needs its
// own Destroy.
CSkeletonInstance* Copy(const CSkeletonInstance* skeleton) {
    return new CSkeletonInstance(*skeleton);
}

void Destroy(CSkeletonInstance* skeleton) {
    delete skeleton;
}

// Counts track 0 only. The sprite is passed along because its own speed can set the frame rate.
int32_t AnimationFrames(int32_t sprite, CSkeletonInstance* skeleton) {
    return skeleton != nullptr ? skeleton->GetAnimationFrames(Sprite_Data(sprite), 0) : 0;
}

// Unlike AnimationFrames, this and SetFrame do not check for null, so the caller must have a
// skeleton.
float Frame(const CSkeletonInstance* skeleton) {
    return skeleton->GetFrame(0);
}

void SetFrame(CSkeletonInstance* skeleton, float frame) {
    skeleton->SetFrame(0, frame);
}

// Appends to the vector without clearing it, so textures from several sprites can be gathered in
// one list. A sprite without a skeleton adds nothing.
void AtlasPages(int32_t sprite, std::vector<int32_t>* textures) {
    const CSprite* s = Sprite_Data(sprite);
    if (s == nullptr || s->skeleton == nullptr) return;
    const int32_t pages = s->skeleton->GetAtlasPageCount();
    for (int32_t page = 0; page < pages; ++page)
        textures->push_back(s->skeleton->GetAtlasPageTexture(page));
}

// The collision tests pose the instance's skeleton at its image, position,
// scales and angle, with the instance as the current skeleton instance.
struct Posed {
    explicit Posed(CInstance* i) : scope(i), instance(i), skeleton(i->GetSkeletonInstance()) {}
    // Declared first so that it is built before the other members and destroyed after them: the
    // instance is already current when its skeleton is fetched.
    CurrentSkeletonInstanceScope scope;
    CInstance* instance;
    CSkeletonInstance* skeleton;
    float Frame() const { return instance->GetImageIndex(); }
};

// The box is written only on success; on false the caller's value is unchanged.
bool BoundingBox(CInstance* instance, IntRect* box) {
    Posed p(instance);
    int32_t b[4] = {};
    if (p.skeleton == nullptr ||
        !p.skeleton->GetBoundingBox(b, p.Frame(), instance->x, instance->y, instance->image_xscale,
                                    instance->image_yscale, instance->image_angle))
        return false;
    *box = {b[0], b[1], b[2], b[3]};
    return true;
}

bool Point(CInstance* i, float px, float py) {
    Posed p(i);
    return p.skeleton != nullptr && p.skeleton->CollidesPoint(p.Frame(), i->x, i->y, i->image_xscale,
                                                              i->image_yscale, i->image_angle, px, py);
}

bool Line(CInstance* i, float x1, float y1, float x2, float y2) {
    Posed p(i);
    return p.skeleton != nullptr && p.skeleton->CollidesLine(p.Frame(), i->x, i->y, i->image_xscale,
                                                             i->image_yscale, i->image_angle, x1, y1, x2, y2);
}

bool Rectangle(CInstance* i, float x1, float y1, float x2, float y2) {
    Posed p(i);
    return p.skeleton != nullptr &&
           p.skeleton->CollidesRectangle(p.Frame(), i->x, i->y, i->image_xscale, i->image_yscale,
                                         i->image_angle, x1, y1, x2, y2);
}

bool Ellipse(CInstance* i, const IntRect& r) {
    Posed p(i);
    const int32_t rect[4] = {r.left, r.top, r.right, r.bottom};
    return p.skeleton != nullptr && p.skeleton->CollidesEllipse(p.Frame(), i->x, i->y, i->image_xscale,
                                                                i->image_yscale, i->image_angle, rect);
}

// Only the first instance is made current. The second is passed as a skeleton with its own frame,
// position, scales and angle.
bool SkeletonPair(CInstance* a, CInstance* b) {
    Posed pa(a);
    CSkeletonInstance* other = b->GetSkeletonInstance();
    return pa.skeleton != nullptr && other != nullptr &&
           pa.skeleton->CollidesSkeleton(pa.Frame(), a->x, a->y, a->image_xscale, a->image_yscale,
                                         a->image_angle, other, b->GetImageIndex(), b->x, b->y,
                                         b->image_xscale, b->image_yscale, b->image_angle);
}

// The other sprite is not an instance, so its box, frame and placement come from the record, with
// its position converted to float.
bool WithSprite(CInstance* i, const PlacedSprite& s) {
    Posed p(i);
    const int32_t rect[4] = {s.box.left, s.box.top, s.box.right, s.box.bottom};
    return p.skeleton != nullptr &&
           p.skeleton->CollidesSprite(p.Frame(), i->x, i->y, i->image_xscale, i->image_yscale, i->image_angle,
                                      Sprite_Data(s.sprite), rect, s.frame, float(s.x), float(s.y), s.xscale,
                                      s.yscale, s.angle);
}

} // namespace

// Only stores pointers, so calling it again sets the same values.
void Skeleton_Install() {
    InstanceHooks& h = g_InstanceHooks;
    h.sprite_is_skeleton = IsSkeleton;
    h.skeleton_create = Create;
    h.skeleton_copy = Copy;
    h.skeleton_destroy = Destroy;
    h.skeleton_animation_frames = AnimationFrames;
    h.skeleton_frame = Frame;
    h.skeleton_set_frame = SetFrame;
    SpriteHooks& c = g_SpriteHooks;
    c.skeleton_bounding_box = BoundingBox;
    c.skeleton_point = Point;
    c.skeleton_line = Line;
    c.skeleton_rectangle = Rectangle;
    c.skeleton_ellipse = Ellipse;
    c.skeleton_skeleton_collision = SkeletonPair;
    c.skeleton_sprite_collision = WithSprite;
    g_TextureGroupHooks.skeleton_pages = AtlasPages;
}
