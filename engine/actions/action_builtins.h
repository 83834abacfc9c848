// The legacy action builtins: the calls that drag-and-drop objects are
// compiled into, one builtin per action kind, each a thin adaptor over the
// engine operation or builtin that does the work. Registered by
// InitActionFunctions, which also resets the actions' particle state.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/builtins/builtin_rows.h"

#define ZR_BUILTIN_TABLE "engine/actions/action_builtin_table.inc"
#include "engine/core/builtins/builtin_table_declarations.h"

extern const BuiltinRow kActionBuiltinRows[];
extern const size_t kActionBuiltinRowCount;

void InitActionFunctions();

// The particle state of the particle actions: no system, every slot 0.
void Action_ResetParticles();
// The actions' particle system, -1 for none.
int32_t Action_ParticleSystem();
