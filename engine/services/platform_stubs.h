// The platform services that have no implementation on this platform: their
// builtins check their arguments where the service would, then answer a
// fixed value or print a fixed line. Main thread only.
#pragma once

#include "engine/core/builtins/builtin_rows.h"

#define ZR_BUILTIN_TABLE "engine/services/service_stub_builtin_table.inc"
#include "engine/core/builtins/builtin_table_declarations.h"
#define ZR_BUILTIN_TABLE "engine/services/iap_builtin_table.inc"
#include "engine/core/builtins/builtin_table_declarations.h"
#define ZR_BUILTIN_TABLE "engine/services/push_builtin_table.inc"
#include "engine/core/builtins/builtin_table_declarations.h"
#define ZR_BUILTIN_TABLE "engine/services/live_tile_builtin_table.inc"
#include "engine/core/builtins/builtin_table_declarations.h"
void F_PlatformUnsupportedStub(ZR_BUILTIN_ARGS);

// The address the in-app-purchase line sends the player to.
constexpr const char* kIapHelpdeskAddress = "https://helpdesk.invalid/";

// "InitPushFunctions..." on the loader console, then the push_ names.
void InitPushFunctions();
// The win8_ and uwp_ names.
void LiveTile_InitFunctions();
// The in-app-purchase names (first), and after the platform's own names the
// advertising, rating, analytics, social, Windows Phone, console and store
// names.
void IAP_InitFunctions();
void PlatformStubs_InitFunctions();
