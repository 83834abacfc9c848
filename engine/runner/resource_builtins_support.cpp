/*
 * Gives the resource builtins three small services: showing an error with its call stack, writing
 * a formatted console line, and turning a list of numbers into an array result.
 */
#include "engine/runner/resource_builtins_support.h"

#include <cstdio>

#include "engine/core/console.h"
#include "engine/core/error_report.h"
#include "engine/core/ref_array.h"
#include "engine/core/value_array.h"

void RB_Report(const char* text) {
    Error_ShowWithCallStack(text, false);
}

void RB_Log(const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    // Longer text is cut to 1023 characters plus the terminator.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // The finished line goes in as an argument, so percent signs in it are not read as format
    // codes again.
    g_DebugConsole->Output("%s\n", line);
}

void RB_NumberRow(RValue& result, const std::vector<double>& numbers) {
    // The old value is released while its kind and pointer are still in place.
    RValue_Free(&result);
    result.kind = VALUE_ARRAY;
    result.flags = 0;
    result.arr = nullptr;
    result.arr = Array_Create(&result);
    for (size_t i = 0; i < numbers.size(); ++i) {
        RValue* element = Array_GetWritableElement(&result, int32_t(i));
        if (element != nullptr) RValue_SetReal(element, numbers[i]);
    }
}
