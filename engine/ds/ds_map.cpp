#include "engine/ds/ds_map.h"

#include <algorithm>
#include <new>
#include <utility>

#include "engine/ds/ds_nested.h"

namespace {

// Entries per bucket beyond which a map keeps its lookup index.
constexpr int32_t kIndexedChainLength = 2;
constexpr int32_t kFirstNodeBlock = 8;
constexpr int32_t kLargestNodeBlock = 1024;

} // namespace

CDS_Map::~CDS_Map() {
    Clear();
    FreeNodeBlocks();
    delete[] m_buckets;
}

CDS_Map::Node* CDS_Map::NewNode() {
    if (m_freeNodes != nullptr) {
        Node* node = m_freeNodes;
        m_freeNodes = node->next;
        return new (node) Node;
    }
    if (m_blocks == nullptr || m_blocks->used == m_blocks->capacity) {
        const int32_t capacity =
            m_blocks == nullptr ? kFirstNodeBlock : std::min(m_blocks->capacity * 2, kLargestNodeBlock);
        void* memory = ::operator new(sizeof(NodeBlock) + sizeof(Node) * size_t(capacity));
        m_blocks = new (memory) NodeBlock{m_blocks, capacity, 0};
    }
    auto* nodes = reinterpret_cast<Node*>(m_blocks + 1);
    return new (&nodes[m_blocks->used++]) Node;
}

void CDS_Map::FreeNode(Node* node) {
    node->next = m_freeNodes;
    m_freeNodes = node;
}

void CDS_Map::FreeNodeBlocks() {
    while (m_blocks != nullptr) {
        NodeBlock* previous = m_blocks->previous;
        ::operator delete(m_blocks);
        m_blocks = previous;
    }
    m_freeNodes = nullptr;
}

// Appends the node to the nodes of its hash. Nodes of one hash share a
// bucket, so appending keeps them in chain order.
void CDS_Map::IndexAdd(Node* node) {
    node->next_same_hash = nullptr;
    Node** first = m_index->FindValue(static_cast<int32_t>(node->hash));
    if (first == nullptr) {
        m_index->Insert(static_cast<int32_t>(node->hash), node);
        return;
    }
    Node* last = *first;
    while (last->next_same_hash != nullptr)
        last = last->next_same_hash;
    last->next_same_hash = node;
}

void CDS_Map::IndexRemove(Node* node) {
    Node** first = m_index->FindValue(static_cast<int32_t>(node->hash));
    if (first == nullptr) return;
    if (*first == node) {
        if (node->next_same_hash != nullptr) {
            *first = node->next_same_hash;
        } else {
            m_index->Erase(static_cast<int32_t>(node->hash));
        }
        return;
    }
    for (Node* n = *first; n->next_same_hash != nullptr; n = n->next_same_hash) {
        if (n->next_same_hash == node) {
            n->next_same_hash = node->next_same_hash;
            return;
        }
    }
}

void CDS_Map::BuildIndex() {
    m_index = new HashIndex(m_count * 2);
    for (int32_t b = 0; b < m_bucketCount; ++b) {
        for (Node* n = m_buckets[b].head; n != nullptr; n = n->next)
            IndexAdd(n);
    }
}

void CDS_Map::CreateHash(int32_t buckets) {
    ReleaseEntries(nullptr);
    delete[] m_buckets;
    m_bucketCount = std::clamp(buckets, 1, kMaxBuckets);
    m_mask = m_bucketCount - 1;
    m_buckets = new Bucket[m_bucketCount]();
}

CDS_Map::Node* CDS_Map::FindNode(const RValue& key, uint32_t hash) const {
    if (m_index != nullptr) {
        Node* const* first = m_index->FindValue(static_cast<int32_t>(hash));
        for (Node* n = first != nullptr ? *first : nullptr; n != nullptr; n = n->next_same_hash) {
            if (Value_Compare(n->key, key, g_DsEpsilon, false) == 0) return n;
        }
        return nullptr;
    }
    for (Node* n = m_buckets[hash & m_mask].head; n != nullptr; n = n->next) {
        if (n->hash == hash && Value_Compare(n->key, key, g_DsEpsilon, false) == 0) return n;
    }
    return nullptr;
}

DsMapEntry* CDS_Map::Find(const RValue& key) const {
    return FindNode(key, HashKey(key));
}

void CDS_Map::Link(Node* node) {
    Bucket& b = m_buckets[node->hash & m_mask];
    node->prev = b.tail;
    node->next = nullptr;
    if (b.tail != nullptr) {
        b.tail->next = node;
    } else {
        b.head = node;
    }
    b.tail = node;
    ++m_count;
    if (m_index != nullptr) {
        IndexAdd(node);
    } else if (m_count > kIndexedChainLength * m_bucketCount) {
        BuildIndex();
    }
}

void CDS_Map::Unlink(Node* node) {
    Bucket& b = m_buckets[node->hash & m_mask];
    if (node->prev != nullptr) {
        node->prev->next = node->next;
    } else {
        b.head = node->next;
    }
    if (node->next != nullptr) {
        node->next->prev = node->prev;
    } else {
        b.tail = node->prev;
    }
    --m_count;
    if (m_index != nullptr) IndexRemove(node);
}

CDS_Map::Node* CDS_Map::Insert(const RValue& key, const RValue& value, uint32_t hash) {
    Node* node = NewNode();
    node->key = key;
    node->value = value;
    node->hash = hash;
    Link(node);
    return node;
}

DsMapEntry* CDS_Map::AppendUnchecked(const RValue& key, const RValue& value) {
    return Insert(key, value, HashKey(key));
}

bool CDS_Map::Add(const RValue& key, const RValue& value) {
    uint32_t hash = HashKey(key);
    if (FindNode(key, hash) != nullptr) return false;
    Insert(key, value, hash);
    return true;
}

bool CDS_Map::AddCValues(const char* key, double number, const char* text) {
    RValue k;
    RValue v;
    RValue_SetString(&k, key);
    if (text != nullptr) {
        RValue_SetString(&v, text);
    } else {
        RValue_SetReal(&v, number);
    }
    bool added = Add(k, v);
    RValue_Free(&k);
    RValue_Free(&v);
    return added;
}

bool CDS_Map::Replace(const RValue& key, const RValue& value) {
    uint32_t hash = HashKey(key);
    DsMapEntry* entry = FindNode(key, hash);
    if (entry == nullptr) {
        Insert(key, value, hash);
        return false;
    }
    entry->value = value;
    return true;
}

void CDS_Map::Set(const RValue& key, const RValue& value, RValue* previous) {
    uint32_t hash = HashKey(key);
    DsMapEntry* entry = FindNode(key, hash);
    if (entry == nullptr) {
        if (previous != nullptr) *previous = value;
        Insert(key, value, hash);
        return;
    }
    if (previous != nullptr) *previous = entry->value;
    entry->value = value;
}

bool CDS_Map::Delete(const RValue& key) {
    Node* node = FindNode(key, HashKey(key));
    if (node == nullptr) return false;
    Unlink(node);
    RValue_Free(&node->key);
    RValue_Free(&node->value);
    FreeNode(node);
    return true;
}

CDS_Map::Node* CDS_Map::FirstNode() const {
    for (int32_t b = 0; b < m_bucketCount; ++b) {
        if (m_buckets[b].head != nullptr) return m_buckets[b].head;
    }
    return nullptr;
}

CDS_Map::Node* CDS_Map::LastNode() const {
    for (int32_t b = m_bucketCount - 1; b >= 0; --b) {
        if (m_buckets[b].tail != nullptr) return m_buckets[b].tail;
    }
    return nullptr;
}

CDS_Map::Node* CDS_Map::NextNode(const Node* node) const {
    if (node->next != nullptr) return node->next;
    for (int32_t b = static_cast<int32_t>(node->hash & m_mask) + 1; b < m_bucketCount; ++b) {
        if (m_buckets[b].head != nullptr) return m_buckets[b].head;
    }
    return nullptr;
}

CDS_Map::Node* CDS_Map::PrevNode(const Node* node) const {
    if (node->prev != nullptr) return node->prev;
    for (int32_t b = static_cast<int32_t>(node->hash & m_mask) - 1; b >= 0; --b) {
        if (m_buckets[b].tail != nullptr) return m_buckets[b].tail;
    }
    return nullptr;
}

DsMapEntry* CDS_Map::FindFirst() const {
    return FirstNode();
}
DsMapEntry* CDS_Map::FindLast() const {
    return LastNode();
}

// The iteration finds the key's own entry first, so that two keys that
// compare equal under the tolerance but are distinct entries (0.3 and
// 0.1 + 0.2) each lead to their own successor and a walk always ends. A key
// that is not stored as such (the string "5" for the number key 5) is
// matched by comparison along the walk.
DsMapEntry* CDS_Map::FindNext(const RValue& key) const {
    Node* node = FindNode(key, HashKey(key));
    for (Node* n = FirstNode(); node == nullptr && n != nullptr; n = NextNode(n)) {
        if (Value_Compare(key, n->key, g_DsEpsilon, false) == 0) node = n;
    }
    return node != nullptr ? NextNode(node) : nullptr;
}

DsMapEntry* CDS_Map::FindPrevious(const RValue& key) const {
    Node* node = FindNode(key, HashKey(key));
    for (Node* n = FirstNode(); node == nullptr && n != nullptr; n = NextNode(n)) {
        if (Value_Compare(key, n->key, g_DsEpsilon, false) == 0) node = n;
    }
    return node != nullptr ? PrevNode(node) : nullptr;
}

// A kind word a release leaves alone: no reference to drop and no mark of a
// nested structure.
static bool IsPlainKindWord(uint32_t kind) {
    return (kind & ~KIND_MASK) == 0 && !RValue_KindNeedsFree(kind);
}

bool CDS_Map::HoldsReleasable() const {
    for (const NodeBlock* block = m_blocks; block != nullptr; block = block->previous) {
        const auto* nodes = reinterpret_cast<const Node*>(block + 1);
        for (int32_t i = 0; i < block->used; ++i) {
            if (!IsPlainKindWord(nodes[i].key.kind) || !IsPlainKindWord(nodes[i].value.kind)) return true;
        }
    }
    return false;
}

void CDS_Map::ReleaseEntries(DsNestedRelease* release) {
    // The nodes are read block by block (in memory order) first: when none
    // holds anything to release, the chains need no walk.
    const bool walk = HoldsReleasable();
    for (int32_t b = 0; b < m_bucketCount; ++b) {
        if (!walk) {
            m_buckets[b] = Bucket{nullptr, nullptr};
            continue;
        }
        Node* n = m_buckets[b].head;
        while (n != nullptr) {
            Node* next = n->next;
            if (release != nullptr) release->Collect(n->value);
            RValue_Free(&n->key);
            RValue_Free(&n->value);
            n = next;
        }
        m_buckets[b] = Bucket{nullptr, nullptr};
    }
    m_count = 0;
    delete m_index;
    m_index = nullptr;
    FreeNodeBlocks();
}

void CDS_Map::Clear() {
    DsMutexGuard lock;
    DsNestedRelease release(this);
    ReleaseEntries(&release);
    release.Run();
}

void CDS_Map::Copy(const CDS_Map* source) {
    if (source == this) return;
    ReleaseEntries(nullptr);
    if (source == nullptr) return;
    source->ForEach([this](const DsMapEntry& e) { AppendUnchecked(e.key, e.value); });
}

void CDS_Map::SetEntryKey(DsMapEntry* entry, const RValue& key) {
    auto* node = static_cast<Node*>(entry);
    Unlink(node);
    node->key = key;
    node->hash = HashKey(node->key);
    Link(node);
}

void CDS_Map::SetEntryValue(DsMapEntry* entry, const RValue& value) {
    entry->value = value;
}

void CDS_Map::Swap(CDS_Map& other) {
    std::swap(m_buckets, other.m_buckets);
    std::swap(m_bucketCount, other.m_bucketCount);
    std::swap(m_mask, other.m_mask);
    std::swap(m_count, other.m_count);
    std::swap(m_index, other.m_index);
    std::swap(m_blocks, other.m_blocks);
    std::swap(m_freeNodes, other.m_freeNodes);
}

void CDS_Map::PushGCRefs(DsValueVisitor gather, void* gray_list) const {
    ForEach([&](const DsMapEntry& e) {
        gather(e.key, gray_list);
        gather(e.value, gray_list);
    });
}

void CDS_Map::MarkRefs(DsValueVisitor mark, void* mark_state) const {
    ForEach([&](const DsMapEntry& e) {
        mark(e.key, mark_state);
        mark(e.value, mark_state);
    });
}
