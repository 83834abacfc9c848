#include "engine/wiring/engine_wiring.h"

#include "engine/input/input_install.h"

void Engine_InstallSubsystems() {
    Input_Install();
}
