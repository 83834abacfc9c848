/*
 * Turns library contact callbacks into collision events in two phases. During the library's step
 * the listener hands contacts to the world's stack, which copies their manifolds. Afterwards
 * PhysicsContacts_RaiseCollisionEvents empties the stack and exposes each popped pair through
 * current_contact, which the point and normal queries read. No b2Contact is kept, because the
 * library owns it and may destroy it once the callback has returned.
 */
#include "engine/physics/contact/physics_contacts.h"

#include "engine/core/object/instance.h"
#include "engine/core/system/console.h"
#include "engine/physics/world/physics_world.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/runner/objects/event_dispatch.h"

namespace {

constexpr size_t kStackGrowth = 10;

// The null test on self matters: owner gives null for a removed fixture, which would otherwise
// match a null self.
bool IsPart(const PhysicsContact& c, const CInstance* self) {
    const auto owner = [](const b2Fixture* f) -> const CInstance* {
        return f != nullptr ? PhysicsWorld_BodyInstance(f->GetBody()) : nullptr;
    };
    return self != nullptr && (owner(c.fixture_a) == self || owner(c.fixture_b) == self);
}

// The manifold holding the index-th point of the current contact and the
// point's place in it.
bool Locate(const CPhysicsWorld* world, const CInstance* self, int32_t index, int32_t* manifold,
            int32_t* point) {
    if (world == nullptr || world->current_contact == nullptr) return false;
    const PhysicsContact& c = *world->current_contact;
    if (!IsPart(c, self) || index < 0) return false;
    // Points are numbered through the manifolds in order. With manifolds of 2 and 1 points, index
    // 2 fails 2 < 2, before becomes 2, and 2 < 3 then gives manifold 1, point 0. Index 3 runs off
    // the end and returns false.
    int32_t before = 0;
    for (int32_t m = 0; m < c.manifold_count; ++m) {
        const int32_t n = c.manifolds[m].pointCount;
        if (index < before + n) {
            *manifold = m;
            *point = index - before;
            return true;
        }
        before += n;
    }
    return false;
}

} // namespace

int32_t PhysicsContact::PointCount() const {
    int32_t n = 0;
    for (int32_t m = 0; m < manifold_count; ++m)
        n += manifolds[m].pointCount;
    return n;
}

// ---- The stack --------------------------------------------------------------

PhysicsContactStack::PhysicsContactStack() {
    m_entries.reserve(kStackGrowth);
}

void PhysicsContactStack::Add(b2Contact* contact) {
    b2Fixture* a = contact->GetFixtureA();
    b2Fixture* b = contact->GetFixtureB();
    b2WorldManifold world;
    // World points come from the body transforms at the time of the callback, so later movement
    // does not shift a recorded contact.
    world.Initialize(contact->GetManifold(), a->GetBody()->GetTransform(), a->GetShape()->m_radius,
                     b->GetBody()->GetTransform(), b->GetShape()->m_radius);
    for (PhysicsContact& entry : m_entries) {
        if ((entry.fixture_a == a && entry.fixture_b == b) ||
            (entry.fixture_a == b && entry.fixture_b == a)) {
            AddManifold(&entry, *contact->GetManifold(), world);
            return;
        }
    }
    // Room grows by ten entries at a time: a full stack of 10 reserves 20 before the push.
    if (m_entries.size() == m_entries.capacity()) m_entries.reserve(m_entries.size() + kStackGrowth);
    PhysicsContact entry;
    entry.fixture_a = a;
    entry.fixture_b = b;
    entry.manifold_count = 1;
    entry.manifolds[0] = *contact->GetManifold();
    entry.world_manifolds[0] = world;
    m_entries.push_back(entry);
}

void PhysicsContactStack::AddManifold(PhysicsContact* entry, const b2Manifold& manifold,
                                      const b2WorldManifold& world) {
    if (entry->manifold_count >= kContactManifoldLimit) {
        g_DebugConsole->Output("WARNING: Too many manifolds in collision\n");
        return;
    }
    entry->manifolds[entry->manifold_count] = manifold;
    entry->world_manifolds[entry->manifold_count] = world;
    ++entry->manifold_count;
}

bool PhysicsContactStack::Pop(PhysicsContact* out) {
    if (m_entries.empty()) return false;
    *out = m_entries.back();
    m_entries.pop_back();
    return true;
}

void PhysicsContactStack::ClearFixture(const b2Fixture* fixture) {
    // Entries stay in place with a null fixture, which keeps their order and count; the event loop
    // skips them when they are popped.
    for (PhysicsContact& entry : m_entries) {
        if (entry.fixture_a == fixture) entry.fixture_a = nullptr;
        if (entry.fixture_b == fixture) entry.fixture_b = nullptr;
    }
}

// ---- The listener -------------------------------------------------------------

void CRunnerContactListener::BeginContact(b2Contact* contact) {
    // The library does not solve sensor contacts, so they get no PostSolve and must be recorded
    // here. Solid pairs are left to PostSolve; adding them here too would store their first touch
    // twice.
    if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor())
        m_world->contacts.Add(contact);
}

void CRunnerContactListener::PostSolve(b2Contact* contact, const b2ContactImpulse*) {
    m_world->contacts.Add(contact);
}

// ---- Events -----------------------------------------------------------------

void PhysicsContacts_RaiseCollisionEvents(CPhysicsWorld* world) {
    // Pop copies the entry into current_storage, so current_contact does not point into a vector
    // that event code could cause to grow.
    while (world->contacts.Pop(&world->current_storage)) {
        const PhysicsContact& c = world->current_storage;
        if (c.fixture_a == nullptr || c.fixture_b == nullptr) continue;
        CInstance* a = PhysicsWorld_BodyInstance(c.fixture_a->GetBody());
        CInstance* b = PhysicsWorld_BodyInstance(c.fixture_b->GetBody());
        world->current_contact = &world->current_storage;
        if (a != nullptr && b != nullptr && !a->IsMarked() && !b->IsMarked()) {
            // Both indices are read before either event runs, so the second event still gets the
            // original index if the first one changes it.
            const int32_t object_a = a->object_index, object_b = b->object_index;
            PerformEventOnInstance(a, b, ev_collision, object_b);
            PerformEventOnInstance(b, a, ev_collision, object_a);
        }
        // Cleared after each pair, so a query made outside a collision event finds no contact.
        world->current_contact = nullptr;
    }
}

bool PhysicsContacts_PointCount(const CPhysicsWorld* world, const CInstance* self, int32_t* count) {
    // False is kept for a missing world or contact; an instance outside the pair gets true with a
    // count of 0.
    if (world == nullptr || world->current_contact == nullptr) return false;
    *count = IsPart(*world->current_contact, self) ? world->current_contact->PointCount() : 0;
    return true;
}

bool PhysicsContacts_Point(const CPhysicsWorld* world, const CInstance* self, int32_t index, float* x,
                           float* y) {
    int32_t m = 0, p = 0;
    if (!Locate(world, self, index, &m, &p)) return false;
    // Recorded in metres: 3.2 at a scale of 0.1 metres per pixel becomes 32 pixels.
    const b2Vec2 point = world->current_contact->world_manifolds[m].points[p];
    *x = point.x / world->scale;
    *y = point.y / world->scale;
    return true;
}

bool PhysicsContacts_Normal(const CPhysicsWorld* world, const CInstance* self, int32_t index, float* x,
                            float* y) {
    int32_t m = 0, p = 0;
    if (!Locate(world, self, index, &m, &p)) return false;
    // The library gives one normal per manifold, so points of the same manifold share it and p is
    // not used. A direction needs no scaling.
    const b2Vec2 normal = world->current_contact->world_manifolds[m].normal;
    *x = normal.x;
    *y = normal.y;
    return true;
}
