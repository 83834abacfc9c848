// The two instance lists that keep the spatial index current, linked through
// nodes embedded in the instances: the moved list (moved_link: entries to
// refresh before the next search) and the collision candidate list
// (collision_link: instances that search the tree in the next collision
// pass). An instance stands in each list at most once.
#pragma once

#include "engine/core/object/instance.h"

class SpatialList {
  public:
    SpatialList() {
        m_head.Reset();
        m_head.owner = nullptr;
    }
    SpatialList(const SpatialList&) = delete;
    SpatialList& operator=(const SpatialList&) = delete;

    // Puts the node first, taking it out of wherever it stood.
    void PushFront(InstanceLink* link) {
        Unlink(link);
        link->list = this;
        link->previous = &m_head;
        link->next = m_head.next;
        m_head.next->previous = link;
        m_head.next = link;
    }

    // Nothing for a node that is in no list.
    static void Unlink(InstanceLink* link) {
        if (!link->IsLinked()) return;
        link->previous->next = link->next;
        link->next->previous = link->previous;
        link->Reset();
    }

    bool IsEmpty() const { return m_head.next == &m_head; }
    InstanceLink* Front() const { return m_head.next; }
    // The node after `link`, or null at the end.
    InstanceLink* After(const InstanceLink* link) const {
        return link->next == &m_head ? nullptr : link->next;
    }
    bool Contains(const InstanceLink* link) const { return link->list == this; }

    void Clear() {
        while (!IsEmpty())
            Unlink(Front());
    }

  private:
    InstanceLink m_head; // sentinel
};

extern SpatialList g_SpatialMoved;
extern SpatialList g_SpatialCandidates;
