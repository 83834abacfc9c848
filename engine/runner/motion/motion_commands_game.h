// Command functions of the game family that serve the legacy actions and the
// diagnostics: an instance's sprite, and the path table's count and reset.
#pragma once

#include <cstdint>

class CInstance;

// Sets the instance's sprite when it exists; otherwise the non-fatal report
// "Setting instance to non-existing sprite: " with the number.
void Command_SetSprite(CInstance* instance, int32_t sprite);

// The path table's storage as the owner of the table gives it. Until the
// table exists there are no slots and clearing does nothing.
struct PathTableHooks {
    int32_t (*slot_count)() = nullptr; // slots, empty ones included
    void (*clear_table)() = nullptr;   // item array to none, capacity 0
};
extern PathTableHooks g_PathTableHooks;

// Slots among the table's count that hold a path.
int32_t Path_CountUsed();
// Empties the table's storage (core start-up).
void Path_ClearTable();
