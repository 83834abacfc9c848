#include "engine/script/exception/js_exception.h"

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/gc/gc.h"
#include "engine/core/memory/memory_manager.h"
#include "engine/core/object/object_base.h"
#include "engine/core/object/runtime_services.h"
#include "engine/core/object/script.h"
#include "engine/core/system/qb_error.h"
#include "engine/core/vm/vm_execute.h"
#include "engine/core/vm/vm_frame.h"
#include "engine/core/vm/vm_unwind.h"
#include "engine/script/call/js_call.h"
#include "engine/script/convert/js_convert.h"
#include "engine/script/object/js_object.h"

JSExceptionState g_JSException;

namespace {

// The exception's object, or null when the value is no object.
QbObjectBase* HeldObject() {
    return g_JSException.value.Kind() == VALUE_OBJECT ? g_JSException.value.obj : nullptr;
}

VMTryRecord* TryHead(const VMFrame* f) {
    return f->call_record != nullptr ? static_cast<VMTryRecord*>(f->call_record->try_records) : nullptr;
}

void ReportUnhandled() {
    RValue text;
    RValue_SetUnset(&text);
    const int32_t code = F_JS_ToString(&text, &g_JSException.value);
    const char* message = code == 0 ? RValue_GetRefString(&text) : nullptr;
    if (message != nullptr) {
        const char* callstack = "NO CALLSTACK";
        RValue stack;
        RValue_SetUnset(&stack);
        if (g_JSException.value.Kind() == VALUE_OBJECT && g_JSException.value.obj != nullptr) {
            JS_GetProperty(g_JSException.value.obj, &stack, "callstack");
            if (stack.Kind() == VALUE_STRING && RValue_GetRefString(&stack) != nullptr)
                callstack = RValue_GetRefString(&stack);
        }
        QbError("Unable to find a handler for exception %s\n%s\n", message, callstack);
    }
    RValue_Free(&text);
}

void ThrowError(int32_t type, const char* message) {
    RValue text;
    RValue_SetUnset(&text);
    RValue_SetString(&text, message);
    RValue error;
    RValue_SetUnset(&error);
    JS_NewErrorObject(kJSErrorTypeNames[type], g_JSWellKnown.error_prototypes[type], error, nullptr, nullptr,
                      1, &text);
    JS_ThrowValue(&error);
    RValue_Free(&text);
    RValue_Free(&error);
}

template <int32_t kType>
void ErrorConstructor(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args) {
    JS_NewErrorObject(kJSErrorTypeNames[kType], g_JSWellKnown.error_prototypes[kType], result, self, other,
                      argc, args);
}

// The instruction the current call level of run `f` stopped in: before any
// call of the run was popped, the one that raised the exception (or whose
// native code started the run that raised it); after, the call of the
// innermost call popped.
int32_t StoppedAt(const VMFrame* f, bool popped) {
    return popped ? VM_InstructionBefore(f->code_buffer, f->pc) : f->current_pc;
}

// Pops the calls of run `f` down to the innermost one with a try record (or
// its bottom), noting each call level for the handler to release what they
// had pushed; true when it popped any. The current arguments are those of
// the innermost run; an outer run's are kept by the run started inside it,
// which makes them current again when it ends: the calls of an outer run
// are popped with those, and what they leave is kept there.
bool PopCallsWithoutTry(VMFrame* f, std::vector<VMUnwoundLevel>& levels) {
    VMFrame* const inner = f == g_VMCurrentFrame ? nullptr : f->inner;
    RValue* const current = g_ScriptArguments;
    const int32_t current_count = g_ScriptArgumentCount;
    if (inner != nullptr) {
        g_ScriptArguments = inner->outer_arguments;
        g_ScriptArgumentCount = inner->outer_argument_count;
    }
    bool popped = false;
    while (f->call_depth > 0 && TryHead(f) == nullptr) {
        VMUnwoundLevel level{f->code_buffer, StoppedAt(f, popped), f->DistanceFromEnd(f->call_record), 0};
        level.next_bottom = f->DistanceFromEnd(VM_PopFrame(reinterpret_cast<uint8_t*>(f->call_record), f));
        levels.push_back(level);
        popped = true;
    }
    if (inner != nullptr) {
        inner->outer_arguments = g_ScriptArguments;
        inner->outer_argument_count = g_ScriptArgumentCount;
        g_ScriptArguments = current;
        g_ScriptArgumentCount = current_count;
    }
    return popped;
}

} // namespace

const char* const kJSErrorTypeNames[kJSErrorTypeCount] = {
    "Error", "EvalError", "RangeError", "ReferenceError", "SyntaxError", "TypeError", "URIError"};
const BuiltinFunction kJSErrorConstructors[kJSErrorTypeCount] = {
    ErrorConstructor<kJSError>,          ErrorConstructor<kJSEvalError>,   ErrorConstructor<kJSRangeError>,
    ErrorConstructor<kJSReferenceError>, ErrorConstructor<kJSSyntaxError>, ErrorConstructor<kJSTypeError>,
    ErrorConstructor<kJSURIError>};

bool JS_ExceptionDispatching() {
    return g_VMException.pending;
}

void JS_DispatchException() {
    std::vector<VMUnwoundLevel>& levels = VM_UnwoundLevels();
    std::vector<VMFrame*> cut; // the runs whose calls were popped
    for (VMFrame* f = g_VMCurrentFrame; f != nullptr; f = f->outer) {
        levels.clear();
        const bool popped = PopCallsWithoutTry(f, levels);
        if (popped) cut.push_back(f);
        levels.push_back(
            VMUnwoundLevel{f->code_buffer, StoppedAt(f, popped), f->DistanceFromEnd(f->call_record), 0});
        const VMTryRecord* record = TryHead(f);
        if (record == nullptr || (record->catch_offset == -1 && record->finally_offset == -1)) continue;
        const int32_t target = record->catch_offset != -1 ? record->catch_offset : record->finally_offset;
        f->pc = target;
        f->current_pc = target;
        VMPendingException& e = g_VMException;
        const RValue copy(g_JSException.value); // references move to the interpreter's record
        RValue_Free(&e.value);
        VM_StoreValue(reinterpret_cast<uint8_t*>(&e.value), copy);
        e.frame = f;
        e.resume_sp = reinterpret_cast<uint8_t*>(f->call_record);
        e.pending = true;
        return;
    }
    levels.clear();
    g_VMException.pending = false;
    VMFrame* const thrower = g_VMCurrentFrame;
    const bool thrower_goes_on = VM_AtBuiltinCall(thrower);
    ReportUnhandled();
    // The report is the runtime's fatal error, which returns while errors
    // are captured and in a relaunched game; a value without text makes
    // none. A run whose calls were popped on the way here cannot go on, nor
    // can the run whose instruction threw unless that was a builtin call:
    // any other instruction may have taken its operands without pushing its
    // result.
    for (VMFrame* f : cut)
        VM_StopRun(f);
    if (!thrower_goes_on) VM_StopRun(thrower);
}

void JS_ThrowValue(const RValue* value) {
    const RValue copy(*value); // taken before the old value goes: value may be part of it
    // The thrown object is held here for as long as it is the exception,
    // through frames that collect: no other object need know it.
    GC_UnpinObject(HeldObject());
    RValue_Free(&g_JSException.value);
    VM_StoreValue(reinterpret_cast<uint8_t*>(&g_JSException.value), copy);
    GC_PinObject(HeldObject());
    g_JSException.pending = true;
    JS_DispatchException();
}

void JS_TryHook(int32_t catch_offset, int32_t finally_offset) {
    VMFrame* f = g_VMCurrentFrame;
    if (f == nullptr || f->call_record == nullptr) return;
    auto* record = static_cast<VMTryRecord*>(
        MemoryManager::Alloc(sizeof(VMTryRecord), "Files/Javascript/jsexception", __LINE__, true));
    record->previous = TryHead(f);
    record->catch_offset = catch_offset;
    record->finally_offset = finally_offset;
    f->call_record->try_records = record;
}

void JS_TryUnhook() {
    VMFrame* f = g_VMCurrentFrame;
    if (f == nullptr || f->call_record == nullptr) return;
    VMTryRecord* head = TryHead(f);
    if (head == nullptr) return;
    f->call_record->try_records = head->previous;
    MemoryManager::Free(head);
}

void JS_FinishCatch() {
    g_JSException.pending = false;
    g_VMException.frame = nullptr;
}

void JS_FinishFinally(RValue* result) {
    if (!g_JSException.pending) return;
    JS_DispatchException();
    *result = g_JSException.value;
}

void JS_ForgetException() {
    VM_UnwoundLevels().clear();
    // The run's objects are gone, and their pins with them.
    RValue_SetUndefined(&g_JSException.value);
    g_JSException.pending = false;
    VMPendingException& e = g_VMException;
    RValue_SetUndefined(&e.value);
    e.pending = false;
    e.frame = nullptr;
    e.resume_sp = nullptr;
}

void JS_ThrowTypeError(const char* message) {
    ThrowError(kJSTypeError, message);
}
void JS_ThrowReferenceError(const char* message) {
    ThrowError(kJSReferenceError, message);
}
void JS_ThrowRangeError(const char* message) {
    ThrowError(kJSRangeError, message);
}
void JS_ThrowSyntaxError(const char* message) {
    ThrowError(kJSSyntaxError, message);
}

// ---- Error objects ------------------------------------------------------------------------

void JS_NewErrorObject(const char* name, QbObjectBase* prototype, RValue& result, CInstance*, CInstance*,
                       int argc, RValue* args) {
    const char* message = argc >= 1 ? QbGetString(args, 0) : "";
    QbObjectBase* error = JS_NewPlainObject(&result);
    RootStackScope keep(g_GCEnabled ? error : nullptr);
    JS_SetPrototype(error, prototype);
    error->flags |= kObjectFlagExtensible;
    error->class_name = "Error";
    error->AddString("message", message, 0);
    error->AddString("name", name, 0);
    error->AddString("callstack", VM_EmptyLocationText(), 0);
    JS_SetConstructorHolder(error);
}

void JS_Error_toString(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    QbObjectBase* object = JS_SelfObject(self);
    if (!JS_ClassIs(object, "Error")) {
        JS_ThrowTypeError("NoMessage");
        return;
    }
    RValue parts[2];
    const char* names[2] = {"name", "message"};
    std::string text[2];
    for (int32_t i = 0; i < 2; ++i) {
        RValue member;
        RValue_SetUnset(&member);
        JS_Get(object, &member, names[i]);
        RValue_SetUnset(&parts[i]);
        const int32_t code = F_JS_ToString(&parts[i], &member);
        RValue_Free(&member);
        if (code != 0) {
            RValue_Free(&parts[0]);
            RValue_Free(&parts[1]);
            if (code == 1) JS_ThrowTypeError("NoMessage");
            return;
        }
        const char* t = RValue_GetRefString(&parts[i]);
        text[i] = t != nullptr ? t : "";
    }
    RValue_Free(&parts[0]);
    RValue_Free(&parts[1]);
    const std::string joined = text[0].empty()   ? text[1]
                               : text[1].empty() ? text[0]
                                                 : text[0] + ": " + text[1];
    RValue_SetString(&result, joined.c_str());
}
