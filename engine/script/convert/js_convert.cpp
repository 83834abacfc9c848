/*
 * Converts script values from one kind to another and builds the Boolean and Number wrapper
 * objects. An object goes through F_JS_ToPrimitive, where JS_Object_DefaultValue calls its valueOf
 * and toString members; the number and string conversions then pass the primitive through
 * themselves once more. The integer conversions build on F_JS_ToNumber, and text is read by a
 * small parser that must consume the whole string. Because the member calls run script, converting
 * an object can have side effects and can leave an exception pending.
 */
#include "engine/script/convert/js_convert.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/core/system/console.h"
#include "engine/core/system/qb_error.h"
#include "engine/core/value/owned_value.h"
#include "engine/script/call/js_call.h"
#include "engine/script/exception/js_exception.h"
#include "engine/script/number/number_text.h"
#include "engine/script/object/js_object.h"

namespace {

// The next code point of UTF-8 text (0 at its end); invalid bytes read as
// themselves.
uint32_t NextCodePoint(const char** cursor) {
    const auto* s = reinterpret_cast<const unsigned char*>(*cursor);
    uint32_t c = s[0];
    int32_t extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (c == 0) return 0;
    if (extra > 0) {
        // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or
        // three further bytes. For C2 A0 this gives 2, and the loop makes (2 << 6) | 0x20 = 0xA0.
        uint32_t value = c & (0x3Fu >> extra);
        for (int32_t i = 1; i <= extra; ++i) {
            // The terminating zero fails this test too, so a sequence cut off by the end of the
            // text is never read past it. The lead byte then stands alone and the cursor moves by
            // one.
            if ((s[i] & 0xC0) != 0x80) {
                extra = 0;
                value = c;
                break;
            }
            value = (value << 6) | (s[i] & 0x3F);
        }
        c = value;
    }
    *cursor += 1 + extra;
    return c;
}

const char* SkipWhiteSpace(const char* s) {
    for (;;) {
        const char* next = s;
        const uint32_t c = NextCodePoint(&next);
        // Returns the start of the first character that is not white space, or the terminator, so
        // callers can test for the end with *s == '\0'.
        if (c == 0 || !JS_IsWhiteSpace(c)) return s;
        s = next;
    }
}

int32_t HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // The terminator also gives -1, which is what stops the digit loop in JS_StringToNumber.
    return -1;
}

// strtod limited to the decimal forms of the grammar: an optional sign,
// digits with an optional point, an optional exponent. Hexadecimal floating
// text, "inf" and "nan" are not numbers here.
double ReadDecimal(const char* s, const char** end) {
    const char* p = s;
    if (*p == '+' || *p == '-') ++p;
    bool digits = false;
    while (*p >= '0' && *p <= '9')
        ++p, digits = true;
    if (*p == '.') {
        ++p;
        while (*p >= '0' && *p <= '9')
            ++p, digits = true;
    }
    // "5." and ".5" pass, but a lone sign or point does not. *end equal to s is how the caller
    // learns that no number was found.
    if (!digits) {
        *end = s;
        return 0;
    }
    if (*p == 'e' || *p == 'E') {
        const char* q = p + 1;
        if (*q == '+' || *q == '-') ++q;
        // The exponent is taken only when a digit follows. In "1e" the number ends before the 'e',
        // and the caller then rejects the text for what is left over.
        if (*q >= '0' && *q <= '9') {
            while (*q >= '0' && *q <= '9')
                ++q;
            p = q;
        }
    }
    const size_t length = size_t(p - s);
    char local[128];
    // The copy ends where the scan ended, so strtod cannot read further than the grammar above
    // allows. Up to 127 characters fit in the local buffer with their terminator; longer text goes
    // to the heap.
    char* text = length < sizeof local ? local : static_cast<char*>(std::malloc(length + 1));
    std::memcpy(text, s, length);
    text[length] = '\0';
    const double value = std::strtod(text, nullptr);
    if (text != local) std::free(text);
    *end = p;
    return value;
}

int32_t CallMember(QbObjectBase* object, const char* name, RValue* result, bool* called_primitive) {
    *called_primitive = false;
    RValue f;
    RValue_SetUnset(&f);
    JS_Get(object, &f, name);
    // Code 1 covers both a member that cannot be called and one that returned an object, so
    // JS_Object_DefaultValue goes on to the next name in either case.
    if (!JS_IsCallable(&f)) {
        RValue_Free(&f);
        return 1;
    }
    RValue tmp;
    // f is released only after the call, so the function value is held while it runs.
    const int32_t code = JS_Call(object, &tmp, f.obj, 0, nullptr);
    RValue_Free(&f);
    if (code == 2) {
        RValue_Free(&tmp);
        return 2;
    }
    if (JS_IsPrimitive(&tmp)) {
        // tmp hands its value over to result, so this path does not free it.
        OwnedValue::Adopt(&tmp).MoveTo(result);
        *called_primitive = true;
        return 0;
    }
    RValue_Free(&tmp);
    return 1;
}

QbObjectBase* NewWrapper(RValue* result, const char* class_name, QbObjectBase* prototype) {
    QbObjectBase* object = JS_NewPlainObject(result);
    JS_SetPrototype(object, prototype);
    object->class_name = class_name;
    object->flags |= kObjectFlagExtensible;
    return object;
}

} // namespace

double JS_NaN() {
    uint64_t bits = 0x7FFFFFFFFFFFFFFFull;
    double d;
    // Copying the bits gives the same NaN pattern each time, without relying on what an arithmetic
    // operation would produce.
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// ---- ToPrimitive ------------------------------------------------------------------

int32_t F_JS_ToPrimitive(RValue* result, const RValue* value, int32_t hint) {
    const uint32_t k = value->Kind();
    if (JS_IsPrimitive(value)) {
        // Copied before the result's old value goes: value may live in it.
        OwnedValue::CopyOf(*value).MoveTo(result);
        return 0;
    }
    // An object value with a null pointer is not followed; it falls through to the error and code
    // 1.
    if (k == VALUE_OBJECT && value->obj != nullptr) return JS_Object_DefaultValue(value->obj, result, hint);
    QbError("unhandled type for F_JS_ToPrimitive (%d)", int(k));
    return 1;
}

int32_t JS_Object_DefaultValue(QbObjectBase* object, RValue* result, int32_t hint) {
    bool string_order;
    // With no usable hint, a Date tries toString first and other objects try valueOf first.
    if (hint == VALUE_STRING)
        string_order = true;
    else if (hint == VALUE_REAL || hint == VALUE_INT32 || hint == VALUE_INT64)
        string_order = false;
    else
        string_order = JS_ClassIs(object, "Date");
    // The first call runs script and may trigger a collection, and object is needed again for the
    // second call, so it stays rooted throughout.
    RootStackScope keep(g_GCEnabled ? object : nullptr);
    const char* first = string_order ? "toString" : "valueOf";
    const char* second = string_order ? "valueOf" : "toString";
    bool done = false;
    int32_t code = CallMember(object, first, result, &done);
    // Code 2 stops at once, so the second member does not run while an exception is pending. If
    // neither member yields a primitive, result is left untouched.
    if (code == 2 || done) return code;
    code = CallMember(object, second, result, &done);
    if (code == 2 || done) return code;
    return 1;
}

// ---- Numbers ----------------------------------------------------------------------------

double JS_StringToNumber(const char* text) {
    if (text == nullptr) return 0;
    const char* s = SkipWhiteSpace(text);
    // Empty and all-blank texts count as 0, not NaN.
    if (*s == '\0') return 0;
    double value;
    const char* end = s;
    // A sign is not accepted before a hexadecimal prefix: "-0x10" goes to ReadDecimal, which stops
    // after "-0", and the leftover "x10" makes it NaN.
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        const char* p = s + 2;
        if (HexDigit(*p) < 0) return JS_NaN();
        uint32_t n = 0;
        for (; HexDigit(*p) >= 0; ++p)
            n = n * 16u + uint32_t(HexDigit(*p));
        value = double(static_cast<int32_t>(n));
        end = p;
    } else if (s[0] == 'I') {
        // The comparison covers only the eight letters; anything after them is caught by the check
        // at the end.
        if (std::strncmp(s, "Infinity", 8) != 0) return JS_NaN();
        value = INFINITY;
        end = s + 8;
    } else if ((s[0] == '-' || s[0] == '+') && std::strncmp(s + 1, "Infinity", 8) == 0) {
        value = s[0] == '-' ? -INFINITY : INFINITY;
        end = s + 9;
    } else if (s[0] == '-' || s[0] == '+' || s[0] == '.' || (s[0] >= '0' && s[0] <= '9')) {
        value = ReadDecimal(s, &end);
        if (end == s) return JS_NaN();
    } else {
        return JS_NaN();
    }
    // Trailing white space is allowed and any other remainder makes the whole text NaN: " 12 " is
    // 12, "12px" is NaN.
    end = SkipWhiteSpace(end);
    return *end == '\0' ? value : JS_NaN();
}

int32_t F_JS_ToNumber(RValue* result, const RValue* value) {
    switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
    case VALUE_INT32:
    case VALUE_INT64:
        RValue_SetReal(result, JS_NumberPayload(value));
        return 0;
    case VALUE_NULL:
        RValue_SetReal(result, 0);
        return 0;
    case VALUE_UNDEFINED:
        RValue_SetReal(result, JS_NaN());
        return 0;
    case VALUE_STRING:
        RValue_SetReal(result, JS_StringToNumber(RValue_GetRefString(value)));
        return 0;
    case VALUE_OBJECT: {
        RValue primitive;
        // Asks in number order, so valueOf comes first. The second pass sees a primitive, so the
        // recursion is one level deep: an object whose valueOf returns "12" gives the text, then
        // 12.
        const int32_t code = F_JS_ToPrimitive(&primitive, value, VALUE_REAL);
        if (code != 0) {
            RValue_Free(&primitive);
            return code;
        }
        const int32_t inner = F_JS_ToNumber(result, &primitive);
        RValue_Free(&primitive);
        return inner != 0 ? 1 : 0;
    }
    default:
        return 0;
    }
}

double JS_ToInteger(const RValue* value) {
    // Starts at 0 because F_JS_ToNumber leaves its result alone when it fails, so a value that
    // cannot be converted counts as 0.
    RValue n(0.0);
    F_JS_ToNumber(&n, value);
    const double d = n.Kind() == VALUE_REAL ? n.real : 0;
    RValue_Free(&n);
    if (std::isnan(d)) return 0;
    if (std::isinf(d) || d == 0) return d;
    // Rounds toward zero and keeps the sign: -2.7 becomes -2, and -0.5 becomes negative zero.
    return std::copysign(std::floor(std::fabs(d)), d);
}

namespace {

// ToNumber, then the low 32 bits of the integer part; false on a failure code.
int32_t LowWord(RValue* result, const RValue* value, uint32_t* bits) {
    // result is overwritten before value is read, so the two must be different cells. On a failure
    // code the callers leave this 0 in place.
    RValue_SetReal(result, 0);
    RValue n(0.0);
    const int32_t code = F_JS_ToNumber(&n, value);
    const double d = n.Kind() == VALUE_REAL ? n.real : 0;
    RValue_Free(&n);
    *bits = 0;
    if (code != 0) return code;
    if (std::isnan(d) || std::isinf(d) || d == 0) return 0;
    const double whole = std::trunc(d);
    // Converting a double outside the range of int64 is undefined in C++, so the cast below must
    // only see magnitudes under 2^63.
    if (std::fabs(whole) >= 9223372036854775808.0) return 0;
    *bits = static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(whole)));
    return 0;
}

} // namespace

int32_t F_JS_ToInt32(RValue* result, const RValue* value) {
    uint32_t bits = 0;
    const int32_t code = LowWord(result, value, &bits);
    // Reads the low word as signed: 4294967295 has all 32 bits set and becomes -1, while
    // JS_ToUint32 keeps it as 4294967295. 4294967301 becomes 5 in both.
    if (code == 0) RValue_SetReal(result, double(static_cast<int32_t>(bits)));
    return code;
}

int32_t JS_ToUint32(RValue* result, const RValue* value) {
    uint32_t bits = 0;
    const int32_t code = LowWord(result, value, &bits);
    if (code == 0) RValue_SetReal(result, double(bits));
    return code;
}

// ---- Strings ----------------------------------------------------------------------------

int32_t F_JS_ToString(RValue* result, const RValue* value) {
    switch (value->Kind()) {
    case VALUE_UNDEFINED:
        RValue_SetString(result, "undefined");
        return 0;
    case VALUE_NULL:
        RValue_SetString(result, "null");
        return 0;
    case VALUE_BOOL:
        // A bool keeps its payload in the real field, as JS_ToBoolean also relies on.
        RValue_SetString(result, value->real == 0 ? "false" : "true");
        return 0;
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64: {
        const double d = JS_NumberPayload(value);
        char text[256];
        if (std::isnan(d)) {
            RValue_SetString(result, "NaN");
        } else if (std::isinf(d)) {
            // Infinities and NaN are spelled out here, so the digit formatter only receives finite
            // nonzero numbers.
            RValue_SetString(result, d > 0 ? "Infinity" : "-Infinity");
        } else if (d == 0) {
            // Negative zero compares equal to 0, so it is written without its sign.
            RValue_SetString(result, "0");
        } else {
            if (JS_NumberToShortestText(text, d, 0, sizeof text) == nullptr) text[0] = '\0';
            RValue_SetString(result, text);
        }
        return 0;
    }
    case VALUE_STRING:
        OwnedValue::CopyOf(*value).MoveTo(result);
        return 0;
    case VALUE_OBJECT: {
        RValue primitive;
        // The string hint puts toString before valueOf, the reverse of the order F_JS_ToNumber
        // asks for.
        const int32_t code = F_JS_ToPrimitive(&primitive, value, VALUE_STRING);
        if (code != 0) {
            RValue_Free(&primitive);
            return code;
        }
        const int32_t inner = F_JS_ToString(result, &primitive);
        RValue_Free(&primitive);
        return inner;
    }
    default:
        RValue_SetString(result, "[[unknown]]");
        return 0;
    }
}

// ---- Objects ------------------------------------------------------------------------------

void JS_NewNumberObject(RValue* result, double value) {
    QbObjectBase* object = NewWrapper(result, "Number", g_JSWellKnown.number_prototype);
    const RValue primitive(value);
    object->AddRValue("[[PrimitiveValue]]", &primitive, 0);
}

namespace {

// unhandled is a format text that must take exactly one int, the kind number.
int32_t ToObject(RValue* result, const RValue* value, const char* unhandled) {
    switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
        JS_NewNumberObject(result, JS_NumberPayload(value));
        return 0;
    case VALUE_STRING:
        JS_NewStringObject(result, value);
        return 0;
    case VALUE_BOOL: {
        // JS_Boolean_Construct takes a writable argument array, so the const value is copied into
        // a local.
        RValue arg(*value);
        JS_Boolean_Construct(*result, nullptr, nullptr, 1, &arg);
        return 0;
    }
    case VALUE_OBJECT:
        // An object converts to itself, so its identity is kept and no wrapper is made.
        RValue_SetObject(result, value->obj);
        return 0;
    case VALUE_UNDEFINED:
    case VALUE_NULL:
        // No message is printed and result is not written; reporting the error is left to the
        // caller.
        return 1;
    default:
        QbError(unhandled, int(value->Kind()));
        return 1;
    }
}

} // namespace

int32_t F_JS_ToObject(RValue* result, const RValue* value) {
    return ToObject(result, value, "unhandled type (%d) for F_JS_ToObject");
}

int32_t JS_ToObjectBuiltin(RValue* result, CInstance*, CInstance*, int, const RValue* value) {
    return ToObject(result, value, "Calling ToObject on an unhandled type %d");
}

int32_t JS_ToObjectNoWrap(RValue* result, const RValue* value) {
    switch (value->Kind()) {
    case VALUE_OBJECT:
        // The fields are copied raw and the old content of result is not released, so result must
        // not hold a value that still needs freeing.
        result->v64 = value->v64;
        result->flags = value->flags;
        result->kind = value->kind;
        return 0;
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
        g_DebugConsole->Output("should be converting this to a Boolean or Number but they don't exist yet\n");
        return 1;
    case VALUE_STRING:
        g_DebugConsole->Output("should be converting this to a String but they don't exist yet\n");
        return 1;
    case VALUE_UNDEFINED:
    case VALUE_NULL:
        return 1;
    default:
        QbError("unhandled type for F_JS_ToObject");
        return 1;
    }
}

bool JS_ToBoolean(const RValue* value) {
    switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64: {
        const double d = JS_NumberPayload(value);
        // NaN and both zeros are false; other numbers are true.
        return d != 0 && !std::isnan(d);
    }
    case VALUE_STRING: {
        const char* text = RValue_GetRefString(value);
        // Only the text's length matters: "0" and "false" are true, while an empty or null text is
        // false.
        return text != nullptr && text[0] != '\0';
    }
    case VALUE_UNDEFINED:
    case VALUE_NULL:
        return false;
    case VALUE_OBJECT:
        // An object is true whatever it wraps, even a Boolean object holding false.
        return true;
    case VALUE_BOOL:
        return value->real != 0;
    default:
        QbError("unhandled type (%d) for JS_ToBoolean", int(value->Kind()));
        return false;
    }
}

bool JS_TypesDiffer(uint32_t a, uint32_t b) {
    // Masked here too, so callers may pass a raw kind field.
    a &= KIND_MASK;
    b &= KIND_MASK;
    if (a == b) return false;
    const auto numeric = [](uint32_t k) {
        return k == VALUE_REAL || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL;
    };
    // Bool belongs to the numeric group here, so an int32 and a bool do not differ in type, while
    // a number and a text do.
    return !(numeric(a) && numeric(b));
}

// ---- Boolean and String as functions -------------------------------------------------------

void JS_Boolean_Call(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Without an argument the answer is false, and args is not touched.
    RValue_SetBool(&result, argc >= 1 && JS_ToBoolean(&args[0]));
}

void JS_Boolean_Construct(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // Read before the wrapper is made in result, so the argument is no longer needed once result
    // changes.
    const bool b = argc >= 1 && JS_ToBoolean(&args[0]);
    QbObjectBase* object = NewWrapper(&result, "Boolean", g_JSWellKnown.boolean_prototype);
    // Keeps the new object rooted while its primitive and constructor are being attached.
    RootStackScope keep(g_GCEnabled ? object : nullptr);
    const RValue primitive = RValue::Bool(b);
    object->AddRValue("[[PrimitiveValue]]", &primitive, 0);
    JS_SetConstructorHolder(object);
}

void JS_String_Call(RValue& result, CInstance*, CInstance*, int argc, RValue* args) {
    // A missing or unset argument gives the empty text, while an explicit undefined gives
    // "undefined".
    if (argc >= 1 && args[0].Kind() != VALUE_UNSET) {
        // Only code 1 throws: with code 2 an exception is already pending.
        if (F_JS_ToString(&result, &args[0]) == 1) JS_ThrowTypeError("NoMessage");
        return;
    }
    RValue_SetString(&result, "");
}
