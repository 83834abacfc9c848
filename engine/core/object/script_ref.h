// Function objects: the object behind a function value of the script
// language. A CScriptRef runs either a script of the game or a native
// function with the builtin signature, optionally with the scope it captured
// and a fixed self. The script object runtime makes, calls and constructs
// with them; the collector traces their scope and bound self and frees them
// at once when unreachable (they are never pooled).
#pragma once

#include "engine/core/builtins/builtins.h"
#include "engine/core/object/object_base.h"

class CScript;
class CCode;

// Hooks of the script object runtime's instance-of and new operators:
// has-instance answers 0 false, 1 true, 2 the function's prototype is not an
// object; construct has the builtin signature with the function as self.
using ScriptRefHasInstanceHook = int32_t (*)(QbObjectBase* function, const RValue* value);
using ScriptRefConstructHook = BuiltinFunction;

struct CScriptRef : QbObjectBase {
    CScript* script = nullptr; // null for a native function
    BuiltinFunction native_function = nullptr;
    RValue scope;          // object: the locals of the run that made the function
    RValue bound_self;     // object: the self of every call
    CCode* code = nullptr; // its argument count is the function's "length"
    // A builtin's function object: the builtin table row its calls go
    // through (Builtin_CallChecked), with the row's count check and as the
    // current builtin; kFunctionIdNone for any other function.
    int32_t builtin_id = kFunctionIdNone;
    ScriptRefHasInstanceHook has_instance = nullptr;
    ScriptRefConstructHook construct = nullptr;

    // Enters the object table (and the collector's generation 0).
    CScriptRef(int32_t slot_count, uint32_t default_slot_kind);

    // The self a call runs with: the bound self when it is an object, else
    // the caller's.
    QbObjectBase* CallSelf(QbObjectBase* caller_self) const {
        return bound_self.Kind() == VALUE_OBJECT && bound_self.obj != nullptr ? bound_self.obj : caller_self;
    }
};
