// The one executable: engine and game.
#include "engine/runner/frame/startup.h"

int main(int argc, char** argv) { return Runner_Main(argc, argv); }
