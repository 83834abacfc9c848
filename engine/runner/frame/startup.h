// The process from entry to exit code: the one-time preparation, the
// restart loop that runs one game after another in the same process, the
// silent core start, the logged start whose every step prints a label on the
// loader console, the builtin-registration driver, "Do The Work" (the game
// data loaded, prepared and the first room entered) and the main loop.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The command line of the next pass of the restart loop: one token per
// argument, the program's path first. The relaunch replaces it.
extern std::vector<std::string> g_ProcessCommandLine;
// Set by the relaunch to run the whole start-up again.
extern bool g_RestartRequested;

// Settings of a run that a test harness changes; the process keeps the
// defaults.
struct StartupOptions {
    // Seed of the C library's generator; the calendar time when unset.
    std::optional<uint32_t> fixed_seed;
    // Make no window even when not headless.
    bool no_window = false;
    // Runs once the engine's own hooks are installed, before the core start
    // (tests put stand-ins in place of subsystems here).
    void (*after_install)() = nullptr;
};
extern StartupOptions g_StartupOptions;

// The entry: runs passes of the restart loop and returns the exit code.
int Runner_Main(int argc, char** argv);

// Marks the calling thread as the main thread and connects the runtime
// core's message pump and quit request to the window; once per process.
void Runner_InstallProcessHooks();

// One pass up to the main loop: default game file, command line, core start
// and logged start. False when the start-up failed; the run then ends
// without a main loop.
bool Runner_StartPass();
// The main loop of a pass: frames while the running flag is on.
void Runner_MainLoop();
// One pass of the main loop: the key states kept for the next frame, one
// frame, the message queue drained.
void Runner_RunOnePass();
// The end of a pass: game end, end hooks, shut-down, relaunch decision and
// per-run reset. True when another pass follows.
bool Runner_EndPass();

// The core start, without log output; always true.
bool Runner_InitSubsystems();
// The logged start, ending with "Do The Work". False when it stopped early
// (no window, graphics, game data or preparation).
bool Runner_Init();
// Loads, prepares and starts the game.
bool Runner_DoTheWork();
// Running flag on, the first room entered, the main loop's bases set.
void Run_Start();

// The builtin-registration driver, run by the first pass over the game data
// once the general header is known.
void InitZALFunctions();

// The open-file dialog that asks for a game file when none was given; false
// when none was chosen.
bool AskForGameFile(std::string* chosen);

// The error hook of the core start: the message goes to the fatal error
// routine.
void Runner_ErrorHook(const char* message, uint32_t flag);

// True on the thread that entered the Runner.
bool Runner_IsMainThread();
