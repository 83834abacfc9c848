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

// A grid cell coordinate; non-finite and far-away positions land in the
// outermost cells instead of overflowing.
int32_t CellOf(float v, float size) {
    const float c = std::floor(v / size);
    if (!(c > -1.0e9f)) return -1000000000;
    if (c > 1.0e9f) return 1000000000;
    return int32_t(c);
}

uint64_t CellKey(int32_t x, int32_t y) {
    return uint64_t(uint32_t(x)) << 32 | uint32_t(y);
}

float Cross(b2Vec2 a, b2Vec2 b) {
    return a.x * b.y - a.y * b.x;
}

// The fixtures that may touch a box, sensors left out.
class FixtureGather : public b2QueryCallback {
  public:
    std::vector<b2Fixture*> fixtures;
    bool ReportFixture(b2Fixture* fixture) override {
        if (!fixture->IsSensor()) fixtures.push_back(fixture);
        return true;
    }
};

// Where a particle centre at p, of the given radius, must be moved so that
// it clears one child of a fixture: the new centre and the outward normal;
// false when it is clear already.
bool PushOut(const b2Fixture* fixture, int32_t child, b2Vec2 p, float radius, b2Vec2* out, b2Vec2* normal) {
    const b2Shape* shape = fixture->GetShape();
    const b2Transform& xf = fixture->GetBody()->GetTransform();
    b2DistanceInput input;
    input.proxyA.Set(shape, child);
    b2CircleShape point;
    point.m_radius = 0.0f;
    input.proxyB.Set(&point, 0);
    input.transformA = xf;
    input.transformB = b2Transform(p, b2Rot(0.0f));
    input.useRadii = false;
    b2SimplexCache cache;
    cache.count = 0;
    b2DistanceOutput output;
    b2Distance(&output, &cache, &input);
    const float skin = shape->m_radius;
    if (output.distance > b2_epsilon) {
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
        if (n.Normalize() < b2_epsilon) n.Set(0.0f, -1.0f);
        *normal = n;
        *out = c + (circle->m_radius + radius) * n;
        return true;
    }
    if (shape->GetType() == b2Shape::e_polygon) {
        const auto* polygon = static_cast<const b2PolygonShape*>(shape);
        const b2Vec2 local = b2MulT(xf, p);
        int32_t best = 0;
        float best_separation = -b2_maxFloat;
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

float ParticleGroup::Mass() const {
    return system_->ParticleMass() * float(count_);
}

b2Vec2 ParticleGroup::Centre() const {
    b2Vec2 sum(0.0f, 0.0f);
    if (count_ == 0) return sum;
    const b2Vec2* p = system_->Positions();
    for (int32_t i = first_; i < first_ + count_; ++i) sum += p[i];
    return (1.0f / float(count_)) * sum;
}

b2Vec2 ParticleGroup::LinearVelocity() const {
    b2Vec2 sum(0.0f, 0.0f);
    if (count_ == 0) return sum;
    const b2Vec2* v = system_->Velocities();
    for (int32_t i = first_; i < first_ + count_; ++i) sum += v[i];
    return (1.0f / float(count_)) * sum;
}

float ParticleGroup::Inertia() const {
    const b2Vec2 c = Centre();
    const b2Vec2* p = system_->Positions();
    float sum = 0.0f;
    for (int32_t i = first_; i < first_ + count_; ++i) sum += (p[i] - c).LengthSquared();
    return system_->ParticleMass() * sum;
}

float ParticleGroup::AngularVelocity() const {
    const float inertia = Inertia();
    if (!(inertia > 0.0f)) return 0.0f;
    const b2Vec2 c = Centre();
    const b2Vec2 v0 = LinearVelocity();
    const b2Vec2* p = system_->Positions();
    const b2Vec2* v = system_->Velocities();
    float sum = 0.0f;
    for (int32_t i = first_; i < first_ + count_; ++i) sum += Cross(p[i] - c, v[i] - v0);
    return system_->ParticleMass() * sum / inertia;
}

// ---- Creation and destruction ------------------------------------------------

ParticleSystem::ParticleSystem(b2World* world) : world_(world) {}

ParticleSystem::~ParticleSystem() = default;

bool ParticleSystem::Full() const {
    const int32_t n = ParticleCount();
    return n >= kParticleHardLimit || (max_count_ > 0 && n >= max_count_);
}

int32_t ParticleSystem::Append(const ParticleDef& def, ParticleGroup* group) {
    flags_.push_back(def.flags);
    positions_.push_back(def.position);
    velocities_.push_back(def.velocity);
    colours_.push_back(def.colour);
    user_data_.push_back(def.user_data);
    group_of_.push_back(group);
    return ParticleCount() - 1;
}

int32_t ParticleSystem::CreateParticle(const ParticleDef& def) {
    if (Full()) return -1;
    return Append(def, nullptr);
}

void ParticleSystem::SetFlags(int32_t index, uint32_t flags) {
    if (index >= 0 && index < ParticleCount()) flags_[size_t(index)] = flags;
}

void ParticleSystem::SetRadius(float radius) {
    if (std::isfinite(radius) && radius > 0.0f) radius_ = radius;
}

void ParticleSystem::DestroyParticle(int32_t index) {
    if (index < 0 || index >= ParticleCount()) return;
    std::vector<uint8_t> dead(size_t(ParticleCount()), 0);
    dead[size_t(index)] = 1;
    RemoveDead(dead);
}

int32_t ParticleSystem::DestroyParticlesInShape(const b2Shape& shape, const b2Transform& xf) {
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

void ParticleSystem::DestroyParticlesInGroup(ParticleGroup* group) {
    if (!HasGroup(group) || group->count_ == 0) return;
    std::vector<uint8_t> dead(size_t(ParticleCount()), 0);
    std::fill(dead.begin() + group->first_, dead.begin() + group->first_ + group->count_, 1);
    RemoveDead(dead);
}

ParticleGroup* ParticleSystem::CreateParticleGroup(const ParticleGroupDef& def) {
    auto owned = std::unique_ptr<ParticleGroup>(new ParticleGroup(this));
    ParticleGroup* group = owned.get();
    group->first_ = ParticleCount();
    group->group_flags_ = def.group_flags;
    group->user_data_ = def.user_data;
    group->strength_ = def.strength;
    group->destroy_automatically_ = def.destroy_automatically;
    group->position_ = def.position;
    group->angle_ = def.angle;
    groups_.push_back(std::move(owned));
    if (def.shape == nullptr) return group;

    const b2Transform xf(def.position, b2Rot(def.angle));
    const float stride = Stride();
    for (int32_t child = 0; child < def.shape->GetChildCount(); ++child) {
        b2AABB box;
        def.shape->ComputeAABB(&box, b2Transform(b2Vec2(0.0f, 0.0f), b2Rot(0.0f)), child);
        if (!box.IsValid()) continue;
        const b2Transform identity(b2Vec2(0.0f, 0.0f), b2Rot(0.0f));
        // Grid points by whole steps, so that no coordinate stops moving.
        const double x0 = std::floor(double(box.lowerBound.x) / stride);
        const double y0 = std::floor(double(box.lowerBound.y) / stride);
        const double columns = std::ceil(double(box.upperBound.x) / stride) - x0 + 1.0;
        const double rows = std::ceil(double(box.upperBound.y) / stride) - y0 + 1.0;
        if (!(columns * rows <= double(kParticleFillCellLimit))) continue;
        for (int64_t j = 0; j < int64_t(rows) && !Full(); ++j) {
            const float y = float((y0 + double(j)) * stride);
            if (y >= box.upperBound.y) break;
            for (int64_t i = 0; i < int64_t(columns) && !Full(); ++i) {
                const float x = float((x0 + double(i)) * stride);
                if (x >= box.upperBound.x) break;
                const b2Vec2 local(x, y);
                if (!def.shape->TestPoint(identity, local)) continue;
                ParticleDef particle;
                particle.flags = def.flags;
                particle.position = b2Mul(xf, local);
                const b2Vec2 r = particle.position - def.position;
                particle.velocity = def.linear_velocity + b2Cross(def.angular_velocity, r);
                particle.colour = def.colour;
                particle.user_data = def.user_data;
                Append(particle, group);
                ++group->count_;
            }
        }
    }
    return group;
}

void ParticleSystem::JoinParticleGroups(ParticleGroup* a, ParticleGroup* b) {
    if (a == b || !HasGroup(a) || !HasGroup(b)) return;
    for (int32_t i = b->first_; i < b->first_ + b->count_; ++i) group_of_[size_t(i)] = a;
    // Everything in index order, the joined group's particles gathered where
    // its first particle stands.
    std::vector<int32_t> order;
    order.reserve(size_t(ParticleCount()));
    bool placed = false;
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
    RecountGroups();
    RemoveGroup(b);
}

bool ParticleSystem::HasGroup(const ParticleGroup* group) const {
    if (group == nullptr) return false;
    for (const auto& g : groups_)
        if (g.get() == group) return true;
    return false;
}

void ParticleSystem::ApplyOrder(const std::vector<int32_t>& order) {
    auto permute = [&order](auto& buffer) {
        std::remove_reference_t<decltype(buffer)> moved;
        moved.reserve(order.size());
        for (int32_t i : order) moved.push_back(buffer[size_t(i)]);
        buffer.swap(moved);
    };
    permute(flags_);
    permute(positions_);
    permute(velocities_);
    permute(colours_);
    permute(user_data_);
    permute(group_of_);
}

void ParticleSystem::RecountGroups() {
    for (auto& g : groups_) g->count_ = 0;
    for (int32_t i = 0; i < ParticleCount(); ++i) {
        ParticleGroup* g = group_of_[size_t(i)];
        if (g == nullptr) continue;
        if (g->count_ == 0) g->first_ = i;
        ++g->count_;
    }
    for (auto& g : groups_)
        if (g->count_ == 0) g->first_ = ParticleCount();
}

void ParticleSystem::RemoveDead(const std::vector<uint8_t>& dead) {
    std::vector<int32_t> order;
    order.reserve(dead.size());
    for (size_t i = 0; i < dead.size(); ++i)
        if (!dead[i]) order.push_back(int32_t(i));
    ApplyOrder(order);
    RecountGroups();
    RemoveEmptyGroups();
}

void ParticleSystem::RemoveGroup(ParticleGroup* group) {
    for (ParticleGroup*& slot : slots_)
        if (slot == group) slot = nullptr;
    for (ParticleGroup*& owner : group_of_)
        if (owner == group) owner = nullptr;
    groups_.erase(std::remove_if(groups_.begin(), groups_.end(), [group](const auto& g) { return g.get() == group; }),
                  groups_.end());
}

void ParticleSystem::RemoveEmptyGroups() {
    std::vector<ParticleGroup*> emptied;
    for (auto& g : groups_)
        if (g->count_ == 0 && g->destroy_automatically_) emptied.push_back(g.get());
    for (ParticleGroup* g : emptied) RemoveGroup(g);
}

// ---- Slots -------------------------------------------------------------------

int32_t ParticleSystem::AddGroupSlot(ParticleGroup* group) {
    for (size_t i = 0; i < slots_.size(); ++i) {
        if (slots_[i] == nullptr) {
            slots_[i] = group;
            return int32_t(i);
        }
    }
    const size_t first_new = slots_.size();
    slots_.resize((slots_.size() + 1) * 3 / 2, nullptr);
    slots_[first_new] = group;
    return int32_t(first_new);
}

ParticleGroup* ParticleSystem::GroupInSlot(int32_t slot) const {
    if (slot < 0 || slot >= GroupSlotCount()) return nullptr;
    return slots_[size_t(slot)];
}

void ParticleSystem::FreeGroupSlot(int32_t slot) {
    if (slot >= 0 && slot < GroupSlotCount()) slots_[size_t(slot)] = nullptr;
}

// ---- The step ----------------------------------------------------------------

void ParticleSystem::Step(float dt) {
    RemoveEmptyGroups();
    if (!(dt > 0.0f) || ParticleCount() == 0) return;
    const b2Vec2 gravity = gravity_scale_ * world_->GetGravity();
    for (size_t i = 0; i < flags_.size(); ++i) {
        if (flags_[i] & kParticleFlagWall)
            velocities_[i].SetZero();
        else
            velocities_[i] += dt * gravity;
    }
    FindContacts();
    SolvePressureAndDamping(dt);
    SolveViscous();
    SolveRigid(dt);
    for (size_t i = 0; i < flags_.size(); ++i)
        if (flags_[i] & kParticleFlagWall) velocities_[i].SetZero();
    SolveCollisions(dt);
}

void ParticleSystem::FindContacts() {
    contacts_.clear();
    const float diameter = 2.0f * radius_;
    std::unordered_map<uint64_t, std::vector<int32_t>> cells;
    cells.reserve(positions_.size());
    for (int32_t i = 0; i < ParticleCount(); ++i) {
        const b2Vec2 p = positions_[size_t(i)];
        cells[CellKey(CellOf(p.x, diameter), CellOf(p.y, diameter))].push_back(i);
    }
    for (const auto& [key, members] : cells) {
        const int32_t cx = int32_t(uint32_t(key >> 32));
        const int32_t cy = int32_t(uint32_t(key));
        // This cell with itself, and with the four neighbours that come after
        // it, so that each pair is met once.
        static constexpr int32_t kNext[4][2] = {{1, 0}, {-1, 1}, {0, 1}, {1, 1}};
        auto pair = [&](int32_t a, int32_t b) {
            const b2Vec2 d = positions_[size_t(b)] - positions_[size_t(a)];
            const float dist2 = d.LengthSquared();
            if (!(dist2 < diameter * diameter)) return;
            const float dist = std::sqrt(dist2);
            Contact c;
            c.a = a;
            c.b = b;
            c.weight = 1.0f - dist / diameter;
            c.normal = dist > b2_epsilon ? (1.0f / dist) * d : b2Vec2(0.0f, -1.0f);
            contacts_.push_back(c);
        };
        for (size_t i = 0; i < members.size(); ++i)
            for (size_t j = i + 1; j < members.size(); ++j) pair(members[i], members[j]);
        for (const auto& step : kNext) {
            const auto other = cells.find(CellKey(cx + step[0], cy + step[1]));
            if (other == cells.end()) continue;
            for (int32_t a : members)
                for (int32_t b : other->second) pair(a, b);
        }
    }
}

void ParticleSystem::SolvePressureAndDamping(float dt) {
    if (contacts_.empty()) return;
    // The speed that crosses a particle in one step. Steps shorter than the
    // reference step use the reference: a short last sub-step would
    // otherwise leave the particles with the huge velocities that resolve an
    // overlap within it.
    const float diameter = 2.0f * radius_;
    const float critical_velocity = diameter / std::max(dt, kReferenceStep);
    std::vector<float> weight(positions_.size(), 0.0f);
    for (const Contact& c : contacts_) {
        weight[size_t(c.a)] += c.weight;
        weight[size_t(c.b)] += c.weight;
    }
    // Pressure: crowded particles push each other apart, harder the more
    // crowded they are.
    std::vector<float> pressure(positions_.size(), 0.0f);
    for (size_t i = 0; i < weight.size(); ++i) {
        const float h = std::min(weight[i], kMaxParticleWeight);
        pressure[i] = pressure_strength_ * std::max(0.0f, h - kMinParticleWeight);
    }
    for (const Contact& c : contacts_) {
        const float push = critical_velocity * c.weight * (pressure[size_t(c.a)] + pressure[size_t(c.b)]);
        const b2Vec2 f = push * c.normal;
        velocities_[size_t(c.a)] -= f;
        velocities_[size_t(c.b)] += f;
    }
    // Damping: the approach of two touching particles is slowed.
    for (const Contact& c : contacts_) {
        const float vn = b2Dot(velocities_[size_t(c.b)] - velocities_[size_t(c.a)], c.normal);
        if (vn >= 0.0f) continue;
        const float share = std::max(damping_ * c.weight, std::min(-vn / critical_velocity, 0.5f));
        const b2Vec2 f = 0.5f * share * vn * c.normal;
        velocities_[size_t(c.a)] += f;
        velocities_[size_t(c.b)] -= f;
    }
}

void ParticleSystem::SolveViscous() {
    for (const Contact& c : contacts_) {
        if (!((flags_[size_t(c.a)] | flags_[size_t(c.b)]) & kParticleFlagViscous)) continue;
        const b2Vec2 dv = velocities_[size_t(c.b)] - velocities_[size_t(c.a)];
        const b2Vec2 f = 0.5f * viscous_strength_ * c.weight * dv;
        velocities_[size_t(c.a)] += f;
        velocities_[size_t(c.b)] -= f;
    }
}

void ParticleSystem::SolveRigid(float dt) {
    for (auto& owned : groups_) {
        ParticleGroup* g = owned.get();
        if (!(g->group_flags_ & kParticleGroupFlagRigid) || g->count_ == 0) continue;
        const b2Vec2 c = g->Centre();
        const b2Vec2 v = g->LinearVelocity();
        const float w = g->AngularVelocity();
        for (int32_t i = g->first_; i < g->first_ + g->count_; ++i)
            velocities_[size_t(i)] = v + b2Cross(w, positions_[size_t(i)] - c);
        const b2Rot turn(w * dt);
        g->position_ = c + dt * v + b2Mul(turn, g->position_ - c);
        g->angle_ += w * dt;
    }
}

void ParticleSystem::SolveCollisions(float dt) {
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
        if (!box.IsValid()) {
            positions_[i] = p1;
            continue;
        }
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
                if ((p1 - p0).LengthSquared() > radius_ * radius_ && fixture->RayCast(&hit, ray, child))
                    p1 = p0 + hit.fraction * (p1 - p0);
                b2Vec2 out, n;
                if (!PushOut(fixture, child, p1, radius_, &out, &n)) continue;
                p1 = out;
                const b2Body* body = fixture->GetBody();
                const b2Vec2 surface_v = body->GetLinearVelocityFromWorldPoint(p1);
                const float vn = b2Dot(v - surface_v, n);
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
                if (!PushOut(fixture, 0, p1, radius_ * 1.01f, &out, &n)) continue;
                body->ApplyLinearImpulse(mass * b2Dot(lost, n) * n, p1, true);
                break;
            }
        }
    }
}
