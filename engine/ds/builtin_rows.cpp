/*
 * Feeds a builtin table to Function_Add, first row to last.
 */
#include "engine/ds/builtin_rows.h"

void Builtins_RegisterRows(const BuiltinRow* rows, size_t count) {
    for (size_t i = 0; i < count; ++i)
        Function_Add(rows[i].name, rows[i].function, rows[i].argument_count, true);
}
