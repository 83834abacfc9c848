// The global object's own members and the engine namespace object "zr"; the
// String constructor, String objects and the String prototype; the Date
// constructor and prototype. Each initialiser runs once, in its place in the
// global set-up.
//
// String members that count characters count UTF-16 code units; the members
// that take patterns (match, replace, search, split) count UTF-8 bytes.
#pragma once

#include <cstdint>

#include "engine/core/builtins/builtins.h"
#include "engine/core/value/owned_value.h"

struct QbObjectBase;

// The text of a held string value; "" for a string without text and for
// every other kind.
inline const char* JS_HeldText(const OwnedValue& value) {
    const char* text = value.Value().Kind() == VALUE_STRING ? RValue_GetRefString(&value.Value()) : nullptr;
    return text != nullptr ? text : "";
}

// Argument n, or undefined when fewer were given.
const RValue* JS_ArgumentOrUndefined(int argc, const RValue* args, int n);

// "undefined", "NaN", "Infinity", the eight global functions, the engine
// namespace object with every builtin function, constant and global builtin
// variable, "zr" and "global", and the two scope links.
void JS_InitGlobalObject();
// The String prototype (class "[[String]]"), its members and the constructor.
void JS_InitStringObject();
// The Date prototype, its members and the constructor with now, UTC, parse.
void JS_InitDateObject();

void JS_Global_isNaN(ZR_BUILTIN_ARGS);
void JS_Global_isFinite(ZR_BUILTIN_ARGS);
void JS_Global_parseInt(ZR_BUILTIN_ARGS);
void JS_Global_parseFloat(ZR_BUILTIN_ARGS);

// new String(value): a String object of ToString(value) (the empty text
// without an argument).
void JS_String_Construct(ZR_BUILTIN_ARGS);
// The [[GetOwnProperty]] of String objects: own cells holding a value, else
// the character at a canonical index below the length (enumerable only).
void JS_StringGetOwnProperty(QbObjectBase* object, RValue* result, const char* name);
// String.fromCharCode: code units to UTF-8, surrogate pairs joined; a code
// point 0 ends the text.
void JS_StringFromCharCode(ZR_BUILTIN_ARGS);

// The String prototype members that take a pattern (a RegExp object or a
// text); positions are byte offsets.
void JS_String_match(ZR_BUILTIN_ARGS);
void JS_String_replace(ZR_BUILTIN_ARGS);
void JS_String_search(ZR_BUILTIN_ARGS);
void JS_String_split(ZR_BUILTIN_ARGS);
// The end of R at byte q of S, or -1 when R does not lie there whole.
int32_t JS_SplitMatch(const char* s, int32_t s_length, int32_t q, const char* r, int32_t r_length);

// The time value of an ISO 8601 calendar text (Date.parse); 0 for a text that
// does not start with a year.
double JS_DateParse(const char* text);
