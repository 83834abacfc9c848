/*
 * Plays and poses the skeleton of one instance, driven by frame numbers and not by elapsed time.
 * Pose turns the change of frame into a time step, applies the tracks, places the root bone, and
 * then updates world transforms and bounds, skipping the work when nothing has changed. The
 * setters change tracks, slots or local bone values, which reach the world transforms through a
 * later Pose. An object built without skeleton data stays empty, which is why the methods test
 * their pointers first. Skeleton data is shared between instances, while created attachments
 * belong to one.
 */
#include "engine/sprites/skeleton/skeleton_instance.h"

#include <algorithm>
#include <cmath>

#include "engine/core/object/instance.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/console.h"
#include "engine/core/value/value_convert.h"
#include "engine/ds/ds_fillers.h"
#include "engine/ds/ds_handles.h"
#include "engine/ds/ds_list.h"
#include "engine/ds/ds_map.h"
#include "engine/ds/ds_services.h"
#include "engine/ds/ds_value.h"
#include "engine/gfx/textures/texture_table.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/runner/base/game_speed.h"
#include "engine/runner/objects/event_dispatch.h"
#include "engine/runner/rooms/room.h"
#include "engine/sprites/skeleton/skeleton_sprite.h"
#include "engine/sprites/sprite/sprite.h"
#include "engine/sprites/sprite/sprite_table.h"

// Receives the animation events and is the instance CSkeletonSprite::Draw looks at. While it is
// null, animation events are dropped.
CInstance* g_CurrentSkeletonInstance = nullptr;

namespace {

// Tracks a script may name: 0 .. kMaxTracks - 1.
constexpr int32_t kMaxTracks = 1024;

// The map of the animation event being handled, or -1 outside one.
int32_t s_eventData = -1;

// Brings v into the range from 0 up to n, for negative values too: Wrap(65, 30) is 5 and Wrap(-1,
// 30) is 29. The callers make sure that n is above zero.
float Wrap(float v, float n) {
    return v - std::floor(v / n) * n;
}

float Clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

// Called by the animation state while tracks are applied. Only user events get through; they are
// run as an event on the current instance, which may differ from the owner of the skeleton.
void OnAnimationEvent(SkelAnimationState*, int32_t track, int32_t type, const SkelEvent* event) {
    if (type != kSkelEventUser || event == nullptr || event->data == nullptr) return;
    CInstance* owner = g_CurrentSkeletonInstance;
    if (owner == nullptr) return;
    // A string set on the event itself takes the place of the default from its data.
    const std::string& text = event->has_string ? event->string_value : event->data->string_value;
    const int32_t map = DsMap_CreateFromPairs({{"name", 0, event->data->name.c_str()},
                                               {"track", double(track), nullptr},
                                               {"integer", double(event->int_value), nullptr},
                                               {"float", double(event->float_value), nullptr},
                                               {"string", 0, text.c_str()}});
    // The handler may pose another skeleton and so start a second event inside this one. The outer
    // map is put back afterwards so that the outer handler can go on reading it.
    const int32_t previous = s_eventData;
    s_eventData = map;
    PerformEventOnInstance(owner, owner, ev_other, kOtherAnimationEvent);
    // The map lives only as long as the event, so a handler has to copy what it wants to keep.
    DsMap_DestroyId(map);
    // Never hands back the id that was just destroyed.
    s_eventData = previous == map ? -1 : previous;
}

// A number of the map under a key; false when the map has no such key.
bool MapFloat(CDS_Map* map, const char* key, float* out) {
    RValue k;
    RValue_SetString(&k, key);
    const DsMapEntry* e = map->Find(k);
    RValue_Free(&k);
    if (e == nullptr) return false;
    *out = float(RValue_GetReal(&e->value));
    return true;
}

} // namespace

int32_t Skeleton_EventDataMap() {
    return s_eventData;
}

double Skeleton_FrameRate() {
    // Newer games use the game speed, older ones the speed of the running room, with 30 when there
    // is no room.
    if (g_Version2Mode) return GameSpeed_GetFPS();
    return g_RunRoom != nullptr ? double(g_RunRoom->speed) : 30.0;
}

// ---- Life ----

CSkeletonInstance::CSkeletonInstance(const CSkeletonSprite* sprite) {
    // Without data all the pointers stay null, and the methods then return empty results.
    if (sprite != nullptr && sprite->data != nullptr) Init(sprite->data.get());
}

// Expects data with at least one bone, the root. The data is only pointed to, so it has to outlive
// this object.
void CSkeletonInstance::Init(const SkelData* skeleton_data) {
    data = skeleton_data;
    skeleton = std::make_unique<SkelSkeleton>(data);
    // Kept apart because Pose overwrites the root bone's scale with these values times the
    // requested scale. Reading them back from the bone would multiply the scale again at each
    // pose.
    setup_root_scale_x = data->bones[0].scale_x;
    setup_root_scale_y = data->bones[0].scale_y;
    state_data = std::make_unique<SkelAnimationStateData>(data);
    state = std::make_unique<SkelAnimationState>(state_data.get());
    state->owner = this;
    state->listener = OnAnimationEvent;
    if (!data->animations.empty()) StartFirstAnimation();
    // The skin is chosen before the slots are reset, the same order SetSkin uses.
    if (data->default_skin != nullptr) skeleton->SetSkinByName(data->default_skin->name);
    skeleton->SetSlotsToSetupPose();
}

void CSkeletonInstance::StartFirstAnimation() {
    if (data == nullptr || data->animations.empty()) return;
    current_animation = data->animations[0].get();
    state->SetAnimation(0, current_animation, true);
    // The track starts anew, so the next Pose measures its step from frame 0.
    last_frame = 0;
}

CSkeletonInstance::CSkeletonInstance(const CSkeletonInstance& other) {
    if (other.data == nullptr) return;
    Init(other.data);
    for (int32_t t = 0; t < other.state->TrackCount(); ++t) {
        const SkelTrackEntry* first = other.state->Track(0);
        current_animation = first != nullptr && first->animation != nullptr ? first->animation
                            : data->animations.empty()                      ? nullptr
                                                                            : data->animations[0].get();
        if (current_animation != nullptr) state->SetAnimation(0, current_animation, true);
        last_frame = 0;
    }
    // Both instances use the same skeleton data, so the skin can be shared by pointer.
    if (other.skeleton->skin != nullptr) skeleton->SetSkin(other.skeleton->skin);
    skeleton->SetSlotsToSetupPose();
    // Created attachments belong to their instance, so each is built again with its own page and
    // region; sharing them would leave the copy pointing at freed memory once the source is
    // destroyed. This has to precede the slot loop below, which finds them by name.
    for (const Created& c : other.created) {
        const SkelRegionAttachment& a = *c.attachment;
        const SkelAtlasRegion& r = *a.region;
        SkelRegionAttachment* copy =
            CreateRegionAttachment(r.name, r.page->name, r.page->texture, r.page->width, r.page->height,
                                   r.width, r.height, r.u, r.v, r.u2, r.v2);
        // The attachment's name is set separately, as creation gives it the name of the region.
        copy->name = a.name;
        copy->x = a.x, copy->y = a.y, copy->scale_x = a.scale_x, copy->scale_y = a.scale_y;
        copy->rotation = a.rotation, copy->colour = a.colour, copy->width = a.width, copy->height = a.height;
        copy->UpdateOffset();
    }
    for (const SkelSlot& s : other.skeleton->slots)
        if (s.attachment != nullptr) SetAttachment(s.data->name.c_str(), s.attachment->name.c_str(), false);
    for (const SkelAnimationStateData::Mix& m : other.state_data->mixes)
        state_data->SetMixByName(m.from->name, m.to->name, m.duration);
    draw_collision = other.draw_collision;
    const SkelBone& root = other.skeleton->bones[0];
    // With an x other than zero, the negated value differs from the one passed to Pose, so the
    // call is not taken for an unchanged pose.
    skeleton->x = -other.skeleton->x;
    // Pose negates its angle, so the stored rotation is negated here: a root rotation of -30 is
    // passed as 30 and becomes -30 again.
    Pose(other.last_frame, other.skeleton->x, other.skeleton->y, root.scale_x, root.scale_y, -root.rotation,
         nullptr, nullptr);
    // The catch-up pose above is not playback, so it must not count as a direction for the next
    // step.
    last_direction = 0;
    repose = false;
}

CSkeletonInstance::~CSkeletonInstance() = default;

// ---- Posing ----

int32_t CSkeletonInstance::GetAnimationFrames(const CSprite* sprite, int32_t track) const {
    const SkelTrackEntry* e = state != nullptr ? state->Track(track) : nullptr;
    if (e == nullptr || e->animation == nullptr) return 0;
    double rate = Skeleton_FrameRate();
    // In newer games a sprite's own speed replaces the game speed, unless its speed type is 1.
    if (g_Version2Mode && sprite != nullptr && sprite->speed_type != 1) rate = sprite->speed;
    // The fraction is dropped: 1.25 seconds at 30 frames per second are 37.5 and give 37.
    return int32_t(double(e->animation->duration) * rate);
}

// The frame is measured against the last posed one, so the tracks move on by the difference. A
// frame may lie beyond the end or below zero, as both are wrapped. The owner, if given, receives
// the update event and supplies the sprite for the frame rate when none is passed.
void CSkeletonInstance::Pose(float frame, float x, float y, float xscale, float yscale, float angle,
                             CInstance* owner, const CSprite* sprite) {
    if (skeleton == nullptr) return;
    Skel_SetYDown(true);
    const float sx = setup_root_scale_x * xscale, sy = setup_root_scale_y * yscale;
    // A mirrored scale is split: the sign goes to the skeleton and the size to the root bone. With
    // a setup scale of 1, an xscale of -2 gives a skeleton scale of -1 and a root scale of 2.
    const float sign_x = sx < 0 ? -1.0f : 1.0f, sign_y = sy < 0 ? -1.0f : 1.0f;
    const float rotation = -angle;
    SkelBone& root = skeleton->bones[0];
    // Compares with what the last pose stored in the skeleton and its root bone. A root scale or
    // rotation changed from outside therefore also leads to a full pose.
    const bool unchanged = !repose && frame == last_frame && x == skeleton->x && y == skeleton->y &&
                           std::fabs(sx) == root.scale_x && std::fabs(sy) == root.scale_y &&
                           sign_x == skeleton->scale_x && sign_y == skeleton->scale_y &&
                           rotation == root.rotation;
    if (!unchanged) {
        const CSprite* rate_sprite = sprite;
        if (rate_sprite == nullptr && owner != nullptr) rate_sprite = Sprite_Data(owner->sprite_index);
        const int32_t frames = GetAnimationFrames(rate_sprite, 0);
        if (frames > 0 && current_animation != nullptr) {
            const float f = float(frames);
            float now = Wrap(frame, f);
            const float old = Wrap(last_frame, f);
            // A jump of half the animation or more says nothing about the direction of play, so it
            // counts as 0.
            const bool near = std::fabs(now - old) < f / 2;
            const int32_t direction = now > old && near ? 1 : now < old && near ? -1 : 0;
            // Playing forwards past the end makes the wrapped frame smaller. With 30 frames, going
            // from 29 to 30 wraps to 0; adding 30 turns the step of -29 back into 1.
            if (last_direction > 0 && old > now) now += f;
            // Catches the same wrap from the last frame to the first when no forward direction is
            // known yet. It cannot add a second time, since after the line above the old frame is
            // below the new one.
            if (old - now >= f - 1) now += f;
            last_direction = direction;
            // The step in frames becomes seconds: 1 frame of 30 in a 2 second animation is 1 / 30
            // * 2, about 0.067. Stepping back gives a negative time.
            state->Update((now - old) / f * current_animation->duration);
        }
        // Runs even when there are no frames to step through, so that changes to the tracks still
        // reach the skeleton.
        state->Apply(skeleton.get());
        last_frame = frame;
        skeleton->x = x;
        skeleton->y = y;
        skeleton->scale_x = sign_x;
        skeleton->scale_y = sign_y;
        // Written after Apply, so that the requested placement wins over whatever the animation
        // set on the root bone.
        root.scale_x = std::fabs(sx);
        root.scale_y = std::fabs(sy);
        root.rotation = rotation;
        repose = false;
    } else if (owner == nullptr) {
        // Nothing moved and no event handler can alter a bone, so the world transforms and bounds
        // of the last pose still hold.
        return;
    }
    // Runs after the tracks are applied but before the world transforms, so bone values set by the
    // handler are neither overwritten nor a frame late.
    if (owner != nullptr) PerformEventOnInstance(owner, owner, ev_other, kOtherAnimationUpdate);
    skeleton->UpdateWorldTransform();
    // Comes last because the bounds are computed from the world transforms.
    bounds.Update(*skeleton, true);
}

void CSkeletonInstance::PoseAtTime(float seconds, float x, float y, float xscale, float yscale, float angle) {
    const float length = float(GetAnimationFrames(nullptr, 0));
    float frame = 0;
    if (current_animation != nullptr && current_animation->duration > 0)
        frame = std::trunc(seconds / current_animation->duration * length + 0.5f);
    Pose(frame, x, y, xscale, yscale, angle, nullptr, nullptr);
}

// ---- Animations ----

void CSkeletonInstance::SetAnimation(const char* name) {
    if (data == nullptr) return;
    // No name means the first animation of the data. An unknown name is ignored and leaves the
    // playing animation running.
    const SkelAnimation* a = name != nullptr            ? data->FindAnimation(name)
                             : data->animations.empty() ? nullptr
                                                        : data->animations[0].get();
    if (a == nullptr) return;
    state->SetAnimation(0, a, true);
    current_animation = a;
    last_frame = 0;
}

// Without a name only track 0 has a fallback; on other tracks the call does nothing.
void CSkeletonInstance::SetAnimationExt(const char* name, int32_t track) {
    if (data == nullptr || track < 0 || track >= kMaxTracks) return;
    const SkelAnimation* a = name != nullptr                           ? data->FindAnimation(name)
                             : track == 0 && !data->animations.empty() ? data->animations[0].get()
                                                                       : nullptr;
    if (a == nullptr) return;
    state->SetAnimation(track, a, true);
    // Pose measures frames against track 0 alone, so only that track resets the frame and the
    // current animation.
    if (track == 0) {
        current_animation = a;
        last_frame = 0;
    }
}

void CSkeletonInstance::SetMix(const char* from, const char* to, float duration) {
    if (state_data != nullptr && from != nullptr && to != nullptr)
        state_data->SetMixByName(from, to, duration);
}

void CSkeletonInstance::ClearTrack(int32_t track) {
    if (state != nullptr) state->ClearTrack(track);
}

std::string CSkeletonInstance::GetAnimationName(int32_t track) const {
    const SkelTrackEntry* e = state != nullptr ? state->Track(track) : nullptr;
    return e != nullptr && e->animation != nullptr ? e->animation->name : std::string();
}

float CSkeletonInstance::GetFrame(int32_t track) const {
    const SkelTrackEntry* e = state != nullptr ? state->Track(track) : nullptr;
    const int32_t rate = int32_t(Skeleton_FrameRate());
    if (e == nullptr || e->animation == nullptr || rate < 1) return 0;
    // The track time runs on past the end when looping, so it is wrapped: 2.5 seconds of a 2
    // second animation at 30 frames per second are frame 75, which gives 15.
    const float total = e->animation->duration * float(rate);
    const float v = e->track_time * float(rate);
    return total > 0 ? Wrap(v, total) : 0;
}

void CSkeletonInstance::SetFrame(int32_t track, float frame) {
    SkelTrackEntry* e = state != nullptr ? state->Track(track) : nullptr;
    const int32_t rate = int32_t(Skeleton_FrameRate());
    if (e == nullptr || e->animation == nullptr || rate < 1) return;
    const float total = e->animation->duration * float(rate);
    // The reverse of GetFrame. An animation without length is set to time 0, which also keeps Wrap
    // from dividing by zero.
    e->track_time = (total > 0 ? Wrap(frame, total) : 0) / float(rate);
    // Moved along with the track time so that the next step starts at the new frame. A negative
    // value is left as it is.
    if (e->last_time >= 0) e->last_time = e->track_time;
    // Pose compares only the frame passed to it, which does not change here, so without this flag
    // it could skip the new track time.
    repose = true;
}

// Looks the animation up in the data, so it need not be playing. The result is in seconds.
float CSkeletonInstance::GetAnimationDuration(const char* name) const {
    const SkelAnimation* a = data != nullptr && name != nullptr ? data->FindAnimation(name) : nullptr;
    if (a == nullptr) {
        g_DebugConsole->Output("WARNING: Could not find animation \"%s\"\n", name != nullptr ? name : "");
        return 0;
    }
    return a->duration;
}

int32_t CSkeletonInstance::GetAnimationFrameCount(const char* name) const {
    const SkelAnimation* a = data != nullptr && name != nullptr ? data->FindAnimation(name) : nullptr;
    if (a == nullptr) {
        g_DebugConsole->Output("WARNING: Could not find animation \"%s\"\n", name != nullptr ? name : "");
        return 0;
    }
    // Rounds to nearest, unlike GetAnimationFrames: 1.25 seconds at 30 frames per second give 38
    // here and 37 there. The sprite's own speed is not considered.
    return int32_t(float(int32_t(Skeleton_FrameRate())) * a->duration + 0.5f);
}

// ---- Skins and attachments ----

void CSkeletonInstance::SetSkin(const char* name) {
    if (skeleton == nullptr) return;
    if (name != nullptr)
        skeleton->SetSkinByName(name);
    else if (data->default_skin != nullptr)
        skeleton->SetSkinByName(data->default_skin->name);
    // Resets the slots on every call, even for the skin already worn, so attachments set by hand
    // have to be set again afterwards.
    skeleton->SetSlotsToSetupPose();
}

std::string CSkeletonInstance::GetSkinName() const {
    return skeleton != nullptr && skeleton->skin != nullptr ? skeleton->skin->name : std::string();
}

// A null name empties the slot, while a name that is not found leaves it as it was. The search
// goes through the current skin, the other skins, then the created attachments, and the first
// match wins, so a created attachment cannot hide one of the same name in a skin.
void CSkeletonInstance::SetAttachment(const char* slot_name, const char* name, bool created_only) {
    if (skeleton == nullptr || slot_name == nullptr) return;
    SkelSlot* slot = skeleton->FindSlot(slot_name);
    if (slot == nullptr) return;
    if (name == nullptr) {
        slot->attachment = nullptr;
        return;
    }
    const int32_t index = slot->data->index;
    SkelAttachment* found = nullptr;
    // DrawInstanceCopy skips the skins, since it wants to carry over created attachments only.
    if (!created_only) {
        if (skeleton->skin != nullptr) found = skeleton->skin->Get(index, name);
        for (size_t i = 0; found == nullptr && i < data->skins.size(); ++i)
            if (data->skins[i].get() != skeleton->skin) found = data->skins[i]->Get(index, name);
    }
    for (size_t i = 0; found == nullptr && i < created.size(); ++i)
        if (created[i].attachment->name == name) found = created[i].attachment.get();
    if (found != nullptr) slot->attachment = found;
}

// Only looks and changes no slot. The returned text belongs to the stored attachment, so it must
// not be freed or kept beyond it.
const char* CSkeletonInstance::FindAttachment(const char* slot_name, const char* name) const {
    if (skeleton == nullptr || slot_name == nullptr || name == nullptr) return nullptr;
    const int32_t slot = data->FindSlot(slot_name);
    if (slot >= 0)
        for (const auto& skin : data->skins)
            if (SkelAttachment* a = skin->Get(slot, name)) return a->name.c_str();
    for (const Created& c : created)
        if (c.attachment->name == name) return c.attachment->name.c_str();
    return nullptr;
}

std::string CSkeletonInstance::GetAttachmentName(const char* slot_name) const {
    if (skeleton == nullptr || slot_name == nullptr) return std::string();
    const SkelSlot* slot = skeleton->FindSlot(slot_name);
    return slot != nullptr && slot->attachment != nullptr ? slot->attachment->name : std::string();
}

// Builds a small atlas of one page and one region for the attachment. The entry in the created
// list owns both, and the returned pointer is only borrowed. The caller sets the placement and
// then has to call UpdateOffset.
SkelRegionAttachment* CSkeletonInstance::CreateRegionAttachment(const std::string& name,
                                                                const std::string& page_name, int32_t texture,
                                                                int32_t page_width, int32_t page_height,
                                                                int32_t width, int32_t height, float u,
                                                                float v, float u2, float v2) {
    Created c;
    c.atlas = std::make_unique<SkelAtlas>();
    auto page = std::make_unique<SkelAtlasPage>();
    page->name = page_name;
    page->texture = texture;
    page->width = page_width;
    page->height = page_height;
    // Ownership moves into the atlas, so the returned pointer is used from here on.
    SkelAtlasPage* p = c.atlas->AddPage(std::move(page));
    auto region = std::make_unique<SkelAtlasRegion>();
    region->name = name;
    region->page = p;
    region->width = region->original_width = width;
    region->height = region->original_height = height;
    region->u = u, region->v = v, region->u2 = u2, region->v2 = v2;
    c.attachment = std::make_unique<SkelRegionAttachment>();
    c.attachment->name = name;
    c.attachment->region = c.atlas->AddRegion(std::move(region));
    c.attachment->width = float(width);
    c.attachment->height = float(height);
    // Growing the list moves its entries but not the attachments, which are separate heap objects.
    // Slots that point at older ones stay valid.
    created.push_back(std::move(c));
    return created.back().attachment.get();
}

bool CSkeletonInstance::CreateAttachmentFromSprite(const char* name, CSprite* sprite, int32_t frame, float xo,
                                                   float yo, float xscale, float yscale, float angle,
                                                   uint32_t colour, float alpha) {
    // The frame is wrapped before its page is looked up, so a number outside the range is
    // accepted. A sprite without a page for it is refused with a message.
    if (sprite == nullptr || sprite->frame_count <= 0 || sprite->pages.empty() ||
        sprite->FramePage(sprite->WrapFrame(frame)) == nullptr) {
        g_OutputConsole->Output("ERROR: Sprite '%s' is not valid for use as an attachment\n",
                                sprite != nullptr && sprite->name != nullptr ? sprite->name : "");
        return false;
    }
    if (skeleton == nullptr || name == nullptr) return false;
    const TPageEntry* e = sprite->FramePage(sprite->WrapFrame(frame));
    const GRTexture* texture = GR_Texture_Get(e->texture);
    // Texel sizes turn pixel positions on the page into texture coordinates: 64 pixels at a texel
    // width of 1 / 256 are 0.25.
    const float tw = texture != nullptr ? texture->texel_width : 0,
                th = texture != nullptr ? texture->texel_height : 0;
    // Cropping only causes a warning; the attachment is still made from the cropped area.
    if (e->width != e->frame_width || e->height != e->frame_height)
        g_DebugConsole->Output("WARNING: Sprite '%s' is cropped, sprites used by Spine must be uncropped\n",
                               sprite->name != nullptr ? sprite->name : "");
    SkelRegionAttachment* a = CreateRegionAttachment(
        name, sprite->name != nullptr ? sprite->name : "", e->texture,
        texture != nullptr ? texture->width : 0, texture != nullptr ? texture->height : 0, e->width,
        e->height, float(e->x) * tw, float(e->y) * th, float(e->x + e->width) * tw,
        float(e->y + e->height) * th);
    a->scale_x = xscale;
    a->scale_y = yscale;
    // The offset of the image within its frame is subtracted, so an origin of 10 with an offset of
    // 4 places it at 6.
    a->x = xo - float(e->x_offset);
    a->y = yo - float(e->y_offset);
    a->rotation = angle;
    a->colour = {float(colour & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                 float((colour >> 16) & 0xFF) / 255.0f, alpha};
    // Has to follow the placement fields above, because drawing uses the corner offsets computed
    // here and not the fields themselves.
    a->UpdateOffset();
    return true;
}

// ---- Bones ----

bool CSkeletonInstance::GetBoneData(const char* bone_name, int32_t map) const {
    DsMutexGuard lock;
    if (data == nullptr || bone_name == nullptr || GetDsMap(map) == nullptr) return false;
    const int32_t i = data->FindBone(bone_name);
    if (i < 0) return false;
    const SkelBoneData& b = data->bones[size_t(i)];
    // Cleared only after the bone is found, so a failed call leaves the caller's map as it was.
    // The lock is held until the map is complete.
    DsMap_Clear(map);
    DsMap_AddRealById(map, "length", b.length);
    DsMap_AddRealById(map, "x", b.x);
    DsMap_AddRealById(map, "y", b.y);
    DsMap_AddRealById(map, "angle", b.rotation);
    DsMap_AddRealById(map, "xscale", b.scale_x);
    DsMap_AddRealById(map, "yscale", b.scale_y);
    // A root bone gets an empty parent name here, while GetBoneState leaves the key out.
    DsMap_AddStringById(map, "parent", b.parent >= 0 ? data->bones[size_t(b.parent)].name.c_str() : "");
    return true;
}

bool CSkeletonInstance::SetBoneData(const char* bone_name, int32_t map) {
    DsMutexGuard lock;
    CDS_Map* m = GetDsMap(map);
    if (data == nullptr || bone_name == nullptr || m == nullptr) return false;
    const int32_t i = data->FindBone(bone_name);
    if (i < 0) return false;
    // The setup pose is shared by every instance of the sprite.
    SkelBoneData& b = const_cast<SkelData*>(data)->bones[size_t(i)];
    // Each value changes only if the map has its key, so a script may pass just the ones it wants
    // to alter. Existing instances keep the root scale they copied in Init.
    MapFloat(m, "length", &b.length);
    MapFloat(m, "x", &b.x);
    MapFloat(m, "y", &b.y);
    MapFloat(m, "angle", &b.rotation);
    MapFloat(m, "xscale", &b.scale_x);
    MapFloat(m, "yscale", &b.scale_y);
    return true;
}

bool CSkeletonInstance::GetBoneState(const char* bone_name, int32_t map) const {
    DsMutexGuard lock;
    if (skeleton == nullptr || bone_name == nullptr || GetDsMap(map) == nullptr) return false;
    const SkelBone* b = skeleton->FindBone(bone_name);
    if (b == nullptr) return false;
    DsMap_Clear(map);
    DsMap_AddRealById(map, "x", b->x);
    DsMap_AddRealById(map, "y", b->y);
    DsMap_AddRealById(map, "angle", b->rotation);
    DsMap_AddRealById(map, "xscale", b->scale_x);
    DsMap_AddRealById(map, "yscale", b->scale_y);
    // World values date from the last transform update, so local changes made since then do not
    // show in them yet.
    DsMap_AddRealById(map, "worldX", b->world_x);
    DsMap_AddRealById(map, "worldY", b->world_y);
    DsMap_AddRealById(map, "worldAngleX", b->WorldRotationX());
    DsMap_AddRealById(map, "worldAngleY", b->WorldRotationY());
    DsMap_AddRealById(map, "worldScaleX", b->WorldScaleX());
    DsMap_AddRealById(map, "worldScaleY", b->WorldScaleY());
    DsMap_AddRealById(map, "appliedAngle", b->applied_rotation);
    if (b->parent >= 0) DsMap_AddStringById(map, "parent", data->bones[size_t(b->parent)].name.c_str());
    return true;
}

bool CSkeletonInstance::SetBoneState(const char* bone_name, int32_t map) {
    DsMutexGuard lock;
    CDS_Map* m = GetDsMap(map);
    if (skeleton == nullptr || bone_name == nullptr || m == nullptr) return false;
    SkelBone* b = skeleton->FindBone(bone_name);
    if (b == nullptr) return false;
    // Changes local values only, which take effect at the next transform update. Set from the
    // animation update event they count for that same pose; set at another time, an animated value
    // may be overwritten when the tracks are applied.
    MapFloat(m, "x", &b->x);
    MapFloat(m, "y", &b->y);
    MapFloat(m, "angle", &b->rotation);
    MapFloat(m, "xscale", &b->scale_x);
    MapFloat(m, "yscale", &b->scale_y);
    return true;
}

// ---- Slots ----

int32_t CSkeletonInstance::GetSlotColour(const char* slot_name) const {
    const SkelSlot* s = skeleton != nullptr && slot_name != nullptr ? skeleton->FindSlot(slot_name) : nullptr;
    if (s == nullptr) return -1;
    // Clamped first so that each channel fits a byte, then cut off: 0.5 gives 127. Red is in the
    // lowest byte, and the highest is set to 255 whatever the slot's alpha is.
    const uint32_t r = uint32_t(Clamp01(s->colour.r) * 255), g = uint32_t(Clamp01(s->colour.g) * 255),
                   b = uint32_t(Clamp01(s->colour.b) * 255);
    return int32_t(r | g << 8 | b << 16 | 0xFF000000u);
}

float CSkeletonInstance::GetSlotAlpha(const char* slot_name) const {
    const SkelSlot* s = skeleton != nullptr && slot_name != nullptr ? skeleton->FindSlot(slot_name) : nullptr;
    // An unknown slot counts as fully opaque.
    return s != nullptr ? s->colour.a : 1.0f;
}

void CSkeletonInstance::SetSlotColour(const char* slot_name, uint32_t colour) {
    SkelSlot* s = skeleton != nullptr && slot_name != nullptr ? skeleton->FindSlot(slot_name) : nullptr;
    if (s == nullptr) return;
    s->colour.r = Clamp01(float(colour & 0xFF) / 255.0f);
    s->colour.g = Clamp01(float((colour >> 8) & 0xFF) / 255.0f);
    s->colour.b = Clamp01(float((colour >> 16) & 0xFF) / 255.0f);
    // The colour argument carries no alpha, so the slot keeps its own, brought into the range 0 to
    // 1.
    s->colour.a = Clamp01(s->colour.a);
}

void CSkeletonInstance::SetSlotAlpha(const char* slot_name, float alpha) {
    SkelSlot* s = skeleton != nullptr && slot_name != nullptr ? skeleton->FindSlot(slot_name) : nullptr;
    if (s != nullptr) s->colour.a = Clamp01(alpha);
}

// Adds one map per slot, in slot order and not draw order. The list is not cleared first, so
// entries already in it stay.
void CSkeletonInstance::GetSlotsState(int32_t list) const {
    if (skeleton == nullptr) return;
    CDS_List* l = GetDsList(list);
    if (l == nullptr) return;
    for (const SkelSlot& s : skeleton->slots) {
        const std::string& bone = data->bones[size_t(s.data->bone)].name;
        const std::string attachment = s.attachment != nullptr ? s.attachment->name : "(none)";
        const int32_t map = DsMap_CreateFromPairs({{"name", 0, s.data->name.c_str()},
                                                   {"bone", 0, bone.c_str()},
                                                   {"attachment", 0, attachment.c_str()}});
        // The list gets the map's id as a plain number. The maps are not destroyed here, so the
        // script that reads the list has to do it.
        l->Add(RValue(double(map)));
    }
}
