/*
 * Connects the extension code to the engine by storing function pointers in its hooks; nothing is
 * loaded or called here, so installation must precede the reading of game data.
 */
#include "engine/services/extensions/extensions_install.h"

#include "engine/core/object/script.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/builtins/misc_builtins.h"
#include "engine/runner/data/data_format.h"
#include "engine/runner/data/game_data.h"
#include "engine/runner/rooms/room_switch.h"
#include "engine/services/extensions/calls/extension_calls.h"
#include "engine/services/extensions/dll/dll_table.h"
#include "engine/services/extensions/records/extension_chunk.h"

void Extensions_Install() {
    ChunkDispatch_SetLoader(data_format::kTagEXTN, Extension_Load);
    g_GameDataHooks.reset_extensions = Extension_FreeAll;
    g_GameDataHooks.prepare_extensions = Extension_Prepare;
    g_RoomSwitchHooks.extensions_initialise = Extension_Initialize;
    g_ServiceHooks.extensions_finalise = Extension_Finalize;
    // The id returned by the find hook is the one the call hook takes.
    g_FunctionLookupHooks.extension_find = Extension_FindFunctionId;
    g_FunctionLookupHooks.extension_call = Extension_Call;
    // These functions share one DLL table with extension functions, so both kinds reuse a loaded
    // library.
    g_ExternalCallHooks.define = DLL_Define;
    g_ExternalCallHooks.call = DLL_Call;
    g_ExternalCallHooks.free_library = DLL_Free;
}
