// The end of the process on a path that does not return through the
// shut-down (a fatal error, a game file that cannot be loaded, a headless
// run's end from inside room code). std::exit runs the destructors of the
// engine's statics, so every thread that reads them is stopped first.
#pragma once

// Filled by the subsystems above the core that own such threads.
struct ProcessExitHooks {
    // The audio layer's quit: its mixing, streaming and recording threads
    // stop and the output device closes.
    void (*stop_audio)() = nullptr;
};
extern ProcessExitHooks g_ProcessExitHooks;

// Stops those threads, then ends the process with the exit code.
[[noreturn]] void Process_Exit(int exit_code);
