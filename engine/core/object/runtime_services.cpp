/*
 * Gives compiled game code its helpers for calling scripts by index, making objects and formatting
 * text. Script_CallById goes straight to the native row that Script_PrepareAll bound, without the
 * saved argument globals of Script_Perform.
 */
#include "engine/core/object/runtime_services.h"

#include <cstdarg>
#include <cstdio>
#include <new>

#include "engine/core/object/object_base.h"
#include "engine/core/object/script.h"
#include "engine/core/object/script_ref.h"
#include "engine/core/object/variables.h"
#include "engine/core/value/rvalue.h"

RValue* Script_CallById(CInstance* self, CInstance* other, RValue* result, int32_t argc, int32_t index,
                        RValue** args) {
    // Stays the answer when the index has no script, no native row or no function, so the caller
    // still reads 0.
    RValue_SetReal(result, 0.0);
    const CScript* script = Script_Data(index);
    if (script != nullptr && script->native_row != nullptr && script->native_row->script != nullptr)
        script->native_row->script(self, other, result, argc, args);
    return result;
}

void Object_NewPlain(RValue* value) {
    value->kind = VALUE_OBJECT;
    value->obj = QbObjectBase::Alloc(g_VariableInstanceCount, VALUE_UNSET, false);
}

void Object_NewScriptRef(RValue* value) {
    value->kind = VALUE_OBJECT;
    // The nothrow form yields null instead of throwing; ReadGlobalCell tests the payload for that
    // reason.
    value->obj = new (std::nothrow) CScriptRef(g_VariableInstanceCount, VALUE_UNSET);
}

QbObjectBase* VM_CreateLocals(int32_t slot_count) {
    QbObjectBase* locals = QbObjectBase::Alloc(slot_count, VALUE_UNSET, false);
    locals->class_name = "Locals";
    locals->enclosing_scope = nullptr;
    return locals;
}

int QbSnprintf(char* buffer, size_t size, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    const int n = std::vsnprintf(buffer, size, fmt, args);
    va_end(args);
    return n < 0 ? -1 : n;
}

const char* VM_EmptyLocationText() {
    return "";
}
