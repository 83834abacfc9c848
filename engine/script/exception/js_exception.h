// Script exceptions: one process-wide exception value with a pending flag
// (set by a throw, cleared when a catch block ends), try records that
// interpreted code pushes on the innermost call record, and the dispatcher
// that unwinds interpreter calls to the innermost handler. The interpreter's
// own pending-exception record (g_VMException) is the dispatching flag: set
// while a chosen handler waits for its frame to resume.
//
// Native code raises script exceptions through the four throw functions and
// returns at once afterwards.
#pragma once

#include <cstdint>

#include "engine/core/builtins/builtins.h"
#include "engine/core/value/rvalue.h"

struct JSExceptionState {
    RValue value;         // the value most recently thrown
    bool pending = false; // thrown and not yet caught
};
extern JSExceptionState g_JSException;

// A handler is chosen and waits for its frame to resume.
bool JS_ExceptionDispatching();

void JS_DispatchException();
void JS_ThrowValue(const RValue* value);
void JS_TryHook(int32_t catch_offset, int32_t finally_offset);
void JS_TryUnhook();
void JS_FinishCatch();
void JS_FinishFinally(RValue* result);
// Releases the exception value and clears the pending state, the
// interpreter's record included: at the end of a run, whose objects the
// value may name (an exception no handler caught stays pending until then).
void JS_ForgetException();

void JS_ThrowTypeError(const char* message);
void JS_ThrowReferenceError(const char* message);
void JS_ThrowRangeError(const char* message);
void JS_ThrowSyntaxError(const char* message);

// Error types in set-up order; kJSErrorTypeNames[i] pairs with
// g_JSWellKnown.error_prototypes[i] and kJSErrorConstructors[i].
constexpr int32_t kJSErrorTypeCount = 7;
extern const char* const kJSErrorTypeNames[kJSErrorTypeCount];
extern const BuiltinFunction kJSErrorConstructors[kJSErrorTypeCount];
enum JSErrorType : int32_t {
    kJSError = 0,
    kJSEvalError,
    kJSRangeError,
    kJSReferenceError,
    kJSSyntaxError,
    kJSTypeError,
    kJSURIError,
};

void JS_NewErrorObject(const char* name, QbObjectBase* prototype, RValue& result, CInstance* self,
                       CInstance* other, int argc, RValue* args);
// Error.prototype.toString with self as the this object.
void JS_Error_toString(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
