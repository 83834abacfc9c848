// Shared pieces of the data-structure builtin files: the declarations of
// every builtin of the registration table and the small steps they all take
// (structure lookup by id with the missing-structure report, results,
// argument counts of the builtins that take a variable number).
#pragma once

#include <cstdint>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtins.h"
#include "engine/core/value/rvalue.h"
#include "engine/ds/ds_handle_table.h"
#include "engine/ds/ds_handles.h"

class CInstance;

#define ZR_BUILTIN_TABLE "engine/ds/ds_builtin_table.inc"
#include "engine/core/builtins/builtin_table_declarations.h"

// The fast cell accessors that the release-mode switch binds in place of the
// checked ds_grid_get and ds_grid_set.
void F_DsGridGetFast(ZR_BUILTIN_ARGS);
void F_DsGridSetFast(ZR_BUILTIN_ARGS);

// The structure with this id; otherwise the missing-structure report and null.
template <typename T> T* Ds_Find(const DsHandleTable<T>& table, int32_t id) {
    T* structure = table.Get(id);
    if (structure == nullptr) DS_ReportMissing();
    return structure;
}

// The structure whose id is argument n.
template <typename T> T* Ds_FindArg(const DsHandleTable<T>& table, const RValue* args, int n = 0) {
    return Ds_Find(table, QbGetInt32(args, n));
}

// Destroy of a kind that reports every id that is not live, an empty slot
// inside the table included.
inline void Ds_DestroyOrReport(bool (*destroy)(int32_t), const RValue* args) {
    if (!destroy(QbGetInt32(args, 0))) DS_ReportMissing();
}

// False, after the registry's wrong-count error, when fewer than min
// arguments were passed to a builtin registered for any number.
bool Ds_HasArgs(int argc, int min);

// The legacy flag of the read builtins: a third argument above 0 (read as
// int32); false with two arguments.
bool Ds_LegacyFlag(int argc, const RValue* args);

// The result becomes a copy of value, or undefined when value is null.
void Ds_ResultCopy(RValue& result, const RValue* value);
// The same with the nesting marks (upper byte of the kind word) cleared.
void Ds_ResultCopyUnmarked(RValue& result, const RValue* value);
