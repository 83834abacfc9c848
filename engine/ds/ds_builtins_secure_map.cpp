// ds_map_secure_* builtins: the secure form of a map (secure_map.h) written
// to and read from the save area or a buffer.
#include <string>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/os_support.h"
#include "engine/core/system/qb_error.h"
#include "engine/ds/ds_builtins.h"
#include "engine/ds/ds_builtins_internal.h"
#include "engine/ds/secure_map.h"

DsBufferHooks g_DsBufferHooks;

// A failed write is not reported; the result stays 0.
void F_DsMapSecureSave(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, 0);
    int32_t map_id = QbGetInt32(args, 0);
    std::string file_name = QbGetString(args, 1);
    Runner_WriteSaveFile(file_name, SecureMap_Save(map_id));
}

void F_DsMapSecureLoad(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, -1);
    std::string data;
    if (!Runner_ReadSaveFile(QbGetString(args, 0), data)) return;
    RValue_SetReal(&result, SecureMap_Load(data));
}

// Without a buffer layer no buffer id names a buffer.
void F_DsMapSecureSaveBuffer(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, 0);
    int32_t map_id = QbGetInt32(args, 0);
    int32_t buffer_id = QbGetInt32(args, 1);
    std::string data = SecureMap_Save(map_id);
    if (g_DsBufferHooks.write_text == nullptr) {
        QbError("Illegal Buffer Index %d", buffer_id);
        RValue_SetReal(&result, -1);
        return;
    }
    RValue_SetReal(&result, g_DsBufferHooks.write_text(buffer_id, data));
}

// Reads the tag from the buffer's position, and the rest of the buffer only
// when the tag is this machine's.
void F_DsMapSecureLoadBuffer(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, -1);
    int32_t buffer_id = QbGetInt32(args, 0);
    std::string data;
    if (g_DsBufferHooks.read_bytes == nullptr ||
        !g_DsBufferHooks.read_bytes(buffer_id, kSecureMapTagLength, &data) || !SecureMap_TagMatches(data))
        return;
    std::string rest;
    if (!g_DsBufferHooks.read_bytes(buffer_id, SIZE_MAX, &rest)) return;
    RValue_SetReal(&result, SecureMap_Load(data + rest));
}
