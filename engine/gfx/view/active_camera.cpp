/*
 * Tests the data version, then that the hook is set, and only then calls it.
 */
#include "engine/gfx/view/active_camera.h"

#include "engine/core/subsystem_hooks/runner_state.h"

ActiveCameraHooks g_ActiveCameraHooks;

bool GR_DrawingThroughCameraNotSimple2D() {
    return g_Version2Mode && g_ActiveCameraHooks.not_simple_2d != nullptr &&
           g_ActiveCameraHooks.not_simple_2d();
}
