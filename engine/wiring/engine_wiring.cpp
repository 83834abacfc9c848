#include "engine/wiring/engine_wiring.h"

#include "engine/audio/audio_install.h"
#include "engine/gfx/gfx_install.h"
#include "engine/input/input_install.h"
#include "engine/input/window/coordinates.h"
#include "engine/io/io_install.h"
#include "engine/layers/layers_install.h"
#include "engine/particles/particles_install.h"
#include "engine/sprites/builtins/graphic_builtins.h"
#include "engine/sprites/sprites_install.h"
#include "engine/runner/async/async_requests.h"
#include "engine/text/text_install.h"

void Engine_InstallSubsystems() {
    Async_Install();
    Gfx_Install();
    Sprites_Install();
    Particles_Install();
    Text_Install();
    Layers_Install();
    Input_Install();
    Audio_Install();
    Io_Install();
    // The screen builtins save the part of the window the picture is shown in.
    g_GraphicWindowHooks.app_surface_rect = Window_GetAppSurfaceRect;
}
