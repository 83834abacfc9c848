// ds_map storage: a chained hash table from keys to values, both of any
// kind. The bucket count is fixed at creation (256 by default); nodes are
// linked at the tail of their bucket, and every iteration walks buckets in
// ascending order, each from head to tail. Keys are unique: a key is found
// by its hash and Value_Compare under g_DsEpsilon.
//
// Once a map holds more than two entries per bucket it also keeps a lookup
// index from each full hash to the first node of that hash, the nodes of one
// hash linked in their chain order: a lookup then meets the same node the
// bucket walk would, without walking the chain. Nodes come from blocks the
// map owns.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/containers/hash_map.h"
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

    int32_t Size() const { return m_count; }
    bool IsEmpty() const { return m_count == 0; }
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
    struct Node : DsMapEntry {
        Node* prev = nullptr;
        Node* next = nullptr;
        Node* next_same_hash = nullptr; // the next node of this hash, in chain order (indexed maps)
        uint32_t hash = 0;
    };
    struct Bucket {
        Node* head;
        Node* tail;
    };
    // A block of nodes; the nodes follow the header.
    struct NodeBlock {
        NodeBlock* previous;
        int32_t capacity;
        int32_t used;
    };
    using HashIndex = CHashMap<int32_t, Node*>;

    Node* FindNode(const RValue& key, uint32_t hash) const;
    Node* Insert(const RValue& key, const RValue& value, uint32_t hash);
    Node* FirstNode() const;
    Node* LastNode() const;
    Node* NextNode(const Node* node) const;
    Node* PrevNode(const Node* node) const;
    void Link(Node* node);
    void Unlink(Node* node);
    void IndexAdd(Node* node);
    void IndexRemove(Node* node);
    void BuildIndex();
    Node* NewNode();
    void FreeNode(Node* node);
    void FreeNodeBlocks();
    // True when a node (live or released) holds a key or value with a
    // reference or a nested-structure mark.
    bool HoldsReleasable() const;

    Bucket* m_buckets = nullptr;
    int32_t m_bucketCount = 0;
    int32_t m_mask = 0;
    int32_t m_count = 0;
    HashIndex* m_index = nullptr; // made once the chains grow long
    NodeBlock* m_blocks = nullptr;
    Node* m_freeNodes = nullptr; // released nodes, linked through next
};
