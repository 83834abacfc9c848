/*
 * Expands two row lists into constant tables and adds them, in order, to the core's
 * builtin-variable table, so a row's place in its list decides its id. A full start empties the
 * table, adds the instance rows, then the game-wide rows, recording where the second group begins.
 */
#include "engine/runner/builtin_vars/builtin_vars.h"

#include <cstddef>
#include <iterator>

#include "engine/runner/builtin_vars/builtin_vars_rows.h"

namespace {

struct Row {
    const char* name;
    BuiltinVariableGetter getter;
    BuiltinVariableSetter setter;
};

#define BV_RW(name, get, set) {name, get, set},
#define BV_RO(name, get) {name, get, nullptr},
// The row becomes a template argument, giving each foreign variable its own accessor pair at
// compile time.
#define BV_FOREIGN_RW(name, row)                                                                             \
    {name, BV_Foreign_Get<ForeignVariable::row>, BV_Foreign_Set<ForeignVariable::row>},
#define BV_FOREIGN_RO(name, row) {name, BV_Foreign_Get<ForeignVariable::row>, nullptr},
#define BV_ARGUMENT(name, n) {name, BV_ArgumentN_Get<n>, BV_ArgumentN_Set<n>},

const Row kInstanceRows[] = {
#include "engine/runner/builtin_vars/builtin_vars_instance_rows.inc"
};

const Row kGlobalRows[] = {
#include "engine/runner/builtin_vars/builtin_vars_global_rows.inc"
};

#undef BV_RW
#undef BV_RO
#undef BV_FOREIGN_RW
#undef BV_FOREIGN_RO
#undef BV_ARGUMENT

int32_t g_InstanceBoundary = 0;

void AddRows(const Row* rows, size_t count) {
    for (size_t i = 0; i < count; ++i)
        Variable_BuiltIn_Add(rows[i].name, rows[i].getter, rows[i].setter);
}

} // namespace

void Variable_BuiltIn_InitInstance() {
    AddRows(kInstanceRows, std::size(kInstanceRows));
}

void Variable_BuiltIn_InitGlobal() {
    // Count before adding the rows below: after 50 instance rows, for example, the boundary is 50
    // and ids 0 to 49 belong to instances.
    g_InstanceBoundary = Variable_BuiltIn_Count();
    AddRows(kGlobalRows, std::size(kGlobalRows));
}

void Variable_BuiltIn_Init() {
    // The core start runs this once per process start; a table left by an
    // earlier start in the same process is emptied first.
    if (Variable_BuiltIn_Count() > 0) Variable_BuiltIn_Free();
    Variable_BuiltIn_InitInstance();
    Variable_BuiltIn_InitGlobal();
}

int32_t Variable_BuiltIn_InstanceBoundary() {
    return g_InstanceBoundary;
}
