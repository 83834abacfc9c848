// The particle system of a physics world: liquid and soft-body particles that
// live beside the Box2D world, stepped after each of its steps.
//
// Rules:
//   - particles are addressed by their index in the buffers; destroying
//     particles closes the gap at once, keeping the order of the survivors
//     (indices above a destroyed particle move down);
//   - the particles of a group are contiguous: [BufferIndex, BufferIndex +
//     Count); creating a group appends its particles, joining two groups
//     moves the second group's particles behind the first group's;
//   - a group made with automatic destruction is removed as soon as its last
//     particle goes (or at the next step when it was made empty); the group
//     slots that held it read as empty from then on, so no caller can reach
//     a removed group through a slot;
//   - lengths are metres, velocities metres per second, angles radians;
//   - wall particles never move; the others feel the world's gravity times
//     the gravity scale, push each other apart (pressure), damp their
//     approach, share velocity when viscous, move rigid groups as one body,
//     and collide with the world's non-sensor fixtures, pushing dynamic
//     bodies back;
//   - bonds: when a group is made, and where two groups are joined, its
//     particles closer than kParticleBondReach strides are bonded: a pair
//     when either particle is a spring or barrier particle, a triangle when
//     any of the three is elastic. Bonds keep the lengths and shapes they
//     were made with, pulled back each step in proportion to the group's
//     strength (the weaker group's for a pair across two groups); they go
//     with their particles;
//   - powder particles push touching particles apart without pressure;
//     tensile particles draw a surface (they pull towards crowded
//     neighbours); two touching colour-mixing particles move their colours
//     halfway towards each other each step; no particle passes between the
//     two particles of a barrier pair.
// Main thread only.
#pragma once

#include <box2d/box2d.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

// Particle flags.
constexpr uint32_t kParticleFlagWater = 0;
constexpr uint32_t kParticleFlagWall = 1u << 2;
constexpr uint32_t kParticleFlagSpring = 1u << 3;
constexpr uint32_t kParticleFlagElastic = 1u << 4;
constexpr uint32_t kParticleFlagViscous = 1u << 5;
constexpr uint32_t kParticleFlagPowder = 1u << 6;
constexpr uint32_t kParticleFlagTensile = 1u << 7;
constexpr uint32_t kParticleFlagColourMixing = 1u << 8;
constexpr uint32_t kParticleFlagBarrier = 1u << 10;
// Group flags.
constexpr uint32_t kParticleGroupFlagSolid = 1u << 0;
constexpr uint32_t kParticleGroupFlagRigid = 1u << 1;

// The number of particles a system ever holds, whatever its maximum count:
// a shape filled at a tiny radius stops there instead of exhausting memory.
constexpr int32_t kParticleHardLimit = 1 << 20;
// A group shape whose box spans more grid points than this is not filled
// (the group is made without particles): filling it would hold the frame.
constexpr int64_t kParticleFillCellLimit = int64_t(1) << 24;
// Particles of a group closer than this many strides are bonded (the grid's
// sides and diagonals).
constexpr float kParticleBondReach = 1.5f;

struct PhysicsParticleColour {
    uint8_t r = 0, g = 0, b = 0, a = 0;
};

struct PhysicsParticleDef {
    uint32_t flags = 0;
    b2Vec2 position{0.0f, 0.0f};
    b2Vec2 velocity{0.0f, 0.0f};
    PhysicsParticleColour colour;
    int32_t user_data = 0;
};

struct PhysicsParticleGroupDef {
    uint32_t flags = 0;
    uint32_t group_flags = 0;
    b2Vec2 position{0.0f, 0.0f};
    float angle = 0.0f;
    b2Vec2 linear_velocity{0.0f, 0.0f};
    float angular_velocity = 0.0f;
    PhysicsParticleColour colour;
    float strength = 1.0f;
    // Filled with particles on a grid of the particle stride, in the group's
    // frame; null makes a group without particles.
    const b2Shape* shape = nullptr;
    bool destroy_automatically = true;
    int32_t user_data = 0;
};

class PhysicsParticleSystem;

class PhysicsParticleGroup {
  public:
    int32_t BufferIndex() const { return first_; }
    int32_t Count() const { return count_; }
    uint32_t GroupFlags() const { return group_flags_; }
    void SetGroupFlags(uint32_t flags) { group_flags_ = flags; }
    int32_t UserData() const { return user_data_; }
    // Position and angle of the group's frame: where it was made, moved
    // with the group only when it is rigid.
    b2Vec2 Position() const { return position_; }
    float Angle() const { return angle_; }
    float Mass() const;
    float Inertia() const;
    b2Vec2 Centre() const;
    b2Vec2 LinearVelocity() const;
    float AngularVelocity() const;

  private:
    friend class PhysicsParticleSystem;
    explicit PhysicsParticleGroup(const PhysicsParticleSystem* system) : system_(system) {}
    const PhysicsParticleSystem* system_;
    int32_t first_ = 0;
    int32_t count_ = 0;
    uint32_t group_flags_ = 0;
    int32_t user_data_ = 0;
    float strength_ = 1.0f;
    bool destroy_automatically_ = true;
    b2Vec2 position_{0.0f, 0.0f};
    float angle_ = 0.0f;
};

class PhysicsParticleSystem {
  public:
    explicit PhysicsParticleSystem(b2World* world);
    ~PhysicsParticleSystem();
    PhysicsParticleSystem(const PhysicsParticleSystem&) = delete;
    PhysicsParticleSystem& operator=(const PhysicsParticleSystem&) = delete;

    // The new particle's index; -1 when the maximum count is reached.
    int32_t CreateParticle(const PhysicsParticleDef& def);
    // Ignored outside 0 .. count - 1.
    void DestroyParticle(int32_t index);
    // Every particle whose centre lies inside the shape placed by the
    // transform; the number destroyed.
    int32_t DestroyParticlesInShape(const b2Shape& shape, const b2Transform& xf);
    PhysicsParticleGroup* CreateParticleGroup(const PhysicsParticleGroupDef& def);
    // Moves b's particles into a; b is removed.
    void JoinParticleGroups(PhysicsParticleGroup* a, PhysicsParticleGroup* b);
    void DestroyParticlesInGroup(PhysicsParticleGroup* group);
    bool HasGroup(const PhysicsParticleGroup* group) const;
    int32_t GroupCount() const { return int32_t(groups_.size()); }

    int32_t ParticleCount() const { return int32_t(positions_.size()); }
    const uint32_t* Flags() const { return flags_.data(); }
    void SetFlags(int32_t index, uint32_t flags);
    const b2Vec2* Positions() const { return positions_.data(); }
    const b2Vec2* Velocities() const { return velocities_.data(); }
    const PhysicsParticleColour* Colours() const { return colours_.data(); }
    const int32_t* UserData() const { return user_data_.data(); }
    // The group a particle belongs to, or null.
    const PhysicsParticleGroup* GroupOf(int32_t index) const { return group_of_[size_t(index)]; }

    // Parameters. A radius that is not a positive finite number is ignored;
    // a maximum count of 0 or less means no maximum.
    float Radius() const { return radius_; }
    void SetRadius(float radius);
    float Density() const { return density_; }
    void SetDensity(float density) { density_ = density; }
    float Damping() const { return damping_; }
    void SetDamping(float damping) { damping_ = damping; }
    float GravityScale() const { return gravity_scale_; }
    void SetGravityScale(float scale) { gravity_scale_ = scale; }
    int32_t MaxCount() const { return max_count_; }
    void SetMaxCount(int32_t count) { max_count_ = count; }
    float PressureStrength() const { return pressure_strength_; }
    float ViscousStrength() const { return viscous_strength_; }
    // Spacing of the particles a group shape is filled with, and each
    // particle's mass (density times the stride squared).
    float Stride() const { return 0.75f * 2.0f * radius_; }
    float ParticleMass() const { return density_ * Stride() * Stride(); }

    // Group slots: script handles of groups. A new slot is the lowest empty
    // one; when none is empty the table grows to (length + 1) * 3 / 2.
    int32_t AddGroupSlot(PhysicsParticleGroup* group);
    // The group of a slot; null when out of range, freed, or its group was
    // removed.
    PhysicsParticleGroup* GroupInSlot(int32_t slot) const;
    void FreeGroupSlot(int32_t slot);
    int32_t GroupSlotCount() const { return int32_t(slots_.size()); }

    // Bonds, by particle index (a < b < c).
    struct Pair {
        int32_t a, b;
        uint32_t flags; // both particles' flags when bonded
        float strength;
        float distance; // rest length
    };
    struct Triad {
        int32_t a, b, c;
        uint32_t flags; // the three particles' flags when bonded
        float strength;
        b2Vec2 pa, pb, pc; // rest places about the triangle's centre
    };
    const std::vector<Pair>& Pairs() const { return pairs_; }
    const std::vector<Triad>& Triads() const { return triads_; }

    // One step of dt seconds.
    void Step(float dt);

  private:
    struct Contact {
        int32_t a, b;
        float weight;
        b2Vec2 normal; // from a to b
    };
    int32_t Append(const PhysicsParticleDef& def, PhysicsParticleGroup* group);
    bool Full() const;
    void RemoveDead(const std::vector<uint8_t>& dead);
    void ApplyOrder(const std::vector<int32_t>& order);
    void RecountGroups();
    void RemoveGroup(PhysicsParticleGroup* group);
    void RemoveEmptyGroups();
    void FindContacts();
    void MakeBonds(int32_t first, int32_t end, const std::vector<uint8_t>* side);
    float CriticalVelocity(float dt) const;
    void SolvePressureAndDamping(float dt);
    void SolveTensile(float dt);
    void SolveColourMixing();
    void SolveElastic(float dt);
    void SolveSpring(float dt);
    void SolvePowder(float dt);
    void SolveBarrier(float dt);
    void SolveViscous();
    void SolveRigid(float dt);
    void SolveCollisions(float dt);

    b2World* world_;
    std::vector<uint32_t> flags_;
    std::vector<b2Vec2> positions_;
    std::vector<b2Vec2> velocities_;
    std::vector<PhysicsParticleColour> colours_;
    std::vector<int32_t> user_data_;
    std::vector<PhysicsParticleGroup*> group_of_;
    std::vector<std::unique_ptr<PhysicsParticleGroup>> groups_;
    std::vector<PhysicsParticleGroup*> slots_;
    std::vector<Contact> contacts_;
    std::vector<float> weights_; // per particle: the sum of its contacts' weights
    std::unordered_map<uint64_t, std::vector<int32_t>> cells_; // particles by grid cell of a diameter
    std::vector<Pair> pairs_;
    std::vector<Triad> triads_;
    uint32_t all_flags_ = 0; // every particle's flags or'ed, as of the step's start

    float radius_ = 1.0f;
    float density_ = 1.0f;
    float damping_ = 1.0f;
    float gravity_scale_ = 1.0f;
    int32_t max_count_ = 0;
    float pressure_strength_ = 0.05f;
    float viscous_strength_ = 0.25f;
    float spring_strength_ = 0.25f;
    float elastic_strength_ = 0.25f;
    float powder_strength_ = 0.5f;
    float tension_pressure_strength_ = 0.2f;
    float tension_normal_strength_ = 0.2f;
    float colour_mixing_strength_ = 0.5f;
};
