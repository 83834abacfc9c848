// JSON text and script values, through json-c.
//
// Encoding (value -> JSON): a number marked as a nested map or list becomes
// an object or array of that structure (null when the id names none);
// numbers become JSON numbers, int32 and int64 JSON integers, bools true or
// false, strings strings, ptr values the "%p" text, arrays one JSON array of
// all their rows, undefined and every other kind null. Map keys that are not
// strings use the value-to-text rule. A structure already being written
// further up (a cycle), and anything deeper than kJsonMaxDepth, is written
// as null.
//
// Text form: json-c's spaced form ({ "a": 1.000000, "b": "x" }, [ 1, 2 ],
// { } and [ ]). A number prints with "%lf" when that reads back as the same
// double, else with the shortest "%.*g" form that does; NaN and infinities
// print as null. Strings escape \b \t \n \r \" \\ \/ and every other byte
// below 32 as \u00xx; other bytes are copied.
//
// Decoding (JSON -> value): null is undefined (members left out of maps,
// elements kept in lists), true and false 1 and 0, numbers doubles, strings
// strings, objects new ds_maps and arrays new ds_lists (marked ids). Every
// conversion holds "DsMutex".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/value/rvalue.h"

struct json_object;
struct QbObjectBase;

constexpr int32_t kJsonMaxDepth = 1000;

// The own properties of a script object, filled in by the script object
// runtime; while it is empty an object encodes as null. for_each_element
// visits an array object's elements in index order (a hole as unset) and
// answers false, visiting nothing, for any other object; such arrays encode
// as JSON arrays.
struct JsonObjectHooks {
    void (*for_each_property)(QbObjectBase* object,
                              void (*visit)(const char* name, const RValue& value, void* state),
                              void* state) = nullptr;
    bool (*for_each_element)(QbObjectBase* object, void (*visit)(const RValue& value, void* state),
                             void* state) = nullptr;
};
extern JsonObjectHooks g_JsonObjectHooks;

// A new JSON tree for a value (the caller releases it with json_object_put);
// null stands for JSON null.
json_object* JSON_FromValue(const RValue& value);
// Scalars only: objects and arrays are filled in by the map and list
// conversions.
void JSON_ToValue(json_object* json, RValue* out);

// The JSON text of a map; false (text untouched) when the id names no map.
bool DsMap_ToJSONString(int32_t map_id, std::string* text);
// With map_id -1: a new map from the text, which must be a JSON object; its
// id, or -1 when the text does not parse. With a map id: the object's
// members are added to that map and the result is -1.
int32_t DsMap_FromJSONString(std::string_view text, int32_t map_id);

// The text with ".0" after every integer literal beyond the 64-bit range,
// so that json-c reads it as the double it names (it gives the nearest end
// of the range for such an integer); null when the text has none. Strings
// and comments are passed over, and nothing else changes: the text parses,
// or fails, where it did.
std::optional<std::string> JSON_WidenIntegers(std::string_view text);

// The members of a JSON object text whose value is null, in the text's
// order: json_decode leaves them out of its map, so a reader that must tell
// a null from a missing member asks here. None when the text is no object
// (or does not parse as json_decode parses it).
std::vector<std::string> JSON_NullMembers(std::string_view text);

// json_encode: "" when the id names no map.
std::string JSON_Encode(int32_t map_id);
// json_decode: a new map of the text (objects as they are, arrays and other
// texts under the key "default"; a number argument becomes its "%.2f" text
// under "default"); -1 when the text does not parse, with nothing made.
int32_t JSON_Decode(const RValue& value);
