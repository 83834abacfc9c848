/*
 * Turns skeleton data plus running animations into world-space bones, and answers hit and clipping
 * questions about the result. Data flows one way: SkelAnimationState::Update moves track times,
 * Apply writes local bone values and slot looks, and UpdateWorldTransform turns the local values
 * into world matrices. ComputeWorldVertices reads those matrices for SkelBounds and SkelClipper,
 * so both see an old pose if the world update is left out. The y-down switch is shared by every
 * skeleton.
 */
#include "engine/sprites/skeleton/skel_pose.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr float kDegreesToRadians = kPi / 180.0f;
// UpdateWorldTransform builds this into the matrices and the WorldRotation methods undo it, so
// after a change the world transforms must be updated before angles are read.
bool s_yDown = false;

// fmod leaves a value between -360 and 360, so one correction is enough: 350 becomes -10, -340
// becomes 20, and 180 stays 180. Applied to the difference of two angles it gives the shorter way
// round.
float Wrap180(float degrees) {
    degrees = std::fmod(degrees, 360.0f);
    if (degrees > 180) degrees -= 360;
    if (degrees < -180) degrees += 360;
    return degrees;
}

} // namespace

void Skel_SetYDown(bool on) {
    s_yDown = on;
}
bool Skel_YDown() {
    return s_yDown;
}

// ---- Bones and the skeleton ----

void SkelBone::SetToSetupPose() {
    x = data->x;
    y = data->y;
    rotation = data->rotation;
    scale_x = data->scale_x;
    scale_y = data->scale_y;
}

// Angle of the matrix column (a, c), where the bone's x axis lands. With y down the root's flip
// has negated c for the whole tree, so it is negated back here.
float SkelBone::WorldRotationX() const {
    return std::atan2(s_yDown ? -c : c, a) / kDegreesToRadians;
}
float SkelBone::WorldRotationY() const {
    return std::atan2(s_yDown ? -d : d, b) / kDegreesToRadians;
}
// Length of the x axis column: a = 3 and c = 4 give 5. The sign is lost, so a mirrored bone still
// reports a positive scale.
float SkelBone::WorldScaleX() const {
    return std::sqrt(a * a + c * c);
}
float SkelBone::WorldScaleY() const {
    return std::sqrt(b * b + d * d);
}

// Bones and slots keep pointers into the data's vectors, so the data must outlive the skeleton and
// those vectors must not be reallocated. World transforms are not computed here.
SkelSkeleton::SkelSkeleton(const SkelData* data) : data(data) {
    bones.resize(data->bones.size());
    for (size_t i = 0; i < bones.size(); ++i) {
        bones[i].data = &data->bones[i];
        bones[i].parent = data->bones[i].parent;
    }
    slots.resize(data->slots.size());
    for (size_t i = 0; i < slots.size(); ++i) {
        slots[i].data = &data->slots[i];
        // Gives the list its full length, since SetSlotsToSetupPose writes it by index.
        draw_order.push_back(int32_t(i));
    }
    SetBonesToSetupPose();
    SetSlotsToSetupPose();
}

void SkelSkeleton::SetBonesToSetupPose() {
    for (SkelBone& b : bones)
        b.SetToSetupPose();
}

// Attachments are looked up through the current skin, so the result depends on which skin is set
// at the time of the call.
void SkelSkeleton::SetSlotsToSetupPose() {
    for (size_t i = 0; i < slots.size(); ++i) {
        SkelSlot& s = slots[i];
        draw_order[i] = int32_t(i);
        s.colour = s.data->colour;
        s.dark = s.data->dark;
        s.attachment = s.data->attachment.empty() ? nullptr : GetAttachment(int32_t(i), s.data->attachment);
    }
}

// One pass in index order: a child reads its parent's finished world matrix, so parents must stand
// before their children in the list.
void SkelSkeleton::UpdateWorldTransform() {
    const float flip = s_yDown ? -1.0f : 1.0f;
    for (SkelBone& bone : bones) {
        const float r = bone.rotation * kDegreesToRadians;
        const float cs = std::cos(r), sn = std::sin(r);
        const float la = cs * bone.scale_x, lb = -sn * bone.scale_y, lc = sn * bone.scale_x,
                    ld = cs * bone.scale_y;
        bone.applied_rotation = bone.rotation;
        if (bone.parent < 0) {
            // Only roots take the skeleton's scale, position and flip; children inherit them
            // through the parent's matrix. With y down, skeleton y 100 and bone y 10, a root lands
            // at 10 * -1 + 100 = 90, higher on the screen.
            const float sx = scale_x, sy = scale_y * flip;
            bone.a = la * sx, bone.b = lb * sx, bone.c = lc * sy, bone.d = ld * sy;
            bone.world_x = bone.x * sx + x;
            bone.world_y = bone.y * sy + y;
            continue;
        }
        const SkelBone& p = bones[size_t(bone.parent)];
        bone.a = p.a * la + p.b * lc;
        bone.b = p.a * lb + p.b * ld;
        bone.c = p.c * la + p.d * lc;
        bone.d = p.c * lb + p.d * ld;
        bone.world_x = p.a * bone.x + p.b * bone.y + p.world_x;
        bone.world_y = p.c * bone.x + p.d * bone.y + p.world_y;
    }
}

SkelAttachment* SkelSkeleton::GetAttachment(int32_t slot, const std::string& name) const {
    if (skin != nullptr)
        if (SkelAttachment* a = skin->Get(slot, name)) return a;
    return data->default_skin != nullptr ? data->default_skin->Get(slot, name) : nullptr;
}

// The old skin decides which rule holds, so it is replaced last. Only the new skin is searched,
// not the default one, and a slot whose name it lacks keeps what it shows. A null skin changes no
// slot.
void SkelSkeleton::SetSkin(SkelSkin* new_skin) {
    if (new_skin != nullptr) {
        for (size_t i = 0; i < slots.size(); ++i) {
            SkelSlot& s = slots[i];
            if (skin != nullptr) {
                if (s.attachment != nullptr)
                    if (SkelAttachment* a = new_skin->Get(int32_t(i), s.attachment->name)) s.attachment = a;
            } else if (!s.data->attachment.empty()) {
                if (SkelAttachment* a = new_skin->Get(int32_t(i), s.data->attachment)) s.attachment = a;
            }
        }
    }
    skin = new_skin;
}

bool SkelSkeleton::SetSkinByName(const std::string& name) {
    SkelSkin* s = data->FindSkin(name);
    if (s == nullptr) return false;
    SetSkin(s);
    return true;
}

// The pointer leads into the bones vector and holds only while that vector is not resized; null
// for an unknown name.
SkelBone* SkelSkeleton::FindBone(const std::string& name) {
    const int32_t i = data->FindBone(name);
    return i >= 0 ? &bones[size_t(i)] : nullptr;
}

SkelSlot* SkelSkeleton::FindSlot(const std::string& name) {
    const int32_t i = data->FindSlot(name);
    return i >= 0 ? &slots[size_t(i)] : nullptr;
}

void SkelSkeleton::ComputeWorldVertices(const SkelBone& bone, const float* local, size_t pairs,
                                        float* world) const {
    for (size_t i = 0; i < pairs; ++i) {
        // Both coordinates are read before either is written, so local and world may be the same
        // array.
        const float lx = local[2 * i], ly = local[2 * i + 1];
        world[2 * i] = bone.a * lx + bone.b * ly + bone.world_x;
        world[2 * i + 1] = bone.c * lx + bone.d * ly + bone.world_y;
    }
}

// ---- Animations ----

namespace {

// The key at or before `time`; -1 before the first.
int32_t KeyAt(const SkelTimeline& t, float time) {
    // Finds the first key later than time, so times must be sorted. With times 0, 1, 2 and time 1
    // it stops at index 2 and the result is 1; of keys sharing a time, the last wins.
    const auto it = std::upper_bound(t.times.begin(), t.times.end(), time);
    return int32_t(it - t.times.begin()) - 1;
}

// The timeline's n values at `time`; false before the first key.
bool Sample(const SkelTimeline& t, float time, int n, float* out) {
    const int32_t k = KeyAt(t, time);
    if (k < 0) return false;
    const float* v0 = &t.values[size_t(k) * size_t(n)];
    // The last key holds its value from then on, and a stepped key holds until the next one.
    if (size_t(k) + 1 >= t.times.size() || t.stepped[size_t(k)]) {
        std::copy(v0, v0 + n, out);
        return true;
    }
    const float* v1 = v0 + n;
    const float span = t.times[size_t(k) + 1] - t.times[size_t(k)];
    // Share of the way to the next key. Rotation then goes the short way: from 170 to -170 the
    // difference wraps to 20, so halfway is 180, where plain interpolation would give 0.
    const float f = span > 0 ? (time - t.times[size_t(k)]) / span : 0;
    for (int i = 0; i < n; ++i)
        out[i] = t.kind == SkelTimelineKind::Rotate ? v0[i] + Wrap180(v1[i] - v0[i]) * f
                                                    : v0[i] + (v1[i] - v0[i]) * f;
    return true;
}

// Moves the target's current value towards the keyed one by alpha, so whatever earlier timelines
// or tracks left is the start of the blend. Before the first key the target is left alone.
void ApplyTimeline(const SkelTimeline& t, SkelSkeleton* skeleton, float time, float alpha) {
    float v[4];
    switch (t.kind) {
    case SkelTimelineKind::Rotate: {
        if (!Sample(t, time, 1, v)) return;
        SkelBone& b = skeleton->bones[size_t(t.target)];
        // Rotation keys are offsets from the setup pose: setup 10, key 30, current 0 and alpha 0.5
        // give 20.
        b.rotation += Wrap180(b.data->rotation + v[0] - b.rotation) * alpha;
        return;
    }
    case SkelTimelineKind::Translate: {
        if (!Sample(t, time, 2, v)) return;
        SkelBone& b = skeleton->bones[size_t(t.target)];
        b.x += (b.data->x + v[0] - b.x) * alpha;
        b.y += (b.data->y + v[1] - b.y) * alpha;
        return;
    }
    case SkelTimelineKind::Scale: {
        if (!Sample(t, time, 2, v)) return;
        SkelBone& b = skeleton->bones[size_t(t.target)];
        // Scale keys multiply the setup scale: setup 2 and key 1.5 aim at 3.
        b.scale_x += (b.data->scale_x * v[0] - b.scale_x) * alpha;
        b.scale_y += (b.data->scale_y * v[1] - b.scale_y) * alpha;
        return;
    }
    case SkelTimelineKind::Colour: {
        if (!Sample(t, time, 4, v)) return;
        // Colour keys are final values, not relative to the setup colour.
        SkelColour& c = skeleton->slots[size_t(t.target)].colour;
        c.r += (v[0] - c.r) * alpha;
        c.g += (v[1] - c.g) * alpha;
        c.b += (v[2] - c.b) * alpha;
        c.a += (v[3] - c.a) * alpha;
        return;
    }
    case SkelTimelineKind::Attachment: {
        // A name cannot be blended, so alpha plays no part and the attachment switches in full
        // even at the start of a fade. An empty name hides the slot.
        const int32_t k = KeyAt(t, time);
        if (k < 0) return;
        const std::string& name = t.names[size_t(k)];
        skeleton->slots[size_t(t.target)].attachment =
            name.empty() ? nullptr : skeleton->GetAttachment(t.target, name);
        return;
    }
    }
}

// Open at from and closed at to, so an event on the boundary of two consecutive ranges is reported
// once.
void CollectEvents(const SkelAnimation& a, float from, float to, std::vector<const SkelEvent*>* out) {
    for (const SkelEvent& e : a.events)
        if (e.time > from && e.time <= to) out->push_back(&e);
}

} // namespace

void SkelAnimation_Apply(const SkelAnimation& animation, SkelSkeleton* skeleton, float last, float time,
                         bool loop, std::vector<const SkelEvent*>* events, float alpha) {
    const float d = animation.duration;
    float at = time;
    // With duration 2, time 5 wraps to 5 - 2 * 2 = 1. A duration of 0 is left unwrapped, which
    // avoids dividing by it.
    if (loop && d > 0) at = time - std::floor(time / d) * d;
    if (events != nullptr && time > last) {
        // A negative last means nothing was applied yet. Collecting from -1 rather than 0 lets
        // events at time 0 fire, as the range excludes its lower end.
        if (last < 0) {
            CollectEvents(animation, -1, loop && d > 0 ? std::min(at, d) : time, events);
        } else if (loop && d > 0) {
            const float from = last - std::floor(last / d) * d;
            // The loop point was passed, so the range is split. With duration 2, last 1.5 and time
            // 2.5, events in (1.5, 2] come first, then those from the start up to 0.5.
            if (std::floor(last / d) < std::floor(time / d)) {
                CollectEvents(animation, from, d, events);
                CollectEvents(animation, -1, at, events);
            } else {
                CollectEvents(animation, from, at, events);
            }
        } else {
            CollectEvents(animation, last, time, events);
        }
    }
    for (const SkelTimeline& t : animation.timelines)
        ApplyTimeline(t, skeleton, at, alpha);
}

// Pairs are ordered: a mix from one animation to another says nothing about the way back. Setting
// a pair again replaces its duration.
void SkelAnimationStateData::SetMix(const SkelAnimation* from, const SkelAnimation* to, float duration) {
    for (Mix& m : mixes)
        if (m.from == from && m.to == to) {
            m.duration = duration;
            return;
        }
    mixes.push_back({from, to, duration});
}

bool SkelAnimationStateData::SetMixByName(const std::string& from, const std::string& to, float duration) {
    const SkelAnimation* a = data->FindAnimation(from);
    const SkelAnimation* b = data->FindAnimation(to);
    if (a == nullptr || b == nullptr) return false;
    SetMix(a, b, duration);
    return true;
}

float SkelAnimationStateData::GetMix(const SkelAnimation* from, const SkelAnimation* to) const {
    for (const Mix& m : mixes)
        if (m.from == from && m.to == to) return m.duration;
    // SetAnimation takes 0 as an immediate switch.
    return 0;
}

SkelTrackEntry* SkelAnimationState::SetAnimation(int32_t track, const SkelAnimation* animation, bool loop) {
    if (track < 0 || animation == nullptr) return nullptr;
    if (size_t(track) >= tracks.size()) tracks.resize(size_t(track) + 1);
    auto entry = std::make_unique<SkelTrackEntry>();
    entry->animation = animation;
    entry->loop = loop;
    // Taken after the resize, which may move the vector's elements.
    std::unique_ptr<SkelTrackEntry>& slot = tracks[size_t(track)];
    if (slot != nullptr && slot->animation != nullptr) {
        const float mix = data->GetMix(slot->animation, animation);
        if (mix > 0) {
            // Only one older animation is kept: if A is still fading into B when C starts, A is
            // dropped and C fades in over B alone.
            slot->mixing_from.reset();
            entry->mixing_from = std::move(slot);
            entry->mix_duration = mix;
        }
    }
    slot = std::move(entry);
    return slot.get();
}

void SkelAnimationState::ClearTrack(int32_t track) {
    if (track >= 0 && size_t(track) < tracks.size()) tracks[size_t(track)].reset();
}

SkelTrackEntry* SkelAnimationState::Track(int32_t track) const {
    return track >= 0 && size_t(track) < tracks.size() ? tracks[size_t(track)].get() : nullptr;
}

// Both animations keep running during a fade; the old entry is freed once the mix time reaches its
// duration.
void SkelAnimationState::Update(float delta) {
    for (auto& e : tracks) {
        if (e == nullptr) continue;
        e->track_time += delta;
        if (e->mixing_from == nullptr) continue;
        e->mixing_from->track_time += delta;
        e->mix_time += delta;
        if (e->mix_time >= e->mix_duration) e->mixing_from.reset();
    }
}

void SkelAnimationState::Apply(SkelSkeleton* skeleton) {
    // Bones restart from the setup pose, so blends do not pile up from one call to the next. Slots
    // are not reset: their colour and attachment stay until a timeline writes them.
    skeleton->SetBonesToSetupPose();
    std::vector<const SkelEvent*> events;
    for (size_t i = 0; i < tracks.size(); ++i) {
        SkelTrackEntry* e = tracks[i].get();
        if (e == nullptr || e->animation == nullptr) continue;
        float alpha = 1;
        if (SkelTrackEntry* from = e->mixing_from.get()) {
            // The outgoing animation is laid down at full weight, without reporting events, and
            // the new one is blended over it: 0.05 seconds into a 0.2 second mix gives alpha 0.25.
            SkelAnimation_Apply(*from->animation, skeleton, from->last_time, from->track_time, from->loop,
                                nullptr, 1);
            from->last_time = from->track_time;
            alpha = e->mix_duration > 0 ? std::clamp(e->mix_time / e->mix_duration, 0.0f, 1.0f) : 1;
        }
        events.clear();
        SkelAnimation_Apply(*e->animation, skeleton, e->last_time, e->track_time, e->loop, &events, alpha);
        // Stored before the listener runs, and e is not read afterwards, so a listener can set
        // another animation on this track.
        e->last_time = e->track_time;
        if (listener != nullptr)
            for (const SkelEvent* ev : events)
                listener(this, int32_t(i), kSkelEventUser, ev);
    }
}

// ---- Bounds ----

void SkelBounds::Update(const SkelSkeleton& skeleton, bool update_box) {
    // Both lists are rebuilt together and share an index: attachments[i] is the source of
    // polygons[i].
    attachments.clear();
    polygons.clear();
    for (const SkelSlot& slot : skeleton.slots) {
        if (slot.attachment == nullptr || slot.attachment->kind != SkelAttachmentKind::BoundingBox) continue;
        const auto* box = static_cast<const SkelBoundingBoxAttachment*>(slot.attachment);
        std::vector<float> world(box->vertices.size());
        skeleton.ComputeWorldVertices(skeleton.bones[size_t(slot.data->bone)], box->vertices.data(),
                                      box->vertices.size() / 2, world.data());
        attachments.push_back(box);
        polygons.push_back(std::move(world));
    }
    if (!update_box) return;
    // With no polygons the box is all zeros, so test polygons.empty() to tell that from a real
    // box.
    min_x = min_y = max_x = max_y = 0;
    bool first = true;
    for (const auto& p : polygons)
        for (size_t i = 0; i + 1 < p.size(); i += 2) {
            // The first point seeds the box; growing it from zeros would pull in the origin.
            if (first) {
                min_x = max_x = p[i];
                min_y = max_y = p[i + 1];
                first = false;
            }
            min_x = std::min(min_x, p[i]), max_x = std::max(max_x, p[i]);
            min_y = std::min(min_y, p[i + 1]), max_y = std::max(max_y, p[i + 1]);
        }
}

bool SkelBounds::PolygonContains(const std::vector<float>& p, float x, float y) {
    const size_t n = p.size() / 2;
    bool inside = false;
    // j trails i by one and begins at the last point, which covers the closing edge. With no
    // points n - 1 wraps around, but the loop body never runs.
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const float xi = p[2 * i], yi = p[2 * i + 1], xj = p[2 * j], yj = p[2 * j + 1];
        // Counts edges crossed to the left of the point. One end must be below y and the other at
        // or above it, so a shared corner counts once and horizontal edges never reach the
        // division. In a square from 0 to 4, point (2, 1) passes only the edge at x = 0 and is
        // inside.
        if (((yi < y && yj >= y) || (yj < y && yi >= y)) && (xi + (y - yi) / (yj - yi) * (xj - xi) < x))
            inside = !inside;
    }
    return inside;
}

bool SkelBounds::PolygonIntersectsSegment(const std::vector<float>& p, float x1, float y1, float x2,
                                          float y2) {
    const size_t n = p.size() / 2;
    const float dx = x1 - x2, dy = y1 - y2, c1 = x1 * y2 - y1 * x2;
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const float x3 = p[2 * j], y3 = p[2 * j + 1], x4 = p[2 * i], y4 = p[2 * i + 1];
        const float ex = x3 - x4, ey = y3 - y4;
        const float det = dx * ey - dy * ex;
        // Parallel lines have no single crossing point, and det is a divisor below.
        if (det == 0) continue;
        const float c2 = x3 * y4 - y3 * x4;
        // Crossing of the two endless lines, kept only if it lies within both pieces. Segment (0,
        // 0) to (4, 4) and edge (0, 2) to (4, 2) give det -16 and c2 -8, so the crossing is (2,
        // 2).
        const float ix = (c1 * ex - dx * c2) / det;
        if (((ix >= x3 && ix <= x4) || (ix >= x4 && ix <= x3)) &&
            ((ix >= x1 && ix <= x2) || (ix >= x2 && ix <= x1))) {
            const float iy = (c1 * ey - dy * c2) / det;
            if (((iy >= y3 && iy <= y4) || (iy >= y4 && iy <= y3)) &&
                ((iy >= y1 && iy <= y2) || (iy >= y2 && iy <= y1)))
                return true;
        }
    }
    return false;
}

bool SkelBounds::ContainsPoint(float x, float y) const {
    for (const auto& p : polygons)
        if (PolygonContains(p, x, y)) return true;
    return false;
}

bool SkelBounds::IntersectsSegment(float x1, float y1, float x2, float y2) const {
    for (const auto& p : polygons)
        if (PolygonIntersectsSegment(p, x1, y1, x2, y2)) return true;
    return false;
}

// ---- Clipping ----

void SkelClipper::ClipStart(const SkelSkeleton& skeleton, const SkelSlot& slot,
                            const SkelClippingAttachment& clip) {
    // A clip already running stays in force until it ends, and fewer than three points enclose
    // nothing.
    if (m_clip != nullptr || clip.vertices.size() < 6) return;
    m_clip = &clip;
    m_polygon.resize(clip.vertices.size());
    skeleton.ComputeWorldVertices(skeleton.bones[size_t(slot.data->bone)], clip.vertices.data(),
                                  clip.vertices.size() / 2, m_polygon.data());
    // Twice the signed area. A negative sum means the points run the other way round and are
    // reversed, because ClipTriangles counts the positive side of each edge as inside.
    float area = 0;
    const size_t n = m_polygon.size() / 2;
    for (size_t i = 0, j = n - 1; i < n; j = i++)
        area += m_polygon[2 * j] * m_polygon[2 * i + 1] - m_polygon[2 * i] * m_polygon[2 * j + 1];
    if (area < 0) {
        for (size_t i = 0; i < n / 2; ++i) {
            std::swap(m_polygon[2 * i], m_polygon[2 * (n - 1 - i)]);
            std::swap(m_polygon[2 * i + 1], m_polygon[2 * (n - 1 - i) + 1]);
        }
    }
}

// Meant to be called with each slot in turn; it acts only on the slot the clip names as its end.
void SkelClipper::ClipEnd(const SkelSlot& slot) {
    if (m_clip != nullptr && m_clip->end_slot == slot.data->index) ClipEnd2();
}

// Ends the clip whatever the slot and empties the output too, so clipped triangles must be used
// before this.
void SkelClipper::ClipEnd2() {
    m_clip = nullptr;
    m_polygon.clear();
    clipped_vertices.clear();
    clipped_uvs.clear();
    clipped_triangles.clear();
}

void SkelClipper::ClipTriangles(const float* vertices, const uint16_t* indices, size_t index_count,
                                const float* uvs) {
    clipped_vertices.clear();
    clipped_uvs.clear();
    clipped_triangles.clear();
    struct Point {
        float x, y, u, v;
    };
    const size_t n = m_polygon.size() / 2;
    std::vector<Point> in, out;
    for (size_t t = 0; t + 2 < index_count; t += 3) {
        in.clear();
        for (size_t k = 0; k < 3; ++k) {
            const size_t i = indices[t + k];
            in.push_back({vertices[2 * i], vertices[2 * i + 1], uvs[2 * i], uvs[2 * i + 1]});
        }
        // Sutherland-Hodgman clipping: each polygon edge cuts what the previous one left, and
        // stops early once nothing remains.
        for (size_t e = 0; e < n && !in.empty(); ++e) {
            const float ax = m_polygon[2 * e], ay = m_polygon[2 * e + 1];
            const float bx = m_polygon[2 * ((e + 1) % n)], by = m_polygon[2 * ((e + 1) % n) + 1];
            // Cross product, positive on the inner side: for edge (0, 0) to (1, 0), point (0, 2)
            // gives 2.
            const auto side = [&](const Point& p) { return (bx - ax) * (p.y - ay) - (by - ay) * (p.x - ax); };
            out.clear();
            for (size_t k = 0; k < in.size(); ++k) {
                const Point& p = in[k];
                const Point& q = in[(k + 1) % in.size()];
                const float sp = side(p), sq = side(q);
                if (sp >= 0) out.push_back(p);
                if ((sp >= 0) != (sq >= 0)) {
                    // The signs differ, so the divisor is not zero. With sp 3 and sq -1 the cut
                    // lies 0.75 of the way to q, and the texture coordinates are cut at the same
                    // share.
                    const float f = sp / (sp - sq);
                    out.push_back({p.x + (q.x - p.x) * f, p.y + (q.y - p.y) * f, p.u + (q.u - p.u) * f,
                                   p.v + (q.v - p.v) * f});
                }
            }
            std::swap(in, out);
        }
        if (in.size() < 3) continue;
        const size_t base = clipped_vertices.size() / 2;
        for (const Point& p : in) {
            clipped_vertices.insert(clipped_vertices.end(), {p.x, p.y});
            clipped_uvs.insert(clipped_uvs.end(), {p.u, p.v});
        }
        // A triangle cut by a convex polygon stays convex, so a fan from its first point covers
        // it: five points give three triangles.
        for (size_t k = 1; k + 1 < in.size(); ++k)
            clipped_triangles.insert(clipped_triangles.end(),
                                     {uint16_t(base), uint16_t(base + k), uint16_t(base + k + 1)});
    }
}
