#include "engine/ds/ds_map.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "engine/core/memory/sized_blocks.h"
#include "engine/ds/ds_nested.h"

namespace {

// Entries per bucket beyond which a map keeps its lookup index, and the
// entry count beyond which it keeps one whatever its buckets: past that a
// bucket array and its chains are read at random and miss the cache, where
// one probe of the index finds the node.
constexpr int32_t kIndexedChainLength = 2;
constexpr int32_t kIndexedCount = 4096;
constexpr uint32_t kSmallestIndex = 16;

} // namespace

CDS_Map::~CDS_Map() {
    {
        DsMutexGuard lock;
        DsNestedRelease release(this);
        ReleaseNodes(&release);
        release.Run();
    }
    SizedBlock_Free(m_buckets, sizeof(Bucket) * size_t(m_bucketCount));
    delete[] m_held;
}

size_t CDS_Map::NodeBlockBytes(uint32_t block) {
    return sizeof(Node) * (size_t(kFirstBlockNodes) << block);
}

// A node whose key and value are still to be constructed.
CDS_Map::Node* CDS_Map::NewNode() {
    if (m_freeNodes != 0) {
        Node* node = NodeAt(m_freeNodes);
        m_freeNodes = node->next;
        return node;
    }
    const uint32_t number = m_usedNodes + 1;
    const uint32_t block = BlockOf(number);
    if (block >= uint32_t(kNodeBlockCount)) throw std::bad_alloc();
    if (OffsetInBlock(number, block) == 0)
        m_nodeBlocks[block] = static_cast<Node*>(SizedBlock_Alloc(NodeBlockBytes(block), false));
    m_usedNodes = number;
    Node* node = NodeAt(number);
    node->number = number;
    return node;
}

void CDS_Map::FreeNode(Node* node) {
    node->next = m_freeNodes;
    m_freeNodes = node->number;
}

void CDS_Map::FreeNodeBlocks() {
    m_pendingFirst = 0;
    m_pendingLast = 0;
    for (uint32_t block = 0; block < uint32_t(kNodeBlockCount); ++block) {
        SizedBlock_Free(m_nodeBlocks[block], NodeBlockBytes(block));
        m_nodeBlocks[block] = nullptr;
    }
    m_usedNodes = 0;
    m_freeNodes = 0;
}

// The index is a table of {hash, node} slots in which every entry sits at or
// after its home slot (the top bits of hash x 0x9E3779B1), entries ordered by
// home with no gap before them. Entries of one hash keep the order in which
// they were added: an entry is added after every entry whose home is not
// later than its own, the rest of the run moving up by one.
uint32_t CDS_Map::IndexHome(uint32_t hash) const {
    return (hash * 0x9E3779B1u) >> m_indexShift;
}

void CDS_Map::IndexAdd(uint32_t hash, uint32_t node) {
    uint32_t pos = IndexHome(hash);
    for (uint32_t dist = 0;; ++dist, pos = (pos + 1) & m_indexMask) {
        const IndexSlot& slot = m_index[pos];
        if (slot.node == 0 || ((pos - IndexHome(slot.hash)) & m_indexMask) < dist) break;
    }
    IndexPlace(pos, hash, node);
}

// The entry goes at pos, the rest of the run moving up by one.
void CDS_Map::IndexPlace(uint32_t pos, uint32_t hash, uint32_t node) {
    IndexSlot carry{hash, node};
    for (;; pos = (pos + 1) & m_indexMask) {
        std::swap(carry, m_index[pos]);
        if (carry.node == 0) return;
    }
}

void CDS_Map::IndexRemove(const Node* node) {
    uint32_t hole = IndexHome(node->hash);
    while (m_index[hole].node != node->number) {
        if (m_index[hole].node == 0) return;
        hole = (hole + 1) & m_indexMask;
    }
    // The entries after the hole that are away from home move back by one.
    for (;;) {
        const uint32_t next = (hole + 1) & m_indexMask;
        const IndexSlot moving = m_index[next];
        if (moving.node == 0 || IndexHome(moving.hash) == next) break;
        m_index[hole] = moving;
        hole = next;
    }
    m_index[hole] = IndexSlot{0, 0};
}

// Re-adds the entries run by run (from a slot after an empty one), so the
// entries of one hash keep their order.
void CDS_Map::IndexResize(uint32_t capacity) {
    IndexSlot* old = m_index;
    const uint32_t old_capacity = old != nullptr ? m_indexMask + 1 : 0;
    try {
        m_index = static_cast<IndexSlot*>(SizedBlock_Alloc(sizeof(IndexSlot) * size_t(capacity), true));
    } catch (...) {
        m_index = old;
        throw;
    }
    m_indexMask = capacity - 1;
    m_indexShift = 32 - uint32_t(std::countr_zero(capacity));
    m_indexGrowAt = capacity / 4 * 3;
    if (old == nullptr) return;
    uint32_t start = 0;
    while (old[start].node != 0)
        ++start;
    for (uint32_t i = 1; i <= old_capacity; ++i) {
        const IndexSlot& slot = old[(start + i) & (old_capacity - 1)];
        if (slot.node != 0) IndexAdd(slot.hash, slot.node);
    }
    SizedBlock_Free(old, sizeof(IndexSlot) * size_t(old_capacity));
}

void CDS_Map::BuildIndex() {
    if (m_held == nullptr) m_held = new HeldSet[kHeldSets];
    IndexResize(std::max(kSmallestIndex, std::bit_ceil(uint32_t(m_count) * 2)));
    for (Node* n = FirstNode(); n != nullptr; n = NextNode(n))
        IndexAdd(n->hash, n->number);
}

void CDS_Map::FreeIndex() {
    if (m_index != nullptr) SizedBlock_Free(m_index, sizeof(IndexSlot) * (size_t(m_indexMask) + 1));
    m_index = nullptr;
    m_indexMask = 0;
    m_indexShift = 32;
    m_indexGrowAt = 0;
}

void CDS_Map::CreateHash(int32_t buckets) {
    ReleaseNodes(nullptr);
    SizedBlock_Free(m_buckets, sizeof(Bucket) * size_t(m_bucketCount));
    m_buckets = nullptr;
    m_bucketCount = std::clamp(buckets, 1, kMaxBuckets);
    m_mask = m_bucketCount - 1;
    m_buckets = static_cast<Bucket*>(SizedBlock_Alloc(sizeof(Bucket) * size_t(m_bucketCount), true));
}

// The index is probed as IndexAdd walks it: a key that is absent stops the
// probe at the slot its entry would take.
CDS_Map::Node* CDS_Map::IndexFind(const RValue& key, uint32_t hash, uint32_t* place) const {
    uint32_t pos = IndexHome(hash);
    for (uint32_t dist = 0;; ++dist, pos = (pos + 1) & m_indexMask) {
        const IndexSlot slot = m_index[pos];
        if (slot.node == 0 || ((pos - IndexHome(slot.hash)) & m_indexMask) < dist) break;
        if (slot.hash == hash) {
            Node* n = NodeAt(slot.node);
            if (Value_Compare(n->key, key, g_DsEpsilon, false) == 0) return n;
        }
    }
    *place = pos;
    return nullptr;
}

CDS_Map::Node* CDS_Map::FindNode(const RValue& key, uint32_t hash) const {
    ApplyHeldSets();
    if (m_index != nullptr) {
        uint32_t place;
        return IndexFind(key, hash, &place);
    }
    for (uint32_t i = m_buckets[hash & uint32_t(m_mask)].head; i != 0;) {
        Node* n = NodeAt(i);
        if (n->hash == hash && Value_Compare(n->key, key, g_DsEpsilon, false) == 0) return n;
        i = n->next;
    }
    return nullptr;
}

DsMapEntry* CDS_Map::Find(const RValue& key) const {
    return FindNode(key, HashKey(key));
}

// With the index present a lookup never reads the chains, so a new node
// only joins the pending run (in the order of linking) and reaches its
// bucket when something first needs the chains: a walk, an unlink.
void CDS_Map::Link(Node* node, uint32_t place) {
    ++m_count;
    if (m_index != nullptr) {
        if (uint32_t(m_count) > m_indexGrowAt) {
            IndexResize((m_indexMask + 1) * 2);
            place = kNoPlace;
        }
        if (place != kNoPlace) {
            IndexPlace(place, node->hash, node->number);
        } else {
            IndexAdd(node->hash, node->number);
        }
        node->next = 0;
        if (m_pendingLast != 0) {
            NodeAt(m_pendingLast)->next = node->number;
        } else {
            m_pendingFirst = node->number;
        }
        m_pendingLast = node->number;
        return;
    }
    LinkIntoBucket(node);
    if (m_count > kIndexedChainLength * m_bucketCount || m_count > kIndexedCount) BuildIndex();
}

// At the tail of its bucket's chain.
void CDS_Map::LinkIntoBucket(Node* node) const {
    Bucket& b = m_buckets[node->hash & uint32_t(m_mask)];
    node->next = 0;
    if (b.head == 0) {
        b.head = node->number;
        node->prev = node->number;
    } else {
        Node* head = NodeAt(b.head);
        node->prev = head->prev;
        NodeAt(head->prev)->next = node->number;
        head->prev = node->number;
    }
}

void CDS_Map::LinkPending() const {
    for (uint32_t i = m_pendingFirst; i != 0;) {
        Node* n = NodeAt(i);
        i = n->next;
        LinkIntoBucket(n);
    }
    m_pendingFirst = 0;
    m_pendingLast = 0;
}

void CDS_Map::Unlink(Node* node) {
    LinkPending();
    Bucket& b = m_buckets[node->hash & uint32_t(m_mask)];
    if (node->next != 0) {
        NodeAt(node->next)->prev = node->prev;
    } else if (b.head != node->number) {
        NodeAt(b.head)->prev = node->prev; // the tail goes: the head links to the new tail
    }
    if (b.head == node->number) {
        b.head = node->next;
    } else {
        NodeAt(node->prev)->next = node->next;
    }
    --m_count;
    if (m_index != nullptr) IndexRemove(node);
}

CDS_Map::Node* CDS_Map::Insert(const RValue& key, const RValue& value, uint32_t hash, uint32_t place) {
    Node* node = NewNode();
    new (&node->key) RValue(key);
    new (&node->value) RValue(value);
    node->hash = hash;
    Link(node, place);
    return node;
}

CDS_Map::Node* CDS_Map::FindForInsert(const RValue& key, uint32_t hash, uint32_t* place) const {
    ApplyHeldSets();
    *place = kNoPlace;
    if (m_index != nullptr) return IndexFind(key, hash, place);
    return FindNode(key, hash);
}

DsMapEntry* CDS_Map::AppendUnchecked(const RValue& key, const RValue& value) {
    ApplyHeldSets();
    return Insert(key, value, HashKey(key));
}

bool CDS_Map::Add(const RValue& key, const RValue& value) {
    const uint32_t hash = HashKey(key);
    uint32_t place;
    if (FindForInsert(key, hash, &place) != nullptr) return false;
    Insert(key, value, hash, place);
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
    const uint32_t hash = HashKey(key);
    uint32_t place;
    DsMapEntry* entry = FindForInsert(key, hash, &place);
    if (entry == nullptr) {
        Insert(key, value, hash, place);
        return false;
    }
    entry->value = value;
    return true;
}

void CDS_Map::Set(const RValue& key, const RValue& value, RValue* previous) {
    const uint32_t hash = HashKey(key);
    if (previous == nullptr && m_index != nullptr) {
        __builtin_prefetch(&m_index[IndexHome(hash)], 1);
        HeldSet& held = m_held[m_heldCount++];
        held.key = key;
        held.value = value;
        held.hash = hash;
        if (m_heldCount == kHeldSets) ApplyHeld();
        return;
    }
    SetHashed(key, value, hash, previous);
}

void CDS_Map::SetHashed(const RValue& key, const RValue& value, uint32_t hash, RValue* previous) {
    uint32_t place;
    DsMapEntry* entry = FindForInsert(key, hash, &place);
    if (entry == nullptr) {
        if (previous != nullptr) *previous = value;
        Insert(key, value, hash, place);
        return;
    }
    if (previous != nullptr) *previous = entry->value;
    entry->value = value;
}

// In the order the stores were made; the count drops first, so the stores
// applied here do not apply the rest again.
void CDS_Map::ApplyHeld() {
    const int32_t count = m_heldCount;
    m_heldCount = 0;
    for (int32_t i = 0; i < count; ++i) {
        HeldSet& held = m_held[i];
        SetHashed(held.key, held.value, held.hash, nullptr);
        RValue_Free(&held.key);
        RValue_Free(&held.value);
    }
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
    ApplyHeldSets();
    LinkPending();
    for (int32_t b = 0; b < m_bucketCount; ++b) {
        if (m_buckets[b].head != 0) return NodeAt(m_buckets[b].head);
    }
    return nullptr;
}

CDS_Map::Node* CDS_Map::LastNode() const {
    ApplyHeldSets();
    LinkPending();
    for (int32_t b = m_bucketCount - 1; b >= 0; --b) {
        if (m_buckets[b].head != 0) return NodeAt(NodeAt(m_buckets[b].head)->prev);
    }
    return nullptr;
}

CDS_Map::Node* CDS_Map::NextNode(const Node* node) const {
    if (node->next != 0) return NodeAt(node->next);
    for (int32_t b = static_cast<int32_t>(node->hash & uint32_t(m_mask)) + 1; b < m_bucketCount; ++b) {
        if (m_buckets[b].head != 0) return NodeAt(m_buckets[b].head);
    }
    return nullptr;
}

CDS_Map::Node* CDS_Map::PrevNode(const Node* node) const {
    const int32_t bucket = static_cast<int32_t>(node->hash & uint32_t(m_mask));
    if (m_buckets[bucket].head != node->number) return NodeAt(node->prev);
    for (int32_t b = bucket - 1; b >= 0; --b) {
        if (m_buckets[b].head != 0) return NodeAt(NodeAt(m_buckets[b].head)->prev);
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
    LinkPending();
    Node* node = FindNode(key, HashKey(key));
    for (Node* n = FirstNode(); node == nullptr && n != nullptr; n = NextNode(n)) {
        if (Value_Compare(key, n->key, g_DsEpsilon, false) == 0) node = n;
    }
    return node != nullptr ? NextNode(node) : nullptr;
}

DsMapEntry* CDS_Map::FindPrevious(const RValue& key) const {
    LinkPending();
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
    for (uint32_t block = 0; block < uint32_t(kNodeBlockCount) && m_nodeBlocks[block] != nullptr; ++block) {
        const uint32_t first = (kFirstBlockNodes << block) - (kFirstBlockNodes - 1);
        const uint32_t used = std::min(m_usedNodes - first + 1, kFirstBlockNodes << block);
        const Node* nodes = m_nodeBlocks[block];
        for (uint32_t i = 0; i < used; ++i) {
            if (!IsPlainKindWord(nodes[i].key.kind) || !IsPlainKindWord(nodes[i].value.kind)) return true;
        }
    }
    return false;
}

void CDS_Map::ReleaseEntries(DsNestedRelease* release) {
    ApplyHeldSets();
    const bool had_entries = m_count != 0;
    ReleaseNodes(release);
    if (had_entries) std::memset(static_cast<void*>(m_buckets), 0, sizeof(Bucket) * size_t(m_bucketCount));
}

void CDS_Map::ReleaseNodes(DsNestedRelease* release) {
    ApplyHeldSets();
    // The nodes are read block by block (in memory order) first: when none
    // holds anything to release, the chains need no walk.
    if (HoldsReleasable()) {
        for (Node* n = FirstNode(); n != nullptr; n = NextNode(n)) {
            if (release != nullptr) release->Collect(n->value);
            RValue_Free(&n->key);
            RValue_Free(&n->value);
        }
    }
    m_count = 0;
    FreeIndex();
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
    if (source != nullptr) source->ApplyHeldSets();
    ReleaseEntries(nullptr);
    if (source == nullptr) return;
    source->ForEach([this](const DsMapEntry& e) { AppendUnchecked(e.key, e.value); });
}

void CDS_Map::SetEntryKey(DsMapEntry* entry, const RValue& key) {
    ApplyHeldSets();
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
    ApplyHeldSets();
    other.ApplyHeldSets();
    std::swap(m_buckets, other.m_buckets);
    std::swap(m_bucketCount, other.m_bucketCount);
    std::swap(m_mask, other.m_mask);
    std::swap(m_count, other.m_count);
    std::swap(m_index, other.m_index);
    std::swap(m_indexMask, other.m_indexMask);
    std::swap(m_indexShift, other.m_indexShift);
    std::swap(m_indexGrowAt, other.m_indexGrowAt);
    std::swap(m_usedNodes, other.m_usedNodes);
    std::swap(m_freeNodes, other.m_freeNodes);
    std::swap(m_pendingFirst, other.m_pendingFirst);
    std::swap(m_pendingLast, other.m_pendingLast);
    std::swap(m_nodeBlocks, other.m_nodeBlocks);
    std::swap(m_held, other.m_held);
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
