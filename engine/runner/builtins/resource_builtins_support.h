// Small helpers shared by the resource builtins: results, the non-fatal
// report with the call stack, debug-console lines and one-row arrays.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/value/rvalue.h"

// A non-fatal error report with the call stack; the game goes on.
void RB_Report(const char* text);
// One line on the debug console.
void RB_Log(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The result becomes an array whose row 0 holds the numbers (no rows for
// an empty list).
void RB_NumberRow(RValue& result, const std::vector<double>& numbers);

// The index list of a *_prefetch_multi / *_flush_multi builtin: a one-row
// array of numbers. A bad list is logged under the builtin's name and answers
// -1; with `flush` the pending drawing batch is flushed before the walk; an
// entry that is not a number is logged and skipped; every index goes to
// `visit`, which answers false to stop the walk (the result then stays -1).
// A finished walk answers 0.
void RB_ForEachListedIndex(RValue& result, const RValue& list, const char* prefix, bool flush,
                           const std::function<bool(int32_t)>& visit);
