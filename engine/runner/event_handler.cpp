/*
 * Runs the code behind an event through the execute hook if one is set, otherwise through a bound
 * table of compiled functions.
 */
#include "engine/runner/event_handler.h"

#include "engine/core/runner_state.h"
#include "engine/core/runtime_services.h"

EventCodeHooks g_EventCodeHooks;

namespace {

const CompiledCodeEntry* s_compiledTable = nullptr;
int32_t s_compiledCount = 0;

// A missing table, an index out of range or a row without a function is passed over silently.
void RunCompiled(CInstance* self, CInstance* other, int32_t index) {
    if (s_compiledTable == nullptr || index < 0 || index >= s_compiledCount) return;
    CompiledEventFn fn = s_compiledTable[index].event;
    if (fn != nullptr) fn(self, other);
}

} // namespace

void Event_BindCompiledCode(const CompiledCodeEntry* table, int32_t count) {
    // Only the pointer is kept, so the table must outlive its binding.
    s_compiledTable = table;
    s_compiledCount = table != nullptr ? count : 0;
}

int32_t Event_CodeIndexForLoad(int32_t index) {
    const bool has_code = g_EventCodeHooks.game_has_code == nullptr || g_EventCodeHooks.game_has_code();
    return has_code ? index : -1;
}

void CEvent::Execute(CInstance* self, CInstance* other) const {
    // Held in a local, so when one event sets off another, each restores the value its own caller
    // had.
    const bool saved_relative = g_ArgumentRelative;
    g_ArgumentRelative = false;
    if (code_index >= 0 && g_CodeExecutionOn) {
        if (g_EventCodeHooks.execute != nullptr) {
            g_EventCodeHooks.execute(self, other, code_index);
        } else {
            RunCompiled(self, other, code_index);
        }
    }
    g_ArgumentRelative = saved_relative;
}
