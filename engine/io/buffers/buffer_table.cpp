/*
 * Hands out integer ids for heap-allocated buffers by keeping their pointers in one growing
 * vector, with the index as the id. Creation claims a slot under the lock and then stores the
 * pointer; freeing puts null back, so the id can be given out again. The table owns what it stores
 * and deletes it in Buffer_Free and Buffer_FreeAll. The by-id helpers go through Buffer_Get, which
 * gives null for an id out of range, an empty slot or a claimed slot.
 */
#include "engine/io/buffers/buffer_table.h"

#include <algorithm>
#include <vector>

#include "engine/core/system/mutex.h"
#include "engine/core/system/qb_error.h"

namespace {

constexpr int32_t kFirstTableLength = 32;
// Marks a slot that is claimed but not yet filled. It is no real object, so it must be compared
// against before a table entry is used or deleted.
IBuffer* const kReserved = reinterpret_cast<IBuffer*>(uintptr_t(1));

Mutex& AllocLock() {
    // Allocated once and not deleted, like the table below, so both stay usable while other static
    // objects are destroyed at exit.
    static Mutex* lock = new Mutex("Buffer_Alloc");
    return *lock;
}

std::vector<IBuffer*>& Table() {
    static std::vector<IBuffer*>* table = new std::vector<IBuffer*>();
    return *table;
}

int32_t ReserveSlot() {
    MutexGuard hold(AllocLock());
    std::vector<IBuffer*>& table = Table();
    for (size_t i = 0; i < table.size(); ++i) {
        if (table[i] == nullptr) {
            // Marked before the lock is released, so that a second thread searching for a slot
            // does not pick the same one.
            table[i] = kReserved;
            return int32_t(i);
        }
    }
    // No slot was empty, so the old length is the first new index: a full table of 32 grows to 64
    // and gives id 32.
    const size_t first_new = table.size();
    table.resize(table.empty() ? kFirstTableLength : table.size() * 2, nullptr);
    table[first_new] = kReserved;
    return int32_t(first_new);
}

} // namespace

int32_t Buffer_Store(IBuffer* buffer) {
    const int32_t id = ReserveSlot();
    Table()[size_t(id)] = buffer;
    return id;
}

int32_t Buffer_Create(int32_t size, int32_t kind, int32_t alignment) {
    IBuffer* buffer = nullptr;
    switch (kind) {
    case kBufferFixed:
    case kBufferGrow:
    case kBufferWrap:
    case kBufferVBuffer:
        buffer = new IBuffer(size, kind, alignment);
        break;
    case kBufferFast:
        buffer = new Buffer_Fast(size, alignment);
        break;
    default:
        QbError("Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, "
                "buffer_vbuffer");
        return -1;
    }
    return Buffer_Store(buffer);
}

int32_t Buffer_CreateFromMemory(uint8_t* data, int32_t size, bool owns) {
    IBuffer* buffer = new IBuffer(data, size, kBufferFixed, 1, owns);
    buffer->SetUsedSize(size);
    return Buffer_Store(buffer);
}

IBuffer* Buffer_Get(int32_t id) {
    const std::vector<IBuffer*>& table = Table();
    if (id < 0 || size_t(id) >= table.size()) return nullptr;
    IBuffer* buffer = table[size_t(id)];
    return buffer == kReserved ? nullptr : buffer;
}

void Buffer_Free(int32_t id) {
    IBuffer* buffer = Buffer_Get(id);
    // A null from Buffer_Get does not tell an empty slot from an id out of range, so the range is
    // tested again before the slot is written. The holder count is not looked at here;
    // F_BufferDelete checks it before calling.
    if (id < 0 || size_t(id) >= Table().size()) return;
    delete buffer;
    Table()[size_t(id)] = nullptr;
}

void Buffer_FreeAll() {
    MutexGuard hold(AllocLock());
    for (IBuffer*& buffer : Table()) {
        // The marker is not an object and must not reach delete. The table keeps its length, and
        // the next buffer gets id 0 again.
        if (buffer != kReserved) delete buffer;
        buffer = nullptr;
    }
}

int32_t Buffer_Count() {
    int32_t count = 0;
    for (IBuffer* buffer : Table())
        if (buffer != nullptr && buffer != kReserved) ++count;
    return count;
}

bool Buffer_UsedBytes(int32_t id, const uint8_t** data, int32_t* used) {
    const IBuffer* buffer = Buffer_Get(id);
    if (buffer == nullptr) return false;
    *data = buffer->Data();
    *used = std::clamp(buffer->UsedSize(), 0, buffer->Size());
    return true;
}

// A caller that adds 1 must later add -1, or F_BufferDelete keeps refusing the buffer. A delta of
// 0 just reads the count.
bool Buffer_Hold(int32_t id, int32_t delta, int32_t* count) {
    IBuffer* buffer = Buffer_Get(id);
    if (buffer == nullptr) return false;
    *count = buffer->ref_count += delta;
    return true;
}

int32_t Buffer_CreateInUse(int32_t bytes, uint8_t** data, int32_t* size) {
    const int32_t id = Buffer_Create(bytes, kBufferFast, 0);
    IBuffer* buffer = Buffer_Get(id);
    if (buffer == nullptr) return -1;
    // Uses the buffer's own size instead of the requested one, because the allocation may have
    // come out smaller.
    buffer->SetUsedSize(buffer->Size());
    *data = buffer->Data();
    *size = buffer->Size();
    return id;
}

int32_t Buffer_WriteArrayById(int32_t id, const uint8_t* bytes, int32_t count) {
    IBuffer* buffer = Buffer_Get(id);
    if (buffer == nullptr) {
        QbError("Illegal Buffer Index %d", id);
        return -1;
    }
    return buffer->WriteArray(kBufferU8, bytes, count);
}

int32_t Buffer_WriteById(int32_t id, int32_t type, const RValue& value) {
    IBuffer* buffer = Buffer_Get(id);
    if (buffer == nullptr) {
        QbError("Illegal Buffer Index %d", id);
        return -1;
    }
    return buffer->Write(type, value);
}
