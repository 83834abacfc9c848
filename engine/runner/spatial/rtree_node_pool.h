// Node storage of the R-tree: nodes come from blocks of 1024, freed nodes
// go on a free list (the last freed is reused first), and nothing returns to
// the system until the pool itself is destroyed, so inserting and removing
// entries allocates only when a block fills up.
#pragma once

#include <cstdint>
#include <new>
#include <vector>

template <typename Node> class RTreeNodePool {
  public:
    static constexpr int32_t kNodesPerBlock = 1024;

    RTreeNodePool() = default;
    ~RTreeNodePool() { Clear(); }
    RTreeNodePool(const RTreeNodePool&) = delete;
    RTreeNodePool& operator=(const RTreeNodePool&) = delete;

    // A node with count 0 and level -1.
    Node* Allocate() {
        Node* node = m_freeList;
        if (node != nullptr) {
            m_freeList = *reinterpret_cast<Node**>(node);
        } else {
            if (m_blocks.empty() || m_usedInNewest == kNodesPerBlock) {
                m_blocks.push_back(static_cast<Node*>(::operator new(sizeof(Node) * kNodesPerBlock)));
                m_usedInNewest = 0;
            }
            node = m_blocks.back() + m_usedInNewest++;
        }
        ::new (static_cast<void*>(node)) Node();
        node->count = 0;
        node->level = -1;
        return node;
    }

    // The node's first word links it into the free list.
    void Free(Node* node) {
        static_assert(sizeof(Node) >= sizeof(Node*));
        node->~Node();
        *reinterpret_cast<Node**>(node) = m_freeList;
        m_freeList = node;
    }

    // Every block released at once; nodes handed out before are gone.
    void Clear() {
        for (Node* block : m_blocks)
            ::operator delete(block);
        m_blocks.clear();
        m_usedInNewest = 0;
        m_freeList = nullptr;
    }

    int32_t BlockCount() const { return int32_t(m_blocks.size()); }

  private:
    std::vector<Node*> m_blocks;
    int32_t m_usedInNewest = 0;
    Node* m_freeList = nullptr;
};
