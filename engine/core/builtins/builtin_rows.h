// Registration of the builtin families. A family lists its builtins in a
// data-only file, <family>_builtin_table.inc, one row each in registration
// order:
//     ZR_BUILTIN(name, function, declared argument count)
//     ZR_BUILTIN(name, function, declared argument count, kind)
// A count of -1 accepts any number of arguments; optional arguments take it
// too, since fixed counts are checked before every call (except for OwnCount
// rows, whose builtins check their counts themselves). `kind` is one of
// the BuiltinRowKind names below; a row without one is Plain.
//
// The family expands its table into rows where it registers them:
//     const BuiltinRow kStringBuiltinRows[] = {
//     #include "engine/ds/string_builtin_table.inc"
//     };
//     Builtins_RegisterRows(kStringBuiltinRows);
// and, when its builtins are defined in several files, declares them with
// builtin_table_declarations.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/builtins/builtins.h"

enum class BuiltinRowKind : uint8_t {
    Plain,
    Version2,    // registered only in version-2 mode
    NotVersion2, // registered only outside version-2 mode
    Optional,    // registered only when the family switches its optional rows on
    RunsScript,  // runs script code: registered with Function_AddScriptCaller
    OwnCount,    // checks its own argument count: registered with Function_AddCountChecking
};

struct BuiltinRow {
    const char* name;
    BuiltinFunction function;
    int32_t argument_count;
    BuiltinRowKind kind = BuiltinRowKind::Plain;
};

#define ZR_BUILTIN(name, function, argument_count, ...)                                                      \
    {name, function, argument_count __VA_OPT__(, BuiltinRowKind::__VA_ARGS__)},

// True when the row is registered in that mode with the optional rows on or
// off.
bool BuiltinRow_Registered(const BuiltinRow& row, bool version2, bool optional_rows);

// Registers, in order, every row that BuiltinRow_Registered keeps in the
// current mode (g_Version2Mode). A name registered again replaces the
// earlier row's function and count and keeps its index.
void Builtins_RegisterRows(const BuiltinRow* rows, size_t count, bool optional_rows = false);
template <size_t N> void Builtins_RegisterRows(const BuiltinRow (&rows)[N], bool optional_rows = false) {
    Builtins_RegisterRows(rows, N, optional_rows);
}
