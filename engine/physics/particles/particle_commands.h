// What the particle builtins do to a world's particle system, in room units:
// lengths and speeds are pixels (times the world scale to become metres),
// angles degrees, colours engine colours (red in the low byte) with a
// separate alpha from 0 to 1.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/physics/particles/particle_system.h"

class IBuffer;

// The colour bytes of an engine colour with alpha x 255 (truncated, low byte).
PhysicsParticleColour Particles_Colour(int32_t colour, double alpha);

int32_t Particles_Create(PhysicsParticleSystem& system, float scale, uint32_t flags, float x, float y,
                         float x_speed, float y_speed, int32_t colour, double alpha, int32_t category);
void Particles_DeleteRegionBox(PhysicsParticleSystem& system, float scale, float x, float y, float half_width,
                               float half_height);
void Particles_DeleteRegionCircle(PhysicsParticleSystem& system, float scale, float x, float y, float radius);
// xy: x, y, x, y ... in pixels; the first min(n / 2, 8) points make the
// polygon. Points that make no polygon (fewer than 3, or all in a line)
// delete nothing.
void Particles_DeleteRegionPoly(PhysicsParticleSystem& system, float scale, const std::vector<float>& xy);
// Category 0: every particle.
void Particles_SetCategoryFlags(PhysicsParticleSystem& system, int32_t category, uint32_t flags);

// The group being built between begin and end. It lives as long as the world
// and keeps its values (shape included) from one group to the next.
class PhysicsParticleGroupBuilder {
  public:
    void Begin(float scale, uint32_t flags, uint32_t group_flags, float x, float y, float angle_degrees,
               float x_speed, float y_speed, float angular_speed_degrees, int32_t colour, double alpha,
               float strength, int32_t category);
    void Circle(float scale, float radius);
    // A half extent of 0 is taken as 1 before scaling.
    void Box(float scale, float half_width, float half_height);
    // An empty polygon.
    void Polygon();
    // Appended while the shape is a polygon of fewer than 8 points.
    void AddPoint(float scale, float x, float y);
    // Creates the group from the definition; its slot.
    int32_t End(PhysicsParticleSystem& system);
    const PhysicsParticleGroupDef& Definition() const { return def_; }

  private:
    enum class Shape { kNone, kCircle, kPolygon };
    PhysicsParticleGroupDef def_;
    Shape shape_ = Shape::kNone;
    b2CircleShape circle_;
    b2PolygonShape polygon_;
    std::vector<b2Vec2> points_;
};

// Data flags of the buffer export.
constexpr int32_t kParticleDataFlags = 1;
constexpr int32_t kParticleDataPosition = 2;
constexpr int32_t kParticleDataVelocity = 4;
constexpr int32_t kParticleDataColour = 8;
constexpr int32_t kParticleDataCategory = 16;

// Writes the selected values of particles first .. end - 1 at the buffer's
// position: flags u32, position and velocity / scale as pairs of f32, the
// colour as u32 (a << 24 | r << 16 | g << 8 | b), the category s32. Nothing
// unless 0 <= first < count and first <= end <= count.
void Particles_Write(const PhysicsParticleSystem& system, float scale, IBuffer* buffer, int32_t data_flags,
                     int32_t first, int32_t end);

// A particle is drawn when its flags are 0 or share a bit with the mask, and
// the category is 0 or its own. Each is one sprite frame rectangle at its
// position / scale: in its own colour (DrawSprites), or scaled, turned by
// the angle (degrees) and in the given colour (DrawSpritesExt). Nothing
// without the sprite, its frames or the frame's texture.
void Particles_DrawSprites(const PhysicsParticleSystem& system, float scale, uint32_t type_mask,
                           int32_t category, int32_t sprite, int32_t frame);
void Particles_DrawSpritesExt(const PhysicsParticleSystem& system, float scale, uint32_t type_mask,
                              int32_t category, int32_t sprite, int32_t frame, float x_scale, float y_scale,
                              float angle_degrees, int32_t colour, double alpha);
