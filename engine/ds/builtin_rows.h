// A family's registration table: builtin names with their functions and
// declared argument counts (-1: any number, also for optional arguments,
// since counts are checked before calls).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/builtins/builtins.h"

struct BuiltinRow {
    const char* name;
    BuiltinFunction function;
    int32_t argument_count;
};

// Registers every row in order.
void Builtins_RegisterRows(const BuiltinRow* rows, size_t count);
