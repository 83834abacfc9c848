/*
 * Produces ready-made effects from ordinary particle types and two shared systems, one drawn below
 * and one above the rest. Effect_Create makes sure these exist, works out a speed factor and a
 * size class, and hands over to one function per kind. That function sets up its type again on
 * each call and then spawns particles, so the settings must come before the spawn. Later movement
 * and ageing are left to the particle systems.
 */
#include "engine/particles/effects/effects.h"

#include <cmath>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/random.h"
#include "engine/particles/system/particles.h"
#include "engine/runner/base/frame_state.h"
#include "engine/runner/base/game_speed.h"
#include "engine/runner/rooms/room.h"

namespace {

// These are indices into the built-in shape list, so they must follow its numbering.
enum Shape : int32_t {
    kLine = 3,
    kStar = 4,
    kRing = 6,
    kFlare = 8,
    kSpark = 9,
    kExplosion = 10,
    kSnow = 13,
};

// Callers pass these as plain numbers, from 0 for explosion to 11 for snow; inserting a kind in
// the middle would shift the ones after it.
enum Kind : int32_t {
    kKindExplosion,
    kKindRing,
    kKindEllipse,
    kKindFirework,
    kKindSmoke,
    kKindSmokeUp,
    kKindStar,
    kKindSpark,
    kKindFlare,
    kKindCloud,
    kKindRain,
    kKindSnow,
};

// The effect types in creation order: explosion (first and second type per
// size), then three per size for ring .. cloud, then rain and snow.
struct EffectTypes {
    int32_t explosion[3][2];
    int32_t ring[3], ellipse[3], firework[3], smoke[3], smokeup[3], star[3], spark[3], flare[3], cloud[3];
    int32_t rain, snow;
};
// 6 for explosion, 9 times 3 for ring to cloud, and 2 for rain and snow make 35. Effect_Init fills
// the struct as a flat array of that length.
static_assert(sizeof(EffectTypes) == 35 * sizeof(int32_t));

EffectTypes s_types;
int32_t s_below = -1;
int32_t s_above = -1;

// Lifetimes are divided by the factor while speeds are multiplied by it, so the distance stays the
// same: speed 4 for 20 steps covers 80, and at factor 0.5 speed 2 for 40 steps does too.
int32_t Life(float steps, float f) {
    return int32_t(std::lround(steps / f));
}

void SetLife(int32_t type, float min, float max, float f) {
    ParticleType_SetLife(type, Life(min, f), Life(max, f));
}

int32_t RoomWidth() {
    return g_RunRoom != nullptr ? g_RunRoom->width : 0;
}
int32_t RoomHeight() {
    return g_RunRoom != nullptr ? g_RunRoom->height : 0;
}

// Two parts on one spot: 20 coloured particles flying out in all directions, and a single
// larger-growing one in colour 0, black, that is given no speed. Growth is scaled by the factor to
// match the changed lifetime.
void Explosion(int32_t system, int32_t sz, float x, float y, uint32_t colour, float f) {
    static const float kSize[3] = {0.1f, 0.3f, 0.4f};
    static const float kFirstIncrement[3] = {0.05f, 0.1f, 0.2f};
    static const float kSpeed[3] = {2, 4, 7};
    static const float kSpeedIncrement[3] = {-0.1f, -0.18f, -0.2f};
    static const float kFirstLife[3][2] = {{10, 15}, {12, 17}, {15, 20}};
    static const float kSecondIncrement[3] = {0.1f, 0.2f, 0.4f};
    static const float kSecondLife[3] = {15, 17, 20};

    const int32_t first = s_types.explosion[sz][0];
    ParticleType_SetShape(first, kExplosion);
    ParticleType_SetSize(first, kSize[sz], kSize[sz], kFirstIncrement[sz] * f, 0);
    ParticleType_SetOrientation(first, 0, 360, 0, 0, false);
    ParticleType_SetDirection(first, 0, 360, 0, 0);
    ParticleType_SetSpeed(first, kSpeed[sz] * f, kSpeed[sz] * f, kSpeedIncrement[sz] * f, 0);
    ParticleType_Alpha2(first, 0.6f, 0);
    SetLife(first, kFirstLife[sz][0], kFirstLife[sz][1], f);
    Particles_CreateColour(system, x, y, first, colour, 20);

    const int32_t second = s_types.explosion[sz][1];
    ParticleType_SetShape(second, kExplosion);
    ParticleType_SetSize(second, kSize[sz], kSize[sz], kSecondIncrement[sz] * f, 0);
    ParticleType_SetOrientation(second, 0, 360, 0, 0, false);
    ParticleType_Alpha2(second, 0.8f, 0);
    SetLife(second, kSecondLife[sz], kSecondLife[sz], f);
    Particles_CreateColour(system, x, y, second, 0, 1);
}

void RingOrEllipse(int32_t system, bool ellipse, int32_t sz, float x, float y, uint32_t colour, float f) {
    static const float kRingIncrement[3] = {0.15f, 0.25f, 0.4f};
    static const float kEllipseIncrement[3] = {0.2f, 0.35f, 0.6f};
    static const float kLife[3][2] = {{10, 12}, {13, 15}, {18, 20}};
    const int32_t t = ellipse ? s_types.ellipse[sz] : s_types.ring[sz];
    ParticleType_SetShape(t, kRing);
    ParticleType_Alpha2(t, 1, 0);
    // Starts at nothing and only grows: a small ring gains 0.15 per step for 10 to 12 steps and
    // ends at a size of 1.5 to 1.8.
    ParticleType_SetSize(t, 0, 0, (ellipse ? kEllipseIncrement : kRingIncrement)[sz] * f, 0);
    // Half the height turns the ring shape into an ellipse; the rings keep the scale their type
    // already has.
    if (ellipse) ParticleType_SetScale(t, 1, 0.5f);
    SetLife(t, kLife[sz][0], kLife[sz][1], f);
    Particles_CreateColour(system, x, y, t, colour, 1);
}

void Firework(int32_t system, int32_t sz, float x, float y, uint32_t colour, float f) {
    static const float kSpeedMax[3] = {3, 6, 8};
    static const float kLife[3][2] = {{15, 25}, {20, 30}, {30, 40}};
    static const float kGravity[3] = {0.1f, 0.15f, 0.17f};
    static const int32_t kCount[3] = {75, 150, 250};
    const int32_t t = s_types.firework[1];
    ParticleType_SetShape(t, kFlare);
    ParticleType_SetSize(t, 0.1f, 0.2f, 0, 0);
    ParticleType_SetSpeed(t, 0.5f * f, kSpeedMax[sz] * f, 0, 0);
    ParticleType_SetDirection(t, 0, 360, 0, 0);
    ParticleType_Alpha2(t, 1, 0.4f);
    SetLife(t, kLife[sz][0], kLife[sz][1], f);
    // Direction 270 is down, so the sparks fly out evenly and then sink.
    ParticleType_SetGravity(t, kGravity[sz] * f, 270);
    Particles_CreateColour(system, x, y, t, colour, kCount[sz]);
}

void Smoke(int32_t system, bool up, int32_t sz, float x, float y, uint32_t colour, float f) {
    static const float kSize[3][2] = {{0.2f, 0.4f}, {0.4f, 0.7f}, {0.4f, 1.0f}};
    static const float kLife[3] = {25, 30, 50};
    static const float kSpeed[3][2] = {{3, 4}, {5, 6}, {6, 7}};
    static const int32_t kCount[3] = {6, 11, 16};
    static const int32_t kSpread[3] = {5, 15, 30};
    const int32_t t = up ? s_types.smokeup[sz] : s_types.smoke[sz];
    ParticleType_SetShape(t, kExplosion);
    ParticleType_SetSize(t, kSize[sz][0], kSize[sz][1], -0.01f * f, 0);
    ParticleType_Alpha2(t, 0.4f, 0);
    SetLife(t, kLife[sz], kLife[sz], f);
    // Only rising smoke gets a speed and a direction, 90 being straight up; the other kind is
    // given no movement here.
    if (up) {
        ParticleType_SetSpeed(t, kSpeed[sz][0] * f, kSpeed[sz][1] * f, 0, 0);
        ParticleType_SetDirection(t, 90, 90, 0, 0);
    }
    const int32_t s = kSpread[sz];
    for (int32_t i = 0; i < kCount[sz]; ++i) {
        // Subtracting s centres the random offset on the point, and the cast to a signed type lets
        // it go negative. The vertical offset is drawn first; swapping the two lines would change
        // the picture for the same random seed.
        const float dy = float(int32_t(Random_Int(2 * s)) - s);
        const float dx = float(int32_t(Random_Int(2 * s)) - s);
        Particles_CreateColour(system, x + dx, y + dy, t, colour, 1);
    }
}

// Star, spark and flare: one particle of a shrinking, turned shape.
void Sparkle(int32_t system, int32_t t, int32_t shape, int32_t sz, float x, float y, uint32_t colour,
             float f) {
    static const float kSize[3][2] = {{0.4f, 0.3f}, {0.75f, 0.75f}, {1.2f, 1.2f}};
    static const float kIncrement[3] = {-0.02f, -0.03f, -0.04f};
    static const float kLife[3] = {20, 25, 30};
    ParticleType_SetShape(t, shape);
    // The shrinking is matched to the lifetime: a large one starts at 1.2 and loses 0.04 in each
    // of 30 steps, reaching zero as it ends.
    ParticleType_SetSize(t, kSize[sz][0], kSize[sz][1], kIncrement[sz] * f, 0);
    ParticleType_SetOrientation(t, 0, 360, 0, 0, false);
    SetLife(t, kLife[sz], kLife[sz], f);
    Particles_CreateColour(system, x, y, t, colour, 1);
}

void Cloud(int32_t system, int32_t sz, float x, float y, uint32_t colour, float f) {
    static const float kSize[3] = {2, 4, 8};
    const int32_t t = s_types.cloud[sz];
    ParticleType_SetShape(t, kExplosion);
    ParticleType_SetSize(t, kSize[sz], kSize[sz], 0, 0);
    ParticleType_SetScale(t, 1, 0.5f);
    // Fades in from invisible to 0.3 and out again, so a cloud neither pops up nor vanishes
    // abruptly.
    ParticleType_Alpha3(t, 0, 0.3f, 0);
    SetLife(t, 100, 100, f);
    Particles_CreateColour(system, x, y, t, colour, 1);
}

// Rain and snow fall from just above the top of the room across 1.2 times
// its width, starting `left` pixels left of it; the y value is drawn first.
void Fall(int32_t system, int32_t type, int32_t count, float left, uint32_t colour) {
    const double w = double(RoomWidth());
    for (int32_t i = 0; i < count; ++i) {
        const float y = float(Random_Real(20.0) - 30.0);
        // In a room 1000 wide this gives 0 to 1200 for rain and -60 to 1140 for snow. Rain drifts
        // left as it falls, so the strip beyond the right edge feeds drops into the room.
        const float x = float(Random_Real(1.0) * 1.2 * w - left);
        Particles_CreateColour(system, x, y, type, colour, 1);
    }
}

void Rain(int32_t system, int32_t sz, uint32_t colour, float f) {
    static const int32_t kCount[3] = {2, 5, 9};
    const int32_t t = s_types.rain;
    const float h = float(RoomHeight());
    ParticleType_SetShape(t, kLine);
    ParticleType_SetSize(t, 0.2f, 0.3f, 0, 0);
    // The closing flag adds the flight direction to the angle when drawing, which lays the line
    // along its path.
    ParticleType_SetOrientation(t, 0, 0, 0, 0, true);
    ParticleType_SetSpeed(t, 7 * f, 7 * f, 0, 0);
    ParticleType_SetDirection(t, 260, 260, 0, 0);
    ParticleType_Alpha1(t, 0.4f);
    // Long enough to cross the room: at height 500 a drop lives 100 steps and travels 700 at speed
    // 7. The factor cancels out.
    SetLife(t, h * 0.2f, h * 0.2f, f);
    Fall(system, t, kCount[sz], 0.0f, colour);
}

void Snow(int32_t system, int32_t sz, uint32_t colour, float f) {
    static const int32_t kCount[3] = {1, 3, 7};
    const int32_t t = s_types.snow;
    const float h = float(RoomHeight());
    ParticleType_SetShape(t, kSnow);
    ParticleType_SetSize(t, 0.1f, 0.25f, 0, 0);
    ParticleType_Alpha1(t, 0.6f);
    ParticleType_SetOrientation(t, 0, 360, 0, 0, false);
    ParticleType_SetSpeed(t, 2.5f * f, 3 * f, 0, 0);
    ParticleType_SetDirection(t, 240, 300, 0, 20);
    // Snow is slower and lives longer: at height 500 it has 250 steps, which at speeds of 2.5 to 3
    // gives a path of 625 to 750.
    SetLife(t, h * 0.5f, h * 0.5f, f);
    Fall(system, t, kCount[sz], 60.0f, colour);
}

// The system is created persistent and without a layer, so it is not destroyed when a room ends.
int32_t MakeSystem(float depth) {
    const int32_t system = ParticleSystem_Create(-1, true);
    ParticleSystem_SetDepth(system, depth);
    return system;
}

} // namespace

// Runs before every effect, so it must be cheap and repeatable: a system that still exists is
// kept, and one that was destroyed is made again. The below system gets the greater depth because
// greater depths are drawn first.
void Effect_Init() {
    if (!ParticleSystem_Exists(s_below)) s_below = MakeSystem(g_Version2Mode ? 50.0f : 100000.0f);
    if (!ParticleSystem_Exists(s_above)) s_above = MakeSystem(g_Version2Mode ? -15000.0f : -100000.0f);
    // The types have their own flag, apart from the systems, so remaking a system does not create
    // another 35 types.
    if (!g_EffectTypesCreated) {
        g_EffectTypesCreated = true;
        // Slots follow the struct's field order: 0 to 5 are explosion, 6 to 8 ring, and 33 and 34
        // rain and snow.
        int32_t* slots = reinterpret_cast<int32_t*>(&s_types);
        for (int32_t i = 0; i < 35; ++i)
            slots[i] = ParticleType_Create();
    }
}

// Effects are tuned for 30 steps a second, and this scales them to faster games. Target and
// measured 60 give 0.5. If the game lags by a ratio of 1.2 or more, the measured rate counts
// instead: target 60 and measured 40 give 0.75. If either rate is 30 or less, the factor is 1.
float Effect_SpeedFactor() {
    const int32_t target =
        g_Version2Mode ? int32_t(GameSpeed_GetFPS()) : (g_RunRoom != nullptr ? g_RunRoom->speed : 30);
    const int32_t measured = g_Fps;
    if (target > 30 && measured > 30) {
        if (float(target) / float(measured) >= 1.2f) return 30.0f / float(measured);
        return 30.0f / float(target);
    }
    return 1.0f;
}

void Effect_Create(bool below, int32_t kind, float x, float y, int32_t size, uint32_t colour) {
    // Must come before the system is picked, since it may replace either index. It also runs for
    // an unknown kind, which then spawns nothing.
    Effect_Init();
    const int32_t system = below ? s_below : s_above;
    if (kind < 0 || kind >= kEffectKindCount) return;
    const float f = Effect_SpeedFactor();
    // Any size other than 0 or 2 becomes medium, so 7 and -1 both give 1 and the size tables are
    // never indexed out of range.
    const int32_t sz = size == 0 ? 0 : size == 2 ? 2 : 1;
    switch (kind) {
    case kKindExplosion:
        Explosion(system, sz, x, y, colour, f);
        break;
    case kKindRing:
        RingOrEllipse(system, false, sz, x, y, colour, f);
        break;
    case kKindEllipse:
        RingOrEllipse(system, true, sz, x, y, colour, f);
        break;
    case kKindFirework:
        Firework(system, sz, x, y, colour, f);
        break;
    case kKindSmoke:
        Smoke(system, false, sz, x, y, colour, f);
        break;
    case kKindSmokeUp:
        Smoke(system, true, sz, x, y, colour, f);
        break;
    case kKindStar:
        Sparkle(system, s_types.star[sz], kStar, sz, x, y, colour, f);
        break;
    case kKindSpark:
        Sparkle(system, s_types.spark[sz], kSpark, sz, x, y, colour, f);
        break;
    case kKindFlare:
        Sparkle(system, s_types.flare[sz], kFlare, sz, x, y, colour, f);
        break;
    case kKindCloud:
        Cloud(system, sz, x, y, colour, f);
        break;
    case kKindRain:
        Rain(system, sz, colour, f);
        break;
    case kKindSnow:
        Snow(system, sz, colour, f);
        break;
    default:
        break;
    }
}

// Removes the particles but keeps both systems and the types for the next effect.
void Effect_Clear() {
    Particles_Clear(s_below);
    Particles_Clear(s_above);
}

int32_t Effect_BelowSystem() {
    return s_below;
}
int32_t Effect_AboveSystem() {
    return s_above;
}

// Only forgets the indices and destroys nothing; the next Effect_Init finds no system at -1 and
// makes a new pair. The types are kept.
void Effect_Reset() {
    s_below = s_above = -1;
}
