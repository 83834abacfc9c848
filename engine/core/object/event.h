// The record behind one event handler of an object or one moment of a
// timeline: the code entry it runs.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "engine/core/object/vm_buffer.h"

struct CCode;
class CInstance;

struct CEvent {
    CEvent();
    ~CEvent();
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    // Reads the handler record at `record_offset` of the game data: its
    // second word is the offset of an action record (0: none) whose ninth
    // word is the code index. When the game has a CODE chunk or native code,
    // a code entry is made for that index; otherwise the handler stays
    // without code. False with a message when an offset points outside the
    // game data.
    bool LoadFromChunk(const GameDataView& image, size_t record_offset, std::string* error);

    // Runs the handler's code for (self, other) with argument_relative false
    // for the duration; the code's result, true when there is no code.
    bool Execute(CInstance* self, CInstance* other);

    // The timeline loader's companion step: nothing to do.
    static bool LoadCompanion() { return true; }

    // The code entry, or null for a handler without code. The event owns it.
    std::unique_ptr<CCode> code;
};
