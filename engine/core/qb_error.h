// The fatal error routine of runtime code. Every runtime error message goes
// through QbError, which reports it and ends the run; while errors are
// captured it only sets the captured-error flag and returns, and the caller
// goes on with its default result.
#pragma once

void QbError(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Receives the formatted message. Tests install one that records messages
// and returns, as a captured error does. Returns the previous handler.
using QbErrorHandler = void (*)(const char* message);
QbErrorHandler QbError_SetHandler(QbErrorHandler handler);
