#include "tests/playthrough/bots/key_driver.h"

#include "engine/input/state/input_state.h"
#include "tests/playthrough/bots/bot_world.h"

namespace bots {

namespace {

// The default bindings' keys: arrows to run, Up to jump, Down to duck.
struct Binding {
    Key key;
    int32_t virtual_key;
};
constexpr Binding kBindings[] = {{kLeft, 37}, {kRight, 39}, {kJump, 38}, {kDown, 40}};

} // namespace

void KeyDriver::Hold(uint32_t keys) {
    for (const Binding& b : kBindings) {
        const bool now = (keys & b.key) != 0, before = (m_held & b.key) != 0;
        if (now && !before) IO_OnKeyDown(b.virtual_key, false);
        if (!now && before) IO_OnKeyUp(b.virtual_key);
    }
    m_held = keys;
}

} // namespace bots
