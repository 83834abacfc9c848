/*
 * Turns the particles of a system into quads. ParticleSystem_Draw picks the direction and passes
 * an index range to DrawRange, which selects a picture for each particle, works out frame, angle
 * and size, and issues the draw. The depth functions serve a caller that starts at
 * ParticleSystem_MaxDepth, draws with ParticleSystem_DrawDepth and steps on with
 * ParticleSystem_NextDepthBelow. Particles and systems are only read here; ageing and movement
 * happen in the update code.
 */
#include "engine/particles/draw/particle_draw.h"

#include <cmath>

#include "engine/core/value/x86_arith.h"
#include "engine/gfx/base/colour.h"
#include "engine/gfx/device/gpu_state.h"
#include "engine/gfx/device/vertex_batch.h"
#include "engine/gfx/textures/texture_table.h"
#include "engine/gfx/textures/textured_quads.h"
#include "engine/gfx/view/matrices.h"
#include "engine/particles/draw/shape_images.h"
#include "engine/particles/system/particle_update.h"
#include "engine/particles/system/particles.h"
#include "engine/sprites/sprite/sprite.h"
#include "engine/sprites/sprite/sprite_table.h"

namespace {

constexpr float kDegreesToRadians = 3.14159265358979323846f / 180.0f;
// Doubles as the start value of the depth searches and their "none" answer; a system at this depth
// or lower is not found.
constexpr float kNoDepth = -1e9f;
constexpr int32_t kBlendNormal = 0;
constexpr int32_t kBlendAdditive = 1;

// Indexed by shape number, so the order is fixed: shape 8 must stay the flare, as the effects code
// counts on it.
const char* const kShapeImageNames[kParticleShapeCount] = {
    "pt_shape_pixel",     "pt_shape_disk",  "pt_shape_square", "pt_shape_line",  "pt_shape_star",
    "pt_shape_circle",    "pt_shape_ring",  "pt_shape_sphere", "pt_shape_flare", "pt_shape_spark",
    "pt_shape_explosion", "pt_shape_cloud", "pt_shape_smoke",  "pt_shape_snow"};

// The game data's shape images, looked up on first use within one draw (the
// embedded images change only with a new load of the game data).
class ShapeImages {
  public:
    // Failed lookups are remembered as null too, so a missing name is searched once per draw
    // rather than once per particle. The shape is not range-checked here; DrawRange does that
    // first.
    TPageEntry* Get(int32_t shape) {
        if (!m_looked[shape]) {
            m_looked[shape] = true;
            const EmbeddedImage* image = EmbeddedImage_Find(kShapeImageNames[shape], false);
            m_entries[shape] = image != nullptr ? image->entry : nullptr;
        }
        return m_entries[shape];
    }

  private:
    bool m_looked[kParticleShapeCount] = {};
    TPageEntry* m_entries[kParticleShapeCount] = {};
};

// Six vertices of a built-in shape texture around the truncated position.
void DrawShapeQuad(D3DTexture* texture, float x, float y, float xscale, float yscale, float angle_degrees,
                   uint32_t colour, float alpha) {
    VertexTextured* v = GR_Vertex_AllocAs<VertexTextured>(kPrimTriangleList, texture, 6);
    if (v == nullptr) return;
    const float px = float(X86_DoubleToInt32(x)), py = float(X86_DoubleToInt32(y));
    // The shape is 64 units wide and centred on the position: an xscale of 0.5 spans -16 to 16.
    const float l = -32.0f * xscale, r = 32.0f * xscale, t = -32.0f * yscale, b = 32.0f * yscale;
    // Two triangles sharing a diagonal: top left, top right, bottom right, then bottom right,
    // bottom left, top left. The texture coordinates below follow the same order.
    const float dx[6] = {l, r, r, r, l, l};
    const float dy[6] = {t, t, b, b, b, t};
    const float u[6] = {0, 1, 1, 1, 0, 0};
    const float w[6] = {0, 0, 1, 1, 1, 0};
    const uint32_t word = GR_ColourWithAlpha(colour, alpha);
    const float z = GR_GetDepth();
    const bool rotated = std::fabs(angle_degrees) >= 0.0001f;
    const float radians = angle_degrees * kDegreesToRadians;
    const float c = std::cos(radians), s = std::sin(radians);
    for (int i = 0; i < 6; ++i) {
        if (rotated) {
            // With y pointing down, these signs turn anticlockwise: at 90 degrees the offset (32,
            // 0) becomes (0, -32), straight up.
            v[i].x = px + c * dx[i] + s * dy[i];
            v[i].y = py - s * dx[i] + c * dy[i];
        } else {
            v[i].x = px + dx[i];
            v[i].y = py + dy[i];
        }
        v[i].z = z;
        v[i].u = u[i];
        v[i].v = w[i];
        v[i].colour = word;
    }
}

// Draws particles first .. last (inclusive, stepping by `step`).
void DrawRange(const ParticleSystem& system, int32_t first, int32_t last, int32_t step) {
    ShapeImages images;
    bool additive = false;
    // Testing for inequality lets one loop run both ways: five particles drawn backwards go from 4
    // to 0 and stop at -1.
    for (int32_t i = first; i != last + step; i += step) {
        const Particle& p = system.particles[size_t(i)];
        // Also keeps the stretched frame calculation below from dividing by zero.
        if (p.life <= 0) continue;
        const ParticleType* t = ParticleType_Get(p.type);
        if (t == nullptr) continue;

        // An existing sprite wins over the shape; a type whose sprite is gone falls back to its
        // shape.
        CSprite* sprite = Sprite_Exists(t->sprite) ? Sprite_Data(t->sprite) : nullptr;
        TPageEntry* image = nullptr;
        D3DTexture* texture = nullptr;
        if (sprite == nullptr) {
            // Leaves only the loop, so the blend mode is still restored at the end.
            if (t->shape < 0 || t->shape >= kParticleShapeCount) break;
            image = images.Get(t->shape);
            if (image == nullptr) {
                texture = GR_Texture_GetNative(Particle_ShapeTexture(t->shape));
                if (texture == nullptr) continue;
            }
        }
        int32_t frame = 0;
        if (sprite != nullptr) {
            if (sprite->frame_count <= 0) continue;
            // Stretching spreads the frames over the lifetime: with 8 frames, age 15 and life 30,
            // it adds 15 * 8 / 30 = 4. The multiplication must come first, as 8 / 30 is 0 in
            // integers. Without stretching the frame advances by one per unit of age.
            if (!t->animate)
                frame = p.image;
            else if (t->stretch)
                frame = p.image + p.age * sprite->frame_count / p.life;
            else
                frame = p.image + p.age;
        }

        float angle = p.angle + (t->orientation_relative ? p.direction : 0.0f);
        // The wiggle repeats every 16 steps, and the seed shifts its phase so that particles do
        // not swing in unison. The angle uses twice the seed to run apart from the size: age 5 and
        // seed 3 give 2.75 here and 2.0 for the size.
        angle += Particle_Triangle(float((p.age + 2 * p.seed) % 16) * 0.25f) * t->orientation_wiggle;
        const float size = p.size + Particle_Triangle(float((p.age + p.seed) % 16) * 0.25f) * t->size_wiggle;

        if (t->additive && !additive) {
            GR_SetBlendMode(kBlendAdditive);
            additive = true;
        } else if (!t->additive && additive) {
            GR_SetBlendMode(kBlendNormal);
            additive = false;
        }

        const float x = p.x + system.x, y = p.y + system.y;
        const float xscale = t->xscale * size, yscale = t->yscale * size;
        // Sprites and the built-in quads take the angle in degrees, the image call takes radians.
        // Its 32, 32 origin is the centre of a 64 by 64 image.
        if (sprite != nullptr)
            sprite->Draw(float(frame), x, y, xscale, yscale, angle, p.colour, p.alpha);
        else if (image != nullptr)
            GR_Texture_DrawTPE(image, 32.0f, 32.0f, x, y, xscale, yscale, angle * kDegreesToRadians, p.colour,
                               p.alpha);
        else
            DrawShapeQuad(texture, x, y, xscale, yscale, angle, p.colour, p.alpha);
    }
    GR_SetBlendMode(kBlendNormal);
}

} // namespace

void ParticleSystem_Draw(int32_t system) {
    const ParticleSystem* s = ParticleSystem_Get(system);
    if (s == nullptr) return;
    const int32_t count = int32_t(s->particles.size());
    // An empty system still resets the blend mode, so callers find the same state after every draw
    // of an existing system.
    if (count == 0) {
        GR_SetBlendMode(kBlendNormal);
        return;
    }
    if (s->old_to_new)
        DrawRange(*s, 0, count - 1, 1);
    else
        DrawRange(*s, count - 1, 0, -1);
}

void ParticleSystem_DrawIfAutomatic(int32_t system) {
    const ParticleSystem* s = ParticleSystem_Get(system);
    if (s != nullptr && s->automatic_draw) ParticleSystem_Draw(system);
}

void ParticleSystem_DrawDepth(float depth) {
    for (int32_t i = 0; i < ParticleSystem_SlotCount(); ++i) {
        const ParticleSystem* s = ParticleSystem_Get(i);
        // The tolerance absorbs rounding: depth 100.005 is drawn together with 100.
        if (s != nullptr && s->automatic_draw && std::fabs(depth - s->depth) < 0.01f) ParticleSystem_Draw(i);
    }
}

float ParticleSystem_MaxDepth() {
    float best = kNoDepth;
    for (int32_t i = 0; i < ParticleSystem_SlotCount(); ++i) {
        const ParticleSystem* s = ParticleSystem_Get(i);
        if (s != nullptr && s->automatic_draw && s->depth > best) best = s->depth;
    }
    return best;
}

// With systems at 100, 50, 50 and -10, a walk from the maximum visits 100, 50 and -10, then gets
// -1e9. The strict comparison is what makes it move on.
float ParticleSystem_NextDepthBelow(float depth) {
    float best = kNoDepth;
    for (int32_t i = 0; i < ParticleSystem_SlotCount(); ++i) {
        const ParticleSystem* s = ParticleSystem_Get(i);
        if (s != nullptr && s->automatic_draw && s->depth < depth && s->depth > best) best = s->depth;
    }
    return best;
}
