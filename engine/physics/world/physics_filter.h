// Collision filtering with 32-bit words. Box2D's own filter carries 16-bit
// category and mask words; a fixture's 32-bit words live in its user data
// instead (category in the low half, mask in the high half) and the world's
// contact filter decides from them. The filter's 16-bit group is Box2D's.
#pragma once

#include <cstdint>

#include <box2d/box2d.h>

struct PhysicsFilterWords {
    uint32_t category = 0;
    uint32_t mask = 0;
};

PhysicsFilterWords PhysicsFilter_Get(const b2Fixture* fixture);
void PhysicsFilter_Set(b2Fixture* fixture, PhysicsFilterWords words);
// The user data that carries the words into a new fixture.
uintptr_t PhysicsFilter_Pack(PhysicsFilterWords words);

// Fixtures of one non-zero group collide when the group is positive and
// never when it is negative; otherwise each one's mask must take the other's
// category.
bool PhysicsFilter_ShouldCollide(const b2Fixture* a, const b2Fixture* b);

class PhysicsContactFilter : public b2ContactFilter {
  public:
    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override { return PhysicsFilter_ShouldCollide(a, b); }
};
