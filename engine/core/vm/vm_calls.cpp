// Instructions that change where and for whom the code runs: call (builtins,
// scripts, extension functions, function values), ret, exit, the `with`
// environment pair pushenv / popenv, and the branches.
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtins.h"
#include "engine/core/memory/code_memory.h"
#include "engine/core/object/code.h"
#include "engine/core/object/instance.h"
#include "engine/core/object/object_base.h"
#include "engine/core/object/runtime_services.h"
#include "engine/core/object/script.h"
#include "engine/core/object/script_ref.h"
#include "engine/core/object/with_iterator.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/subsystem_hooks/script_runtime_hooks.h"
#include "engine/core/system/stack_trace.h"
#include "engine/core/value/owned_value.h"
#include "engine/core/value/value_array.h"
#include "engine/core/value/value_memory.h"
#include "engine/core/value/x86_arith.h"
#include "engine/core/vm/vm_execute.h"
#include "engine/core/vm/vm_handlers.h"
#include "engine/core/vm/vm_values.h"

namespace {

// Sits where the short state has its end mark or a waiting instance, so it must differ from both
// zero and an instance address.
constexpr uint64_t kWithLongMarker = ~uint64_t(0); // top word of a long with state
// Three 8-byte words. A waiting second instance adds a fourth word on top, which is not counted
// here.
constexpr int64_t kShortStateBytes = 24;           // end mark, saved other, saved self
// Five 8-byte words: the marker at sp, the cursor at sp + 8, the list at sp + 16, saved other at
// sp + 24 and saved self at sp + 32.
constexpr int64_t kLongStateBytes = 40;            // marker, cursor, instances, saved other, saved self
// Up to 16 arguments are copied into the object itself; 17 or more take a heap block.
constexpr int32_t kInlineArguments = 16;

bool ProfilerActive() {
    return g_CodeHooks.profiler_active != nullptr && g_CodeHooks.profiler_active();
}

// Pushes a frame on the stack-trace list for a native call and takes it off
// on every way out.
class TraceScope {
  public:
    // Line -1 marks a frame without a line, which F_DebugGetCallstack shows as the bare name. Only
    // the name pointer is kept, so the text must outlive the scope.
    explicit TraceScope(const char* name) : m_frame{g_StackTraceHead, name, -1} {
        g_StackTraceHead = &m_frame;
    }
    // Puts back the head seen at the start, so scopes have to end in the reverse order of their
    // creation.
    ~TraceScope() { g_StackTraceHead = m_frame.previous; }
    // The list holds the address of m_frame, and the destructor of a copy would reset the head a
    // second time.
    TraceScope(const TraceScope&) = delete;
    TraceScope& operator=(const TraceScope&) = delete;

  private:
    StackTraceFrame m_frame;
};

// The argument values of a native call at sp, 8-byte aligned: the stack
// itself when it is aligned, else a copy that is written back afterwards.
class NativeArguments {
  public:
    // Entries of 4 bytes also go on this stack, so sp may not be divisible by 8. The copy is
    // bitwise and takes no references: the stack slots and the copy stand for the same values
    // until the destructor runs.
    NativeArguments(uint8_t* sp, int32_t argc) : m_sp(sp), m_argc(argc) {
        if ((reinterpret_cast<uintptr_t>(sp) & 7) == 0) {
            m_args = reinterpret_cast<RValue*>(sp);
            return;
        }
        if (argc > kInlineArguments) m_heap = std::make_unique<RValue[]>(size_t(argc));
        m_args = argc > kInlineArguments ? m_heap.get() : reinterpret_cast<RValue*>(m_inline);
        std::memcpy(static_cast<void*>(m_args), sp, size_t(argc) * kVMValueSize);
        m_copied = true;
    }
    // A native function may replace its arguments in place. Writing them back makes the later
    // release on the stack act on the current values, not on stale ones, so this object must be
    // destroyed before the arguments are released or moved.
    ~NativeArguments() {
        if (m_copied) std::memcpy(m_sp, static_cast<const void*>(m_args), size_t(m_argc) * kVMValueSize);
    }
    NativeArguments(const NativeArguments&) = delete;
    NativeArguments& operator=(const NativeArguments&) = delete;
    RValue* Values() const { return m_args; }

  private:
    uint8_t* m_sp;
    int32_t m_argc;
    RValue* m_args = nullptr;
    // Stays false when m_args points into the stack, where changes land directly and nothing needs
    // writing back.
    bool m_copied = false;
    // Raw room for a copy: the copied bytes are the values.
    alignas(RValue) unsigned char m_inline[kInlineArguments * sizeof(RValue)];
    std::unique_ptr<RValue[]> m_heap;
};

// Releases the arguments and puts the result in their place: in the slot of
// the last argument, or pushed when there were none.
uint8_t* ReplaceArguments(uint8_t* sp, VMFrame* f, int32_t argc, const RValue& result) {
    // The stack grows towards lower addresses with argument 0 at sp. With 3 arguments the result
    // goes to sp + 2 values, so two slots are given up and one remains. Releasing comes first
    // because the result overwrites a slot that still holds an argument.
    VM_ReleaseValues(sp, argc);
    if (argc == 0) return VM_PushValue(sp, f, result);
    uint8_t* at = sp + int64_t(kVMValueSize) * (argc - 1);
    VM_StoreValue(at, result);
    return at;
}

// A call that left a script exception pending: its arguments are released
// and taken off the stack (the exception holds its own reference to the
// thrown value), and its result is dropped.
uint8_t* DropArguments(uint8_t* sp, int32_t argc, RValue* result) {
    RValue_Free(result);
    VM_ReleaseValues(sp, argc);
    return sp + int64_t(kVMValueSize) * argc;
}

// Counts the bytes between sp and the frame's stack base. The 64-bit count lets callers pass argc
// + 2 without overflow, and a negative count is refused before the multiplication.
bool ArgumentsFit(const VMFrame* f, const uint8_t* sp, int64_t argc) {
    return argc >= 0 && argc * kVMValueSize <= VM_StackBase(f) - sp;
}

// The row of a call of builtin `id` with argc arguments; null after the
// error when the id names no builtin or the row does not take that count.
const BuiltinFunctionEntry* CalledRow(int32_t id, int32_t argc, VMFrame* f) {
    const BuiltinFunctionEntry* row = Code_Function_Row(id);
    if (row == nullptr || row->function == nullptr) {
        VM_Fail(f, kMsgCallUnknownBuiltin, id);
        return nullptr;
    }
    if (!Builtin_AcceptsCount(*row, argc)) {
        VM_Fail(f, kMsgCallArgumentCount, row->name.c_str(), argc, row->argument_count);
        return nullptr;
    }
    return row;
}

// Runs one builtin row: check the row and the stack, call with aligned arguments, restore the
// interpreter's state, then swap the arguments for the result. With hold_null_root a null entry
// stays on the root stack during the call.
uint8_t* CallBuiltin(int32_t id, int32_t argc, uint8_t* sp, VMFrame* f, bool hold_null_root) {
    const BuiltinFunctionEntry* row = CalledRow(id, argc, f);
    if (row == nullptr) return sp;
    if (!ArgumentsFit(f, sp, argc)) {
        VM_Fail(f, kMsgCallArgumentsOutOfStack, row->name.c_str(), argc);
        return sp;
    }
    RValue result(0.0);
    // Read once, so that the begin and end hooks are chosen by the same answer even if the
    // profiler is switched during the call.
    const bool profiled = ProfilerActive();
    if (profiled && g_CodeHooks.profiler_begin != nullptr) g_CodeHooks.profiler_begin(0, id);
    TraceScope trace(row->name.c_str());
    // Scratch memory taken during the call is given back to this mark once the builtin is done.
    const ScratchMark scratch = Code_ScratchMark();
    {
        // The inner block ends before the arguments are released below, so a copied argument list
        // is written back to the stack first.
        NativeArguments args(sp, argc);
        // Kept in a local so that push and pop stay paired even if the builtin changes
        // g_GCEnabled.
        const bool rooted = hold_null_root && g_GCEnabled;
        if (rooted) RootStack_Push(nullptr);
        Builtin_CallRow(id, result, Instance_AsSelf(f->self), Instance_AsSelf(f->other), argc, args.Values());
        if (rooted) RootStack_Pop();
    }
    // Native code may have run other code in the meantime, so this frame is made the current one
    // again.
    g_VMCurrentFrame = f;
    Code_ScratchRestore(scratch);
    if (profiled && g_CodeHooks.profiler_end != nullptr) g_CodeHooks.profiler_end();
    // Checked only after the frame, scratch memory and profiler are restored, so a throwing
    // builtin leaves them as a normal return does.
    if (g_VMException.pending) return DropArguments(sp, argc, &result);
    return ReplaceArguments(sp, f, argc, result);
}

// Unlike CallBuiltin, this adds no trace frame and does not call the profiler. Without a hook the
// arguments are still consumed and the result is 0.
uint8_t* CallExtension(int32_t number, int32_t argc, uint8_t* sp, VMFrame* f) {
    if (!ArgumentsFit(f, sp, argc)) {
        VM_Fail(f, kMsgCallArgumentsOutOfStack, "extension function", argc);
        return sp;
    }
    RValue result(0.0);
    {
        NativeArguments args(sp, argc);
        if (g_FunctionLookupHooks.extension_call != nullptr)
            g_FunctionLookupHooks.extension_call(number, argc, args.Values(), &result);
    }
    g_VMCurrentFrame = f;
    return ReplaceArguments(sp, f, argc, result);
}

// Splits the id space into three ranges: builtins below kFunctionIdScriptBase, extension functions
// from kFunctionIdExtensionBase up, and scripts between them. The script index is the id minus its
// base, except for script_execute, whose id lies in the script range but takes the index from the
// stack.
uint8_t* CallById(int32_t id, int32_t argc, uint8_t* sp, VMFrame* f) {
    if (id < kFunctionIdScriptBase) return CallBuiltin(id, argc, sp, f, false);
    if (id >= kFunctionIdExtensionBase) return CallExtension(id - kFunctionIdExtensionBase, argc, sp, f);
    int32_t index = id - kFunctionIdScriptBase;
    if (id == kFunctionIdScriptExecute) {
        // script_execute: the first argument names the script and is not
        // one of its arguments.
        index = -1;
        if (argc > 0) {
            // The slot is given up by moving sp, so its value is freed here and not with the other
            // arguments. A call with 3 arguments goes on as a script call with 2, and sp then
            // points at the second original argument.
            RValue first = VM_LoadValue(sp);
            index = QbGetInt32(&first, 0);
            RValue_Free(&first);
            sp += kVMValueSize;
            --argc;
        }
    }
    if (!ArgumentsFit(f, sp, argc)) {
        VM_Fail(f, kMsgCallArgumentsOutOfStack, "script", argc);
        return sp;
    }
    return VM_CallScript(Script_Data(index), argc, sp, f, nullptr, nullptr);
}

// ---- Function values -------------------------------------------------------------

// The self of a call of a function object: its bound self, else the self
// value from the stack as an object. Null (after the error) when the value
// does not convert.
QbObjectBase* CallSelf(VMFrame* f, CScriptRef* function, const RValue& self_value, RValue* converted) {
    // A bound self wins over whatever the call site supplied. An object made by conversion stays
    // in converted, which the caller has to free on each way out.
    if (function->bound_self.Kind() == VALUE_OBJECT && function->bound_self.obj != nullptr)
        return function->bound_self.obj;
    if (QbObjectBase* object = VM_ObjectOf(self_value)) return object;
    if (VM_ToObject(converted, &self_value) == 0 && converted->Kind() == VALUE_OBJECT) return converted->obj;
    VM_Fail(f, kMsgCallSelfNotAnObject, static_cast<int>(self_value.Kind()));
    return nullptr;
}

// The bound arguments of a function object, as copies.
std::vector<OwnedValue> BoundArguments(CScriptRef* function) {
    // Copies hold references of their own, so they can be moved onto the stack while the function
    // object keeps its list for the next call. A function without the variable yields an empty
    // list.
    std::vector<OwnedValue> bound;
    RValue* held = function->FindVariable("[[BoundArgs]]");
    if (held == nullptr) return bound;
    if (held->Kind() == VALUE_ARRAY && held->arr != nullptr && held->arr->m_RowCount > 0) {
        // Only the first row of the array is read.
        const RefArrayRow& row = held->arr->m_Rows[0];
        for (int32_t i = 0; i < row.m_Length; ++i)
            bound.push_back(OwnedValue::CopyOf(row.m_Items[i]));
    } else if (held->Kind() == VALUE_OBJECT && held->obj != nullptr &&
               g_ScriptRuntimeHooks.get_property != nullptr && g_ScriptRuntimeHooks.array_get != nullptr) {
        RValue length;
        RValue_SetUnset(&length);
        g_ScriptRuntimeHooks.get_property(held->obj, &length, "length");
        // A length that is not a real number counts as 0, so no elements are read.
        const int32_t n = length.Kind() == VALUE_REAL ? X86_DoubleToInt32(length.real) : 0;
        RValue_Free(&length);
        for (int32_t i = 0; i < n; ++i) {
            OwnedValue element = OwnedValue::Unset();
            const RValue key(static_cast<double>(i));
            g_ScriptRuntimeHooks.array_get(held->obj, &key, &element.Value());
            bound.push_back(std::move(element));
        }
    }
    return bound;
}

// Lays the bound arguments below the call's own, so they come first; their
// references move onto the stack.
uint8_t* PushBoundArguments(uint8_t* sp, VMFrame* f, std::vector<OwnedValue> bound, int32_t* argc) {
    // Pushes from last to first because each push goes to a lower address. Bound values A, B and a
    // call with C give A, B, C upwards from sp, and argc grows from 1 to 3.
    for (size_t k = bound.size(); k-- > 0;) {
        RValue moved;
        bound[k].MoveTo(&moved);
        sp = VM_PushValue(sp, f, moved);
    }
    *argc += static_cast<int32_t>(bound.size());
    return sp;
}

// Fills missing arguments with undefined up to the function's "length".
uint8_t* PadArguments(uint8_t* sp, VMFrame* f, CScriptRef* function, int32_t* argc) {
    RValue* length = function->FindVariable("length");
    // Written as a negated comparison so that NaN also leaves the arguments alone.
    if (length == nullptr || length->Kind() != VALUE_REAL || !(length->real > *argc)) return sp;
    const int32_t wanted = X86_DoubleToInt32(length->real);
    const int32_t missing = wanted - *argc;
    // A fractional length can pass the test above and still add nothing: 2.5 with 2 arguments
    // converts to 2, so none is missing.
    if (missing <= 0) return sp;
    // VM_Reserve returns the sp to go on with, so the old one must not be used after this.
    sp = VM_Reserve(sp, f, size_t(missing) * kVMValueSize);
    uint8_t* moved = sp - int64_t(missing) * kVMValueSize;
    // With 1 argument and length 3, the argument moves down two slots to slot 0, and slots 1 and 2
    // become undefined. The old bytes are overwritten without a release, since the value was
    // moved, not copied. The ranges can overlap, hence memmove.
    std::memmove(moved, sp, size_t(*argc) * kVMValueSize);
    for (int32_t k = *argc; k < wanted; ++k)
        VM_StoreValue(moved + int64_t(k) * kVMValueSize, RValue());
    *argc = wanted;
    return moved;
}

// The stack holds the function at sp, its self one value further and the arguments after that,
// which is why the fit checks use argc + 2. Script functions go through VM_CallScript, and native
// ones run to their end here.
uint8_t* CallFunctionValue(int32_t argc, uint8_t* sp, VMFrame* f) {
    RValue target = VM_LoadValue(sp);
    // The kind test is what makes the cast to CScriptRef below valid.
    const bool callable = target.Kind() == VALUE_OBJECT && target.obj != nullptr &&
                          target.obj->object_kind == kObjectKindFunction;
    if (!callable) {
        if (target.Kind() == VALUE_UNSET) {
            VM_ThrowReference(f, kMsgInvalidCallTarget);
        } else if (g_VMBadRefsIgnore) {
            return sp + kVMValueSize;
        } else {
            VM_ThrowType(f, kMsgInvalidCallTarget2);
        }
        // The call takes its operands like any instruction that raises: the
        // function, its this and the arguments.
        if (!ArgumentsFit(f, sp, int64_t(argc) + 2)) return sp;
        VM_ReleaseValues(sp, argc + 2);
        return sp + (int64_t(argc) + 2) * kVMValueSize;
    }
    auto* function = static_cast<CScriptRef*>(target.obj);
    if (!ArgumentsFit(f, sp, int64_t(argc) + 2)) {
        VM_Fail(f, kMsgCallArgumentsOutOfStack, "function", argc);
        return sp;
    }
    const RValue self_value = VM_LoadValue(sp + kVMValueSize);
    sp += 2 * kVMValueSize;
    RValue converted;
    RValue_SetUnset(&converted);

    if (function->script != nullptr) {
        CCode* code = function->script->GetCode();
        // The flags decide whether the call gets a locals object and an arguments object. A
        // function without code counts as having no flags, so it gets locals.
        const int32_t flags = code != nullptr ? code->argument_flags : 0;
        QbObjectBase* locals = nullptr;
        if ((flags & kCodeFlagNoLocals) == 0) {
            locals = VM_CreateLocals(g_VMLocalVariableCount);
            // Links the new locals to the scope stored in the function object, so that the body
            // can reach the variables around it.
            if (function->scope.Kind() == VALUE_OBJECT) locals->enclosing_scope = function->scope.obj;
        }
        QbObjectBase* self = CallSelf(f, function, self_value, &converted);
        if (self == nullptr) {
            if (locals != nullptr) Object_Free(locals, false);
            RValue_Free(&converted);
            return sp;
        }
        // Bound arguments go in before padding, because they count towards the function's length:
        // length 3 with one bound and one passed argument needs one undefined.
        sp = PushBoundArguments(sp, f, BoundArguments(function), &argc);
        sp = PadArguments(sp, f, function, &argc);
        RValue arguments_object;
        RValue_SetUnset(&arguments_object);
        if ((flags & kCodeFlagUsesArguments) != 0 &&
            g_ScriptRuntimeHooks.create_arguments_object != nullptr) {
            // Built from the final list, with bound and padded values included. The block ends
            // before VM_CallScript so that a copied list is back on the stack by then.
            NativeArguments args(sp, argc);
            g_ScriptRuntimeHooks.create_arguments_object(&arguments_object, function, args.Values(), argc);
        }
        // Compared after the call to learn whether VM_CallScript entered a new frame.
        const int32_t depth = f->call_depth;
        sp = VM_CallScript(function->script, argc, sp, f, locals,
                           arguments_object.Kind() == VALUE_OBJECT ? arguments_object.obj : nullptr);
        // An unchanged depth means no frame took over the locals, so they are still this
        // function's to free.
        if (f->call_depth == depth) {
            if (locals != nullptr) Object_Free(locals, false);
        } else {
            if (locals != nullptr && (flags & kCodeFlagLocalsOutliveCall) == 0) f->locals_given = 0;
            // VM_CallScript takes no self, so it is set once the new frame is in place. Setting it
            // earlier would alter the caller's self when no frame was entered.
            f->self = self;
        }
        RValue_Free(&converted);
        return sp;
    }
    if (function->native_function != nullptr) {
        QbObjectBase* self = CallSelf(f, function, self_value, &converted);
        if (self == nullptr) {
            RValue_Free(&converted);
            return sp;
        }
        sp = PushBoundArguments(sp, f, BoundArguments(function), &argc);
        // A builtin's function object is called as its row is by the call
        // instruction: the same count check, and as the current builtin.
        const bool builtin = function->builtin_id != kFunctionIdNone;
        // Checked after the bound arguments are pushed, so they count: one bound and two passed
        // arguments are tested as 3.
        if (builtin && CalledRow(function->builtin_id, argc, f) == nullptr) {
            RValue_Free(&converted);
            return sp;
        }
        RValue result;
        {
            NativeArguments args(sp, argc);
            // The null root is held whenever the collector is enabled, as on the fast builtin
            // path; the local keeps push and pop paired.
            const bool rooted = g_GCEnabled;
            if (rooted) RootStack_Push(nullptr);
            if (builtin)
                Builtin_CallRow(function->builtin_id, result, Instance_AsSelf(self),
                                Instance_AsSelf(f->other), argc, args.Values());
            else
                function->native_function(result, Instance_AsSelf(self), Instance_AsSelf(f->other), argc,
                                          args.Values());
            if (rooted) RootStack_Pop();
        }
        g_VMCurrentFrame = f;
        RValue_Free(&converted);
        if (g_VMException.pending) return DropArguments(sp, argc, &result);
        return ReplaceArguments(sp, f, argc, result);
    }
    VM_ThrowType(f, kMsgInvalidCallTarget1);
    return sp;
}

// ---- Returns -----------------------------------------------------------------------

// The returned entry as a whole value; sp moves past it.
RValue PopReturnValue(uint32_t type, uint8_t** sp) {
    // Each case takes just the bytes its type occupies: 4 for int32, 8 for int64. An immediate has
    // no stack entry, so sp stays and the value keeps its default.
    RValue value;
    switch (type) {
    case VM_TYPE_INT32:
        value = RValue::Int32(VM_Load<int32_t>(*sp));
        *sp += 4;
        break;
    case VM_TYPE_INT64:
        value = RValue::Int64(VM_Load<int64_t>(*sp));
        *sp += 8;
        break;
    case VM_TYPE_DEBUG_STRING:
        *sp = VM_PopOperand(&value, VM_TYPE_STRING, *sp);
        break;
    case VM_TYPE_IMMEDIATE:
        break;
    default:
        // Unset serves as a probe: if the pop leaves it in place, the type delivered nothing and
        // undefined is returned instead. A variable entry is exempt because it may hold unset
        // itself.
        RValue_SetUnset(&value);
        *sp = VM_PopOperand(&value, type, *sp);
        if (value.Kind() == VALUE_UNSET && type != VM_TYPE_VARIABLE) value = RValue();
        break;
    }
    return value;
}

// ---- With ------------------------------------------------------------------------------

uint8_t* PushWord(uint8_t* sp, VMFrame* f, uint64_t word) {
    return VM_PushEntry(sp, f, word);
}

uint64_t AsWord(const void* pointer) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(pointer));
}

template <typename T> T* AsPointer(uint64_t word) {
    return reinterpret_cast<T*>(static_cast<uintptr_t>(word));
}

// Pushes saved self first, so the end mark lands on top with saved other and saved self above it
// in memory. A waiting instance goes over the end mark, where popenv meets it first.
uint8_t* PushShortState(uint8_t* sp, VMFrame* f, QbObjectBase* saved_self, QbObjectBase* saved_other,
                        QbObjectBase* pending) {
    sp = PushWord(sp, f, AsWord(saved_self));
    sp = PushWord(sp, f, AsWord(saved_other));
    sp = PushWord(sp, f, 0);
    if (pending != nullptr) sp = PushWord(sp, f, AsWord(pending));
    return sp;
}

// Pushes a state even though the body does not run, because popenv expects one to take off. Self
// and other stay unchanged.
uint8_t* SkipBody(uint8_t* sp, VMFrame* f, uint32_t word, QbObjectBase* self, QbObjectBase* other) {
    sp = PushShortState(sp, f, self, other, nullptr);
    VM_JumpTo(f, int64_t(f->current_pc) + VM_BranchBytes(word));
    return sp;
}

// `with` over the instances a gathering target names (all, an object index).
uint8_t* EnterGathered(uint8_t* sp, VMFrame* f, uint32_t word, int32_t target) {
    // Kept before With_Begin, which works on the separate new_self and new_other, so the state
    // always saves the original pair.
    QbObjectBase* const self = f->self;
    QbObjectBase* const other = f->other;
    WithIterator it;
    CInstance* new_self = Instance_AsSelf(self);
    CInstance* new_other = Instance_AsSelf(other);
    const int32_t n = With_Begin(&it, &new_self, &new_other, target);
    if (n <= 0) {
        // A list may have been allocated even when no instance was found.
        if (it.instances != nullptr) ValueMem_Free(it.instances);
        return SkipBody(sp, f, word, self, other);
    }
    // Inside the body, other is the instance that executed the with.
    f->other = self;
    if (n <= 2) {
        // One or two instances: the first gathered runs first, the second waits.
        CInstance* first = n == 2 ? it.instances[1] : new_self;
        CInstance* pending = n == 2 ? new_self : nullptr;
        ValueMem_Free(it.instances);
        f->self = first;
        return PushShortState(sp, f, self, other, pending);
    }
    // Three or more instances keep the gathered list alive. The stack state now owns it, and
    // popenv frees it at the end or on a break.
    sp = PushWord(sp, f, AsWord(self));
    sp = PushWord(sp, f, AsWord(other));
    sp = PushWord(sp, f, AsWord(it.instances));
    sp = PushWord(sp, f, AsWord(it.cursor));
    sp = PushWord(sp, f, kWithLongMarker);
    // The loop starts at the instance With_Begin chose, and popenv then steps the cursor
    // downwards.
    f->self = new_self;
    return sp;
}

// Takes the address of the saved other; saved self is the next word, in the short and the long
// state alike.
void RestoreFromState(VMFrame* f, const uint8_t* saved_other) {
    f->other = AsPointer<QbObjectBase>(VM_Load<uint64_t>(saved_other));
    f->self = AsPointer<QbObjectBase>(VM_Load<uint64_t>(saved_other + 8));
}

} // namespace

// ---- Handlers ------------------------------------------------------------------------

uint8_t* DoCall(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame) {
    const auto argc = static_cast<int32_t>(VM_UnsignedImmediate(word));
    switch (VM_FirstType(word)) {
    case VM_TYPE_INT32:
        return CallById(VM_Load<int32_t>(reinterpret_cast<const uint8_t*>(operand)), argc, sp, frame);
    case VM_TYPE_VARIABLE:
        return CallFunctionValue(argc, sp, frame);
    default:
        VM_Fail(frame, kMsgCallTypeError);
        return sp;
    }
}

// Skips the range tests of CallById, so the operand has to be a builtin id. It also asks for the
// null root, which the general path does not.
uint8_t* VM_CallBuiltinFast(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame) {
    const int32_t id = VM_Load<int32_t>(reinterpret_cast<const uint8_t*>(operand));
    return CallBuiltin(id, static_cast<int32_t>(VM_UnsignedImmediate(word)), sp, frame, true);
}

// Expects the id of an ordinary script. The script_execute id gets no special treatment here, so
// its first argument would not be taken as the script.
uint8_t* VM_CallScriptFast(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame) {
    const int32_t id = VM_Load<int32_t>(reinterpret_cast<const uint8_t*>(operand));
    const auto argc = static_cast<int32_t>(VM_UnsignedImmediate(word));
    if (!ArgumentsFit(frame, sp, argc)) {
        VM_Fail(frame, kMsgCallArgumentsOutOfStack, "script", argc);
        return sp;
    }
    return VM_CallScript(Script_Data(id - kFunctionIdScriptBase), argc, sp, frame, nullptr, nullptr);
}

uint8_t* DoRet(uint32_t word, uint8_t* sp, const uint32_t*, VMFrame* frame) {
    const uint32_t type = VM_FirstType(word);
    if (frame->call_depth == 0) {
        // The run ends; its result is the value on top, made whole when the
        // instruction returned a typed entry.
        if (type != VM_TYPE_VARIABLE) sp = VM_PushValue(sp, frame, PopReturnValue(type, &sp));
        // Moving pc to the end of the code leaves no instruction to run, and next_index is set to
        // match. The map has one entry per 4 bytes of code.
        frame->ending = kVMEndReturned;
        frame->pc = frame->code_size;
        frame->next_index = frame->index_map[frame->code_size / 4];
        return sp;
    }
    // The value is taken off the callee's stack before VM_PopFrame gives that stack up, then
    // stored in a slot reserved on the caller's side.
    RValue value;
    if (type == VM_TYPE_VARIABLE) {
        if (!VM_Holds(frame, sp, kVMValueSize, word)) return sp;
        VM_StoreValue(reinterpret_cast<uint8_t*>(&value), VM_LoadValue(sp));
        sp += kVMValueSize;
    } else {
        VM_StoreValue(reinterpret_cast<uint8_t*>(&value), PopReturnValue(type, &sp));
    }
    uint8_t* above = VM_PopFrame(sp, frame);
    // VM_Reserve makes room but returns sp without the new slot taken, so one value size is
    // subtracted to reach it.
    above = VM_Reserve(above, frame, kVMValueSize) - kVMValueSize;
    VM_StoreValue(above, value);
    return above;
}

// In a nested call the caller still expects one value, so exit leaves a real 0 there. At depth 0
// no value is pushed.
uint8_t* DoExit(uint32_t, uint8_t* sp, const uint32_t*, VMFrame* frame) {
    if (frame->call_depth == 0) {
        frame->ending = kVMEndExited;
        frame->pc = frame->code_size;
        frame->next_index = frame->index_map[frame->code_size / 4];
        return sp;
    }
    uint8_t* above = VM_PopFrame(sp, frame);
    above = VM_Reserve(above, frame, kVMValueSize) - kVMValueSize;
    VM_StoreReal(above, 0.0);
    return above;
}

uint8_t* DoPushEnv(uint32_t word, uint8_t* sp, const uint32_t*, VMFrame* frame) {
    // Both are read up front because the cases below overwrite them, and the state must hold the
    // pair from before the with.
    QbObjectBase* const self = frame->self;
    QbObjectBase* const other = frame->other;
    if ((word & kVMPushEnvObjectValue) != 0) {
        RValue target = VM_LoadValue(sp);
        sp += kVMValueSize;
        if (target.Kind() != VALUE_OBJECT) {
            RValue_Free(&target);
            VM_Fail(frame, kMsgPushEnvNotAnObject);
            return sp;
        }
        // An instance destroyed this step, or kept alive only by values
        // after it left the room, is no target: the body is skipped as for
        // its id.
        const CInstance* instance = Instance_From(target.obj);
        if (instance != nullptr && instance->IsMarked()) return SkipBody(sp, frame, word, self, other);
        frame->other = self;
        frame->self = target.obj;
        return PushShortState(sp, frame, self, other, nullptr);
    }
    const int32_t target = VM_Load<int32_t>(sp);
    sp += 4;
    switch (target) {
    // The body runs once with self unchanged, but other becomes self as well until popenv restores
    // it.
    case kTargetSelf:
    case kTargetSelfOrGlobal:
        frame->other = self;
        return PushShortState(sp, frame, self, other, nullptr);
    case kTargetOther:
        // Self and other trade places for the body, using the saved copies.
        frame->self = other;
        frame->other = self;
        return PushShortState(sp, frame, self, other, nullptr);
    case kTargetAll:
        return EnterGathered(sp, frame, word, target);
    case kTargetGlobal:
        VM_Fail(frame, kMsgWithGlobal);
        return sp;
    case kTargetLocal:
        VM_Fail(frame, kMsgWithLocal);
        return sp;
    default:
        break;
    }
    if (target < 0) return SkipBody(sp, frame, word, self, other); // noone, or below -7
    // Numbers below kInstanceIdBase are object indices and may match many instances; the rest are
    // instance ids and match at most one, so no list is needed.
    if (target < kInstanceIdBase) {
        if (Object_FindByIndex(target) == nullptr) return SkipBody(sp, frame, word, self, other);
        return EnterGathered(sp, frame, word, target);
    }
    CInstance* instance = Instance_FindById(target);
    if (instance == nullptr || !instance->IsEligible()) return SkipBody(sp, frame, word, self, other);
    frame->other = self;
    frame->self = instance;
    return PushShortState(sp, frame, self, other, nullptr);
}

// Ends one pass of a with body: either selects the next instance and jumps back, or restores self
// and other and removes the state. The word on top tells the two layouts apart, and a break always
// takes the second way.
uint8_t* DoPopEnv(uint32_t word, uint8_t* sp, const uint32_t*, VMFrame* frame) {
    const bool leave = (word & 0x00FF0000u) == kVMPopEnvBreak;
    const uint64_t top = VM_Load<uint64_t>(sp);
    if (top == kWithLongMarker) {
        if (!VM_Holds(frame, sp, kLongStateBytes, word)) return sp;
        auto* cursor = AsPointer<CInstance*>(VM_Load<uint64_t>(sp + 8));
        auto* instances = AsPointer<CInstance*>(VM_Load<uint64_t>(sp + 16));
        if (!leave) {
            // The cursor stands on the instance just run, so it moves before it is read. The walk
            // ends at a null entry, which the list must have below its first instance.
            --cursor;
            if (*cursor != nullptr) {
                // The new cursor is written into the state in place, so sp does not move between
                // passes.
                VM_Store(sp + 8, AsWord(cursor));
                frame->self = *cursor;
                VM_JumpTo(frame, int64_t(frame->current_pc) + VM_BranchBytes(word));
                return sp;
            }
        }
        // Reached on a break or at the end of the walk, so the list is freed once for each long
        // state.
        ValueMem_Free(instances);
        RestoreFromState(frame, sp + 24);
        return sp + kLongStateBytes;
    }
    if (leave) {
        // The pending instance, if any, lies above the end mark.
        while (VM_Load<uint64_t>(sp) != 0) {
            sp += 8;
            if (!VM_Holds(frame, sp, 8, word)) return sp;
        }
    } else if (top != 0) {
        // Runs the waiting second instance and pops its word. The end mark is then on top, so the
        // next popenv finishes the loop.
        frame->self = AsPointer<QbObjectBase>(top);
        VM_JumpTo(frame, int64_t(frame->current_pc) + VM_BranchBytes(word));
        return sp + 8;
    }
    if (!VM_Holds(frame, sp, kShortStateBytes, word)) return sp;
    RestoreFromState(frame, sp + 8);
    return sp + kShortStateBytes;
}

// The distance counts from current_pc, the branch itself, and not from the already advanced pc.
uint8_t* DoB(uint32_t word, uint8_t* sp, const uint32_t*, VMFrame* frame) {
    VM_CountBranch();
    VM_JumpTo(frame, int64_t(frame->current_pc) + VM_BranchBytes(word));
    return sp;
}

uint8_t* DoBt(uint32_t word, uint8_t* sp, const uint32_t*, VMFrame* frame) {
    VM_CountBranch();
    // The condition is a 4-byte integer, and it is popped whether or not the branch is taken.
    if (VM_Load<int32_t>(sp) != 0) VM_JumpTo(frame, int64_t(frame->current_pc) + VM_BranchBytes(word));
    return sp + 4;
}

uint8_t* DoBf(uint32_t word, uint8_t* sp, const uint32_t*, VMFrame* frame) {
    VM_CountBranch();
    // The mirror of DoBt: zero takes the branch, and any other value falls through.
    if (VM_Load<int32_t>(sp) == 0) VM_JumpTo(frame, int64_t(frame->current_pc) + VM_BranchBytes(word));
    return sp + 4;
}
