/*
 * Turns a family's table rows into function registrations. BuiltinRow_Registered drops the rows
 * that do not fit the mode, and the kind of each remaining row picks one of three registration
 * calls.
 */
#include "engine/core/builtins/builtin_rows.h"

#include "engine/core/subsystem_hooks/runner_state.h"

bool BuiltinRow_Registered(const BuiltinRow& row, bool version2, bool optional_rows) {
    switch (row.kind) {
    case BuiltinRowKind::Version2:
        return version2;
    case BuiltinRowKind::NotVersion2:
        return !version2;
    case BuiltinRowKind::Optional:
        return optional_rows;
    case BuiltinRowKind::Plain:
    case BuiltinRowKind::RunsScript:
    case BuiltinRowKind::OwnCount:
        break;
    }
    return true;
}

void Builtins_RegisterRows(const BuiltinRow* rows, size_t count, bool optional_rows) {
    for (size_t i = 0; i < count; ++i) {
        const BuiltinRow& row = rows[i];
        // The mode is read now and not at call time, so g_Version2Mode must be set before any
        // family registers.
        if (!BuiltinRow_Registered(row, g_Version2Mode, optional_rows)) continue;
        // Version2, NotVersion2 and Optional rows that were kept register just like Plain ones.
        if (row.kind == BuiltinRowKind::RunsScript)
            Function_AddScriptCaller(row.name, row.function, row.argument_count);
        else if (row.kind == BuiltinRowKind::OwnCount)
            Function_AddCountChecking(row.name, row.function, row.argument_count);
        else
            Function_Add(row.name, row.function, row.argument_count, true);
    }
}
