// String objects: the wrapper of a text that ToObject and new String make.
// Own properties: "[[PrimitiveValue]]" (the text), "[[PrimitiveValue_UTF16]]"
// (an owned UTF-16 copy), one placeholder per code unit ("0", "1", ...;
// undefined, attributes 7) whose value the String [[GetOwnProperty]] supplies,
// and "length" (the UTF-16 length); every attribute but the placeholders' 0.
#pragma once

#include <cstdint>

#include "engine/core/object/object_base.h"
#include "engine/core/value/rvalue.h"

// The object shell (class "String", the String prototype, extensible, the
// String [[GetOwnProperty]]) without own properties.
QbObjectBase* JS_NewStringObjectShell(RValue* result);
// Gives a shell the own properties of text.
void JS_FillStringObject(QbObjectBase* object, const char* text);

// The [[GetOwnProperty]] of String objects: an own cell that holds a value,
// else for a canonical index name ("0", "7"; not "-1", "01" or "1.0") the
// character there (attributes 1) below the length and undefined beyond it;
// anything else is absent.
void JS_StringGetOwnProperty(QbObjectBase* object, RValue* result, const char* name);

// The text of one UTF-16 unit: empty for 0, a lone surrogate as its own three
// bytes, any other unit its code point.
void JS_UnitText(RValue* result, uint16_t unit);
