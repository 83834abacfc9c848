#include "engine/runner/objects/object.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/core/object/object_base.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/console.h"
#include "engine/core/system/timing.h"
#include "engine/runner/objects/object_event_lists.h"

Hash<CObject> g_ObjectHash(512);
int32_t g_ObjectCount = 0;
bool g_ObjectLoaderMarker = false;

namespace {

// Objects deleted while event code may still be running (an object can
// delete itself from its own event): out of the table at once, destroyed at
// the start of the next frame or when the table is emptied, when no code
// runs.
std::vector<std::unique_ptr<CObject>> s_retired;

// Parent walks stop after this many steps, so that a parent chain changed at
// run time into a loop cannot hang them.
int32_t WalkLimit() {
    return g_ObjectCount + 1;
}

template <typename Fn> void ForEachObject(Fn&& fn) {
    g_ObjectHash.ForEach([&](uint32_t, CObject* object) { fn(object); });
}

std::vector<CObject*> AllObjects() {
    std::vector<CObject*> objects;
    ForEachObject([&](CObject* object) { objects.push_back(object); });
    return objects;
}

bool IsOwn(const CObject* object, const EventHandler* handler) {
    return handler->object_index == object->index;
}

// A collision handler widened to the target's descendants sits under several
// keys of its object's table; each handler is deleted once.
void CollectOwnEvents(CObject* object, std::vector<EventHandler*>* own) {
    object->events.ForEach([&](int64_t, EventHandler* handler) {
        if (IsOwn(object, handler)) own->push_back(handler);
    });
}

void DeleteOnce(std::vector<EventHandler*>& handlers) {
    std::sort(handlers.begin(), handlers.end());
    handlers.erase(std::unique(handlers.begin(), handlers.end()), handlers.end());
    for (EventHandler* handler : handlers)
        delete handler;
}

void DestroyOwnEvents(CObject* object) {
    std::vector<EventHandler*> own;
    CollectOwnEvents(object, &own);
    DeleteOnce(own);
}

// The parent index names an object this preparation may link to.
CObject* LinkableParent(const CObject* object) {
    if (object->parent_index < 0 || object->parent_index > kObjectParentIndexLimit) return nullptr;
    return Object_Get(object->parent_index);
}

// True when following parent indices from the object comes back to an
// object already passed.
bool HasParentLoop(const CObject* start) {
    std::vector<const CObject*> seen{start};
    for (const CObject* object = LinkableParent(start); object != nullptr; object = LinkableParent(object)) {
        for (const CObject* passed : seen) {
            if (passed == object) return true;
        }
        seen.push_back(object);
    }
    return false;
}

} // namespace

// ---- CObject ---------------------------------------------------------------------

CObject::~CObject() {
    DestroyOwnEvents(this);
}

void CObject::Clear() {
    DestroyOwnEvents(this);
    events.Clear();
    sprite_index = -1;
    flags = kObjectClearedFlags;
    depth = 0;
    parent_index = -1;
    parent = nullptr;
    mask_index = -1;
    name.clear();
    own_instances.Clear();
    all_instances.Clear();
}

void CObject::AddInstance(CInstance* instance) {
    own_instances.Add(instance);
    int32_t steps = WalkLimit();
    for (CObject* object = this; object != nullptr && steps-- > 0; object = object->parent)
        object->all_instances.Add(instance);
}

void CObject::RemoveInstance(CInstance* instance) {
    own_instances.Remove(instance);
    int32_t steps = WalkLimit();
    for (CObject* object = this; object != nullptr && steps-- > 0; object = object->parent)
        object->all_instances.Remove(instance);
}

EventHandler* CObject::GetOwnEvent(int32_t type, int32_t subtype) const {
    EventHandler* handler = GetEvent(type, subtype);
    return handler != nullptr && IsOwn(this, handler) ? handler : nullptr;
}

void CObject::AddOwnEvent(int32_t type, int32_t subtype, int32_t code_index) {
    EventHandler* old = GetOwnEvent(type, subtype);
    EventHandler* handler = EventHandler_Make(code_index, index);
    events.Insert(Event_Key(type, subtype), handler);
    delete old;
}

void CObject::RemoveInheritedEvents() {
    // Erasing shifts later entries back into the erased slot, so the slot is
    // looked at again after each erase.
    for (int slot = 0; slot < events.Capacity();) {
        if (events.IsUsed(slot) && !IsOwn(this, events.HandlerAt(slot))) {
            events.EraseSlot(slot);
        } else {
            ++slot;
        }
    }
}

void CObject::InheritEvents() {
    int32_t steps = WalkLimit();
    for (CObject* ancestor = parent; ancestor != nullptr && steps-- > 0; ancestor = ancestor->parent) {
        ancestor->events.ForEach([&](int64_t key, EventHandler* handler) {
            if (!events.Has(key)) events.Insert(key, handler);
        });
    }
}

void CObject::PrepareCollisionEvents() {
    if ((flags & kObjectCollisionsPrepared) != 0) return;
    // Marked before the parent is prepared, so that a loop cannot recurse.
    flags |= kObjectCollisionsPrepared;
    if (parent != nullptr) parent->PrepareCollisionEvents();

    struct Widening {
        CObject* target;
        EventHandler* handler;
    };
    std::vector<Widening> widenings;
    events.ForEach([&](int64_t key, EventHandler* handler) {
        if (EventKey_Type(key) != ev_collision) return;
        CObject* target = Object_Get(EventKey_Subtype(key));
        if (target != nullptr && target->children.Count() > 0) widenings.push_back({target, handler});
    });

    std::vector<CObject*> pending;
    for (const Widening& widening : widenings) {
        pending.clear();
        widening.target->children.ForEach([&](int32_t, CObject* child) { pending.push_back(child); });
        while (!pending.empty()) {
            CObject* descendant = pending.back();
            pending.pop_back();
            const int64_t key = Event_Key(ev_collision, descendant->index);
            if (events.Has(key)) continue; // its own handler also covers its subtree
            events.Insert(key, widening.handler);
            descendant->children.ForEach([&](int32_t, CObject* child) { pending.push_back(child); });
        }
    }

    if (parent != nullptr) {
        parent->events.ForEach([&](int64_t key, EventHandler* handler) {
            if (EventKey_Type(key) != ev_collision || !Object_Exists(EventKey_Subtype(key))) return;
            if (!events.Has(key)) events.Insert(key, handler);
        });
    }
}

bool CObject::IsAncestor(int32_t ancestor_index) const {
    int32_t steps = WalkLimit();
    for (int32_t p = parent_index; p >= 0 && steps-- > 0;) {
        if (p == ancestor_index) return true;
        const CObject* object = Object_Get(p);
        if (object == nullptr) return false;
        p = object->parent_index;
    }
    return false;
}

void CObject::MarkIndexed() {
    if ((flags & kObjectIndexedForCollisions) != 0) return;
    flags |= kObjectSpatialIndexed;
    children.ForEach([](int32_t, CObject* child) { child->MarkIndexed(); });
}

// ---- The table -----------------------------------------------------------------

void Object_Init() {
    Object_Free();
    g_ObjectLoaderMarker = false;
}

CObject* Object_Get(int32_t index) {
    return index >= 0 ? g_ObjectHash.Find(uint32_t(index)) : nullptr;
}

bool Object_Exists(int32_t index) {
    return Object_Get(index) != nullptr;
}

void Object_Enter(CObject* object) {
    g_ObjectHash.Insert(uint32_t(object->index), object);
    if (object->index >= g_ObjectCount) g_ObjectCount = object->index + 1;
}

void CObject::SetParent(CObject* new_parent) {
    if (new_parent == parent) return;
    int32_t steps = WalkLimit();
    for (CObject* a = parent; a != nullptr && steps-- > 0; a = a->parent) {
        for (auto* node = all_instances.Head(); node != nullptr; node = node->next)
            a->all_instances.Remove(node->item);
    }
    if (parent != nullptr) parent->children.Erase(index);
    parent = new_parent;
    if (parent != nullptr) parent->children.Insert(index, this);
    steps = WalkLimit();
    for (CObject* a = parent; a != nullptr && steps-- > 0; a = a->parent) {
        for (auto* node = all_instances.Head(); node != nullptr; node = node->next)
            a->all_instances.Add(node->item);
    }
}

int32_t Object_Add() {
    auto* object = new CObject;
    object->index = g_ObjectCount;
    object->name = "__newobject" + std::to_string(object->index);
    Object_Enter(object);
    return object->index;
}

void Object_Delete(int32_t index) {
    CObject* object = Object_Get(index);
    if (object == nullptr) return;

    // Its instances and its descendants' leave the lists of its ancestors.
    for (auto* node = object->all_instances.Head(); node != nullptr; node = node->next) {
        int32_t steps = WalkLimit();
        for (CObject* a = object->parent; a != nullptr && steps-- > 0; a = a->parent)
            a->all_instances.Remove(node->item);
    }
    // Every instance that names it loses it, not only those in its lists: a
    // deactivated instance is in no object's list, and a changed one may
    // still name it as the object it came from.
    const ObjectTable& table = g_ObjectTable;
    for (int32_t i = 0; i < table.capacity; ++i) {
        if (!Object_IsInstance(table.entries[i])) continue;
        auto* instance = static_cast<CInstance*>(table.entries[i]);
        if (instance->object == object) instance->object = nullptr;
        // Its lists go with it: the instance is in no list of the game's.
        if (instance->listed_object == object) instance->listed_object = nullptr;
    }
    if (object->parent != nullptr) object->parent->children.Erase(object->index);
    object->children.ForEach([](int32_t, CObject* child) { child->parent = nullptr; });

    // Every table may hold handlers it defined: merge them all again.
    std::vector<CObject*> others;
    ForEachObject([&](CObject* o) {
        if (o != object) others.push_back(o);
    });
    for (CObject* o : others) {
        o->RemoveInheritedEvents();
        o->flags &= ~kObjectCollisionsPrepared;
    }
    // It keeps only its own handlers while it waits: the ones it inherited
    // belong to objects that may be destroyed first.
    object->RemoveInheritedEvents();
    g_ObjectHash.Delete(uint32_t(index), kHashKeepValue);
    s_retired.emplace_back(object);
    for (CObject* o : others)
        o->InheritEvents();
    for (CObject* o : others)
        o->PrepareCollisionEvents();
    Object_BuildEventLists();
}

int32_t Object_Find(const std::string& name) {
    int32_t found = -1;
    ForEachObject([&](CObject* object) {
        if (found < 0 && object->name == name) found = object->index;
    });
    return found;
}

std::string Object_Name(int32_t index) {
    const CObject* object = Object_Get(index);
    return object != nullptr ? object->name : "<undefined>";
}

void Object_ClearInstanceLists() {
    ForEachObject([](CObject* object) {
        for (auto* node = object->own_instances.Head(); node != nullptr; node = node->next) {
            if (node->item->listed_object == object) node->item->listed_object = nullptr;
        }
        object->own_instances.Clear();
        object->all_instances.Clear();
    });
}

void Object_Prepare() {
    g_LoaderConsole->Output("Preparing %d objects:\n", g_ObjectCount);
}

bool Object_PrepareEvents(std::string* error) {
    const std::vector<CObject*> objects = AllObjects();
    for (const CObject* object : objects) {
        if (HasParentLoop(object)) {
            if (error != nullptr) {
                *error = "object " + std::to_string(object->index) + " (" + object->name +
                         ") has a cyclic parent chain";
            }
            return false;
        }
    }

    for (CObject* object : objects) {
        object->parent = nullptr;
        object->children.Clear();
    }
    for (CObject* object : objects) {
        CObject* parent = LinkableParent(object);
        if (parent == nullptr) continue;
        object->parent = parent;
        parent->children.Insert(object->index, object);
    }

    const int64_t start = Timing_Time();
    for (CObject* object : objects)
        object->InheritEvents();
    for (CObject* object : objects)
        object->PrepareCollisionEvents();
    g_OutputConsole->Output("Collision Event time(microsecs)=%ld\n", long(Timing_Time() - start));
    return true;
}

void Object_FreeRetired() {
    s_retired.clear();
}

void Object_Free() {
    Object_FreeRetired();
    // A child's table also holds the handlers it inherits: every table lets
    // go of its handlers before any handler is deleted, whatever order the
    // objects go in.
    std::vector<EventHandler*> own;
    for (CObject* object : AllObjects()) {
        CollectOwnEvents(object, &own);
        object->events.Clear();
    }
    DeleteOnce(own);
    g_ObjectHash.Clear(kHashDeleteValue);
    g_ObjectCount = 0;
}

// ---- Instance hooks --------------------------------------------------------------

void Object_InstallHooks() {
    InstanceHooks& h = g_InstanceHooks;
    h.object_find = [](int32_t index) { return Object_Get(index); };
    h.object_parent = [](const CObject* o) -> CObject* { return o->parent; };
    h.object_flags = [](const CObject* o) { return o->flags; };
    h.object_sprite = [](const CObject* o) { return o->sprite_index; };
    h.object_depth = [](const CObject* o) { return o->depth; };
    h.object_mask = [](const CObject* o) { return o->mask_index; };
    h.object_physics = [](const CObject* o) -> const ObjectPhysicsSettings* { return &o->physics; };
    h.object_add_instance = [](CObject* o, CInstance* i) { o->AddInstance(i); };
    h.object_remove_instance = [](CObject* o, CInstance* i) { o->RemoveInstance(i); };
    h.object_instances = [](CObject* o) { return &o->all_instances; };
    g_RunnerHooks.object_name = [](int32_t index) { return Object_Name(index); };
}
