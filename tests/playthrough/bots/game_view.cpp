/*
 * Takes a snapshot of the running game as plain data for the bot. ReadWorld first reads the
 * figures held by the globals, the sprites and the room, then walks the instances once and sorts
 * them into the hero, ceilings, solids and movers. The order of its tests matters, since the first
 * kind that fits an instance ends its turn. A Reader is bound to one instance, so a new one is
 * made for each instance whose variables are read.
 */
#include "tests/playthrough/bots/game_view.h"

#include "engine/core/object/instance.h"
#include "engine/core/object/sprite_hooks.h"
#include "engine/core/object/with_iterator.h"
#include "engine/core/seams/runner_state.h"
#include "engine/runner/objects/object.h"
#include "game/actors/actor_constants.h"
#include "game/link/link_rows.h"
#include "game/link/zal.h"

namespace bots {

using namespace game_manifest;
// Reads through the game's own accessors, as the instance itself.
class Reader : public zal::Code {
  public:
    explicit Reader(CInstance* self) : zal::Code("bot view", self, self) {}
};

namespace {

// The box is relative to the sprite's origin: a left edge of 2 with an origin of 8 gives -6. A
// sprite without a shape gives a default box.
Box MaskBox(int32_t sprite) {
    const SpriteShape* s = Sprite_Shape(sprite);
    if (s == nullptr) return {};
    return {double(s->bbox.left - s->origin_x), double(s->bbox.top - s->origin_y),
            double(s->bbox.right - s->origin_x), double(s->bbox.bottom - s->origin_y)};
}

Box InstanceBox(CInstance* i) {
    Reader code(i);
    return {code.bvar(kBuiltinVar_bbox_left).get().real(), code.bvar(kBuiltinVar_bbox_top).get().real(),
            code.bvar(kBuiltinVar_bbox_right).get().real(), code.bvar(kBuiltinVar_bbox_bottom).get().real()};
}

// Matches the object itself or a descendant, where the plain comparisons in ReadWorld match one
// exact object.
bool Is(const CInstance* i, int32_t ancestor) {
    if (i->object_index == ancestor) return true;
    const CObject* o = Object_Get(i->object_index);
    return o != nullptr && o->IsAncestor(ancestor);
}

// A value that is not a number reads as 0.
double Num(Reader& code, int32_t slot) {
    zal::Value v = code.var(slot).get();
    return v.is_number() ? v.real() : 0;
}

// The instances are gathered into a list first, so the walk is over before a caller reads them
// through Readers of their own.
std::vector<CInstance*> All() {
    Reader code(Instance_GlobalSelf());
    std::vector<CInstance*> out;
    for (CInstance* i : code.with(kTargetAll))
        out.push_back(i);
    return out;
}

// Fills in what all movers share; stompable, motion, gravity and active keep their defaults until
// the caller sets them for the kind.
Mover AsMover(CInstance* i) {
    Reader code(i);
    Mover m;
    m.id = i->id;
    m.object = i->object_index;
    m.x = i->x;
    m.y = i->y;
    // Kept relative to the position, unlike the solids, which stay in room coordinates: at x 100 a
    // left edge of 92 becomes -8.
    m.box = InstanceBox(i).Moved(-i->x, -i->y);
    m.hv = Num(code, kVar_hv);
    m.vv = Num(code, kVar_vv);
    m.hurtful = code.var(kVar_hurtful).get().truth();
    m.invuln = int(Num(code, kVar_invuln));
    return m;
}

} // namespace

World ReadWorld(uint32_t held) {
    World w;
    w.room = g_CurrentRoom;
    Reader g(Instance_GlobalSelf());
    w.fig.hi = g.global(kVar_hi).get().truth();
    w.fig.can_duck = g.global(kVar_can_duck).get().truth();
    w.fig.stand = MaskBox(actor::kSpriteStandingMask);
    w.fig.crouch = MaskBox(actor::kSpriteDuck);
    w.fig.room_w = g.bvar(kBuiltinVar_room_width).get().real();
    w.fig.room_h = g.bvar(kBuiltinVar_room_height).get().real();
    bool exits = false;
    for (CInstance* i : All()) {
        const int32_t obj = i->object_index;
        // No continue here: the exit control still goes through the tests below.
        if (obj == kObject_oExitControl) exits = true;
        if (obj == kObject_oChar) {
            Reader c(i);
            Hero& h = w.hero;
            h.x = i->x;
            h.y = i->y;
            h.hv = Num(c, kVar_hv);
            h.vv = Num(c, kVar_vv);
            // The remainder is an array, x first and then y, read without the number check in Num.
            zal::Value rem = c.var(kVar_remainder).get();
            h.rem_x = rem.at(0).real();
            h.rem_y = rem.at(1).real();
            h.duck = c.var(kVar_duck).get().truth();
            h.cut = c.var(kVar_cut).get().truth();
            h.ong = c.var(kVar_ong).get().truth();
            h.jump_buffer = Num(c, kVar_jump_buffer_timer);
            h.walkoff = Num(c, kVar_walkoff_timer);
            h.invuln = int(Num(c, kVar_invuln));
            h.hp = int(Num(c, kVar_hp));
            h.dead = c.var(kVar_dead).get().truth();
            h.held = held;
            w.fig.spd = Num(c, kVar_spd);
            w.fig.acc = Num(c, kVar_acc);
            w.fig.fric = Num(c, kVar_fric);
            w.fig.grav = Num(c, kVar_grav);
            w.fig.jmp = Num(c, kVar_jmp);
            w.fig.hjmp = Num(c, kVar_hjmp);
            w.fig.djmp = Num(c, kVar_djmp);
            w.fig.invuln_time = int(Num(c, kVar_invuln_time));
            continue;
        }
        Reader c(i);
        // Tested before solid, so that a block gives both a ceiling and a mover even when it is
        // solid.
        if (obj == kObject_oFlowerBossBlock) {
            w.ceilings.push_back(InstanceBox(i));
            Mover m = AsMover(i);
            // The mover stands still whatever speeds the instance holds.
            m.hv = m.vv = 0;
            m.stompable = true;
            w.movers.push_back(m);
            continue;
        }
        // A solid instance ends here as a plain box, even if it descends from a projectile, boss
        // or enemy.
        if (c.bvar(kBuiltinVar_solid).get().truth()) {
            w.solids.push_back(InstanceBox(i));
            continue;
        }
        if (Is(i, kObject_oProjectile)) {
            Mover m = AsMover(i);
            m.stompable = obj != kObject_oFinalProjectile;
            if (obj == kObject_oWigglisProjectile) m.gravity = Num(c, kVar_grav);
            // The final projectile matches neither branch and keeps the default motion.
            if (obj == kObject_oFlowerProjectile) m.motion = Motion::kBounce;
            else if (obj != kObject_oFinalProjectile) m.motion = Motion::kStopsAtSolid;
            w.movers.push_back(m);
            continue;
        }
        if (Is(i, kObject_oBoss)) {
            Mover m = AsMover(i);
            m.stompable = true;
            m.motion = obj == kObject_oMegaSlimey ? Motion::kClimber : Motion::kWalker;
            if (obj == kObject_oMegaWigglis) m.gravity = Num(c, kVar_grav);
            m.active = c.var(kVar_boss_active).get().truth();
            // An inactive boss stays in the list with its box, but with no speed.
            if (!m.active) m.hv = m.vv = 0;
            w.movers.push_back(m);
            continue;
        }
        if (Is(i, kObject_oEnemy)) { // the arenas' small enemies
            Mover m = AsMover(i);
            m.stompable = true;
            m.motion = Motion::kWalker;
            w.movers.push_back(m);
        }
    }
    // Known only after the whole walk, since the exit control may come anywhere in it.
    w.fig.edges_block = !exits;
    return w;
}

} // namespace bots
