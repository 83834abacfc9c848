/*
 * Converts values to JSON text and back over json-c. On the way out, FromValue and its helpers
 * walk nested maps, lists, arrays and objects along an EncodePath that cuts cycles and excess
 * depth to null, and strings and reals get their own printed form. On the way in, Parse first
 * widens integers too large for 64 bits, then ToValueDeep and FillMap build maps and lists and
 * mark the ids of nested ones. JSON_Decode adds a fallback that wraps other text into a map under
 * "default". A caller of Parse has to put the tree it gets.
 */
#include "engine/io/json/json_value.h"

#include <json-c/json.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "engine/core/system/console.h"
#include "engine/core/value/ref_array.h"
#include "engine/core/value/value_convert.h"
#include "engine/core/value/value_text.h"
#include "engine/ds/ds_handles.h"
#include "engine/ds/ds_list.h"
#include "engine/ds/ds_map.h"
#include "engine/ds/ds_nested.h"
#include "engine/ds/ds_value.h"

JsonObjectHooks g_JsonObjectHooks;

namespace {

// ---- Printing ---------------------------------------------------------------

std::string Format(const char* format, int precision, double d) {
    // Printing runs twice: the first pass only measures, since "%lf" of a number near 1e308 takes
    // more than 300 characters. A negative precision means that the format takes no precision
    // argument.
    int n = precision < 0 ? std::snprintf(nullptr, 0, format, d)
                          : std::snprintf(nullptr, 0, format, precision, d);
    std::string text(size_t(n) + 1, '\0');
    if (precision < 0)
        std::snprintf(text.data(), text.size(), format, d);
    else
        std::snprintf(text.data(), text.size(), format, precision, d);
    text.resize(size_t(n));
    return text;
}

// Plain notation is kept when it reads back as the same number: 0.5 gives "0.500000". Otherwise
// the fewest digits that do so are sought: 0.0000001 prints as "0.000000", which reads as 0, so
// the loop gives "1e-07" at precision 1.
std::string NumberText(double d) {
    std::string text = Format("%lf", -1, d);
    if (std::strtod(text.c_str(), nullptr) == d) return text;
    // Seventeen significant digits bring any finite double back exactly, so the loop cannot run
    // out without a match; NewNumber keeps infinities and NaN away.
    for (int precision = 1; precision <= 17; ++precision) {
        text = Format("%.*g", precision, d);
        if (std::strtod(text.c_str(), nullptr) == d) break;
    }
    return text;
}

int PrintString(json_object* json, printbuf* out, int, int) {
    static const char* hex = "0123456789abcdef";
    const char* text = json_object_get_string(json);
    const int length = json_object_get_string_len(json);
    printbuf_memappend(out, "\"", 1);
    for (int i = 0; i < length; ++i) {
        // Read as unsigned because a signed char above 127 would be negative, count as below 32
        // and index the hex digits out of range.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        switch (c) {
        case '\b':
            printbuf_memappend(out, "\\b", 2);
            break;
        case '\t':
            printbuf_memappend(out, "\\t", 2);
            break;
        case '\n':
            printbuf_memappend(out, "\\n", 2);
            break;
        case '\r':
            printbuf_memappend(out, "\\r", 2);
            break;
        case '"':
            printbuf_memappend(out, "\\\"", 2);
            break;
        case '\\':
            printbuf_memappend(out, "\\\\", 2);
            break;
        case '/':
            printbuf_memappend(out, "\\/", 2);
            break;
        default:
            if (c < 32) {
                const char escaped[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
                printbuf_memappend(out, escaped, 6);
            } else {
                printbuf_memappend(out, text + i, 1);
            }
        }
    }
    printbuf_memappend(out, "\"", 1);
    return 0;
}

json_object* NewString(const char* text, size_t length) {
    json_object* json = json_object_new_string_len(text, int(length));
    json_object_set_serializer(json, PrintString, nullptr, nullptr);
    return json;
}

json_object* NewNumber(double d) {
    // In json-c a null pointer is the JSON null. JSON has no notation for infinities and NaN, so
    // they become null.
    if (!std::isfinite(d)) return nullptr;
    return json_object_new_double_s(d, NumberText(d).c_str());
}

// ---- Values to JSON -----------------------------------------------------------

// The structures on the way down from the top, so a structure that holds
// itself ends in null instead of running on.
struct EncodePath {
    std::vector<const void*> open;
    // Tells only whether the structure is open above the current one. A list held twice side by
    // side is closed again after the first time and so is written out in full both times.
    bool Holds(const void* structure) const {
        for (const void* p : open)
            if (p == structure) return true;
        return false;
    }
};

json_object* FromValue(const RValue& value, EncodePath& path);

json_object* FromMap(const CDS_Map* map, EncodePath& path) {
    // The top level finds an empty path, so up to kJsonMaxDepth levels are written and a structure
    // below them becomes null. The push and the pop have to stay in pairs, or a later sibling
    // could be taken for a cycle.
    if (map == nullptr || path.Holds(map) || int32_t(path.open.size()) >= kJsonMaxDepth) return nullptr;
    path.open.push_back(map);
    json_object* object = json_object_new_object();
    map->ForEach([&](const DsMapEntry& entry) {
        std::string key =
            entry.key.Kind() == VALUE_STRING ? RValue_TextOrEmpty(entry.key) : RValue_TextForm(&entry.key);
        // A later key of the same text replaces the earlier one at the end.
        json_object_object_del(object, key.c_str());
        json_object_object_add(object, key.c_str(), FromValue(entry.value, path));
    });
    path.open.pop_back();
    return object;
}

json_object* FromList(const CDS_List* list, EncodePath& path) {
    if (list == nullptr || path.Holds(list) || int32_t(path.open.size()) >= kJsonMaxDepth) return nullptr;
    path.open.push_back(list);
    json_object* array = json_object_new_array();
    for (int32_t i = 0; i < list->Size(); ++i)
        json_object_array_add(array, FromValue(*list->GetItem(i), path));
    path.open.pop_back();
    return array;
}

json_object* FromArray(const RefArray* a, EncodePath& path) {
    if (path.Holds(a) || int32_t(path.open.size()) >= kJsonMaxDepth) return nullptr;
    json_object* array = json_object_new_array();
    // Returned before the push, as there is no structure to remember. A null array is written as
    // [], while a null map or list gives null.
    if (a == nullptr) return array;
    path.open.push_back(a);
    // The rows run on into one flat array: two rows of three items give six elements in row order.
    for (int32_t row = 0; row < a->m_RowCount; ++row)
        for (int32_t i = 0; i < a->m_Rows[row].m_Length; ++i)
            json_object_array_add(array, FromValue(a->m_Rows[row].m_Items[i], path));
    path.open.pop_back();
    return array;
}

struct ObjectVisit {
    json_object* object;
    EncodePath* path;
};

json_object* FromObject(QbObjectBase* object, EncodePath& path) {
    if (g_JsonObjectHooks.for_each_property == nullptr || object == nullptr || path.Holds(object) ||
        int32_t(path.open.size()) >= kJsonMaxDepth)
        return nullptr;
    path.open.push_back(object);
    // The hook both visits the elements and tells whether the object is an array at all, so the
    // JSON array is made before the answer is known and is put again when the answer is no.
    if (g_JsonObjectHooks.for_each_element != nullptr) {
        ObjectVisit elements{json_object_new_array(), &path};
        const bool is_array = g_JsonObjectHooks.for_each_element(
            object,
            [](const RValue& value, void* state) {
                auto* v = static_cast<ObjectVisit*>(state);
                json_object_array_add(v->object, FromValue(value, *v->path));
            },
            &elements);
        if (is_array) {
            path.open.pop_back();
            return elements.object;
        }
        json_object_put(elements.object);
    }
    ObjectVisit visit{json_object_new_object(), &path};
    g_JsonObjectHooks.for_each_property(
        object,
        [](const char* name, const RValue& value, void* state) {
            auto* v = static_cast<ObjectVisit*>(state);
            json_object_object_add(v->object, name, FromValue(value, *v->path));
        },
        &visit);
    path.open.pop_back();
    return visit.object;
}

json_object* FromValue(const RValue& value, EncodePath& path) {
    int32_t id = -1;
    // The mark is tested first, as a marked value is a number holding an id (see Marked) and the
    // number alone would not tell that it stands for a map or list. An id that no longer leads to
    // one gives null.
    if ((value.kind & kDsMapMark) != 0)
        return DsNested_IdOf(value, &id) ? FromMap(g_DsMaps.Get(id), path) : nullptr;
    if ((value.kind & kDsListMark) != 0)
        return DsNested_IdOf(value, &id) ? FromList(g_DsLists.Get(id), path) : nullptr;
    switch (value.Kind()) {
    case VALUE_REAL:
        return NewNumber(value.real);
    case VALUE_INT32:
        return json_object_new_int(value.v32);
    case VALUE_INT64:
        return json_object_new_int64(value.v64);
    case VALUE_BOOL:
        return json_object_new_boolean(value.real != 0);
    case VALUE_STRING: {
        const char* text = RValue_TextOrEmpty(value);
        return NewString(text, std::strlen(text));
    }
    case VALUE_PTR: {
        char text[32];
        std::snprintf(text, sizeof text, "%p", value.ptr);
        return NewString(text, std::strlen(text));
    }
    case VALUE_ARRAY:
        return FromArray(value.arr, path);
    case VALUE_OBJECT:
        return FromObject(value.obj, path);
    default:
        return nullptr;
    }
}

// ---- JSON to values --------------------------------------------------------------

void FillMap(CDS_Map* map, json_object* object);

RValue Marked(double id, uint32_t mark) {
    RValue v(id);
    v.kind |= mark;
    return v;
}

// A value of any JSON kind into out (its old value released): objects and arrays
// become new structures. The value is written in place, never returned by
// copy: a copy would take a second reference to a string that nothing drops.
void ToValueDeep(json_object* json, RValue* out) {
    if (json_object_is_type(json, json_type_object)) {
        const int32_t id = DsMap_Create();
        FillMap(g_DsMaps.Get(id), json);
        *out = Marked(id, kDsMapMark);
        return;
    }
    if (json_object_is_type(json, json_type_array)) {
        const int32_t id = DsList_Create();
        CDS_List* list = g_DsLists.Get(id);
        const size_t n = json_object_array_length(json);
        // A null element takes its place as undefined, so positions hold: [1,null,3] becomes a
        // list of three. FillMap in contrast leaves null members out, and {"a":null} gives an
        // empty map.
        for (size_t i = 0; i < n; ++i) {
            RValue item;
            ToValueDeep(json_object_array_get_idx(json, i), &item);
            list->Add(item);
            RValue_Free(&item);
        }
        *out = Marked(id, kDsListMark);
        return;
    }
    JSON_ToValue(json, out);
}

void FillMap(CDS_Map* map, json_object* object) {
    json_object_object_foreach(object, key, member) {
        if (member == nullptr) continue;
        RValue name;
        RValue_SetString(&name, key);
        // Tested before the value is converted, because ToValueDeep would create maps and lists
        // that nothing refers to. A key already in the map keeps its value; within one text json-c
        // has already kept only the last of repeated names.
        if (!map->Exists(name)) {
            RValue value;
            ToValueDeep(member, &value);
            map->Add(name, value);
            RValue_Free(&value);
        }
        RValue_Free(&name);
    }
}

// An integer literal that no 64-bit integer holds (json-c would give the
// nearest end of the range for it).
bool BeyondInt64(std::string_view token) {
    // The token must not be empty. A leading minus is left out of the digit count, and a point, an
    // exponent or a plus anywhere makes the token no integer for this test.
    const size_t digits = token[0] == '-' ? 1 : 0;
    if (token.size() == digits) return false;
    for (size_t i = digits; i < token.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(token[i]))) return false;
    // Fewer than 19 digits always fit in 64 bits.
    if (token.size() - digits < 19) return false;
    const std::string text(token);
    errno = 0;
    // Negative literals are held to the signed range and the others to the unsigned one:
    // 18446744073709551615 passes, and one more is beyond.
    if (digits == 1)
        std::strtoll(text.c_str(), nullptr, 10);
    else
        std::strtoull(text.c_str(), nullptr, 10);
    return errno == ERANGE;
}

} // namespace

std::optional<std::string> JSON_WidenIntegers(std::string_view text) {
    // Stays empty when no number needs widening, so the caller can go on with its own text and
    // nothing is copied.
    std::optional<std::string> widened;
    size_t copied = 0;
    const auto word_char = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '+' || c == '-';
    };
    for (size_t i = 0; i < text.size();) {
        const char c = text[i];
        // Quoted text and comments are stepped over whole, because digits in them are no numbers.
        // Both quote marks count, and a backslash takes the next character with it, so an escaped
        // quote does not end the string.
        if (c == '"' || c == '\'') {
            for (++i; i < text.size() && text[i] != c; ++i)
                if (text[i] == '\\') ++i;
            ++i;
        } else if (text.substr(i, 2) == "//") {
            i = std::min(text.find('\n', i), text.size());
        } else if (text.substr(i, 2) == "/*") {
            const size_t end = text.find("*/", i + 2);
            i = end == std::string_view::npos ? text.size() : end + 2;
        } else if (word_char(c)) {
            size_t end = i;
            while (end < text.size() && word_char(text[end]))
                ++end;
            if (BeyondInt64(text.substr(i, end - i))) {
                if (!widened) widened.emplace();
                // The ".0" makes json-c read the number as a double. For [7,99999999999999999999]
                // the text up to the last digit is appended with ".0", and copied then points at
                // the closing bracket, which the final append brings over.
                widened->append(text.substr(copied, end - copied)).append(".0");
                copied = end;
            }
            i = end;
        } else {
            ++i;
        }
    }
    if (widened) widened->append(text.substr(copied));
    return widened;
}

namespace {

// The text parsed whole (trailing white space allowed); null when it does
// not parse or nests deeper than the limit. Every number is a double.
json_object* Parse(std::string_view text) {
    const std::optional<std::string> widened = JSON_WidenIntegers(text);
    // The view now points into widened, which has to live until the parsing is done.
    if (widened) text = *widened;
    // json-c counts the top level too and stops one short of its limit.
    json_tokener* tokener = json_tokener_new_ex(kJsonMaxDepth + 2);
    if (tokener == nullptr) return nullptr;
    json_object* json = json_tokener_parse_ex(tokener, text.data(), int(text.size()));
    const bool complete = json_tokener_get_error(tokener) == json_tokener_success;
    // The error and the end are read from the tokener, so both have to be fetched before it is
    // freed.
    size_t end = json_tokener_get_parse_end(tokener);
    json_tokener_free(tokener);
    if (!complete) {
        json_object_put(json);
        return nullptr;
    }
    while (end < text.size() && std::isspace(static_cast<unsigned char>(text[end])))
        ++end;
    // json-c stops after the first complete value; in "{} x" the x is left over and the whole text
    // is refused.
    if (end != text.size()) {
        json_object_put(json);
        return nullptr;
    }
    return json;
}

void AppendUtf8(std::string* out, uint32_t code) {
    if (code < 0x80) {
        out->push_back(char(code));
    } else if (code < 0x800) {
        // U+00E9 splits into 3 and 0x29 and gives the bytes C3 A9. The later branches cut further
        // groups of six bits in the same way.
        out->push_back(char(0xC0 | (code >> 6)));
        out->push_back(char(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out->push_back(char(0xE0 | (code >> 12)));
        out->push_back(char(0x80 | ((code >> 6) & 0x3F)));
        out->push_back(char(0x80 | (code & 0x3F)));
    } else {
        out->push_back(char(0xF0 | (code >> 18)));
        out->push_back(char(0x80 | ((code >> 12) & 0x3F)));
        out->push_back(char(0x80 | ((code >> 6) & 0x3F)));
        out->push_back(char(0x80 | (code & 0x3F)));
    }
}

bool ReadHex4(std::string_view text, size_t at, uint32_t* code) {
    if (at + 4 > text.size()) return false;
    uint32_t v = 0;
    for (size_t i = at; i < at + 4; ++i) {
        const char c = text[i];
        v <<= 4;
        if (c >= '0' && c <= '9')
            v |= uint32_t(c - '0');
        else if (c >= 'a' && c <= 'f')
            v |= uint32_t(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            v |= uint32_t(c - 'A' + 10);
        else
            return false;
    }
    *code = v;
    return true;
}

// The value of the text read as the inside of a JSON string: false when it
// holds a bare double quote or a bad escape. This is what wrapping the text
// in quotes and parsing it with json-c would give (control characters such
// as a tab or a line feed are taken as they stand), without ever letting the
// text's own quotes end the string.
bool StringBody(std::string_view text, std::string* out) {
    out->clear();
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"') return false;
        if (c != '\\') {
            out->push_back(char(c));
            continue;
        }
        if (++i >= text.size()) return false;
        switch (text[i]) {
        case '"':
            out->push_back('"');
            break;
        case '\\':
            out->push_back('\\');
            break;
        case '/':
            out->push_back('/');
            break;
        case 'b':
            out->push_back('\b');
            break;
        case 'f':
            out->push_back('\f');
            break;
        case 'n':
            out->push_back('\n');
            break;
        case 'r':
            out->push_back('\r');
            break;
        case 't':
            out->push_back('\t');
            break;
        case 'u': {
            uint32_t code = 0;
            if (!ReadHex4(text, i + 1, &code)) return false;
            // The index moves to the last digit, and the step of the loop then goes past it.
            i += 4;
            if (code >= 0xD800 && code < 0xDC00 && i + 2 < text.size() && text[i + 1] == '\\' &&
                text[i + 2] == 'u') {
                uint32_t low = 0;
                if (ReadHex4(text, i + 3, &low) && low >= 0xDC00 && low < 0xE000) {
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    i += 6;
                }
            }
            AppendUtf8(out, code);
            break;
        }
        default:
            return false;
        }
    }
    return true;
}

// A new map holding one member "default".
int32_t MapWithDefault(const RValue& value) {
    const int32_t id = DsMap_Create();
    RValue key;
    RValue_SetString(&key, "default");
    g_DsMaps.Get(id)->Add(key, value);
    RValue_Free(&key);
    return id;
}

int32_t MapWithDefaultText(const std::string& text) {
    RValue value;
    RValue_SetString(&value, text.c_str());
    const int32_t id = MapWithDefault(value);
    RValue_Free(&value);
    return id;
}

} // namespace

// The caller owns the tree and has to put it. A null result is the JSON null, not a failure.
json_object* JSON_FromValue(const RValue& value) {
    DsMutexGuard hold;
    EncodePath path;
    return FromValue(value, path);
}

void JSON_ToValue(json_object* json, RValue* out) {
    RValue_Free(out);
    switch (json_object_get_type(json)) {
    case json_type_boolean:
        RValue_SetReal(out, json_object_get_boolean(json) ? 1 : 0);
        break;
    case json_type_double:
    case json_type_int:
        // Integers become reals too, so those past 2^53 may be rounded: 9007199254740993 becomes
        // 9007199254740992.
        RValue_SetReal(out, json_object_get_double(json));
        break;
    case json_type_string:
        RValue_SetString(
            out, std::string(json_object_get_string(json), size_t(json_object_get_string_len(json))).c_str());
        break;
    default:
        RValue_SetUndefined(out);
        break;
    }
}

bool DsMap_ToJSONString(int32_t map_id, std::string* text) {
    DsMutexGuard hold;
    const CDS_Map* map = g_DsMaps.Get(map_id);
    if (map == nullptr) return false;
    EncodePath path;
    json_object* json = FromMap(map, path);
    *text = json_object_to_json_string_ext(json, JSON_C_TO_STRING_SPACED);
    // The printed text belongs to the tree, so it has to be copied into the caller's string before
    // the tree is put.
    json_object_put(json);
    return true;
}

int32_t DsMap_FromJSONString(std::string_view text, int32_t map_id) {
    json_object* json = Parse(text);
    if (json == nullptr || !json_object_is_type(json, json_type_object)) {
        json_object_put(json);
        return -1;
    }
    DsMutexGuard hold;
    int32_t result = -1;
    // -1 asks for a new map and is also the answer when none is made, so filling an existing map
    // returns -1 even when it worked.
    if (map_id == -1) {
        result = DsMap_Create();
        FillMap(g_DsMaps.Get(result), json);
    } else if (CDS_Map* map = g_DsMaps.Get(map_id)) {
        FillMap(map, json);
    }
    json_object_put(json);
    return result;
}

std::vector<std::string> JSON_NullMembers(std::string_view text) {
    std::vector<std::string> names;
    if (text.find("null") == std::string_view::npos) return names; // no parse needed
    json_object* json = Parse(text);
    if (json != nullptr && json_object_is_type(json, json_type_object)) {
        // Only the top level is looked at; these are the names FillMap leaves out.
        json_object_object_foreach(json, key, member) {
            if (member == nullptr) names.emplace_back(key);
        }
    }
    json_object_put(json);
    return names;
}

std::string JSON_Encode(int32_t map_id) {
    std::string text;
    DsMap_ToJSONString(map_id, &text);
    return text;
}

int32_t JSON_Decode(const RValue& value) {
    if (value.Kind() != VALUE_STRING) {
        const double number = RValue_GetReal(&value);
        // A value that is no string is kept as text with two decimals: 3 gives "default" the text
        // "3.00".
        return MapWithDefaultText(Format("%.2f", -1, number));
    }
    std::string_view text = RValue_TextOrEmpty(value);
    // The UTF-8 byte order mark would hide the opening bracket from the test below.
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    const size_t first = text.find_first_not_of(" \t\r\n\v\f");
    const size_t last = text.find_last_not_of(" \t\r\n\v\f");
    const char open = first == std::string_view::npos ? 0 : text[first];
    const char close = last == std::string_view::npos ? 0 : text[last];
    std::string body;
    if (open == '{' && close == '}') {
        const int32_t id = DsMap_FromJSONString(text, -1);
        if (id >= 0) return id;
        // Taken as a string member instead, when it can be one.
        return StringBody(text, &body) ? MapWithDefaultText(body) : -1;
    }
    DsMutexGuard hold;
    if (open == '[' && close == ']') {
        // Brackets get no second chance as a string, unlike braces: a text between them that does
        // not parse gives -1.
        json_object* json = Parse(text);
        if (json == nullptr || !json_object_is_type(json, json_type_array)) {
            json_object_put(json);
            return -1;
        }
        RValue list;
        ToValueDeep(json, &list);
        json_object_put(json);
        const int32_t id = MapWithDefault(list);
        return id;
    }
    // The text hello gives a map with that text, while one in double quotes of its own gives -1.
    // The text goes in untrimmed, with its outer white space.
    return StringBody(text, &body) ? MapWithDefaultText(body) : -1;
}
