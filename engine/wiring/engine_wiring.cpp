#include "engine/wiring/engine_wiring.h"

void Engine_InstallSubsystems() {
}
