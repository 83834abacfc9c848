/*
 * Turns text and RValues into plain bools, integers, pointers and doubles. The String_Parse
 * functions rest on the C library and tell whether a number or word was found; the String_To
 * functions add a fallback result and an optional report. Each RValue_Get function switches on the
 * masked kind and sends string payloads through the matching parser, except RValue_GetPtr, which
 * reads hexadecimal itself. A kind with no conversion goes to QbError, and if that call returns
 * the caller gets false or zero.
 */
#include "engine/core/value/value_convert.h"

#include <cerrno>
#include <cstdlib>
#include <strings.h>

#include "engine/core/system/qb_error.h"
#include "engine/core/value/ref_string.h"
#include "engine/core/value/x86_arith.h"

// strtod leaves end at text when it can use no character, which is how "" and "abc" are told from
// a real 0. "12abc" gives 12 and true. On failure *out keeps its old value. text must not be null.
bool String_ParseReal(const char* text, double* out) {
    char* end = nullptr;
    double d = std::strtod(text, &end);
    if (end == text) return false;
    *out = d;
    return true;
}

bool String_ParseInt32(const char* text, int32_t* out) {
    // The C library's long is 32 bits on the reference platform: out-of-range
    // texts saturate to the 32-bit limits.
    char* end = nullptr;
    errno = 0;
    long long n = std::strtoll(text, &end, 10);
    if (end == text) return false;
    // The clamp must come before the cast, which would otherwise keep just the low half:
    // "4294967297" gives 2147483647, not 1.
    if (n > INT32_MAX) n = INT32_MAX;
    if (n < INT32_MIN) n = INT32_MIN;
    *out = static_cast<int32_t>(n);
    return true;
}

bool String_ParseInt64(const char* text, int64_t* out) {
    char* end = nullptr;
    // Base 10 is fixed, so "0x10" stops at the x and gives 0 with success. Text beyond 64 bits
    // gives the nearest int64_t limit, as strtoll does.
    long long n = std::strtoll(text, &end, 10);
    if (end == text) return false;
    *out = n;
    return true;
}

bool String_ParseBool(const char* text, bool* out) {
    double d;
    // Numbers are tried first, so "0.5" is false and "1abc" is true. The words below must match
    // the whole text: " 1" is accepted, while " true" fails.
    if (String_ParseReal(text, &d)) {
        *out = d > 0.5;
        return true;
    }
    if (strcasecmp(text, "true") == 0) {
        *out = true;
        return true;
    }
    if (strcasecmp(text, "false") == 0) {
        *out = false;
        return true;
    }
    return false;
}

bool String_ToBool(const char* text, bool report, bool* failed) {
    bool b = false;
    *failed = !String_ParseBool(text, &b);
    if (*failed && report) QbError("unable to convert string \"%s\" to bool", text);
    return *failed ? false : b;
}

double String_ToReal(const char* text, bool report, bool* failed) {
    double d = 0.0;
    *failed = !String_ParseReal(text, &d);
    if (*failed && report) QbError("unable to convert string \"%s\" to float", text);
    return *failed ? 0.0 : d;
}

int64_t String_ToInt64(const char* text, bool report, bool* failed) {
    int64_t n = 0;
    *failed = !String_ParseInt64(text, &n);
    if (*failed && report) QbError("unable to convert string \"%s\" to int64", text);
    return *failed ? 0 : n;
}

namespace {

// Null means the value has no string record or the record has no text. Callers return zero for it
// without a report, whereas "" reaches the parser and is reported by the bool, integer and real
// getters.
const char* StringText(const RValue* v) {
    return v->str ? v->str->m_Text : nullptr;
}

int32_t PtrLow32(const RValue* v) {
    return static_cast<int32_t>(reinterpret_cast<uintptr_t>(v->ptr));
}

} // namespace

bool RValue_GetBool(const RValue* v) {
    uint32_t k = v->kind & KIND_MASK;
    switch (k) {
    case VALUE_REAL:
    case VALUE_BOOL:
        // Same threshold as String_ParseBool, so -1, 0.5 and NaN are all false.
        return v->real > 0.5;
    case VALUE_STRING: {
        const char* t = StringText(v);
        if (!t) return false;
        bool b = false;
        if (!String_ParseBool(t, &b)) {
            QbError("unable to convert string \"%s\" to bool", t);
            return false;
        }
        return b;
    }
    case VALUE_ARRAY:
        QbError("bool argument is array");
        return false;
    case VALUE_PTR:
        QbError("bool argument is ptr");
        return false;
    // Undefined is quietly false here, whereas the other getters report it.
    case VALUE_UNDEFINED:
        return false;
    case VALUE_INT32:
        return v->v32 > 0;
    case VALUE_INT64:
        return v->v64 > 0;
    case VALUE_UNSET:
        QbError("bool argument is unset");
        return false;
    default:
        QbError("bool argument incorrect type %d", static_cast<int>(k));
        return false;
    }
}

int32_t RValue_GetInt32(const RValue* v) {
    uint32_t k = v->kind & KIND_MASK;
    switch (k) {
    case VALUE_REAL:
    case VALUE_BOOL:
        return X86_DoubleToInt32(v->real);
    case VALUE_STRING: {
        const char* t = StringText(v);
        if (!t) return 0;
        int32_t n = 0;
        if (!String_ParseInt32(t, &n)) {
            QbError("unable to convert string \"%s\" to integer", t);
            return 0;
        }
        return n;
    }
    case VALUE_ARRAY:
        QbError("I32 argument is array");
        return 0;
    case VALUE_PTR:
        return PtrLow32(v);
    case VALUE_UNDEFINED:
        QbError("I32 argument is undefined");
        return 0;
    case VALUE_INT32:
        return v->v32;
    case VALUE_INT64:
        // Keeps the low 32 bits, where text is clamped: int64 4294967297 gives 1, but the string
        // "4294967297" gives 2147483647.
        return static_cast<int32_t>(static_cast<uint32_t>(v->v64));
    case VALUE_UNSET:
        QbError("I32 argument is unset");
        return 0;
    default:
        QbError("I32 argument incorrect type %d", static_cast<int>(k));
        return 0;
    }
}

int64_t RValue_GetInt64(const RValue* v) {
    uint32_t k = v->kind & KIND_MASK;
    switch (k) {
    case VALUE_REAL:
    case VALUE_BOOL:
        return X86_DoubleToInt64(v->real);
    case VALUE_STRING: {
        const char* t = StringText(v);
        if (!t) return 0;
        int64_t n = 0;
        if (!String_ParseInt64(t, &n)) {
            QbError("unable to convert string \"%s\" to int64", t);
            return 0;
        }
        return n;
    }
    case VALUE_ARRAY:
        QbError("INT64 argument is array");
        return 0;
    case VALUE_PTR:
        // All 64 bits of the pointer, signed: on this 64-bit build an address
        // cut to 32 bits and sign-extended would no longer be the address.
        return static_cast<int64_t>(reinterpret_cast<intptr_t>(v->ptr));
    case VALUE_UNDEFINED:
        QbError("I64 argument is undefined");
        return 0;
    case VALUE_INT32:
        return v->v32;
    case VALUE_INT64:
        return v->v64;
    case VALUE_UNSET:
        QbError("I64 argument is unset");
        return 0;
    default:
        QbError("I64 argument incorrect type %d", static_cast<int>(k));
        return 0;
    }
}

intptr_t RValue_GetPtr(const RValue* v) {
    uint32_t k = v->kind & KIND_MASK;
    switch (k) {
    case VALUE_REAL:
    case VALUE_BOOL:
        return static_cast<intptr_t>(X86_DoubleToInt64(v->real));
    case VALUE_STRING: {
        const char* t = StringText(v);
        // Text is read as hexadecimal, with or without 0x: "ff" gives 255. No end pointer is
        // passed, so text without a hex digit gives 0 and no report.
        return t ? static_cast<intptr_t>(std::strtoull(t, nullptr, 16)) : 0;
    }
    case VALUE_ARRAY:
        QbError("PTR argument is array");
        return 0;
    case VALUE_PTR:
    // Only this getter takes an object value; in the others that kind ends in default and is
    // reported.
    case VALUE_OBJECT:
        return reinterpret_cast<intptr_t>(v->ptr);
    case VALUE_UNDEFINED:
        QbError("PTR argument is undefined");
        return 0;
    case VALUE_INT32:
        return v->v32;
    case VALUE_INT64:
        return static_cast<intptr_t>(v->v64);
    case VALUE_UNSET:
        QbError("PTR argument is unset");
        return 0;
    default:
        QbError("PTR argument incorrect type %d", static_cast<int>(k));
        return 0;
    }
}

double RValue_GetReal(const RValue* v) {
    uint32_t k = v->kind & KIND_MASK;
    switch (k) {
    case VALUE_REAL:
    case VALUE_BOOL:
        return v->real;
    case VALUE_STRING: {
        const char* t = StringText(v);
        if (!t) return 0.0;
        double d = 0.0;
        if (!String_ParseReal(t, &d)) {
            QbError("unable to convert string \"%s\" to number", t);
            return 0.0;
        }
        return d;
    }
    case VALUE_ARRAY:
        QbError("REAL argument is array");
        return 0.0;
    case VALUE_PTR:
        // The whole pointer as a signed integer, not its low 32 bits: on this
        // 64-bit build those would lose the address.
        return static_cast<double>(reinterpret_cast<intptr_t>(v->ptr));
    case VALUE_UNDEFINED:
        QbError("REAL argument is undefined");
        return 0.0;
    case VALUE_INT32:
        return v->v32;
    case VALUE_INT64:
        // A double holds every integer exactly up to 2^53; beyond that the value is rounded, so
        // 9007199254740993 becomes 9007199254740992.
        return static_cast<double>(v->v64);
    case VALUE_UNSET:
        QbError("REAL argument is unset");
        return 0.0;
    default:
        QbError("REAL argument incorrect type %d", static_cast<int>(k));
        return 0.0;
    }
}
