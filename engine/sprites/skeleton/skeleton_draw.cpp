// Drawing posed skeletons into the vertex batch: one triangle list per slot
// with the slot's colour, textured from the attachment's atlas page, clipped
// by a clipping attachment when one is active. Also the bounds as lines and
// the slot search under a point.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/object/instance.h"
#include "engine/ds/ds_fillers.h"
#include "engine/ds/ds_handles.h"
#include "engine/ds/ds_list.h"
#include "engine/gfx/base/colour.h"
#include "engine/gfx/base/draw_state.h"
#include "engine/gfx/device/gpu_state.h"
#include "engine/gfx/device/native_shader.h"
#include "engine/gfx/device/vertex_batch.h"
#include "engine/gfx/draw/primitives.h"
#include "engine/gfx/shaders/shaders.h"
#include "engine/gfx/textures/texture_table.h"
#include "engine/gfx/view/matrices.h"
#include "engine/sprites/skeleton/skeleton_sprite.h"
#include "engine/sprites/sprite/draw_switches.h"

namespace {

// Render states of the source and destination blend factors, for colour
// and for alpha.
constexpr int32_t kStateSrcBlend = 6;
constexpr int32_t kStateDestBlend = 7;
constexpr int32_t kStateSrcBlendAlpha = 34;
constexpr int32_t kStateDestBlendAlpha = 35;
// Two triangles over the four corners of a region, sharing the diagonal from corner 0 to corner 2.
constexpr uint16_t kQuadIndices[6] = {0, 1, 2, 2, 3, 0};
constexpr const char* kTintBlackUniform = "zr_SpineTintBlackColour";

// The dark tint a script shader receives: the shader seen by the last
// skeleton draw, its uniform (-1: it has none) and the values last written.
struct TintBlack {
    const CShader* shader = nullptr;
    int32_t uniform = -1;
    float values[4] = {};
    // Set whenever the shader changes, so that the next write goes through even if the four values
    // happen to equal those kept from the shader before.
    bool stale = true;
};
TintBlack s_tintBlack;

// The applied script shader, or the one waiting to be applied.
const CShader* UserShader() {
    return Shader_Pending() ? Shader_Wanted() : Shader_Applied();
}

// Must run before the slots are drawn, since WriteTintBlack relies on the uniform found here. The
// lookup is repeated only when the shader pointer differs from the last one seen, so drawing many
// skeletons with one shader costs a single search.
void NoteShader() {
    const CShader* shader = UserShader();
    if (shader == s_tintBlack.shader) return;
    s_tintBlack.shader = shader;
    s_tintBlack.stale = true;
    s_tintBlack.uniform =
        shader != nullptr ? NativeShader_FindUniform(shader->native, kTintBlackUniform) : -1;
}

// Writes the slot's dark colour (times the tint) and the alpha when they
// changed, submitting what was drawn with the old values first.
void WriteTintBlack(const SkelSlot& slot, float tint_r, float tint_g, float tint_b, float alpha) {
    if (s_tintBlack.shader == nullptr || s_tintBlack.uniform < 0) return;
    // A slot without a dark colour writes zeros instead of skipping the write, otherwise it would
    // be drawn with the dark colour of the slot before it.
    const SkelColour dark = slot.data->has_dark ? slot.dark : SkelColour{0, 0, 0, 0};
    const float values[4] = {dark.r * tint_r, dark.g * tint_g, dark.b * tint_b, alpha};
    if (!s_tintBlack.stale && std::equal(values, values + 4, s_tintBlack.values)) return;
    // The vertices already batched belong to the old values. They have to be submitted before the
    // uniform changes, or earlier slots would take on this slot's dark colour.
    GR_Batch_Flush();
    // The uniform call names no shader, so a shader that is still waiting has to be applied before
    // the value is set.
    if (Shader_Pending()) Shader_ApplyPending();
    NativeShader_SetUniform(s_tintBlack.uniform, values, int32_t(sizeof values));
    std::copy(values, values + 4, s_tintBlack.values);
    s_tintBlack.stale = false;
}

// World positions of the current attachment, reused across slots and frames.
std::vector<float>& WorldVertices(size_t floats) {
    static std::vector<float> buffer;
    if (buffer.size() < floats) {
        // Doubling from 1 finds the first power of two that is large enough: a request for 20
        // floats gives a buffer of 32.
        size_t n = 1;
        while (n < floats)
            n <<= 1;
        buffer.resize(n);
    }
    return buffer;
}

// A colour channel from 0 to 1 as a byte; a channel that is not a number is 0.
uint8_t Byte(float channel) {
    return uint8_t(Colour_FloatToByte(channel));
}

// One line in the draw colour: textured with the white texture while a
// script shader is applied, else the plain line.
void DrawLine(float x1, float y1, float x2, float y2) {
    const int32_t white = GR_GetWhiteTexture();
    if (Shader_Applied() != nullptr && white >= 0) {
        VertexTextured* v = GR_Vertex_AllocAs<VertexTextured>(kPrimLineList, GR_Texture_GetNative(white), 2);
        const uint32_t colour = GR_Draw_GetColour();
        const float z = GR_GetDepth();
        // Both ends use texture coordinate 0, 0. On the white texture this leaves the vertex
        // colour as the visible colour of the line.
        v[0] = {0, 0, colour, x1, y1, z};
        v[1] = {0, 0, colour, x2, y2, z};
        return;
    }
    GR_Draw_Line(x1, y1, x2, y2);
}

// The sign test of a point against edge a-b.
float Side(const float* a, const float* b, float px, float py) {
    // The result is twice the signed area of the triangle a, b, point. For a = (0, 0) and b = (10,
    // 0), the point (5, 5) gives 0 * 5 - 10 * 5 = -50 and the point (5, -5) gives 50. A point on
    // the line gives 0.
    return (b[1] - a[1]) * (px - a[0]) - (b[0] - a[0]) * (py - a[1]);
}

// Takes four corners as eight floats, in the winding where the inside is negative for each edge.
// For the square (0, 0), (10, 0), (10, 10), (0, 10), the point (5, 5) gives -50 on all four edges.
// The test is strict, so a point exactly on an edge is outside.
bool RegionContains(const float* w, float px, float py) {
    return Side(w + 0, w + 2, px, py) < 0 && Side(w + 4, w + 6, px, py) < 0 &&
           Side(w + 2, w + 4, px, py) < 0 && Side(w + 6, w + 0, px, py) < 0;
}

// Needs a positive sign on every edge, so it holds for convex polygons wound the opposite way from
// the corners RegionContains accepts. The modulo joins the last point to the first. Fewer than
// three points never contain anything; with no points the loop is skipped and the modulo is not
// reached.
bool PolygonContains(const float* w, size_t pairs, float px, float py) {
    for (size_t i = 0; i < pairs; ++i)
        if (!(Side(w + 2 * i, w + 2 * ((i + 1) % pairs), px, py) > 0)) return false;
    return pairs >= 3;
}

// A hit needs the point strictly inside one triangle, with the same negative sign as
// RegionContains. The condition t + 2 < size ignores one or two left-over indices at the end.
bool MeshContains(const float* w, const std::vector<uint16_t>& triangles, float px, float py) {
    for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
        const float* a = w + 2 * triangles[t];
        const float* b = w + 2 * triangles[t + 1];
        const float* c = w + 2 * triangles[t + 2];
        if (Side(a, b, px, py) < 0 && Side(b, c, px, py) < 0 && Side(c, a, px, py) < 0) return true;
    }
    return false;
}

} // namespace

// Gives one pair of factors per blend mode; DrawSkeleton uses the same pair for colour and for
// alpha. Both outputs are written in every case.
void SkeletonBlendFactors(SkelBlend blend, int32_t* source, int32_t* destination) {
    switch (blend) {
    case SkelBlend::Additive:
        *source = 5, *destination = 2;
        return;
    case SkelBlend::Multiply:
        *source = 9, *destination = 6;
        return;
    case SkelBlend::Screen:
        *source = 2, *destination = 4;
        return;
    // Normal blending, and also the fallback for a value that matches none of the cases above.
    default:
        *source = 5, *destination = 6;
        return;
    }
}

// Expects a skeleton that has already been posed: bone transforms are only read here. Each slot
// goes through the same steps, which are blend state, dark tint, world positions, clipping, then
// vertices. Position and scale are already in the bones, so only tint, alpha and depth are added.
void CSkeletonSprite::DrawSkeleton(const SkelSkeleton& skeleton, uint32_t colour, float alpha) {
    // Read once, so that saving, setting and restoring the blend states agree for the whole call.
    const bool blend_modes = g_DrawSwitches.skeleton_blend_modes;
    uint32_t saved[4] = {};
    const int32_t blend_states[4] = {kStateSrcBlend, kStateDestBlend, kStateSrcBlendAlpha,
                                     kStateDestBlendAlpha};
    if (blend_modes)
        for (int i = 0; i < 4; ++i)
            saved[i] = GPUState_GetRenderState(blend_states[i]);
    // The tint holds red in the lowest byte: 0x0000FF gives red 1, green 0 and blue 0.
    const float tint_r = float(colour & 0xFF) / 255.0f, tint_g = float((colour >> 8) & 0xFF) / 255.0f,
                tint_b = float((colour >> 16) & 0xFF) / 255.0f;
    const float z = GR_GetDepth();
    NoteShader();
    // The draw order holds indices into the slots, from back to front.
    for (int32_t slot_index : skeleton.draw_order) {
        const SkelSlot& slot = skeleton.slots[size_t(slot_index)];
        const SkelAttachment* attachment = slot.attachment;
        if (attachment == nullptr) {
            // A slot that draws nothing is still reported to the clipper, as a clip may be due to
            // end at it.
            if (clipper != nullptr) clipper->ClipEnd(slot);
            continue;
        }
        if (blend_modes) {
            int32_t source = 0, destination = 0;
            SkeletonBlendFactors(slot.data->blend, &source, &destination);
            GPUState_SetRenderState(kStateSrcBlend, uint32_t(source));
            GPUState_SetRenderState(kStateSrcBlendAlpha, uint32_t(source));
            GPUState_SetRenderState(kStateDestBlend, uint32_t(destination));
            GPUState_SetRenderState(kStateDestBlendAlpha, uint32_t(destination));
        }
        // Has to come before this slot's vertices are allocated: a changed value flushes the
        // batch, and the new vertices must land after that flush.
        WriteTintBlack(slot, tint_r, tint_g, tint_b, alpha);
        const SkelBone& bone = skeleton.bones[size_t(slot.data->bone)];
        const float* positions = nullptr;
        const float* uvs = nullptr;
        const uint16_t* indices = nullptr;
        size_t index_count = 0;
        SkelColour own;
        const SkelAtlasPage* page = nullptr;
        switch (attachment->kind) {
        case SkelAttachmentKind::Region: {
            const auto* region = static_cast<const SkelRegionAttachment*>(attachment);
            std::vector<float>& world = WorldVertices(8);
            skeleton.ComputeWorldVertices(bone, region->offset, 4, world.data());
            positions = world.data();
            uvs = region->uvs;
            indices = kQuadIndices;
            index_count = 6;
            own = region->colour;
            // Without an atlas region the page stays null, which leaves the texture null and the
            // slot undrawn.
            page = region->region != nullptr ? region->region->page : nullptr;
            break;
        }
        case SkelAttachmentKind::Mesh: {
            const auto* mesh = static_cast<const SkelMeshAttachment*>(attachment);
            std::vector<float>& world = WorldVertices(mesh->vertices.size());
            skeleton.ComputeWorldVertices(bone, mesh->vertices.data(), mesh->vertices.size() / 2,
                                          world.data());
            positions = world.data();
            uvs = mesh->uvs.data();
            indices = mesh->triangles.data();
            index_count = mesh->triangles.size();
            own = mesh->colour;
            page = mesh->region != nullptr ? mesh->region->page : nullptr;
            break;
        }
        case SkelAttachmentKind::Clipping:
            // The clipper is made at the first clipping attachment and kept for later draws, so a
            // skeleton without clipping never pays for one. This is why the other uses check it
            // for null.
            if (clipper == nullptr) clipper = std::make_unique<SkelClipper>();
            clipper->ClipStart(skeleton, slot, *static_cast<const SkelClippingAttachment*>(attachment));
            // Skips the ClipEnd at the bottom of the loop, so the clip just started is not offered
            // its own slot as its end.
            continue;
        // Bounding boxes are not drawn. The index count stays 0, so the clipping and vertex steps
        // are passed over, but ClipEnd is still reached.
        case SkelAttachmentKind::BoundingBox:
            break;
        }
        // From here the pointers refer to the clipper's own arrays, which stay valid until it
        // clips again. A shape that lies wholly outside may leave no indices, and the check on the
        // count below then skips it.
        if (clipper != nullptr && clipper->IsClipping() && index_count > 0) {
            clipper->ClipTriangles(positions, indices, index_count, uvs);
            positions = clipper->clipped_vertices.data();
            uvs = clipper->clipped_uvs.data();
            indices = clipper->clipped_triangles.data();
            index_count = clipper->clipped_triangles.size();
        }
        D3DTexture* texture = page != nullptr ? GR_Texture_GetNative(page->texture) : nullptr;
        if (index_count > 0 && texture != nullptr) {
            const SkelColour& sc = slot.colour;
            const SkelColour& kc = skeleton.colour;
            // Skeleton, slot, attachment and draw colour are multiplied per channel before
            // packing. A slot alpha of 0.5 and a draw alpha of 0.5, the rest at 1, give 0.25. Red
            // goes into the lowest byte and alpha into the highest.
            const uint32_t vertex_colour = uint32_t(Byte(kc.r * sc.r * own.r * tint_r)) |
                                           uint32_t(Byte(kc.g * sc.g * own.g * tint_g)) << 8 |
                                           uint32_t(Byte(kc.b * sc.b * own.b * tint_b)) << 16 |
                                           uint32_t(Byte(kc.a * sc.a * own.a * alpha)) << 24;
            const int32_t count = int32_t(index_count);
            // The batch takes a plain triangle list, so one vertex is written per index. A region
            // uses 6 vertices, with corners 0 and 2 written twice.
            VertexTextured* v = GR_Vertex_AllocAs<VertexTextured>(kPrimTriangleList, texture, count);
            for (size_t i = 0; i < index_count; ++i) {
                const size_t k = indices[i];
                v[i] = {uvs[2 * k], uvs[2 * k + 1], vertex_colour, positions[2 * k], positions[2 * k + 1], z};
            }
        }
        if (clipper != nullptr) clipper->ClipEnd(slot);
    }
    // Closes a clip that is still open after the last slot, so that it does not carry over into
    // the next skeleton drawn with this clipper.
    if (clipper != nullptr) clipper->ClipEnd2();
    // The loop leaves the factors of the last slot that set them, so the four saved values are put
    // back for whatever is drawn next.
    if (blend_modes)
        for (int i = 0; i < 4; ++i)
            GPUState_SetRenderState(blend_states[i], saved[i]);
}

void CSkeletonSprite::DrawBounds(const SkelBounds& b) {
    DrawLine(b.min_x, b.min_y, b.min_x, b.max_y);
    DrawLine(b.min_x, b.max_y, b.max_x, b.max_y);
    DrawLine(b.max_x, b.max_y, b.max_x, b.min_y);
    DrawLine(b.max_x, b.min_y, b.min_x, b.min_y);
    for (const auto& p : b.polygons) {
        // Points are stored as flat x, y pairs: 8 floats are 4 points, and the last line runs from
        // point 3 back to point 0. An empty polygon draws nothing.
        const size_t n = p.size() / 2;
        for (size_t i = 0; i < n; ++i) {
            const size_t j = (i + 1) % n;
            DrawLine(p[2 * i], p[2 * i + 1], p[2 * j], p[2 * j + 1]);
        }
    }
}

// Draws the current instance's own skeleton when it has one. Otherwise DrawWithNames gets no names
// and no instance, and poses a temporary skeleton with the first animation and the default skin.
void CSkeletonSprite::Draw(float frame, float x, float y, float xscale, float yscale, float angle,
                           uint32_t colour, float alpha) {
    CInstance* current = g_CurrentSkeletonInstance;
    CSkeletonInstance* si = current != nullptr ? current->GetSkeletonInstance() : nullptr;
    if (si == nullptr || si->skeleton == nullptr) {
        DrawWithNames(nullptr, nullptr, frame, x, y, xscale, yscale, angle, colour, alpha, nullptr);
        return;
    }
    Skel_SetYDown(true);
    // Passing the instance as owner makes Pose run its animation update event, so bone changes
    // made there show in this draw. Pose also refreshes the bounds drawn below.
    si->Pose(frame, x, y, xscale, yscale, angle, current, nullptr);
    DrawSkeleton(*si->skeleton, colour, alpha);
    if (si->draw_collision) DrawBounds(si->bounds);
}

namespace {

// Track 0's animation set by name (none: the data's first, restarted) and
// the skin by name (none: the default), as the drawing entries share it.
void ChooseAnimationAndSkin(CSkeletonInstance* si, const char* animation, const char* skin) {
    // SetAnimation restarts the track and SetSkin resets the slots, so both are called only when
    // the name differs. Otherwise drawing the same name each frame would hold the animation at its
    // start.
    if (animation != nullptr) {
        if (si->GetAnimationName(0) != animation) si->SetAnimation(animation);
    } else {
        si->StartFirstAnimation();
    }
    if (skin != nullptr) {
        if (si->GetSkinName() != skin) si->SetSkin(skin);
    } else {
        si->SetSkin(nullptr);
    }
}

} // namespace

// When the instance has a skeleton, the chosen animation, skin and pose stay on it after the draw.
// Without one, a temporary skeleton is built for this call alone.
void CSkeletonSprite::DrawWithNames(const char* animation, const char* skin, float frame, float x, float y,
                                    float xscale, float yscale, float angle, uint32_t colour, float alpha,
                                    CInstance* instance) {
    if (data == nullptr) return;
    Skel_SetYDown(true);
    CSkeletonInstance* own = instance != nullptr ? instance->GetSkeletonInstance() : nullptr;
    std::unique_ptr<CSkeletonInstance> temporary;
    if (own == nullptr) {
        temporary = std::make_unique<CSkeletonInstance>(this);
        own = temporary.get();
    }
    if (own->skeleton == nullptr) return;
    ChooseAnimationAndSkin(own, animation, skin);
    // No owner is passed, so no animation update event is run.
    own->Pose(frame, x, y, xscale, yscale, angle, nullptr, nullptr);
    DrawSkeleton(*own->skeleton, colour, alpha);
}

// Works on a temporary skeleton and so leaves all instances as they are. PoseAtTime turns the
// seconds into a frame; a null skin selects the default.
void CSkeletonSprite::DrawAtTime(const char* animation, const char* skin, float seconds, float x, float y,
                                 float xscale, float yscale, float angle, uint32_t colour, float alpha) {
    if (data == nullptr) return;
    Skel_SetYDown(true);
    CSkeletonInstance temporary(this);
    if (animation != nullptr)
        temporary.SetAnimation(animation);
    else
        temporary.StartFirstAnimation();
    temporary.SetSkin(skin);
    temporary.PoseAtTime(seconds, x, y, xscale, yscale, angle);
    DrawSkeleton(*temporary.skeleton, colour, alpha);
}

void CSkeletonSprite::DrawInstanceCopy(const CSkeletonInstance* source, const char* animation,
                                       const char* skin, float frame, float x, float y, float xscale,
                                       float yscale, float angle, uint32_t colour, float alpha) {
    if (source == nullptr || source->skeleton == nullptr) return;
    Skel_SetYDown(true);
    // Posing a copy leaves the source's animation, skin and frame untouched.
    CSkeletonInstance copy(*source);
    if (animation != nullptr)
        copy.SetAnimation(animation);
    else
        copy.StartFirstAnimation();
    copy.SetSkin(skin);
    copy.Pose(frame, x, y, xscale, yscale, angle, nullptr, nullptr);
    // Done after Pose, since applying the animation may set attachments itself. With the last
    // argument true only created attachments are searched, so a slot showing one from a skin keeps
    // what the pose gave it, while a slot that is empty in the source is emptied here too.
    for (const SkelSlot& s : source->skeleton->slots)
        copy.SetAttachment(s.data->name.c_str(),
                           s.attachment != nullptr ? s.attachment->name.c_str() : nullptr, true);
    DrawSkeleton(*copy.skeleton, colour, alpha);
}

// The rate sprite supplies the playback speed that Pose uses to count the animation's frames. Only
// the bounds are drawn, not the attachments.
void CSkeletonSprite::DrawCollision(const char* animation, float frame, float x, float y, float xscale,
                                    float yscale, float angle, const CSprite* rate_sprite) {
    if (data == nullptr) return;
    Skel_SetYDown(true);
    CSkeletonInstance temporary(this);
    if (animation != nullptr)
        temporary.SetAnimation(animation);
    else
        temporary.StartFirstAnimation();
    temporary.Pose(frame, x, y, xscale, yscale, angle, nullptr, rate_sprite);
    DrawBounds(temporary.bounds);
}

void CSkeletonSprite::FindSlots(CInstance* instance, const char* animation, const char* skin, float frame,
                                float x, float y, float xscale, float yscale, float angle, float px, float py,
                                int32_t list) {
    CDS_List* l = GetDsList(list);
    if (l == nullptr || data == nullptr) return;
    // Cleared before the search, so a point that hits nothing leaves an empty list and not the
    // results of an earlier call.
    DsList_Clear(list);
    Skel_SetYDown(true);
    CSkeletonInstance* si = instance != nullptr ? instance->GetSkeletonInstance() : nullptr;
    std::unique_ptr<CSkeletonInstance> temporary;
    // With the instance's own skeleton a null name keeps what is playing or worn. The temporary
    // one falls back to the first animation and the default skin.
    if (si != nullptr) {
        if (animation != nullptr) si->SetAnimation(animation);
        if (skin != nullptr) si->SetSkin(skin);
    } else {
        temporary = std::make_unique<CSkeletonInstance>(this);
        si = temporary.get();
        if (animation != nullptr)
            si->SetAnimation(animation);
        else
            si->StartFirstAnimation();
        si->SetSkin(skin);
    }
    if (si->skeleton == nullptr) return;
    si->Pose(frame, x, y, xscale, yscale, angle, instance, nullptr);
    const SkelSkeleton& sk = *si->skeleton;
    // Holds pointers to names stored in the skeleton data, so nothing is copied until the list is
    // filled.
    std::vector<const char*> hits;
    for (int32_t slot_index : sk.draw_order) {
        const SkelSlot& slot = sk.slots[size_t(slot_index)];
        const SkelAttachment* a = slot.attachment;
        if (a == nullptr) continue;
        const SkelBone& bone = sk.bones[size_t(slot.data->bone)];
        bool inside = false;
        // Clipping attachments match neither branch and are never reported.
        if (a->kind == SkelAttachmentKind::Region) {
            std::vector<float> w(8);
            sk.ComputeWorldVertices(bone, static_cast<const SkelRegionAttachment*>(a)->offset, 4, w.data());
            inside = RegionContains(w.data(), px, py);
        } else if (a->kind == SkelAttachmentKind::BoundingBox || a->kind == SkelAttachmentKind::Mesh) {
            const auto* v = static_cast<const SkelVertexAttachment*>(a);
            std::vector<float> w(v->vertices.size());
            sk.ComputeWorldVertices(bone, v->vertices.data(), v->vertices.size() / 2, w.data());
            inside =
                a->kind == SkelAttachmentKind::Mesh
                    ? MeshContains(w.data(), static_cast<const SkelMeshAttachment*>(a)->triangles, px, py)
                    : PolygonContains(w.data(), w.size() / 2, px, py);
        }
        if (inside) hits.push_back(slot.data->name.c_str());
    }
    // Walks the hits backwards so that the slot drawn last, which is on top, comes first in the
    // list. Testing before the decrement keeps the unsigned index from wrapping when there are no
    // hits.
    for (size_t i = hits.size(); i-- > 0;) {
        RValue v;
        RValue_SetString(&v, hits[i]);
        l->Add(v);
        RValue_Free(&v);
    }
}
