// The plain road of the collision queries: the instances a target names,
// walked in the order that decides which one a query finds first. -3 walks
// the running room's active list (depth order), an object index its list of
// own and descendants' instances, an id the one instance it names (only
// while live). Other targets name nothing.
#pragma once

#include <cstdint>

#include "engine/core/object/instance.h"
#include "engine/core/object/with_iterator.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/runner/objects/object.h"
#include "engine/runner/rooms/room.h"

// Calls visit(instance) for each instance of the target's walk until it
// answers false. With live_only, marked and deactivated instances of the
// room and object walks are skipped; an id names only a live instance.
template <typename Visit> void CollisionQuery_Walk(int32_t target, bool live_only, Visit&& visit) {
    if (target == kTargetAll) {
        InstanceList* list = Room_ActiveList();
        for (CInstance* i = list != nullptr ? list->head : nullptr; i != nullptr; i = i->next) {
            if (live_only && !i->IsEligible()) continue;
            if (!visit(i)) return;
        }
    } else if (target >= kInstanceIdBase) {
        CInstance* i = Instance_FindById(target);
        if (i != nullptr && i->IsEligible()) visit(i);
    } else if (target >= 0) {
        CObject* object = Object_Get(target);
        if (object == nullptr) return;
        for (auto* node = object->all_instances.Head(); node != nullptr; node = node->next) {
            CInstance* i = node->item;
            if (i == nullptr || (live_only && !i->IsEligible())) continue;
            if (!visit(i)) return;
        }
    }
}

// Collects into `found` (when given) or stops at the first instance the
// test accepts; returns that first instance.
template <typename Test>
CInstance* CollisionQuery_Find(int32_t target, bool live_only, std::vector<CInstance*>* found, Test&& test) {
    CInstance* hit = nullptr;
    CollisionQuery_Walk(target, live_only, [&](CInstance* i) {
        if (!test(i)) return true;
        if (found != nullptr) {
            found->push_back(i);
            return true;
        }
        hit = i;
        return false;
    });
    return hit;
}
