/*
 * Translates one frame's pilot view into the world the bots decide on. The heroine's state and
 * figures are copied first; then each actor runs through a chain of tests where the first match
 * settles it, so the order of the tests matters. Globals and masks come from separate pilot calls,
 * not from the view passed in.
 */
#include "tools/routefind/bots/world_view.h"

#include "game/actors/actor_constants.h"
#include "game/link/link_rows.h"

namespace bots {

using namespace game_manifest;
using pilot::View_Descends;

namespace {

Box AsBox(const pilot::MaskView& m) {
    // A mask whose left lies beyond its right gives the default box, not an inside-out one.
    if (m.left > m.right) return {};
    return {double(m.left), double(m.top), double(m.right), double(m.bottom)};
}

Box ActorBox(const pilot::ActorView& a) {
    return {double(a.bbox_left), double(a.bbox_top), double(a.bbox_right), double(a.bbox_bottom)};
}

Mover AsMover(const pilot::ActorView& a) {
    Mover m;
    m.id = a.id;
    m.object = a.object;
    m.x = a.x;
    m.y = a.y;
    // The box is kept relative to the position, so Moved(x, y) places it wherever the mover gets
    // to: x 100 with bbox_left 92 gives l = -8.
    m.box = ActorBox(a).Moved(-a.x, -a.y);
    m.hv = a.hv;
    m.vv = a.vv;
    m.rem_x = a.rem_x;
    m.rem_y = a.rem_y;
    m.hurtful = a.hurtful;
    m.invuln = int(a.invuln);
    return m;
}

} // namespace

World World_FromView(const pilot::GameView& view, uint32_t held) {
    World w;
    w.room = view.room;
    w.fig.hi = pilot::View_Global(kVar_hi) != 0;
    w.fig.can_duck = pilot::View_Global(kVar_can_duck) != 0;
    w.fig.stand = AsBox(pilot::View_SpriteMask(actor::kSpriteStandingMask));
    w.fig.crouch = AsBox(pilot::View_SpriteMask(actor::kSpriteDuck));
    w.fig.room_w = view.room_width;
    w.fig.room_h = view.room_height;
    const pilot::HeroView& v = view.hero;
    Hero& h = w.hero;
    h.x = v.x;
    h.y = v.y;
    h.hv = v.hv;
    h.vv = v.vv;
    h.rem_x = v.rem_x;
    h.rem_y = v.rem_y;
    h.duck = v.ducking;
    h.cut = v.cut;
    h.ong = v.on_ground;
    h.jump_buffer = v.jump_buffer;
    h.walkoff = v.walkoff;
    h.invuln = int(v.invuln);
    h.hp = int(v.hp);
    h.dead = v.dead;
    h.held = held;
    w.fig.spd = v.spd;
    w.fig.acc = v.acc;
    w.fig.fric = v.fric;
    w.fig.grav = v.grav;
    w.fig.jmp = v.jmp;
    w.fig.hjmp = v.hjmp;
    w.fig.djmp = v.djmp;
    w.fig.invuln_time = int(v.invuln_time);
    bool exits = false;
    for (const pilot::ActorView& a : view.actors) {
        const int32_t obj = a.object;
        if (obj == kObject_oExitControl) exits = true;
        if (obj == kObject_oChar) continue;
        // Tested before the solids so that it is entered twice, solid or not: as a ceiling and as
        // a stompable mover with no speed.
        if (obj == kObject_oFlowerBossBlock) {
            w.ceilings.push_back(ActorBox(a));
            Mover m = AsMover(a);
            m.hv = m.vv = 0;
            m.stompable = true;
            w.movers.push_back(m);
            continue;
        }
        // Solids end here, so a solid projectile, boss or enemy does not become a mover.
        if (a.solid) {
            w.solids.push_back(ActorBox(a));
            continue;
        }
        if (View_Descends(obj, kObject_oProjectile)) {
            Mover m = AsMover(a);
            // The final projectile is the one shot that cannot be stomped, and it alone keeps the
            // mover's default motion below.
            m.stompable = obj != kObject_oFinalProjectile;
            if (obj == kObject_oWigglisProjectile) m.gravity = a.grav;
            if (obj == kObject_oFlowerProjectile)
                m.motion = Motion::kBounce;
            else if (obj != kObject_oFinalProjectile)
                m.motion = Motion::kStopsAtSolid;
            w.movers.push_back(m);
            continue;
        }
        if (View_Descends(obj, kObject_oBoss)) {
            Mover m = AsMover(a);
            m.stompable = true;
            m.motion = obj == kObject_oMegaSlimey ? Motion::kClimber : Motion::kWalker;
            if (obj == kObject_oMegaWigglis) m.gravity = a.grav;
            if (obj == kObject_oMegaSlimey) {
                // Shots get faster as health drops: max_hp 5 with hp 3 gives 3, full health gives
                // 1.
                m.shot_speed = a.max_hp - a.hp + 1;
                // The aim hangs on the boss's starting point, 16 above it, and not on where it
                // stands now.
                m.aim_x = a.xstart;
                m.aim_y = a.ystart - 16;
                m.shot_object = kObject_oSlimeyProjectile;
                m.shot_box = AsBox(pilot::View_ObjectMask(kObject_oSlimeyProjectile));
            }
            m.active = a.boss_active;
            // An inactive boss stays in the list and stompable, but whatever speed the view
            // reports for it is dropped.
            if (!m.active) m.hv = m.vv = 0;
            w.movers.push_back(m);
            continue;
        }
        // The last test: an actor that fails this one too is left out of the world.
        if (View_Descends(obj, kObject_oEnemy)) { // the arenas' small enemies
            Mover m = AsMover(a);
            m.stompable = true;
            m.motion = Motion::kWalker;
            w.movers.push_back(m);
        }
    }
    // One exit control anywhere among the actors stops the edges from blocking, so this has to
    // wait until the loop has seen them all.
    w.fig.edges_block = !exits;
    return w;
}

} // namespace bots
