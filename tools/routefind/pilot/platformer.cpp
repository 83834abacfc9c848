#include "tools/routefind/pilot/platformer.h"

#include <cmath>

#include "game/link/link_rows.h"

namespace pilot {

namespace {

// Jump keys of the default bindings, tried in this order attempt by attempt.
const char* const kJumpKeys[] = {"Z", "Up", "Space", "X", "C", "Ctrl"};
// Her standing height in pixels: a ceiling lower than this over her head
// keeps her ducking.
constexpr int32_t kStandingHeight = 28;

int32_t Cell(double pixels) {
    return int32_t(std::floor(pixels / kCell));
}

} // namespace

RunTo::RunTo(RunGoal goal, int32_t attempt)
    : m_goal(goal), m_attempt(attempt),
      m_jumpKey(route::Key_FromName(kJumpKeys[attempt % (sizeof kJumpKeys / sizeof kJumpKeys[0])])) {}

bool RunTo::Reached(const GameView& view) const {
    const HeroView& h = view.hero;
    if (!h.present || h.dead || std::fabs(h.x - m_goal.x) > m_goal.tolerance) return false;
    return !m_goal.stand_still || (h.on_ground && std::fabs(h.hv) < 0.01);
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
        const bool level = a.bbox_bottom >= h.bbox_top - 40 && a.bbox_top <= h.bbox_bottom;
        if (level && gap >= -2 && gap <= reach) return true;
    }
    return false;
}

route::KeySet RunTo::Next(const GameView& view) {
    const HeroView& h = view.hero;
    if (!h.present || h.dead) {
        m_jumping = false;
        return 0;
    }
    route::KeySet keys = 0;
    int32_t dir = 0;
    if (h.x < m_goal.x - m_goal.tolerance) dir = 1;
    if (h.x > m_goal.x + m_goal.tolerance) dir = -1;
    if (dir > 0) keys |= route::Key_FromName("Right");
    if (dir < 0) keys |= route::Key_FromName("Left");

    // Ducking: into a low tunnel ahead, and still under a low ceiling.
    bool low = false;
    const bool wall = dir != 0 && WallAhead(h, dir, &low);
    bool want_duck = low && View_Global(game_manifest::kVar_can_duck) != 0;
    if (h.ducking) {
        for (int32_t row = Cell(h.bbox_bottom - kStandingHeight); row < Cell(h.bbox_top); ++row)
            for (int32_t c = Cell(h.bbox_left); c <= Cell(h.bbox_right); ++c)
                want_duck = want_duck || View_Solid(c, row);
    }
    if (want_duck != h.ducking && !m_downHeld) {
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
    } else if (h.on_ground && dir != 0 && ((wall && !want_duck) || (m_goal.jump_gaps && GapAhead(h, dir)) ||
                                                   HazardAhead(view, dir))) {
        m_jumping = true;
        m_jumpWait = 0;
    }
    if (m_jumping) keys |= m_jumpKey;
    return keys;
}

} // namespace pilot
