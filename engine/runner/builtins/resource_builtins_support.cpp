/*
 * Turns C++ values into script results and messages for the resource builtins. The list walker is
 * the central piece: it checks the script's array, hands each numeric entry to a callback supplied
 * by the builtin, and keeps the answer in the result. Reports go out with a call stack, while log
 * lines are formatted locally before they reach the debug console.
 */
#include "engine/runner/builtins/resource_builtins_support.h"

#include <cstdio>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtin_results.h"
#include "engine/core/system/console.h"
#include "engine/core/system/error_report.h"
#include "engine/core/value/ref_array.h"
#include "engine/core/value/value_array.h"
#include "engine/runner/resources/resource_libraries.h"

void RB_Report(const char* text) {
    Error_ShowWithCallStack(text, false);
}

void RB_Log(const char* format, ...) {
    // vsnprintf cuts a longer message to 1023 characters plus the terminator, so the buffer cannot
    // overflow.
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    g_DebugConsole->Output("%s\n", line);
}

void RB_NumberRow(RValue& result, const std::vector<double>& numbers) {
    // The old value is released before its fields are overwritten; after that nothing would point
    // to it.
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

void RB_ForEachListedIndex(RValue& result, const RValue& list, const char* prefix, bool flush,
                           const std::function<bool(int32_t)>& visit) {
    // Set first, so each early return below answers -1.
    QbSetReal(result, -1);
    if (list.Kind() != VALUE_ARRAY) {
        RB_Log("%s: parameter should be array of sprite indices", prefix);
        return;
    }
    const RefArray* array = list.arr;
    // An array with no rows is refused here, but one row of length 0 passes and answers 0.
    if (array == nullptr || array->m_RowCount != 1 || array->m_Rows == nullptr) {
        RB_Log("%s: array parameter invalid", prefix);
        return;
    }
    if (flush) g_Graphics->FlushBatch();
    const RefArrayRow& row = array->m_Rows[0];
    for (int32_t position = 0; position < row.m_Length; ++position) {
        const RValue& entry = row.m_Items[position];
        if (entry.Kind() != VALUE_REAL && entry.Kind() != VALUE_INT32 && entry.Kind() != VALUE_INT64) {
            RB_Log("%s: array entry %d has wrong type", prefix, position);
            continue;
        }
        if (!visit(QbGetInt32(&entry, 0))) return;
    }
    QbSetReal(result, 0);
}
