// Library objects of the global environment: Math, Number, RegExp and JSON,
// each built once by the global set-up and bound on the global object.
#pragma once

#include "engine/core/builtins/builtins.h"

struct json_object;

// The Math object: eight constants and eighteen functions, all attributes 0.
void JS_InitMathObject();
// The Number prototype (class "Number", "[[PrimitiveValue]]" 0), its six
// methods, and the constructor with its constants.
void JS_InitNumberObject();
// The RegExp prototype with exec, test and toString, and the constructor.
void JS_InitRegExpObject();
// The JSON object with parse and stringify.
void JS_InitJSONObject();

// A new Number object holding value (class "Number", the Number prototype).
void JS_Number_Construct(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
// A new RegExp object; calling RegExp does the same.
void JS_RegExp_Construct(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// Script values of a json-c tree: objects become plain objects (members in
// order, attributes 7), arrays Array objects (elements with attributes 6),
// null undefined, true and false 1 and 0, numbers and strings themselves.
// A missing node counts as null.
void JS_JsonToValue(json_object* node, RValue* result);
void JS_JsonArrayToValue(json_object* node, RValue* result);
void JS_JsonObjectToValue(json_object* node, RValue* result);
