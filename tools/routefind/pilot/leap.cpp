/*
 * Tries a jump out on paper before pressing a key, then plays it back blind. While waiting, Next
 * runs FlightClear for each allowed hold length on each frame; the first clear one is kept in
 * m_jump and m_held starts to count. From then on the view is not looked at again, so the flight
 * depends on the forecast being right. m_held does not go back to -1, so one Leap object makes one
 * leap.
 */
#include "tools/routefind/pilot/leap.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "game/link/link_rows.h"

namespace pilot {

namespace {

using namespace game_manifest;

constexpr double kTwoPi = 2 * std::numbers::pi;
// Pixels kept between her box and anything hurtful.
constexpr double kMargin = 3;
// Steps tried before a flight counts as failed; without it a fall past the room's bottom, where
// cells are open, would not end.
constexpr int32_t kMaxFlight = 150;

// Floor, not a cast: pixel -1 belongs to cell -1, while a cast would put it in cell 0.
int32_t Cell(double pixels) {
    return int32_t(std::floor(pixels / kCell));
}

// Where an actor's box stands n frames on, as an offset from where it is.
struct Mover {
    // Points into the view's actor list, so a Mover must not outlive that view.
    const ActorView* actor;
    double dx(int32_t n) const { return Shift(n, kVar_hamp, kVar_hper, true); }
    double dy(int32_t n) const { return Shift(n, kVar_vamp, kVar_vper, false); }

  private:
    // Gives the place at step n minus the place now. The caller adds it to the box in the view, so
    // the centre of the swing need not be known.
    double Shift(int32_t n, int32_t amp_var, int32_t per_var, bool horizontal) const {
        const ActorView& a = *actor;
        const double stepc = View_Var(a.id, kVar_stepc);
        if (a.object == kObject_oFlowerfluff) {
            // One turn every `per` steps, backwards by a step each step.
            const double per = View_Var(a.id, kVar_per, 60);
            const double radius = View_Var(a.id, kVar_amp) + 4;
            // With per = 60, stepc = 0 and n = 1 the angle is 59/60 of a turn, the same as 6
            // degrees backwards.
            const double now = kTwoPi * stepc / per, then = kTwoPi * (stepc + n * (per - 1)) / per;
            return horizontal ? radius * (std::cos(then) - std::cos(now))
                              : radius * (std::sin(then) - std::sin(now));
        }
        if (a.object != kObject_oWigglis && a.object != kObject_oSlimey) return 0;
        const double amp = View_Var(a.id, amp_var), per = View_Var(a.id, per_var, 60);
        // No swing, and a period of 0 must not reach the divisions below.
        if (amp == 0 || per == 0) return 0;
        // With amp = 10, per = 60 and stepc = 0, step 15 is a quarter period on: 10 * sin(90
        // degrees) = 10 pixels.
        return amp * (std::sin(kTwoPi * (stepc + n) / per) - std::sin(kTwoPi * stepc / per));
    }
};

} // namespace

route::KeySet Leap::Next(const GameView& view) {
    const HeroView& h = view.hero;
    if (m_held < 0) {
        // The leap can start only at rest on the ground, as FlightClear gives her the full jump
        // speed at its first step.
        if (!h.present || h.dead || !h.on_ground || h.hv != 0) return 0;
        const std::vector<int32_t> choices =
            m_plan.jump_choices.empty() ? std::vector<int32_t>{m_plan.jump_frames} : m_plan.jump_choices;
        // The test of m_held stops later choices from replacing the first clear one.
        for (int32_t jump : choices)
            if (m_held < 0 && FlightClear(view, jump)) {
                m_jump = jump;
                m_held = 0;
            }
        if (m_held < 0) return 0;
    }
    // Counted before use, so the first frame is 1. With m_jump = 3 the jump key is down on frames
    // 1 to 3 and up from 4, the step at which FlightClear cuts the rise. The direction stays held
    // after landing; ending the leap is left to the caller.
    ++m_held;
    route::KeySet keys = route::Key_FromName(m_plan.dir < 0 ? "Left" : "Right");
    if (m_held <= m_jump) keys |= route::Key_FromName("Z");
    return keys;
}

std::string Leap::Goal() const {
    std::string held;
    for (int32_t jump :
         m_plan.jump_choices.empty() ? std::vector<int32_t>{m_plan.jump_frames} : m_plan.jump_choices)
        held += (held.empty() ? "" : " or ") + std::to_string(jump);
    const std::string leap = std::string("a leap to the ") + (m_plan.dir < 0 ? "left" : "right") +
                             " from a standstill, the jump key held " + held + " frames";
    if (m_held >= 0) return leap + ", under way";
    return leap +
           ", waiting for a frame from which its whole flight misses everything hurtful and lands where "
           "it should";
}

// Runs her movement one step at a time and stops at the first touch, landing or time-out. The
// plan's `lands` must be set, as calling an empty std::function throws.
bool Leap::FlightClear(const GameView& view, int32_t jump_frames) const {
    const HeroView& h = view.hero;
    // These figures come from the live game and not from the view, so the view must be of the
    // current frame.
    const double spd = View_Var(h.id, kVar_spd), acc = View_Var(h.id, kVar_acc);
    const double fric = View_Var(h.id, kVar_fric), grav = View_Var(h.id, kVar_grav);
    const double rise = View_Var(h.id, View_Global(kVar_hi) != 0 ? kVar_hjmp : kVar_jmp);
    // Box edges relative to her position, taken as fixed for the whole flight.
    const double left = h.bbox_left - h.x, right = h.bbox_right - h.x;
    const double top = h.bbox_top - h.y, bottom = h.bbox_bottom - h.y;
    std::vector<Mover> movers;
    for (const ActorView& a : view.actors)
        if (a.hurtful && a.id != h.id) movers.push_back({&a});
    const double dir = m_plan.dir;
    // y grows downwards, so a rise is a negative speed.
    double x = h.x, y = h.y, hv = h.hv, vv = -rise;
    bool cut = false;
    for (int32_t n = 1; n <= kMaxFlight; ++n) {
        // Her running rule, then gravity after the first step, the cut of a
        // rise when the key is let go, and the move (sideways first).
        if (std::fabs(hv + acc * dir) - spd > 0.00001 && (hv > 0) == (dir > 0) && hv != 0)
            hv = dir > 0 ? std::max(hv, spd) : std::min(hv, -spd);
        else
            hv += acc * dir;
        // Friction comes after acceleration and stops at 0, so it cannot turn her round. From rest
        // with acc 0.5 and fric 0.2, the first step moves 0.3.
        if (hv != 0) hv = hv > 0 ? std::max(hv - fric, 0.0) : std::min(hv + fric, 0.0);
        if (n > 1) vv += grav;
        // The flag makes this happen once: -4 becomes -2, and is not halved again on the next
        // step.
        if (n > jump_frames && vv < 0 && !cut) {
            vv /= 2;
            cut = true;
        }
        const double nx = x + hv;
        bool blocked = false;
        // Only the leading edge is tested. When blocked, x stays but hv is kept, so she moves on
        // as soon as the way is open.
        for (int32_t row = Cell(y + top); row <= Cell(y + bottom); ++row)
            blocked = blocked || View_Solid(Cell(hv > 0 ? nx + right : nx + left), row);
        if (!blocked) x = nx;
        bool landed = false, bumped = false;
        // Uses the x just settled, so a sideways step off an edge already counts for this fall.
        for (int32_t c = Cell(x + left); c <= Cell(x + right); ++c) {
            if (vv > 0) landed = landed || View_Solid(c, Cell(y + vv + bottom));
            if (vv < 0) bumped = bumped || View_Solid(c, Cell(y + vv + top));
        }
        // Landing puts her lowest pixel just above the block: for row 10 and bottom = 7, y = 160 -
        // 1 - 7 = 152 and her box ends at 159.
        if (landed)
            y = Cell(y + vv + bottom) * kCell - 1 - bottom;
        else if (bumped)
            vv = 0;
        else
            y += vv;
        // Her box after step n is held against theirs at the same n. With a margin of 3, a right
        // edge at 100 touches a box starting at 103 but not one at 104.
        for (const Mover& m : movers) {
            const ActorView& a = *m.actor;
            const double ox = m.dx(n), oy = m.dy(n);
            if (x + right + kMargin >= a.bbox_left + ox && x + left - kMargin <= a.bbox_right + ox &&
                y + bottom + kMargin >= a.bbox_top + oy && y + top - kMargin <= a.bbox_bottom + oy)
                return false;
        }
        // Comes after the danger test, so a good landing place with something hurtful on it is
        // still refused.
        if (landed) return m_plan.lands(x, y);
    }
    return false;
}

} // namespace pilot
