// Chained hash table with 32-bit keys. The bucket count is a power of two
// fixed for the table's life; a key's bucket is key & mask, and each bucket
// is a doubly linked list of nodes in insertion order. Keys are not unique:
// inserting a key twice keeps two nodes, and lookups find the older one.
// The table holds value pointers; what happens to a value when its node goes
// is chosen per call by a release mode. No locking.
#pragma once

#include <cstdint>
#include <type_traits>

#include "engine/core/memory/memory_manager.h"

// What a removal does with the value of each removed node.
enum HashReleaseMode : int {
    kHashKeepValue = 0,      // leave the value alone
    kHashDeleteValue = 1,    // delete it (through its virtual destructor when it has one)
    kHashFreeValue = 2,      // return its storage to the memory manager
    kHashDestroyAndFree = 3, // run its destructor, then return its storage to the memory manager
};

template <typename T> class Hash {
  public:
    struct Node {
        Node* prev;
        Node* next;
        uint32_t key;
        T* value;
    };
    struct Bucket {
        Node* head;
        Node* tail;
    };

    // bucket_count is rounded up to a power of two (at least 1).
    explicit Hash(int bucket_count) {
        uint32_t n = 1;
        while (int64_t(n) < bucket_count && n < (1u << 26))
            n <<= 1;
        m_buckets = static_cast<Bucket*>(
            MemoryManager::Alloc(n * uint32_t(sizeof(Bucket)), "Platform/Hash", 187, true));
        m_mask = n - 1;
    }
    ~Hash() {
        Clear(kHashKeepValue);
        MemoryManager::Free(m_buckets);
    }
    Hash(const Hash&) = delete;
    Hash& operator=(const Hash&) = delete;

    // Appends a node for key at the tail of its bucket; no duplicate check.
    void Insert(uint32_t key, T* value) {
        auto* node = static_cast<Node*>(MemoryManager::Alloc(sizeof(Node), "Platform/Hash", 306, true));
        node->key = key;
        node->value = value;
        Bucket& bucket = m_buckets[key & m_mask];
        node->prev = bucket.tail;
        if (bucket.tail != nullptr) {
            bucket.tail->next = node;
        } else {
            bucket.head = node;
        }
        bucket.tail = node;
        ++m_count;
    }

    // The first node of key's bucket whose key matches, or null.
    Node* FindNode(uint32_t key) const {
        for (Node* node = m_buckets[key & m_mask].head; node != nullptr; node = node->next) {
            if (node->key == key) return node;
        }
        return nullptr;
    }

    // The value of the first node with key, or null.
    T* Find(uint32_t key) const {
        const Node* node = FindNode(key);
        return node != nullptr ? node->value : nullptr;
    }

    // Unlinks and frees the first node with key, treating its value by mode;
    // false when the key is absent.
    bool Delete(uint32_t key, int mode = kHashKeepValue) {
        Node* node = FindNode(key);
        if (node == nullptr) return false;
        Bucket& bucket = m_buckets[key & m_mask];
        if (node->prev != nullptr) {
            node->prev->next = node->next;
        } else {
            bucket.head = node->next;
        }
        if (node->next != nullptr) {
            node->next->prev = node->prev;
        } else {
            bucket.tail = node->prev;
        }
        T* value = node->value;
        MemoryManager::Free(node);
        --m_count;
        ReleaseValue(value, mode);
        return true;
    }

    // Empties the table, walking buckets from the last to the first and each
    // bucket from head to tail, treating every value by mode. The bucket
    // array is kept.
    void Clear(int mode) {
        for (int64_t b = int64_t(m_mask); b >= 0; --b) {
            Bucket& bucket = m_buckets[b];
            Node* node = bucket.head;
            bucket.head = nullptr;
            bucket.tail = nullptr;
            while (node != nullptr) {
                Node* next = node->next;
                ReleaseValue(node->value, mode);
                MemoryManager::Free(node);
                --m_count;
                node = next;
            }
        }
    }

    int Count() const { return m_count; }
    int BucketCount() const { return int(m_mask + 1); }
    const Bucket& BucketAt(int index) const { return m_buckets[uint32_t(index) & m_mask]; }

    // Calls fn(key, value) for every node, buckets in order, each from head to
    // tail. fn must not insert or delete.
    template <typename Fn> void ForEach(Fn&& fn) const {
        for (uint32_t b = 0; b <= m_mask; ++b) {
            for (Node* node = m_buckets[b].head; node != nullptr; node = node->next)
                fn(node->key, node->value);
        }
    }

  private:
    static void ReleaseValue(T* value, int mode) {
        if (value == nullptr) return;
        switch (mode) {
        case kHashDeleteValue:
            if constexpr (!std::is_void_v<T>) delete value;
            break;
        case kHashFreeValue:
            MemoryManager::Free(value);
            break;
        case kHashDestroyAndFree:
            if constexpr (!std::is_void_v<T>) value->~T();
            MemoryManager::Free(value);
            break;
        default:
            break;
        }
    }

    Bucket* m_buckets = nullptr;
    uint32_t m_mask = 0;
    int m_count = 0;
};
