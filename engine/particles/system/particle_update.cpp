/*
 * Advances particle systems by one step in a fixed order: ageing with step and death emission,
 * motion, look, then the emitters. The particle count is taken at the start, and new particles are
 * appended behind it, so the later passes can work on the leading survivors alone. Types are
 * looked up by number for each particle; one whose type is gone still ages and dies, but no longer
 * moves, changes look or emits.
 */
#include "engine/particles/system/particle_update.h"

#include <algorithm>
#include <cmath>

#include "engine/core/system/error_report.h"
#include "engine/core/system/random.h"
#include "engine/gfx/base/colour.h"
#include "engine/particles/system/particles.h"
#include "engine/runner/base/profiler_scope.h"

namespace {

constexpr float kDegreesToRadians = 3.14159265358979323846f / 180.0f;
constexpr float kRadiansToDegrees = 180.0f / 3.14159265358979323846f;

// How many particles an emission makes: n, or for a negative n one particle
// with a chance of 1 in -n.
int32_t EmissionCount(int32_t n) {
    // With n = -4 the draw is scaled to 0 up to 4 and truncated, so one draw in four gives 0.
    // Converting to double before negating keeps the lowest integer from overflowing.
    if (n >= 0) return n;
    return int32_t(Random_Real(1.0) * -double(n)) == 0 ? 1 : 0;
}

// Ages the first `count` particles, lets them emit and die, and compacts the
// array. Returns how many of those particles are still alive; they stand
// first, before everything emitted during the pass.
size_t LifePass(int32_t system, size_t count) {
    ParticleSystem* s = ParticleSystem_Get(system);
    for (size_t i = 0; i < count; ++i) {
        Particle& p = s->particles[i];
        ++p.age;
        const ParticleType* t = ParticleType_Get(p.type);
        // Copied because Particles_Create may reallocate the array, after which `p` no longer
        // refers to a valid particle. The system record itself stays in place.
        const float x = p.x, y = p.y;
        // Age is raised before this test, so a life of 0 or 1 ends at the first update. A dying
        // particle makes its death emission and skips its step emission.
        if (p.age >= p.life) {
            p.alive = 0;
            if (t != nullptr) {
                const int32_t n = EmissionCount(t->death_number);
                if (n > 0) Particles_Create(system, x, y, t->death_type, n);
            }
        } else if (t != nullptr) {
            const int32_t n = EmissionCount(t->step_number);
            if (n > 0) {
                if (t->step_type == p.type)
                    Error_ShowWithCallStack("Error: a particle cannot spawn another of the same type", false);
                else
                    Particles_Create(system, x, y, t->step_type, n);
            }
        }
    }
    size_t survivors = 0;
    for (size_t i = 0; i < count; ++i)
        survivors += s->particles[i].alive;
    // Erasing keeps the order, so the survivors stay oldest first and ahead of the particles
    // emitted in this pass.
    std::erase_if(s->particles, [](const Particle& p) { return !p.alive; });
    return survivors;
}

void MotionPass(ParticleSystem& s, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        Particle& p = s.particles[i];
        const ParticleType* t = ParticleType_Get(p.type);
        if (t == nullptr) continue;
        p.x_previous = p.x;
        p.y_previous = p.y;
        p.speed += t->speed_increment;
        if (p.speed < 0.0f) p.speed = 0.0f;
        p.direction += t->direction_increment;
        p.angle += t->orientation_increment;
        // Gravity is added as a vector, with y growing downwards. Speed 3 in direction 0 with
        // gravity 4 towards 270 gives vx = 3, vy = 4, hence speed 5 and a direction of about
        // 306.9.
        if (t->gravity_amount != 0.0f) {
            const float d = p.direction * kDegreesToRadians;
            const float g = t->gravity_direction * kDegreesToRadians;
            const float vx = std::cos(d) * p.speed + std::cos(g) * t->gravity_amount;
            const float vy = -std::sin(d) * p.speed - std::sin(g) * t->gravity_amount;
            Particle_VectorToMotion(vx, vy, &p.speed, &p.direction);
        }
        // The wiggles repeat every 24 steps for direction and every 20 for speed, shifted by the
        // seed so that particles do not sway in unison. They alter this step's displacement and
        // are not stored, so they never build up.
        const float dw = Particle_Triangle(float((p.age + 3 * p.seed) % 24) / 6.0f);
        const float sw = Particle_Triangle(float((p.age + 4 * p.seed) % 20) / 5.0f);
        const float direction = (p.direction + dw * t->direction_wiggle) * kDegreesToRadians;
        const float speed = p.speed + sw * t->speed_wiggle;
        p.x += std::cos(direction) * speed;
        p.y -= std::sin(direction) * speed;
    }
}

void LookPass(ParticleSystem& s, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        Particle& p = s.particles[i];
        const ParticleType* t = ParticleType_Get(p.type);
        if (t == nullptr) continue;
        p.size += t->size_increment;
        if (p.size < 0.0f) p.size = 0.0f;
        // Survivors have 1 <= age < life, so the divisions below cannot meet a zero life.
        const float age = float(p.age), life = float(p.life);
        if (t->colour_mode == kColourTwo) {
            p.colour = GR_MergeColour(t->colours[0], t->colours[1], std::min(age / life, 1.0f));
        } else if (t->colour_mode == kColourThree) {
            // Runs from 0 to 2 over the life: at age 75 of 100 it is 1.5, halfway between the
            // second and third colours.
            const float c = std::min(2.0f * age / life, 2.0f);
            p.colour = c < 1.0f ? GR_MergeColour(t->colours[0], t->colours[1], c)
                                : GR_MergeColour(t->colours[1], t->colours[2], c - 1.0f);
        }
        // Alpha passes through its three values in the same way, whatever the colour mode: at age
        // 25 of 100, a is 0.5, the mean of alpha1 and alpha2.
        const float a = 2.0f * age / life;
        p.alpha = a < 1.0f ? (1.0f - a) * t->alpha1 + a * t->alpha2
                           : (2.0f - a) * t->alpha2 + (a - 1.0f) * t->alpha3;
    }
}

} // namespace

// Expects a phase from 0 to 4, which the remainders in MotionPass ensure; phase 3 gives 4 - 3 - 1
// = 0.
float Particle_Triangle(float phase) {
    return (phase > 2.0f ? 4.0f - phase : phase) - 1.0f;
}

void Particle_VectorToMotion(float vx, float vy, float* speed, float* direction) {
    // Screen y points down while angles turn anticlockwise, so the angle's sign is flipped: a
    // positive vy alone means 270. With both parts zero no branch runs and the old direction is
    // kept.
    if (vx != 0.0f) {
        const float a = std::atan2(vy, vx) * kRadiansToDegrees;
        *direction = a <= 0.0f ? -a : 360.0f - a;
    } else if (vy > 0.0f) {
        *direction = 270.0f;
    } else if (vy < 0.0f) {
        *direction = 90.0f;
    }
    *direction = *direction - std::floor(*direction / 360.0f) * 360.0f;
    *speed = std::sqrt(vx * vx + vy * vy);
}

void ParticleSystem_Update(int32_t system) {
    ParticleSystem* s = ParticleSystem_Get(system);
    if (s == nullptr) return;
    // The size is read before the pass emits anything, which is what keeps newborn particles out
    // of this update.
    const size_t survivors = LifePass(system, s->particles.size());
    MotionPass(*s, survivors);
    LookPass(*s, survivors);
    // Emitters run last, so their particles are first aged in the next update.
    for (size_t e = 0; e < s->emitters.size(); ++e) {
        const ParticleEmitter& emitter = s->emitters[e];
        if (emitter.exists && emitter.number != 0)
            ParticleEmitter_Burst(system, int32_t(e), emitter.type, emitter.number);
    }
}

void ParticleSystem_UpdateAll() {
    ProfilerScope scope(ProfilerPhase::ParticleSystemUpdateAll);
    for (int32_t i = 0; i < ParticleSystem_SlotCount(); ++i) {
        const ParticleSystem* s = ParticleSystem_Get(i);
        if (s != nullptr && s->automatic_update) ParticleSystem_Update(i);
    }
}
