/*
 * Converts the arguments of a builtin to C++ types. Each getter looks at the kind of the value:
 * numeric kinds are read straight from their field, while in the number getters apart from
 * QbGetBool and QbGetPtrOrInt, objects and strings with a leading digit go through ToNumber. That
 * calls the g_ArgumentToNumber hook when one is installed and DefaultToNumber otherwise. Kinds
 * that are left end in ReportType and a default value. QbGetString goes the other way and puts the
 * text of non-string values in the scratch arena.
 */
#include "engine/core/builtins/argument_getters.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "engine/core/builtins/builtins.h"
#include "engine/core/memory/code_memory.h"
#include "engine/core/system/qb_error.h"
#include "engine/core/value/value_text.h"
#include "engine/core/value/x86_arith.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool IsBlank(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The status is 0 even for text that does not parse: the failure shows only as a NaN in the
// result.
int DefaultToNumber(RValue* result, const RValue* value) {
    const char* text = RValue_GetRefString(value);
    RValue_SetReal(
        result, value->Kind() == VALUE_STRING ? Argument_StringToNumber(text != nullptr ? text : "") : kNaN);
    return 0;
}

const char* CurrentName() {
    const char* name = Builtin_CurrentName();
    return name != nullptr ? name : "<unknown>";
}

void ReportType(const RValue* args, int n, const char* expecting) {
    QbError("%s argument %d incorrect type (%s) expecting %s", CurrentName(), n + 1,
            RValue_KindName(&args[n]), expecting);
}

// A string whose text exists and starts with an ASCII digit, or an object:
// the kinds that go through ToNumber.
bool NeedsToNumber(const RValue& v) {
    if (v.Kind() == VALUE_OBJECT) return true;
    const char* text = RValue_GetRefString(&v);
    // Only the first character counts: "5" and "5abc" pass, while "-5", ".5" and " 5" do not and
    // end as a type error in the getters, even though Argument_StringToNumber could parse them.
    return text != nullptr && text[0] >= '0' && text[0] <= '9';
}

// Gives NaN unless the conversion reports success and leaves a real. The number is copied out
// before the result is freed, and the free runs on both outcomes.
double ToNumber(const RValue& v) {
    RValue result;
    ToNumberFunction convert = g_ArgumentToNumber != nullptr ? g_ArgumentToNumber : DefaultToNumber;
    double d = kNaN;
    if (convert(&result, &v) == 0 && result.Kind() == VALUE_REAL) d = result.real;
    RValue_Free(&result);
    return d;
}

// Low 32 bits of the number truncated to 64 bits.
int32_t Low32(double d) {
    // The cast keeps the low bits instead of clamping: 4294967297.0 gives 1, and 3000000000.0
    // gives -1294967296.
    return static_cast<int32_t>(static_cast<uint64_t>(X86_DoubleToInt64(d)));
}

// The number a numeric kind holds, for the getters that treat them alike.
bool PlainNumber(const RValue& v, double* out) {
    switch (v.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
        *out = v.real;
        return true;
    case VALUE_INT32:
        *out = v.v32;
        return true;
    // A double holds integers exactly only up to 2^53, so larger values may be rounded here;
    // QbGetInt64 reads the field itself and keeps them exact.
    case VALUE_INT64:
        *out = static_cast<double>(v.v64);
        return true;
    default:
        return false;
    }
}

// Number for the floating getters: numeric kinds directly, strings with a
// leading digit and objects through ToNumber. False: the type error.
bool FloatingValue(const RValue& v, double* out) {
    if (PlainNumber(v, out)) return true;
    if (NeedsToNumber(v)) {
        *out = ToNumber(v);
        // True even when the number is NaN: "12abc" passes the leading-digit test, so QbGetReal
        // returns NaN for it without an error.
        return true;
    }
    return false;
}

} // namespace

// Read at each conversion, so installing a function takes effect from the next argument on.
ToNumberFunction g_ArgumentToNumber = nullptr;

// The whole text is checked by hand before strtod sees it, because strtod alone would accept a
// valid prefix such as the 12 of "12abc", and words such as "nan". For example, " 12.5e1 " is
// trimmed, passes the checks and gives 125.
double Argument_StringToNumber(const char* text) {
    const char* begin = text;
    const char* end = text + std::strlen(text);
    while (begin < end && IsBlank(*begin))
        ++begin;
    while (end > begin && IsBlank(end[-1]))
        --end;
    std::string s(begin, end);
    if (s.empty()) return 0.0;

    // A bare "0x" is too short for this branch and a signed "-0x10" does not start with 0; both
    // fall to the decimal check, which stops at the x and gives NaN.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        double value = 0.0;
        for (size_t i = 2; i < s.size(); ++i) {
            char c = s[i];
            int digit = (c >= '0' && c <= '9')   ? c - '0'
                        : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                        : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                 : -1;
            if (digit < 0) return kNaN;
            // "0x1F" goes 1, then 1 * 16 + 15 = 31. The sum is a double, so a long literal loses
            // low bits instead of wrapping round.
            value = value * 16.0 + digit;
        }
        return value;
    }

    size_t i = 0;
    bool negative = false;
    if (s[i] == '+' || s[i] == '-') negative = s[i++] == '-';
    if (s.compare(i, std::string::npos, "Infinity") == 0)
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();

    // Decimal: digits, an optional fraction, an optional exponent.
    size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9')
        ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            ++i, ++digits;
    }
    // Digits on both sides of the point are counted together, so "5." and ".5" are numbers and "."
    // is not.
    if (digits == 0) return kNaN;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        size_t exponent_digits = 0;
        while (j < s.size() && s[j] >= '0' && s[j] <= '9')
            ++j, ++exponent_digits;
        if (exponent_digits == 0) return kNaN;
        i = j;
    }
    // Anything left over after the number makes the whole text NaN.
    if (i != s.size()) return kNaN;
    return std::strtod(s.c_str(), nullptr);
}

// Truth is a threshold, not a test against zero: a real must exceed 0.5, so 0.5 and -1 are false,
// and integers must be positive. Undefined is false without an error, while strings and objects
// are type errors.
bool QbGetBool(const RValue* args, int n) {
    const RValue& v = args[n];
    switch (v.Kind()) {
    case VALUE_REAL:
        return v.real > 0.5;
    case VALUE_BOOL:
        return v.real != 0.0;
    case VALUE_INT32:
        return v.v32 > 0;
    case VALUE_INT64:
        return v.v64 > 0;
    case VALUE_UNDEFINED:
        return false;
    default:
        ReportType(args, n, "a Number (QbGB)");
        return false;
    }
}

float QbGetFloat(const RValue* args, int n) {
    double d;
    if (FloatingValue(args[n], &d)) return static_cast<float>(d);
    ReportType(args, n, "a Number (QbGF)");
    return 0.0f;
}

double QbGetReal(const RValue* args, int n) {
    double d;
    if (FloatingValue(args[n], &d)) return d;
    ReportType(args, n, "a Number (QbGR)");
    return 0.0;
}

int32_t QbGetInt32(const RValue* args, int n) {
    const RValue& v = args[n];
    switch (v.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
        return Low32(v.real);
    case VALUE_INT32:
        return v.v32;
    case VALUE_INT64:
        return static_cast<int32_t>(static_cast<uint64_t>(v.v64));
    default:
        break;
    }
    if (NeedsToNumber(v)) {
        double d = ToNumber(v);
        // A NaN is kept from Low32 and gets its own message, as the kind was acceptable and only
        // the content was not: "12abc" ends here, "abc" in the type error below.
        if (!std::isnan(d)) return Low32(d);
        if (v.Kind() == VALUE_STRING)
            QbError("%s argument %d unable to convert to integer from provided string (%s), result is nan",
                    CurrentName(), n + 1, RValue_GetRefString(&v));
        else
            QbError("%s argument %d unable to convert to integer, result is nan", CurrentName(), n + 1);
        return 0;
    }
    ReportType(args, n, "a Number (QbGI32)");
    return 0;
}

int64_t QbGetInt64(const RValue* args, int n) {
    const RValue& v = args[n];
    switch (v.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
        return X86_DoubleToInt64(v.real);
    case VALUE_INT32:
        return v.v32;
    case VALUE_INT64:
        return v.v64;
    default:
        break;
    }
    // No NaN check here, unlike QbGetInt32: the result is what X86_DoubleToInt64 makes of it.
    if (NeedsToNumber(v)) return X86_DoubleToInt64(ToNumber(v));
    ReportType(args, n, "a Number");
    return 0;
}

uint32_t QbGetUint32(const RValue* args, int n) {
    const RValue& v = args[n];
    switch (v.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
        return static_cast<uint32_t>(Low32(v.real));
    case VALUE_INT32:
        return static_cast<uint32_t>(v.v32);
    case VALUE_INT64:
        return static_cast<uint32_t>(static_cast<uint64_t>(v.v64));
    default:
        break;
    }
    if (NeedsToNumber(v)) return static_cast<uint32_t>(Low32(ToNumber(v)));
    ReportType(args, n, "a Number (QbGU32)");
    return 0;
}

// Numbers are cut to 32 bits and sign-extended, even from a 64-bit integer: 0x100000005 gives 5.
// Only the pointer kind keeps its full width. Bools and strings are type errors, and the default
// is -1, not 0.
intptr_t QbGetPtrOrInt(const RValue* args, int n) {
    const RValue& v = args[n];
    switch (v.Kind()) {
    case VALUE_REAL:
        return X86_DoubleToInt32(v.real);
    case VALUE_INT32:
        return v.v32;
    case VALUE_INT64:
        return static_cast<int32_t>(static_cast<uint64_t>(v.v64));
    case VALUE_PTR:
        return reinterpret_cast<intptr_t>(v.ptr);
    default:
        ReportType(args, n, "a Number or Pointer");
        return -1;
    }
}

const char* QbGetString(const RValue* args, int n) {
    const RValue& v = args[n];
    switch (v.Kind()) {
    case VALUE_STRING: {
        // This pointer is into the argument's own string, so it must not be used after that string
        // is released.
        const char* text = RValue_GetRefString(&v);
        return text != nullptr ? text : "";
    }
    case VALUE_REAL:
    case VALUE_BOOL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_OBJECT: {
        std::string text = RValue_TextForm(&v);
        // The local string dies on return, so its text is copied with the closing zero: "12" takes
        // 3 bytes.
        char* copy = static_cast<char*>(Code_ScratchAlloc(text.size() + 1));
        std::memcpy(copy, text.c_str(), text.size() + 1);
        return copy;
    }
    default:
        ReportType(args, n, "a String (QbGS)");
        return "";
    }
}
