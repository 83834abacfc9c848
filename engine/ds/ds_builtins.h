// Script bindings of the data structures: the registration of every
// data-structure builtin, the switch between the checked and fast grid cell
// accessors, and the entry points that compiled game code calls directly
// instead of going through the builtin table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/builtins/builtin_rows.h"
#include "engine/core/value/rvalue.h"

// Every data-structure builtin in registration order (a data-only table).
extern const BuiltinRow kDsBuiltinRows[];
extern const size_t kDsBuiltinRowCount;

// Registers every row of kDsBuiltinRows, then installs the CSV grid maker and
// registers load_csv. Run once at start-up, before the game's code is bound
// to builtin names.
void InitDSFunctions();

// Binds the names "ds_grid_set" and then "ds_grid_get" to their checked
// implementations (true) or to the fast ones (false).
void DsGrid_SelectAccessors(bool checks);

// The data structures' part of the release-mode switch: g_RuntimeChecks
// becomes checks and the grid accessors follow it. Shaped as a release-mode
// listener whose flag 1 selects the forms registered at start-up.
void DS_SetRuntimeChecks(bool checks);

// ---- Direct calls of compiled game code ------------------------------------

// The result becomes a copy of cell (x, y) of the grid. While g_RuntimeChecks
// is set, a missing grid is reported and a cell outside it prints the
// "reading" bounds line; either way the result becomes undefined. Returns
// result.
RValue* DsGrid_Get(RValue* result, int32_t grid_id, int32_t x, int32_t y);
// Cell (x, y) becomes a copy of value; the checks as for DsGrid_Get with the
// "writing" line, and nothing changes when they fail.
void DsGrid_Set(int32_t grid_id, int32_t x, int32_t y, const RValue* value);

// ds_stack_push with values held by pointer: args[0] is the stack id, the
// values args[1 .. argc-1] are pushed in order. Fewer than two arguments or a
// missing stack give the missing-structure report.
void DsStack_PushArgs(RValue** args, int32_t argc);
// Pops the stack's top and returns the slot it occupied (copy it before the
// stack changes again); a shared undefined value when the stack is empty;
// null, after the missing-structure report, when the stack does not exist.
const RValue* DsStack_Pop(int32_t stack_id);

// ---- Buffers of the secure map builtins ------------------------------------

// The buffer layer fills these in at start-up. write_text writes the
// characters at the buffer's position as buffer_text and gives the write's
// return value; read_bytes reads up to max bytes from the buffer's position
// (advancing it) and is false when no buffer has that id.
struct DsBufferHooks {
    double (*write_text)(int32_t buffer_id, const std::string& text) = nullptr;
    bool (*read_bytes)(int32_t buffer_id, size_t max, std::string* out) = nullptr;
};
extern DsBufferHooks g_DsBufferHooks;
