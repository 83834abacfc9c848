// The crash report of headless runs: on a fatal signal the script call
// stack and the builtin being run are written to standard output and the
// process exits with code 1. The handler uses only async-signal-safe calls
// (write and _exit) and reads nothing that needs a lock.
#pragma once

// Installs the handler for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT, on
// its own stack so that a stack overflow is reported too.
void Runner_InstallHeadlessCrashFilter();

// Writes the report for a signal and a fault address to the file
// descriptor; async-signal-safe. The process is not ended.
void Runner_WriteCrashReport(int fd, int signal_number, const void* address);
