// Doubly linked list of item pointers, appended at the tail. Nodes come from
// the memory manager; the items themselves are not owned.
#pragma once

#include "engine/core/memory/memory_manager.h"

template <typename T> class SLinkedList {
  public:
    struct Node {
        Node* next;
        Node* prev;
        T* item;
    };

    SLinkedList() = default;
    ~SLinkedList() { Clear(); }
    SLinkedList(const SLinkedList&) = delete;
    SLinkedList& operator=(const SLinkedList&) = delete;

    // Appends item at the tail and returns its node.
    Node* Add(T* item) {
        auto* node = static_cast<Node*>(MemoryManager::Alloc(sizeof(Node), __FILE__, __LINE__, true));
        node->item = item;
        node->prev = m_tail;
        if (m_tail != nullptr) {
            m_tail->next = node;
        } else {
            m_head = node;
        }
        m_tail = node;
        ++m_count;
        return node;
    }

    // The first node holding item, or null.
    Node* FindNode(const T* item) const {
        for (Node* node = m_head; node != nullptr; node = node->next) {
            if (node->item == item) return node;
        }
        return nullptr;
    }

    // Unlinks and frees the first node holding item; false when absent.
    bool Remove(const T* item) {
        Node* node = FindNode(item);
        if (node == nullptr) return false;
        RemoveNode(node);
        return true;
    }

    // Unlinks and frees a node of this list.
    void RemoveNode(Node* node) {
        if (node->prev != nullptr) {
            node->prev->next = node->next;
        } else {
            m_head = node->next;
        }
        if (node->next != nullptr) {
            node->next->prev = node->prev;
        } else {
            m_tail = node->prev;
        }
        MemoryManager::Free(node);
        --m_count;
    }

    // Frees every node; the items are left alone.
    void Clear() {
        Node* node = m_head;
        while (node != nullptr) {
            Node* next = node->next;
            MemoryManager::Free(node);
            node = next;
        }
        m_head = nullptr;
        m_tail = nullptr;
        m_count = 0;
    }

    Node* Head() const { return m_head; }
    Node* Tail() const { return m_tail; }
    int Count() const { return m_count; }

  private:
    Node* m_head = nullptr;
    Node* m_tail = nullptr;
    int m_count = 0;
};
