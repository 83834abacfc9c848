// The table from SDL scancodes to the engine's virtual-key codes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

struct KeyCodeRow {
    int32_t scancode; // SDL_Scancode
    int32_t key;      // virtual-key code
};

extern const KeyCodeRow kKeyCodeRows[];
extern const size_t kKeyCodeRowCount;

} // namespace platform
