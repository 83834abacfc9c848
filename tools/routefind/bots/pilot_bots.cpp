/*
 * Turns each pilot view into a bot world, has the subclass decide on it, and feeds the chosen keys
 * back as the held keys of the next world.
 */
#include "tools/routefind/bots/pilot_bots.h"

#include "tools/routefind/bots/world_view.h"

namespace bots {

route::KeySet Keys_ToRoute(uint32_t keys) {
    static const route::KeySet left = route::Key_FromName("Left"), right = route::Key_FromName("Right"),
                               up = route::Key_FromName("Up"), down = route::Key_FromName("Down");
    route::KeySet out = 0;
    if (keys & kLeft) out |= left;
    if (keys & kRight) out |= right;
    if (keys & kJump) out |= up;
    if (keys & kDown) out |= down;
    return out;
}

route::KeySet ViewBot::Next(const pilot::GameView& view) {
    if (!view.hero.present) {
        // Nothing is pressed while she is absent, so the next world must start with no keys held.
        m_held = 0;
        return 0;
    }
    m_held = Decide(World_FromView(view, m_held), m_attempt);
    return Keys_ToRoute(m_held);
}

} // namespace bots
