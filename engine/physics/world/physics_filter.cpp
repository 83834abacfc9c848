/*
 * Packs a fixture's two filter words into its Box2D user data, reads them back and decides from
 * them whether two fixtures may collide.
 */
#include "engine/physics/world/physics_filter.h"

static_assert(sizeof(uintptr_t) >= 8, "both 32-bit words ride in the fixture's user data");

PhysicsFilterWords PhysicsFilter_Get(const b2Fixture* fixture) {
    const uint64_t packed = uint64_t(const_cast<b2Fixture*>(fixture)->GetUserData().pointer);
    return {uint32_t(packed & 0xFFFFFFFFu), uint32_t(packed >> 32)};
}

uintptr_t PhysicsFilter_Pack(PhysicsFilterWords words) {
    // The mask is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    return uintptr_t((uint64_t(words.mask) << 32) | words.category);
}

void PhysicsFilter_Set(b2Fixture* fixture, PhysicsFilterWords words) {
    fixture->GetUserData().pointer = PhysicsFilter_Pack(words);
    // Contacts of the fixture are looked at again in the next step.
    fixture->SetFilterData(fixture->GetFilterData());
}

bool PhysicsFilter_ShouldCollide(const b2Fixture* a, const b2Fixture* b) {
    const int16_t group_a = a->GetFilterData().groupIndex;
    const int16_t group_b = b->GetFilterData().groupIndex;
    if (group_a == group_b && group_a != 0) return group_a > 0;
    const PhysicsFilterWords wa = PhysicsFilter_Get(a);
    const PhysicsFilterWords wb = PhysicsFilter_Get(b);
    // Both sides must agree: category 1 with mask 4 meets category 4 with mask 1, but not category
    // 4 with mask 2.
    return (wa.mask & wb.category) != 0 && (wa.category & wb.mask) != 0;
}
