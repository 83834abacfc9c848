// The Array constructor and the members of the Array prototype (the array
// object itself: engine/script/array/array_storage.h).
#pragma once

#include "engine/core/builtins/builtins.h"

// JS_InitArrayObject registers this for plain calls and for construction.
void JS_Array_Call(ZR_BUILTIN_ARGS);
// Installed on the constructor, not on the prototype.
void JS_Array_isArray(ZR_BUILTIN_ARGS);

// The functions from here on follow the order of the kArrayMembers table, which binds each one to
// its script name; a new prototype member needs a row there as well as a declaration here.
void JS_Array_toString(ZR_BUILTIN_ARGS);
void JS_Array_toLocaleString(ZR_BUILTIN_ARGS);
void JS_Array_concat(ZR_BUILTIN_ARGS);
void JS_Array_join(ZR_BUILTIN_ARGS);
void JS_Array_pop(ZR_BUILTIN_ARGS);
void JS_Array_push(ZR_BUILTIN_ARGS);
void JS_Array_reverse(ZR_BUILTIN_ARGS);
void JS_Array_shift(ZR_BUILTIN_ARGS);
void JS_Array_slice(ZR_BUILTIN_ARGS);
void JS_Array_sort(ZR_BUILTIN_ARGS);
void JS_Array_splice(ZR_BUILTIN_ARGS);
void JS_Array_unshift(ZR_BUILTIN_ARGS);
void JS_Array_indexOf(ZR_BUILTIN_ARGS);
void JS_Array_lastIndexOf(ZR_BUILTIN_ARGS);
void JS_Array_every(ZR_BUILTIN_ARGS);
void JS_Array_some(ZR_BUILTIN_ARGS);
void JS_Array_forEach(ZR_BUILTIN_ARGS);
void JS_Array_map(ZR_BUILTIN_ARGS);
void JS_Array_filter(ZR_BUILTIN_ARGS);
void JS_Array_reduce(ZR_BUILTIN_ARGS);
void JS_Array_reduceRight(ZR_BUILTIN_ARGS);
