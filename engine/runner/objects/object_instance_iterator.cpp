/*
 * Resolves a target number to its instances and hands them out one at a time. The constructor
 * picks a source and places the first instance; Next advances within that source, and a null
 * current instance means the walk is over. An object target chains three sources: the object's own
 * linked list, then the deferred object-change list, then the activation-change list.
 */
#include "engine/runner/objects/object_instance_iterator.h"

#include "engine/core/object/instance.h"
#include "engine/core/object/with_iterator.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/runner/instances/deferred_changes.h"
#include "engine/runner/objects/object.h"
#include "engine/runner/rooms/room.h"

namespace {

const std::vector<CInstance*>* DeferredList(bool object_changes) {
    return object_changes ? &g_DeferredChanges.object : &g_DeferredChanges.activation;
}

} // namespace

CInstanceIterator::CInstanceIterator(int32_t target, CInstance* self, CInstance* other) : m_target(target) {
    // Self or other may be the global object or a struct, which names no
    // instance.
    if (target == kTargetSelf) {
        m_current = Instance_From(self);
    } else if (target == kTargetOther) {
        m_current = Instance_From(other);
    } else if (target == kTargetAll) {
        InstanceList* list = Room_ActiveList();
        m_source = Source::kRoom;
        m_current = list != nullptr ? list->head : nullptr;
    } else if (target >= kInstanceIdBase) {
        m_current = Instance_FindById(target);
    } else if (CObject* object = Object_Get(target)) {
        m_source = Source::kObject;
        m_node = object->all_instances.Head();
        if (m_node != nullptr) {
            m_current = m_node->item;
        } else {
            // An object without instances goes straight to the deferred lists, so Current may
            // already hold a waiting instance after construction.
            EnterDeferred(Source::kObjectChanges);
        }
    }
}

void CInstanceIterator::Next() {
    switch (m_source) {
    // Self, other and id targets never leave kNone, so they yield at most one instance.
    case Source::kNone:
        m_current = nullptr;
        return;
    case Source::kRoom:
        m_current = m_current != nullptr ? m_current->next : nullptr;
        return;
    case Source::kObject:
        // The link is read only now, so the node of the current instance must still exist when
        // Next is called.
        m_node = m_node != nullptr ? m_node->next : nullptr;
        if (m_node != nullptr) {
            m_current = m_node->item;
        } else {
            EnterDeferred(Source::kObjectChanges);
        }
        return;
    case Source::kObjectChanges:
    case Source::kActivationChanges:
        // Steps past the instance just handed out; settling from the old position would return it
        // again.
        ++m_position;
        if (!SettleDeferred()) m_current = nullptr;
        return;
    }
}

void CInstanceIterator::EnterDeferred(Source source) {
    m_source = source;
    m_position = 0;
    if (!SettleDeferred()) m_current = nullptr;
}

// Moves to the first instance at or after the position whose object index is
// the target, going on from the object-change list to the activation-change
// list. False at the end.
bool CInstanceIterator::SettleDeferred() {
    // Runs at most twice, once per deferred list. With three object changes and no match the
    // position reaches 3, then restarts at 0 in the activation changes.
    for (;;) {
        const std::vector<CInstance*>* list = DeferredList(m_source == Source::kObjectChanges);
        for (; list != nullptr && m_position < list->size(); ++m_position) {
            CInstance* instance = (*list)[m_position];
            if (instance != nullptr && instance->object_index == m_target) {
                m_current = instance;
                return true;
            }
        }
        if (m_source == Source::kActivationChanges) {
            m_source = Source::kNone;
            return false;
        }
        m_source = Source::kActivationChanges;
        m_position = 0;
    }
}
