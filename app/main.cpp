// The one executable: engine and game.
#include "engine/runner/frame/startup.h"
#include "engine/wiring/engine_wiring.h"
#include "game/link/game_link.h"

int main(int argc, char** argv) {
    Engine_InstallSubsystems();
    Game_Install();
    return Runner_Main(argc, argv);
}
