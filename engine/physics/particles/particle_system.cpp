/*
 * Simulates round particles on top of a Box2D world. Per-particle data sits in parallel arrays,
 * and a group is a run of consecutive indices in them. Creation appends at the end, while removal
 * and joining go through one permutation that also renumbers the bonds, after which group ranges
 * are counted again. A step adds gravity, finds the touching pairs, lets a chain of solvers change
 * velocities, and moves the particles only in the final collision pass. The solvers share
 * contacts, summed weights and grid cells, so these must be rebuilt before the solvers run.
 * Springs, elastic triads and barriers use bonds recorded when a group is created or joined.
 */
#include "engine/physics/particles/particle_system.h"

#include <box2d/b2_distance.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

// Weights of a particle's neighbourhood: below the minimum a particle feels
// no pressure, above the maximum no more.
constexpr float kMinParticleWeight = 1.0f;
constexpr float kMaxParticleWeight = 5.0f;
constexpr float kReferenceStep = 1.0f / 60.0f;
// The largest velocity change surface tension makes in a step, in critical
// velocities.
constexpr float kMaxTensionChange = 0.5f;
// How far ahead, in steps, a particle heading between two barrier particles
// is stopped.
constexpr float kBarrierLookAhead = 2.5f;
// MakeBonds records a two-particle bond when at least one of the two carries one of these flags,
// and a triad when at least one of three carries the flag below.
constexpr uint32_t kPairFlags = kParticleFlagSpring | kParticleFlagBarrier;
constexpr uint32_t kTriadFlags = kParticleFlagElastic;

// A grid cell coordinate; non-finite and far-away positions land in the
// outermost cells instead of overflowing.
int32_t CellOf(float v, float size) {
    const float c = std::floor(v / size);
    // The negated comparison also catches NaN, which fails all ordered comparisons; converting NaN
    // or an out-of-range float to int32_t would be undefined. The bound leaves room to add a
    // neighbour offset without overflow.
    if (!(c > -1.0e9f)) return -1000000000;
    if (c > 1.0e9f) return 1000000000;
    return int32_t(c);
}

// Packs both coordinates into one map key. Going through uint32_t keeps a negative y from
// spreading its sign bits over the x half: (-1, 2) gives 0xFFFFFFFF00000002. FindContacts unpacks
// keys by the same layout.
uint64_t CellKey(int32_t x, int32_t y) {
    return uint64_t(uint32_t(x)) << 32 | uint32_t(y);
}

// The z component of the 3D cross product, positive when b lies counter-clockwise from a: (1, 0)
// with (0, 1) gives 1.
float Cross(b2Vec2 a, b2Vec2 b) {
    return a.x * b.y - a.y * b.x;
}

// The fixtures that may touch a box, sensors left out.
class FixtureGather : public b2QueryCallback {
  public:
    std::vector<b2Fixture*> fixtures;
    bool ReportFixture(b2Fixture* fixture) override {
        if (!fixture->IsSensor()) fixtures.push_back(fixture);
        // Returning true keeps the query going; false would end it at the first fixture.
        return true;
    }
};

// Where a particle centre at p, of the given radius, must be moved so that
// it clears one child of a fixture: the new centre and the outward normal;
// false when it is clear already.
bool PushOut(const b2Fixture* fixture, int32_t child, b2Vec2 p, float radius, b2Vec2* out, b2Vec2* normal) {
    // Treats the particle as a bare point and measures its distance to the shape's core, meaning
    // the shape without its own radius. Outside the core the closest point gives the direction to
    // leave by; inside it that direction vanishes, so each shape type needs its own rule. The
    // outputs are written only when true is returned.
    const b2Shape* shape = fixture->GetShape();
    const b2Transform& xf = fixture->GetBody()->GetTransform();
    b2DistanceInput input;
    input.proxyA.Set(shape, child);
    b2CircleShape point;
    point.m_radius = 0.0f;
    input.proxyB.Set(&point, 0);
    input.transformA = xf;
    input.transformB = b2Transform(p, b2Rot(0.0f));
    // Radii stay out of the distance, because the shape's radius and the particle's are added by
    // hand below.
    input.useRadii = false;
    b2SimplexCache cache;
    // A count of zero tells b2Distance that there is no earlier simplex to start from.
    cache.count = 0;
    b2DistanceOutput output;
    b2Distance(&output, &cache, &input);
    const float skin = shape->m_radius;
    if (output.distance > b2_epsilon) {
        // For a circle of radius 1 the core is its centre and skin is 1. A particle of radius 0.25
        // whose centre is 1.1 away is nearer than 1.25, so it is moved out to exactly 1.25.
        if (output.distance >= skin + radius) return false;
        b2Vec2 n = p - output.pointA;
        n.Normalize();
        *normal = n;
        *out = output.pointA + (skin + radius) * n;
        return true;
    }
    // The centre is inside the shape's core: leave through the nearest side.
    if (shape->GetType() == b2Shape::e_circle) {
        const auto* circle = static_cast<const b2CircleShape*>(shape);
        const b2Vec2 c = b2Mul(xf, circle->m_p);
        b2Vec2 n = p - c;
        // A circle's core is a single point, so this branch is reached only when both centres
        // practically coincide. The offset then gives no usable direction and a fixed one takes
        // its place.
        if (n.Normalize() < b2_epsilon) n.Set(0.0f, -1.0f);
        *normal = n;
        *out = c + (circle->m_radius + radius) * n;
        return true;
    }
    if (shape->GetType() == b2Shape::e_polygon) {
        const auto* polygon = static_cast<const b2PolygonShape*>(shape);
        // Work in the polygon's own frame, where its normals and vertices are stored.
        const b2Vec2 local = b2MulT(xf, p);
        int32_t best = 0;
        float best_separation = -b2_maxFloat;
        // For a point inside, the separations from the sides are zero or negative, and the
        // greatest belongs to the nearest side. With -0.3 and -0.1 the second wins; a skin of 0.01
        // and a radius of 0.25 then move the centre 0.36 along that normal.
        for (int32_t i = 0; i < polygon->m_count; ++i) {
            const float s = b2Dot(polygon->m_normals[i], local - polygon->m_vertices[i]);
            if (s > best_separation) {
                best_separation = s;
                best = i;
            }
        }
        const b2Vec2 n = b2Mul(xf.q, polygon->m_normals[best]);
        *normal = n;
        *out = p + (skin + radius - best_separation) * n;
        return true;
    }
    return false;
}

} // namespace

// ---- Groups ------------------------------------------------------------------

float PhysicsParticleGroup::Mass() const {
    return system_->ParticleMass() * float(count_);
}

// The plain mean is the centre of mass because all particles weigh the same. An empty group gives
// the origin rather than a division by zero.
b2Vec2 PhysicsParticleGroup::Centre() const {
    b2Vec2 sum(0.0f, 0.0f);
    if (count_ == 0) return sum;
    const b2Vec2* p = system_->Positions();
    for (int32_t i = first_; i < first_ + count_; ++i)
        sum += p[i];
    return (1.0f / float(count_)) * sum;
}

// With equal masses the mean velocity is total momentum over total mass, which is what SolveRigid
// needs to keep the group's momentum.
b2Vec2 PhysicsParticleGroup::LinearVelocity() const {
    b2Vec2 sum(0.0f, 0.0f);
    if (count_ == 0) return sum;
    const b2Vec2* v = system_->Velocities();
    for (int32_t i = first_; i < first_ + count_; ++i)
        sum += v[i];
    return (1.0f / float(count_)) * sum;
}

// Particles count as point masses about the group's centre, so a single particle has no inertia.
// Two particles of mass m that are 2 apart give m * (1 + 1) = 2m.
float PhysicsParticleGroup::Inertia() const {
    const b2Vec2 c = Centre();
    const b2Vec2* p = system_->Positions();
    float sum = 0.0f;
    for (int32_t i = first_; i < first_ + count_; ++i)
        sum += (p[i] - c).LengthSquared();
    return system_->ParticleMass() * sum;
}

float PhysicsParticleGroup::AngularVelocity() const {
    const float inertia = Inertia();
    // A lone particle, an empty group or coinciding particles have nothing to spin about; the test
    // also turns a NaN inertia into zero spin.
    if (!(inertia > 0.0f)) return 0.0f;
    const b2Vec2 c = Centre();
    const b2Vec2 v0 = LinearVelocity();
    const b2Vec2* p = system_->Positions();
    const b2Vec2* v = system_->Velocities();
    float sum = 0.0f;
    for (int32_t i = first_; i < first_ + count_; ++i)
        sum += Cross(p[i] - c, v[i] - v0);
    // Angular momentum about the centre divided by inertia, with the group's mean velocity already
    // taken out of each particle's own.
    return system_->ParticleMass() * sum / inertia;
}

// ---- Creation and destruction ------------------------------------------------

PhysicsParticleSystem::PhysicsParticleSystem(b2World* world) : world_(world) {}

PhysicsParticleSystem::~PhysicsParticleSystem() = default;

// The hard limit holds whatever max_count_ says; a max_count_ of zero or less sets no limit of its
// own.
bool PhysicsParticleSystem::Full() const {
    const int32_t n = ParticleCount();
    return n >= kParticleHardLimit || (max_count_ > 0 && n >= max_count_);
}

// Each push here has a matching permute in ApplyOrder. A new per-particle array must be added in
// both places, or the indices stop lining up. The limit is not checked here, so callers ask Full
// first.
int32_t PhysicsParticleSystem::Append(const PhysicsParticleDef& def, PhysicsParticleGroup* group) {
    flags_.push_back(def.flags);
    positions_.push_back(def.position);
    velocities_.push_back(def.velocity);
    colours_.push_back(def.colour);
    user_data_.push_back(def.user_data);
    group_of_.push_back(group);
    return ParticleCount() - 1;
}

// Returns the new index, or -1 when the system is full. The index holds only until a removal or a
// join reorders the arrays. The particle belongs to no group and gets no bonds.
int32_t PhysicsParticleSystem::CreateParticle(const PhysicsParticleDef& def) {
    if (Full()) return -1;
    return Append(def, nullptr);
}

// Bonds keep a copy of the flags their members had when the bond was made, so a change here
// neither creates nor removes springs, triads or barrier pairs.
void PhysicsParticleSystem::SetFlags(int32_t index, uint32_t flags) {
    if (index >= 0 && index < ParticleCount()) flags_[size_t(index)] = flags;
}

// Zero, negative and non-finite radii are ignored, since the diameter serves as a divisor for grid
// cells and contact weights. Particles and the rest lengths of existing bonds stay as they are.
void PhysicsParticleSystem::SetRadius(float radius) {
    if (std::isfinite(radius) && radius > 0.0f) radius_ = radius;
}

// Particles after the removed one move down by one index, so indices held by callers shift as
// well.
void PhysicsParticleSystem::DestroyParticle(int32_t index) {
    if (index < 0 || index >= ParticleCount()) return;
    std::vector<uint8_t> dead(size_t(ParticleCount()), 0);
    dead[size_t(index)] = 1;
    RemoveDead(dead);
}

// Marks first and removes in one go, because removing inside the loop would shift the indices
// still to be tested. Returns how many went.
int32_t PhysicsParticleSystem::DestroyParticlesInShape(const b2Shape& shape, const b2Transform& xf) {
    std::vector<uint8_t> dead(size_t(ParticleCount()), 0);
    int32_t n = 0;
    for (size_t i = 0; i < dead.size(); ++i) {
        if (shape.TestPoint(xf, positions_[i])) {
            dead[i] = 1;
            ++n;
        }
    }
    if (n > 0) RemoveDead(dead);
    return n;
}

void PhysicsParticleSystem::DestroyParticlesInGroup(PhysicsParticleGroup* group) {
    // HasGroup only compares addresses, so it has to come before the group is read. A group that
    // destroys itself when empty is freed by the removal below, and the caller's pointer with it.
    if (!HasGroup(group) || group->count_ == 0) return;
    std::vector<uint8_t> dead(size_t(ParticleCount()), 0);
    std::fill(dead.begin() + group->first_, dead.begin() + group->first_ + group->count_, 1);
    RemoveDead(dead);
}

PhysicsParticleGroup* PhysicsParticleSystem::CreateParticleGroup(const PhysicsParticleGroupDef& def) {
    auto owned = std::unique_ptr<PhysicsParticleGroup>(new PhysicsParticleGroup(this));
    PhysicsParticleGroup* group = owned.get();
    // The group's particles are appended one after another from the current end, which makes its
    // index range contiguous from the start.
    group->first_ = ParticleCount();
    group->group_flags_ = def.group_flags;
    group->user_data_ = def.user_data;
    group->strength_ = def.strength;
    group->destroy_automatically_ = def.destroy_automatically;
    group->position_ = def.position;
    group->angle_ = def.angle;
    groups_.push_back(std::move(owned));
    // Without a shape the group stays registered but empty. If it is set to destroy itself, the
    // next step or particle removal frees it.
    if (def.shape == nullptr) return group;

    const b2Transform xf(def.position, b2Rot(def.angle));
    const float stride = Stride();
    for (int32_t child = 0; child < def.shape->GetChildCount(); ++child) {
        b2AABB box;
        // The box and the grid are laid out in the shape's own frame, so the filling pattern does
        // not depend on the group's position or angle; xf is applied to each accepted point.
        def.shape->ComputeAABB(&box, b2Transform(b2Vec2(0.0f, 0.0f), b2Rot(0.0f)), child);
        if (!box.IsValid()) continue;
        const b2Transform identity(b2Vec2(0.0f, 0.0f), b2Rot(0.0f));
        // Grid points by whole steps, so that no coordinate stops moving.
        const double x0 = std::floor(double(box.lowerBound.x) / stride);
        const double y0 = std::floor(double(box.lowerBound.y) / stride);
        // One more than the span in steps, so that both ends are covered. A box from 0.1 to 1.0
        // with a stride of 0.5 gives x0 = 0 and 3 columns at 0, 0.5 and 1.0, of which the last is
        // dropped by the upper bound check.
        const double columns = std::ceil(double(box.upperBound.x) / stride) - x0 + 1.0;
        const double rows = std::ceil(double(box.upperBound.y) / stride) - y0 + 1.0;
        // A child whose grid would be too large is skipped whole. The negated form also skips a
        // count that came out as NaN.
        if (!(columns * rows <= double(kParticleFillCellLimit))) continue;
        // Full is asked before each point, so reaching the limit leaves the group partly filled
        // instead of failing the call.
        for (int64_t j = 0; j < int64_t(rows) && !Full(); ++j) {
            const float y = float((y0 + double(j)) * stride);
            if (y >= box.upperBound.y) break;
            for (int64_t i = 0; i < int64_t(columns) && !Full(); ++i) {
                const float x = float((x0 + double(i)) * stride);
                if (x >= box.upperBound.x) break;
                const b2Vec2 local(x, y);
                if (!def.shape->TestPoint(identity, local)) continue;
                PhysicsParticleDef particle;
                particle.flags = def.flags;
                particle.position = b2Mul(xf, local);
                const b2Vec2 r = particle.position - def.position;
                // Each particle starts as a point of a turning body: with an angular velocity of 2
                // and r = (1, 0) the turn adds (0, 2).
                particle.velocity = def.linear_velocity + b2Cross(def.angular_velocity, r);
                particle.colour = def.colour;
                particle.user_data = def.user_data;
                Append(particle, group);
                ++group->count_;
            }
        }
    }
    // Bonds come last, since they need the positions and flags of the whole range.
    MakeBonds(group->first_, group->first_ + group->count_, nullptr);
    return group;
}

// Adds bonds among the particles in [first, end) and leaves existing ones alone. With side given,
// indexed from first, only bonds whose members come from different sides are added;
// JoinParticleGroups uses this to avoid doubling the bonds each group already has.
void PhysicsParticleSystem::MakeBonds(int32_t first, int32_t end, const std::vector<uint8_t>* side) {
    const float reach = kParticleBondReach * Stride();
    uint32_t flags = 0;
    for (int32_t i = first; i < end; ++i)
        flags |= flags_[size_t(i)];
    // Ranges without a bonding flag skip the neighbour search. The reach must be positive because
    // it is also the cell size.
    if (!(flags & (kPairFlags | kTriadFlags)) || !(reach > 0.0f)) return;
    // Neighbours above each particle's index, by grid cells of the reach.
    std::unordered_map<uint64_t, std::vector<int32_t>> cells;
    for (int32_t i = first; i < end; ++i) {
        const b2Vec2 p = positions_[size_t(i)];
        cells[CellKey(CellOf(p.x, reach), CellOf(p.y, reach))].push_back(i);
    }
    std::vector<std::vector<int32_t>> near(size_t(end - first));
    for (int32_t i = first; i < end; ++i) {
        const b2Vec2 p = positions_[size_t(i)];
        const int32_t cx = CellOf(p.x, reach), cy = CellOf(p.y, reach);
        for (int32_t dy = -1; dy <= 1; ++dy)
            for (int32_t dx = -1; dx <= 1; ++dx) {
                // Cells are as wide as the reach, so a particle within reach can only be in this
                // cell or one of the eight around it.
                const auto cell = cells.find(CellKey(cx + dx, cy + dy));
                if (cell == cells.end()) continue;
                for (int32_t j : cell->second)
                    if (j > i && (positions_[size_t(j)] - p).LengthSquared() < reach * reach)
                        near[size_t(i - first)].push_back(j);
            }
        // Kept sorted because the triad search below uses binary_search on these lists.
        std::sort(near[size_t(i - first)].begin(), near[size_t(i - first)].end());
    }
    auto across = [&](std::initializer_list<int32_t> members) {
        if (side == nullptr) return true;
        const uint8_t s0 = (*side)[size_t(*members.begin() - first)];
        for (int32_t m : members)
            if ((*side)[size_t(m - first)] != s0) return true;
        return false;
    };
    // A bond is as strong as the weakest group among its members; a particle without a group
    // counts as 1. Members of strengths 0.5 and 0.8 give 0.5.
    auto strength = [&](std::initializer_list<int32_t> members) {
        float s = b2_maxFloat;
        for (int32_t m : members) {
            const PhysicsParticleGroup* g = group_of_[size_t(m)];
            s = std::min(s, g != nullptr ? g->strength_ : 1.0f);
        }
        return s;
    };
    for (int32_t a = first; a < end; ++a) {
        const std::vector<int32_t>& na = near[size_t(a - first)];
        for (int32_t b : na) {
            const uint32_t ab = flags_[size_t(a)] | flags_[size_t(b)];
            if ((ab & kPairFlags) && across({a, b}))
                pairs_.push_back(
                    {a, b, ab, strength({a, b}), (positions_[size_t(b)] - positions_[size_t(a)]).Length()});
            const std::vector<int32_t>& nb = near[size_t(b - first)];
            // A triad needs all three particles within reach of each other. Taking c from a's
            // neighbours and looking it up in b's, with a < b < c, finds each triangle once: if 3
            // has neighbours 5 and 7, and 5 has 7, the result is (3, 5, 7).
            for (int32_t c : na) {
                if (c <= b || !std::binary_search(nb.begin(), nb.end(), c)) continue;
                const uint32_t abc = ab | flags_[size_t(c)];
                if (!(abc & kTriadFlags) || !across({a, b, c})) continue;
                const b2Vec2 pa = positions_[size_t(a)], pb = positions_[size_t(b)],
                             pc = positions_[size_t(c)];
                // The rest shape is stored relative to its centroid, the same form SolveElastic
                // brings the moved corners into.
                const b2Vec2 mid = (1.0f / 3.0f) * (pa + pb + pc);
                triads_.push_back({a, b, c, abc, strength({a, b, c}), pa - mid, pb - mid, pc - mid});
            }
        }
    }
}

// Moves b's particles into a and frees b, whatever its destroy_automatically_ says. Pointers to b
// are invalid afterwards, and slots that held it become empty.
void PhysicsParticleSystem::JoinParticleGroups(PhysicsParticleGroup* a, PhysicsParticleGroup* b) {
    if (a == b || !HasGroup(a) || !HasGroup(b)) return;
    std::vector<uint8_t> from_b(size_t(ParticleCount()), 0);
    for (int32_t i = b->first_; i < b->first_ + b->count_; ++i) {
        group_of_[size_t(i)] = a;
        from_b[size_t(i)] = 1;
    }
    // Everything in index order, the joined group's particles gathered where
    // its first particle stands.
    std::vector<int32_t> order;
    order.reserve(size_t(ParticleCount()));
    bool placed = false;
    // With two particles of a, one loose and two of b, the order becomes 0, 1, 3, 4, 2: both
    // groups are gathered at index 0 and the loose one moves behind them.
    for (int32_t i = 0; i < ParticleCount(); ++i) {
        if (group_of_[size_t(i)] != a) {
            order.push_back(i);
        } else if (!placed) {
            placed = true;
            for (int32_t j = i; j < ParticleCount(); ++j)
                if (group_of_[size_t(j)] == a) order.push_back(j);
        }
    }
    ApplyOrder(order);
    b->count_ = 0;
    // Finds a's new range, which the code below depends on.
    RecountGroups();
    // Bonds across the seam, made with b's strength still in force.
    std::vector<uint8_t> side(size_t(a->count_));
    // from_b is indexed by the old positions, and order maps each new index back to its old one.
    for (int32_t i = 0; i < a->count_; ++i)
        side[size_t(i)] = from_b[size_t(order[size_t(a->first_ + i)])];
    // Ownership goes back to b for a moment, so that MakeBonds sees both strengths and gives seam
    // bonds the weaker one.
    for (int32_t i = 0; i < a->count_; ++i)
        group_of_[size_t(a->first_ + i)] = side[size_t(i)] ? b : a;
    MakeBonds(a->first_, a->first_ + a->count_, &side);
    for (int32_t i = 0; i < a->count_; ++i)
        group_of_[size_t(a->first_ + i)] = a;
    // b may be freed only now, because MakeBonds read its strength through group_of_.
    RemoveGroup(b);
}

bool PhysicsParticleSystem::HasGroup(const PhysicsParticleGroup* group) const {
    if (group == nullptr) return false;
    for (const auto& g : groups_)
        if (g.get() == group) return true;
    return false;
}

// Rebuilds the particle arrays so that new index i holds old particle order[i]; indices left out
// of order are dropped. Group ranges are not touched, so callers follow up with RecountGroups.
void PhysicsParticleSystem::ApplyOrder(const std::vector<int32_t>& order) {
    // Taken before the arrays shrink, because bonds still refer to the old indices.
    const size_t old_count = flags_.size();
    auto permute = [&order](auto& buffer) {
        std::remove_reference_t<decltype(buffer)> moved;
        moved.reserve(order.size());
        for (int32_t i : order)
            moved.push_back(buffer[size_t(i)]);
        buffer.swap(moved);
    };
    permute(flags_);
    permute(positions_);
    permute(velocities_);
    permute(colours_);
    permute(user_data_);
    permute(group_of_);
    if (pairs_.empty() && triads_.empty()) return;
    // Bonds follow their particles; a bond that lost one goes.
    std::vector<int32_t> moved_to(old_count, -1);
    for (size_t i = 0; i < order.size(); ++i)
        moved_to[size_t(order[i])] = int32_t(i);
    std::erase_if(pairs_, [&](Pair& p) {
        p.a = moved_to[size_t(p.a)];
        p.b = moved_to[size_t(p.b)];
        return p.a < 0 || p.b < 0;
    });
    std::erase_if(triads_, [&](Triad& t) {
        t.a = moved_to[size_t(t.a)];
        t.b = moved_to[size_t(t.b)];
        t.c = moved_to[size_t(t.c)];
        return t.a < 0 || t.b < 0 || t.c < 0;
    });
}

// Derives each group's range from group_of_. The first index met becomes first_ and the rest are
// only counted, so the range is right only while a group's particles are contiguous. Empty groups
// are given the end of the arrays as their start.
void PhysicsParticleSystem::RecountGroups() {
    for (auto& g : groups_)
        g->count_ = 0;
    for (int32_t i = 0; i < ParticleCount(); ++i) {
        PhysicsParticleGroup* g = group_of_[size_t(i)];
        if (g == nullptr) continue;
        if (g->count_ == 0) g->first_ = i;
        ++g->count_;
    }
    for (auto& g : groups_)
        if (g->count_ == 0) g->first_ = ParticleCount();
}

// Survivors keep their relative order, which keeps groups contiguous. The counts must be renewed
// before the empty groups are looked for.
void PhysicsParticleSystem::RemoveDead(const std::vector<uint8_t>& dead) {
    std::vector<int32_t> order;
    order.reserve(dead.size());
    for (size_t i = 0; i < dead.size(); ++i)
        if (!dead[i]) order.push_back(int32_t(i));
    ApplyOrder(order);
    RecountGroups();
    RemoveEmptyGroups();
}

// Slots and particles let go of the group before it is freed, so neither keeps a dangling pointer.
// Particles that still belong to it live on without a group.
void PhysicsParticleSystem::RemoveGroup(PhysicsParticleGroup* group) {
    for (PhysicsParticleGroup*& slot : slots_)
        if (slot == group) slot = nullptr;
    for (PhysicsParticleGroup*& owner : group_of_)
        if (owner == group) owner = nullptr;
    groups_.erase(
        std::remove_if(groups_.begin(), groups_.end(), [group](const auto& g) { return g.get() == group; }),
        groups_.end());
}

void PhysicsParticleSystem::RemoveEmptyGroups() {
    // Collected first, because RemoveGroup erases from groups_ and would disturb a loop running
    // over it.
    std::vector<PhysicsParticleGroup*> emptied;
    for (auto& g : groups_)
        if (g->count_ == 0 && g->destroy_automatically_) emptied.push_back(g.get());
    for (PhysicsParticleGroup* g : emptied)
        RemoveGroup(g);
}

// ---- Slots -------------------------------------------------------------------

int32_t PhysicsParticleSystem::AddGroupSlot(PhysicsParticleGroup* group) {
    // The lowest free slot is reused first. The same group added twice takes two slots, as there
    // is no search for it.
    for (size_t i = 0; i < slots_.size(); ++i) {
        if (slots_[i] == nullptr) {
            slots_[i] = group;
            return int32_t(i);
        }
    }
    const size_t first_new = slots_.size();
    // Grows by half, and by at least one even from empty: the sizes run 0, 1, 3, 6, 10. The extra
    // slots start out free.
    slots_.resize((slots_.size() + 1) * 3 / 2, nullptr);
    slots_[first_new] = group;
    return int32_t(first_new);
}

// Null means either a free slot or a number out of range.
PhysicsParticleGroup* PhysicsParticleSystem::GroupInSlot(int32_t slot) const {
    if (slot < 0 || slot >= GroupSlotCount()) return nullptr;
    return slots_[size_t(slot)];
}

void PhysicsParticleSystem::FreeGroupSlot(int32_t slot) {
    if (slot >= 0 && slot < GroupSlotCount()) slots_[size_t(slot)] = nullptr;
}

// ---- The step ----------------------------------------------------------------

void PhysicsParticleSystem::Step(float dt) {
    // Runs before the early return, so emptied groups are dropped even when no time passes.
    RemoveEmptyGroups();
    // The negated test also rejects NaN; a positive dt is required because the spring and elastic
    // solvers divide by it.
    if (!(dt > 0.0f) || ParticleCount() == 0) return;
    // Gathered anew each step, since flags can change between steps; it lets whole solvers be
    // skipped when no particle needs them.
    all_flags_ = 0;
    for (uint32_t f : flags_)
        all_flags_ |= f;
    const b2Vec2 gravity = gravity_scale_ * world_->GetGravity();
    for (size_t i = 0; i < flags_.size(); ++i) {
        if (flags_[i] & kParticleFlagWall)
            velocities_[i].SetZero();
        else
            velocities_[i] += dt * gravity;
    }
    // Fills the contacts, weights and cells for the solvers below. They stay valid through the
    // step because positions do not change until SolveCollisions.
    FindContacts();
    if (all_flags_ & kParticleFlagTensile) SolveTensile(dt);
    if (all_flags_ & kParticleFlagColourMixing) SolveColourMixing();
    SolvePressureAndDamping(dt);
    if (!triads_.empty()) SolveElastic(dt);
    if (!pairs_.empty()) SolveSpring(dt);
    SolveViscous();
    if (all_flags_ & kParticleFlagPowder) SolvePowder(dt);
    if (all_flags_ & kParticleFlagBarrier) SolveBarrier(dt);
    // Comes after the other forces so that their combined effect is folded into one rigid motion
    // per group, with no later particle force to bend it.
    SolveRigid(dt);
    // The contact and bond solvers push wall particles like others, so their velocity is cleared
    // again before the move.
    for (size_t i = 0; i < flags_.size(); ++i)
        if (flags_[i] & kParticleFlagWall) velocities_[i].SetZero();
    SolveCollisions(dt);
}

// With a radius of 0.5 a step of 1/60 gives 60, a step of 1/240 still gives 60, and a step of 1/30
// gives 30.
float PhysicsParticleSystem::CriticalVelocity(float dt) const {
    // The speed that crosses a particle in one step. Steps shorter than the
    // reference step use the reference: a short last sub-step would
    // otherwise leave the particles with the huge velocities that resolve an
    // overlap within it.
    return 2.0f * radius_ / std::max(dt, kReferenceStep);
}

void PhysicsParticleSystem::FindContacts() {
    contacts_.clear();
    // Particles touch when their centres are less than a diameter apart, so cells of that size
    // leave only adjacent cells to search.
    const float diameter = 2.0f * radius_;
    // Kept as a member because SolveBarrier looks particles up in the same grid later in the step.
    std::unordered_map<uint64_t, std::vector<int32_t>>& cells = cells_;
    cells.clear();
    cells.reserve(positions_.size());
    for (int32_t i = 0; i < ParticleCount(); ++i) {
        const b2Vec2 p = positions_[size_t(i)];
        cells[CellKey(CellOf(p.x, diameter), CellOf(p.y, diameter))].push_back(i);
    }
    for (const auto& [key, members] : cells) {
        // Undoes CellKey; the cast from uint32_t to int32_t brings negative coordinates back.
        const int32_t cx = int32_t(uint32_t(key >> 32));
        const int32_t cy = int32_t(uint32_t(key));
        // This cell with itself, and with the four neighbours that come after
        // it, so that each pair is met once.
        static constexpr int32_t kNext[4][2] = {{1, 0}, {-1, 1}, {0, 1}, {1, 1}};
        auto pair = [&](int32_t a, int32_t b) {
            const b2Vec2 d = positions_[size_t(b)] - positions_[size_t(a)];
            const float dist2 = d.LengthSquared();
            // Written so that a NaN distance makes no contact.
            if (!(dist2 < diameter * diameter)) return;
            const float dist = std::sqrt(dist2);
            Contact c;
            c.a = a;
            c.b = b;
            // Falls from 1 for coinciding centres to 0 at a full diameter: centres 0.75 of a
            // diameter apart weigh 0.25.
            c.weight = 1.0f - dist / diameter;
            // The normal points from a to b. Coinciding particles get a fixed direction, because
            // without one nothing could part them.
            c.normal = dist > b2_epsilon ? (1.0f / dist) * d : b2Vec2(0.0f, -1.0f);
            contacts_.push_back(c);
        };
        for (size_t i = 0; i < members.size(); ++i)
            for (size_t j = i + 1; j < members.size(); ++j)
                pair(members[i], members[j]);
        for (const auto& step : kNext) {
            const auto other = cells.find(CellKey(cx + step[0], cy + step[1]));
            if (other == cells.end()) continue;
            for (int32_t a : members)
                for (int32_t b : other->second)
                    pair(a, b);
        }
    }
    // A particle's summed contact weight measures how crowded it is; the pressure and tensile
    // solvers both read it.
    weights_.assign(positions_.size(), 0.0f);
    for (const Contact& c : contacts_) {
        weights_[size_t(c.a)] += c.weight;
        weights_[size_t(c.b)] += c.weight;
    }
}

void PhysicsParticleSystem::SolvePressureAndDamping(float dt) {
    if (contacts_.empty()) return;
    const float critical_velocity = CriticalVelocity(dt);
    const std::vector<float>& weight = weights_;
    // Pressure: crowded particles push each other apart, harder the more
    // crowded they are.
    std::vector<float> pressure(positions_.size(), 0.0f);
    for (size_t i = 0; i < weight.size(); ++i) {
        // A weight of 3 gives 2 times the pressure strength; a weight of 9 is capped at 5 and
        // gives 4 times.
        const float h = std::min(weight[i], kMaxParticleWeight);
        pressure[i] = pressure_strength_ * std::max(0.0f, h - kMinParticleWeight);
    }
    for (const Contact& c : contacts_) {
        const float push = critical_velocity * c.weight * (pressure[size_t(c.a)] + pressure[size_t(c.b)]);
        const b2Vec2 f = push * c.normal;
        // Both particles get equal and opposite changes, which keeps total momentum because their
        // masses are equal.
        velocities_[size_t(c.a)] -= f;
        velocities_[size_t(c.b)] += f;
    }
    // Damping: the approach of two touching particles is slowed.
    for (const Contact& c : contacts_) {
        // Reads the velocities pressure has just changed; negative means the two are approaching,
        // and separating pairs are left alone.
        const float vn = b2Dot(velocities_[size_t(c.b)] - velocities_[size_t(c.a)], c.normal);
        if (vn >= 0.0f) continue;
        // At least the contact's damping share is removed, and for a fast approach more, with the
        // speed term capped at a half. Approaching at 0.3 of the critical velocity with a damping
        // term of 0.1 gives a share of 0.3; each side takes half of it, leaving 0.21.
        const float share = std::max(damping_ * c.weight, std::min(-vn / critical_velocity, 0.5f));
        const b2Vec2 f = 0.5f * share * vn * c.normal;
        velocities_[size_t(c.a)] += f;
        velocities_[size_t(c.b)] -= f;
    }
}

void PhysicsParticleSystem::SolveTensile(float dt) {
    // Each particle's lean: where its tensile neighbours lie, weighted most
    // at half a diameter.
    std::vector<b2Vec2> lean(positions_.size(), b2Vec2(0.0f, 0.0f));
    for (const Contact& c : contacts_) {
        if (!((flags_[size_t(c.a)] | flags_[size_t(c.b)]) & kParticleFlagTensile)) continue;
        // The product w * (1 - w) peaks at 0.25 for w = 0.5. Because the normal runs from a to b,
        // the signs below make each sum point away from its neighbours.
        const b2Vec2 w = (1.0f - c.weight) * c.weight * c.normal;
        lean[size_t(c.a)] -= w;
        lean[size_t(c.b)] += w;
    }
    const float critical_velocity = CriticalVelocity(dt);
    const float pressure = tension_pressure_strength_ * critical_velocity;
    const float normal = tension_normal_strength_ * critical_velocity;
    const float most = kMaxTensionChange * critical_velocity;
    // A second pass, because it needs the finished lean of both particles.
    for (const Contact& c : contacts_) {
        if (!((flags_[size_t(c.a)] | flags_[size_t(c.b)]) & kParticleFlagTensile)) continue;
        // Thin neighbourhoods (less than two contacts' weight) pull together.
        const float h = weights_[size_t(c.a)] + weights_[size_t(c.b)];
        const b2Vec2 s = lean[size_t(c.b)] - lean[size_t(c.a)];
        // A negative value pulls the pair together and a positive one pushes it apart, with the
        // push limited to the cap. Combined weights of 1.5 make the first term -0.5 times the
        // pressure.
        const float fn = std::min(pressure * (h - 2.0f) + normal * b2Dot(s, c.normal) * c.weight, most);
        const b2Vec2 f = fn * c.normal;
        velocities_[size_t(c.a)] -= f;
        velocities_[size_t(c.b)] += f;
    }
}

void PhysicsParticleSystem::SolveColourMixing() {
    // The strength in 256ths, so that mixing can use whole numbers: 0.5 becomes 128.
    const int32_t share = int32_t(256.0f * colour_mixing_strength_);
    auto mix = [share](uint8_t& a, uint8_t& b) {
        // What one channel gains the other loses, so their sum is kept. With a share of 128,
        // values 10 and 20 give d = 5 and both end at 15. Results stay within a byte as long as
        // the share is from 0 to 256.
        const int32_t d = (share * (int32_t(b) - int32_t(a))) >> 8;
        a = uint8_t(int32_t(a) + d);
        b = uint8_t(int32_t(b) - d);
    };
    for (const Contact& c : contacts_) {
        // Both particles must have the flag here, unlike the other contact solvers, where one is
        // enough.
        if (!(flags_[size_t(c.a)] & flags_[size_t(c.b)] & kParticleFlagColourMixing)) continue;
        PhysicsParticleColour& a = colours_[size_t(c.a)];
        PhysicsParticleColour& b = colours_[size_t(c.b)];
        mix(a.r, b.r);
        mix(a.g, b.g);
        mix(a.b, b.b);
        mix(a.a, b.a);
    }
}

void PhysicsParticleSystem::SolveElastic(float dt) {
    // Dividing by dt turns a position error into the velocity that removes it in one step; at an
    // overall strength of 1 a triad would return to its rest shape in that step.
    const float k = elastic_strength_ / dt;
    for (const Triad& t : triads_) {
        if (!(t.flags & kParticleFlagElastic)) continue;
        // Works on where the corners would be after this step, so velocities already changed by
        // earlier solvers and triads are taken into account.
        b2Vec2 pa = positions_[size_t(t.a)] + dt * velocities_[size_t(t.a)];
        b2Vec2 pb = positions_[size_t(t.b)] + dt * velocities_[size_t(t.b)];
        b2Vec2 pc = positions_[size_t(t.c)] + dt * velocities_[size_t(t.c)];
        const b2Vec2 mid = (1.0f / 3.0f) * (pa + pb + pc);
        pa -= mid;
        pb -= mid;
        pc -= mid;
        // The turn that best lays the rest shape over the moved one.
        b2Rot r;
        // The sums are the sine and cosine of the best-fitting turn, both scaled by a common
        // factor that is divided out below. A rest corner at (1, 0) now at (0, 1) adds 1 to the
        // sine and 0 to the cosine, a quarter turn.
        r.s = Cross(t.pa, pa) + Cross(t.pb, pb) + Cross(t.pc, pc);
        r.c = b2Dot(t.pa, pa) + b2Dot(t.pb, pb) + b2Dot(t.pc, pc);
        const float r2 = r.s * r.s + r.c * r.c;
        // Corners that collapsed onto one point, or are not finite, define no turn.
        if (!(r2 > 0.0f) || !std::isfinite(r2)) continue;
        const float inv = 1.0f / std::sqrt(r2);
        r.s *= inv;
        r.c *= inv;
        const float strength = k * t.strength;
        // Rest and moved corners are both centred, so the three corrections cancel out and the
        // triad's total momentum is kept.
        velocities_[size_t(t.a)] += strength * (b2Mul(r, t.pa) - pa);
        velocities_[size_t(t.b)] += strength * (b2Mul(r, t.pb) - pb);
        velocities_[size_t(t.c)] += strength * (b2Mul(r, t.pc) - pc);
    }
}

void PhysicsParticleSystem::SolveSpring(float dt) {
    const float k = spring_strength_ / dt;
    for (const Pair& p : pairs_) {
        if (!(p.flags & kParticleFlagSpring)) continue;
        const b2Vec2 pa = positions_[size_t(p.a)] + dt * velocities_[size_t(p.a)];
        const b2Vec2 pb = positions_[size_t(p.b)] + dt * velocities_[size_t(p.b)];
        const b2Vec2 d = pb - pa;
        const float length = d.Length();
        // Ends that coincide give no direction to push along, and the division below would fail.
        if (!(length > b2_epsilon) || !std::isfinite(length)) continue;
        // Both ends take the full f, so a combined strength of 0.5 closes the whole error in a
        // step. With 0.25, a rest length of 1 and a length of 1.5, each end moves 0.125 inwards
        // and 1.25 remains.
        const b2Vec2 f = (k * p.strength * (p.distance - length) / length) * d;
        velocities_[size_t(p.a)] -= f;
        velocities_[size_t(p.b)] += f;
    }
}

void PhysicsParticleSystem::SolvePowder(float dt) {
    // Only particles closer than the fill stride push.
    const float least = 1.0f - Stride() / (2.0f * radius_);
    const float strength = powder_strength_ * CriticalVelocity(dt);
    for (const Contact& c : contacts_) {
        // least is the contact weight at exactly the fill stride. With a diameter of 1 and a
        // stride of 0.75 it is 0.25, so a pair 0.6 apart, weighing 0.4, is pushed by the excess of
        // 0.15.
        if (!((flags_[size_t(c.a)] | flags_[size_t(c.b)]) & kParticleFlagPowder) || c.weight <= least)
            continue;
        const b2Vec2 f = strength * (c.weight - least) * c.normal;
        velocities_[size_t(c.a)] -= f;
        velocities_[size_t(c.b)] += f;
    }
}

void PhysicsParticleSystem::SolveBarrier(float dt) {
    // Particles that are both barrier and wall must be still before the sweep, or the pair's line
    // would be predicted as moving with velocity left by earlier solvers.
    for (size_t i = 0; i < flags_.size(); ++i)
        if ((flags_[i] & (kParticleFlagBarrier | kParticleFlagWall)) ==
            (kParticleFlagBarrier | kParticleFlagWall))
            velocities_[i].SetZero();
    const float ahead = kBarrierLookAhead * dt;
    // Must match the cell size FindContacts used, since cells_ is searched with it.
    const float cell = 2.0f * radius_;
    // How far any particle may travel within the look-ahead.
    float fastest = 0.0f;
    for (const b2Vec2& v : velocities_)
        fastest = std::max(fastest, v.LengthSquared());
    // The cap keeps the search range finite for enormous speeds. The bound holds through the loop,
    // because a stopped particle gets a velocity between those of the pair and so no faster than
    // the faster one.
    const float travel = std::min(std::sqrt(fastest) * ahead, 1.0e6f);
    std::vector<int32_t> near;
    for (const Pair& pair : pairs_) {
        if (!(pair.flags & kParticleFlagBarrier)) continue;
        const int32_t a = pair.a, b = pair.b;
        const b2Vec2 pa = positions_[size_t(a)], pb = positions_[size_t(b)];
        const b2Vec2 va = velocities_[size_t(a)], vb = velocities_[size_t(b)];
        // The box swept by the segment over the look-ahead; the ends move in straight lines, so
        // their start and end points bound it.
        const b2Vec2 lower = b2Min(b2Min(pa, pb), b2Min(pa + ahead * va, pb + ahead * vb));
        const b2Vec2 upper = b2Max(b2Max(pa, pb), b2Max(pa + ahead * va, pb + ahead * vb));
        // The particles in the cells that those reaching the swept segment
        // come from; every particle when that is more cells than hold any.
        near.clear();
        // Widened by the travel, because a particle may start far outside the box and still reach
        // it. The coordinates are 64-bit so that the cell count below cannot overflow even at the
        // outermost cells.
        const int64_t x0 = CellOf(lower.x - travel, cell) - 1, x1 = CellOf(upper.x + travel, cell) + 1;
        const int64_t y0 = CellOf(lower.y - travel, cell) - 1, y1 = CellOf(upper.y + travel, cell) + 1;
        if ((x1 - x0 + 1) * (y1 - y0 + 1) > int64_t(cells_.size())) {
            for (int32_t i = 0; i < ParticleCount(); ++i)
                near.push_back(i);
        } else {
            for (int64_t y = y0; y <= y1; ++y)
                for (int64_t x = x0; x <= x1; ++x) {
                    const auto found = cells_.find(CellKey(int32_t(x), int32_t(y)));
                    if (found != cells_.end())
                        near.insert(near.end(), found->second.begin(), found->second.end());
                }
        }
        const b2Vec2 pba = pb - pa, vba = vb - va;
        for (int32_t c : near) {
            if (c == a || c == b) continue;
            const b2Vec2 pc = positions_[size_t(c)];
            const b2Vec2 vc = velocities_[size_t(c)];
            const b2Vec2 c_lower = b2Min(pc, pc + ahead * vc), c_upper = b2Max(pc, pc + ahead * vc);
            // A cheap box test that spares most distant candidates the quadratic.
            if (c_upper.x < lower.x || c_lower.x > upper.x || c_upper.y < lower.y || c_lower.y > upper.y)
                continue;
            const b2Vec2 pca = pc - pa, vca = vc - va;
            // When, within the look-ahead, c lies on the line through the
            // moving pair: e2 t^2 + e1 t + e0 = 0.
            const float e2 = Cross(vba, vca);
            const float e1 = Cross(pba, vca) - Cross(pca, vba);
            // The coefficients come from expanding Cross(pba + t * vba, pca + t * vca) = 0.
            const float e0 = Cross(pba, pca);
            float roots[2];
            int32_t n = 0;
            // With no squared term there is at most one crossing. If e1 is zero too, the cross
            // product never changes, so there is no moment of crossing to find.
            if (e2 == 0.0f) {
                if (e1 == 0.0f) continue;
                // For a still pair at (0, 0) and (2, 0) and c at (1, 1) moving at (0, -10), e1 =
                // -20 and e0 = 2 give t = 0.1. With dt = 0.05 the look-ahead is 0.125, so c is
                // caught at s = 0.5 and stops.
                roots[n++] = -e0 / e1;
            } else {
                const float det = e1 * e1 - 4.0f * e0 * e2;
                if (det < 0.0f) continue;
                const float sq = std::sqrt(det);
                const float t1 = (-e1 - sq) / (2.0f * e2), t2 = (-e1 + sq) / (2.0f * e2);
                // Earliest first, because the loop below stops at the first crossing that falls
                // between the two particles.
                roots[n++] = std::min(t1, t2);
                roots[n++] = std::max(t1, t2);
            }
            for (int32_t k = 0; k < n; ++k) {
                const float t = roots[k];
                if (!(t >= 0.0f && t <= ahead)) continue;
                const b2Vec2 qba = pba + t * vba, qca = pca + t * vca;
                const float len2 = b2Dot(qba, qba);
                if (!(len2 > 0.0f)) continue;
                // The position along the pair at that moment, 0 at a and 1 at b; outside that
                // range c passes beside the barrier.
                const float s = b2Dot(qba, qca) / len2;
                if (!(s >= 0.0f && s <= 1.0f)) continue;
                // Between the two: c takes the barrier's velocity there.
                velocities_[size_t(c)] = va + s * vba;
                break;
            }
        }
    }
}

void PhysicsParticleSystem::SolveViscous() {
    for (const Contact& c : contacts_) {
        if (!((flags_[size_t(c.a)] | flags_[size_t(c.b)]) & kParticleFlagViscous)) continue;
        const b2Vec2 dv = velocities_[size_t(c.b)] - velocities_[size_t(c.a)];
        // Each particle takes half, so the difference in velocity shrinks by strength times
        // weight. Unlike damping, this acts in all directions and also on particles moving apart.
        const b2Vec2 f = 0.5f * viscous_strength_ * c.weight * dv;
        velocities_[size_t(c.a)] += f;
        velocities_[size_t(c.b)] -= f;
    }
}

void PhysicsParticleSystem::SolveRigid(float dt) {
    for (auto& owned : groups_) {
        PhysicsParticleGroup* g = owned.get();
        if (!(g->group_flags_ & kParticleGroupFlagRigid) || g->count_ == 0) continue;
        // All three values must be read before the loop overwrites the velocities they are
        // computed from.
        const b2Vec2 c = g->Centre();
        const b2Vec2 v = g->LinearVelocity();
        const float w = g->AngularVelocity();
        for (int32_t i = g->first_; i < g->first_ + g->count_; ++i)
            velocities_[size_t(i)] = v + b2Cross(w, positions_[size_t(i)] - c);
        const b2Rot turn(w * dt);
        // The group's stored origin need not be its centre of mass, so it moves with the centre
        // and turns around it by the same angle as the particles.
        g->position_ = c + dt * v + b2Mul(turn, g->position_ - c);
        g->angle_ += w * dt;
    }
}

// Moves each particle along its velocity, then corrects the end point fixture by fixture and hands
// the lost momentum to a dynamic body. This is where a step changes positions, so it must come
// last.
void PhysicsParticleSystem::SolveCollisions(float dt) {
    const float mass = ParticleMass();
    FixtureGather gather;
    for (size_t i = 0; i < positions_.size(); ++i) {
        const b2Vec2 p0 = positions_[i];
        b2Vec2& v = velocities_[i];
        b2Vec2 p1 = p0 + dt * v;
        if (flags_[i] & kParticleFlagWall) continue;
        b2AABB box;
        box.lowerBound = b2Min(p0, p1) - b2Vec2(radius_, radius_);
        box.upperBound = b2Max(p0, p1) + b2Vec2(radius_, radius_);
        // An invalid box, as from a non-finite position or velocity, cannot be queried, so the
        // particle moves without collision.
        if (!box.IsValid()) {
            positions_[i] = p1;
            continue;
        }
        // The gatherer is shared by all particles and only ever appends, so it is emptied before
        // each query.
        gather.fixtures.clear();
        world_->QueryAABB(&gather, box);
        const b2Vec2 v_before = v;
        for (b2Fixture* fixture : gather.fixtures) {
            const int32_t children = fixture->GetShape()->GetChildCount();
            for (int32_t child = 0; child < children; ++child) {
                // A fast particle stops where its path enters the fixture.
                b2RayCastInput ray;
                ray.p1 = p0;
                ray.p2 = p1;
                ray.maxFraction = 1.0f;
                b2RayCastOutput hit;
                // Only moves longer than the radius need the ray; for shorter ones pushing out the
                // end point is enough. The fraction is relative to the current p1, which an
                // earlier fixture may already have pulled back.
                if ((p1 - p0).LengthSquared() > radius_ * radius_ && fixture->RayCast(&hit, ray, child))
                    p1 = p0 + hit.fraction * (p1 - p0);
                b2Vec2 out, n;
                // A ray hit leaves the centre on the surface, so this also restores the gap of one
                // radius. Each fixture starts from the point the previous one left.
                if (!PushOut(fixture, child, p1, radius_, &out, &n)) continue;
                p1 = out;
                const b2Body* body = fixture->GetBody();
                // Measured at the contact point, so a turning or moving body carries its own
                // surface speed into the test.
                const b2Vec2 surface_v = body->GetLinearVelocityFromWorldPoint(p1);
                const float vn = b2Dot(v - surface_v, n);
                // Only the part going into the surface is removed, so particles slide along it: v
                // = (3, -2) against a still floor with normal (0, 1) becomes (3, 0).
                if (vn < 0.0f) v -= vn * n;
            }
        }
        positions_[i] = p1;
        // The momentum the particle lost goes to the dynamic bodies it hit.
        const b2Vec2 lost = v_before - v;
        if (lost.LengthSquared() > 0.0f) {
            for (b2Fixture* fixture : gather.fixtures) {
                b2Body* body = fixture->GetBody();
                if (body->GetType() != b2_dynamicBody) continue;
                b2Vec2 out, n;
                // A particle just pushed out stands exactly one radius away and would count as
                // clear; the extra hundredth makes it still count as touching.
                if (!PushOut(fixture, 0, p1, radius_ * 1.01f, &out, &n)) continue;
                // For lost = (0, -2) and n = (0, 1) the impulse is (0, -2) times the mass, which
                // pushes the body away from the particle. The last argument wakes a sleeping body.
                body->ApplyLinearImpulse(mass * b2Dot(lost, n) * n, p1, true);
                // One body takes the impulse, so the same momentum is not handed out twice.
                break;
            }
        }
    }
}
