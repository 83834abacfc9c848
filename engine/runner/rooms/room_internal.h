// Helpers shared by the room's source files.
#pragma once

#include <cstdint>

#include "engine/core/object/instance.h"

// The id map entry of an instance; Forget removes the entry only when it
// names this very instance.
void Room_IdMapInsert(CInstance* instance);
void Room_IdMapForget(CInstance* instance);

// Appends at the tail of a room list.
void InstanceList_Append(InstanceList* list, CInstance* instance);

// The size of a room record; a private record has the same layout.
constexpr size_t kRoomPrivateRecordSize = 92;
