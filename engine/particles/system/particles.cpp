/*
 * Owns the tables of particle types and systems and creates the particles. Both tables hand out
 * slot numbers as ids, and every access goes through a lookup that gives null for a bad or emptied
 * slot, so most calls on a missing id do nothing. Setters store settings in a type; creation draws
 * each particle's starting values from them, and the update reads the rest later by type number.
 * Bursts pick points in an emitter's region and use the same creation path. In version-2 data,
 * creating, clearing and moving a system also keeps its layer element in step.
 */
#include "engine/particles/system/particles.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/console.h"
#include "engine/core/system/random.h"
#include "engine/core/value/x86_arith.h"
#include "engine/gfx/base/colour.h"
#include "engine/layers/room_layers/layer_records.h"
#include "engine/particles/system/particle_layers.h"
#include "engine/runner/instances/deferred_changes.h"
#include "engine/sprites/images/colour.h"

// ParticleType_DestroyAll clears this, because the effects' types stand in the same table and go
// with the others.
bool g_EffectTypesCreated = false;

namespace {

// The index is the id scripts hold, and a null entry is a free slot. Each record is allocated on
// its own, so pointers to it stay valid while the table grows.
std::vector<std::unique_ptr<ParticleType>> s_types;
std::vector<std::unique_ptr<ParticleSystem>> s_systems;
// Covers all systems together. Creating an emitter raises it; destroying one, or freeing a
// system's emitters, must lower it by exactly the number that still existed.
int32_t s_liveEmitters = 0;

// The lowest empty slot, or a new one at the end.
template <typename T> int32_t TakeSlot(std::vector<std::unique_ptr<T>>& table) {
    // Ids are reused: with slots 0 and 2 taken, the next is 1. An old number kept after a destroy
    // can therefore come to mean a new record.
    for (size_t i = 0; i < table.size(); ++i)
        if (!table[i]) {
            table[i] = std::make_unique<T>();
            return int32_t(i);
        }
    table.push_back(std::make_unique<T>());
    return int32_t(table.size()) - 1;
}

template <typename T> T* Lookup(const std::vector<std::unique_ptr<T>>& table, int32_t index) {
    return index >= 0 && size_t(index) < table.size() ? table[size_t(index)].get() : nullptr;
}

// A value in [min, max) drawn in double precision; min without a draw when
// the span is not positive.
float RandomIn(float min, float max) {
    // Returning early also leaves the random sequence untouched, so a fixed value costs no draw.
    const double span = double(max) - double(min);
    if (span <= 0.0) return min;
    return float(double(min) + Random_Real(1.0) * span);
}

// Three whole values drawn from the min/max word pairs, in order, truncated
// as the processor does (words past 2^31 included).
void DrawTriple(const uint32_t* words, int32_t* out) {
    for (int i = 0; i < 3; ++i)
        out[i] = X86_DoubleToInt32(RandomIn(float(words[2 * i]), float(words[2 * i + 1])));
}

uint32_t InitialColour(const ParticleType& t) {
    const uint32_t* w = t.colours;
    switch (t.colour_mode) {
    case kColourRGB: {
        int32_t rgb[3];
        DrawTriple(w, rgb);
        RGBTriple triple;
        // The casts keep the low byte, so a drawn value of 300 becomes 44.
        RGB_Set(&triple, uint8_t(rgb[0]), uint8_t(rgb[1]), uint8_t(rgb[2]));
        return RGB_ToColour(triple);
    }
    case kColourHSV: {
        int32_t hsv_values[3];
        DrawTriple(w, hsv_values);
        HSVTriple hsv;
        HSV_Set(&hsv, float(hsv_values[0]), float(hsv_values[1]), float(hsv_values[2]));
        return HSV_ToColour(hsv);
    }
    case kColourMix: {
        // A single fraction is drawn for the whole colour, so the mix stays on the blend between
        // the two.
        const double t_mix = Random_Real(1.0);
        return GR_MergeColour(w[0], w[1], float(t_mix));
    }
    default:
        // The two- and three-colour modes also start from the first colour; the update blends
        // onwards from there.
        return w[0];
    }
}

// Slots of destroyed emitters were already taken off the live count, so just the existing ones are
// subtracted.
void FreeEmitters(ParticleSystem& s) {
    for (const ParticleEmitter& e : s.emitters)
        if (e.exists) --s_liveEmitters;
    s.emitters.clear();
    s.emitters.shrink_to_fit();
}

// Treats a destroyed emitter's slot like an id out of range, although the slot is still in the
// vector.
ParticleEmitter* ExistingEmitter(int32_t system, int32_t emitter) {
    ParticleSystem* s = ParticleSystem_Get(system);
    if (s == nullptr || emitter < 0 || size_t(emitter) >= s->emitters.size()) return nullptr;
    ParticleEmitter& e = s->emitters[size_t(emitter)];
    return e.exists ? &e : nullptr;
}

// The most particles one system holds. A count past the integer range wraps
// to a huge positive one, and a type whose death or step emission makes more
// of itself multiplies every update: without a bound either would take
// memory and time without end.
constexpr size_t kMaxSystemParticles = size_t(1) << 20;

// How many of `number` new particles the system has room for. When that is
// fewer the debug console is told once, until the system has room again.
int32_t RoomFor(ParticleSystem& s, int32_t number) {
    // The min keeps the unsigned subtraction from wrapping. With 1048570 particles present there
    // is room for 6, so a request for 10 is cut to 6.
    const size_t room = kMaxSystemParticles - std::min(s.particles.size(), kMaxSystemParticles);
    // Zero and negative requests pass through unchanged and leave the notice flag alone; the
    // creation loop then makes nothing.
    if (number <= 0) return number;
    if (size_t(number) <= room) {
        s.noted_full = 0;
        return number;
    }
    if (!s.noted_full)
        g_DebugConsole->Output("Particle system holds at most %zu particles: %d of %d created\n",
                               kMaxSystemParticles, int32_t(room), number);
    s.noted_full = 1;
    return int32_t(room);
}

// Appends `number` particles; the first message names the creating builtin.
void CreateParticles(int32_t system, float x, float y, int32_t type, int32_t number, const uint32_t* colour) {
    ParticleSystem* s = ParticleSystem_Get(system);
    if (s == nullptr) {
        g_DebugConsole->Output("part_particles_create :: particle system does not exist!");
        return;
    }
    const ParticleType* t = ParticleType_Get(type);
    if (t == nullptr) {
        g_DebugConsole->Output("part_particles_create :: particle type does not exist!");
        return;
    }
    number = RoomFor(*s, number);
    // Room for the whole batch at once, with 100 slots to spare or half as
    // much again, whichever is more: growing by a fixed step would copy a
    // large system over and over as its particles emit one at a time.
    const size_t needed = s->particles.size() + size_t(std::max(number, 0));
    // A full system of 100 that gains one grows to max(200, 150) = 200; a full one of 1000 grows
    // to max(1100, 1500) = 1500.
    if (s->particles.capacity() < needed)
        s->particles.reserve(std::max(needed + 99, s->particles.capacity() + s->particles.capacity() / 2));
    for (int32_t n = 0; n < number; ++n) {
        Particle& p = s->particles.emplace_back();
        p.alive = 1;
        p.type = type;
        p.x = p.x_previous = x;
        p.y = p.y_previous = y;
        // The order of the draws from here on decides which random number feeds which property;
        // reordering them changes the particles a given random sequence yields.
        p.speed = RandomIn(t->speed_min, t->speed_max);
        p.direction = RandomIn(t->direction_min, t->direction_max);
        p.angle = RandomIn(t->orientation_min, t->orientation_max);
        // Truncated to whole steps: a draw of 15.7 gives a life of 15.
        p.life = int32_t(RandomIn(float(t->life_min), float(t->life_max)));
        p.age = 0;
        // Drawn even when a fixed colour replaces it below, so both creation calls use up the same
        // random numbers.
        p.colour = InitialColour(*t);
        p.alpha = t->alpha1;
        p.size = RandomIn(t->size_min, t->size_max);
        p.image = t->random_image ? int32_t(Random_Int(10000)) : 0;
        p.seed = int32_t(Random_Int(100000));
        // Replaces the starting colour alone; in the two- and three-colour modes the next update
        // computes the colour from the type again.
        if (colour != nullptr) p.colour = *colour;
    }
}

} // namespace

// ---- Types ----

int32_t ParticleType_Create() {
    return TakeSlot(s_types);
}

// Live particles keep the type's number. They have no type until the slot is taken again, and from
// then on follow the new type in it.
void ParticleType_Destroy(int32_t type) {
    if (ParticleType_Get(type) != nullptr) s_types[size_t(type)].reset();
}

void ParticleType_DestroyAll() {
    s_types.clear();
    s_types.shrink_to_fit();
    g_EffectTypesCreated = false;
}

bool ParticleType_Exists(int32_t type) {
    return ParticleType_Get(type) != nullptr;
}

// Puts back the defaults but carries over the blend flag and the last three colour words, which
// the default record would otherwise overwrite.
void ParticleType_Clear(int32_t type) {
    ParticleType* t = ParticleType_Get(type);
    if (t == nullptr) return;
    ParticleType fresh;
    fresh.additive = t->additive;
    for (int i = 3; i < 6; ++i)
        fresh.colours[i] = t->colours[i];
    *t = fresh;
}

int32_t ParticleType_Count() {
    int32_t n = 0;
    for (const auto& t : s_types)
        n += t ? 1 : 0;
    return n;
}

ParticleType* ParticleType_Get(int32_t type) {
    return Lookup(s_types, type);
}

// Declares `t` in the calling setter and returns from that setter when the type is missing, so it
// must be the first statement and fits void functions alone.
#define ZR_WITH_TYPE(type)                                                                                   \
    ParticleType* t = ParticleType_Get(type);                                                                \
    if (t == nullptr) return

void ParticleType_SetShape(int32_t type, int32_t shape) {
    ZR_WITH_TYPE(type);
    t->shape = shape;
    // A sprite takes precedence over a shape when drawing, so it has to be dropped for the shape
    // to show.
    t->sprite = -1;
}
// The shape number is left as it was, ready for use when the sprite does not exist.
void ParticleType_SetSprite(int32_t type, int32_t sprite, bool animate, bool stretch, bool random) {
    ZR_WITH_TYPE(type);
    t->sprite = sprite;
    t->animate = animate;
    t->stretch = stretch;
    t->random_image = random;
}
void ParticleType_SetSize(int32_t type, float min, float max, float increment, float wiggle) {
    ZR_WITH_TYPE(type);
    t->size_min = min, t->size_max = max, t->size_increment = increment, t->size_wiggle = wiggle;
}
void ParticleType_SetScale(int32_t type, float xscale, float yscale) {
    ZR_WITH_TYPE(type);
    t->xscale = xscale, t->yscale = yscale;
}
void ParticleType_SetLife(int32_t type, int32_t min, int32_t max) {
    ZR_WITH_TYPE(type);
    t->life_min = min, t->life_max = max;
}
// A negative number is a chance: -5 makes one particle in about one step out of five. The same
// holds for death emission.
void ParticleType_SetStep(int32_t type, int32_t number, int32_t step_type) {
    ZR_WITH_TYPE(type);
    t->step_number = number, t->step_type = step_type;
}
void ParticleType_SetDeath(int32_t type, int32_t number, int32_t death_type) {
    ZR_WITH_TYPE(type);
    t->death_number = number, t->death_type = death_type;
}
void ParticleType_SetSpeed(int32_t type, float min, float max, float increment, float wiggle) {
    ZR_WITH_TYPE(type);
    t->speed_min = min, t->speed_max = max, t->speed_increment = increment, t->speed_wiggle = wiggle;
}
void ParticleType_SetDirection(int32_t type, float min, float max, float increment, float wiggle) {
    ZR_WITH_TYPE(type);
    t->direction_min = min, t->direction_max = max, t->direction_increment = increment,
    t->direction_wiggle = wiggle;
}
void ParticleType_SetOrientation(int32_t type, float min, float max, float increment, float wiggle,
                                 bool relative) {
    ZR_WITH_TYPE(type);
    t->orientation_min = min, t->orientation_max = max, t->orientation_increment = increment;
    t->orientation_wiggle = wiggle, t->orientation_relative = relative;
}
void ParticleType_SetGravity(int32_t type, float amount, float direction) {
    ZR_WITH_TYPE(type);
    t->gravity_amount = amount, t->gravity_direction = direction;
}
// The other colour words keep their old values, which this mode does not read.
void ParticleType_Colour1(int32_t type, uint32_t colour) {
    ZR_WITH_TYPE(type);
    t->colour_mode = kColourOne;
    t->colours[0] = colour;
}
void ParticleType_Colour2(int32_t type, uint32_t colour1, uint32_t colour2) {
    ZR_WITH_TYPE(type);
    t->colour_mode = kColourTwo;
    t->colours[0] = colour1, t->colours[1] = colour2;
}
void ParticleType_Colour3(int32_t type, uint32_t colour1, uint32_t colour2, uint32_t colour3) {
    ZR_WITH_TYPE(type);
    t->colour_mode = kColourThree;
    t->colours[0] = colour1, t->colours[1] = colour2, t->colours[2] = colour3;
}
// The range modes use all six words as min/max pairs, overwriting colours set for another mode;
// InitialColour reads them back in this order.
void ParticleType_ColourRGB(int32_t type, uint32_t rmin, uint32_t rmax, uint32_t gmin, uint32_t gmax,
                            uint32_t bmin, uint32_t bmax) {
    ZR_WITH_TYPE(type);
    t->colour_mode = kColourRGB;
    const uint32_t words[6] = {rmin, rmax, gmin, gmax, bmin, bmax};
    for (int i = 0; i < 6; ++i)
        t->colours[i] = words[i];
}
void ParticleType_ColourHSV(int32_t type, uint32_t hmin, uint32_t hmax, uint32_t smin, uint32_t smax,
                            uint32_t vmin, uint32_t vmax) {
    ZR_WITH_TYPE(type);
    t->colour_mode = kColourHSV;
    const uint32_t words[6] = {hmin, hmax, smin, smax, vmin, vmax};
    for (int i = 0; i < 6; ++i)
        t->colours[i] = words[i];
}
void ParticleType_ColourMix(int32_t type, uint32_t colour1, uint32_t colour2) {
    ZR_WITH_TYPE(type);
    t->colour_mode = kColourMix;
    t->colours[0] = colour1, t->colours[1] = colour2;
}
// The update always blends through three alphas, so a constant one has to fill them all.
void ParticleType_Alpha1(int32_t type, float alpha) {
    ZR_WITH_TYPE(type);
    t->alpha1 = t->alpha2 = t->alpha3 = alpha;
}
void ParticleType_Alpha2(int32_t type, float alpha1, float alpha2) {
    // The middle value is the mean, which makes the three-point blend one straight line: 1 to 0
    // passes through 0.5 at half the life.
    ZR_WITH_TYPE(type);
    t->alpha1 = alpha1, t->alpha2 = (alpha1 + alpha2) / 2.0f, t->alpha3 = alpha2;
}
void ParticleType_Alpha3(int32_t type, float alpha1, float alpha2, float alpha3) {
    ZR_WITH_TYPE(type);
    t->alpha1 = alpha1, t->alpha2 = alpha2, t->alpha3 = alpha3;
}
void ParticleType_SetBlend(int32_t type, bool additive) {
    ZR_WITH_TYPE(type);
    t->additive = additive;
}

#undef ZR_WITH_TYPE

// ---- Systems ----

int32_t ParticleSystem_Create(int32_t layer_id, bool persistent) {
    // Outside version 2 there are no layer elements; the layer and the persistent flag have no
    // effect.
    if (!g_Version2Mode) return TakeSlot(s_systems);
    if (layer_id == -1 && g_RunRoom == nullptr) {
        // Before the first room: the system joins a managed layer at its
        // depth when that room starts.
        const int32_t index = TakeSlot(s_systems);
        s_systems[size_t(index)]->destroy_at_room_end = !persistent;
        return index;
    }
    CLayerParticleElement* element = ParticleLayers_NewElement(layer_id);
    // The element is obtained before a slot is taken, so a failure leaves no half-made system
    // behind.
    if (element == nullptr) return -1;
    const int32_t index = TakeSlot(s_systems);
    ParticleSystem& system = *s_systems[size_t(index)];
    element->system = index;
    system.element_id = element->id;
    system.destroy_at_room_end = !persistent;
    // A system on a chosen layer starts at that layer's depth; for -1 it keeps the default 0,
    // matching the managed layer its element was put on.
    if (layer_id != -1) system.depth = float(element->layer->depth);
    return index;
}

void ParticleSystem_Destroy(int32_t system) {
    if (ParticleSystem_Get(system) == nullptr) return;
    // Clearing comes first because it lowers the live emitter count and takes the element out of
    // the room; freeing the record alone would leave both behind.
    ParticleSystem_Clear(system);
    s_systems[size_t(system)].reset();
    ParticleLayers_Forget(system);
}

void ParticleSystem_DestroyAll() {
    // Each system is cleared before the table goes, for the same bookkeeping as a single destroy.
    for (int32_t i = 0; i < int32_t(s_systems.size()); ++i)
        if (s_systems[size_t(i)]) ParticleSystem_Clear(i);
    s_systems.clear();
    s_systems.shrink_to_fit();
    ParticleLayers_ForgetAll();
}

bool ParticleSystem_Exists(int32_t system) {
    return ParticleSystem_Get(system) != nullptr;
}

// Goes beyond the particles: emitters, depth, offset, draw order and the automatic flags are reset
// as well. The system also loses its layer element until it is placed again, and is no longer
// marked for destruction at room end.
void ParticleSystem_Clear(int32_t system) {
    ParticleSystem* s = ParticleSystem_Get(system);
    if (s == nullptr) return;
    FreeEmitters(*s);
    s->particles.clear();
    s->particles.shrink_to_fit();
    s->old_to_new = 1;
    s->depth = 0;
    s->x = s->y = 0;
    s->automatic_update = 1;
    s->automatic_draw = 1;
    if (g_Version2Mode) ParticleLayers_Leave(*s);
    s->element_id = -1;
    s->destroy_at_room_end = 0;
}

int32_t ParticleSystem_Count() {
    int32_t n = 0;
    for (const auto& s : s_systems)
        n += s ? 1 : 0;
    return n;
}

int32_t ParticleSystem_SlotCount() {
    return int32_t(s_systems.size());
}

ParticleSystem* ParticleSystem_Get(int32_t system) {
    return Lookup(s_systems, system);
}

// Stores the depth at once but leaves the element where it is; the noted change leads to
// ParticleSystem_ApplyDepthChange, which moves it.
void ParticleSystem_SetDepth(int32_t system, float depth) {
    ParticleSystem* s = ParticleSystem_Get(system);
    if (s == nullptr) return;
    s->depth = depth;
    Run_NoteParticleSystemDepthChange(system);
}

// The system may have been destroyed between the request and this call, hence the new lookup.
void ParticleSystem_ApplyDepthChange(int32_t system) {
    ParticleSystem* s = ParticleSystem_Get(system);
    if (s != nullptr && g_Version2Mode) ParticleLayers_PlaceAtDepth(system, *s);
}

void ParticleSystem_SetPosition(int32_t system, float x, float y) {
    if (ParticleSystem* s = ParticleSystem_Get(system)) s->x = x, s->y = y;
}
void ParticleSystem_SetDrawOrder(int32_t system, bool old_to_new) {
    if (ParticleSystem* s = ParticleSystem_Get(system)) s->old_to_new = old_to_new;
}
void ParticleSystem_SetAutoUpdate(int32_t system, bool on) {
    if (ParticleSystem* s = ParticleSystem_Get(system)) s->automatic_update = on;
}
void ParticleSystem_SetAutoDraw(int32_t system, bool on) {
    if (ParticleSystem* s = ParticleSystem_Get(system)) s->automatic_draw = on;
}

// ---- Particles ----

void Particles_Create(int32_t system, float x, float y, int32_t type, int32_t number) {
    CreateParticles(system, x, y, type, number, nullptr);
}

void Particles_CreateColour(int32_t system, float x, float y, int32_t type, uint32_t colour, int32_t number) {
    CreateParticles(system, x, y, type, number, &colour);
}

// Unlike ParticleSystem_Clear, this keeps the emitters and settings, so streams go on filling the
// system.
void Particles_Clear(int32_t system) {
    if (ParticleSystem* s = ParticleSystem_Get(system)) {
        s->particles.clear();
        s->particles.shrink_to_fit();
    }
}

int32_t Particles_Count(int32_t system) {
    const ParticleSystem* s = ParticleSystem_Get(system);
    return s != nullptr ? int32_t(s->particles.size()) : 0;
}

// ---- Emitters ----

int32_t ParticleEmitter_Create(int32_t system) {
    ParticleSystem* s = ParticleSystem_Get(system);
    if (s == nullptr) return -1;
    // Counted up front because both ways out below produce an emitter, in a reused slot or a new
    // one.
    ++s_liveEmitters;
    for (size_t i = 0; i < s->emitters.size(); ++i)
        if (!s->emitters[i].exists) {
            // A reused slot is reset in full, so neither the region nor the stream of its former
            // emitter carries over.
            s->emitters[i] = ParticleEmitter{};
            return int32_t(i);
        }
    s->emitters.emplace_back();
    return int32_t(s->emitters.size()) - 1;
}

void ParticleEmitter_Destroy(int32_t system, int32_t emitter) {
    if (ParticleEmitter* e = ExistingEmitter(system, emitter)) {
        // The slot stays in the vector so that the numbers of the later emitters do not shift.
        e->exists = 0;
        --s_liveEmitters;
    }
}

// Drops the slots themselves too, so numbering starts again from 0.
void ParticleEmitter_DestroyAll(int32_t system) {
    if (ParticleSystem* s = ParticleSystem_Get(system)) FreeEmitters(*s);
}

bool ParticleEmitter_Exists(int32_t system, int32_t emitter) {
    return ExistingEmitter(system, emitter) != nullptr;
}

void ParticleEmitter_Clear(int32_t system, int32_t emitter) {
    // The default record has a number of 0, so this also stops a running stream.
    if (ParticleEmitter* e = ExistingEmitter(system, emitter)) *e = ParticleEmitter{};
}

void ParticleEmitter_Region(int32_t system, int32_t emitter, float x_min, float x_max, float y_min,
                            float y_max, int32_t shape, int32_t distribution) {
    if (ParticleEmitter* e = ExistingEmitter(system, emitter)) {
        e->x_min = x_min, e->x_max = x_max, e->y_min = y_min, e->y_max = y_max;
        e->shape = shape;
        e->distribution = distribution;
    }
}

// Gives a position from 0 to 1 along a region's side. The Gaussian modes draw g evenly from -3 to
// 3 and keep it with probability exp(-g*g/2): always at 0, about 0.6 at 1, about 0.01 at 3.
// Refused values are drawn again.
double Particle_Distribute(int32_t distribution) {
    if (distribution != kDistributionGaussian && distribution != kDistributionInvGaussian)
        return Random_Real(1.0);
    double g = 0.0;
    for (;;) {
        g = (Random_Real(1.0) - 0.5) * 6.0;
        const double e = std::exp(-(g * g) / 2.0);
        if (e > Random_Real(1.0)) break;
    }
    if (distribution == kDistributionGaussian) return (g + 3.0) / 6.0;
    // Moves the negative half up by 6, so the crowding falls at both ends instead of the middle: g
    // = -1 gives 5/6 and g = 1 gives 1/6.
    if (g < 0.0) g += 6.0;
    return g / 6.0;
}

void ParticleEmitter_Burst(int32_t system, int32_t emitter, int32_t type, int32_t number) {
    const ParticleEmitter* e = ExistingEmitter(system, emitter);
    if (e == nullptr) return;
    if (number < 0) {
        // A negative number is a chance of one particle in -number. The lowest integer has no
        // positive counterpart, so it is passed as it is rather than negated.
        if (Random_Int(number == INT32_MIN ? INT32_MIN : -number) != 0) return;
        number = 1;
    }
    ParticleSystem* s = ParticleSystem_Get(system);
    // Cut to the free room before reserving, so a huge request cannot ask for more memory than a
    // full system needs.
    number = RoomFor(*s, number);
    const size_t wanted = s->particles.size() + size_t(number);
    if (s->particles.capacity() <= wanted) s->particles.reserve(wanted);
    // The region is read once: creating particles never touches the emitters.
    const ParticleEmitter region = *e;
    for (int32_t made = 0; made < number;) {
        double u = Particle_Distribute(region.distribution);
        double v = Particle_Distribute(region.distribution);
        // With both coordinates crowded towards the ends, the points would gather in the corners;
        // making one of them even spreads them along all four sides.
        if (region.distribution == kDistributionInvGaussian && region.shape != kEmitterShapeLine) {
            if (Random_Real(1.0) < 0.5)
                u = Random_Real(1.0);
            else
                v = Random_Real(1.0);
        }
        const double du = u - 0.5, dv = v - 0.5;
        // Points are tested in the unit square and the loop repeats without counting a miss. For u
        // = v = 0.8 the ellipse sum is 0.18, which passes, while the diamond sum is 0.6, which is
        // refused.
        if (region.shape == kEmitterShapeEllipse && du * du + dv * dv > 0.25) continue;
        if (region.shape == kEmitterShapeDiamond && std::fabs(du) + std::fabs(dv) > 0.5) continue;
        // The fraction is scaled to the region: 0.25 between 100 and 200 gives 125. A line uses u
        // for y as well, so its points run from the minimum corner to the maximum corner.
        const float x = float(region.x_min + (region.x_max - region.x_min) * u);
        const float y =
            float(region.y_min + (region.y_max - region.y_min) * (region.shape == kEmitterShapeLine ? u : v));
        Particles_Create(system, x, y, type, 1);
        // Counts the attempt whether or not a particle was made, so the loop still ends when the
        // type does not exist.
        ++made;
    }
}

// Releases nothing by itself; ParticleSystem_Update bursts this number at each update, and 0 stops
// it.
void ParticleEmitter_Stream(int32_t system, int32_t emitter, int32_t type, int32_t number) {
    ParticleSystem* s = ParticleSystem_Get(system);
    if (s == nullptr) {
        g_DebugConsole->Output("part_emitter_stream :: particle system does not exist!");
        return;
    }
    if (emitter < 0 || size_t(emitter) >= s->emitters.size()) {
        g_DebugConsole->Output("part_emitter_stream :: specified emitter does not exist");
        return;
    }
    s->emitters[size_t(emitter)].type = type;
    s->emitters[size_t(emitter)].number = number;
}

int32_t ParticleEmitter_LiveCount() {
    return s_liveEmitters;
}

// Particles and emitters refer to types by number, not by pointer, so the types can go first.
void Particle_ResetAll() {
    ParticleType_DestroyAll();
    ParticleSystem_DestroyAll();
}
