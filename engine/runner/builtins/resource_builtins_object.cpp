// Object builtins over the object table.
#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtin_results.h"
#include "engine/runner/builtins/resource_builtin_table.h"
#include "engine/runner/objects/object.h"
#include "engine/runner/objects/object_event_lists.h"

namespace {

CObject* ObjectArg(const RValue* args) {
    return Object_Get(QbGetInt32(args, 0));
}

void SetFlag(const RValue* args, uint32_t flag) {
    CObject* object = ObjectArg(args);
    // The value is read before the object is tested, so it is converted even when the object does
    // not exist and nothing is stored.
    const bool on = QbGetBool(args, 1);
    // The conditional covers the whole right-hand side and changes only the given bit. With flags
    // 0101, setting 0010 gives 0111 and clearing 0100 gives 0001.
    if (object != nullptr) object->flags = on ? object->flags | flag : object->flags & ~flag;
}

void Flag(RValue& result, const RValue* args, uint32_t flag) {
    const CObject* object = ObjectArg(args);
    // The parentheses around the mask are needed, because != binds tighter than & in C++. A
    // missing object reads as having the flag off.
    QbSetTruth(result, object != nullptr && (object->flags & flag) != 0);
}

// Clearing an event handler does nothing on this platform: the handler stays.
void ClearEventHandler(EventHandler*) {}

} // namespace

void F_ObjectAdd(ZR_BUILTIN_ARGS) {
    QbSetReal(result, Object_Add());
}

void F_ObjectDelete(ZR_BUILTIN_ARGS) {
    const int32_t index = QbGetInt32(args, 0);
    if (!Object_Exists(index)) return RB_Report("Trying to delete non-existing object.");
    Object_Delete(index);
}

void F_ObjectEventAdd(ZR_BUILTIN_ARGS) {
    // Only writes to the log: no event is added, and neither the arguments nor result are used.
    RB_Log("object_event_add :: deprecated function");
}

void F_ObjectEventClear(ZR_BUILTIN_ARGS) {
    CObject* object = ObjectArg(args);
    const int32_t type = QbGetInt32(args, 1), subtype = QbGetInt32(args, 2);
    if (object == nullptr) return;
    // With no handler for this type and subtype the function ends before the rebuild, so the event
    // lists are not built again for nothing.
    EventHandler* handler = object->GetOwnEvent(type, subtype);
    if (handler == nullptr) return;
    ClearEventHandler(handler);
    Object_BuildEventLists();
}

void F_ObjectExists(ZR_BUILTIN_ARGS) {
    QbSetTruth(result, Object_Exists(QbGetInt32(args, 0)));
}

void F_ObjectName(ZR_BUILTIN_ARGS) {
    QbSetText(result, Object_Name(QbGetInt32(args, 0)));
}

// Makes a getter and setter pair for one integer field, pasting Name into both function names. The
// getter answers -1 for a missing object, which a field such as depth may also hold as a real
// value. The setter ignores a missing object and writes the field directly, so it suits only
// fields that need no further update.
#define OBJECT_FIELD(Name, field)                                                                            \
    void F_ObjectGet##Name(ZR_BUILTIN_ARGS) {                                                                \
        const CObject* object = ObjectArg(args);                                                             \
        QbSetReal(result, object != nullptr ? object->field : -1);                                           \
    }                                                                                                        \
    void F_ObjectSet##Name(ZR_BUILTIN_ARGS) {                                                                \
        CObject* object = ObjectArg(args);                                                                   \
        const int32_t value = QbGetInt32(args, 1);                                                           \
        if (object != nullptr) object->field = value;                                                        \
    }

OBJECT_FIELD(Sprite, sprite_index)
OBJECT_FIELD(Depth, depth)
OBJECT_FIELD(Mask, mask_index)

void F_ObjectGetParent(ZR_BUILTIN_ARGS) {
    // The parent has a getter here but stays out of the macro, because changing it also means
    // moving the parent reference and the inherited events, which F_ObjectSetParent does.
    const CObject* object = ObjectArg(args);
    QbSetReal(result, object != nullptr ? object->parent_index : -1);
}

void F_ObjectGetSolid(ZR_BUILTIN_ARGS) {
    Flag(result, args, kObjectSolid);
}
void F_ObjectGetVisible(ZR_BUILTIN_ARGS) {
    Flag(result, args, kObjectVisible);
}
void F_ObjectGetPersistent(ZR_BUILTIN_ARGS) {
    Flag(result, args, kObjectPersistent);
}
void F_ObjectGetPhysics(ZR_BUILTIN_ARGS) {
    const CObject* object = ObjectArg(args);
    QbSetTruth(result, object != nullptr && object->physics.uses_physics);
}

void F_ObjectSetSolid(ZR_BUILTIN_ARGS) {
    SetFlag(args, kObjectSolid);
}
void F_ObjectSetVisible(ZR_BUILTIN_ARGS) {
    SetFlag(args, kObjectVisible);
}
void F_ObjectSetPersistent(ZR_BUILTIN_ARGS) {
    SetFlag(args, kObjectPersistent);
}
void F_ObjectSetCollisions(ZR_BUILTIN_ARGS) {
    SetFlag(args, kObjectCollisionsEnabled);
}

void F_ObjectIsAncestor(ZR_BUILTIN_ARGS) {
    const CObject* object = ObjectArg(args);
    const int32_t ancestor = QbGetInt32(args, 1);
    QbSetTruth(result, object != nullptr && object->IsAncestor(ancestor));
}

void F_ObjectSetParent(ZR_BUILTIN_ARGS) {
    const int32_t index = QbGetInt32(args, 0), parent = QbGetInt32(args, 1);
    CObject* object = Object_Get(index);
    // An object named as its own parent, or a missing object, ends the call here without a message
    // and before any event has been taken away.
    if (index == parent || object == nullptr) return;
    // Inherited events are removed while the old parent is still in place and added again by
    // InheritEvents at the end. Both refused cases also reach that call, so an object whose parent
    // did not change gets its old inherited events back. An early return in between would leave it
    // without them.
    object->RemoveInheritedEvents();
    bool changed = false;
    if (parent < 0) {
        // The parent reference follows the index, and the event lists drop
        // what the object no longer inherits.
        object->parent_index = -1;
        object->SetParent(nullptr);
        changed = true;
    } else if (CObject* new_parent = Object_Get(parent); new_parent == nullptr) {
        // Nothing has been assigned at this point, so the old parent index and reference stay as
        // they were.
        RB_Report("Setting a non-existing parent.");
    } else if (new_parent->IsAncestor(index)) {
        // If object 2 already descends from object 5, making 2 the parent of 5 would close a loop.
        // Here index is 5, new_parent is object 2, and its IsAncestor(5) is true, so the change is
        // refused.
        RB_Report("Creating a cycle in the parent relation.");
    } else {
        // The index and the reference describe the same parent and must change together.
        object->parent_index = parent;
        object->SetParent(new_parent);
        changed = true;
    }
    object->InheritEvents();
    // The lists are rebuilt after InheritEvents, so that they see the new set of events, and only
    // when the parent really changed.
    if (changed) Object_BuildEventLists();
}
