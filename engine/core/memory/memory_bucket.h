// Pools of equal-sized elements carved out of large pages.
//
// A page is one C-heap block of page bytes + element size + 16 bytes:
//   bytes 0..7   the next page of the same pool (pages form a list),
//   bytes 8..15  the owning pool (manager pools only; standalone pools
//                leave it unset),
//   the rest     filled with 0x78 when the page is made; the elements start
//                at (page + 16 + element size) rounded down to a multiple of
//                the element size and follow without gaps, page bytes /
//                element size - 1 of them.
// Free elements form a singly linked list through their first 8 bytes. A new
// page pushes its elements in ascending address order, so its highest
// element is handed out first. Pages are never returned to the C heap.
//
// The memory manager owns eight pools with the manager flag set and serves
// them under its lock; other subsystems keep standalone pools (manager flag
// clear) that they drive themselves, without any lock.
//
// A manager pool's pages are large and mostly idle, so it writes a page only
// as its elements are first handed out: the new page's elements stand as a
// run behind the free list, and each is filled with 0x78 and given the link
// it would have had at the moment it leaves the run. What a caller sees (the
// order elements come in, their bytes, the counts) is the same as with the
// whole page pushed at once; the parts of the page never handed out are
// never written and so never take memory.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/core/memory/memory_manager.h"

constexpr uint32_t kPageHeaderBytes = 16; // two 8-byte words
constexpr uint8_t kPageFillByte = 0x78;

class CBucketBase {
  public:
    constexpr CBucketBase() = default;

    // Forgets every page and free element and zeroes the used count; the
    // free count is left as it is and no page is released.
    virtual void Reset();
    // Walks the free list; an entry outside every page aborts the process.
    virtual void Validate() const = 0;
    virtual uint32_t ElementSize() const = 0;
    // Returns an element to the free list. A manager pool trusts the
    // element; a standalone pool first checks that it is an element of one
    // of its pages and returns false, changing nothing, when it is not.
    virtual bool Free(void* element) = 0;
    // Makes a page, links it at the head of the page list and pushes its
    // elements on the free list. Returns the page.
    virtual uint8_t* AddPage() = 0;
    // Bytes of one page block as taken from the C heap.
    virtual uint32_t PageBlockBytes() const = 0;

    // Hands out the head of the free list, making a page first when the
    // list is empty; the element is zeroed when clear is set.
    void* Alloc(bool clear);
    // True when the next Alloc needs no new page.
    bool HasFree() const { return free_list != nullptr || run_next != nullptr; }

    // The start of the element of page that holds pointer, or null when the
    // pointer lies outside the page's elements.
    uint8_t* ElementStart(const uint8_t* page, const void* pointer) const;

    // The pool that owns a page of a manager pool (the page's second word).
    static CBucketBase* OwnerOf(const uint8_t* page) {
        CBucketBase* owner;
        std::memcpy(&owner, page + 8, sizeof owner);
        return owner;
    }
    static uint8_t* NextPage(const uint8_t* page) {
        uint8_t* next;
        std::memcpy(&next, page, sizeof next);
        return next;
    }
    // The first element of a page of this element size.
    static uint8_t* FirstElement(const uint8_t* page, uint32_t element_size) {
        uintptr_t start = reinterpret_cast<uintptr_t>(page) + kPageHeaderBytes + element_size;
        return reinterpret_cast<uint8_t*>(start - start % element_size);
    }

    uint8_t* page_list = nullptr; // the newest page
    void* free_list = nullptr;    // the next element to hand out
    int32_t used_count = 0;       // elements handed out and not returned
    int32_t free_count = 0;       // elements on the free list

    // A manager pool's newest page before its elements are first handed
    // out: the elements from run_first to run_next (the next one out) not yet
    // written, followed by run_after, the free list the page was pushed onto.
    uint8_t* run_first = nullptr;
    uint8_t* run_next = nullptr;
    void* run_after = nullptr;

  protected:
    ~CBucketBase() = default;

    void Push(void* element) {
        std::memcpy(element, &free_list, sizeof free_list);
        free_list = element;
    }
    // True when pointer lies at or after page + 16 and before page + 16 +
    // page bytes of one of the pool's pages.
    bool InsideAPage(const void* pointer, uint32_t page_bytes) const;
    uint8_t* MakePage(uint32_t element_size, uint32_t page_bytes, bool managed);

  private:
    // Takes the next element of the run: fills it and writes its link.
    void* TakeFromRun();
    // Writes out a run still open, at the end of the free list.
    void WriteRun();
};

template <uint32_t kElementSize, uint32_t kPageBytes, bool kManaged> class CBucket : public CBucketBase {
    static_assert(kElementSize >= 8 && (kElementSize & (kElementSize - 1)) == 0,
                  "elements hold an 8-byte link and are a power of two");
    static_assert(kPageBytes / kElementSize >= 2, "a page holds at least one element");

  public:
    static constexpr uint32_t kElementsPerPage = kPageBytes / kElementSize - 1;
    static constexpr uint32_t kPageBlockBytes = kPageBytes + kElementSize + kPageHeaderBytes;

    constexpr CBucket() = default;

    void Validate() const override {
        for (void* e = free_list; e != nullptr;) {
            if (!InsideAPage(e, kPageBytes)) std::abort();
            std::memcpy(&e, e, sizeof e);
        }
    }
    uint32_t ElementSize() const override { return kElementSize; }
    bool Free(void* element) override {
        if (!kManaged && !OwnsElement(element)) return false;
        Push(element);
        ++free_count;
        --used_count;
        return true;
    }
    uint8_t* AddPage() override { return MakePage(kElementSize, kPageBytes, kManaged); }
    uint32_t PageBlockBytes() const override { return kPageBlockBytes; }

  private:
    bool OwnsElement(const void* element) const {
        for (const uint8_t* page = page_list; page != nullptr; page = NextPage(page)) {
            if (ElementStart(page, element) == element) return true;
        }
        return false;
    }
};
