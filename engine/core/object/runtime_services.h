// The runtime calls of the game's compiled code besides operators and builtin
// calls: script calls by index, new plain and function objects, local-variable
// objects, bounded formatting; and the link record through which the
// compiled game hands itself to the engine. The fatal error routine is in
// qb_error.h, stack-trace frames in stack_trace.h, `with` in with_iterator.h
// and variable access in variable_access.h.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/system/stack_trace.h"

class CInstance;
struct QbObjectBase;
struct RValue;

// A compiled script: fn(self, other, result, argument count, argument
// pointers), returning the result pointer. `self` and `other` are usually
// instances; in room creation code and global initialisers they are the
// global object (see Instance_From).
using CompiledScriptFn = RValue* (*)(CInstance* self, CInstance* other, RValue* result, int32_t argc,
                                     RValue** args);
// A compiled event, room creation code or global initialiser: fn(self, other).
using CompiledEventFn = void (*)(CInstance* self, CInstance* other);

// ---- The link record of the compiled game ----------------------------------

struct CompiledVarRef {
    const char* name;
    int32_t id; // written by the loader
};

struct CompiledFuncRef {
    const char* name;
    int32_t id; // written by the loader; -1 when unknown
};

// One row per code index, in CODE-chunk order; a script row has `script`, any
// other row `event`.
struct CompiledCodeEntry {
    const char* name;
    CompiledScriptFn script;
    CompiledEventFn event;
};

struct CompiledGameLink {
    const void* embedded_data;      // a whole game data file in memory, or null
    uint32_t embedded_length;       // its size; read only when embedded_data is set
    int32_t global_count;           // global variable slots
    int32_t instance_count;         // instance variable slots
    int32_t function_count;         // rows of the code table
    CompiledVarRef** variables;     // ends with a null pointer
    CompiledFuncRef** builtin_refs; // ends with a null pointer
    CompiledCodeEntry* code_table;
    StackTraceFrame** stack_trace_head; // &g_StackTraceHead
};

// ---- Script calls ----------------------------------------------------------

// Calls compiled script `index`. The result first becomes the number 0; the
// argument values are neither copied nor released. Returns the result.
RValue* Script_CallById(CInstance* self, CInstance* other, RValue* result, int32_t argc, int32_t index,
                        RValue** args);

// ---- Objects for compiled code ---------------------------------------------

// The value (expected to hold nothing) becomes an object value holding a new
// plain object with the game's instance slot count.
void Object_NewPlain(RValue* value);
// The same with a new function object (a CScriptRef); a null payload when the
// object cannot be made.
void Object_NewScriptRef(RValue* value);
// A new object for the local variables of a bytecode run, class "Locals".
QbObjectBase* VM_CreateLocals(int32_t slot_count);

// ---- Text ------------------------------------------------------------------

// snprintf with a negative result turned into -1.
int QbSnprintf(char* buffer, size_t size, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
// The source-location text of a script-runtime error object: always "".
const char* VM_EmptyLocationText();
