/*
 * Reads and writes variables of instances, the global object and the scope chain by numeric id. A
 * target number is first resolved to instances: all, an object index below kInstanceIdBase, or an
 * instance id from there up; reads take the first match, writes visit the matches in turn. Ids
 * below kBuiltinVariableIdLimit go to the builtin table, ids from kVariableIdBase up become slots.
 * Variable_GetFromTarget and Variable_SetOnTarget choose among these paths. Globals also need a
 * step from the game's numbering to the global object's own slots.
 */
#include "engine/core/object/variable_access.h"

#include "engine/core/builtins/builtin_variables.h"
#include "engine/core/builtins/builtins.h"
#include "engine/core/object/instance.h"
#include "engine/core/object/runtime_services.h"
#include "engine/core/object/script.h"
#include "engine/core/object/script_ref.h"
#include "engine/core/object/variables.h"
#include "engine/core/object/with_iterator.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/qb_error.h"
#include "engine/core/value/value_array.h"
#include "engine/core/value/value_stream.h"

// Tells Variable_ReportGetError that a failed read had no instance, as opposed to an instance
// without the variable. Variable_GetValue clears it at its start.
bool g_VariableNoInstance = false;

namespace {

// ---- Instances a target names ------------------------------------------------

CInstance* FirstEligibleActive() {
    if (InstanceList* active = Instance_RunningRoomActiveList()) {
        for (CInstance* i = active->head; i != nullptr; i = i->next) {
            if (i->IsEligible()) return i;
        }
    }
    return nullptr;
}

SLinkedList<CInstance>* ObjectInstances(CObject* object) {
    return object != nullptr && g_InstanceHooks.object_instances ? g_InstanceHooks.object_instances(object)
                                                                 : nullptr;
}

// How instances of the current pass are matched against an object index.
enum class PassMatch { kObjectOrDescendant, kExactIndex };

bool PassMatches(const CInstance* i, CObject* object, int32_t object_index, PassMatch match) {
    if (i == nullptr || !i->IsEligible()) return false;
    // An exact match compares the index only, so it works without an object; the other mode
    // accepts descendants.
    return match == PassMatch::kExactIndex ? i->object_index == object_index
                                           : Object_IsSelfOrDescendant(i->object, object);
}

CInstance* FirstInPass(const std::vector<CInstance*>& pass, CObject* object, int32_t index, PassMatch match) {
    for (CInstance* i : pass) {
        if (PassMatches(i, object, index, match)) return i;
    }
    return nullptr;
}

// The first eligible instance of an object index: its own-and-descendants
// list, then the instances created and re-activated during this pass.
CInstance* FirstOfObject(int32_t object_index, PassMatch match) {
    CObject* object = Object_FindByIndex(object_index);
    if (SLinkedList<CInstance>* list = ObjectInstances(object)) {
        for (auto* node = list->Head(); node != nullptr; node = node->next) {
            // Items of this list are not compared with the index, so an instance of a descendant
            // is accepted under either match mode.
            if (node->item != nullptr && node->item->IsEligible()) return node->item;
        }
    }
    // Without an object there is no ancestry to compare, while an exact index can still match in
    // the pass vectors.
    if (match == PassMatch::kObjectOrDescendant && object == nullptr) return nullptr;
    if (CInstance* i = FirstInPass(g_InstancesCreatedThisPass, object, object_index, match)) return i;
    return FirstInPass(g_InstancesReactivatedThisPass, object, object_index, match);
}

// Calls fn on every eligible instance of an object index: its list, the
// instances created during the pass and, when asked, those re-activated.
template <typename Fn>
void ForEachOfObject(CObject* object, int32_t object_index, PassMatch match, bool reactivated, Fn&& fn) {
    if (SLinkedList<CInstance>* list = ObjectInstances(object)) {
        for (auto* node = list->Head(); node != nullptr;) {
            auto* next = node->next; // a setter may relink the instance
            if (node->item != nullptr && node->item->IsEligible()) fn(node->item);
            node = next;
        }
    }
    if (match == PassMatch::kObjectOrDescendant && object == nullptr) return;
    // Indexed instead of iterated: fn may create instances, and growth of the vector would
    // invalidate iterators. The size is read each round, so instances added meanwhile are visited
    // too.
    for (size_t k = 0; k < g_InstancesCreatedThisPass.size(); ++k) {
        if (PassMatches(g_InstancesCreatedThisPass[k], object, object_index, match))
            fn(g_InstancesCreatedThisPass[k]);
    }
    if (!reactivated) return;
    for (size_t k = 0; k < g_InstancesReactivatedThisPass.size(); ++k) {
        if (PassMatches(g_InstancesReactivatedThisPass[k], object, object_index, match))
            fn(g_InstancesReactivatedThisPass[k]);
    }
}

template <typename Fn> void ForEachActive(Fn&& fn) {
    if (InstanceList* active = Instance_RunningRoomActiveList()) {
        for (CInstance* i = active->head; i != nullptr;) {
            // Read first, because fn may unlink i from the active list.
            CInstance* next = i->next;
            if (i->IsEligible()) fn(i);
            i = next;
        }
    }
}

// ---- Slots -------------------------------------------------------------------

// The slot array element when the object has one and the slot lies in it.
RValue* ArraySlot(QbObjectBase* object, int32_t slot) {
    // The unsigned comparison rejects negatives as well: slot -1 becomes 4294967295, which is
    // above any slot count.
    return object->slots != nullptr && uint32_t(slot) < uint32_t(object->slot_count) ? &object->slots[slot]
                                                                                     : nullptr;
}

// An object whose code names no variable has no slot array (slot count 0);
// variables made at run time by name still live in its slot map.
bool HoldsVariables(const QbObjectBase* object) {
    return object->slot_count != 0 || object->slot_map != nullptr;
}

RValue* ExistingSlot(QbObjectBase* object, int32_t slot) {
    // The array is tried first; the result is null when FindSlot has nothing either, so callers
    // must test it. WritableSlot is used without such a test.
    if (RValue* cell = ArraySlot(object, slot)) return cell;
    return object->FindSlot(slot);
}

RValue* WritableSlot(QbObjectBase* object, int32_t slot) {
    if (RValue* cell = ArraySlot(object, slot)) return cell;
    return object->GetOrCreateSlot(slot);
}

bool ReadSlot(QbObjectBase* object, int32_t slot, int32_t index, RValue* result) {
    if (slot < 0) return false;
    // Takes the writable lookup, unlike Variable_GetValue_Direct, which uses ExistingSlot and
    // fails on a missing slot.
    return Array_GetValue(result, WritableSlot(object, slot), index);
}

void WriteSlot(QbObjectBase* object, int32_t slot, int32_t index, const RValue* value) {
    if (slot < 0) return;
    // Held from before the lookup until after the store, so that the object stays rooted while its
    // slot may be created and filled.
    RootStackScope holder(object);
    Array_SetValue(WritableSlot(object, slot), value, index);
}

bool IsAccessor(const RValue* value) {
    // Both kinds can carry an accessor, so the object's own kind decides; obj is tested before it
    // is read.
    const uint32_t kind = value->Kind();
    return (kind == VALUE_OBJECT || kind == VALUE_ACCESSOR) && value->obj != nullptr &&
           value->obj->object_kind == kObjectKindAccessor;
}

// Keeps the owner token of an array value while the property bits change.
void SetPropertyFlags(RValue* cell, uint32_t property_flags) {
    cell->flags = (cell->flags & RVALUE_OWNER_MASK) | (property_flags & ~RVALUE_OWNER_MASK);
}

std::string ObjectNameOrNull(int32_t object_index) {
    return Object_FindByIndex(object_index) != nullptr ? Runner_ObjectName(object_index)
                                                       : std::string("(null)");
}

} // namespace

// ---- Names -------------------------------------------------------------------

std::string Variable_TargetObjectName(int32_t target) {
    if (target == kTargetAll) {
        if (CInstance* i = FirstEligibleActive()) return Runner_ObjectName(i->object_index);
        g_VariableNoInstance = true;
    } else if (target >= kInstanceIdBase) {
        if (CInstance* i = Instance_FindById(target)) return Runner_ObjectName(i->object_index);
    } else if (target >= 0 && Object_FindByIndex(target) != nullptr) {
        return Runner_ObjectName(target);
    }
    return "<unknown_object>";
}

// ---- One object --------------------------------------------------------------

bool Variable_GetValue_Direct(QbObjectBase* object, int32_t id, int32_t index, RValue* result) {
    // Cleared before any check, so the early false returns below leave an unset value and nothing
    // of the old one.
    RValue_Free(result);
    RValue_SetUnset(result);
    if (object == nullptr) return false;
    if (id < kBuiltinVariableIdLimit) {
        const BuiltinVariableEntry* row = Variable_BuiltIn_Entry(id);
        if (row == nullptr || row->getter == nullptr) return false;
        return row->getter(Instance_AsSelf(object), index, result);
    }
    if (!HoldsVariables(object)) return false;
    const int32_t slot = id - kVariableIdBase;
    // Catches ids that are past the builtin range but below kVariableIdBase.
    if (slot < 0) return false;
    RValue* cell = ExistingSlot(object, slot);
    if (cell == nullptr) return false;
    return Array_GetValue(result, cell, index);
}

bool Variable_SetValue_Direct(QbObjectBase* object, int32_t id, int32_t index, const RValue* value) {
    if (object == nullptr) return false;
    if (id < kBuiltinVariableIdLimit) {
        const BuiltinVariableEntry* row = Variable_BuiltIn_Entry(id);
        // A read-only builtin refuses the write here; a writable row must carry a setter, as it is
        // called without a null test.
        if (row == nullptr || !row->writable) return false;
        return row->setter(Instance_AsSelf(object), index, value);
    }
    if (object->slot_count == 0) return true;
    const int32_t slot = id - kVariableIdBase;
    if (slot < 0) return false;
    WriteSlot(object, slot, index, value);
    return true;
}

// ---- Targets -------------------------------------------------------------------

bool Variable_GetValue(int32_t target, int32_t id, int32_t index, RValue* result) {
    // Cleared so that a flag from an earlier call is not mistaken for this one's outcome.
    g_VariableNoInstance = false;
    CInstance* found = nullptr;
    if (target == kTargetAll) {
        found = FirstEligibleActive();
    } else if (target < 0) {
        found = nullptr;
    } else if (target >= kInstanceIdBase) {
        found = Instance_FindById(target);
        if (found != nullptr && found->IsMarked()) found = nullptr; // deactivated still counts
    } else {
        found = FirstOfObject(target, PassMatch::kObjectOrDescendant);
    }
    if (found == nullptr) {
        g_VariableNoInstance = true;
        return false;
    }
    return Variable_GetValue_Direct(found, id, index, result);
}

bool Variable_ReportGetError(int32_t target, int32_t id, int32_t index, RValue* result) {
    if (Variable_GetValue(target, id, index, result)) return true;
    // The tests go from the most exact cause to the least: a bad array index, then a target
    // without an instance, and last a variable that could not be read for another reason.
    if (g_ArrayIndexError.flag) {
        QbError("Variable Index [%d,%d] out of range [%d,%d] - %d.%d(%d,%d)", g_ArrayIndexError.row,
                g_ArrayIndexError.column, g_ArrayIndexError.row_count, g_ArrayIndexError.row_length, target,
                id, id, index);
    } else if (g_VariableNoInstance) {
        QbError("Unable to find any instance for object index '%d' name '%s'", target,
                Runner_ObjectName(target).c_str());
    } else {
        QbError("Variable Get %d (%d, %d)", target, id, index);
    }
    return false;
}

bool Variable_SetValue(int32_t target, int32_t id, int32_t index, const RValue* value) {
    // With several instances the result is that of the last write: if the third of three refuses,
    // the answer is false.
    bool result = false;
    // Separates no instance found, which is reported, from a refused write, which only shows in
    // the result.
    bool wrote = false;
    auto write = [&](CInstance* i) {
        result = Variable_SetValue_Direct(i, id, index, value);
        wrote = true;
    };
    if (target == kTargetAll) {
        ForEachActive(write);
        if (!wrote) QbError("Unable to find any instance for object index '%d'", target);
    } else if (target < 0) {
        return false;
    } else if (target < kInstanceIdBase) {
        CObject* object = Object_FindByIndex(target);
        ForEachOfObject(object, target, PassMatch::kObjectOrDescendant, true, write);
        if (!wrote)
            QbError("Unable to find any instance for object index '%d' name '%s'", target,
                    ObjectNameOrNull(target).c_str());
    } else {
        CInstance* i = Instance_FindById(target);
        if (i == nullptr || i->IsMarked()) {
            QbError("Unable to find any instance for object index '%d'", target);
        } else {
            write(i);
        }
    }
    return result;
}

bool Variable_GetInstanceSlot(int32_t target, int32_t slot, int32_t index, RValue* result) {
    CInstance* found = nullptr;
    if (target == kTargetAll) {
        found = FirstEligibleActive();
    } else if (target < 0) {
        return false;
    } else if (target >= kInstanceIdBase) {
        found = Instance_FindById(target);
        if (found != nullptr && found->IsMarked()) found = nullptr;
    } else {
        // Differs from Variable_GetValue: the pass vectors are matched by exact index, so a new
        // instance of a descendant is not found there.
        found = FirstOfObject(target, PassMatch::kExactIndex);
    }
    // Nothing is reported, and result is untouched when no instance is found;
    // Variable_GetFromTarget relies on that for its default of 0.
    return found != nullptr && ReadSlot(found, slot, index, result);
}

bool Variable_SetInstanceSlot(int32_t target, int32_t slot, int32_t index, const RValue* value) {
    auto write = [&](CInstance* i) { WriteSlot(i, slot, index, value); };
    if (target == kTargetAll) {
        ForEachActive(write);
    } else if (target < 0) {
        return false;
    } else if (target >= kInstanceIdBase) {
        CInstance* i = Instance_FindById(target);
        if (i != nullptr && !i->IsMarked()) write(i);
    } else {
        ForEachOfObject(Object_FindByIndex(target), target, PassMatch::kExactIndex, false, write);
    }
    // True says only that the form of the target was accepted; it is returned even if no instance
    // was written.
    return true;
}

// ---- Globals -----------------------------------------------------------------

namespace {

// Reads the global object's cell `slot`. A never-set cell whose name (in the
// global object's own numbering) is a builtin function reads as a function
// object bound to that builtin.
bool ReadGlobalCell(int32_t slot, const char* name, int32_t index, RValue* result) {
    QbObjectBase* global = g_GlobalObject;
    if (global == nullptr || !HoldsVariables(global) || slot < 0) return false;
    ReadSlot(global, slot, index, result);
    if (result->Kind() == VALUE_UNSET) {
        int32_t function_id = -1;
        // Accepts ids from 0 up to the script base: script 5 has id 100005, so its name leaves the
        // value unset.
        if (Code_Function_Find(name, &function_id) && function_id >= 0 &&
            function_id < kFunctionIdScriptBase) {
            const char* builtin_name = nullptr;
            BuiltinFunction function = nullptr;
            int32_t argument_count = 0;
            Code_Function_GetInfo(function_id, &builtin_name, &function, &argument_count);
            // The object goes into result and not into the cell, so the cell stays unset and a
            // later read makes a new object.
            Object_NewScriptRef(result);
            // Null when the object could not be made; result then holds an object value without a
            // payload.
            if (auto* ref = static_cast<CScriptRef*>(result->obj)) {
                ref->native_function = function;
                ref->builtin_id = function_id;
            }
        }
    }
    return true;
}

bool WriteGlobalCell(int32_t slot, int32_t index, const RValue* value) {
    QbObjectBase* global = g_GlobalObject;
    if (global == nullptr || slot < 0) return false;
    RootStackScope holder(global);
    RValue* cell = WritableSlot(global, slot);
    // Flags and kind are both taken before the store, which may overwrite them.
    const uint32_t remembered = cell->flags & ~RVALUE_OWNER_MASK;
    const bool was_unset = cell->Kind() == VALUE_UNSET;
    Array_SetValue(cell, value, index);
    // A first write grants all property flags; later writes keep what the cell had, so a cleared
    // configurable bit stays cleared.
    SetPropertyFlags(cell, was_unset ? kPropertyFlagsAll : remembered);
    return true;
}

} // namespace

bool Variable_GetValue_Global(int32_t id, int32_t index, RValue* result) {
    if (id < kVariableIdBase) return false;
    // The id counts in the game's own global numbering; Variable_GlobalObjectSlot turns it into
    // the slot the global object uses. The name is passed for the builtin fallback.
    return ReadGlobalCell(Variable_GlobalObjectSlot(id - kVariableIdBase),
                          Variable_NameFromId(nullptr, kTargetGlobal, id), index, result);
}

bool Variable_SetValue_Global(int32_t id, int32_t index, const RValue* value) {
    return WriteGlobalCell(Variable_GlobalObjectSlot(id - kVariableIdBase), index, value);
}

bool Variable_GetValue_GlobalNamed(const char* name, int32_t index, RValue* result) {
    if (g_GlobalObject == nullptr) return false;
    // A name whose slot comes back negative fails before the builtin fallback is tried.
    return ReadGlobalCell(Variable_FindSlot(g_GlobalObject, name), name, index, result);
}

bool Variable_SetValue_GlobalNamed(const char* name, int32_t index, const RValue* value) {
    if (g_GlobalObject == nullptr) return false;
    return WriteGlobalCell(Variable_SlotFromName(g_GlobalObject, name), index, value);
}

// ---- The global scope chain --------------------------------------------------

namespace {

// A scope's set cell for a slot, or null.
RValue* SetCellOf(QbObjectBase* scope, int32_t slot) {
    if (scope->slot_count == 0) return nullptr;
    RValue* cell = ExistingSlot(scope, slot);
    // An unset cell counts as absent, which lets the search go on to the enclosing scope and makes
    // a deleted variable disappear.
    return cell != nullptr && cell->Kind() != VALUE_UNSET ? cell : nullptr;
}

// Scope chains are short; the bound only stops a damaged, cyclic one.
template <typename Fn> QbObjectBase* FindScope(Fn&& has) {
    int32_t steps = 0;
    for (QbObjectBase* scope = g_GlobalObject; scope != nullptr && steps < 100000;
         scope = scope->enclosing_scope, ++steps) {
        if (has(scope)) return scope;
    }
    return nullptr;
}

} // namespace

bool Variable_Scope_GetValue(int32_t id, int32_t index, RValue* result) {
    RValue_Free(result);
    RValue_SetUnset(result);
    const int32_t slot = id - kVariableIdBase;
    if (slot < 0) return false;
    QbObjectBase* scope = FindScope([&](QbObjectBase* s) {
        RValue* cell = SetCellOf(s, slot);
        if (cell == nullptr) return false;
        // An accessor's value comes from its getter, and index plays no part.
        if (IsAccessor(cell) && g_ObjectModelHooks.call_getter) {
            g_ObjectModelHooks.call_getter(s, cell->obj, result);
        } else {
            Array_GetValue(result, cell, index);
        }
        // A getter that yields unset does not end the search; the next scope outward is tried.
        return result->Kind() != VALUE_UNSET;
    });
    return scope != nullptr;
}

bool Variable_Scope_SetValue(int32_t id, int32_t index, const RValue* value) {
    const int32_t slot = id - kVariableIdBase;
    if (slot < 0) return false;
    QbObjectBase* scope = FindScope([&](QbObjectBase* s) { return SetCellOf(s, slot) != nullptr; });
    // A name that no scope holds is assigned on the global object, where the chain starts.
    if (scope == nullptr) scope = g_GlobalObject;
    if (scope == nullptr) return false;
    RValue* cell = WritableSlot(scope, slot);
    // The setter gets the value and the cell keeps its accessor. Without a setter hook the write
    // is dropped and still reported as done.
    if (IsAccessor(cell)) {
        if (g_ObjectModelHooks.call_setter) {
            RValue copy(*value);
            g_ObjectModelHooks.call_setter(scope, cell->obj, &copy);
            RValue_Free(&copy);
        }
        return true;
    }
    RootStackScope holder(scope);
    const uint32_t remembered = cell->flags & ~RVALUE_OWNER_MASK;
    const bool was_unset = cell->Kind() == VALUE_UNSET;
    Array_SetValue(cell, value, index);
    SetPropertyFlags(cell, was_unset ? kPropertyFlagsAll : remembered);
    return true;
}

bool Variable_Scope_Delete(int32_t id, int32_t index) {
    const int32_t slot = id - kVariableIdBase;
    if (slot < 0) return true;
    QbObjectBase* scope = FindScope([&](QbObjectBase* s) { return SetCellOf(s, slot) != nullptr; });
    // Deleting what does not exist succeeds; a cell without the configurable bit answers false
    // instead.
    if (scope == nullptr) return true;
    RValue* cell = SetCellOf(scope, slot);
    if ((cell->flags & RVALUE_FLAG_CONFIGURABLE) == 0) return false;
    RootStackScope holder(scope);
    RValue unset;
    RValue_SetUnset(&unset);
    // Deletion stores unset instead of removing the slot. Once the cell is unset, SetCellOf no
    // longer finds it, and a later write that reaches it starts again with all property flags.
    Array_SetValue(cell, &unset, index);
    return true;
}

// ---- Save form of the globals ------------------------------------------------

void Variable_Global_Serialise(ValueStreamWriter* out) {
    // The layout is the value count, that many values, the flag count and that many flags;
    // Variable_Global_ReadSaved must read in the same order.
    const int32_t count = g_VariableGlobalCount;
    out->WriteS32(count);
    for (int32_t n = 0; n < count; ++n) {
        const int32_t slot = Variable_GlobalObjectSlot(n);
        const RValue* cell =
            g_GlobalObject != nullptr && slot >= 0 ? ExistingSlot(g_GlobalObject, slot) : nullptr;
        // A global without a cell is written as unset, so value n in the stream belongs to global
        // n.
        RValue unset;
        RValue_SetUnset(&unset);
        RValue_Serialise(cell != nullptr ? cell : &unset, out);
    }
    const int32_t flags = Variable_Global_FlagCount();
    out->WriteS32(flags);
    for (int32_t n = 0; n < flags; ++n)
        out->WriteS32(Variable_Global_GetFlag(kVariableIdBase + n));
}

bool Variable_Global_ReadSaved(ValueStreamReader* in, GlobalSaveImage* image) {
    int32_t count = 0;
    // Reads into image only, so a failure part-way leaves the globals as they were.
    if (!in->ReadS32(&count)) return false;
    // Kept apart from the return value, so that Variable_Global_Deserialise can tell a changed
    // format from other failures.
    image->count_matches = count == g_VariableGlobalCount;
    if (!image->count_matches || g_GlobalObject == nullptr) return false;
    image->values.clear();
    image->values.resize(size_t(count));
    for (OwnedValue& value : image->values)
        if (!RValue_Deserialise(&value.Value(), in)) return false;
    int32_t flags = 0;
    if (!in->ReadS32(&flags)) return false;
    // Each flag takes 4 bytes, so 40 remaining bytes allow at most 10; a larger count is refused
    // before the vector grows.
    if (flags < 0 || uint64_t(flags) > in->Remaining() / 4) return false;
    image->flags.assign(size_t(flags), 0);
    for (int32_t& flag : image->flags)
        if (!in->ReadS32(&flag)) return false;
    return true;
}

void Variable_Global_ApplySaved(GlobalSaveImage* image) {
    if (g_GlobalObject == nullptr) return;
    RootStackScope holder(g_GlobalObject);
    for (size_t n = 0; n < image->values.size(); ++n) {
        // Position n in the save is the game's global number and must first be mapped to the
        // global object's slot.
        const int32_t slot = Variable_GlobalObjectSlot(int32_t(n));
        if (slot >= 0) *WritableSlot(g_GlobalObject, slot) = image->values[n].Value();
    }
    // Sized before the loop, so that the ids set below have their place.
    Variable_Global_ResizeFlags(int32_t(image->flags.size()));
    for (size_t n = 0; n < image->flags.size(); ++n)
        Variable_Global_SetFlag(kVariableIdBase + int32_t(n), image->flags[n] != 0);
}

bool Variable_Global_Deserialise(ValueStreamReader* in) {
    GlobalSaveImage image;
    if (!Variable_Global_ReadSaved(in, &image)) {
        if (!image.count_matches) QbError("Save game format has changed");
        return false;
    }
    // Reached only after the values and flags were read in full, so a failed load does not leave
    // the globals half replaced.
    Variable_Global_ApplySaved(&image);
    return true;
}

// ---- object.variable ---------------------------------------------------------

namespace {

QbObjectBase* DirectTarget(CInstance* self, CInstance* other, int32_t target) {
    switch (target) {
    case kTargetSelf:
        return self;
    case kTargetOther:
        return other;
    case kTargetGlobal:
        return g_GlobalObject;
    default:
        return nullptr;
    }
}

bool IsDirectTarget(int32_t target) {
    return target == kTargetSelf || target == kTargetOther || target == kTargetGlobal;
}

} // namespace

void Variable_GetFromTarget(CInstance* self, CInstance* other, int32_t target, int32_t id, int32_t index,
                            RValue* result) {
    if (IsDirectTarget(target)) {
        if (target == kTargetGlobal && id >= kVariableIdBase) {
            // ReadGlobalCell can fail without touching result, so the old value is released here
            // first.
            RValue_Free(result);
            RValue_SetUnset(result);
            Variable_GetValue_Global(id, index, result);
        } else {
            Variable_GetValue_Direct(DirectTarget(self, other, target), id, index, result);
        }
        return;
    }
    if (id < kBuiltinVariableIdLimit) {
        // Builtin ids take the path that reports a missing instance; slot reads further down stay
        // silent.
        Variable_ReportGetError(target, id, index, result);
        return;
    }
    // The default for a target without an instance: the read below then leaves it alone, and the
    // script sees 0 and no error.
    RValue_SetReal(result, 0.0);
    Variable_GetInstanceSlot(target, id - kVariableIdBase, index, result);
}

void Variable_SetOnTarget(CInstance* self, CInstance* other, int32_t target, int32_t id, int32_t index,
                          const RValue* value) {
    if (IsDirectTarget(target)) {
        // Global ids need the mapping to the global object's own slots, which
        // Variable_SetValue_Direct does not do.
        if (target == kTargetGlobal && id >= kVariableIdBase) {
            Variable_SetValue_Global(id, index, value);
        } else {
            Variable_SetValue_Direct(DirectTarget(self, other, target), id, index, value);
        }
        return;
    }
    if (id < kBuiltinVariableIdLimit) {
        Variable_SetValue(target, id, index, value);
        return;
    }
    // The id is reduced to a slot here: kVariableIdBase + 7 becomes slot 7.
    Variable_SetInstanceSlot(target, id - kVariableIdBase, index, value);
}
