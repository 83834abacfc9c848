// The fatal error routine of runtime code. Every runtime error message goes
// through QbError: the message (cut to 1023 bytes) is shown as a fatal error
// report with the call stack and the run ends with exit code 1. A relaunched
// game instead asks for the game end and returns to its caller, which goes
// on. While errors are captured (quiet evaluation) it only sets the
// captured-error flag and returns, and the caller goes on with its default
// result.
#pragma once

constexpr int kQbErrorMessageSize = 1024;

void QbError(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Receives the formatted message in place of the report and the end of the
// run. Tests install one that records messages and returns, as a captured
// error does. Returns the previous handler; null restores the default.
using QbErrorHandler = void (*)(const char* message);
QbErrorHandler QbError_SetHandler(QbErrorHandler handler);
