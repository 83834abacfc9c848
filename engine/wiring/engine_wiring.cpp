#include "engine/wiring/engine_wiring.h"

#include "engine/audio/audio_install.h"
#include "engine/gfx/gfx_install.h"
#include "engine/input/input_install.h"
#include "engine/io/io_install.h"
#include "engine/sprites/sprites_install.h"
#include "engine/runner/async/async_requests.h"

void Engine_InstallSubsystems() {
    Async_Install();
    Gfx_Install();
    Sprites_Install();
    Input_Install();
    Audio_Install();
    Io_Install();
}
