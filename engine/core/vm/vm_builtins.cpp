/*
 * Walks the global stack-trace list from its head into a script array, one text per frame, and
 * closes the array with a real 0.
 */
#include "engine/core/vm/vm_builtins.h"

#include <string>

#include "engine/core/system/stack_trace.h"
#include "engine/core/value/value_array.h"

void F_DebugGetCallstack(RValue& result, CInstance*, CInstance*, int, RValue*) {
    RValue_SetUndefined(&result);
    int32_t n = 0;
    for (const StackTraceFrame* frame = g_StackTraceHead; frame != nullptr; frame = frame->previous, ++n) {
        const std::string name = frame->name != nullptr ? frame->name : "";
        const std::string text = frame->line < 0 ? name : name + ":" + std::to_string(frame->line + 1);
        RValue_SetString(Array_GetWritableElement(&result, n), text.c_str());
    }
    // n now equals the number of frames, so an empty list gives just the 0.
    RValue_SetReal(Array_GetWritableElement(&result, n), 0.0);
}
