// The engine without the game's compiled code: runs data files whose code is
// bytecode or absent (test games built by the data-file tool) in a process
// of their own.
#include "engine/runner/frame/startup.h"
#include "engine/wiring/engine_wiring.h"

int main(int argc, char** argv) {
    Engine_InstallSubsystems();
    return Runner_Main(argc, argv);
}
