/*
 * Builds static tables of variable, builtin and code rows from the manifest macros and hands the
 * engine pointers to them. Game_Install only stores the callback; the id words and pointer tables
 * are filled when Game_GetLinkRecord runs. The zal accessors return the same rows the record
 * points to, so an id written through either is seen by both.
 */
#include <array>

#include "engine/core/object/runtime_services.h"
#include "engine/core/system/stack_trace.h"
#include "engine/runner/data/game_data.h"
#include "game/link/game_link.h"
#include "game/link/link_rows.h"
#include "game/link/zal.h"

namespace {

using namespace game_manifest;

// The variable table: the game's own variables (row = slot), then the
// builtin variables and further names its code lists.
#define ZAL_VARIABLE_ROW(index, name) CompiledVarRef{name, 0},
std::array<CompiledVarRef, kVariableRowCount> s_variables{
    {GAME_MANIFEST_VARIABLES(ZAL_VARIABLE_ROW) GAME_MANIFEST_BUILTIN_VARIABLES(ZAL_VARIABLE_ROW)}};
#undef ZAL_VARIABLE_ROW

#define ZAL_BUILTIN_ROW(index, name) CompiledFuncRef{name, 0},
std::array<CompiledFuncRef, kBuiltinCount> s_builtins{{GAME_MANIFEST_BUILTINS(ZAL_BUILTIN_ROW)}};
#undef ZAL_BUILTIN_ROW

// Row pointers, each table ended by a null pointer.
std::array<CompiledVarRef*, kVariableRowCount + 1> s_variable_table{};
std::array<CompiledFuncRef*, kBuiltinCount + 1> s_builtin_table{};

// The row's shape picks the field: a script fills the second and an event the third, with the
// other null.
#define ZAL_CODE_script(fn) CompiledCodeEntry{#fn, fn, nullptr},
#define ZAL_CODE_event(fn) CompiledCodeEntry{#fn, nullptr, fn},
#define ZAL_CODE_ROW(index, fn, shape) ZAL_CODE_##shape(fn)
// The code table, ended by a row without name and function.
CompiledCodeEntry s_code[kCodeRowCount + 1] = {
    GAME_MANIFEST_CODE_ROWS(ZAL_CODE_ROW){nullptr, nullptr, nullptr}};
#undef ZAL_CODE_ROW
#undef ZAL_CODE_event
#undef ZAL_CODE_script

} // namespace

namespace zal {

// The row is not range-checked: it must lie in 0 to kBuiltinCount - 1.
CompiledFuncRef& BuiltinRow(int32_t row) {
    return s_builtins[static_cast<size_t>(row)];
}

CompiledVarRef& VariableRow(int32_t row) {
    return s_variables[static_cast<size_t>(row)];
}

} // namespace zal

void Game_GetLinkRecord(CompiledGameLink* record) {
    for (size_t i = 0; i < s_variables.size(); ++i) {
        // Row kVarCount - 1 gets its own index and row kVarCount gets -1; the 0 from the
        // initializer would read as slot 0.
        s_variables[i].id = i < size_t(kVarCount) ? int32_t(i) : -1;
        s_variable_table[i] = &s_variables[i];
    }
    s_variable_table.back() = nullptr;
    for (size_t i = 0; i < s_builtins.size(); ++i) {
        s_builtins[i].id = 0;
        s_builtin_table[i] = &s_builtins[i];
    }
    s_builtin_table.back() = nullptr;

    record->embedded_data = nullptr;
    record->embedded_length = 0;
    record->global_count = kVarCount;
    record->instance_count = kVarCount;
    // The ending null row is not counted.
    record->function_count = kCodeRowCount;
    record->variables = s_variable_table.data();
    record->builtin_refs = s_builtin_table.data();
    record->code_table = s_code;
    record->stack_trace_head = &g_StackTraceHead;
}

void Game_Install() {
    g_GameDataHooks.get_link_record = Game_GetLinkRecord;
}
