// The achievement and cloud builtins, the cloud service's result callback
// and the platform callback queue (scripts that platform code asks the main
// thread to run). This platform has neither service: posts are checked and
// dropped, cloud builtins answer the next request id, the queue is never
// created. Main thread only.
#pragma once

#include <cstdint>

#include "engine/core/builtins/builtin_rows.h"

#define ZR_BUILTIN_TABLE "engine/services/achievements/achievement_builtin_table.inc"
#include "engine/core/builtins/builtin_table_declarations.h"

struct HTTP_REQ_CONTEXT;

constexpr int32_t kCloudEventSubtype = 67;

// Registers the rows, reads the journal and starts the (absent) service.
void Achievements_InitFunctions();

// A cloud result: the map {"id", "errorString", "resultString", "status",
// "description"} from the request's status and received bytes (the part up
// to the received count is the description, the rest the result or error
// text) in *map_id; the cloud event subtype.
int32_t Cloud_AsyncResult(HTTP_REQ_CONTEXT* request, void* unused, int32_t* map_id);

// The data-structure queue of pending callbacks, -1 while there is none.
// Entries: script index, argument count n, then n values.
extern int32_t g_PlatformCallbackQueue;
// Runs every queued callback (with no self or other); a script that fails is
// reported, not fatal, and the pass goes on.
void PlatformCallbacks_Process();
