/*
 * Turns requests in pixels, degrees and engine colours into calls on a particle system, and reads
 * its per-particle arrays back for export and drawing. Creating single particles and deleting
 * regions keep nothing between calls: each builds a definition or shape on the stack and hands it
 * over. A group is built across several calls on one PhysicsParticleGroupBuilder: Begin fills the
 * definition, the shape calls set the outline, and End must come last because it reads what they
 * left. Both draw functions find the sprite frame first, then share DrawQuads, which selects the
 * particles and calls back for their corners and colours.
 */
#include "engine/physics/particles/particle_commands.h"

#include <algorithm>
#include <cmath>

#include "engine/core/value/x86_arith.h"
#include "engine/gfx/base/matrix4.h"
#include "engine/gfx/device/vertex_batch.h"
#include "engine/gfx/textures/texture_table.h"
#include "engine/gfx/view/matrices.h"
#include "engine/io/buffers/buffer.h"
#include "engine/physics/shapes/polygon_check.h"
#include "engine/sprites/sprite/sprite.h"
#include "engine/sprites/sprite/sprite_table.h"

namespace {

// b2PolygonShape keeps its vertices in a fixed array of this size, so every point list is cut to
// it before Set.
constexpr int32_t kMaxPolygonPoints = b2_maxPolygonVertices;

b2Transform At(float x, float y) {
    return b2Transform(b2Vec2(x, y), b2Rot(0.0f));
}

// Red lands in the lowest byte: r 255, g 128, b 0, a 255 gives 0xFF0080FF. The bytes are widened
// to unsigned before shifting, since a promoted signed int would overflow for alpha 128 and up.
uint32_t PackColour(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return uint32_t(r) | uint32_t(g) << 8 | uint32_t(b) << 16 | uint32_t(a) << 24;
}

// Flags of 0 share no bit with any mask, so they need their own test or plain particles would not
// be drawn. As category 0 matches everything, particles of category 0 cannot be selected alone.
bool Drawn(const PhysicsParticleSystem& system, int32_t i, uint32_t type_mask, int32_t category) {
    const uint32_t flags = system.Flags()[i];
    return (flags == 0 || (flags & type_mask) != 0) && (category == 0 || system.UserData()[i] == category);
}

// Borrowed pointers, looked up again for each draw call. Width and height are the quad's size
// before scaling; texture coordinates come from the entry instead.
struct FrameImage {
    const CSprite* sprite;
    const TPageEntry* entry;
    const GRTexture* texture;
    float width, height;
};

// Fills out only when it returns true, so callers must stop on false.
bool FindFrame(int32_t sprite_index, int32_t frame, FrameImage* out) {
    if (!Sprite_Exists(sprite_index)) return false;
    const CSprite* sprite = Sprite_Data(sprite_index);
    if (sprite == nullptr || sprite->frame_count <= 0) return false;
    const TPageEntry* entry = sprite->FramePage(sprite->WrapFrame(frame));
    if (entry == nullptr || !GR_Texture_Exists(entry->texture)) return false;
    out->sprite = sprite;
    out->entry = entry;
    out->texture = GR_Texture_Get(entry->texture);
    // A crop size of 0 counts as 1, so the quad keeps an area.
    out->width = float(entry->crop_width == 0 ? 1 : entry->crop_width);
    out->height = float(entry->crop_height == 0 ? 1 : entry->crop_height);
    return true;
}

// Writes the drawn particles as two triangles each, corners given by
// `corners` (top-left, top-right, bottom-right, bottom-left) and colour by
// `colour`, in reservations the batch can hold.
template <typename Corners, typename Colour>
void DrawQuads(const PhysicsParticleSystem& system, uint32_t type_mask, int32_t category,
               const FrameImage& image, Corners corners, Colour colour) {
    // Matching indices are gathered first, so each reservation's vertex count is known beforehand
    // and nothing is reserved when none match.
    std::vector<int32_t> drawn;
    for (int32_t i = 0; i < system.ParticleCount(); ++i)
        if (Drawn(system, i, type_mask, category)) drawn.push_back(i);
    if (drawn.empty()) return;
    const TPageEntry& e = *image.entry;
    const float u0 = float(e.x) * image.texture->texel_width, v0 = float(e.y) * image.texture->texel_height;
    const float u1 = float(e.x + e.width) * image.texture->texel_width;
    const float v1 = float(e.y + e.height) * image.texture->texel_height;
    const float us[4] = {u0, u1, u1, u0}, vs[4] = {v0, v0, v1, v1};
    // Two triangles sharing the diagonal from top-left to bottom-right, as indices into us, vs and
    // the corners.
    static constexpr int kOrder[6] = {0, 1, 2, 2, 3, 0};
    const float z = GR_GetDepth();
    // Rounds down to whole particles so that no quad is split between reservations: a limit of 100
    // vertices gives 16 particles, or 96 vertices. Forty particles then go out as 16, 16 and 8.
    const size_t per_piece = size_t(GR_Batch_MaxVertices() / 6);
    for (size_t start = 0; start < drawn.size(); start += per_piece) {
        const size_t n = std::min(per_piece, drawn.size() - start);
        VertexTextured* v =
            GR_Vertex_AllocAs<VertexTextured>(kPrimTriangleList, image.texture->native, int32_t(n * 6));
        for (size_t k = 0; k < n; ++k) {
            const int32_t i = drawn[start + k];
            b2Vec2 c[4];
            corners(i, c);
            const uint32_t rgba = colour(i);
            for (int j = 0; j < 6; ++j) {
                const int corner = kOrder[j];
                *v++ = {us[corner], vs[corner], rgba, c[corner].x, c[corner].y, z};
            }
        }
    }
}

} // namespace

PhysicsParticleColour Particles_Colour(int32_t colour, double alpha) {
    PhysicsParticleColour c;
    c.r = uint8_t(colour & 0xFF);
    c.g = uint8_t((colour >> 8) & 0xFF);
    c.b = uint8_t((colour >> 16) & 0xFF);
    // Alpha wraps here instead of being clamped: 0.5 gives 127, 1 gives 255, and 2 gives 510,
    // whose low byte is 254.
    c.a = uint8_t(X86_DoubleToInt32(alpha * 255.0) & 0xFF);
    return c;
}

int32_t Particles_Create(PhysicsParticleSystem& system, float scale, uint32_t flags, float x, float y,
                         float x_speed, float y_speed, int32_t colour, double alpha, int32_t category) {
    PhysicsParticleDef def;
    def.flags = flags;
    def.position.Set(x * scale, y * scale);
    def.velocity.Set(x_speed * scale, y_speed * scale);
    def.colour = Particles_Colour(colour, alpha);
    // The category travels as user data, which is where Drawn and Particles_SetCategoryFlags look
    // for it.
    def.user_data = category;
    return system.CreateParticle(def);
}

void Particles_DeleteRegionBox(PhysicsParticleSystem& system, float scale, float x, float y, float half_width,
                               float half_height) {
    b2PolygonShape box;
    // SetAsBox takes half extents, so a half width of 10 covers 20 pixels centred on x.
    box.SetAsBox(half_width * scale, half_height * scale);
    system.DestroyParticlesInShape(box, At(x * scale, y * scale));
}

void Particles_DeleteRegionCircle(PhysicsParticleSystem& system, float scale, float x, float y,
                                  float radius) {
    b2CircleShape circle;
    circle.m_radius = radius * scale;
    system.DestroyParticlesInShape(circle, At(x * scale, y * scale));
}

void Particles_DeleteRegionPoly(PhysicsParticleSystem& system, float scale, const std::vector<float>& xy) {
    std::vector<b2Vec2> points;
    // An unpaired last value is ignored: 7 floats make 3 points.
    for (size_t i = 0; i + 1 < xy.size() && points.size() < size_t(kMaxPolygonPoints); i += 2)
        points.emplace_back(xy[i] * scale, xy[i + 1] * scale);
    // Must precede Set, which asserts on degenerate point lists.
    if (!Physics_PolygonIsSolid(points)) return;
    b2PolygonShape polygon;
    polygon.Set(points.data(), int32(points.size()));
    // The points are already world positions, so the transform adds nothing.
    system.DestroyParticlesInShape(polygon, At(0.0f, 0.0f));
}

void Particles_SetCategoryFlags(PhysicsParticleSystem& system, int32_t category, uint32_t flags) {
    for (int32_t i = 0; i < system.ParticleCount(); ++i)
        if (category == 0 || system.UserData()[i] == category) system.SetFlags(i, flags);
}

// ---- Groups ------------------------------------------------------------------

void PhysicsParticleGroupBuilder::Begin(float scale, uint32_t flags, uint32_t group_flags, float x, float y,
                                        float angle_degrees, float x_speed, float y_speed,
                                        float angular_speed_degrees, int32_t colour, double alpha,
                                        float strength, int32_t category) {
    // Begin touches only def_; an outline left by the previous group stays in force until a shape
    // call replaces it.
    def_.flags = flags;
    def_.group_flags = group_flags;
    def_.position.Set(x * scale, y * scale);
    // The sign is turned: 90 degrees becomes about -1.571 radians.
    def_.angle = -angle_degrees * kDegreesToRadians;
    def_.linear_velocity.Set(x_speed * scale, y_speed * scale);
    def_.angular_velocity = angular_speed_degrees * kDegreesToRadians;
    def_.colour = Particles_Colour(colour, alpha);
    def_.strength = strength;
    def_.destroy_automatically = true;
    def_.user_data = category;
}

void PhysicsParticleGroupBuilder::Circle(float scale, float radius) {
    shape_ = Shape::kCircle;
    // The circle stays centred on the group's origin; def_.position places it in the world.
    circle_.m_p.SetZero();
    circle_.m_radius = std::fabs(radius * scale);
}

void PhysicsParticleGroupBuilder::Box(float scale, float half_width, float half_height) {
    // A zero extent would flatten the box into a line, which End would reject as a shape.
    const float hx = (half_width == 0.0f ? 1.0f : half_width) * scale;
    const float hy = (half_height == 0.0f ? 1.0f : half_height) * scale;
    shape_ = Shape::kPolygon;
    // Stored as points like any polygon, so End handles both alike and a later AddPoint appends to
    // these four corners.
    points_ = {b2Vec2(-hx, -hy), b2Vec2(hx, -hy), b2Vec2(hx, hy), b2Vec2(-hx, hy)};
}

void PhysicsParticleGroupBuilder::Polygon() {
    shape_ = Shape::kPolygon;
    // The builder outlives each group, so old points would otherwise join the new polygon.
    points_.clear();
}

void PhysicsParticleGroupBuilder::AddPoint(float scale, float x, float y) {
    if (shape_ == Shape::kPolygon && points_.size() < size_t(kMaxPolygonPoints))
        points_.emplace_back(x * scale, y * scale);
}

int32_t PhysicsParticleGroupBuilder::End(PhysicsParticleSystem& system) {
    // The shape pointer is set on a copy, so def_ never keeps a pointer into the builder.
    PhysicsParticleGroupDef def = def_;
    // Stays null when no shape was chosen or the points are not solid; the group is still
    // requested.
    def.shape = nullptr;
    if (shape_ == Shape::kCircle) {
        def.shape = &circle_;
    } else if (shape_ == Shape::kPolygon && Physics_PolygonIsSolid(points_)) {
        polygon_.Set(points_.data(), int32(points_.size()));
        // Set builds a convex hull, which may reorder or drop points. The hull is kept for the
        // next group: a square with a fifth point inside comes back as 4 points.
        points_.assign(polygon_.m_vertices, polygon_.m_vertices + polygon_.m_count);
        def.shape = &polygon_;
    }
    return system.AddGroupSlot(system.CreateParticleGroup(def));
}

// ---- Export and drawing ----------------------------------------------------------

void Particles_Write(const PhysicsParticleSystem& system, float scale, IBuffer* buffer, int32_t data_flags,
                     int32_t first, int32_t end) {
    const int32_t count = system.ParticleCount();
    // With first equal to count even an empty range is refused, so an empty system writes nothing.
    if (first < 0 || first >= count || end < first || end > count) return;
    for (int32_t i = first; i < end; ++i) {
        // Fields follow this fixed order whatever the flags. All five take 28 bytes of values per
        // particle; position and colour alone take 12.
        if (data_flags & kParticleDataFlags)
            buffer->Write(kBufferU32, RValue::Real(double(system.Flags()[i])));
        if (data_flags & kParticleDataPosition) {
            buffer->Write(kBufferF32, RValue::Real(double(system.Positions()[i].x / scale)));
            buffer->Write(kBufferF32, RValue::Real(double(system.Positions()[i].y / scale)));
        }
        if (data_flags & kParticleDataVelocity) {
            buffer->Write(kBufferF32, RValue::Real(double(system.Velocities()[i].x / scale)));
            buffer->Write(kBufferF32, RValue::Real(double(system.Velocities()[i].y / scale)));
        }
        if (data_flags & kParticleDataColour) {
            const PhysicsParticleColour& c = system.Colours()[i];
            // Red and blue sit the other way round from PackColour: opaque red is 0xFFFF0000 here.
            // A double holds any such value exactly.
            const uint32_t argb =
                uint32_t(c.a) << 24 | uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | uint32_t(c.b);
            buffer->Write(kBufferU32, RValue::Real(double(argb)));
        }
        if (data_flags & kParticleDataCategory)
            buffer->Write(kBufferS32, RValue::Real(double(system.UserData()[i])));
    }
}

void Particles_DrawSprites(const PhysicsParticleSystem& system, float scale, uint32_t type_mask,
                           int32_t category, int32_t sprite, int32_t frame) {
    FrameImage image;
    if (!FindFrame(sprite, frame, &image)) return;
    // Distance from the sprite's origin to the frame's cropped corner, so the origin lands on the
    // particle.
    const float dx = float(image.entry->x_offset - image.sprite->origin_x);
    const float dy = float(image.entry->y_offset - image.sprite->origin_y);
    DrawQuads(
        system, type_mask, category, image,
        [&](int32_t i, b2Vec2* c) {
            const float left = system.Positions()[i].x / scale + dx;
            const float top = system.Positions()[i].y / scale + dy;
            c[0].Set(left, top);
            c[1].Set(left + image.width, top);
            c[2].Set(left + image.width, top + image.height);
            c[3].Set(left, top + image.height);
        },
        [&](int32_t i) {
            const PhysicsParticleColour& p = system.Colours()[i];
            return PackColour(p.r, p.g, p.b, p.a);
        });
}

void Particles_DrawSpritesExt(const PhysicsParticleSystem& system, float scale, uint32_t type_mask,
                              int32_t category, int32_t sprite, int32_t frame, float x_scale, float y_scale,
                              float angle_degrees, int32_t colour, double alpha) {
    FrameImage image;
    if (!FindFrame(sprite, frame, &image)) return;
    // Offsets are measured from the sprite's origin, making it the pivot for both scaling and
    // turning.
    const float left = float(image.entry->x_offset - image.sprite->origin_x) * x_scale;
    const float top = float(image.entry->y_offset - image.sprite->origin_y) * y_scale;
    const float right = left + image.width * x_scale, bottom = top + image.height * y_scale;
    // Scaled and turned once for all particles; each then only adds its own position.
    b2Vec2 local[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    const float a = angle_degrees * kDegreesToRadians;
    // Below 0.001 radians, about 0.06 degrees, the corners stay unturned.
    if (std::fabs(a) >= 0.001f) {
        // With y pointing down, positive angles turn counter-clockwise on screen: at 90 degrees
        // the point (10, 0) moves to (0, -10).
        const float cs = std::cos(a), sn = std::sin(a);
        for (b2Vec2& p : local)
            p.Set(p.x * cs + p.y * sn, -p.x * sn + p.y * cs);
    }
    // Clamped, unlike Particles_Colour, so alpha 1.5 gives 255. NaN passes through clamp and is
    // replaced by 0 below, because converting it to an integer is undefined.
    const double a255 = std::clamp(alpha * 255.0, 0.0, 255.0);
    const uint32_t rgba = PackColour(uint8_t(colour & 0xFF), uint8_t((colour >> 8) & 0xFF),
                                     uint8_t((colour >> 16) & 0xFF), uint8_t(std::isnan(a255) ? 0.0 : a255));
    DrawQuads(
        system, type_mask, category, image,
        [&](int32_t i, b2Vec2* c) {
            const b2Vec2 at((1.0f / scale) * system.Positions()[i]);
            for (int k = 0; k < 4; ++k)
                c[k] = local[k] + at;
        },
        [&](int32_t) { return rgba; });
}
