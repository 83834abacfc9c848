/*
 * Allocates, resizes and frees the slot blocks behind the data structures. Blocks do not record
 * their length, so callers keep it and pass it back to DsSlots_Resize and DsSlots_Free.
 */
#include "engine/ds/ds_storage.h"

#include <cstring>

#include "engine/core/memory/memory_manager.h"

namespace {

constexpr const char* kTag = "Files/Support/Support_Data_Structures";

int64_t s_maxSlots = kDsMaxSlots;

uint32_t Bytes(int64_t n) {
    // Tested before the cast to 32 bits, where a larger size would wrap: with 16-byte slots, 2^28
    // of them would become 0 bytes.
    if (n > s_maxSlots) MemoryManager_OutOfMemory(static_cast<size_t>(n) * sizeof(RValue));
    return static_cast<uint32_t>(n * static_cast<int64_t>(sizeof(RValue)));
}

} // namespace

int64_t DsSlots_Max() {
    return s_maxSlots;
}

void DsSlots_SetMax(int64_t slots) {
    s_maxSlots = slots < 1 || slots > kDsMaxSlots ? kDsMaxSlots : slots;
}

RValue* DsSlots_Alloc(int64_t n) {
    if (n <= 0) return nullptr;
    return static_cast<RValue*>(MemoryManager::Alloc(Bytes(n), kTag, __LINE__, true));
}

// The manager's resize only grows, so a block may be longer than old_n
// slots and hold stale words past them: the new slots are zeroed here.
RValue* DsSlots_Resize(RValue* slots, int64_t old_n, int64_t new_n) {
    // Values in slots that are cut off are not released here; the caller frees them first, as
    // CDS_Queue::Copy does.
    if (new_n <= 0) {
        MemoryManager::Free(slots);
        return nullptr;
    }
    auto* grown = static_cast<RValue*>(MemoryManager::ReAlloc(slots, Bytes(new_n), kTag, __LINE__));
    if (grown == nullptr) MemoryManager_OutOfMemory(static_cast<size_t>(new_n) * sizeof(RValue));
    if (new_n > old_n) {
        std::memset(static_cast<void*>(grown + old_n), 0,
                    static_cast<size_t>(new_n - old_n) * sizeof(RValue));
    }
    return grown;
}

void DsSlots_Free(RValue* slots, int64_t n) {
    for (int64_t i = 0; i < n; ++i)
        RValue_Free(&slots[i]);
    MemoryManager::Free(slots);
}

void DsSlot_Swap(RValue* a, RValue* b) {
    // Raw bytes are exchanged, so each payload moves with its reference and nothing is copied or
    // released.
    alignas(RValue) unsigned char tmp[sizeof(RValue)];
    std::memcpy(tmp, static_cast<void*>(a), sizeof(RValue));
    std::memcpy(static_cast<void*>(a), static_cast<void*>(b), sizeof(RValue));
    std::memcpy(static_cast<void*>(b), tmp, sizeof(RValue));
}
