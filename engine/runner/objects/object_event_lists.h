// Event object lists: for every event type and subtype the ascending indices
// of the objects whose merged event table has that key, so that a pass
// visits only objects with a handler. Also the collision pair list, walked by
// the collision pass when the instance spatial index is off.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/runner/base/event_numbering.h"

struct CObject;

struct EventObjectList {
    std::vector<int32_t> objects;
    int32_t Count() const { return int32_t(objects.size()); }
};

struct CollisionPair {
    int32_t first_index;
    int32_t second_index;
    CObject* first;
    CObject* second;
    uint8_t active;
};

// The list of (type, subtype); an empty list outside the table.
const EventObjectList& Object_EventList(int32_t type, int32_t subtype);
inline int32_t Object_EventListCount(int32_t type, int32_t subtype) {
    return Object_EventList(type, subtype).Count();
}

extern std::vector<CollisionPair> g_CollisionPairs;

// Rebuilds every list and the pair list: at game start and whenever
// handlers or parents change. Lists cover create, destroy, alarms 0..12,
// steps 0..16, keyboard, key press, key release, mouse, other and gesture
// 0..128, draw 0..77 and pre-create; the lists above those ranges stay
// empty, so a handler for a key code above 128 never runs. Collision lists
// stay empty; trigger and clean-up have none.
void Object_BuildEventLists();
// Frees every list and the pair list.
void Object_FreeEventLists();
