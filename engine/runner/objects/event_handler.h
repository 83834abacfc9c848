// An object's event handler: the core's handler record (the code entry it
// runs) with the index of the object whose data defined it. Objects share
// handlers with their descendants, so one handler may sit in many event
// tables; only the defining object owns it.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/object/code.h"
#include "engine/core/object/event.h"

struct EventHandler {
    CEvent event;
    int32_t object_index = -1; // the defining object

    // Runs the code entry (argument_relative false for its duration).
    void Execute(CInstance* self, CInstance* other) { event.Execute(self, other); }
};

// A code entry for index, made only when the game has code (a CODE chunk or
// the compiled game) and the index is not negative; null otherwise.
inline std::unique_ptr<CCode> Event_MakeCode(int32_t code_index) {
    if (code_index < 0 || (!Code_HasChunk() && !Code_IsNative())) return nullptr;
    return std::make_unique<CCode>(code_index, false);
}

// A handler defined by an object, running code entry code_index.
inline EventHandler* EventHandler_Make(int32_t code_index, int32_t object_index) {
    auto* handler = new EventHandler;
    handler->event.code = Event_MakeCode(code_index);
    handler->object_index = object_index;
    return handler;
}
