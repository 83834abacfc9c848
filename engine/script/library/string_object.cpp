/*
 * Builds the script String object: its prototype, its constructor and fromCharCode. Most methods
 * turn the this object into UTF-8 text through ThisText. Those that take positions count in UTF-16
 * units, and slice and substring convert the chosen range back to UTF-8. Case mapping and trimming
 * walk the code points of the UTF-8 text directly. Text assembled piece by piece goes through a
 * TextBuilder that SetBuilt hands to the result and frees. JS_InitStringObject wires everything
 * together and takes match, replace, search and split from the pattern code.
 */
#include <cmath>
#include <cstdint>
#include <cstring>

#include <utf8proc.h>

#include "engine/core/object/object_base.h"
#include "engine/ds/utf8.h"
#include "engine/script/call/js_call.h"
#include "engine/script/convert/js_convert.h"
#include "engine/script/convert/js_string_object.h"
#include "engine/script/exception/js_exception.h"
#include "engine/script/library/global_string_date.h"
#include "engine/script/library/js_library.h"
#include "engine/script/object/js_object.h"
#include "engine/script/text/utf16_string.h"

namespace {

// S: ToString of the this object; the conversion's code.
int32_t ThisText(CInstance* self, OwnedValue* s) {
    // A missing this object is converted as undefined instead of being dereferenced.
    QbObjectBase* object = JS_SelfObject(self);
    const RValue value = object != nullptr ? RValue::Object(object) : RValue::Undefined();
    return F_JS_ToString(&s->Value(), &value);
}

// Returns the conversion's code: 0 for success, 1 for a failed conversion that the caller has to
// report itself, 2 when an exception is already pending.
int32_t TextOf(const RValue* value, OwnedValue* out) {
    return F_JS_ToString(&out->Value(), value);
}

// ToInteger, then its low 32 bits as a signed integer.
int32_t IntegerBits(const RValue* value) {
    const double d = JS_ToInteger(value);
    // Infinities have no low bits, so they saturate to the ends of the int32 range.
    if (!std::isfinite(d)) return d > 0 ? INT32_MAX : INT32_MIN;
    // The cast goes through int64 because converting a negative double straight to an unsigned
    // type is undefined. For example, 4294967297 leaves the remainder 1 and gives 1, while
    // 4294967295 becomes 0xFFFFFFFF and gives -1.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(std::fmod(d, 4294967296.0))));
}

// A code unit from ToNumber: 0 for zeros, NaN and infinities, else the
// integer part modulo 2^16.
uint16_t UnitOf(const RValue* value) {
    RValue n(0.0);
    F_JS_ToNumber(&n, value);
    const double d = n.Kind() == VALUE_REAL ? n.real : 0;
    RValue_Free(&n);
    if (!std::isfinite(d) || d == 0) return 0;
    // fmod keeps the sign of its first operand, so a negative remainder is lifted into range by
    // adding 65536. 65601 gives 65, and -1 gives 65535.
    double m = std::fmod(std::trunc(d), 65536.0);
    if (m < 0) m += 65536.0;
    return static_cast<uint16_t>(m);
}

bool IsHighSurrogate(uint32_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLowSurrogate(uint32_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

void AppendCodePoint(TextBuilder* out, uint32_t code) {
    // Four bytes hold the UTF-8 form of a code point up to 0x10FFFF. The encoder moves the cursor,
    // and the distance it moved is the byte count.
    char bytes[4];
    char* cursor = bytes;
    Utf8_EncodeChar(&cursor, code);
    TextBuilder_AppendBytes(out, bytes, static_cast<int32_t>(cursor - bytes));
}

void SetBuilt(RValue& result, TextBuilder* out) {
    // The result is set before the builder is freed, since the text belongs to the builder.
    // Callers must not use the builder afterwards.
    RValue_SetString(&result, TextBuilder_Text(out));
    TextBuilder_Free(out);
}

// Tab, line feed, form feed, carriage return, space, no-break space, and the line and paragraph
// separators.
bool IsTrimSpace(uint32_t c) {
    return c == 9 || c == 10 || c == 12 || c == 13 || c == 32 || c == 160 || c == 0x2028 || c == 0x2029;
}

// The start and end values of slice and substring: ToInteger, end n when
// undefined.
void Range(int argc, RValue* args, int32_t n, double* s, double* e) {
    *s = JS_ToInteger(JS_ArgumentOrUndefined(argc, args, 0));
    // An end of undefined, whether passed or missing, selects n; other values, null included, go
    // through ToInteger. With n = 5 and the single argument 2 the pair is 2 and 5.
    const RValue* end = JS_ArgumentOrUndefined(argc, args, 1);
    *e = end->Kind() == VALUE_UNDEFINED ? n : JS_ToInteger(end);
}

// Maps each code point to exactly one other, so the number of code points stays the same. Decoding
// stops at the terminating zero, and values beyond the Unicode range are passed on unmapped
// because the library's tables do not cover them.
void CaseMap(RValue& result, CInstance* self, bool upper) {
    OwnedValue s;
    ThisText(self, &s);
    TextBuilder out;
    const char* cursor = JS_HeldText(s);
    for (;;) {
        const uint32_t c = Utf8_DecodeChar(&cursor);
        if (c == 0) break;
        uint32_t mapped = c;
        // The library maps U+00DF to U+1E9E, which the simple upper-case
        // mapping of the Unicode data does not.
        if (c < 0x110000 && !(upper && c == 0xDF))
            mapped = static_cast<uint32_t>(upper ? utf8proc_toupper(static_cast<utf8proc_int32_t>(c))
                                                 : utf8proc_tolower(static_cast<utf8proc_int32_t>(c)));
        AppendCodePoint(&out, mapped);
    }
    SetBuilt(result, &out);
}

void String_toString(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    QbObjectBase* object = JS_SelfObject(self);
    // The method reads an internal member, so it accepts String objects only and throws a
    // TypeError for others. Since "valueOf" is the same function object, the rule holds there too.
    if (!JS_ClassIs(object, "String")) {
        JS_ThrowTypeError("NoMessage");
        return;
    }
    RValue primitive;
    JS_GetOwnProperty(object, &primitive, "[[PrimitiveValue]]");
    if (primitive.Kind() == VALUE_STRING)
        RValue_SetString(&result, RValue_GetRefString(&primitive));
    else
        RValue_SetString(&result, "");
}

// The UTF-16 unit of S at ToInteger(pos) (0 outside S); false after a failed
// conversion of S (TypeError "NoMessage") or with an exception pending.
bool UnitAtPosition(CInstance* self, int argc, RValue* args, uint16_t* unit) {
    OwnedValue s;
    const int32_t code = ThisText(self, &s);
    if (code != 0) {
        // Code 1 has not thrown yet, so the TypeError is raised here; with the other failure code
        // an exception is already pending and must not be replaced.
        if (code == 1) JS_ThrowTypeError("NoMessage");
        return false;
    }
    const int32_t p = IntegerBits(JS_ArgumentOrUndefined(argc, args, 0));
    *unit = p < 0 ? 0 : Utf8_UnitAt(JS_HeldText(s), p);
    return true;
}

void String_charAt(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    uint16_t unit = 0;
    // On false the result is left as the caller passed it, because an exception is pending.
    if (UnitAtPosition(self, argc, args, &unit)) JS_UnitText(&result, unit);
}

void String_charCodeAt(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    uint16_t unit = 0;
    if (UnitAtPosition(self, argc, args, &unit)) RValue_SetReal(&result, unit);
}

void String_concat(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    OwnedValue s;
    ThisText(self, &s);
    TextBuilder out;
    TextBuilder_Append(&out, JS_HeldText(s));
    // Arguments are converted and appended one at a time from left to right, so script code run by
    // a conversion sees that order. Without arguments the result is the text of S.
    for (int i = 0; i < argc; ++i) {
        OwnedValue t;
        TextOf(&args[i], &t);
        TextBuilder_Append(&out, JS_HeldText(t));
    }
    SetBuilt(result, &out);
}

void String_indexOf(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    OwnedValue s, t;
    ThisText(self, &s);
    TextOf(JS_ArgumentOrUndefined(argc, args, 0), &t);
    // Both texts are turned into UTF-16 so that the start position and the returned index count
    // units and not bytes.
    const C_UTF16String u(JS_HeldText(s));
    const C_UTF16String needle(JS_HeldText(t));
    const double p = argc >= 2 ? JS_ToInteger(&args[1]) : 0;
    // Clamping happens on doubles, before the cast, so infinite or huge positions cannot overflow
    // int32. For "banana" a position of -5 becomes 0 and 99 becomes 6; searching "an" from 2 finds
    // 3.
    const double start = std::fmin(std::fmax(p, 0), u.Length());
    RValue_SetReal(&result, u.IndexOf(needle, static_cast<int32_t>(start)));
}

void String_lastIndexOf(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    OwnedValue s, t;
    ThisText(self, &s);
    TextOf(JS_ArgumentOrUndefined(argc, args, 0), &t);
    const C_UTF16String u(JS_HeldText(s));
    const C_UTF16String needle(JS_HeldText(t));
    const double p = argc >= 2 ? JS_ToInteger(&args[1]) : u.Length();
    // The last place where the needle still fits is the length of S minus its own, which also
    // keeps the comparison below inside S. A needle longer than S makes this negative, the loop is
    // skipped and the result is -1.
    const double start = std::fmin(p, u.Length() - needle.Length());
    int32_t found = -1;
    if (start >= 0) {
        const uint16_t* a = u.Units();
        const uint16_t* b = needle.Units();
        const int32_t m = needle.Length();
        // Walks backwards and stops at the first hit. For "an" in "banana" the start is 6 - 2 = 4,
        // which fails, and 3 matches. An empty needle matches at the start position without any
        // comparison.
        for (auto k = static_cast<int32_t>(start); k >= 0 && found < 0; --k)
            if (m == 0 || std::memcmp(a + k, b, sizeof(uint16_t) * static_cast<size_t>(m)) == 0) found = k;
    }
    RValue_SetReal(&result, found);
}

void String_localeCompare(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    OwnedValue s, t;
    ThisText(self, &s);
    TextOf(JS_ArgumentOrUndefined(argc, args, 0), &t);
    // Comparing UTF-8 bytes orders the texts by code point. strcmp promises only the sign of its
    // answer, so the result is reduced to -1, 0 or 1.
    const int c = std::strcmp(JS_HeldText(s), JS_HeldText(t));
    RValue_SetReal(&result, c < 0 ? -1 : c > 0 ? 1 : 0);
}

void String_slice(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    OwnedValue s;
    ThisText(self, &s);
    const C_UTF16String u(JS_HeldText(s));
    const int32_t n = u.Length();
    double from = 0, to = 0;
    Range(argc, args, n, &from, &to);
    // A negative value counts from the end and stops at 0. With "banana", slice(-3, -1) becomes 3
    // and 5 and gives "an".
    from = from < 0 ? std::fmax(n + from, 0) : std::fmin(from, n);
    to = to < 0 ? std::fmax(n + to, 0) : std::fmin(to, n);
    // A range that is empty or reversed gives "", unlike substring, which swaps its ends. Past
    // this point the count is positive.
    if (to <= from) {
        RValue_SetString(&result, "");
        return;
    }
    u.ToUtf8(&result, static_cast<int32_t>(from), static_cast<int32_t>(to - from));
}

void String_substring(RValue& result, CInstance* self, CInstance*, int argc, RValue* args) {
    OwnedValue s;
    ThisText(self, &s);
    const C_UTF16String u(JS_HeldText(s));
    const int32_t n = u.Length();
    double from = 0, to = 0;
    Range(argc, args, n, &from, &to);
    // Both ends are clamped to 0 and n first and then put in order, so the count cannot be
    // negative. With "banana", substring(4, 1) becomes 1 to 4 and gives "ana".
    from = std::fmin(std::fmax(from, 0), n);
    to = std::fmin(std::fmax(to, 0), n);
    const double low = std::fmin(from, to);
    const double high = std::fmax(from, to);
    u.ToUtf8(&result, static_cast<int32_t>(low), static_cast<int32_t>(high - low));
}

void String_toLowerCase(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    CaseMap(result, self, false);
}

void String_toUpperCase(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    CaseMap(result, self, true);
}

void String_trim(RValue& result, CInstance* self, CInstance*, int, RValue*) {
    OwnedValue s;
    ThisText(self, &s);
    const char* cursor = JS_HeldText(s);
    const char* start = cursor;
    for (;;) {
        // Decoding moves the cursor past the character, so its beginning is remembered first. For
        // text made of spaces alone, start ends up on the terminator.
        const char* at = cursor;
        const uint32_t c = Utf8_DecodeChar(&cursor);
        if (c == 0 || !IsTrimSpace(c)) {
            start = at;
            break;
        }
    }
    // Starting with end equal to start makes the result empty when nothing but spaces was found.
    const char* end = start;
    cursor = start;
    for (;;) {
        const uint32_t c = Utf8_DecodeChar(&cursor);
        if (c == 0) break;
        // The end moves to just behind each character that is not a space, so inner spaces are
        // kept and trailing ones fall away: " a b " gives "a b".
        if (!IsTrimSpace(c)) end = cursor;
    }
    TextBuilder out;
    TextBuilder_AppendBytes(&out, start, static_cast<int32_t>(end - start));
    SetBuilt(result, &out);
}

// In prototype order; "valueOf" shares "toString"'s function object.
// After toString and valueOf, which share one function object.
constexpr JSMethodRow kMembers[] = {
    {"charAt", String_charAt, 1},
    {"charCodeAt", String_charCodeAt, 1},
    {"concat", String_concat, 1},
    {"indexOf", String_indexOf, 1},
    {"lastIndexOf", String_lastIndexOf, 1},
    {"localeCompare", String_localeCompare, 1},
    {"match", JS_String_match, 1},
    {"replace", JS_String_replace, 2},
    {"search", JS_String_search, 1},
    {"slice", String_slice, 2},
    {"split", JS_String_split, 2},
    {"substring", String_substring, 2},
    {"toLowerCase", String_toLowerCase, 0},
    {"toLocaleLowerCase", JS_Unimplemented, 0},
    {"toUpperCase", String_toUpperCase, 0},
    {"toLocaleUpperCase", JS_Unimplemented, 0},
    {"trim", String_trim, 0},
};

} // namespace

void JS_StringFromCharCode(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    TextBuilder out;
    for (int i = 0; i < argc; ++i) {
        const uint32_t unit = UnitOf(&args[i]);
        uint32_t code = unit;
        // The bound is checked before the following argument is read, so a high surrogate in last
        // place does not look past args.
        if (IsHighSurrogate(unit) && i + 1 < argc) {
            const uint32_t next = UnitOf(&args[i + 1]);
            if (IsLowSurrogate(next)) {
                // Each surrogate carries ten bits. 0xD83D and 0xDE00 give 0x10000 + (0x3D << 10) +
                // 0x200 = 0x1F600. The extra step of i consumes the low half.
                code = 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
                ++i;
            } else {
                continue; // the high surrogate is dropped; the next unit stands alone
            }
        }
        if (code == 0) break;
        AppendCodePoint(&out, code);
    }
    SetBuilt(result, &out);
}

void JS_String_Construct(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    OwnedValue text;
    if (argc >= 1) {
        const int32_t code = TextOf(&args[0], &text);
        // The conversion runs before any object is made, so a failure leaves the result untouched.
        // Code 2 already has its exception pending; code 1 gets its TypeError here.
        if (code == 2) return;
        if (code == 1) {
            JS_ThrowTypeError("Could not convert argument to a string in new String");
            return;
        }
    }
    QbObjectBase* object = JS_NewStringObjectShell(&result);
    JS_FillStringObject(object, JS_HeldText(text));
}

void JS_InitStringObject() {
    QbObjectBase* prototype = JS_AllocPlainObject();
    // The steps below allocate further objects, so the prototype is rooted for the whole function.
    RootStackScope keep(g_GCEnabled ? prototype : nullptr);
    prototype->class_name = "[[String]]";
    g_JSWellKnown.string_prototype = prototype;
    const RValue zero(0.0);
    JS_DefineValue(prototype, "length", &zero, 0);
    RValue empty;
    RValue_SetUnset(&empty);
    RValue_SetString(&empty, "");
    JS_DefineValue(prototype, "[[PrimitiveValue]]", &empty, 0);
    RValue_Free(&empty);

    // One function object is stored under both names, so a script that compares toString with
    // valueOf finds them equal.
    QbObjectBase* to_string = JS_AddMethod(prototype, "toString", String_toString, 0, kJSAttrHidden);
    const RValue shared = RValue::Object(to_string);
    JS_DefineValue(prototype, "valueOf", &shared, kJSAttrHidden);
    JS_AddMethods(prototype, kMembers, kJSAttrHidden);

    RValue constructor_value;
    CScriptRef* constructor =
        JS_MakeConstructor(&constructor_value, prototype, JS_String_Call, JS_String_Construct, 1, 0);
    // Rooted as well, because adding fromCharCode allocates before the constructor is bound on the
    // global object.
    RootStackScope keep_constructor(g_GCEnabled ? constructor : nullptr);
    JS_AddMethod(constructor, "fromCharCode", JS_StringFromCharCode, 1, 0);
    // Without a global object the name is not bound, yet the prototype stays registered in
    // g_JSWellKnown.
    if (g_GlobalObject != nullptr) JS_DefineValue(g_GlobalObject, "String", &constructor_value, 0);
}
