// ds_map storage: a chained hash table from keys to values, both of any
// kind. The bucket count is fixed at creation (256 by default); nodes are
// linked at the tail of their bucket, and every iteration walks buckets in
// ascending order, each from head to tail. Keys are unique: a key is found
// by its hash and Value_Compare under g_DsEpsilon.
//
// Nodes live in blocks the map owns (block k holds 8 << k nodes, so a node
// never moves and an entry pointer stays valid until its entry is removed)
// and are named by 32-bit numbers: chains link node numbers. Once a map
// holds more than two entries per bucket it also keeps a lookup index, an
// open-addressing table of {full hash, node number} slots that doubles as it
// fills; nodes of one hash keep their chain order in it, so a lookup meets
// the same node the bucket walk would, without walking the chain. A map
// also keeps the index once it holds more than 4096 entries, whatever its
// buckets. While the index is present, new nodes reach their chains only
// when the chains are next needed (a walk, an unlink), in the order they
// were linked.
//
// An indexed map also holds back plain stores (Set without the previous
// value): up to kHeldSets of them wait, their index slots already on the way
// into the cache, and are applied in order together, so the cache misses of
// a run of stores into a large map overlap. Every other operation applies
// the held stores first, so no caller sees them waiting.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/value/rvalue.h"
#include "engine/ds/ds_value.h"

class DsNestedRelease;

struct DsMapEntry {
    RValue key;
    RValue value;
};

class CDS_Map {
  public:
    static constexpr int32_t kDefaultBuckets = 256;
    static constexpr int32_t kMaxBuckets = 1 << 20;

    CDS_Map() { CreateHash(kDefaultBuckets); }
    explicit CDS_Map(int32_t buckets) { CreateHash(buckets); }
    ~CDS_Map();
    CDS_Map(const CDS_Map&) = delete;
    CDS_Map& operator=(const CDS_Map&) = delete;

    // A table of n buckets (at least 1, at most kMaxBuckets); the map must
    // be empty. A count that is not a power of two leaves the buckets whose
    // index has a bit outside the mask unused.
    void CreateHash(int32_t buckets);

    // Adds the pair when the key is absent; false (and no change) when present.
    bool Add(const RValue& key, const RValue& value);
    // Add of a string key and a string value (text given) or a number.
    bool AddCValues(const char* key, double number, const char* text);
    DsMapEntry* Find(const RValue& key) const;
    bool Exists(const RValue& key) const { return Find(key) != nullptr; }
    // Present: the value is replaced (true). Absent: the pair is added (false).
    bool Replace(const RValue& key, const RValue& value);
    // Stores the pair; previous receives the old value, or the new value when
    // the key was absent.
    void Set(const RValue& key, const RValue& value, RValue* previous);
    // Removes the entry of exactly this key; false when it is absent.
    bool Delete(const RValue& key);

    DsMapEntry* FindFirst() const;
    DsMapEntry* FindLast() const;
    // The entry walked after (before) the entry of key; null when key is
    // last (first) or absent.
    DsMapEntry* FindNext(const RValue& key) const;
    DsMapEntry* FindPrevious(const RValue& key) const;

    int32_t Size() const {
        ApplyHeldSets();
        return m_count;
    }
    bool IsEmpty() const { return Size() == 0; }
    int32_t BucketCount() const { return m_bucketCount; }

    // Releases every entry; the structures that marked values own are destroyed.
    void Clear();
    // Becomes a copy of source (marks included). This map's own entries are
    // released without acting on their marks; its bucket count stays.
    void Copy(const CDS_Map* source);

    void SetEntryKey(DsMapEntry* entry, const RValue& key);
    void SetEntryValue(DsMapEntry* entry, const RValue& value);

    static uint32_t HashKey(const RValue& key) { return DS_HashKey(key); }

    // Hex text form (and the legacy colon-separated text on reading); a bad
    // text leaves the map as it was.
    std::string WriteText() const;
    bool ReadText(const char* text, bool legacy);

    // Collector hooks: key and value of every entry, in walk order.
    void PushGCRefs(DsValueVisitor gather, void* gray_list) const;
    void MarkRefs(DsValueVisitor mark, void* mark_state) const;

    // Releases every entry into the release (nested structures collected).
    void ReleaseEntries(DsNestedRelease* release);
    // Swaps whole tables with other.
    void Swap(CDS_Map& other);
    // Links a new entry at the tail of its bucket without looking for the key.
    DsMapEntry* AppendUnchecked(const RValue& key, const RValue& value);

    // Walk order, node by node.
    template <typename Fn> void ForEach(Fn&& fn) const {
        for (Node* n = FirstNode(); n != nullptr; n = NextNode(n))
            fn(static_cast<DsMapEntry&>(*n));
    }

  private:
    // Key and value, then the chain links and the node's own number. Node
    // numbers start at 1; 0 is "no node". A chain's head links back to the
    // chain's tail, so a bucket holds only its head.
    struct Node : DsMapEntry {
        uint32_t prev; // the head: the tail of its chain
        uint32_t next; // the tail: 0; a free node: the next free node
        uint32_t hash;
        uint32_t number;
    };
    struct Bucket {
        uint32_t head;
    };
    struct IndexSlot {
        uint32_t hash;
        uint32_t node; // 0: empty slot
    };
    struct HeldSet {
        RValue key;
        RValue value;
        uint32_t hash;
    };
    static constexpr int32_t kHeldSets = 8;
    // Blocks 0..kNodeBlockCount-1 hold node numbers 1 to 2^32 - 8.
    static constexpr int kNodeBlockCount = 29;

    static size_t NodeBlockBytes(uint32_t block);
    // Node number n (from 1) lives in block k = bit_width(n + 7) - 4, at
    // n + 7 - (8 << k): block k holds 8 << k nodes.
    static constexpr uint32_t kFirstBlockNodes = 8;
    static uint32_t BlockOf(uint32_t number) {
        return uint32_t(std::bit_width(number + kFirstBlockNodes - 1)) - 4;
    }
    static uint32_t OffsetInBlock(uint32_t number, uint32_t block) {
        return number + kFirstBlockNodes - 1 - (kFirstBlockNodes << block);
    }
    Node* NodeAt(uint32_t number) const {
        const uint32_t block = BlockOf(number);
        return m_nodeBlocks[block] + OffsetInBlock(number, block);
    }
    // An index position that names no slot.
    static constexpr uint32_t kNoPlace = 0xFFFFFFFFu;
    Node* FindNode(const RValue& key, uint32_t hash) const;
    Node* IndexFind(const RValue& key, uint32_t hash, uint32_t* place) const;
    // FindNode that also gives, for an absent key in an indexed map, the
    // index position its entry takes (kNoPlace otherwise).
    Node* FindForInsert(const RValue& key, uint32_t hash, uint32_t* place) const;
    Node* Insert(const RValue& key, const RValue& value, uint32_t hash, uint32_t place = kNoPlace);
    void SetHashed(const RValue& key, const RValue& value, uint32_t hash, RValue* previous);
    // The held stores are logically part of the map already: applying them
    // changes no observable state, so readers may do it.
    void ApplyHeldSets() const {
        if (m_heldCount != 0) const_cast<CDS_Map*>(this)->ApplyHeld();
    }
    void ApplyHeld();
    Node* FirstNode() const;
    Node* LastNode() const;
    Node* NextNode(const Node* node) const;
    Node* PrevNode(const Node* node) const;
    void Link(Node* node, uint32_t place = kNoPlace);
    void LinkIntoBucket(Node* node) const;
    // Links the pending nodes into their chains.
    void LinkPending() const;
    void Unlink(Node* node);
    uint32_t IndexHome(uint32_t hash) const;
    void IndexAdd(uint32_t hash, uint32_t node);
    void IndexPlace(uint32_t pos, uint32_t hash, uint32_t node);
    void IndexRemove(const Node* node);
    void IndexResize(uint32_t capacity);
    void BuildIndex();
    void FreeIndex();
    Node* NewNode();
    void FreeNode(Node* node);
    void FreeNodeBlocks();
    // ReleaseEntries but for the buckets, which keep stale heads: for a
    // bucket array about to be freed.
    void ReleaseNodes(DsNestedRelease* release);
    // True when a node (live or released) holds a key or value with a
    // reference or a nested-structure mark.
    bool HoldsReleasable() const;

    Bucket* m_buckets = nullptr;
    int32_t m_bucketCount = 0;
    int32_t m_mask = 0;
    int32_t m_count = 0;
    IndexSlot* m_index = nullptr; // made once the chains grow long
    uint32_t m_indexMask = 0;     // capacity - 1
    uint32_t m_indexShift = 32;   // 32 - log2(capacity)
    uint32_t m_indexGrowAt = 0;   // entry count beyond which the index doubles
    uint32_t m_usedNodes = 0;     // node numbers 1..m_usedNodes have been handed out
    uint32_t m_freeNodes = 0;     // released nodes, linked through next
    // Nodes linked while the index was present and not yet in their chains,
    // in linking order through next.
    mutable uint32_t m_pendingFirst = 0;
    mutable uint32_t m_pendingLast = 0;
    Node* m_nodeBlocks[kNodeBlockCount] = {};
    HeldSet* m_held = nullptr; // kHeldSets stores, made with the first index
    int32_t m_heldCount = 0;
};
