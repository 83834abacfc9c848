// Script bindings of the motion-planning builtins: each reads its arguments
// and calls a planning or motion-grid command. Exported so that the game
// family's registration places them in its own order.
#pragma once

#include "engine/core/value/rvalue.h"

class CInstance;

#define MP_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

MP_BUILTIN(F_MpLinearStep);          // mp_linear_step (4)
MP_BUILTIN(F_MpLinearPath);          // mp_linear_path (5)
MP_BUILTIN(F_MpLinearStepObject);    // mp_linear_step_object (4)
MP_BUILTIN(F_MpLinearPathObject);    // mp_linear_path_object (5)
MP_BUILTIN(F_MpPotentialSettings);   // mp_potential_settings (4)
MP_BUILTIN(F_MpPotentialStep);       // mp_potential_step (4)
MP_BUILTIN(F_MpPotentialPath);       // mp_potential_path (6)
MP_BUILTIN(F_MpPotentialStepObject); // mp_potential_step_object (4)
MP_BUILTIN(F_MpPotentialPathObject); // mp_potential_path_object (6)
MP_BUILTIN(F_MpGridCreate);          // mp_grid_create (6)
MP_BUILTIN(F_MpGridDestroy);         // mp_grid_destroy (1)
MP_BUILTIN(F_MpGridClearAll);        // mp_grid_clear_all (1)
MP_BUILTIN(F_MpGridClearCell);       // mp_grid_clear_cell (3)
MP_BUILTIN(F_MpGridClearRectangle);  // mp_grid_clear_rectangle (5)
MP_BUILTIN(F_MpGridAddCell);         // mp_grid_add_cell (3)
MP_BUILTIN(F_MpGridGetCell);         // mp_grid_get_cell (3)
MP_BUILTIN(F_MpGridAddRectangle);    // mp_grid_add_rectangle (5)
MP_BUILTIN(F_MpGridAddInstances);    // mp_grid_add_instances (3)
MP_BUILTIN(F_MpGridPath);            // mp_grid_path (7)
MP_BUILTIN(F_MpGridDraw);            // mp_grid_draw (1)
MP_BUILTIN(F_MpGridToDsGrid);        // mp_grid_to_ds_grid (2)

#undef MP_BUILTIN

// Shut-down frees every motion grid.
void MotionPlanning_Install();
