// Script-visible objects. Every value of kind object points to a QbObjectBase:
// a bag of variables addressed by small integer slot ids, kept either in a
// contiguous slot array or in a lazily made slot map of pooled value cells,
// plus the fields that the script object runtime and the collector keep on
// every object. Instances and function objects derive from it.
//
// Also here: the table of every live object (the collector walks it), the
// pool of released plain objects, the pool of value cells, and the holder
// stack that tells the write barrier which object native code is writing to.
#pragma once

#include <cstdint>

#include "engine/core/builtins/builtin_variables.h"
#include "engine/core/containers/hash_map.h"
#include "engine/core/value/rvalue.h"

struct QbObjectBase;

// ---- Object kinds and flags ------------------------------------------------

constexpr int32_t kObjectKindPlain = 0;
constexpr int32_t kObjectKindInstance = 1;
constexpr int32_t kObjectKindAccessor = 2;
constexpr int32_t kObjectKindFunction = 3;

constexpr uint32_t kObjectFlagExtensible = 0x1;    // named members may be added
constexpr uint32_t kObjectFlagDisposeCalled = 0x2; // the collector has called "dispose"

// Property flags of a member (the low bits of the cell's flags word).
constexpr uint32_t kPropertyFlagsAll =
    RVALUE_FLAG_ENUMERABLE | RVALUE_FLAG_CONFIGURABLE | RVALUE_FLAG_WRITABLE;

// ---- The per-object slot map ----------------------------------------------

// Slot id -> value cell. Cells are pooled 16-byte values that never move when
// the map grows, so a cell pointer stays valid for the object's life.
class CVariableSlotMap : public CHashMap<int32_t, RValue*> {
  public:
    explicit CVariableSlotMap(int capacity = 8) : CHashMap(capacity) {}

    static CVariableSlotMap* Create() { return new CVariableSlotMap(8); }

    // The cell of a slot id, or null.
    RValue* FindCell(int32_t slot) const {
        RValue* const* cell = FindValue(slot);
        return cell != nullptr ? *cell : nullptr;
    }

    // The n-th used entry in table order (its slot index in the table), or -1
    // when n is negative, not below the count or not found.
    int GetNth(int n) const;

    // The next used entry at or after the cursor; the cursor moves past it.
    // -1 at the end.
    int Next(int& cursor) const;

    // As Next, also stopping once `returned` reaches the count.
    struct CountedCursor {
        int index = 0;
        int returned = 0;
    };
    int NextCounted(CountedCursor& cursor) const;
};

// ---- The object record -------------------------------------------------------

// Abstract root: a deleting destructor and slot access.
struct CInstanceBase {
    virtual ~CInstanceBase() = default;
    virtual RValue* GetSlot(int32_t slot) = 0;
};

// Hooks the script object runtime installs on the objects it builds. Their
// exact use belongs to that runtime; the object model only stores them.
using ObjectGetOwnPropertyHook = void (*)(QbObjectBase* object, RValue* result, const char* name);
// Delete writes a bool value into result; define returns 1 accepted, 0
// refused, 2 refused with throw_on_fail set (the caller throws).
using ObjectDeletePropertyHook = void (*)(QbObjectBase* object, RValue* result, const char* name,
                                          bool strict);
using ObjectDefineOwnPropertyHook = int32_t (*)(QbObjectBase* object, const char* name,
                                                const RValue* descriptor, bool throw_on_fail);

struct QbObjectBase : CInstanceBase {
    RValue* slots = nullptr;                 // contiguous variables, or null (slot map)
    QbObjectBase* pool_link = nullptr;       // next object in g_ObjectPool while pooled
    QbObjectBase* enclosing_scope = nullptr; // a call's locals: the scope captured by its function
    QbObjectBase* prototype = nullptr;       // script runtime prototype; traced by the collector
    void* pattern = nullptr;                 // compiled regular expression of a RegExp object
    void* pattern_study = nullptr;           // its study data
    const char* class_name = nullptr;        // "Object", "Function", ...; static text
    ObjectGetOwnPropertyHook get_own_property = nullptr;
    ObjectDeletePropertyHook delete_property = nullptr;
    ObjectDefineOwnPropertyHook define_own_property = nullptr;
    CVariableSlotMap* slot_map = nullptr; // made on first use
    int32_t slot_count = 0;               // values in the slot array
    uint32_t flags = kObjectFlagExtensible;
    int32_t slot_capacity = 0;
    uint64_t visit_mark = 0;     // text form: printed once per conversion (64 bits: never wraps)
    uint32_t mark_stamp = 0;     // collection counter of the last marking
    int32_t generation = 0;      // collector generation 0..3
    uint32_t creation_stamp = 0; // collection counter when made or reused
    int32_t table_index = -1;    // index in g_ObjectTable, -1 when not in it
    int32_t object_kind = kObjectKindPlain;
    uint32_t default_slot_kind = VALUE_UNSET; // kind of a cell made on demand
    uint32_t reserved = 0;

    // Does not enter the object table: Alloc and the subclass constructors do.
    QbObjectBase(int32_t slot_count, uint32_t default_slot_kind);
    // Releases every variable, the slot map and the slot array. Does not leave
    // the object table.
    ~QbObjectBase() override;
    QbObjectBase(const QbObjectBase&) = delete;
    QbObjectBase& operator=(const QbObjectBase&) = delete;

    // A plain object from the pool or newly made, entered in the object table.
    static QbObjectBase* Alloc(int32_t slot_count, uint32_t default_slot_kind, bool with_slot_array);
    // Deletes every pooled object and empties the pool (shut-down).
    static void FreePool();

    RValue* GetSlot(int32_t slot) override { return GetOrCreateSlot(slot); }

    // The slot's cell, made (payload 0, the default slot kind) when missing.
    RValue* GetOrCreateSlot(int32_t slot);
    // The slot array element when there is an array holding the slot, else
    // GetOrCreateSlot (a slot past the array lives in the map).
    RValue* GetSlotPtr(int32_t slot) {
        return slots != nullptr && uint32_t(slot) < uint32_t(slot_count) ? &slots[slot]
                                                                         : GetOrCreateSlot(slot);
    }
    // The existing cell or null; makes an empty slot map when there is none.
    RValue* FindSlot(int32_t slot);

    // By name: the slot id comes from the variable-name tables.
    RValue* GetSlotByName(const char* name); // creates the name's slot id
    RValue* FindVariable(const char* name);  // null for an unknown name
    bool IsVariableSet(const char* name);

    bool IsExtensible() const { return (flags & kObjectFlagExtensible) != 0; }

    // Named members with property flags; nothing when not extensible.
    void AddString(const char* name, const char* text, uint32_t property_flags);
    void AddRValue(const char* name, const RValue* value, uint32_t property_flags);
    void AddInt(const char* name, int64_t value, uint32_t property_flags);
    void AddReal(const char* name, double value, uint32_t property_flags);
    void AddObject(const char* name, QbObjectBase* object, uint32_t property_flags);
    void AddPtr(const char* name, void* pointer, uint32_t property_flags);
    void AddBool(const char* name, bool value, uint32_t property_flags);

    // Releases every variable of the slot map and the map itself.
    void ClearSlotMap();

    // Gives this object (which has no slot map) a copy of every variable of
    // the source's slot map.
    void CopyVariables(QbObjectBase* source);

  private:
    RValue* MemberCell(const char* name);
};

// Instances and function objects are told apart by their kind field.
inline bool Object_IsInstance(const QbObjectBase* object) {
    return object != nullptr && object->object_kind == kObjectKindInstance;
}

// ---- Object table, pool, cells -------------------------------------------

struct ObjectTable {
    QbObjectBase** entries = nullptr; // null = free entry
    int32_t capacity = 0;
    int32_t count = 0;     // live entries
    int32_t free_hint = 0; // where the next search starts
};
extern ObjectTable g_ObjectTable;

// Enters an object in the first free entry from the free hint on, growing the
// table by half when full; returns the index.
int32_t ObjectTable_Add(QbObjectBase* object);
// Takes an object out of the table (nothing when it is not in it).
void ObjectTable_Remove(QbObjectBase* object);

// Released plain objects waiting for reuse, linked through pool_link.
extern QbObjectBase* g_ObjectPool;

// Released value cells: a stack linked through each cell's first word.
struct SlotCellList {
    RValue* head = nullptr;
    RValue* tail = nullptr;
    int32_t count = 0;
};
extern SlotCellList g_SlotCellFreeList;

// A cell for a slot map: from the free list, else from the cell pool.
RValue* SlotCell_Take();
// Number of cells the pool has handed out since the process started.
int64_t SlotCell_PoolCount();

// Releases an unreachable or discarded object: function objects are deleted,
// plain objects finalised and pooled. Instances only leave the table: the
// room that holds them deletes them.
void Object_Free(QbObjectBase* object, bool keep_small_map);
// Releases every variable of an object and returns its cells: onto
// g_SlotCellFreeList when `cells` is null, else onto that list (the
// collector's worker uses its own list).
void Object_Finalise(QbObjectBase* object, bool keep_small_map, SlotCellList* cells);

// ---- Holder stack ----------------------------------------------------------

struct RootStack {
    QbObjectBase** items = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
};
extern RootStack g_RootStack;

// Only while the collector is on; every push is paired with a pop.
void RootStack_Push(QbObjectBase* object);
void RootStack_Pop();
inline QbObjectBase* RootStack_Top() {
    return g_RootStack.count > 0 ? g_RootStack.items[g_RootStack.count - 1] : nullptr;
}

// Keeps an object on the holder stack for a scope.
class RootStackScope {
  public:
    explicit RootStackScope(QbObjectBase* object) : m_pushed(object != nullptr) {
        if (m_pushed) RootStack_Push(object);
    }
    ~RootStackScope() {
        if (m_pushed) RootStack_Pop();
    }
    RootStackScope(const RootStackScope&) = delete;
    RootStackScope& operator=(const RootStackScope&) = delete;

  private:
    bool m_pushed;
};

// ---- The collector and the script runtime, as the object model sees them ----

// State of the collector (engine/core/gc) that the object model reads.
extern bool g_GCEnabled;               // the game data turns collection on
extern uint32_t g_GCCollectionCounter; // +1 at the start of every collection
extern bool g_GCDisposeAllowed;        // "dispose" methods may run when objects are freed

// What the object model tells the collector; defined in engine/core/gc.
// Every object entering the table (pooled, new, instance or function).
void GC_NoteNewObject(QbObjectBase* object);
// Every object leaving the table: it leaves the remembered sets too.
void GC_ForgetObject(QbObjectBase* object);
// Inserts a non-null object into a generation's remembered set.
void GC_RememberInSet(int32_t generation, QbObjectBase* object);
// The slow half of the write barrier: holder is older than stored.
void GC_RecordOlderToYounger(QbObjectBase* holder, QbObjectBase* stored);

// Called after an object reference is stored into a variable, member or
// element belonging to holder.
inline void GC_WriteBarrier(QbObjectBase* holder, QbObjectBase* stored) {
    if (g_GCEnabled && holder != nullptr && stored != nullptr && holder->generation > stored->generation)
        GC_RecordOlderToYounger(holder, stored);
}

// Filled in by the script object runtime at start-up. Each hook is
// optional; an unset hook does nothing.
struct ObjectModelHooks {
    // Reads the object's "dispose" member (prototypes included) into *method;
    // true when it is a callable function object.
    bool (*find_dispose)(QbObjectBase* object, RValue* method) = nullptr;
    // Calls a function value with `self` and no arguments, dropping the result.
    void (*call_method)(QbObjectBase* self, RValue* method) = nullptr;
    // Releases a RegExp object's compiled pattern and study data.
    void (*free_pattern)(void* pattern, void* study) = nullptr;
    // Accessor-property objects (kind 2): read through the getter, write
    // through the setter, with `self` as the object the member was read or
    // written on.
    void (*call_getter)(QbObjectBase* self, QbObjectBase* accessor, RValue* result) = nullptr;
    void (*call_setter)(QbObjectBase* self, QbObjectBase* accessor, RValue* value) = nullptr;
    // A new accessor-property object wrapping a builtin variable (the engine
    // namespace object's global ones).
    QbObjectBase* (*make_accessor)(BuiltinVariableGetter getter, BuiltinVariableSetter setter) = nullptr;
    // The accessor-property object of builtin variable `variable` (an index
    // of the builtin-variable table) that every instance holds under its
    // name, so that the script runtime reaches an instance's x, y, ... as
    // properties. The getter and setter take the instance they are called
    // on, so one object serves them all; it lives until the shut-down.
    QbObjectBase* (*instance_accessor)(int32_t variable) = nullptr;
    // Drops the runtime's object and function prototypes, its cached slot id
    // of "length" and the script exception it still holds, after every object
    // has been released at shut-down.
    void (*drop_prototypes)() = nullptr;
};
extern ObjectModelHooks g_ObjectModelHooks;

// The object of the game's global variables; also the head of the global
// scope chain (linked through enclosing_scope).
extern QbObjectBase* g_GlobalObject;

// Makes g_GlobalObject with the given slot count (generation 3, remembered
// when the collector is on). An existing global object is released first.
QbObjectBase* GlobalObject_Create(int32_t slot_count);
