/*
 * Draws library geometry, given in metres, as lines, triangles and ellipses in pixels.
 * PhysicsDebug_DrawWorld sets the draw flags and lets b2World::DebugDraw call back into the
 * CPhysicsDebugRender overrides, which divide by the world scale. PhysicsBody_DebugDraw instead
 * walks one body's own fixture and joint lists and multiplies by the caller's factor. The
 * overrides set a draw colour and leave it set, while the single-body path uses whatever colour is
 * current.
 */
#include "engine/physics/debug_draw/physics_debug_render.h"

#include <cmath>

#include "engine/gfx/base/colour.h"
#include "engine/gfx/base/draw_state.h"
#include "engine/gfx/draw/primitives.h"

namespace {

int32_t Channel(float component) {
    const float v = std::trunc(component * 256.0f);
    // Converting a float outside the int32 range is undefined, so such values give 0. The negated
    // test also catches NaN, for which both comparisons are false. In range, 0.5 gives 128 and 0.9
    // gives 230; the mask wraps larger values instead of clamping them.
    if (!(v > -2147483648.0f && v < 2147483648.0f)) return 0;
    return int32_t(v) & 0xFF;
}

// Engine colours of the centre-of-mass axes.
constexpr uint32_t kAxisXColour = 0x0000FF;
// Red is the low byte and blue the third, so the constant above is red and this one blue.
constexpr uint32_t kAxisYColour = 0xFF0000;
// In metres, so the length on screen follows the scale: 4 pixels at 0.1 metres per pixel.
constexpr float kAxisLength = 0.4f;
// Half size of the revolute joint's cross, in pixels.
constexpr float kCrossHalf = 2.0f;

} // namespace

// The alpha of the library colour is not used.
uint32_t PhysicsDebug_Colour(const b2Color& colour) {
    return GR_MakeColour(Channel(colour.r), Channel(colour.g), Channel(colour.b));
}

uint32_t PhysicsDebug_LibraryFlags(int32_t script_flags) {
    // The bits are mapped one by one because the two sets differ: script flag 8 means bounding
    // boxes, while the library's bit of value 8 means pairs. A script value of 65 gives shapes and
    // pairs.
    uint32_t flags = 0;
    if (script_flags & kPhysicsDebugShapes) flags |= b2Draw::e_shapeBit;
    if (script_flags & kPhysicsDebugJoints) flags |= b2Draw::e_jointBit;
    if (script_flags & kPhysicsDebugCentresOfMass) flags |= b2Draw::e_centerOfMassBit;
    if (script_flags & kPhysicsDebugBoundingBoxes) flags |= b2Draw::e_aabbBit;
    if (script_flags & kPhysicsDebugCollisionPairs) flags |= b2Draw::e_pairBit;
    return flags;
}

void CPhysicsDebugRender::DrawPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) {
    GR_Draw_SetColour(PhysicsDebug_Colour(colour));
    for (int32 i = 0; i < count; ++i) {
        const b2Vec2& a = vertices[i];
        // The modulo closes the outline: with 4 vertices the last edge runs from 3 to 0. A count
        // of 0 never gets here, so there is no division by zero.
        const b2Vec2& b = vertices[(i + 1) % count];
        GR_Draw_Line(Pixels(a.x), Pixels(a.y), Pixels(b.x), Pixels(b.y));
    }
}

void CPhysicsDebugRender::DrawSolidPolygon(const b2Vec2* vertices, int32 count, const b2Color& colour) {
    GR_Draw_SetColour(PhysicsDebug_Colour(colour));
    // A fan from vertex 0 fills the shape because library polygons are convex. Five vertices give
    // (0,1,2), (0,2,3) and (0,3,4).
    for (int32 i = 1; i + 1 < count; ++i) {
        GR_Draw_Triangle(Pixels(vertices[0].x), Pixels(vertices[0].y), Pixels(vertices[i].x),
                         Pixels(vertices[i].y), Pixels(vertices[i + 1].x), Pixels(vertices[i + 1].y), false);
    }
}

void CPhysicsDebugRender::DrawCircle(const b2Vec2& centre, float radius, const b2Color& colour) {
    GR_Draw_SetColour(PhysicsDebug_Colour(colour));
    // The ellipse is given by its bounding box. Centre (5, 3) and radius 1 at scale 0.1 span (40,
    // 20) to (60, 40); the final true asks for an outline.
    GR_Draw_Ellipse(Pixels(centre.x - radius), Pixels(centre.y - radius), Pixels(centre.x + radius),
                    Pixels(centre.y + radius), true);
}

void CPhysicsDebugRender::DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2&,
                                          const b2Color& colour) {
    GR_Draw_SetColour(PhysicsDebug_Colour(colour));
    GR_Draw_Ellipse(Pixels(centre.x - radius), Pixels(centre.y - radius), Pixels(centre.x + radius),
                    Pixels(centre.y + radius), false);
}

void CPhysicsDebugRender::DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& colour) {
    GR_Draw_SetColour(PhysicsDebug_Colour(colour));
    GR_Draw_Line(Pixels(p1.x), Pixels(p1.y), Pixels(p2.x), Pixels(p2.y));
}

void CPhysicsDebugRender::DrawTransform(const b2Transform& xf) {
    const b2Vec2 p = xf.p;
    // The rotation's axes are unit vectors, so multiplying by the length in metres gives the
    // offset of each end point.
    const b2Vec2 x_end = p + kAxisLength * xf.q.GetXAxis();
    const b2Vec2 y_end = p + kAxisLength * xf.q.GetYAxis();
    GR_Draw_SetColour(kAxisXColour);
    GR_Draw_Line(Pixels(p.x), Pixels(p.y), Pixels(x_end.x), Pixels(x_end.y));
    GR_Draw_SetColour(kAxisYColour);
    GR_Draw_Line(Pixels(p.x), Pixels(p.y), Pixels(y_end.x), Pixels(y_end.y));
}

void CPhysicsDebugRender::DrawPoint(const b2Vec2& p, float, const b2Color& colour) {
    GR_Draw_SetColour(PhysicsDebug_Colour(colour));
    GR_Draw_Point(Pixels(p.x), Pixels(p.y));
}

// This is not a b2Draw override, so b2World::DebugDraw does not reach it and the caller must
// invoke it. Centres and colours run in parallel and both need count entries; the radius is shared
// and in metres.
void CPhysicsDebugRender::DrawParticles(const b2Vec2* centres, float radius,
                                        const PhysicsParticleColour* colours, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const b2Vec2& c = centres[i];
        GR_Draw_SetColour(GR_MakeColour(colours[i].r, colours[i].g, colours[i].b));
        GR_Draw_Ellipse(Pixels(c.x - radius), Pixels(c.y - radius), Pixels(c.x + radius),
                        Pixels(c.y + radius), true);
    }
}

// The drawer must already be registered with the world through SetDebugDraw, since DebugDraw takes
// no drawer and draws nothing without one.
void PhysicsDebug_DrawWorld(b2World* world, CPhysicsDebugRender* render, int32_t script_flags) {
    render->SetFlags(PhysicsDebug_LibraryFlags(script_flags));
    world->DebugDraw();
    // With no flags left, a DebugDraw call from elsewhere draws nothing through this drawer.
    render->SetFlags(0);
}

namespace {

// Here f multiplies metres into drawing units, the inverse of the division in Pixels: a factor of
// 10 matches a scale of 0.1.
void DrawFixture(const b2Fixture* fixture, const b2Transform& xf, float f) {
    const b2Shape* shape = fixture->GetShape();
    if (shape->GetType() == b2Shape::e_circle) {
        const float r = shape->m_radius;
        GR_Draw_Ellipse((xf.p.x - r) * f, (xf.p.y - r) * f, (xf.p.x + r) * f, (xf.p.y + r) * f, true);
    } else if (shape->GetType() == b2Shape::e_polygon) {
        const auto* polygon = static_cast<const b2PolygonShape*>(shape);
        for (int32 i = 0; i < polygon->m_count; ++i) {
            // Vertices are stored in body space; b2Mul rotates and moves them into the world
            // before scaling.
            const b2Vec2 a = b2Mul(xf, polygon->m_vertices[i]);
            const b2Vec2 b = b2Mul(xf, polygon->m_vertices[(i + 1) % polygon->m_count]);
            GR_Draw_Line(a.x * f, a.y * f, b.x * f, b.y * f);
        }
    }
}

void DrawJoint(b2Joint* joint, const b2Body* body, float f) {
    const b2Vec2 a = joint->GetAnchorA();
    const b2Vec2 b = joint->GetAnchorB();
    switch (joint->GetType()) {
    case e_revoluteJoint: {
        const float x = a.x * f, y = a.y * f;
        // The half size is added after scaling, so the cross keeps its size whatever the factor.
        GR_Draw_Line(x - kCrossHalf, y - kCrossHalf, x + kCrossHalf, y + kCrossHalf);
        GR_Draw_Line(x - kCrossHalf, y + kCrossHalf, x + kCrossHalf, y - kCrossHalf);
        break;
    }
    case e_prismaticJoint: {
        const b2Vec2 p = body->GetPosition();
        GR_Draw_Line(a.x * f, a.y * f, p.x * f, p.y * f);
        break;
    }
    case e_distanceJoint:
        GR_Draw_Line(a.x * f, a.y * f, b.x * f, b.y * f);
        break;
    case e_pulleyJoint: {
        const auto* pulley = static_cast<const b2PulleyJoint*>(joint);
        const b2Vec2 ga = pulley->GetGroundAnchorA();
        const b2Vec2 gb = pulley->GetGroundAnchorB();
        // A pulley sits in the joint lists of both its bodies, so each body draws only its own
        // side. The line between the ground anchors is drawn with either.
        const bool is_a = joint->GetBodyA() == body;
        const b2Vec2 anchor = is_a ? a : b;
        const b2Vec2 ground = is_a ? ga : gb;
        GR_Draw_Line(anchor.x * f, anchor.y * f, ground.x * f, ground.y * f);
        GR_Draw_Line(ga.x * f, ga.y * f, gb.x * f, gb.y * f);
        break;
    }
    default:
        break;
    }
}

} // namespace

void PhysicsBody_DebugDraw(const b2Body* body, float factor) {
    const b2Transform& xf = body->GetTransform();
    for (const b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext())
        DrawFixture(fixture, xf, factor);
    for (const b2JointEdge* edge = body->GetJointList(); edge != nullptr; edge = edge->next)
        DrawJoint(edge->joint, body, factor);
}
