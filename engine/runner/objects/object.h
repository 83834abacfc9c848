// Objects: the resources instances are made from. An object holds a sprite,
// a depth, a few flags, an optional parent, physics settings, its instance
// lists and its event table. Preparation merges every object's table with
// its ancestors' handlers (the nearest definer wins) and widens collision
// handlers to the descendants of their target, so dispatch never walks
// parents.
//
// The object table maps object indices to objects; an index names a slot and
// a slot may be empty.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/containers/hash.h"
#include "engine/core/containers/hash_map.h"
#include "engine/core/containers/slinked_list.h"
#include "engine/core/object/instance.h"
#include "engine/runner/objects/event_table.h"

// Parent indices above this are not linked.
constexpr int32_t kObjectParentIndexLimit = 99999;

struct CObject {
    std::string name;
    CObject* parent = nullptr;
    CHashMap<int32_t, CObject*> children{4}; // direct children by index
    CEventTable events{8};
    ObjectPhysicsSettings physics;
    SLinkedList<CInstance> own_instances; // instances of exactly this object
    SLinkedList<CInstance> all_instances; // of this object and every descendant
    uint32_t flags = kObjectClearedFlags;
    int32_t sprite_index = -1;
    int32_t depth = 0;
    int32_t parent_index = -1;
    int32_t mask_index = -1;
    int32_t index = 0;

    CObject() = default;
    ~CObject();
    CObject(const CObject&) = delete;
    CObject& operator=(const CObject&) = delete;

    // Sprite -1, flags visible and collisions enabled, depth 0, no parent,
    // mask -1, no name, empty instance lists and an empty event table (its
    // capacity kept). Handlers defined by this object are destroyed.
    void Clear();
    void SetName(const std::string& text) { name = text; }

    // Appends the instance to the own list, then to the all-instances list
    // of this object and of every ancestor.
    void AddInstance(CInstance* instance);
    void RemoveInstance(CInstance* instance);
    // Links the object under another parent (null: none), its children
    // tables following. The instances of the object and of its descendants
    // leave the all-instances lists of the old ancestors and join those of
    // the new ones, so that no ancestor keeps an instance it no longer
    // stands above (which its walks would reach after the instance is gone).
    void SetParent(CObject* new_parent);

    int FindEventSlot(int64_t key) const { return events.FindSlot(key); }
    EventHandler* GetEvent(int32_t type, int32_t subtype) const { return events.Find(type, subtype); }
    bool HasEvent(int32_t type, int32_t subtype) const { return events.Has(Event_Key(type, subtype)); }
    // The handler only when this object defined it.
    EventHandler* GetOwnEvent(int32_t type, int32_t subtype) const;
    // Adds a handler defined by this object (it becomes the owner), replacing
    // and destroying an own handler under the same key.
    void AddOwnEvent(int32_t type, int32_t subtype, int32_t code_index);

    // Drops every handler this object did not define.
    void RemoveInheritedEvents();
    // Copies in every ancestor handler whose key the table lacks, nearest
    // ancestor first.
    void InheritEvents();
    // Widens collision handlers to the descendants of their target and takes
    // the parent's widened handlers; once per object (flags bit 6).
    void PrepareCollisionEvents();

    // True when the index is met walking up from this object's parent; the
    // object is not its own ancestor.
    bool IsAncestor(int32_t ancestor_index) const;
    // Unless already in a collision pair or indexed, marks the object and
    // its descendants as kept in the spatial index.
    void MarkIndexed();
};

// ---- The object table ----------------------------------------------------------

extern Hash<CObject> g_ObjectHash;
extern int32_t g_ObjectCount; // object indices, some of which may be empty
// Set by the OBJT loader once it has read an object record; the debug
// overlay's version panel shows it.
extern bool g_ObjectLoaderMarker;

// Empties the table, sets the count to 0 and clears the loader's marker.
void Object_Init();
// Installs the instance hooks through which instances reach their objects.
void Object_InstallHooks();

CObject* Object_Get(int32_t index);
bool Object_Exists(int32_t index);
// Enters an object under its index (replacing nothing; the slot must be
// empty) and raises the count past it.
void Object_Enter(CObject* object);
// A new empty object at index = count, named "__newobject" + index.
int32_t Object_Add();
// Removes the object. Its children lose their parent, its instances lose
// their object, and the handlers it defined leave every table (tables are
// re-merged and the event lists rebuilt). Code of its events may be running:
// the object itself is destroyed by Object_FreeRetired.
void Object_Delete(int32_t index);
// Destroys the objects deleted since the last call; only while no event
// code runs (the start of a frame).
void Object_FreeRetired();
// The first object in table order whose name equals the text exactly, or -1.
int32_t Object_Find(const std::string& name);
// The name, or "<undefined>".
std::string Object_Name(int32_t index);
// Empties both instance lists of every object.
void Object_ClearInstanceLists();
// Prints "Preparing %d objects:" on the loader console.
void Object_Prepare();

// Links parents, inherits handlers and widens collision handlers. False,
// with the message in error, when a parent chain loops back on itself; no
// object is linked then.
bool Object_PrepareEvents(std::string* error);

// Destroys every object and empties the table (shut-down).
void Object_Free();
