// The core library objects of the script runtime: the Function prototype and
// constructor, the Object prototype and constructor with its static
// functions, the Array prototype and constructor (array_object.h), and the
// "resource" object of the loaded game.
//
// Members have the builtin signature; "this" of a prototype member is self.
// Failures throw through the runtime's error routines and leave the result as
// it stood.
#pragma once

#include <cstdint>

#include "engine/core/builtins/builtins.h"

struct QbObjectBase;
struct CScriptRef;

// ---- Initialisers of the global environment (in set-up order) -------------------

// The Function prototype (itself a function object of class "[[Function]]",
// without a prototype until the Object set-up) and the global "Function".
void JS_InitFunctionObject();
// The Object prototype (class "[[Object]]", the end of every chain), which
// becomes the Function prototype's prototype, and the global "Object".
void JS_InitObjectObject();
// The Array prototype (class "[[Array]]") and the global "Array".
void JS_InitArrayObject();

// ---- The resource object -------------------------------------------------------------

// Builds "resource" on the global object (attributes 1): every existing
// resource's name mapped to its index (attributes 1), kinds in the order
// objects, sprites, sounds, audio assets, backgrounds, paths, fonts,
// timelines, scripts, rooms, shaders; a later kind's name overwrites an
// earlier one. Replaces an earlier "resource".
void JS_BuildResourceObject();

// ---- Function prototype members ---------------------------------------------------------

void JS_Function_apply(ZR_BUILTIN_ARGS);
void JS_Function_call(ZR_BUILTIN_ARGS);
void JS_Function_bind(ZR_BUILTIN_ARGS);
void JS_Function_toString(ZR_BUILTIN_ARGS);

// ---- Object constructor and prototype members --------------------------------------------

void JS_Object_Call(ZR_BUILTIN_ARGS);
void JS_Object_Construct(ZR_BUILTIN_ARGS);
void JS_Object_toString(ZR_BUILTIN_ARGS);
void JS_Object_toLocaleString(ZR_BUILTIN_ARGS);
void JS_Object_valueOf(ZR_BUILTIN_ARGS);
void JS_Object_hasOwnProperty(ZR_BUILTIN_ARGS);
void JS_Object_isPrototypeOf(ZR_BUILTIN_ARGS);
void JS_Object_propertyIsEnumerable(ZR_BUILTIN_ARGS);
void JS_Object_getPrototypeOf(ZR_BUILTIN_ARGS);
void JS_Object_getOwnPropertyDescriptor(ZR_BUILTIN_ARGS);
void JS_Object_getOwnPropertyNames(ZR_BUILTIN_ARGS);
void JS_Object_create(ZR_BUILTIN_ARGS);
void JS_Object_defineProperty(ZR_BUILTIN_ARGS);
void JS_Object_defineProperties(ZR_BUILTIN_ARGS);
void JS_Object_seal(ZR_BUILTIN_ARGS);
void JS_Object_freeze(ZR_BUILTIN_ARGS);
void JS_Object_preventExtensions(ZR_BUILTIN_ARGS);
void JS_Object_isSealed(ZR_BUILTIN_ARGS);
void JS_Object_isFrozen(ZR_BUILTIN_ARGS);
void JS_Object_isExtensible(ZR_BUILTIN_ARGS);
void JS_Object_keys(ZR_BUILTIN_ARGS);
