/*
 * Formats a printf-style message of any length and passes it to a replaceable handler; the default
 * one either flags a captured error and returns, or shows the report and exits with code 1.
 */
#include "engine/core/qb_error.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/core/error_report.h"

namespace {

void DefaultHandler(const char* message) {
    if (g_ErrorsCaptured) {
        g_CapturedError = true;
        return;
    }
    Error_ShowWithCallStack(message, true);
    std::exit(1);
}

QbErrorHandler g_Handler = DefaultHandler;

} // namespace

QbErrorHandler QbError_SetHandler(QbErrorHandler handler) {
    QbErrorHandler previous = g_Handler;
    g_Handler = handler ? handler : DefaultHandler;
    return previous;
}

void QbError(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    // Measuring uses up a va_list, so the first pass runs on a copy and args stays fresh for the
    // second.
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::vector<char> text(n > 0 ? static_cast<size_t>(n) + 1 : 1, '\0');
    if (n > 0) std::vsnprintf(text.data(), text.size(), fmt, args);
    va_end(args);
    g_Handler(text.data());
}
