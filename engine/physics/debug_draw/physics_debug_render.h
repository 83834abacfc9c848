// Debug drawing of a physics world with the engine's 2D primitives, in the
// current drawing context: the library walks the world through
// CPhysicsDebugRender; a single body draws its own fixtures and joints with
// PhysicsBody_DebugDraw. Lengths in metres become room pixels by dividing by
// the world scale. Setting a colour keeps the current draw alpha.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>

#include "engine/physics/particles/particle_system.h"

// Script flags of physics_world_draw_debug.
constexpr int32_t kPhysicsDebugShapes = 1;
constexpr int32_t kPhysicsDebugJoints = 2;
constexpr int32_t kPhysicsDebugCentresOfMass = 4;
constexpr int32_t kPhysicsDebugBoundingBoxes = 8;
constexpr int32_t kPhysicsDebugCollisionPairs = 64;

// A library colour as an engine colour: each channel trunc(component * 256)
// cut to its low byte, red in the low byte.
uint32_t PhysicsDebug_Colour(const b2Color& colour);
// The library's draw flags for the script flags (bits without a library
// counterpart are dropped).
uint32_t PhysicsDebug_LibraryFlags(int32_t script_flags);

class CPhysicsDebugRender : public b2Draw {
  public:
    // scale: the world's metres per pixel, read at each drawing.
    explicit CPhysicsDebugRender(const float* scale) : scale_(scale) {}

    void DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
    // Filled triangles (0, i, i + 1); nothing below 3 vertices.
    void DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) override;
    void DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour) override;
    // The axis is not drawn.
    void DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2& axis,
                         const b2Color& colour) override;
    void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) override;
    // A red x axis and a blue y axis, 0.4 m long.
    void DrawTransform(const b2Transform& xf) override;
    void DrawPoint(const b2Vec2& p, float size, const b2Color& colour) override;
    // Each particle an outline in its own colour.
    void DrawParticles(const b2Vec2* centres, float radius, const PhysicsParticleColour* colours,
                       int32_t count);

  private:
    float Pixels(float metres) const { return metres / *scale_; }
    const float* scale_;
};

// Draws the world with the script flags, then clears the drawer's flags.
void PhysicsDebug_DrawWorld(b2World* world, CPhysicsDebugRender* render, int32_t script_flags);

// One body's fixtures (circles around the body position, polygons; edges
// and chains not drawn) and joints (revolute: a cross of +-2 pixels at
// anchor A; prismatic: anchor A to the body; distance: anchor A to anchor B;
// pulley: this body's anchor to its ground anchor, then ground A to ground
// B), in the current draw colour, positions times factor.
void PhysicsBody_DebugDraw(const b2Body* body, float factor);
