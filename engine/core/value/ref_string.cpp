/*
 * Makes, shares, grows and frees string records. RefString_Create measures a text,
 * RefString_CreateN copies it into a new block, and both end in RefString_Adopt, which builds the
 * record and is responsible for the block from the call on. Release frees a record when its count
 * reaches zero, and RefString_AppendUnshared changes a text in place only while that count is one.
 */
#include "engine/core/value/ref_string.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include "engine/core/system/qb_error.h"
#include "engine/core/value/value_memory.h"

namespace {

// A size the record cannot hold: reported, and no text is made.
bool TooLong(int64_t size) {
    if (size >= 0 && size <= kRefStringMaxSize) [[likely]]
        return false;
    QbError("a text of %lld bytes makes a string too long", static_cast<long long>(size));
    return true;
}

} // namespace

RefString::~RefString() {
    if (m_Text) ValueMem_Free(m_Text);
    m_Text = nullptr;
    m_Size = 0;
}

void RefString::Release() {
    ValueMem_RefLock();
    // Atomic like AddRef, which takes no lock: the collector's worker
    // releases values while the main thread copies others of the same string.
    if (__atomic_sub_fetch(&m_RefCount, 1, __ATOMIC_ACQ_REL) == 0) delete this;
    // The record may already be deleted here, so nothing after the decrement may touch a member.
    ValueMem_RefUnlock();
}

RefString* RefString_Release(RefString* rs) {
    if (rs) rs->Release();
    return nullptr;
}

RefString* RefString_Adopt(char* block, int64_t size) {
    if (block != nullptr && TooLong(size)) {
        ValueMem_Free(block);
        block = nullptr;
    }
    // A record without text has size 0, whatever size the caller passed.
    RefString* rs = new (std::nothrow) RefString(block, block ? static_cast<int32_t>(size) : 0);
    if (!rs && block) ValueMem_Free(block);
    return rs;
}

RefString* RefString_CreateN(const char* text, int64_t size) {
    // Null text is tested first, so its size is ignored and raises no error.
    if (!text || TooLong(size)) return RefString_Adopt(nullptr, 0);
    char* copy = static_cast<char*>(ValueMem_Alloc(static_cast<size_t>(size) + 1, VALUE_TAG_EXEC, false));
    if (!copy) return RefString_Adopt(nullptr, 0);
    std::memcpy(copy, text, static_cast<size_t>(size));
    copy[size] = 0;
    return RefString_Adopt(copy, size);
}

RefString* RefString_Create(const char* text) {
    return RefString_CreateN(text, text ? static_cast<int64_t>(std::strlen(text)) : 0);
}

bool RefString_AppendUnshared(RefString* rs, const char* text, int32_t size) {
    if (rs == nullptr || rs->m_Text == nullptr || size < 0 ||
        __atomic_load_n(&rs->m_RefCount, __ATOMIC_ACQUIRE) != 1)
        return false;
    constexpr int64_t kLimit = kRefStringMaxSize + 1;
    const int64_t needed = int64_t(rs->m_Size) + size + 1;
    if (needed > kLimit) return false;
    if (MemoryManager::UsableSize(rs->m_Text) < uint64_t(needed)) {
        // The zero counts too: 10 bytes plus 5 need 16, and a smaller block is replaced by one of
        // 32.
        const int64_t room = std::min(2 * needed, kLimit);
        auto* grown = static_cast<char*>(ValueMem_Alloc(size_t(room), VALUE_TAG_EXEC, false));
        if (grown == nullptr) return false;
        std::memcpy(grown, rs->m_Text, size_t(rs->m_Size));
        // The old block goes only after the new one is filled, so a failed allocation leaves the
        // record intact.
        ValueMem_Free(rs->m_Text);
        rs->m_Text = grown;
    }
    std::memcpy(rs->m_Text + rs->m_Size, text, size_t(size));
    rs->m_Size += size;
    rs->m_Text[rs->m_Size] = 0;
    return true;
}
