// The one executable: engine and game.
#include "engine/runner/frame/startup.h"
#include "engine/wiring/engine_wiring.h"

int main(int argc, char** argv) {
    Engine_InstallSubsystems();
    return Runner_Main(argc, argv);
}
