#include "engine/core/system/qb_error.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "engine/core/system/error_report.h"

namespace {

// Shows the report; a relaunched game asks for the game end and lets its
// caller go on, any other run ends here.
void DefaultHandler(const char* message) {
    Error_ReportFatal(message, kErrorAbortExitCode);
}

QbErrorHandler g_Handler = DefaultHandler;

} // namespace

QbErrorHandler QbError_SetHandler(QbErrorHandler handler) {
    QbErrorHandler previous = g_Handler;
    g_Handler = handler ? handler : DefaultHandler;
    return previous;
}

void QbError(const char* fmt, ...) {
    if (g_ErrorsCaptured) {
        g_CapturedError = true;
        return;
    }
    char message[kQbErrorMessageSize];
    va_list args;
    va_start(args, fmt);
    const int n = std::vsnprintf(message, sizeof message, fmt, args);
    va_end(args);
    if (n < 0) message[0] = '\0';
    g_Handler(message);
}
