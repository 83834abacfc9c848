// Drawing vector frames: each placed shape's triangles transformed on the CPU
// and streamed into the vertex batch in pieces that fit it; clip layers
// counted into the stencil buffer (drawn again with decrement to remove
// them); anti-aliasing fringes as quads fading to transparent.
#include <algorithm>
#include <cmath>

#include "engine/core/system/console.h"
#include "engine/gfx/base/matrix4.h"
#include "engine/gfx/device/gpu_device.h"
#include "engine/gfx/device/gpu_state.h"
#include "engine/gfx/device/vertex_batch.h"
#include "engine/gfx/shaders/shaders.h"
#include "engine/gfx/textures/texture_table.h"
#include "engine/gfx/view/matrices.h"
#include "engine/runner/collision/collision_queries_geometry.h"
#include "engine/sprites/sprite/draw_switches.h"
#include "engine/sprites/sprite/vector_sprite.h"

namespace {

// Numbered render and sampler states used here.
constexpr int32_t kRsZWrite = 4;
constexpr int32_t kRsColourWrite = 24;
constexpr int32_t kRsStencilEnable = 25;
constexpr int32_t kRsStencilPass = 28;
constexpr int32_t kRsStencilFunc = 29;
constexpr int32_t kRsStencilRef = 30;
constexpr int32_t kSsAddressU = 2;
constexpr int32_t kSsAddressV = 3;
constexpr uint32_t kCmpEqual = 3;
constexpr uint32_t kCmpAlways = 8;
constexpr uint32_t kStencilKeep = 1;
constexpr uint32_t kStencilIncrement = 4;
constexpr uint32_t kStencilDecrement = 5;
constexpr uint32_t kAddressWrap = 0;
constexpr uint32_t kAddressClamp = 1;

// The colour transform of a placed shape and the draw's tint.
struct Tint {
    int32_t multiply[4] = {256, 256, 256, 256};
    int32_t add[4] = {0, 0, 0, 0};
    uint32_t colour = 0xFFFFFF;
    float alpha = 1.0f;
};

uint32_t Apply(const Tint& t, uint32_t colour, bool fringe) {
    uint32_t out = 0;
    for (int k = 0; k < 4; ++k) {
        const int32_t c = int32_t((colour >> (8 * k)) & 0xFF);
        int32_t v =
            int32_t(std::clamp<int64_t>(int64_t(t.add[k]) + ((int64_t(c) * t.multiply[k]) >> 8), 0, 255));
        if (k < 3)
            v = v * int32_t((t.colour >> (8 * k)) & 0xFF) / 255;
        else
            v = fringe ? 0
                       : int32_t(float(v) * (t.alpha > 0.0f ? std::min(t.alpha, 1.0f) : 0.0f)); // NaN: clear
        out |= uint32_t(v) << (8 * k);
    }
    return out;
}

struct SavedStates {
    uint32_t address_u, address_v, ref, enable, func, pass, colour_write, z_write;
    SavedStates()
        : address_u(GPUState_GetSamplerState(0, kSsAddressU)),
          address_v(GPUState_GetSamplerState(0, kSsAddressV)), ref(GPUState_GetRenderState(kRsStencilRef)),
          enable(GPUState_GetRenderState(kRsStencilEnable)), func(GPUState_GetRenderState(kRsStencilFunc)),
          pass(GPUState_GetRenderState(kRsStencilPass)),
          colour_write(GPUState_GetRenderState(kRsColourWrite)), z_write(GPUState_GetRenderState(kRsZWrite)) {
    }
    ~SavedStates() {
        GPUState_SetSamplerState(0, kSsAddressU, address_u);
        GPUState_SetSamplerState(0, kSsAddressV, address_v);
        GPUState_SetRenderState(kRsStencilRef, ref);
        GPUState_SetRenderState(kRsStencilEnable, enable);
        GPUState_SetRenderState(kRsStencilFunc, func);
        GPUState_SetRenderState(kRsStencilPass, pass);
        GPUState_SetRenderState(kRsColourWrite, colour_write);
        GPUState_SetRenderState(kRsZWrite, z_write);
    }
};

// A placed shape: its shape, matrix (shape space to room pixels), tint,
// and for clip layers the depth up to which they clip.
struct Placed {
    const VectorShape* shape = nullptr;
    VectorMatrix matrix;
    Tint tint;
    int32_t depth = 0, clip_depth = 0;
};

// Texture coordinates of a fill: uv = map(vertex in shape space), then
// placed into a page entry's rectangle when the fill draws from one.
struct FillTexture {
    D3DTexture* native = nullptr;
    VectorMatrix map;
    bool textured = false;
};

bool PageTexture(const std::vector<TPageEntry*>& pages, int32_t index, FillTexture* t, float* w, float* h) {
    if (index < 0 || size_t(index) >= pages.size() || pages[size_t(index)] == nullptr) return false;
    const TPageEntry* e = pages[size_t(index)];
    const GRTexture* page = GR_Texture_Get(e->texture);
    t->native = GR_Texture_GetNative(e->texture);
    if (page == nullptr || t->native == nullptr) return false;
    const float tw = page->texel_width, th = page->texel_height;
    *w = float(e->width), *h = float(e->height);
    // Image-relative coordinates (0..1 over the entry) into the page.
    VectorMatrix place;
    place.a = float(e->width) * tw, place.d = float(e->height) * th;
    place.tx = float(e->x) * tw, place.ty = float(e->y) * th;
    t->map = t->map.Then(place);
    return true;
}

// Under a script shader a solid fill is drawn textured from the first page
// entry, every vertex at the entry's top-left corner on its page, so that
// the shader samples the sprite's own page; without a shader, or without a
// first entry on a texture, it is drawn untextured.
void SolidFillTexture(const std::vector<TPageEntry*>& pages, FillTexture* t) {
    if (Shader_Wanted() == nullptr || pages.empty() || pages[0] == nullptr) return;
    const TPageEntry* e = pages[0];
    const GRTexture* page = GR_Texture_Get(e->texture);
    D3DTexture* native = GR_Texture_GetNative(e->texture);
    if (page == nullptr || native == nullptr) return;
    t->textured = true;
    t->native = native;
    t->map.a = t->map.d = 0.0f;
    t->map.tx = float(e->x) * page->texel_width;
    t->map.ty = float(e->y) * page->texel_height;
}

// The fill's texture and coordinates; false when a textured fill has no
// texture (it draws nothing).
bool ChooseFill(const VectorSprite& v, const std::vector<TPageEntry*>& pages, const VectorFillStyle& f,
                FillTexture* t) {
    if (f.type == 1) {
        SolidFillTexture(pages, t);
        return true;
    }
    t->textured = true;
    if (f.type == 2) {
        VectorMatrix to_unit;
        to_unit.a = to_unit.d = 1.0f / 32768.0f;
        to_unit.tx = to_unit.ty = 0.5f;
        t->map = f.matrix.Then(to_unit);
        GPUState_SetSamplerState(0, kSsAddressU, kAddressClamp);
        GPUState_SetSamplerState(0, kSsAddressV, kAddressClamp);
        float w = 0, h = 0;
        if (f.page_index >= 0) return PageTexture(pages, f.page_index, t, &w, &h);
        t->native = GR_Texture_GetNative(f.texture);
        return t->native != nullptr;
    }
    if (f.type == 3) {
        if (f.bitmap_shape < 0) return false;
        const VectorShape& b = v.shapes[size_t(f.bitmap_shape)];
        const uint32_t mode = f.bitmap_subtype == 0 || f.bitmap_subtype == 2 ? kAddressWrap : kAddressClamp;
        GPUState_SetSamplerState(0, kSsAddressU, mode);
        GPUState_SetSamplerState(0, kSsAddressV, mode);
        float w = float(b.texture_width), h = float(b.texture_height);
        t->map = f.matrix;
        if (b.page_index >= 0) {
            VectorMatrix unit;
            const TPageEntry* e = size_t(b.page_index) < pages.size() ? pages[size_t(b.page_index)] : nullptr;
            if (e == nullptr || e->width <= 0 || e->height <= 0) return false;
            unit.a = 1.0f / float(e->width), unit.d = 1.0f / float(e->height);
            t->map = t->map.Then(unit);
            return PageTexture(pages, b.page_index, t, &w, &h);
        }
        if (w <= 0 || h <= 0) return false;
        VectorMatrix unit;
        unit.a = 1.0f / w, unit.d = 1.0f / h;
        t->map = t->map.Then(unit);
        t->native = GR_Texture_GetNative(b.texture);
        return t->native != nullptr;
    }
    return false;
}

// Scratch buffers shared by every draw: transformed vertices and fringes.
std::vector<float>& Scratch() {
    static std::vector<float> s(size_t(kVectorMaxVertices) * 2);
    return s;
}
std::vector<float>& FringeScratch() {
    static std::vector<float> s(size_t(kVectorMaxVertices) * 2);
    return s;
}

void Put(void* out, int32_t i, bool textured, float x, float y, float u, float vv, uint32_t colour, float z) {
    if (textured)
        static_cast<VertexTextured*>(out)[i] = {u, vv, colour, x, y, z};
    else
        static_cast<VertexUntextured*>(out)[i] = {x, y, z, colour};
}

// Whether a triangle list (fill or line) and its fringe fit the scratch
// buffers. A fill of more vertices than they hold, or a fringe (drawn with
// anti-aliasing) of more offsets, is said on the console and skips what is
// left of its geometry record: nothing of it is drawn, nor the line of a
// skipped fill. A line's vertices are cut to the buffer without a word (its
// 16-bit triangle indices never reach past it).
bool PartFits(const std::vector<float>& vertices, const std::vector<float>& offsets, bool fringe, bool line) {
    if (!line && vertices.size() / 2 > size_t(kVectorMaxVertices)) {
        g_DebugConsole->Output("SWF subshape has too many verts!!\n");
        return false;
    }
    if (fringe && offsets.size() / 2 > size_t(kVectorMaxVertices)) {
        g_DebugConsole->Output("SWF subshape has too many aa verts!!\n");
        return false;
    }
    return true;
}

// One triangle list (fill or line) with its fringe; PartFits has said yes.
void EmitPart(const std::vector<float>& vertices, const std::vector<uint16_t>& triangles,
              const std::vector<uint16_t>& edges, const std::vector<float>& offsets, const VectorMatrix& m,
              const FillTexture& t, uint32_t colour, uint32_t fringe_colour, float fringe_scale,
              bool fringe) {
    const size_t count = std::min(vertices.size() / 2, size_t(kVectorMaxVertices));
    if (triangles.empty()) return;
    std::vector<float>& p = Scratch();
    for (size_t i = 0; i < count; ++i)
        m.Apply(vertices[i * 2], vertices[i * 2 + 1], &p[i * 2], &p[i * 2 + 1]);
    const float z = GR_GetDepth();
    const int32_t format = t.textured ? kFormatTextured : kFormatUntextured;
    const auto uv = [&](size_t i, float* u, float* v) {
        t.map.Apply(vertices[i * 2], vertices[i * 2 + 1], u, v);
    };
    const size_t per_piece = size_t(GR_Batch_MaxVertices() / 3);
    const size_t total = triangles.size() / 3;
    for (size_t first = 0; first < total; first += per_piece) {
        const size_t n = std::min(per_piece, total - first);
        void* out = GR_Vertex_Alloc(kPrimTriangleList, t.native, format, int32_t(n * 3));
        for (size_t k = 0; k < n * 3; ++k) {
            const size_t i = triangles[first * 3 + k];
            float u = 0, v = 0;
            if (t.textured) uv(i, &u, &v);
            Put(out, int32_t(k), t.textured, p[i * 2], p[i * 2 + 1], u, v, colour, z);
        }
    }
    if (!fringe || edges.empty()) return;
    const size_t fringe_count = offsets.size() / 2;
    std::vector<float>& f = FringeScratch();
    for (size_t i = 0; i < std::min(fringe_count, count); ++i) {
        const float ox = offsets[i * 2] * fringe_scale, oy = offsets[i * 2 + 1] * fringe_scale;
        f[i * 2] = p[i * 2] + m.a * ox + m.c * oy;
        f[i * 2 + 1] = p[i * 2 + 1] + m.b * ox + m.d * oy;
    }
    const size_t per_quads = size_t(GR_Batch_MaxVertices() / 6);
    const size_t quads = edges.size() / 2;
    for (size_t first = 0; first < quads; first += per_quads) {
        const size_t n = std::min(per_quads, quads - first);
        void* out = GR_Vertex_Alloc(kPrimTriangleList, t.native, format, int32_t(n * 6));
        for (size_t q = 0; q < n; ++q) {
            const size_t a = edges[(first + q) * 2], b = edges[(first + q) * 2 + 1];
            float ua = 0, va = 0, ub = 0, vb = 0;
            if (t.textured) uv(a, &ua, &va), uv(b, &ub, &vb);
            const int32_t k = int32_t(q * 6);
            Put(out, k + 0, t.textured, p[a * 2], p[a * 2 + 1], ua, va, colour, z);
            Put(out, k + 1, t.textured, p[b * 2], p[b * 2 + 1], ub, vb, colour, z);
            Put(out, k + 2, t.textured, f[b * 2], f[b * 2 + 1], ub, vb, fringe_colour, z);
            Put(out, k + 3, t.textured, f[b * 2], f[b * 2 + 1], ub, vb, fringe_colour, z);
            Put(out, k + 4, t.textured, f[a * 2], f[a * 2 + 1], ua, va, fringe_colour, z);
            Put(out, k + 5, t.textured, p[a * 2], p[a * 2 + 1], ua, va, colour, z);
        }
    }
}

// Half the larger on-screen length, in pixels, of the unit vectors of the
// placed shape's space.
float FringeScale(const VectorMatrix& m) {
    Matrix4 wvp;
    GR_GetMatrix(kMatrixWorldViewProjection, &wvp);
    int32_t vx = 0, vy = 0, vw = 0, vh = 0;
    GR_D3D_GetViewport(&vx, &vy, &vw, &vh);
    const auto screen = [&](float x, float y, float* sx, float* sy) {
        float z = 0;
        Matrix_TransformPoint(wvp, &x, &y, &z);
        *sx = x * float(vw) * 0.5f, *sy = y * float(vh) * 0.5f;
    };
    float x0, y0, x1, y1, x2, y2;
    screen(m.tx, m.ty, &x0, &y0);
    screen(m.tx + m.a, m.ty + m.b, &x1, &y1);
    screen(m.tx + m.c, m.ty + m.d, &x2, &y2);
    const float s = 0.5f * std::max(std::hypot(x1 - x0, y1 - y0), std::hypot(x2 - x0, y2 - y0));
    return (s > 0.0f ? 1.0f / s : 1.0f) * g_DrawSwitches.vector_antialias_level;
}

void DrawPlaced(const VectorSprite& v, const std::vector<TPageEntry*>& pages, const Placed& o,
                bool antialias) {
    if (o.shape == nullptr || o.shape->kind != 1) return;
    const float fringe_scale = antialias ? FringeScale(o.matrix) : 0.0f;
    for (const VectorSubshape& sub : o.shape->subshapes) {
        for (const VectorGeometry& g : sub.geometry) {
            if (g.fill_style >= 0 && !g.fill_triangles.empty()) {
                if (!PartFits(g.fill_vertices, g.fill_fringe_offsets, antialias, false)) continue;
                const VectorFillStyle& style = sub.fills[size_t(g.fill_style)];
                FillTexture t;
                if (ChooseFill(v, pages, style, &t)) {
                    const uint32_t base = style.type == 1 || !t.textured ? style.colour : 0xFFFFFFFFu;
                    EmitPart(g.fill_vertices, g.fill_triangles, g.fill_fringe_edges, g.fill_fringe_offsets,
                             o.matrix, t, Apply(o.tint, base, false), Apply(o.tint, base, true), fringe_scale,
                             antialias);
                }
            }
            if (g.line_style >= 0 && !g.line_triangles.empty() &&
                PartFits(g.line_vertices, g.line_fringe_offsets, antialias, true)) {
                const uint32_t line = sub.line_colours[size_t(g.line_style)];
                EmitPart(g.line_vertices, g.line_triangles, g.line_fringe_edges, g.line_fringe_offsets,
                         o.matrix, FillTexture{}, Apply(o.tint, line, false), Apply(o.tint, line, true),
                         fringe_scale, antialias);
            }
        }
    }
}

// The shape drawn into the stencil only, counting up (or down).
void DrawIntoStencil(const VectorSprite& v, const std::vector<TPageEntry*>& pages, const Placed& o,
                     uint32_t operation, uint32_t colour_write, uint32_t z_write) {
    GPUState_SetRenderState(kRsStencilEnable, 1);
    GPUState_SetRenderState(kRsStencilFunc, kCmpAlways);
    GPUState_SetRenderState(kRsStencilPass, operation);
    GPUState_SetRenderState(kRsColourWrite, 0);
    GPUState_SetRenderState(kRsZWrite, 0);
    DrawPlaced(v, pages, o, false);
    GPUState_SetRenderState(kRsColourWrite, colour_write);
    GPUState_SetRenderState(kRsZWrite, z_write);
}

// The stencil test that confines drawing to where every layer on the stack
// overlaps; off with an empty stack.
void ConfineTo(size_t layers) {
    GPUState_SetRenderState(kRsStencilRef, uint32_t(layers));
    GPUState_SetRenderState(kRsStencilFunc, kCmpEqual);
    GPUState_SetRenderState(kRsStencilPass, kStencilKeep);
    GPUState_SetRenderState(kRsStencilEnable, layers > 0 ? 1 : 0);
}

// Removes the layers that clip below `depth`, then draws the object: as a
// new clip layer when it has a clip depth, else normally.
void PlaceObject(const VectorSprite& v, const std::vector<TPageEntry*>& pages, std::vector<Placed>* stack,
                 const Placed& o, const SavedStates& saved, bool antialias) {
    for (size_t i = 0; i < stack->size();) {
        if ((*stack)[i].clip_depth < o.depth) {
            DrawIntoStencil(v, pages, (*stack)[i], kStencilDecrement, saved.colour_write, saved.z_write);
            stack->erase(stack->begin() + std::ptrdiff_t(i));
            ConfineTo(stack->size());
        } else {
            ++i;
        }
    }
    if (o.clip_depth > 0) {
        if (stack->size() >= size_t(kVectorClipStackSize)) return;
        stack->push_back(o);
        DrawIntoStencil(v, pages, o, kStencilIncrement, saved.colour_write, saved.z_write);
        ConfineTo(stack->size());
        return;
    }
    if (stack->empty()) GPUState_SetRenderState(kRsStencilEnable, 0);
    DrawPlaced(v, pages, o, antialias);
}

void EndLayers(const VectorSprite& v, const std::vector<TPageEntry*>& pages, std::vector<Placed>* stack,
               const SavedStates& saved) {
    for (const Placed& layer : *stack)
        DrawIntoStencil(v, pages, layer, kStencilDecrement, saved.colour_write, saved.z_write);
    stack->clear();
}

// T(-origin / 0.05) x S(0.05 xscale, 0.05 yscale) x R(angle) x T(x, y).
VectorMatrix FrameMatrix(float origin_x, float origin_y, float x, float y, float xscale, float yscale,
                         float angle) {
    VectorMatrix m;
    m.tx = -origin_x / kVectorScale, m.ty = -origin_y / kVectorScale;
    VectorMatrix scale;
    scale.a = kVectorScale * xscale, scale.d = kVectorScale * yscale;
    Matrix4 r;
    Matrix_BuildRotationZ(&r, angle);
    VectorMatrix rotate;
    rotate.a = r.m[0], rotate.c = r.m[4], rotate.b = r.m[1], rotate.d = r.m[5];
    VectorMatrix place;
    place.tx = x, place.ty = y;
    return m.Then(scale).Then(rotate).Then(place);
}

// The clip stack of draw_shape: copies of the shapes, which may outlive
// their sprite's draw.
struct ScriptLayer {
    VectorShape shape;
    VectorMatrix matrix;
    int32_t depth = 0, clip_depth = 0;
};
std::vector<ScriptLayer>& ScriptStack() {
    static std::vector<ScriptLayer> stack;
    return stack;
}

} // namespace

void VectorSprite_DrawFrame(const VectorSprite& v, int32_t frame, float origin_x, float origin_y, float x,
                            float y, float xscale, float yscale, float angle,
                            const VectorDrawColours& colours) {
    if (v.shapes.empty() || v.frames.empty()) return;
    const std::vector<TPageEntry*>& pages = v.pages;
    const SavedStates saved;
    const int32_t n = int32_t(v.frames.size());
    frame %= n;
    if (frame < 0) frame += n;
    const VectorMatrix m = FrameMatrix(origin_x, origin_y, x, y, xscale, yscale, angle);
    const bool antialias = g_DrawSwitches.vector_antialias;
    std::vector<Placed> stack;
    for (const VectorObject& object : v.frames[size_t(frame)].objects) {
        Placed o;
        o.shape = object.visible ? &v.shapes[size_t(object.shape)] : nullptr;
        o.matrix = object.transform.Then(m);
        std::copy(std::begin(object.multiply), std::end(object.multiply), o.tint.multiply);
        std::copy(std::begin(object.add), std::end(object.add), o.tint.add);
        o.tint.colour = colours.colour;
        o.tint.alpha = colours.alpha;
        o.depth = object.depth;
        o.clip_depth = object.clip_depth;
        PlaceObject(v, pages, &stack, o, saved, antialias);
    }
    EndLayers(v, pages, &stack, saved);
}

void VectorSprite_DrawShape(const VectorSprite& v, int32_t shape_id, int32_t depth, int32_t clip_depth,
                            float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                            uint32_t colour2, float alpha) {
    const std::vector<TPageEntry*>& pages = v.pages;
    const SavedStates saved;
    std::vector<ScriptLayer>& script = ScriptStack();
    std::vector<Placed> stack;
    for (const ScriptLayer& layer : script)
        stack.push_back({&layer.shape, layer.matrix, Tint{}, layer.depth, layer.clip_depth});
    if (shape_id == -1) {
        EndLayers(v, pages, &stack, saved);
        script.clear();
        return;
    }
    const VectorShape* shape = v.FindShape(shape_id);
    if (shape == nullptr) return;
    Placed o;
    o.shape = shape;
    o.matrix = FrameMatrix(0, 0, x, y, xscale, yscale, angle);
    for (int k = 0; k < 3; ++k)
        o.tint.add[k] = int32_t((colour2 >> (8 * k)) & 0xFF);
    o.tint.colour = colour;
    o.tint.alpha = alpha;
    o.depth = depth;
    o.clip_depth = clip_depth;
    if (!stack.empty()) ConfineTo(stack.size());
    PlaceObject(v, pages, &stack, o, saved, g_DrawSwitches.vector_antialias);
    // The script stack follows what remains on the stack (the new layer
    // last, copied so that it outlives the sprite).
    std::vector<ScriptLayer> kept;
    for (const Placed& p : stack) {
        if (p.shape == shape) {
            kept.push_back({*shape, o.matrix, depth, clip_depth});
            continue;
        }
        for (const ScriptLayer& layer : script)
            if (&layer.shape == p.shape) kept.push_back(layer);
    }
    script = std::move(kept);
}

void VectorSprite_ForgetClipStack() {
    ScriptStack().clear();
}

bool VectorSprite_PointInShape(const VectorSprite& v, int32_t shape_id, float x, float y, float angle,
                               float xscale, float yscale, float px, float py) {
    const VectorShape* shape = v.FindShape(shape_id);
    if (shape == nullptr || shape->kind != 1) return false;
    const VectorMatrix m = FrameMatrix(0, 0, x, y, xscale, yscale, angle);
    std::vector<float>& p = Scratch();
    for (const VectorSubshape& sub : shape->subshapes) {
        for (const VectorGeometry& g : sub.geometry) {
            const size_t count = g.fill_vertices.size() / 2;
            if (g.fill_style < 0 || g.fill_triangles.empty() || count > size_t(kVectorMaxVertices)) continue;
            for (size_t i = 0; i < count; ++i)
                m.Apply(g.fill_vertices[i * 2], g.fill_vertices[i * 2 + 1], &p[i * 2], &p[i * 2 + 1]);
            const auto at = [&](size_t i) { return GeometryPoint{p[i * 2], p[i * 2 + 1]}; };
            for (size_t t = 0; t + 2 < g.fill_triangles.size(); t += 3) {
                if (Collision_PointInTriangle({px, py}, at(g.fill_triangles[t]), at(g.fill_triangles[t + 1]),
                                              at(g.fill_triangles[t + 2])))
                    return true;
            }
        }
    }
    return false;
}
