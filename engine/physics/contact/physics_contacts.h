// Contacts and the collision events they raise. During a world's library
// steps its listener records touching fixture pairs into the contact stack,
// one entry per pair (either order) holding up to eight manifolds; after the
// write-back the world pops the entries, last first, and runs the collision
// event of both instances of each. While an entry's events run it is the
// world's current contact, which the phy_collision_ variables describe.
#pragma once

#include <cstdint>
#include <vector>

#include <box2d/box2d.h>

class CInstance;
struct CPhysicsWorld;

constexpr int32_t kContactManifoldLimit = 8;

struct PhysicsContact {
    int32_t manifold_count = 0;
    b2Fixture* fixture_a = nullptr; // null once the fixture was removed
    b2Fixture* fixture_b = nullptr;
    b2Manifold manifolds[kContactManifoldLimit];
    b2WorldManifold world_manifolds[kContactManifoldLimit]; // metres

    int32_t PointCount() const;
};

class PhysicsContactStack {
  public:
    PhysicsContactStack();

    // Merges the contact's manifold into the entry of its fixture pair, or
    // appends a new entry.
    void Add(b2Contact* contact);
    // A ninth manifold is dropped with a warning on the debug console.
    static void AddManifold(PhysicsContact* entry, const b2Manifold& manifold, const b2WorldManifold& world);
    // The last entry, taken off the stack; false when empty.
    bool Pop(PhysicsContact* out);
    // Every entry naming the fixture forgets it.
    void ClearFixture(const b2Fixture* fixture);
    int32_t Count() const { return int32_t(m_entries.size()); }
    const PhysicsContact& Entry(int32_t i) const { return m_entries[size_t(i)]; }

  private:
    std::vector<PhysicsContact> m_entries;
};

class CRunnerContactListener : public b2ContactListener {
  public:
    explicit CRunnerContactListener(CPhysicsWorld* world) : m_world(world) {}
    // Records pairs involving a sensor when their contact begins.
    void BeginContact(b2Contact* contact) override;
    // Records every solved pair in every library step.
    void PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) override;

  private:
    CPhysicsWorld* m_world;
};

// Pops the world's entries and runs collision event (4, other's object) on
// both instances of every entry whose fixtures are both still there and
// whose instances are neither gone nor marked for deletion.
void PhysicsContacts_RaiseCollisionEvents(CPhysicsWorld* world);

// The contact queries of self within a collision event raised by the world.
// False (nothing to answer) outside one, when self is not part of the
// current contact, or for an index outside its points. Points are room
// pixels; normals are unit vectors from fixture A's body towards B's.
bool PhysicsContacts_PointCount(const CPhysicsWorld* world, const CInstance* self, int32_t* count);
bool PhysicsContacts_Point(const CPhysicsWorld* world, const CInstance* self, int32_t index, float* x,
                           float* y);
bool PhysicsContacts_Normal(const CPhysicsWorld* world, const CInstance* self, int32_t index, float* x,
                            float* y);
