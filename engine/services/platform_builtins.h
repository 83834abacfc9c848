// The platform builtins: the operating-system queries, the timer, addresses,
// digests and Base64, the application surface, GUI size and display density,
// the player relaunch and release mode, and the unsupported-service stubs.
#pragma once

#include "engine/core/builtins/builtin_rows.h"

#define ZR_BUILTIN_TABLE "engine/services/platform_builtin_table.inc"
#include "engine/core/builtins/builtin_table_declarations.h"

// Dots per inch of the display horizontally or vertically; 96 when the
// system cannot tell.
float Display_GetDPI(bool horizontal);

// Registers the platform builtins (once per run, with the other families).
void Platform_InitFunctions();
