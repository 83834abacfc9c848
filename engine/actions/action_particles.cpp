// The particle actions: one particle system of their own with 16 particle
// type slots and 16 emitter slots, driven through the particle builtins.
// Slots hold 0 until the system is first set up, then -1 (none) until an
// action fills them; slot numbers outside 0..15 are passed over.
#include <algorithm>
#include <vector>

#include "engine/actions/action_builtins.h"
#include "engine/actions/action_support.h"
#include "engine/core/builtins/argument_getters.h"

namespace {

// Length of both slot tables and the upper bound in IsSlot.
constexpr int32_t kSlotCount = 16;

// Holds only the numbers that the particle builtins gave out, with -1 for no system. Dropping or
// overwriting one does not destroy what it names; that takes a call of the matching destroy
// builtin.
struct ActionParticles {
    int32_t system = -1;
    int32_t types[kSlotCount] = {};
    int32_t emitters[kSlotCount] = {};
};
ActionParticles s_particles;

bool IsSlot(int32_t slot) {
    return slot >= 0 && slot < kSlotCount;
}

// The builtins run with the global self and not the action's caller, as the particle system is
// shared by all callers. The result comes back as a number, which the callers below narrow to an
// int32_t handle.
double Call(const char* builtin, std::initializer_list<ActionArgument> args) {
    return Action_CallNumber(builtin, Instance_GlobalSelf(), Instance_GlobalSelf(), args);
}

ActionArgument N(double value) {
    return Action_Number(value);
}

// Creates the system on first need only; later calls find the handle and do nothing until it is
// set back to -1.
void EnsureSystem() {
    if (s_particles.system == -1) s_particles.system = int32_t(Call("part_system_create", {}));
}

// The type in the slot (a slot number inside the table), made with the
// system when the slot holds none.
int32_t EnsureType(int32_t slot) {
    // The slot is used as an index without a test, so callers must have passed it through IsSlot
    // first.
    EnsureSystem();
    if (s_particles.types[slot] < 0) s_particles.types[slot] = int32_t(Call("part_type_create", {}));
    return s_particles.types[slot];
}

// The type in the slot as it stands (-1 for a slot outside the table).
int32_t TypeIn(int32_t slot) {
    // Unlike EnsureType this never creates a type, so naming a slot as a secondary or emitted type
    // leaves the tables unchanged.
    return IsSlot(slot) ? s_particles.types[slot] : -1;
}

// Burst or stream: the emitter of the slot with the type of the type slot.
void Emit(const char* builtin, const RValue* args) {
    // The arguments are emitter slot, type slot and particle number. An emitter slot outside the
    // table is ignored silently, while one inside it that holds no emitter is reported.
    const int32_t slot = QbGetInt32(args, 0);
    if (!IsSlot(slot)) return;
    const int32_t emitter = s_particles.emitters[slot];
    if (emitter < 0) {
        Action_Report("The particle emitter must first be created.");
        return;
    }
    // A type slot outside the table is not stopped here: TypeIn turns it into -1, which goes to
    // the builtin.
    Call(builtin,
         {N(s_particles.system), N(emitter), N(TypeIn(QbGetInt32(args, 1))), N(QbGetInt32(args, 2))});
}

} // namespace

// Forgets the handles and puts the tables back to their starting values without calling any
// builtin, so it does not destroy the system itself.
void Action_ResetParticles() {
    s_particles = ActionParticles{};
}

// Returns -1 as long as no system has been created, or after it was destroyed or reset.
int32_t Action_ParticleSystem() {
    return s_particles.system;
}

void F_ActionPartsystCreate(ZR_BUILTIN_ARGS) {
    // An existing system is reused: it is cleared and given the new depth instead of being
    // replaced, so its handle stays the same.
    EnsureSystem();
    Call("part_system_clear", {N(s_particles.system)});
    Call("part_system_depth", {N(s_particles.system), N(QbGetReal(args, 0))});
    // With -1 in every slot, the next type or emitter action on a slot creates a new one instead
    // of reusing an old handle.
    std::fill(std::begin(s_particles.types), std::end(s_particles.types), -1);
    std::fill(std::begin(s_particles.emitters), std::end(s_particles.emitters), -1);
}

void F_ActionPartsystDestroy(ZR_BUILTIN_ARGS) {
    if (s_particles.system == -1) return;
    Call("part_system_destroy", {N(s_particles.system)});
    // Going back to -1 lets the next EnsureSystem create a new system and makes a second destroy
    // do nothing.
    s_particles.system = -1;
}

void F_ActionPartsystClear(ZR_BUILTIN_ARGS) {
    // Removes the living particles only; the system, its depth and the slots stay as they are.
    if (s_particles.system != -1) Call("part_particles_clear", {N(s_particles.system)});
}

void F_ActionParttypeCreate(ZR_BUILTIN_ARGS) {
    // The slot test has to come before EnsureType, which indexes the table unchecked. The other
    // type actions below follow the same order.
    if (!IsSlot(QbGetInt32(args, 0))) return;
    const int32_t type = EnsureType(QbGetInt32(args, 0));
    Call("part_type_shape", {N(type), N(QbGetInt32(args, 1))});
    // The trailing 1, 0, 0 animate the sprite, without stretching the animation over the
    // particle's life and without a random first image.
    Call("part_type_sprite", {N(type), N(QbGetInt32(args, 2)), N(1), N(0), N(0)});
    // Smallest size, largest size and growth per step come from the arguments; the last 0 means no
    // random wiggle.
    Call("part_type_size",
         {N(type), N(QbGetReal(args, 3)), N(QbGetReal(args, 4)), N(QbGetReal(args, 5)), N(0)});
}

// Differs from F_ActionParttypeCreate in taking no sprite and no growth, so the size stays
// constant, and in setting the two colours in the same action.
void F_ActionParttypeCreateOld(ZR_BUILTIN_ARGS) {
    if (!IsSlot(QbGetInt32(args, 0))) return;
    const int32_t type = EnsureType(QbGetInt32(args, 0));
    Call("part_type_shape", {N(type), N(QbGetInt32(args, 1))});
    Call("part_type_size", {N(type), N(QbGetReal(args, 2)), N(QbGetReal(args, 3)), N(0), N(0)});
    Call("part_type_colour2", {N(type), N(QbGetUint32(args, 4)), N(QbGetUint32(args, 5))});
}

void F_ActionParttypeColor(ZR_BUILTIN_ARGS) {
    if (!IsSlot(QbGetInt32(args, 0))) return;
    const int32_t type = EnsureType(QbGetInt32(args, 0));
    // 0 gives each particle a random mix of the two colours; any other value makes it fade from
    // the first to the second over its life. The alpha below runs from start to end in both cases.
    const char* builtin = QbGetInt32(args, 1) == 0 ? "part_type_colour_mix" : "part_type_colour2";
    Call(builtin, {N(type), N(QbGetUint32(args, 2)), N(QbGetUint32(args, 3))});
    Call("part_type_alpha2", {N(type), N(QbGetReal(args, 4)), N(QbGetReal(args, 5))});
}

void F_ActionParttypeLife(ZR_BUILTIN_ARGS) {
    if (!IsSlot(QbGetInt32(args, 0))) return;
    const int32_t type = EnsureType(QbGetInt32(args, 0));
    Call("part_type_life", {N(type), N(QbGetInt32(args, 1)), N(QbGetInt32(args, 2))});
}

void F_ActionParttypeSpeed(ZR_BUILTIN_ARGS) {
    if (!IsSlot(QbGetInt32(args, 0))) return;
    const int32_t type = EnsureType(QbGetInt32(args, 0));
    // The sixth argument acts as friction, so it is negated to become the speed change per step:
    // 0.1 is passed as -0.1 and slows the particles down. Speed range and direction range come
    // from the arguments between.
    Call("part_type_speed",
         {N(type), N(QbGetReal(args, 1)), N(QbGetReal(args, 2)), N(-QbGetReal(args, 5)), N(0)});
    Call("part_type_direction", {N(type), N(QbGetReal(args, 3)), N(QbGetReal(args, 4)), N(0), N(0)});
}

void F_ActionParttypeGravity(ZR_BUILTIN_ARGS) {
    if (!IsSlot(QbGetInt32(args, 0))) return;
    const int32_t type = EnsureType(QbGetInt32(args, 0));
    Call("part_type_gravity", {N(type), N(QbGetReal(args, 1)), N(QbGetReal(args, 2))});
}

void F_ActionParttypeSecondary(ZR_BUILTIN_ARGS) {
    if (!IsSlot(QbGetInt32(args, 0))) return;
    const int32_t type = EnsureType(QbGetInt32(args, 0));
    // The action names the type slot before the number, but the builtin wants the number first, so
    // arguments 1 and 2 swap places here, as do 3 and 4 for the death type. The named slots are
    // read with TypeIn and should have been filled beforehand.
    Call("part_type_step", {N(type), N(QbGetInt32(args, 2)), N(TypeIn(QbGetInt32(args, 1)))});
    Call("part_type_death", {N(type), N(QbGetInt32(args, 4)), N(TypeIn(QbGetInt32(args, 3)))});
}

void F_ActionPartemitCreate(ZR_BUILTIN_ARGS) {
    const int32_t slot = QbGetInt32(args, 0);
    if (!IsSlot(slot)) return;
    EnsureSystem();
    // A slot that already holds an emitter keeps it, so repeating the action only moves or
    // reshapes its region.
    if (s_particles.emitters[slot] < 0)
        s_particles.emitters[slot] = int32_t(Call("part_emitter_create", {N(s_particles.system)}));
    // The shape is the action's second argument but follows the four bounds in the builtin's
    // order. The final 0 selects the linear distribution.
    Call("part_emitter_region",
         {N(s_particles.system), N(s_particles.emitters[slot]), N(QbGetReal(args, 2)), N(QbGetReal(args, 3)),
          N(QbGetReal(args, 4)), N(QbGetReal(args, 5)), N(QbGetInt32(args, 1)), N(0)});
}

void F_ActionPartemitDestroy(ZR_BUILTIN_ARGS) {
    const int32_t slot = QbGetInt32(args, 0);
    // An empty or invalid slot is passed over without a report, unlike in Emit.
    if (!IsSlot(slot) || s_particles.emitters[slot] < 0) return;
    Call("part_emitter_destroy", {N(s_particles.system), N(s_particles.emitters[slot])});
    // Marking the slot empty keeps Emit from using the destroyed emitter and lets a later create
    // action make a new one.
    s_particles.emitters[slot] = -1;
}

void F_ActionPartemitBurst(ZR_BUILTIN_ARGS) {
    Emit("part_emitter_burst", args);
}

void F_ActionPartemitStream(ZR_BUILTIN_ARGS) {
    Emit("part_emitter_stream", args);
}
