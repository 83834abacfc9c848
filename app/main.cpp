// The one executable: engine and game.
#include <csignal>

#include "engine/runner/frame/startup.h"
#include "engine/wiring/engine_wiring.h"
#include "game/link/game_link.h"

int main(int argc, char** argv) {
    // Under a file size limit a write past it fails with EFBIG, as a full
    // disk does, instead of ending the process (the audio library's shared
    // memory at start, a save).
    signal(SIGXFSZ, SIG_IGN);
    Engine_InstallSubsystems();
    Game_Install();
    return Runner_Main(argc, argv);
}
