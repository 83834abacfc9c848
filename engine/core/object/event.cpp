/*
 * Follows a handler record to its action record and the code index inside it, makes a CCode for
 * that index, and runs it on demand with a throwaway result.
 */
#include "engine/core/object/event.h"

#include "engine/core/object/code.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/value/rvalue.h"

CEvent::CEvent() = default;
CEvent::~CEvent() = default;

bool CEvent::LoadFromChunk(const GameDataView& image, size_t record_offset, std::string* error) {
    // Subtracting from the size instead of adding to the offset keeps a huge offset from wrapping
    // past the check.
    if (image.data == nullptr || record_offset > image.size || image.size - record_offset < 8) {
        if (error != nullptr)
            *error = "event record at " + std::to_string(record_offset) + " lies outside the game data";
        return false;
    }
    if (!Code_HasChunk() && !Code_IsNative()) return true;
    const uint32_t action = image.WordAt(record_offset + 4);
    if (action == 0) return true;
    // 36 bytes are nine words, just enough to reach the code index at byte 32.
    if (action > image.size || image.size - action < 36) {
        if (error != nullptr)
            *error = "action record at " + std::to_string(action) + " lies outside the game data";
        return false;
    }
    code = std::make_unique<CCode>(static_cast<int32_t>(image.WordAt(action + 32)), false);
    return true;
}

bool CEvent::Execute(CInstance* self, CInstance* other) {
    // Saved and restored so that a handler run from inside another leaves the outer one's value
    // intact.
    const bool saved = g_ArgumentRelative;
    g_ArgumentRelative = false;
    RValue result;
    const bool ok = Code_ExecuteChecked(self, other, code.get(), &result, 0);
    RValue_Free(&result);
    g_ArgumentRelative = saved;
    return ok;
}
