/*
 * Keeps the storage behind script-visible objects: it makes, recycles and releases them, finds
 * their variables and records them in one global table. A variable lives either in an object's
 * slot array or in a pooled cell reached through its slot map. Alloc takes an object from the pool
 * or makes a new one, then enters it in the table and reports it to the collector. Object_Free
 * goes the other way, out of the table first, then finalised and pooled. The pools, the table and
 * the holder stack are plain globals that the functions here change without locking.
 */
#include "engine/core/object/object_base.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/core/memory/memory_manager.h"
#include "engine/core/object/instance.h"
#include "engine/core/object/variables.h"

ObjectTable g_ObjectTable;
QbObjectBase* g_ObjectPool = nullptr;
// SlotCell_Take draws from this list before it touches a page. ClearSlotMap refills it, and so
// does Object_Finalise when it gets no list of its own.
SlotCellList g_SlotCellFreeList;
RootStack g_RootStack;
QbObjectBase* g_GlobalObject = nullptr;

ObjectModelHooks g_ObjectModelHooks;

namespace {

constexpr int32_t kObjectTableInitialCapacity = 128;

// ---- The cell pool: 1 MiB pages of 65,535 16-byte cells ---------------------

constexpr size_t kCellPageBytes = 1048576;
// The two leading words take 16 bytes, and 16 + 65,535 * 16 = 1,048,576, which fills the page
// exactly.
constexpr int32_t kCellsPerPage = 65535;
constexpr uint8_t kCellPageFill = 0x78;

struct CellPage {
    CellPage* next; // word 0: the next page of the pool
    void* unused;   // word 1: kept so the cells start 16-byte aligned
    RValue cells[kCellsPerPage];
};
static_assert(sizeof(CellPage) == kCellPageBytes, "a cell page is exactly 1 MiB");

struct CellPool {
    CellPage* pages = nullptr;
    // Starting at the full mark makes the first CellPool_Take allocate a page, so the null pages
    // pointer is not indexed.
    int32_t next_in_page = kCellsPerPage; // cells of the newest page handed out
    int64_t handed_out = 0;
};
CellPool g_SlotCellPool;

// Hands out cells of the newest page in order. Cells do not come back here: released ones go to a
// SlotCellList instead.
RValue* CellPool_Take() {
    if (g_SlotCellPool.next_in_page == kCellsPerPage) {
        MemoryManager_PageHook(uint32_t(kCellPageBytes), uint32_t(sizeof(RValue)));
        auto* page = static_cast<CellPage*>(std::aligned_alloc(16, kCellPageBytes));
        if (page == nullptr) throw std::bad_alloc();
        // The fill covers the header too, so next must be set after it. Fresh cells therefore hold
        // fill bytes, not zeros, and whoever takes one has to set payload, flags and kind.
        std::memset(static_cast<void*>(page), kCellPageFill, kCellPageBytes);
        page->next = g_SlotCellPool.pages;
        g_SlotCellPool.pages = page;
        g_SlotCellPool.next_in_page = 0;
    }
    ++g_SlotCellPool.handed_out;
    return &g_SlotCellPool.pages->cells[g_SlotCellPool.next_in_page++];
}

// The free list links cells through their first word.
RValue* CellLink(RValue* cell) {
    return static_cast<RValue*>(cell->ptr);
}

// Pushes at the head in constant time. The link overwrites the cell's payload, so the value must
// be released before the cell is pushed. The tail changes only when the list was empty, because
// the first cell pushed stays last.
void CellList_Push(SlotCellList& list, RValue* cell) {
    cell->ptr = list.head;
    if (list.head == nullptr) list.tail = cell;
    list.head = cell;
    ++list.count;
}

// Releases one value held by an object and leaves it undefined.
void ReleaseValue(RValue* value) {
    RValue_SetUndefined(value);
}

constexpr const char* kTagObject = "Files/Object/QbObjectBase";

// Bytes of n elements, refused when they do not fit a memory-manager block.
uint32_t BlockBytes(int64_t n, size_t element) {
    const uint64_t bytes = uint64_t(n) * element;
    // The product cannot wrap for the 32-bit counts used here, and a negative n is refused on its
    // own test. With 16-byte values the largest count accepted is 134,217,727, which gives
    // 2,147,483,632 bytes.
    if (n < 0 || bytes > 0x7FFFFFFFu) throw std::bad_alloc();
    return uint32_t(bytes);
}

// n zeroed values (the number 0).
RValue* AllocValues(int32_t count) {
    // A count of zero yields null, so an object asked for an empty slot array has none and keeps
    // its variables in the slot map.
    if (count <= 0) return nullptr;
    auto* values = static_cast<RValue*>(
        MemoryManager::Alloc(BlockBytes(count, sizeof(RValue)), kTagObject, __LINE__, true));
    if (values == nullptr) throw std::bad_alloc();
    return values;
}

// The memory manager's resize keeps the contents and zero-fills the rest.
RValue* GrowValues(RValue* values, int32_t new_count) {
    auto* grown = static_cast<RValue*>(
        MemoryManager::ReAlloc(values, BlockBytes(new_count, sizeof(RValue)), kTagObject, __LINE__));
    if (grown == nullptr) throw std::bad_alloc();
    return grown;
}

void SetSlotKinds(QbObjectBase* object, uint32_t kind) {
    // Only the kind word is written below; payloads stay as they are. VALUE_UNDEFINED leaves the
    // array untouched.
    if (kind == VALUE_UNDEFINED || object->slots == nullptr) return;
    for (int32_t i = 0; i < object->slot_count; ++i)
        object->slots[i].kind = kind;
}

// Leaves a null array with count and capacity 0, so a second call, such as the destructor's after
// Object_Finalise, finds nothing to release.
void ReleaseSlotArray(QbObjectBase* object) {
    if (object->slots != nullptr) {
        for (int32_t i = 0; i < object->slot_count; ++i)
            ReleaseValue(&object->slots[i]);
        MemoryManager::Free(object->slots);
        object->slots = nullptr;
    }
    object->slot_count = 0;
    object->slot_capacity = 0;
}

void ReleasePattern(QbObjectBase* object) {
    if ((object->pattern != nullptr || object->pattern_study != nullptr) && g_ObjectModelHooks.free_pattern)
        g_ObjectModelHooks.free_pattern(object->pattern, object->pattern_study);
    // Clearing both pointers keeps the destructor of a finalised object from passing them to the
    // hook again.
    object->pattern = nullptr;
    object->pattern_study = nullptr;
}

} // namespace

// ---- CVariableSlotMap ------------------------------------------------------

int CVariableSlotMap::GetNth(int n) const {
    if (n < 0 || n >= Count()) return -1;
    // Counts used entries until n have been passed. With entries 1, 4 and 6 used and n = 1, entry
    // 1 is seen as number 0 and entry 4 as number 1, so 4 is returned.
    for (int i = 0, seen = 0; i < Capacity(); ++i) {
        if (!IsUsed(i)) continue;
        if (seen++ == n) return i;
    }
    return -1;
}

// Start with a cursor of 0 and pass the same one back each time. An insert that grows the table
// may move entries, so a cursor should not be kept across it.
int CVariableSlotMap::Next(int& cursor) const {
    while (cursor < Capacity()) {
        const int i = cursor++;
        if (IsUsed(i)) return i;
    }
    return -1;
}

int CVariableSlotMap::NextCounted(CountedCursor& cursor) const {
    // Saves scanning the empty end of the table: with one entry, at index 0 of 8, the second call
    // returns -1 without looking at indexes 1 to 7.
    if (cursor.returned >= Count()) return -1;
    const int i = Next(cursor.index);
    if (i >= 0) ++cursor.returned;
    return i;
}

// ---- Cells -----------------------------------------------------------------

RValue* SlotCell_Take() {
    // A recycled cell still carries the free-list link in its first word, so callers must
    // overwrite it just as they do a fresh one.
    RValue* cell = g_SlotCellFreeList.head;
    if (cell != nullptr) {
        g_SlotCellFreeList.head = CellLink(cell);
        if (g_SlotCellFreeList.head == nullptr) g_SlotCellFreeList.tail = nullptr;
        --g_SlotCellFreeList.count;
        return cell;
    }
    return CellPool_Take();
}

// Counts cells cut from pages only; reuse through the free list does not raise it.
int64_t SlotCell_PoolCount() {
    return g_SlotCellPool.handed_out;
}

// ---- QbObjectBase ----------------------------------------------------------

QbObjectBase::QbObjectBase(int32_t slot_count_, uint32_t default_slot_kind_)
    : slot_count(slot_count_), slot_capacity(slot_count_), mark_stamp(g_GCCollectionCounter),
      creation_stamp(g_GCCollectionCounter), default_slot_kind(default_slot_kind_) {}

// The object must be out of the table before it is deleted, or the table would keep a dangling
// entry. Object_Free sees to that order.
QbObjectBase::~QbObjectBase() {
    ClearSlotMap();
    ReleaseSlotArray(this);
    ReleasePattern(this);
}

void QbObjectBase::ClearSlotMap() {
    if (slot_map == nullptr) return;
    for (int i = 0; i < slot_map->Capacity(); ++i) {
        if (!slot_map->IsUsed(i)) continue;
        RValue* cell = slot_map->ValueAt(i);
        // Must come before the push, which overwrites the payload and would lose whatever the
        // value still holds.
        ReleaseValue(cell);
        CellList_Push(g_SlotCellFreeList, cell);
    }
    delete slot_map;
    slot_map = nullptr;
}

// Both branches meet at the shared tail, so a recycled object and a new one get their slot array,
// generation, stamp and table entry in the same way.
QbObjectBase* QbObjectBase::Alloc(int32_t n, uint32_t k, bool with_slot_array) {
    if (n < 0) n = 0;
    QbObjectBase* object = g_ObjectPool;
    if (object != nullptr) {
        g_ObjectPool = object->pool_link;
        object->pool_link = nullptr;
        if (n > object->slot_capacity) {
            if (with_slot_array && object->slots != nullptr) object->slots = GrowValues(object->slots, n);
            object->slot_capacity = n;
        }
        object->slot_count = n;
        object->default_slot_kind = k;
        object->object_kind = kObjectKindPlain;
        // A reused object starts as a new one would: extensible, and without
        // the hooks and members of its previous life.
        object->flags = kObjectFlagExtensible;
        object->get_own_property = nullptr;
        object->delete_property = nullptr;
        object->define_own_property = nullptr;
        object->enclosing_scope = nullptr;
        SetSlotKinds(object, k);
    } else {
        object = new QbObjectBase(n, k);
    }
    // Object_Finalise has dropped the array of an object that went through Object_Free, so a
    // recycled object gets a fresh zeroed one here.
    if (with_slot_array && object->slots == nullptr) {
        object->slots = AllocValues(n);
        object->slot_capacity = n;
        SetSlotKinds(object, k);
    }
    object->generation = 0;
    object->creation_stamp = g_GCCollectionCounter;
    object->table_index = ObjectTable_Add(object);
    GC_NoteNewObject(object);
    return object;
}

void QbObjectBase::FreePool() {
    while (g_ObjectPool != nullptr) {
        QbObjectBase* object = g_ObjectPool;
        // The link must be read before the delete. The destructor also returns any cells left in
        // the object's map and deletes a small map kept from its last life.
        g_ObjectPool = object->pool_link;
        delete object;
    }
}

// A newly made map is empty, so the lookup is skipped for it and the code goes straight to making
// a cell.
RValue* QbObjectBase::GetOrCreateSlot(int32_t slot) {
    if (slot_map == nullptr) {
        slot_map = CVariableSlotMap::Create();
        reserved = 0;
    } else if (RValue* cell = slot_map->FindCell(slot)) {
        return cell;
    }
    RValue* cell = SlotCell_Take();
    // All three fields are set because the cell may hold page fill or an old free-list link.
    cell->v64 = 0;
    cell->flags = 0;
    cell->kind = default_slot_kind;
    slot_map->Insert(slot, cell);
    return cell;
}

// A lookup that still changes the object: after a null result there is a slot map, though no cell
// was added.
RValue* QbObjectBase::FindSlot(int32_t slot) {
    if (slot_map == nullptr) {
        slot_map = CVariableSlotMap::Create();
        reserved = 0;
        return nullptr;
    }
    return slot_map->FindCell(slot);
}

RValue* QbObjectBase::GetSlotByName(const char* name) {
    const int32_t slot = Variable_SlotFromName(this, name);
    return slot < 0 ? nullptr : GetSlotPtr(slot);
}

RValue* QbObjectBase::FindVariable(const char* name) {
    const int32_t slot = Variable_FindSlot(this, name);
    return slot < 0 ? nullptr : GetSlotPtr(slot);
}

bool QbObjectBase::IsVariableSet(const char* name) {
    if (slot_map == nullptr) return false;
    const int32_t slot = Variable_FindSlot(this, name);
    if (slot < 0) return false;
    const RValue* cell = slot_map->FindCell(slot);
    // A cell can exist before anything is assigned, since GetOrCreateSlot gives it the default
    // kind. A VALUE_UNSET cell therefore counts as not set.
    return cell != nullptr && cell->kind != VALUE_UNSET;
}

RValue* QbObjectBase::MemberCell(const char* name) {
    if (!IsExtensible()) return nullptr;
    RValue* cell = GetSlotByName(name);
    // Releases what an earlier member of the same name held, so the Add methods can write payload
    // and kind straight into the cell.
    if (cell != nullptr) RValue_SetUndefined(cell);
    return cell;
}

namespace {
void SetPropertyFlags(RValue* cell, uint32_t property_flags) {
    // Bits under RVALUE_OWNER_MASK belong to the value and are kept; the caller's flags replace
    // only the others. Hence the Add methods call this after storing the value.
    cell->flags = (cell->flags & RVALUE_OWNER_MASK) | (property_flags & ~RVALUE_OWNER_MASK);
}
} // namespace

void QbObjectBase::AddString(const char* name, const char* text, uint32_t property_flags) {
    if (RValue* cell = MemberCell(name)) {
        RValue_SetNewString(cell, text);
        SetPropertyFlags(cell, property_flags);
    }
}

void QbObjectBase::AddRValue(const char* name, const RValue* value, uint32_t property_flags) {
    if (RValue* cell = MemberCell(name)) {
        // ObjectValue_Copied takes the top of the holder stack as the object being written to, so
        // this object has to be there while the value is copied.
        RootStackScope holder(this);
        RValue_CopyRaw(cell, *value);
        SetPropertyFlags(cell, property_flags);
    }
}

void QbObjectBase::AddInt(const char* name, int64_t value, uint32_t property_flags) {
    // Integers are stored as doubles, exact up to 2^53 in size. Beyond that they round:
    // 9007199254740993 is stored as 9007199254740992.
    AddReal(name, double(value), property_flags);
}

void QbObjectBase::AddReal(const char* name, double value, uint32_t property_flags) {
    if (RValue* cell = MemberCell(name)) {
        cell->real = value;
        cell->kind = VALUE_REAL;
        SetPropertyFlags(cell, property_flags);
    }
}

void QbObjectBase::AddObject(const char* name, QbObjectBase* object, uint32_t property_flags) {
    if (RValue* cell = MemberCell(name)) {
        cell->obj = object;
        cell->kind = VALUE_OBJECT;
        SetPropertyFlags(cell, property_flags);
        // The payload was written directly, with no copy call to report it, so the barrier is
        // invoked here with this object as the holder.
        GC_WriteBarrier(this, object);
    }
}

void QbObjectBase::AddPtr(const char* name, void* pointer, uint32_t property_flags) {
    if (RValue* cell = MemberCell(name)) {
        cell->ptr = pointer;
        cell->kind = VALUE_PTR;
        SetPropertyFlags(cell, property_flags);
    }
}

void QbObjectBase::AddBool(const char* name, bool value, uint32_t property_flags) {
    if (RValue* cell = MemberCell(name)) {
        cell->real = value ? 1.0 : 0.0;
        cell->kind = VALUE_BOOL;
        SetPropertyFlags(cell, property_flags);
    }
}

// Copies the slot map only, not the slot array. Each variable gets a cell of its own under the
// same slot id, so later writes to one object's cell do not show in the other. A source without a
// map leaves this object unchanged.
void QbObjectBase::CopyVariables(QbObjectBase* source) {
    if (source->slot_map == nullptr) return;
    slot_map = CVariableSlotMap::Create();
    reserved = 0;
    RootStackScope holder(this);
    const CVariableSlotMap& from = *source->slot_map;
    for (int i = 0; i < from.Capacity(); ++i) {
        if (!from.IsUsed(i)) continue;
        RValue* cell = SlotCell_Take();
        RValue_CopyRaw(cell, *from.ValueAt(i));
        slot_map->Insert(from.KeyAt(i), cell);
    }
}

// ---- Object table ------------------------------------------------------------

int32_t ObjectTable_Add(QbObjectBase* object) {
    ObjectTable& table = g_ObjectTable;
    if (table.count >= table.capacity) {
        // Capacities run 128, 192, 288 and so on.
        const int32_t capacity =
            table.capacity == 0 ? kObjectTableInitialCapacity : table.capacity + table.capacity / 2;
        // Depends on the resize zero-filling the added part, because a null entry is what marks a
        // free place.
        auto* entries = static_cast<QbObjectBase**>(MemoryManager::ReAlloc(
            table.entries, BlockBytes(capacity, sizeof(QbObjectBase*)), "Files\\Code\\Code_Main", 1433));
        if (entries == nullptr) throw std::bad_alloc();
        table.entries = entries;
        table.capacity = capacity;
    }
    int32_t index = table.free_hint < table.capacity ? table.free_hint : 0;
    // Searches at most one full round, wrapping at the end. With capacity 128, hint 126 and
    // entries 126 and 127 taken, entry 0 is tried next.
    for (int32_t looked = 0; looked < table.capacity; ++looked) {
        if (table.entries[index] == nullptr) {
            table.entries[index] = object;
            ++table.count;
            table.free_hint = index;
            return index;
        }
        if (++index == table.capacity) index = 0;
    }
    ++table.count;
    return -1;
}

void ObjectTable_Remove(QbObjectBase* object) {
    ObjectTable& table = g_ObjectTable;
    const int32_t index = object->table_index;
    // The entry must point back to this object, so a stale index or a second removal does nothing
    // and cannot clear another object's entry.
    if (index < 0 || index >= table.capacity || table.entries[index] != object) return;
    GC_ForgetObject(object);
    table.entries[index] = nullptr;
    --table.count;
    // Pulls the hint back to a lower hole so it is reused early: with hint 40, removing entry 12
    // makes the next search start at 12.
    if (index < table.free_hint) table.free_hint = index;
    object->table_index = -1;
}

// ---- Releasing objects -----------------------------------------------------

void Object_Finalise(QbObjectBase* object, bool keep_small_map, SlotCellList* cells) {
    ReleaseSlotArray(object);
    // A caller with its own list leaves the global free list untouched; the cells can be joined to
    // it later.
    SlotCellList& into = cells != nullptr ? *cells : g_SlotCellFreeList;
    if (CVariableSlotMap* map = object->slot_map) {
        for (int i = 0; i < map->Capacity(); ++i) {
            if (!map->IsUsed(i)) continue;
            RValue* cell = map->ValueAt(i);
            ReleaseValue(cell);
            CellList_Push(into, cell);
        }
        // Create asks for a capacity of 8, so a map that has not grown can be emptied and left on
        // the object for its next life. Its cells are already on the list, so the entries must go
        // either way.
        if (keep_small_map && map->Capacity() <= 8) {
            map->Clear();
        } else {
            delete map;
            object->slot_map = nullptr;
        }
    }
    ReleasePattern(object);
    object->prototype = nullptr;
}

// Function objects are deleted, instances are deleted only once retired, and the remaining kinds
// are finalised and pooled. Accessor objects are pooled too, and Alloc resets their kind.
void Object_Free(QbObjectBase* object, bool keep_small_map) {
    if (object == nullptr) return;
    if (object->object_kind == kObjectKindFunction) {
        ObjectTable_Remove(object);
        delete object;
        return;
    }
    if (object->table_index >= 0) {
        ObjectTable_Remove(object);
        object->generation = 0;
    }
    // Instances belong to their room, which deletes them; they never enter
    // the pool of plain objects. A retired one has left its room already
    // and ends here.
    if (object->object_kind == kObjectKindInstance) {
        if (static_cast<CInstance*>(object)->IsRetired()) delete object;
        return;
    }
    // The dispose method runs before Object_Finalise so it can still read the object's members. By
    // then the object has already left the table.
    if (object->object_kind == kObjectKindPlain && object->slots == nullptr && g_GCDisposeAllowed &&
        g_ObjectModelHooks.find_dispose != nullptr) {
        RValue method;
        if (g_ObjectModelHooks.find_dispose(object, &method) && g_ObjectModelHooks.call_method != nullptr)
            g_ObjectModelHooks.call_method(object, &method);
        RValue_Free(&method);
    }
    object->class_name = nullptr;
    object->prototype = nullptr;
    Object_Finalise(object, keep_small_map, nullptr);
    // Linked in only after finalising, so Alloc can hand the object out without releasing anything
    // first.
    object->pool_link = g_ObjectPool;
    object->enclosing_scope = nullptr;
    g_ObjectPool = object;
}

// ---- Holder stack ----------------------------------------------------------

void RootStack_Push(QbObjectBase* object) {
    if (!g_GCEnabled) return;
    RootStack& stack = g_RootStack;
    if (stack.count == stack.capacity) {
        // Doubles from 1, giving 1, 2, 4, 8; the storage is kept when the stack empties.
        const int32_t capacity = stack.capacity == 0 ? 1 : stack.capacity * 2;
        auto* items = static_cast<QbObjectBase**>(MemoryManager::ReAlloc(
            stack.items, BlockBytes(capacity, sizeof(QbObjectBase*)), "Platform/MemoryManager.h", 74));
        if (items == nullptr) throw std::bad_alloc();
        stack.items = items;
        stack.capacity = capacity;
    }
    stack.items[stack.count++] = object;
}

void RootStack_Pop() {
    // The test lets a scope opened while the collector was off, which pushed nothing, close on an
    // empty stack.
    if (g_RootStack.count > 0) --g_RootStack.count;
}

// ---- The global object -------------------------------------------------------

QbObjectBase* GlobalObject_Create(int32_t slot_count) {
    if (g_GlobalObject != nullptr) Object_Free(g_GlobalObject, false);
    // If an old global was just pooled, it sits at the head of the pool and this call returns the
    // same record. Without a slot array, the variables live in the slot map.
    g_GlobalObject = QbObjectBase::Alloc(slot_count, VALUE_UNSET, false);
    // Generation 3 is the oldest, so with the collector on, storing a reference to any younger
    // object in it passes the write barrier's test.
    g_GlobalObject->generation = 3;
    if (g_GCEnabled) GC_RememberInSet(3, g_GlobalObject);
    return g_GlobalObject;
}

// ---- What values need of objects ----------------------------------------------

void ObjectValue_Copied(QbObjectBase* stored) {
    // With nothing on the holder stack the holder is null and the barrier does nothing.
    GC_WriteBarrier(RootStack_Top(), stored);
}

bool ObjectValue_IsMethod(const QbObjectBase* object) {
    return object->object_kind == kObjectKindFunction;
}

uint64_t* ObjectValue_VisitMark(QbObjectBase* object) {
    return &object->visit_mark;
}
