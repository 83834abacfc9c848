// A small stand-in for the Runner's rooms, object resources and sprites, so
// that instance, variable and `with` tests can place instances the way the
// room start does: objects with parents and instance lists, one running room
// with its active list, sprite frame counts, and the instance-id lookup.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/object/instance.h"
#include "engine/core/subsystem_hooks/runner_state.h"

namespace fake {

struct Object {
    int32_t index = 0;
    Object* parent = nullptr;
    uint32_t flags = 0;
    int32_t sprite = -1;
    int32_t depth = 0;
    int32_t mask = -1;
    std::string name;
    ObjectPhysicsSettings physics;
    SLinkedList<CInstance> own; // its own instances
    SLinkedList<CInstance> all; // its own and its descendants' instances
};

class World {
  public:
    World() {
        s_current = this;
        m_savedHooks = g_InstanceHooks;
        m_savedRoom = g_RunRoom;
        m_savedRunner = g_RunnerHooks;
        InstanceHooks& h = g_InstanceHooks;
        h.object_find = [](int32_t index) -> CObject* {
            auto it = s_current->m_objects.find(index);
            return it == s_current->m_objects.end() ? nullptr : ToC(it->second.get());
        };
        h.object_parent = [](const CObject* o) { return ToC(From(o)->parent); };
        h.object_flags = [](const CObject* o) { return From(o)->flags; };
        h.object_sprite = [](const CObject* o) { return From(o)->sprite; };
        h.object_depth = [](const CObject* o) { return From(o)->depth; };
        h.object_mask = [](const CObject* o) { return From(o)->mask; };
        h.object_physics = [](const CObject* o) -> const ObjectPhysicsSettings* { return &From(o)->physics; };
        h.object_add_instance = [](CObject* o, CInstance* i) {
            From(o)->own.Add(i);
            for (Object* a = From(o); a != nullptr; a = a->parent)
                a->all.Add(i);
        };
        h.object_remove_instance = [](CObject* o, CInstance* i) {
            From(o)->own.Remove(i);
            for (Object* a = From(o); a != nullptr; a = a->parent)
                a->all.Remove(i);
        };
        h.object_instances = [](CObject* o) { return &From(o)->all; };
        h.room_active_list = [](CRoom*) { return &s_current->active; };
        h.room_defer_object_change = [](CInstance* i) { s_current->deferred_changes.push_back(i); };
        h.sprite_frames = [](int32_t sprite) {
            auto it = s_current->sprite_frames.find(sprite);
            return it == s_current->sprite_frames.end() ? -1 : it->second;
        };
        g_RunnerHooks.object_name = [](int32_t index) -> std::string {
            auto it = s_current->m_objects.find(index);
            return it == s_current->m_objects.end() ? "<undefined>" : it->second->name;
        };
        g_RunRoom = reinterpret_cast<CRoom*>(this);
    }

    ~World() {
        for (CInstance* i : m_instances) {
            g_InstanceIdHash.Delete(uint32_t(i->id));
            delete i;
        }
        g_InstancesCreatedThisPass.clear();
        g_InstancesReactivatedThisPass.clear();
        g_InstanceHooks = m_savedHooks;
        g_RunnerHooks = m_savedRunner;
        g_RunRoom = m_savedRoom;
        s_current = nullptr;
    }

    World(const World&) = delete;
    World& operator=(const World&) = delete;

    Object* AddObject(int32_t index, const std::string& name, Object* parent = nullptr) {
        auto object = std::make_unique<Object>();
        object->index = index;
        object->name = name;
        object->parent = parent;
        Object* raw = object.get();
        m_objects[index] = std::move(object);
        return raw;
    }

    // A new instance linked into its object's lists, the id lookup and the
    // room's active list, as the room start makes it.
    // The depth is the object's unless one is given.
    CInstance* Place(int32_t object_index, std::optional<float> depth = {}) {
        CInstance* i = New(object_index);
        if (depth) i->depth = *depth;
        InstanceList_InsertByDepth(&active, i);
        return i;
    }

    // A new instance made during the current event pass: in its object's
    // lists and the id lookup, not yet in the room's list.
    CInstance* CreateThisPass(int32_t object_index) {
        CInstance* i = New(object_index);
        g_InstancesCreatedThisPass.push_back(i);
        return i;
    }

    // Deletes an instance now, as the end of the step does.
    void Delete(CInstance* i) {
        std::erase(m_instances, i);
        g_InstanceIdHash.Delete(uint32_t(i->id));
        delete i;
    }

    static CObject* ToC(Object* o) { return reinterpret_cast<CObject*>(o); }
    static Object* From(const CObject* o) { return reinterpret_cast<Object*>(const_cast<CObject*>(o)); }

    InstanceList active;
    InstanceList deactivated;
    std::map<int32_t, int32_t> sprite_frames;
    std::vector<CInstance*> deferred_changes;

  private:
    CInstance* New(int32_t object_index) {
        auto* i = new CInstance(0, 0, m_nextId++, object_index, true);
        g_InstanceIdHash.Insert(uint32_t(i->id), i);
        m_instances.push_back(i);
        return i;
    }

    static inline World* s_current = nullptr;
    std::map<int32_t, std::unique_ptr<Object>> m_objects;
    std::vector<CInstance*> m_instances;
    int32_t m_nextId = 100001;
    InstanceHooks m_savedHooks;
    RunnerHooks m_savedRunner;
    CRoom* m_savedRoom = nullptr;
};

} // namespace fake
