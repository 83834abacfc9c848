// The builtins that the script compiler turns object and array literals,
// new, typeof, instanceof, delete, try/catch/finally, for-in and function
// values into (names framed by "@@"), and five test-harness builtins.
#pragma once

#include <cstdint>

#include "engine/core/builtins/builtins.h"

// Registers the rows of script_builtin_table.inc.
void JS_RegisterBuiltins();
// Rows in the table.
int32_t JS_BuiltinRowCount();

// A new Array object holding copies of the values (attributes 7), with room
// for at least `capacity` elements.
void JS_NewArrayObject(RValue* result, int32_t count, const RValue* values, int32_t capacity);
// The interpreter's element read of an Array object: a numeric key reads the
// element storage, any other key the property of its text.
void JS_ArrayGet(QbObjectBase* array, const RValue* key, RValue* result);

// Visits the enumerable own properties of an object (elements included) with
// their values, in for-in order.
void JS_ForEachOwnProperty(QbObjectBase* object,
                           void (*visit)(const char* name, const RValue& value, void* state), void* state);

void JS_TestPrint(ZR_BUILTIN_ARGS);
void JS_TestFail(ZR_BUILTIN_ARGS);
void JS_TypeOf(ZR_BUILTIN_ARGS);
void JS_New(ZR_BUILTIN_ARGS);
void JS_DeleteValue(ZR_BUILTIN_ARGS);
void JS_TryHookBuiltin(ZR_BUILTIN_ARGS);
void JS_TryUnhookBuiltin(ZR_BUILTIN_ARGS);
void JS_Throw(ZR_BUILTIN_ARGS);
void JS_FinishCatchBuiltin(ZR_BUILTIN_ARGS);
void JS_FinishFinallyBuiltin(ZR_BUILTIN_ARGS);
void JS_ScriptRef(ZR_BUILTIN_ARGS);
void JS_InstanceOf(ZR_BUILTIN_ARGS);
void JS_This(ZR_BUILTIN_ARGS);
void JS_Null(ZR_BUILTIN_ARGS);
void JS_Other(ZR_BUILTIN_ARGS);
void JS_GlobalScope(ZR_BUILTIN_ARGS);
void JS_NewArrayLiteral(ZR_BUILTIN_ARGS);
void JS_NewObjectLiteral(ZR_BUILTIN_ARGS);
void JS_NewAccessor(ZR_BUILTIN_ARGS);
void JS_ForInIterator(ZR_BUILTIN_ARGS);
void JS_ForInIteratorGetNext(ZR_BUILTIN_ARGS);
void JS_ForInIteratorDelete(ZR_BUILTIN_ARGS);
