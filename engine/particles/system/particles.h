// Particle types, particle systems and their emitters: two tables of records
// addressed by small indices (a new record takes the lowest free slot, the
// table grows by one slot when none is free) and every operation that makes,
// changes or destroys them, including the creation of particles.
//
// An invalid type, system or emitter index makes an operation do nothing and
// answer false, 0 or -1. Only particle creation, the stream setter and the
// bursts through them report, on the debug console without a newline.
// Setters store their arguments as given: reversed ranges yield their first
// bound. Random draws come from the engine generator in a fixed order, so a
// seeded game repeats its particles. Main thread only.
#pragma once

#include <cstdint>

#include "engine/particles/system/particle_records.h"

// ---- Types ----
int32_t ParticleType_Create();
void ParticleType_Destroy(int32_t type);
// Every type freed and the table emptied; the effect types are made again by
// the next effect.
void ParticleType_DestroyAll();
bool ParticleType_Exists(int32_t type);
// Defaults, except the additive flag and colour words 4 to 6.
void ParticleType_Clear(int32_t type);
int32_t ParticleType_Count();
// The record, or null for an invalid index.
ParticleType* ParticleType_Get(int32_t type);

void ParticleType_SetShape(int32_t type, int32_t shape); // and sprite := -1
void ParticleType_SetSprite(int32_t type, int32_t sprite, bool animate, bool stretch, bool random);
void ParticleType_SetSize(int32_t type, float min, float max, float increment, float wiggle);
void ParticleType_SetScale(int32_t type, float xscale, float yscale);
void ParticleType_SetLife(int32_t type, int32_t min, int32_t max);
void ParticleType_SetStep(int32_t type, int32_t number, int32_t step_type);
void ParticleType_SetDeath(int32_t type, int32_t number, int32_t death_type);
void ParticleType_SetSpeed(int32_t type, float min, float max, float increment, float wiggle);
void ParticleType_SetDirection(int32_t type, float min, float max, float increment, float wiggle);
void ParticleType_SetOrientation(int32_t type, float min, float max, float increment, float wiggle,
                                 bool relative);
void ParticleType_SetGravity(int32_t type, float amount, float direction);
void ParticleType_Colour1(int32_t type, uint32_t colour);
void ParticleType_Colour2(int32_t type, uint32_t colour1, uint32_t colour2);
void ParticleType_Colour3(int32_t type, uint32_t colour1, uint32_t colour2, uint32_t colour3);
void ParticleType_ColourRGB(int32_t type, uint32_t rmin, uint32_t rmax, uint32_t gmin, uint32_t gmax,
                            uint32_t bmin, uint32_t bmax);
void ParticleType_ColourHSV(int32_t type, uint32_t hmin, uint32_t hmax, uint32_t smin, uint32_t smax,
                            uint32_t vmin, uint32_t vmax);
void ParticleType_ColourMix(int32_t type, uint32_t colour1, uint32_t colour2);
void ParticleType_Alpha1(int32_t type, float alpha);
void ParticleType_Alpha2(int32_t type, float alpha1, float alpha2);
void ParticleType_Alpha3(int32_t type, float alpha1, float alpha2, float alpha3);
void ParticleType_SetBlend(int32_t type, bool additive);

// Set by the effects when they make their types; cleared with the types.
extern bool g_EffectTypesCreated;

// ---- Systems ----
// A new system; in version-2 data it is put on the layer with that id (-1:
// a managed layer at depth 0) and destroyed at room end unless persistent.
// -1 when the layer or its room does not exist or the layer refuses it.
int32_t ParticleSystem_Create(int32_t layer_id, bool persistent);
void ParticleSystem_Destroy(int32_t system);
void ParticleSystem_DestroyAll();
bool ParticleSystem_Exists(int32_t system);
// Particles and emitters freed, settings back to their defaults; the system
// leaves its layer.
void ParticleSystem_Clear(int32_t system);
int32_t ParticleSystem_Count();
// Slots of the system table, free ones included.
int32_t ParticleSystem_SlotCount();
ParticleSystem* ParticleSystem_Get(int32_t system);
// Stores the depth; the move to the layer of that depth waits for the
// Runner's pending changes after the step pass (ApplyDepthChange).
void ParticleSystem_SetDepth(int32_t system, float depth);
void ParticleSystem_ApplyDepthChange(int32_t system);
void ParticleSystem_SetPosition(int32_t system, float x, float y);
void ParticleSystem_SetDrawOrder(int32_t system, bool old_to_new);
void ParticleSystem_SetAutoUpdate(int32_t system, bool on);
void ParticleSystem_SetAutoDraw(int32_t system, bool on);

// ---- Particles ----
// `number` particles of the type at (x, y); below 1 nothing.
void Particles_Create(int32_t system, float x, float y, int32_t type, int32_t number);
// As Particles_Create, each particle then taking the colour.
void Particles_CreateColour(int32_t system, float x, float y, int32_t type, uint32_t colour, int32_t number);
void Particles_Clear(int32_t system);
int32_t Particles_Count(int32_t system);

// ---- Emitters ----
int32_t ParticleEmitter_Create(int32_t system);
void ParticleEmitter_Destroy(int32_t system, int32_t emitter);
void ParticleEmitter_DestroyAll(int32_t system);
bool ParticleEmitter_Exists(int32_t system, int32_t emitter);
void ParticleEmitter_Clear(int32_t system, int32_t emitter);
void ParticleEmitter_Region(int32_t system, int32_t emitter, float x_min, float x_max, float y_min,
                            float y_max, int32_t shape, int32_t distribution);
// `number` particles placed over the region (negative: one particle with a
// chance of 1 in -number).
void ParticleEmitter_Burst(int32_t system, int32_t emitter, int32_t type, int32_t number);
// Stored for any slot, existing or not; released by every update while the
// emitter exists.
void ParticleEmitter_Stream(int32_t system, int32_t emitter, int32_t type, int32_t number);
// Emitters created minus emitters destroyed.
int32_t ParticleEmitter_LiveCount();
// A value in [0, 1) of the distribution.
double Particle_Distribute(int32_t distribution);

// ---- Life cycle ----
// Every type, then every system destroyed (start-up).
void Particle_ResetAll();
