// Script bindings of the motion-planning builtins (rows of the game family's
// table): each reads its arguments and calls a planning or motion-grid
// command.
#pragma once

// Shut-down frees every motion grid.
