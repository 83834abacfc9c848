/*
 * Hands out equal-sized elements of malloc'ed pages through a list threaded through the free
 * elements themselves. A manager pool's new page waits unwritten as a run: Alloc empties the free
 * list first, then takes the run from its highest address down. Nothing here locks, so callers
 * must serialise access to a shared pool.
 */
#include "engine/core/memory/memory_bucket.h"

void CBucketBase::Reset() {
    page_list = nullptr;
    free_list = nullptr;
    // A run left open would keep HasFree true and hand out elements of a forgotten page.
    run_first = run_next = nullptr;
    run_after = nullptr;
    used_count = 0;
}

void* CBucketBase::TakeFromRun() {
    uint8_t* element = run_next;
    const uint32_t size = ElementSize();
    std::memset(element, kPageFillByte, size);
    if (element == run_first) {
        // The run's last element links to the list the page was pushed onto,
        // which is the free list from here on.
        std::memcpy(element, &run_after, sizeof run_after);
        // Overwrites the list head: Alloc comes here only with an empty list, and WriteRun saves
        // the head first.
        free_list = run_after;
        run_first = run_next = nullptr;
        run_after = nullptr;
    } else {
        run_next = element - size;
        std::memcpy(element, &run_next, sizeof run_next);
    }
    return element;
}

// Splices the run behind elements freed meanwhile: list X, run C B A and run_after R become X C B
// A R. Counts stay, as MakePage already counted the run as free.
void CBucketBase::WriteRun() {
    if (run_next == nullptr) return;
    uint8_t* top = run_next;
    void* head = free_list;
    uint8_t* last = nullptr; // the free list's last element
    for (void* e = head; e != nullptr; std::memcpy(&e, e, sizeof e))
        last = static_cast<uint8_t*>(e);
    while (run_next != nullptr)
        TakeFromRun();
    if (last != nullptr) {
        std::memcpy(last, &top, sizeof top);
        free_list = head;
    } else {
        free_list = top;
    }
}

void* CBucketBase::Alloc(bool clear) {
    if (!HasFree()) AddPage();
    void* element;
    if (free_list != nullptr) {
        element = free_list;
        // The link must be read before the clear below wipes it.
        std::memcpy(&free_list, element, sizeof free_list);
    } else {
        element = TakeFromRun();
    }
    --free_count;
    ++used_count;
    if (clear) std::memset(element, 0, ElementSize());
    return element;
}

uint8_t* CBucketBase::ElementStart(const uint8_t* page, const void* pointer) const {
    uint32_t size = ElementSize();
    // For 8-byte elements in 131072-byte pages: 131080 / 8 - 2 = 16383.
    uint32_t count = (PageBlockBytes() - kPageHeaderBytes) / size - 2; // page bytes / size - 1
    auto* first = FirstElement(page, size);
    auto* p = static_cast<const uint8_t*>(pointer);
    if (p < first || p >= first + static_cast<size_t>(count) * size) return nullptr;
    // With size 32, offset 70 rounds down to 64, the third element.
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
    uint32_t count = page_bytes / element_size - 1;
    // Lies above page + 16 by at most element_size, so the last element ends within the bound
    // InsideAPage checks.
    uint8_t* element = FirstElement(page, element_size);
    free_count += static_cast<int32_t>(count);
    if (managed) {
        // Written element by element as they are handed out (TakeFromRun).
        // A run still open (a page added with elements to spare) is written
        // out first, so that it keeps its place in the list.
        WriteRun();
        run_first = element;
        run_next = element + static_cast<size_t>(count - 1) * element_size;
        run_after = free_list;
        // An empty list sends Alloc to the run; the former list returns through run_after.
        free_list = nullptr;
        return page;
    }
    // Filling after the pushes would wipe their links.
    std::memset(page + kPageHeaderBytes, kPageFillByte, block_bytes - kPageHeaderBytes);
    for (uint32_t i = 0; i < count; ++i, element += element_size)
        Push(element);
    return page;
}
