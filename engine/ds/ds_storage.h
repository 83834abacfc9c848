// Value storage of the data structures: blocks of RValue slots that grow
// zero-filled (a zero slot is the number 0) and move bit for bit. Array
// ownership travels with a value's flags, so moved values stay owners.
#pragma once

#include <cstdint>

#include "engine/core/value/rvalue.h"

// Largest number of slots one structure may hold; sizes beyond it (from a
// script argument or a text) are refused before any size arithmetic.
constexpr int64_t kDsMaxSlots = int64_t{1} << 27;

// The ceiling in force: kDsMaxSlots, unless a test harness set a lower one
// (the builtin fuzzer keeps structures small enough that every operation on
// one finishes within its time limit).
int64_t DsSlots_Max();
void DsSlots_SetMax(int64_t slots);

// A new zero-filled block of n slots (null for n = 0).
RValue* DsSlots_Alloc(int64_t n);
// Grows or shrinks a block from old_n to new_n slots, keeping the first
// min(old_n, new_n) slots bit for bit and zero-filling the rest. Slots cut
// off must have been released by the caller.
RValue* DsSlots_Resize(RValue* slots, int64_t old_n, int64_t new_n);
// Releases every slot of a block and frees it.
void DsSlots_Free(RValue* slots, int64_t n);

// Overwrites a slot whose payload has been moved elsewhere bit for bit
// (nothing is released).
inline void DsSlot_Vacate(RValue* slot, uint32_t kind) {
    slot->v64 = 0;
    slot->flags = 0;
    slot->kind = kind;
}

// Exchanges two slots bit for bit.
void DsSlot_Swap(RValue* a, RValue* b);
