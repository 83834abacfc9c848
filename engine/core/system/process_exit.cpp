/*
 * Runs the audio stop hook if one is set, flushes stdout, then exits.
 */
#include "engine/core/system/process_exit.h"

#include <cstdio>
#include <cstdlib>

ProcessExitHooks g_ProcessExitHooks;

void Process_Exit(int exit_code) {
    if (g_ProcessExitHooks.stop_audio != nullptr) g_ProcessExitHooks.stop_audio();
    std::fflush(stdout);
    std::exit(exit_code);
}
