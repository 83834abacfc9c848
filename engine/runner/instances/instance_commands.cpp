#include "engine/runner/instances/instance_commands.h"

#include <unordered_set>
#include <vector>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/object/instance.h"
#include "engine/core/object/with_iterator.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/error_report.h"
#include "engine/core/value/rvalue.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/runner/instances/deferred_changes.h"
#include "engine/runner/instances/instance_activation.h"
#include "engine/runner/objects/event_dispatch.h"
#include "engine/runner/objects/object.h"
#include "engine/runner/objects/object_instance_iterator.h"
#include "engine/runner/rooms/room.h"

namespace {

void RunEvent(CInstance* instance, int32_t type) {
    PerformEventOnInstance(instance, instance, type, 0);
}

void Mark(CInstance* instance) {
    instance->instance_flags |= kInstanceMarked;
    ++g_MarkedCount;
}

// A new stamp for a command that runs events while it walks instances:
// instances made by those events carry a later stamp and are passed over,
// so that a destroy event that creates what it destroys cannot keep the
// walk going for ever.
uint64_t BeginWalk() {
    const uint64_t stamp = uint64_t(g_EventPassCounter);
    ++g_EventPassCounter;
    return stamp;
}

bool MadeDuringWalk(const CInstance* instance, uint64_t stamp) {
    return instance->creation_pass > stamp;
}

// The instances of the room's active list whose precise shape covers the
// point, in list order, taken before any event runs.
std::vector<CInstance*> InstancesAtPoint(float x, float y) {
    std::vector<CInstance*> found;
    if (InstanceList* active = Room_ActiveList()) {
        for (CInstance* i = active->head; i != nullptr; i = i->next) {
            if (i->CollisionPoint(x, y, true)) found.push_back(i);
        }
    }
    return found;
}

// Walks the live instances a target names, each once. An instance can stand
// in an object's list and in the step's deferred lists at the same time (or
// in the activation-change list more than once); the repeat check runs only
// while a deferred list holds something, so the usual walk costs nothing
// extra.
template <typename Fn> void ForEachLiveOnce(CInstance* self, CInstance* other, int32_t target, Fn&& fn) {
    const bool may_repeat = !g_DeferredChanges.object.empty() || !g_DeferredChanges.activation.empty();
    std::unordered_set<const CInstance*> seen;
    for (CInstanceIterator it(target, self, other); it.Current() != nullptr; it.Next()) {
        CInstance* instance = it.Current();
        if (!instance->IsEligible()) continue;
        if (may_repeat && !seen.insert(instance).second) continue;
        if (!fn(instance)) return;
    }
}

CInstance* SelfOrOther(CInstance* self, CInstance* other, int32_t target) {
    return target == kTargetSelf ? self : other;
}

} // namespace

// ---- Change -------------------------------------------------------------------------

void Command_ChangeInstance(CInstance* instance, int32_t object_index, bool perform_events) {
    if (!Object_Exists(object_index)) {
        Error_ShowWithCallStack(
            Command_MessageWithNumber("Asking to change into non-existing object: ", object_index).c_str(),
            false);
        return;
    }
    if (instance == nullptr || object_index == instance->object_index) return;
    if (perform_events && (instance->instance_flags & kInstanceDestroyRun) == 0) {
        RunEvent(instance, ev_destroy);
        RunEvent(instance, ev_clean_up);
    }
    instance->ChangeObject(object_index);
    if (perform_events) {
        RunEvent(instance, ev_pre_create);
        RunEvent(instance, ev_create);
    }
}

void Command_ChangeAtPosition(float x, float y, int32_t object_index, bool perform_events) {
    if (!Object_Exists(object_index)) {
        Error_ShowWithCallStack(
            Command_MessageWithNumber("Asking to change into non-existing object: ", object_index).c_str(),
            false);
        return;
    }
    for (CInstance* instance : InstancesAtPoint(x, y))
        Command_ChangeInstance(instance, object_index, perform_events);
}

// ---- Destruction ----------------------------------------------------------------------

void Command_DestroyInstance(CInstance* instance) {
    if (instance == nullptr || (instance->instance_flags & kInstanceDestroyRun) != 0) return;
    instance->instance_flags |= kInstanceDestroyRun;
    RunEvent(instance, ev_destroy);
    RunEvent(instance, ev_clean_up);
    Mark(instance);
    if (instance->IsDeactivated()) {
        Instance_MarkDeactivatedCacheStale();
    } else {
        Instance_MarkActiveCacheStale();
    }
}

void Command_DestroyAtPosition(float x, float y) {
    for (CInstance* instance : InstancesAtPoint(x, y))
        Command_DestroyInstance(instance);
}

void Instance_DestroyMatching(CInstance* self, CInstance* other, int32_t target, bool execute_event) {
    const uint64_t stamp = BeginWalk();
    for (CInstanceIterator it(target, self, other); it.Current() != nullptr; it.Next()) {
        CInstance* instance = it.Current();
        // A repeat of an instance met earlier is marked by now and skipped.
        if (!instance->IsEligible() || MadeDuringWalk(instance, stamp)) continue;
        if (execute_event) {
            Command_DestroyInstance(instance);
        } else {
            RunEvent(instance, ev_clean_up);
            Mark(instance);
            // The marked instance leaves the room at the next removal: no
            // cache may keep it.
            Instance_MarkCachesStale();
        }
    }
}

void Instance_Destroy(CInstance* self, CInstance* other, int32_t argc, RValue** args) {
    CInstance* s = Instance_From(self);
    CInstance* o = Instance_From(other);
    int32_t target = kTargetSelf;
    bool execute = true;
    if (argc >= 1 && args != nullptr && args[0] != nullptr) target = Instance_TargetArgument(args[0], 0);
    if (argc >= 2 && args != nullptr && args[1] != nullptr) execute = QbGetBool(args[1], 0);
    Instance_DestroyMatching(s, o, target, execute);
}

// ---- Counting and finding ------------------------------------------------------------------

int32_t Command_InstanceCount(int32_t target) {
    if (target == kTargetAll) {
        int32_t n = 0;
        if (InstanceList* active = Room_ActiveList()) {
            for (const CInstance* i = active->head; i != nullptr; i = i->next)
                n += i->IsEligible() ? 1 : 0;
        }
        return n;
    }
    if (target >= kInstanceIdBase) {
        const CInstance* instance = Instance_FindById(target);
        return instance != nullptr && instance->IsEligible() ? 1 : 0;
    }
    if (target < 0 || !Object_Exists(target)) return 0;
    int32_t n = 0;
    ForEachLiveOnce(nullptr, nullptr, target, [&](CInstance*) {
        ++n;
        return true;
    });
    return n;
}

bool Instance_ExistsObject(CInstance* self, CInstance* other, int32_t target) {
    bool found = false;
    ForEachLiveOnce(self, other, target, [&](CInstance*) {
        found = true;
        return false;
    });
    return found;
}

bool Instance_Exists(CInstance* self, CInstance* other, int32_t target) {
    if (target == kTargetSelf || target == kTargetOther) {
        const CInstance* instance = Instance_From(SelfOrOther(self, other, target));
        return instance != nullptr && instance->IsEligible();
    }
    return Command_InstanceCount(target) != 0;
}

CInstance* Instance_Find(CInstance* self, CInstance* other, int32_t target, int32_t n) {
    if (n < 0) return nullptr;
    CInstance* found = nullptr;
    int32_t count = 0;
    ForEachLiveOnce(self, other, target, [&](CInstance* instance) {
        if (count++ < n) return true;
        found = instance;
        return false;
    });
    return found;
}

int32_t Instance_TargetArgument(const RValue* args, int n) {
    const RValue& value = args[n];
    if (value.Kind() == VALUE_OBJECT) {
        if (const CInstance* instance = Instance_From(value.obj)) return instance->id;
    }
    return QbGetInt32(args, n);
}

std::string Command_MessageWithNumber(const char* text, int32_t n) {
    return std::string(text != nullptr ? text : "") + std::to_string(n);
}
