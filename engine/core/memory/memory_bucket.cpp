#include "engine/core/memory/memory_bucket.h"

void CBucketBase::Reset() {
    page_list = nullptr;
    free_list = nullptr;
    used_count = 0;
}

void* CBucketBase::Alloc(bool clear) {
    if (free_list == nullptr) AddPage();
    void* element = free_list;
    std::memcpy(&free_list, element, sizeof free_list);
    --free_count;
    ++used_count;
    if (clear) std::memset(element, 0, ElementSize());
    return element;
}

uint8_t* CBucketBase::ElementStart(const uint8_t* page, const void* pointer) const {
    uint32_t size = ElementSize();
    uint32_t count = (PageBlockBytes() - kPageHeaderBytes) / size - 2;  // page bytes / size - 1
    auto* first = FirstElement(page, size);
    auto* p = static_cast<const uint8_t*>(pointer);
    if (p < first || p >= first + static_cast<size_t>(count) * size) return nullptr;
    return first + static_cast<size_t>(p - first) / size * size;
}

bool CBucketBase::InsideAPage(const void* pointer, uint32_t page_bytes) const {
    auto* p = static_cast<const uint8_t*>(pointer);
    for (const uint8_t* page = page_list; page != nullptr; page = NextPage(page)) {
        if (p >= page + kPageHeaderBytes && p < page + kPageHeaderBytes + page_bytes) return true;
    }
    return false;
}

uint8_t* CBucketBase::MakePage(uint32_t element_size, uint32_t page_bytes, bool managed) {
    size_t block_bytes = static_cast<size_t>(page_bytes) + element_size + kPageHeaderBytes;
    if (!managed) MemoryManager_PageHook(page_bytes, element_size);
    auto* page = static_cast<uint8_t*>(std::malloc(block_bytes));
    if (page == nullptr) MemoryManager_OutOfMemory(block_bytes);

    std::memcpy(page, &page_list, sizeof page_list);
    page_list = page;
    if (managed) {
        CBucketBase* self = this;
        std::memcpy(page + 8, &self, sizeof self);
    }
    std::memset(page + kPageHeaderBytes, kPageFillByte, block_bytes - kPageHeaderBytes);

    uint32_t count = page_bytes / element_size - 1;
    uint8_t* element = FirstElement(page, element_size);
    for (uint32_t i = 0; i < count; ++i, element += element_size) Push(element);
    free_count += static_cast<int32_t>(count);
    return page;
}
