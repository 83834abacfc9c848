/*
 * Holds the head of the frame list, which is empty at program load.
 */
#include "engine/core/system/stack_trace.h"

StackTraceFrame* g_StackTraceHead = nullptr;
