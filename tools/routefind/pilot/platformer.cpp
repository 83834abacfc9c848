#include "tools/routefind/pilot/platformer.h"

#include <cmath>
#include <cstdio>

#include "game/link/link_rows.h"

namespace pilot {

namespace {

// Jump keys of the default bindings, tried in this order attempt by attempt.
const char* const kJumpKeys[] = {"Z", "Up", "Space", "X", "C", "Ctrl"};
// Her standing height in pixels: a ceiling lower than this over her head
// keeps her ducking.
constexpr int32_t kStandingHeight = 28;
// Pixels kept between her and anything hurtful when she lands near it.
constexpr double kHazardMargin = 4;

int32_t Cell(double pixels) {
    return int32_t(std::floor(pixels / kCell));
}

} // namespace

RunTo::RunTo(RunGoal goal, int32_t attempt)
    : m_goal(goal), m_attempt(attempt),
      m_jumpKey(route::Key_FromName(kJumpKeys[attempt % (sizeof kJumpKeys / sizeof kJumpKeys[0])])) {}

bool RunTo::Reached(const GameView& view) const {
    if (m_goal.until && m_goal.until(view)) return true;
    if (m_goal.hold_frames > 0) return m_held >= m_goal.hold_frames;
    if (m_goal.until) return false;
    const HeroView& h = view.hero;
    if (!h.present || h.dead || std::fabs(h.x - m_goal.x) > m_goal.tolerance) return false;
    if (!std::isnan(m_goal.y) && !(h.on_ground && std::fabs(h.y - m_goal.y) < 0.5)) return false;
    return !m_goal.stand_still || (h.on_ground && std::fabs(h.hv) < 0.01);
}

bool RunTo::LedgeAbove(const HeroView& h) const {
    return !std::isnan(m_goal.y) && m_goal.y < h.y - 4 && std::fabs(m_goal.x - h.x) <= m_goal.jump_within;
}

bool RunTo::WallAhead(const HeroView& h, int32_t dir, bool* low) const {
    const double look = std::max(2.0, std::fabs(h.hv) * 2);
    const int32_t column = Cell(dir > 0 ? h.bbox_right + 1 + look : h.bbox_left - 1 - look);
    const int32_t top = Cell(h.bbox_top), feet = Cell(h.bbox_bottom);
    bool any = false;
    for (int32_t row = top; row <= feet; ++row)
        any = any || View_Solid(column, row);
    // A tunnel too low to stand in: open at her feet (or one cell lower,
    // off the end of a step) and closed within a standing height above.
    int32_t opening = feet;
    if (View_Solid(column, opening)) opening = feet + 1;
    bool ceiling = false;
    if (!View_Solid(column, opening))
        for (int32_t row = Cell((opening + 1) * kCell - 1 - kStandingHeight); row < opening; ++row)
            ceiling = ceiling || View_Solid(column, row);
    *low = ceiling;
    return any || *low;
}

int32_t RunTo::NearerEdge(const HeroView& h) const {
    const int32_t floor_row = Cell(h.bbox_bottom + 1);
    for (int32_t step = 1; step < 40; ++step) {
        if (!View_Solid(Cell(h.bbox_left) - step, floor_row)) return -1;
        if (!View_Solid(Cell(h.bbox_right) + step, floor_row)) return 1;
    }
    return 0;
}

bool RunTo::GapAhead(const HeroView& h, int32_t dir) const {
    const int32_t floor_row = Cell(h.bbox_bottom + 1);
    const double early = std::fabs(h.hv) * (1 + m_attempt % 3);
    const double edge = dir > 0 ? h.bbox_right + early : h.bbox_left - early;
    return !View_Solid(Cell(edge), floor_row) && !View_Solid(Cell(edge), floor_row + 1);
}

bool RunTo::HazardAhead(const GameView& view, int32_t dir) const {
    const HeroView& h = view.hero;
    // Jumping this many pixels before it puts the top of the jump over it;
    // retries jump a little earlier or later.
    const double reach = 24 + std::fabs(h.hv) * 4 + (m_attempt % 4) * 6;
    for (const ActorView& a : view.actors) {
        if (!a.hurtful || a.id == h.id) continue;
        const double gap = dir > 0 ? a.bbox_left - h.bbox_right : h.bbox_left - a.bbox_right;
        // Crouching, she passes under what stays above her.
        const double above = m_goal.crouch ? 0 : 40;
        const bool level = a.bbox_bottom >= h.bbox_top - above && a.bbox_top <= h.bbox_bottom;
        if (level && gap >= -2 && gap <= reach) return true;
    }
    return false;
}

bool RunTo::FlightHitsHazard(const GameView& view, int32_t dir) const {
    const HeroView& h = view.hero;
    const double spd = View_Var(h.id, game_manifest::kVar_spd, 3.375);
    const double acc = View_Var(h.id, game_manifest::kVar_acc, 0.75);
    const double fric = View_Var(h.id, game_manifest::kVar_fric, 0.375);
    const double grav = View_Var(h.id, game_manifest::kVar_grav, 0.25);
    // Her box relative to her position.
    const double left = h.bbox_left - h.x, right = h.bbox_right - h.x;
    const double top = h.bbox_top - h.y, bottom = h.bbox_bottom - h.y;
    double x = h.x, y = h.y, hv = h.hv, vv = h.vv;
    // Held jumps rise in full; the key is let go at the top.
    for (int32_t step = 0; step < 120; ++step) {
        // Her running rule: a push past the limit stops at it, then friction.
        if (std::fabs(hv + acc * dir) - spd > 0.00001 && (hv > 0) == (dir > 0) && hv != 0)
            hv = dir > 0 ? std::max(hv, spd) : std::min(hv, -spd);
        else
            hv += acc * dir;
        if (hv != 0) {
            const double before = hv > 0 ? 1 : -1;
            hv -= fric * before;
            if ((hv > 0 ? 1 : -1) != before || hv == 0) hv = 0;
        }
        vv += grav;
        // Blocked sideways by a solid cell at her body's height.
        const double nx = x + hv;
        const int32_t side = Cell(hv > 0 ? nx + right : nx + left);
        bool blocked = false;
        for (int32_t row = Cell(y + top); row <= Cell(y + bottom) && hv != 0; ++row)
            blocked = blocked || View_Solid(side, row);
        if (!blocked) x = nx;
        // Landing: her feet reach the top of a solid cell.
        bool landed = false;
        if (vv > 0) {
            const int32_t feet = Cell(y + vv + bottom);
            for (int32_t c = Cell(x + left); c <= Cell(x + right); ++c)
                landed = landed || View_Solid(c, feet);
        }
        if (!landed) y += vv;
        for (const ActorView& a : view.actors) {
            if (!a.hurtful || a.id == h.id) continue;
            if (x + right + kHazardMargin >= a.bbox_left && x + left - kHazardMargin <= a.bbox_right &&
                y + bottom + kHazardMargin >= a.bbox_top && y + top <= a.bbox_bottom)
                return true;
        }
        if (landed) break;
    }
    return false;
}

route::KeySet RunTo::Next(const GameView& view) {
    const HeroView& h = view.hero;
    if (!h.present || h.dead) {
        m_jumping = false;
        return 0;
    }
    if (m_goal.hold_frames > 0) {
        ++m_held;
        return m_goal.keys;
    }
    route::KeySet keys = 0;
    int32_t dir = 0;
    if (h.x < m_goal.x - m_goal.tolerance) dir = 1;
    if (h.x > m_goal.x + m_goal.tolerance) dir = -1;
    // Stopping on a standing point: let go once her slide would carry her
    // there.
    if (dir != 0 && m_goal.stand_still && (h.hv > 0) == (dir > 0)) {
        const double fric = View_Var(h.id, game_manifest::kVar_fric, 0.375);
        const double slide = h.hv * h.hv / (2 * fric);
        if (slide >= std::fabs(m_goal.x - h.x) - m_goal.tolerance / 2) dir = 0;
    }
    // Over the standing point but on a ledge above it: off the ledge's
    // nearer end.
    if (dir == 0 && !std::isnan(m_goal.y) && h.on_ground && m_goal.y > h.y + 4) dir = NearerEdge(h);
    // In the air: steer so that the fall ends clear of anything hurtful
    // (toward the target, else letting go, else back).
    if (!h.on_ground) {
        const int32_t want = dir != 0 ? dir : (h.hv > 0 ? 1 : -1);
        for (int32_t steer : {dir, 0, -want})
            if (!FlightHitsHazard(view, steer)) {
                dir = steer;
                break;
            }
    }
    if (dir > 0) keys |= route::Key_FromName("Right");
    if (dir < 0) keys |= route::Key_FromName("Left");

    // Ducking: into a low tunnel ahead, and still under a low ceiling.
    bool low = false;
    const bool wall = dir != 0 && WallAhead(h, dir, &low);
    const bool can_duck = View_Global(game_manifest::kVar_can_duck) != 0;
    bool tunnel = low && can_duck;
    if (h.ducking) {
        for (int32_t row = Cell(h.bbox_bottom - kStandingHeight); row < Cell(h.bbox_top); ++row)
            for (int32_t c = Cell(h.bbox_left); c <= Cell(h.bbox_right); ++c)
                tunnel = tunnel || View_Solid(c, row);
    }
    const bool want_duck = tunnel || (m_goal.crouch && can_duck);
    // Only standing on the ground (not bouncing off a stomp): her ducking box
    // is wider, and changing it in the air beside a wall can wedge her into it.
    if (h.on_ground && h.vv >= 0 && want_duck != h.ducking && !m_downHeld) {
        keys |= route::Key_FromName("Down");
        m_downHeld = true;
    } else {
        m_downHeld = false;
    }

    // Jumping: a wall or step ahead, or the end of the floor.
    if (m_jumping) {
        ++m_jumpWait;
        // Held while she rises; let go at the top or when the jump never left
        // the ground.
        if ((h.vv >= 0 && !h.on_ground) || (h.on_ground && m_jumpWait > 4)) {
            m_jumping = false;
            m_jumpWait = 0;
        }
    } else if (h.on_ground &&
               (LedgeAbove(h) || (dir != 0 && ((wall && !tunnel) || (m_goal.jump_gaps && GapAhead(h, dir)) ||
                                               HazardAhead(view, dir))))) {
        m_jumping = true;
        m_jumpWait = 0;
    }
    if (m_jumping) keys |= m_jumpKey;
    return keys;
}

std::string RunTo::Goal() const {
    char x[32];
    std::snprintf(x, sizeof x, "%g", m_goal.x);
    if (m_goal.hold_frames > 0)
        return "holding " + (m_goal.keys != 0 ? route::KeySet_Text(m_goal.keys) : std::string("no key")) +
               " for " + std::to_string(m_goal.hold_frames) + " frames";
    std::string goal = std::string("x ") + x;
    if (!std::isnan(m_goal.y)) {
        char y[32];
        std::snprintf(y, sizeof y, "%g", m_goal.y);
        goal += std::string(" standing at y ") + y;
    }
    if (m_goal.crouch) goal += ", ducking";
    if (!m_goal.jump_gaps) goal += ", walking off edges";
    if (m_goal.until) goal += ", until the point's own condition holds";
    return goal;
}

Path::Path(std::vector<RunGoal> points, int32_t attempt)
    : m_points(std::move(points)), m_attempt(attempt), m_run(m_points.front(), attempt) {}

bool Path::Reached(const GameView& view) {
    while (m_next + 1 < m_points.size() && m_run.Reached(view))
        m_run.SetGoal(m_points[++m_next]);
    return m_next + 1 == m_points.size() && m_run.Reached(view);
}

route::KeySet Path::Next(const GameView& view) {
    // A retry starts where the game put her back after a death: from the
    // standing point nearest her.
    if (m_attempt > 0 && !m_started && view.hero.present) {
        double best = 0;
        for (size_t i = 0; i < m_points.size(); ++i) {
            const double y = std::isnan(m_points[i].y) ? view.hero.y : m_points[i].y;
            const double d = std::hypot(m_points[i].x - view.hero.x, y - view.hero.y);
            if (i == 0 || d < best) {
                best = d;
                m_next = i;
            }
        }
        m_run.SetGoal(m_points[m_next]);
    }
    m_started = true;
    Reached(view);
    return m_run.Next(view);
}

std::string Path::Goal() const {
    return "point " + std::to_string(m_next + 1) + " of " + std::to_string(m_points.size()) + ": " +
           m_run.Goal();
}

Fetch::Fetch(double x, double y, int32_t object, int32_t attempt)
    : m_x(x), m_y(y), m_object(object), m_run(RunGoal{.x = x, .stand_still = false}, attempt) {}

route::KeySet Fetch::Next(const GameView& view) {
    const ActorView* best = nullptr;
    double best_distance = 0;
    for (const ActorView& a : view.actors) {
        if (!View_Descends(a.object, m_object)) continue;
        const double d = std::hypot(a.x - m_x, a.y - m_y);
        if (best == nullptr || d < best_distance) {
            best = &a;
            best_distance = d;
        }
    }
    if (best == nullptr) return m_run.Next(view);
    const HeroView& h = view.hero;
    RunGoal goal{.x = best->x, .tolerance = 2, .stand_still = false};
    // Under it while it hangs above her head: a jump up to it.
    const bool under = best->bbox_left <= h.bbox_right && best->bbox_right >= h.bbox_left;
    if (under && best->bbox_bottom < h.bbox_top) {
        goal.y = best->y;
        goal.jump_within = kCell;
    }
    m_run.SetGoal(goal);
    return m_run.Next(view);
}

std::string Fetch::Goal() const {
    return "the present nearest " + View_Point(m_x, m_y);
}

} // namespace pilot
