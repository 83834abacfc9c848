// Declarations of every row function named in the two registration tables
// (builtin_vars_instance_rows.inc, builtin_vars_global_rows.inc), and the
// forwarding rows of ForeignVariable and the numbered argument rows.
#pragma once

#include <cstdint>

#include "engine/runner/builtin_vars/builtin_vars.h"

class CInstance;
struct RValue;

#define BV_RW(name, get, set)                                                                                \
    bool get(CInstance* self, int32_t index, RValue* result);                                                \
    bool set(CInstance* self, int32_t index, const RValue* value);
#define BV_RO(name, get) bool get(CInstance* self, int32_t index, RValue* result);
#define BV_FOREIGN_RW(name, row)
#define BV_FOREIGN_RO(name, row)
#define BV_ARGUMENT(name, n)
#include "engine/runner/builtin_vars/builtin_vars_global_rows.inc"
#include "engine/runner/builtin_vars/builtin_vars_instance_rows.inc"
#undef BV_RW
#undef BV_RO
#undef BV_FOREIGN_RW
#undef BV_FOREIGN_RO
#undef BV_ARGUMENT

// Rows that forward to g_ForeignVariables[row].
bool BV_ForeignGet(ForeignVariable row, CInstance* self, int32_t index, RValue* result);
bool BV_ForeignSet(ForeignVariable row, CInstance* self, int32_t index, const RValue* value);
template <ForeignVariable row> bool BV_Foreign_Get(CInstance* self, int32_t index, RValue* result) {
    return BV_ForeignGet(row, self, index, result);
}
template <ForeignVariable row> bool BV_Foreign_Set(CInstance* self, int32_t index, const RValue* value) {
    return BV_ForeignSet(row, self, index, value);
}

// argument0 .. argument15: argument n of the running script, or its element
// when an index is given.
bool BV_NumberedArgumentGet(int32_t n, int32_t index, RValue* result);
bool BV_NumberedArgumentSet(int32_t n, int32_t index, const RValue* value);
template <int32_t n> bool BV_ArgumentN_Get(CInstance*, int32_t index, RValue* result) {
    return BV_NumberedArgumentGet(n, index, result);
}
template <int32_t n> bool BV_ArgumentN_Set(CInstance*, int32_t index, const RValue* value) {
    return BV_NumberedArgumentSet(n, index, value);
}
