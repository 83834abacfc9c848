// Instructions that move values between the stack and named storage: push,
// pushv, push.l, push.g, push.b, push.i, pop and popv, and the pre-resolved
// store into a local variable.
#include <cstring>
#include <string>

#include "engine/core/builtins/builtin_variables.h"
#include "engine/core/object/instance.h"
#include "engine/core/object/object_base.h"
#include "engine/core/object/script.h"
#include "engine/core/object/variable_access.h"
#include "engine/core/object/variables.h"
#include "engine/core/object/with_iterator.h"
#include "engine/core/subsystem_hooks/debugger_hooks.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/subsystem_hooks/script_runtime_hooks.h"
#include "engine/core/value/value_array.h"
#include "engine/core/value/value_convert.h"
#include "engine/core/value/x86_arith.h"
#include "engine/core/vm/vm_execute.h"
#include "engine/core/vm/vm_handlers.h"
#include "engine/core/vm/vm_values.h"

namespace {

// Instance selectors of variable instructions beyond the targets of
// with_iterator.h and the scopes of variables.h.
constexpr int32_t kSelectLocalOrSelf = -8;
// Two values lie on the stack for this selector, the container on top and its key beneath; reads
// and stores both take them through PopHeldValues.
constexpr int32_t kSelectContainer = -10;
// The id is no variable id here: bits 7-0 give the argument index and bits 15-8 the number of
// scopes to go out.
constexpr int32_t kSelectArgument = -13;
// A push with this selector reads nothing and yields an unset value; Pop has no case for it, so a
// store ends in its default branch and fails.
constexpr int32_t kSelectNothing = -14;

// The decoded form of one reference. The defaults are what an instruction without an operand
// keeps, apart from the selector, which DecodeReference takes from the word in either case.
struct VariableRef {
    int32_t id = -1;
    int32_t selector = 0;
    int32_t index = ARRAY_INDEX_NONE;
    // Only Pop acts on this: it masks RVALUE_FLAG_CONFIGURABLE out of the value it is about to
    // store.
    bool clear_configurable = false;
    // Negative for an id below kVariableIdBase, so code that indexes with it must first rule out
    // negative slots, as ExistingCell does.
    int32_t Slot() const { return id - kVariableIdBase; }
};

// Decodes the reference and pops its parts: the array index (when present),
// then the instance number (when not inline).
uint8_t* DecodeReference(uint32_t word, const uint32_t* operand, uint8_t* sp, VariableRef* r) {
    // The word's own immediate is the selector unless a popped instance number replaces it below.
    // With the operand flag clear it is the only field that gets set, and nothing is popped.
    r->selector = VM_Immediate(word);
    if ((word & kVMOperandFlag) == 0) return sp;
    const uint32_t ref = VM_Load<uint32_t>(reinterpret_cast<const uint8_t*>(operand));
    r->id = static_cast<int32_t>(ref & kVMRefIdMask);
    r->clear_configurable = (ref & kVMRefClearConfigurable) != 0;
    // The stack grows towards lower addresses, so popping adds to sp. The index lies above the
    // instance number and must be taken first; swapping these two blocks would read each as the
    // other.
    if ((ref & kVMRefNoIndex) == 0) {
        r->index = VM_Load<int32_t>(sp);
        sp += 4;
    }
    if ((ref & kVMRefSelectorInline) == 0) {
        r->selector = VM_Load<int32_t>(sp);
        sp += 4;
    }
    // Applies to an inline selector and a popped one alike: a selector of 3 becomes
    // kInstanceIdBase + 3.
    if ((ref & kVMRefRelativeToIds) != 0) r->selector += kInstanceIdBase;
    return sp;
}

// The values below the reference's parts: the object value of selector -9,
// the container and key of -10 (their references move to the outputs).
// Null, after the error, when the stack holds fewer than those and the
// `beyond` bytes the instruction takes after them.
uint8_t* PopHeldValues(uint32_t word, const VariableRef& r, uint8_t* sp, VMFrame* f, int64_t beyond,
                       RValue* held, RValue* key) {
    // Zero for the other selectors, which also turns off the depth check below. For a store
    // through selector -10 of a full value, `beyond` is one more value, so three must be present.
    const int64_t bytes = r.selector == kScopeObjectValue  ? kVMValueSize
                          : r.selector == kSelectContainer ? 2 * kVMValueSize
                                                           : 0;
    // The check comes before the first load, so on failure both outputs still own nothing and the
    // caller has only its own value to release.
    if (bytes != 0 && !VM_Holds(f, sp, bytes + beyond, word)) return nullptr;
    if (r.selector == kScopeObjectValue) {
        // The bytes are moved without touching a reference count: the stack's reference now
        // belongs to `held`, and whoever called must free it. The output has to be a fresh value,
        // since what it held before is not released.
        VM_StoreValue(reinterpret_cast<uint8_t*>(held), VM_LoadValue(sp));
        return sp + kVMValueSize;
    }
    if (r.selector == kSelectContainer) {
        VM_StoreValue(reinterpret_cast<uint8_t*>(held), VM_LoadValue(sp));
        VM_StoreValue(reinterpret_cast<uint8_t*>(key), VM_LoadValue(sp + kVMValueSize));
        return sp + 2 * kVMValueSize;
    }
    return sp;
}

// Keeps a null entry on the holder stack for a scope while the collector is
// on, so that values copied meanwhile have no holder for the write barrier.
class NullHolderScope {
  public:
    // The collector state at entry is remembered, so the destructor pops exactly when the
    // constructor pushed, even if g_GCEnabled changes in between.
    NullHolderScope() : m_pushed(g_GCEnabled) {
        if (m_pushed) RootStack_Push(nullptr);
    }
    ~NullHolderScope() {
        if (m_pushed) RootStack_Pop();
    }
    // A copy would pop the same holder entry a second time.
    NullHolderScope(const NullHolderScope&) = delete;
    NullHolderScope& operator=(const NullHolderScope&) = delete;

  private:
    bool m_pushed;
};

// Looks a slot up without creating it: first in the dense slot array, then in the slot map for
// slots beyond slot_count or objects without an array. Null means the object has no cell there,
// which callers treat differently from a cell that is unset.
RValue* ExistingCell(QbObjectBase* object, int32_t slot) {
    if (slot < 0) return nullptr;
    if (object->slots != nullptr && slot < object->slot_count) return &object->slots[slot];
    return object->slot_map != nullptr ? object->slot_map->FindCell(slot) : nullptr;
}

// An accessor may be stored under either value kind, so the object's own kind decides. The null
// test has to come before that read.
bool IsAccessor(const RValue* value) {
    const uint32_t kind = value->Kind();
    return (kind == VALUE_OBJECT || kind == VALUE_ACCESSOR) && value->obj != nullptr &&
           value->obj->object_kind == kObjectKindAccessor;
}

// The name scope of a selector for Variable_NameFromId.
int32_t NameScope(int32_t selector, int32_t id) {
    // Selectors without a case of their own, such as an instance id, -9 or -10, are named in the
    // self scope.
    switch (selector) {
    case kTargetGlobal:
    case kTargetLocal:
    case kScopeEnclosingLocal:
        return selector;
    // Named as a local even when PushVariable ended up taking the value from self.
    case kSelectLocalOrSelf:
        return kTargetLocal;
    // Uses the same flag test as the read and the store, so a message names the variable in the
    // scope that was really used.
    case kTargetSelfOrGlobal:
        return Variable_Global_GetFlag(id) != 0 ? kTargetGlobal : kTargetSelf;
    default:
        return kTargetSelf;
    }
}

// More than message text: StoreObjectValue uses the result as the property name it deletes or
// puts, so a change in NameScope also changes which property is written.
const char* VariableName(const VMFrame* f, int32_t selector, int32_t id) {
    return Variable_NameFromId(f->name, NameScope(selector, id), id);
}

// Self and other are resolved through the frame, because those selectors say nothing about which
// object is meant. A holder that is not an instance gives the placeholder name.
std::string ObjectNameOf(const VMFrame* f, int32_t selector) {
    QbObjectBase* holder = selector == kTargetSelf ? f->self : selector == kTargetOther ? f->other : nullptr;
    if (selector == kTargetSelf || selector == kTargetOther) {
        CInstance* i = Instance_From(holder);
        return i != nullptr ? Runner_ObjectName(i->object_index) : std::string("<unknown_object>");
    }
    return Variable_TargetObjectName(selector);
}

// Lets a message show the real instance id; when self is not an instance, the selector itself is
// shown.
int32_t SelfId(const VMFrame* f) {
    CInstance* i = Instance_From(f->self);
    return i != nullptr ? i->id : kTargetSelf;
}

// ---- Reads -------------------------------------------------------------------------

bool ReadLocal(const VMFrame* f, const VariableRef& r, RValue* out) {
    QbObjectBase* locals = f->locals;
    if (locals == nullptr || locals->slot_count == 0) return false;
    RValue* cell = ExistingCell(locals, r.Slot());
    // A missing cell counts as a successful read that leaves `out` unset; PushVariable decides
    // afterwards whether unset is an error. Only a frame without usable locals gives false here.
    if (cell == nullptr) return true;
    return Array_GetValue(out, cell, r.index);
}

// How a read went: read (the value may be unset), failed, or a script error
// was thrown (the instruction stops there).
enum class ReadResult { kRead, kFailed, kThrown };

// Selector -9: a property of the object a popped value stands for, along
// its prototype chain. The popped value is released.
ReadResult ReadObjectValue(VMFrame* f, const VariableRef& r, RValue& holder, RValue* out) {
    QbObjectBase* object = VM_ObjectOf(holder);
    RValue converted;
    RValue_SetUnset(&converted);
    const uint32_t kind = holder.Kind();
    // Neither kind can be turned into an object, so both are settled before the conversion below.
    // With g_VMBadRefsIgnore the read gives undefined; otherwise undefined raises a type error and
    // unset a reference error.
    if (object == nullptr && (kind == VALUE_UNDEFINED || kind == VALUE_UNSET)) {
        if (g_VMBadRefsIgnore) {
            RValue_SetUndefined(out);
        } else {
            char message[512];
            std::snprintf(message, sizeof message, VM_Message(kMsgVariableCannotBeResolved),
                          RValue_KindName(&holder), VariableName(f, kTargetSelf, r.id), r.id, r.index);
            if (kind == VALUE_UNDEFINED) {
                VM_ThrowTypeError(f, message);
            } else {
                VM_ThrowReferenceError(f, message);
            }
            RValue_Free(&holder);
            return ReadResult::kThrown;
        }
        RValue_Free(&holder);
        return ReadResult::kRead;
    }
    // Another value without an object is converted to a temporary one. `converted` owns it, and
    // `object` points into it, so it may be freed only after the prototype walk.
    if (object == nullptr) {
        const int32_t status = VM_ToObject(&converted, &holder);
        object = status == 0 ? VM_ObjectOf(converted) : nullptr;
        if (status != 0) {
            // Status 1 is the one case in which the error is raised here; any other nonzero status
            // just stops the instruction.
            if (status == 1) VM_ThrowType(f, kMsgUnableToConvertToObject);
            RValue_Free(&holder);
            return ReadResult::kThrown;
        }
    }
    // The nearest object with a set cell wins, so an object's own property hides an inherited one.
    // Unset cells are passed over, and the walk also goes on when a getter leaves `out` unset.
    for (QbObjectBase* o = object; o != nullptr && out->Kind() == VALUE_UNSET; o = o->prototype) {
        RValue* cell = ExistingCell(o, r.Slot());
        if (cell == nullptr || cell->Kind() == VALUE_UNSET) continue;
        if (IsAccessor(cell)) {
            // The getter receives `object`, where the walk began, and not `o`, where it was found,
            // so an inherited getter works on the object that was asked.
            if (g_ObjectModelHooks.call_getter != nullptr)
                g_ObjectModelHooks.call_getter(object, cell->obj, out);
        } else {
            Array_GetValue(out, cell, r.index);
        }
    }
    // A property found nowhere reads as undefined rather than unset; an unset result would make
    // PushVariable report a variable that is not set while the collector is off.
    if (object != nullptr && out->Kind() == VALUE_UNSET) RValue_SetUndefined(out);
    RValue_Free(&converted);
    RValue_Free(&holder);
    return ReadResult::kRead;
}

// Selector -10: an element of an array or a property of an object, named by
// a popped key. The popped container and key are released.
ReadResult ReadContainer(VMFrame* f, const VariableRef& r, RValue& container, RValue& key, RValue* out) {
    const uint32_t kind = container.Kind();
    ReadResult result = ReadResult::kRead;
    QbObjectBase* object = VM_ObjectOf(container);
    RValue converted;
    RValue_SetUnset(&converted);
    // For an array value the key alone picks the element, by its number: a key of 2.0 reads
    // element 2. The index in the reference serves only the messages of this function.
    if (kind == VALUE_ARRAY) {
        Array_GetValue(out, &container, X86_DoubleToInt32(VM_NumberOf(key)));
    } else if (object == nullptr && (kind == VALUE_UNDEFINED || kind == VALUE_UNSET)) {
        char message[512];
        std::snprintf(message, sizeof message, VM_Message(kMsgVariableCannotBeResolved),
                      RValue_KindName(&container), VariableName(f, kTargetSelf, r.id), r.id, r.index);
        if (kind == VALUE_UNDEFINED) {
            VM_ThrowTypeError(f, message);
        } else {
            VM_ThrowReferenceError(f, message);
            RValue_SetUndefined(out);
        }
        result = ReadResult::kThrown;
    } else {
        if (object == nullptr) {
            const int32_t status = VM_ToObject(&converted, &container);
            object = status == 0 ? VM_ObjectOf(converted) : nullptr;
            if (status == 1) VM_ThrowType(f, kMsgUnableToConvertToObject);
            if (status != 0) result = ReadResult::kThrown;
        }
        // Script array objects get the key as it is; other objects get it as a string, because
        // get_property looks up by name.
        if (object != nullptr && object->class_name != nullptr &&
            std::strcmp(object->class_name, "Array") == 0) {
            if (g_ScriptRuntimeHooks.array_get != nullptr) g_ScriptRuntimeHooks.array_get(object, &key, out);
        } else if (object != nullptr) {
            RValue name;
            RValue_SetUnset(&name);
            // A key that does not convert skips the lookup and leaves `out` unset.
            if (VM_ToString(&name, &key) == 0 && g_ScriptRuntimeHooks.get_property != nullptr) {
                const char* text = RValue_GetRefString(&name);
                g_ScriptRuntimeHooks.get_property(object, out, text != nullptr ? text : "");
            }
            RValue_Free(&name);
        }
    }
    // Released last, because `object` may belong to `converted` or to the container, and the hooks
    // above use both the object and the key.
    RValue_Free(&converted);
    RValue_Free(&container);
    RValue_Free(&key);
    return result;
}

// Searches from the frame's locals outwards and copies the first set value whole; the reference's
// index plays no part. When no scope has one, `out` stays unset.
void ReadEnclosingLocals(const VMFrame* f, const VariableRef& r, RValue* out) {
    const int32_t slot = r.Slot();
    for (QbObjectBase* scope = f->locals; scope != nullptr; scope = scope->enclosing_scope) {
        // Slots run from 0 to slot_count - 1, so a scope with slot_count 5 is skipped for slot 5,
        // and its slot map is not asked either.
        if (scope->slot_count <= slot) continue;
        RValue* cell = ExistingCell(scope, slot);
        if (cell != nullptr && cell->Kind() != VALUE_UNSET) {
            RValue_Free(out);
            RValue_CopyRaw(out, *cell);
            return;
        }
    }
}

// The locals object `levels` scopes out from the frame's, or null.
QbObjectBase* ScopeOut(const VMFrame* f, int32_t levels) {
    // Zero levels gives the frame's own locals. A chain shorter than `levels` ends the loop early
    // with null, which both argument functions have to expect.
    QbObjectBase* scope = f->locals;
    for (int32_t k = 0; k < levels && scope != nullptr; ++k)
        scope = scope->enclosing_scope;
    return scope;
}

// The arguments object of a scope (its slot 0), or null.
QbObjectBase* ArgumentsObjectOf(QbObjectBase* scope) {
    // A null scope is accepted, so the result of ScopeOut can be passed straight in.
    RValue* cell = scope != nullptr ? ExistingCell(scope, 0) : nullptr;
    return cell != nullptr && cell->Kind() == VALUE_OBJECT ? cell->obj : nullptr;
}

// An id whose low 16 bits are 0x0102 means argument 2, one scope out. Level 0 reads the running
// script's argument array; outer levels go through the arguments object kept in that scope. An
// index past the count, or a missing scope, leaves `out` unset.
void ReadArgument(const VMFrame* f, const VariableRef& r, RValue* out) {
    const int32_t index = r.id & 0xFF;
    const int32_t levels = (r.id >> 8) & 0xFF;
    if (levels == 0) {
        if (g_ScriptArguments != nullptr && index < g_ScriptArgumentCount) {
            RValue_Free(out);
            RValue_CopyRaw(out, g_ScriptArguments[index]);
        }
        return;
    }
    QbObjectBase* arguments = ArgumentsObjectOf(ScopeOut(f, levels));
    if (arguments != nullptr && g_ScriptRuntimeHooks.array_get != nullptr) {
        const RValue key(static_cast<double>(index));
        g_ScriptRuntimeHooks.array_get(arguments, &key, out);
    }
}

// Pops the reference and held values, reads into a value that starts unset, pushes it and only
// then reports failures. Keeping the push ahead of the reports means a failed read still leaves
// its one entry on the stack.
uint8_t* PushVariable(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* f) {
    NullHolderScope holder;
    VariableRef r;
    sp = DecodeReference(word, operand, sp, &r);
    RValue held, key;
    uint8_t* const below_reference = PopHeldValues(word, r, sp, f, 0, &held, &key);
    // The array index and instance number are already gone from `sp` at this point, but the held
    // values are not.
    if (below_reference == nullptr) return sp;
    sp = below_reference;
    RValue v;
    RValue_SetUnset(&v);
    // Both flags are globals that are tested after the read, so what an earlier instruction left
    // in them must be cleared or it would be reported as this one's failure.
    g_VariableNoInstance = false;
    g_ArrayIndexError.flag = false;
    bool ok = true;
    switch (r.selector) {
    case kTargetSelf:
        ok = Variable_GetValue_Direct(f->self, r.id, r.index, &v);
        break;
    case kTargetOther:
        ok = Variable_GetValue_Direct(f->other, r.id, r.index, &v);
        break;
    // No lookup takes place; the flag leads to the message about a missing instance when the
    // collector is on, while with it off the test for unset comes first.
    case kTargetNoone:
        g_VariableNoInstance = true;
        ok = false;
        break;
    case kTargetGlobal:
        ok = Variable_GetValue_Global(r.id, r.index, &v);
        break;
    case kTargetSelfOrGlobal:
        ok = Variable_Global_GetFlag(r.id) != 0 ? Variable_GetValue_Global(r.id, r.index, &v)
                                                : Variable_GetValue_Direct(f->self, r.id, r.index, &v);
        break;
    case kTargetLocal:
        ok = ReadLocal(f, r, &v);
        break;
    case kSelectLocalOrSelf:
        // Locals come first, and self is asked only when they gave nothing. The second read
        // replaces `ok`, so a failure among the locals is forgotten once self has been tried.
        if (r.id >= kVariableIdBase && f->locals != nullptr) ok = ReadLocal(f, r, &v);
        if (v.Kind() == VALUE_UNSET && f->self != nullptr)
            ok = Variable_GetValue_Direct(f->self, r.id, r.index, &v);
        break;
    case kScopeObjectValue:
    case kSelectContainer: {
        const ReadResult read = r.selector == kScopeObjectValue ? ReadObjectValue(f, r, held, &v)
                                                                : ReadContainer(f, r, held, key, &v);
        // The script error is already raised, so the value is pushed as it stands and the reports
        // below are skipped to avoid a second one.
        if (read == ReadResult::kThrown) return VM_PushValue(sp, f, v);
        ok = read == ReadResult::kRead;
        break;
    }
    case kScopeGlobalChain:
        // The call's result is not taken into `ok`, so for this selector only the test for unset
        // below can report a failure.
        Variable_Scope_GetValue(r.id, r.index, &v);
        break;
    case kScopeEnclosingLocal:
        ReadEnclosingLocals(f, r, &v);
        break;
    case kSelectArgument:
        ReadArgument(f, r, &v);
        break;
    case kSelectNothing:
        break;
    default: // all, an object index, an instance id, or below -14
        ok = Variable_GetValue(r.selector, r.id, r.index, &v);
        break;
    }
    sp = VM_PushValue(sp, f, v);

    // While the collector is off, an unset result is itself an error. While it is on, unset is
    // pushed without complaint unless the read failed and also flagged a bad index or a missing
    // instance.
    if (v.Kind() == VALUE_UNSET && !g_GCEnabled) {
        VM_Fail(f, kMsgPushNotSet, ObjectNameOf(f, r.selector).c_str(), VariableName(f, r.selector, r.id),
                r.id, r.index);
    } else if (!ok && (g_ArrayIndexError.flag || g_VariableNoInstance || v.Kind() != VALUE_UNSET)) {
        // An unset value counts as read: only a read that found no place fails.
        if (g_ArrayIndexError.flag) {
            const ArrayIndexError& e = g_ArrayIndexError;
            VM_Fail(f, kMsgPushIndexOutOfRange, e.row, e.column, e.row_count, e.row_length, r.selector,
                    VariableName(f, r.selector, r.id), r.id, r.index);
        } else if (g_VariableNoInstance) {
            VM_Fail(f, kMsgNoInstanceForObject, r.selector, Runner_ObjectName(r.selector).c_str());
        } else {
            // For self the frame's instance id is shown in place of the selector, so that the
            // message identifies the instance.
            VM_Fail(f, kMsgPushGetFailed, r.selector == kTargetSelf ? SelfId(f) : r.selector,
                    VariableName(f, r.selector, r.id), r.id, r.index);
        }
    }
    return sp;
}

// Looks the index up in the debugger's strings or the game's. If the lookup fails, a null string
// is still pushed, so the stack depth is the same as after a success.
uint8_t* PushGameString(uint8_t* sp, const uint32_t* operand, VMFrame* f, bool debugger) {
    const uint32_t index = VM_Load<uint32_t>(reinterpret_cast<const uint8_t*>(operand));
    const char* text = nullptr;
    bool found = false;
    if (debugger) {
        // Having the hook counts as found; a null text from it is pushed as a null string without
        // a message. The game's hook reports success on its own, apart from the text.
        found = g_DebuggerHooks.string_at != nullptr;
        if (found) text = g_DebuggerHooks.string_at(index);
    } else {
        found = g_RunnerHooks.game_string != nullptr && g_RunnerHooks.game_string(index, &text);
    }
    if (!found) {
        VM_Fail(f, kMsgStringIndexOutOfRange, index);
        return VM_PushEntry(sp, f, static_cast<RefString*>(nullptr));
    }
    // A null text stays a null string entry and does not become an empty string.
    return VM_PushEntry(sp, f, text != nullptr ? RefString_Create(text) : static_cast<RefString*>(nullptr));
}

// ---- Stores ------------------------------------------------------------------------

// The value a pop stores, read by the second type. Int64 stays an int64
// only when the reference follows it (destination 5).
uint8_t* PopStoredValue(uint32_t type, bool keep_int64, uint8_t* sp, RValue* value, bool* ok) {
    *ok = true;
    switch (type) {
    case VM_TYPE_DOUBLE:
        *value = RValue(VM_Load<double>(sp));
        return sp + 8;
    // Integers are stored as doubles, which hold each 32-bit integer exactly.
    case VM_TYPE_INT32:
        *value = RValue(static_cast<double>(VM_Load<int32_t>(sp)));
        return sp + 4;
    case VM_TYPE_INT64: {
        // Without `keep_int64` large numbers lose precision: 9007199254740993 is stored as
        // 9007199254740992, because a double has 53 significant bits.
        const int64_t n = VM_Load<int64_t>(sp);
        *value = keep_int64 ? RValue::Int64(n) : RValue(static_cast<double>(n));
        return sp + 8;
    }
    // A bool takes a 4-byte entry, and any nonzero content is stored as true.
    case VM_TYPE_BOOL:
        *value = RValue::Bool(VM_Load<int32_t>(sp) != 0);
        return sp + 4;
    case VM_TYPE_VARIABLE:
        // The stack's reference moves into `value`, whose old content is not released, so `value`
        // must own nothing at this point.
        VM_StoreValue(reinterpret_cast<uint8_t*>(value), VM_LoadValue(sp));
        return sp + kVMValueSize;
    case VM_TYPE_STRING:
        return VM_PopOperand(value, VM_TYPE_STRING, sp);
    default:
        *ok = false;
        // Nothing is popped for an unknown type; the caller reports it.
        return sp;
    }
}

// `ok` starts true and is cleared only by a store that found no place, so store functions that
// raise their own error do not cause a second message in Pop. `deleted` reaches the stack only for
// a delete.
struct StoreResult {
    bool ok = true;
    bool deleted = false; // a delete's answer
};

void StoreLocal(VMFrame* f, const VariableRef& r, const RValue& value, bool is_delete, StoreResult* out) {
    QbObjectBase* locals = f->locals;
    if (locals == nullptr || locals->slot_count == 0) {
        out->ok = false;
        return;
    }
    // The local stays as it is on a delete; the answer is true only if its cell exists and holds
    // undefined.
    if (is_delete) {
        RValue* cell = ExistingCell(locals, r.Slot());
        out->deleted = cell != nullptr && cell->Kind() == VALUE_UNDEFINED;
        return;
    }
    if (r.Slot() < 0) {
        out->ok = false;
        return;
    }
    // Names the locals object as holder for the write barrier while the value goes into its slot;
    // with the collector off the holder is null.
    RootStackScope holder(g_GCEnabled ? locals : nullptr);
    Array_SetValue(locals->GetSlotPtr(r.Slot()), &value, r.index);
}

void StoreObjectValue(VMFrame* f, const VariableRef& r, const RValue& holder, const RValue& value,
                      bool is_delete, StoreResult* out) {
    QbObjectBase* object = VM_ObjectOf(holder);
    // A holder that is no object is not converted, unlike in ReadObjectValue. The store is
    // dropped, with a type error unless bad references are ignored, and `ok` stays true either
    // way.
    if (!VM_IsObjectLike(holder) || (holder.Kind() == VALUE_PTR && object == nullptr)) {
        if (!g_VMBadRefsIgnore) {
            char message[512];
            std::snprintf(message, sizeof message, VM_Message(kMsgVariableCannotBeResolved),
                          RValue_KindName(&holder), VariableName(f, kTargetSelf, r.id), r.id, r.index);
            VM_ThrowTypeError(f, message);
        }
        return;
    }
    // An object-like value with a null object drops the store without an error.
    if (object == nullptr) return;
    const char* name = VariableName(f, kScopeObjectValue, r.id);
    if (is_delete) {
        out->deleted = g_ScriptRuntimeHooks.delete_property != nullptr &&
                       g_ScriptRuntimeHooks.delete_property(object, name);
        return;
    }
    // An accessor has to be looked for along the whole chain before anything is written, since its
    // setter takes the value in place of a store. It receives the object the walk began at.
    for (QbObjectBase* o = object; o != nullptr; o = o->prototype) {
        RValue* cell = ExistingCell(o, r.Slot());
        if (cell != nullptr && IsAccessor(cell)) {
            if (g_ObjectModelHooks.call_setter != nullptr) {
                // The setter takes a pointer it may write through, so it gets a copy and the
                // caller's value stays unchanged.
                RValue copy(value);
                g_ObjectModelHooks.call_setter(object, cell->obj, &copy);
                RValue_Free(&copy);
            }
            return;
        }
    }
    // With the hook the property is written by name and the reference's index is not used; only
    // the direct slot store below applies the index.
    if (g_ScriptRuntimeHooks.put_property != nullptr) {
        g_ScriptRuntimeHooks.put_property(object, name, &value);
    } else if (r.Slot() >= 0) {
        RootStackScope root(g_GCEnabled ? object : nullptr);
        Array_SetValue(object->GetSlotPtr(r.Slot()), &value, r.index);
    }
}

void StoreContainer(VMFrame* f, const VariableRef& r, RValue& container, const RValue& key,
                    const RValue& value, bool is_delete, StoreResult* out) {
    // Container and key stay owned by Pop, which frees them after the store; ReadContainer, by
    // contrast, frees its own.
    QbObjectBase* object = VM_ObjectOf(container);
    if (container.Kind() == VALUE_ARRAY) {
        // The element is written in the array the container shares.
        if (!is_delete) Array_SetValueCore(&container, &value, X86_DoubleToInt32(VM_NumberOf(key)));
        return;
    }
    // Only the message needs the key here, so it is converted to text just for that and released
    // before the error is raised.
    if (object == nullptr) {
        if (!g_VMBadRefsIgnore) {
            char message[512];
            RValue text;
            RValue_SetUnset(&text);
            VM_ToString(&text, &key);
            const char* key_text = RValue_GetRefString(&text);
            std::snprintf(message, sizeof message, VM_Message(kMsgContainerCannotBeResolved),
                          RValue_KindName(&container), key_text != nullptr ? key_text : "", r.id, r.index);
            RValue_Free(&text);
            VM_ThrowTypeError(f, message);
        }
        return;
    }
    RValue name;
    RValue_SetUnset(&name);
    const int32_t status = VM_ToString(&name, &key);
    // No name, no store. As in the reads, only status 1 raises the error here.
    if (status != 0) {
        if (status == 1) VM_ThrowType(f, kMsgKeyNotConvertible);
        RValue_Free(&name);
        return;
    }
    const char* text = RValue_GetRefString(&name);
    if (text == nullptr) text = "";
    if (is_delete) {
        out->deleted = g_ScriptRuntimeHooks.delete_property != nullptr &&
                       g_ScriptRuntimeHooks.delete_property(object, text);
    } else if (g_ScriptRuntimeHooks.put_property != nullptr) {
        g_ScriptRuntimeHooks.put_property(object, text, &value);
    }
    RValue_Free(&name);
}

// Writes to the innermost scope that already has a set value in the slot and never creates one. If
// no scope has it, the value is dropped and `ok` stays true.
void StoreEnclosingLocals(const VMFrame* f, const VariableRef& r, const RValue& value, bool is_delete,
                          StoreResult* out) {
    const int32_t slot = r.Slot();
    for (QbObjectBase* scope = f->locals; scope != nullptr; scope = scope->enclosing_scope) {
        if (scope->slot_count <= slot) continue;
        RValue* cell = ExistingCell(scope, slot);
        if (cell == nullptr || cell->Kind() == VALUE_UNSET) continue;
        if (is_delete) {
            // Only a cell flagged configurable can be deleted. It becomes undefined rather than
            // unset, so later lookups still stop at this scope instead of going on to an outer
            // one.
            out->deleted = (cell->flags & RVALUE_FLAG_CONFIGURABLE) != 0;
            if (out->deleted) RValue_SetUndefined(cell);
        } else {
            // The holder must be the scope that owns the cell, which need not be the frame's own
            // locals.
            RootStackScope holder(g_GCEnabled ? scope : nullptr);
            Array_SetValue(cell, &value, r.index);
        }
        return;
    }
}

void StoreArgument(VMFrame* f, const VariableRef& r, const RValue& value, bool is_delete) {
    // Arguments are not deleted: nothing changes and the answer stays false.
    if (is_delete) return;
    const int32_t index = r.id & 0xFF;
    const int32_t levels = (r.id >> 8) & 0xFF;
    if (levels == 0) {
        // An index at or past the argument count is ignored without a message.
        if (g_ScriptArguments != nullptr && index < g_ScriptArgumentCount) g_ScriptArguments[index] = value;
        return;
    }
    QbObjectBase* scope = ScopeOut(f, levels);
    if (scope == nullptr) {
        // Running out of scopes is reported for a store, whereas ReadArgument just leaves its
        // result unset.
        VM_Fail(f, kMsgNoArgumentScope, index, levels);
        return;
    }
    QbObjectBase* arguments = ArgumentsObjectOf(scope);
    if (arguments != nullptr && g_ScriptRuntimeHooks.put_property != nullptr) {
        // put_property takes a name, so argument 2 is written as property "2"; the read passes the
        // number to array_get instead.
        const std::string name = std::to_string(index);
        g_ScriptRuntimeHooks.put_property(arguments, name.c_str(), &value);
    }
}

// The swap form: the top entry (of the second type's size) moves below the
// next 4 x (bits 7-0) bytes, then sp moves by 4 x (bits 15-8), both signed.
uint8_t* PopSwap(uint32_t word, uint8_t* sp, VMFrame* f) {
    // With a 4-byte entry A on top and a low byte of 0x02, the span is 8: the 8 bytes below A move
    // up to sp and A lands at sp + 8. A second byte of 0xFF is -1 and lowers sp by 4.
    const int32_t size = kVMEntrySize[VM_SecondType(word)];
    const int32_t span = 4 * static_cast<int8_t>(word & 0xFF);
    const int32_t move = 4 * static_cast<int8_t>((word >> 8) & 0xFF);
    const int64_t room = VM_StackBase(f) - sp;
    // The room is what lies between sp and the stack base. A negative span must be refused because
    // it would become a huge length in the copies; the other tests keep both the moved bytes and
    // the new sp inside the stack block.
    if (span < 0 || size + span > room || move > room || sp + move < f->stack_block) {
        VM_Fail(f, kMsgPopSwapOutOfStack, size, span, move);
        return sp;
    }
    uint8_t saved[kVMValueSize];
    std::memcpy(saved, sp, size_t(size));
    // The two ranges overlap when the span exceeds the entry size, hence memmove. This overwrites
    // the top entry, so it has to be saved beforehand.
    std::memmove(sp, sp + size, size_t(span));
    std::memcpy(sp + span, saved, size_t(size));
    return sp + move;
}

} // namespace

// ---- Handlers -------------------------------------------------------------------------

uint8_t* Push(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(operand);
    // Numbers go onto the stack as raw 8- or 4-byte entries with no mark of their type, so the
    // instruction that pops them must name a type of the same size.
    switch (VM_FirstType(word)) {
    case VM_TYPE_DOUBLE:
    case VM_TYPE_INT64:
        return VM_PushEntry(sp, frame, VM_Load<uint64_t>(bytes));
    case VM_TYPE_FLOAT:
    case VM_TYPE_INT32:
    case VM_TYPE_BOOL:
        return VM_PushEntry(sp, frame, VM_Load<uint32_t>(bytes));
    case VM_TYPE_STRING:
        return PushGameString(sp, operand, frame, false);
    case VM_TYPE_DEBUG_STRING:
        return PushGameString(sp, operand, frame, true);
    case VM_TYPE_IMMEDIATE:
        return VM_PushEntry(sp, frame, VM_Immediate(word));
    case VM_TYPE_VARIABLE:
        return PushVariable(word, sp, operand, frame);
    default:
        return sp;
    }
}

// Reads only the id from the operand: the scope is fixed to the frame's locals, and no index or
// instance number is popped.
uint8_t* DoPushLocal(uint32_t, uint8_t* sp, const uint32_t* operand, VMFrame* frame) {
    const int32_t id =
        static_cast<int32_t>(VM_Load<uint32_t>(reinterpret_cast<const uint8_t*>(operand)) & kVMRefIdMask);
    const int32_t slot = id - kVariableIdBase;
    RValue value;
    RValue_SetUnset(&value);
    if (frame->locals != nullptr && slot >= 0) {
        const RValue* cell = VM_FindLocal(frame, slot);
        if (cell == nullptr) cell = frame->locals->GetSlotPtr(slot);
        // Kinds that own something, and objects, go through the copying call; other values are
        // copied as plain bytes, which needs no reference handling.
        if (RValue_KindNeedsFree(cell->kind) || cell->Kind() == VALUE_OBJECT) {
            RValue_CopyRaw(&value, *cell);
        } else {
            VM_StoreValue(reinterpret_cast<uint8_t*>(&value), *cell);
        }
    }
    // Pushed before the check, so a failure leaves the stack as deep as a success. Here unset is
    // an error whatever the collector state, unlike in PushVariable.
    sp = VM_PushValue(sp, frame, value);
    if (value.Kind() == VALUE_UNSET)
        VM_Fail(frame, kMsgLocalNotSet, Variable_NameFromId(frame->name, kTargetLocal, id), id,
                ARRAY_INDEX_NONE);
    return sp;
}

uint8_t* DoPushGlobal(uint32_t, uint8_t* sp, const uint32_t* operand, VMFrame* frame) {
    const int32_t id =
        static_cast<int32_t>(VM_Load<uint32_t>(reinterpret_cast<const uint8_t*>(operand)) & kVMRefIdMask);
    // The slot in the global object is not the id's offset itself but what this lookup maps it to;
    // a negative result leaves the value unset and is reported below.
    const int32_t slot = Variable_GlobalObjectSlot(id - kVariableIdBase);
    RValue value;
    RValue_SetUnset(&value);
    if (g_GlobalObject != nullptr && slot >= 0) RValue_CopyRaw(&value, *g_GlobalObject->GetSlotPtr(slot));
    sp = VM_PushValue(sp, frame, value);
    if (value.Kind() == VALUE_UNSET)
        VM_Fail(frame, kMsgGlobalNotSet, Variable_NameFromId(frame->name, kTargetGlobal, id), id);
    return sp;
}

uint8_t* DoPushBuiltin(uint32_t, uint8_t* sp, const uint32_t* operand, VMFrame* frame) {
    const int32_t id =
        static_cast<int32_t>(VM_Load<uint32_t>(reinterpret_cast<const uint8_t*>(operand)) & kVMRefIdMask);
    // Starts at 0, so a row without a getter, or an id out of range, pushes 0.
    RValue value(0.0);
    const int32_t count = Variable_BuiltIn_Count();
    if (id >= count) {
        sp = VM_PushValue(sp, frame, value);
        VM_Fail(frame, kMsgBuiltinOutOfRange, id, count);
        return sp;
    }
    const BuiltinVariableEntry* row = Variable_BuiltIn_Entry(id);
    // The getter is called without an instance, so this instruction suits only variables whose
    // getter can do without one.
    if (row != nullptr && row->getter != nullptr) row->getter(nullptr, ARRAY_INDEX_NONE, &value);
    return VM_PushValue(sp, frame, value);
}

// The value sits in the instruction word, so the operand is not read.
uint8_t* DoPushI(uint32_t word, uint8_t* sp, const uint32_t*, VMFrame* frame) {
    return VM_PushEntry(sp, frame, VM_Immediate(word));
}

// The stack order depends on the destination type. For int32 the value lies on top, with the
// reference's parts beneath it; for variable the parts come first, then the held values, then the
// value. Deletes and stores of undefined have no value on the stack.
uint8_t* Pop(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame) {
    const uint32_t destination = VM_FirstType(word);
    const uint32_t source = VM_SecondType(word);
    if (destination == VM_TYPE_IMMEDIATE) return PopSwap(word, sp, frame);
    if (destination != VM_TYPE_VARIABLE && destination != VM_TYPE_INT32) {
        VM_Fail(frame, kMsgPopMalformed);
        return sp;
    }
    RValue value;
    RValue_SetUnset(&value);
    bool ok = true;
    const bool is_delete = destination == VM_TYPE_VARIABLE && source == VM_TYPE_DELETE;
    const bool store_undefined = destination == VM_TYPE_VARIABLE && source == VM_TYPE_UNDEFINED;
    // This value must be popped before DecodeReference runs, or its bytes would be read as the
    // array index.
    if (destination == VM_TYPE_INT32) sp = PopStoredValue(source, false, sp, &value, &ok);
    if (!ok) {
        VM_Fail(frame, kMsgPopBadType);
        return sp;
    }
    if (store_undefined) value = RValue();
    VariableRef r;
    sp = DecodeReference(word, operand, sp, &r);
    RValue held, key;
    // PopHeldValues gives null on failure, so the position to return to is kept here.
    uint8_t* const below_reference = sp;
    const bool stores_value = destination == VM_TYPE_VARIABLE && !is_delete && !store_undefined;
    // The value beneath the held ones is counted in the depth check, so that it can be popped
    // afterwards without a check of its own.
    sp = PopHeldValues(word, r, sp, frame, stores_value ? kVMEntrySize[source] : 0, &held, &key);
    if (sp == nullptr) {
        RValue_Free(&value);
        return below_reference;
    }
    if (stores_value) {
        sp = PopStoredValue(source, true, sp, &value, &ok);
        if (!ok) {
            RValue_Free(&held);
            RValue_Free(&key);
            VM_Fail(frame, kMsgPopBadType);
            return sp;
        }
    }

    StoreResult result;
    // The held value is unset, so there is nothing to delete from. An error is raised, and the
    // answer false is still pushed at the end.
    if (is_delete && (r.selector == kScopeObjectValue || r.selector == kSelectContainer) &&
        held.Kind() == VALUE_UNSET) {
        VM_ThrowReference(frame, kMsgCannotFindVariableToDelete);
    } else if (!is_delete && !store_undefined && g_GCEnabled && value.Kind() == VALUE_UNSET) {
        // With the collector on, an unset value is refused before any target is touched.
        char message[512];
        std::snprintf(message, sizeof message, VM_Message(kMsgSetInvalidValue),
                      VariableName(frame, r.selector, r.id));
        VM_ThrowReferenceError(frame, message);
    } else {
        // Tested after the switch, so a flag left by an earlier instruction has to be cleared
        // first.
        g_ArrayIndexError.flag = false;
        if (r.clear_configurable) value.flags &= ~RVALUE_FLAG_CONFIGURABLE;
        switch (r.selector) {
        case kTargetSelf:
            // A delete changes nothing for this target and answers false; the same holds for
            // other, global and numbered instances.
            if (!is_delete) result.ok = Variable_SetValue_Direct(frame->self, r.id, r.index, &value);
            break;
        case kTargetOther:
            if (!is_delete) result.ok = Variable_SetValue_Direct(frame->other, r.id, r.index, &value);
            break;
        case kTargetGlobal:
            if (!is_delete) result.ok = Variable_SetValue_Global(r.id, r.index, &value);
            break;
        case kTargetSelfOrGlobal:
        // For this selector the store goes by the global flag alone and does not look at the
        // locals, although the read tries them first.
        case kSelectLocalOrSelf:
            if (!is_delete) {
                result.ok = Variable_Global_GetFlag(r.id) != 0
                                ? Variable_SetValue_Global(r.id, r.index, &value)
                                : Variable_SetValue_Direct(frame->self, r.id, r.index, &value);
            }
            break;
        case kTargetLocal:
            StoreLocal(frame, r, value, is_delete, &result);
            break;
        case kScopeObjectValue:
            StoreObjectValue(frame, r, held, value, is_delete, &result);
            break;
        case kSelectContainer:
            StoreContainer(frame, r, held, key, value, is_delete, &result);
            break;
        case kScopeGlobalChain:
            if (is_delete) {
                result.deleted = Variable_Scope_Delete(r.id, r.index);
            } else {
                result.ok = Variable_Scope_SetValue(r.id, r.index, &value);
            }
            break;
        case kScopeEnclosingLocal:
            // Storing undefined acts on the frame's own locals instead of searching outwards, so
            // an outer variable in the same slot keeps its value. Slot 0 is left alone because it
            // is where ArgumentsObjectOf finds the arguments object.
            if (store_undefined) {
                if (frame->locals != nullptr && r.Slot() > 0)
                    RValue_SetUndefined(frame->locals->GetSlotPtr(r.Slot()));
            } else {
                StoreEnclosingLocals(frame, r, value, is_delete, &result);
            }
            break;
        case kSelectArgument:
            StoreArgument(frame, r, value, is_delete);
            break;
        default:
            // Zero and above are object indexes or instance ids. A negative selector without a
            // case above, such as kSelectNothing, has no place to store into and fails, for a
            // delete as well.
            if (r.selector >= 0) {
                if (!is_delete) result.ok = Variable_SetValue(r.selector, r.id, r.index, &value);
            } else {
                VM_Fail(frame, kMsgPopInvalidObject, r.selector, VariableName(frame, r.selector, r.id));
            }
            break;
        }
        // An index error is the more exact message, so it comes first and the general one is not
        // added to it.
        if (g_ArrayIndexError.flag) {
            const ArrayIndexError& e = g_ArrayIndexError;
            VM_Fail(frame, kMsgPopIndexOutOfRange, e.row, e.column, e.row_count, e.row_length, r.selector,
                    VariableName(frame, r.selector, r.id), r.id, r.index);
        } else if (!result.ok) {
            VM_Fail(frame, kMsgPopSetFailed, VariableName(frame, r.selector, r.id));
        }
    }
    // The store functions take their inputs by reference and do not release them, so the
    // references popped from the stack are dropped here, after errors too.
    RValue_Free(&value);
    RValue_Free(&held);
    RValue_Free(&key);
    // The answer goes on after everything the instruction uses has been popped, so it takes the
    // operands' place on the stack.
    if (is_delete) sp = VM_PushValue(sp, frame, RValue::Bool(result.deleted));
    return sp;
}

uint8_t* VM_PopLocalFast(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame) {
    // The word's types and selector are not checked here: the instruction must already be known to
    // store a full value into a local. The operand is read without moving sp, so that falling back
    // to Pop can decode it from the start.
    const uint32_t ref = VM_Load<uint32_t>(reinterpret_cast<const uint8_t*>(operand));
    QbObjectBase* locals = frame->locals;
    const int32_t slot = static_cast<int32_t>(ref & kVMRefIdMask) - kVariableIdBase;
    // Without a slot to store into, the general store decides (and reports
    // the failure).
    if (locals == nullptr || locals->slot_count <= 0 || slot < 0) return Pop(word, sp, operand, frame);
    int32_t index = ARRAY_INDEX_NONE;
    if ((ref & kVMRefNoIndex) == 0) {
        index = VM_Load<int32_t>(sp);
        sp += 4;
    }
    // An instance number on the stack is skipped unread, as the target is already settled.
    if ((ref & kVMRefSelectorInline) == 0) sp += 4;
    // The stack's reference is now held by `value`; it has to be either moved into the cell or
    // freed below.
    RValue value = VM_LoadValue(sp);
    RValue* cell = VM_FindLocal(frame, slot);
    if (cell == nullptr) cell = locals->GetSlotPtr(slot);
    // An index, a value that owns something, or a cell that holds an array needs the general
    // assignment; only the remaining case can overwrite the cell directly.
    if (index == ARRAY_INDEX_NONE && !RValue_KindNeedsFree(value.kind) && value.Kind() != VALUE_OBJECT &&
        cell->Kind() != VALUE_ARRAY) {
        // A plain value moves into the slot: what assignment does, without
        // taking and dropping a reference.
        RValue_Free(cell);
        // `value` is not freed afterwards, as it is of a kind that owns nothing.
        VM_StoreValue(reinterpret_cast<uint8_t*>(cell), value);
        return sp + kVMValueSize;
    }
    // From here on it works as in StoreLocal: the locals are the holder during the assignment, and
    // the reference popped from the stack is dropped afterwards.
    RootStackScope holder(g_GCEnabled ? locals : nullptr);
    Array_SetValue(cell, &value, index);
    RValue_Free(&value);
    return sp + kVMValueSize;
}
