#include "engine/ds/ds_value.h"
#include "engine/ds/ds_sort_order.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "engine/core/system/mutex.h"
#include "engine/core/text/crc32.h"
#include "engine/core/value/ref_array.h"
#include "engine/core/value/ref_string.h"
#include "engine/core/value/value_convert.h"
#include "engine/core/value/x86_arith.h"

double g_DsEpsilon = kDsEpsilonDefault;
uint8_t g_RuntimeChecks = 1;

void DS_SetPrecision(double precision) {
    g_DsEpsilon = std::fabs(precision);
}

const char* RValue_TextOrEmpty(const RValue& value) {
    if (value.Kind() != VALUE_STRING || value.str == nullptr) return "";
    return value.str->TextOrEmpty();
}

namespace {

template <typename T> int32_t Order(T a, T b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

bool HoldsDouble(uint32_t kind) {
    return kind == VALUE_REAL || kind == VALUE_BOOL;
}

bool IsNumeric(uint32_t kind) {
    return kind == VALUE_REAL || kind == VALUE_BOOL || kind == VALUE_INT32 || kind == VALUE_INT64;
}

// Single precision with overflow to infinity (what the FPU does).
float ToSingle(double d) {
    if (d > FLT_MAX) return INFINITY;
    if (d < -FLT_MAX) return -INFINITY;
    return static_cast<float>(d);
}

// The two rule sets. Value_Compare answers every caller that asks "equal,
// below or above": a NaN, an unparsable string, an object or a null is
// above whatever it meets, on either side, so it is never equal to anything
// and never below anything. Sorting needs an order in which every value
// equals itself and the answers of a pair mirror each other; the sorts use
// the second set, which agrees with the first wherever the first is one.
enum class Rules { kAnswer, kSort };

// NaN in the sort order: after every number and equal to itself. Returns 2
// when neither side is NaN.
int32_t NanSortOrder(double a, double b) {
    bool na = std::isnan(a);
    bool nb = std::isnan(b);
    if (!na && !nb) return 2;
    return na && nb ? 0 : (na ? 1 : -1);
}

// Sign of a difference that is NaN only through a NaN operand: above.
int32_t SignOrAbove(double d) {
    return d < 0 ? -1 : 1;
}

// a - b under the tolerance; two infinities of one sign are equal.
template <Rules R> int32_t CompareDoubles(double a, double b, double epsilon) {
    if constexpr (R == Rules::kSort) {
        int32_t nan = NanSortOrder(a, b);
        if (nan != 2) return nan;
    }
    double d = a - b;
    if (std::isnan(d) && std::isinf(a) && std::isinf(b)) d = 0.0;
    if (std::fabs(d) <= epsilon) return 0;
    return SignOrAbove(d);
}

// The number against an int32, both in single precision.
template <Rules R> int32_t CompareSingle(double a, double b, double epsilon) {
    if constexpr (R == Rules::kSort) {
        int32_t nan = NanSortOrder(a, b);
        if (nan != 2) return nan;
    }
    float f = ToSingle(a) - ToSingle(b);
    if (std::fabs(static_cast<double>(f)) <= epsilon) return 0;
    return SignOrAbove(f);
}

// A double against an int64: truncated toward zero; a NaN is above (or,
// sorting, after) every integer and numbers beyond the int64 range order
// by their sign.
int32_t CompareDoubleInt64(double a, int64_t b) {
    if (std::isnan(a)) return 1;
    if (a >= 9223372036854775808.0) return 1;
    if (a < -9223372036854775808.0) return -1;
    return Order(static_cast<int64_t>(a), b);
}

bool HasNoText(const RValue& v) {
    return v.str == nullptr || v.str->Text() == nullptr;
}

template <Rules R> int32_t CompareTexts(const RValue& a, const RValue& b) {
    if constexpr (R == Rules::kAnswer) {
        // A string without text equals only another such string or the
        // empty text; against any other text it is above, on either side.
        bool na = HasNoText(a);
        bool nb = HasNoText(b);
        if (na || nb) {
            if (na && nb) return 0;
            return *RValue_TextOrEmpty(na ? b : a) == '\0' ? 0 : 1;
        }
    }
    // Sorting: a string without text sorts as the empty text.
    int c = std::strcmp(RValue_TextOrEmpty(a), RValue_TextOrEmpty(b));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// A numeric value against a string; the string side is parsed by the
// numeric side's kind. numeric_first tells which side the number was on.
// A string that does not parse is above the number on either side
// (sorting: after the number).
template <Rules R>
int32_t CompareNumericString(const RValue& num, const RValue& str, bool numeric_first, bool report) {
    const char* text = RValue_TextOrEmpty(str);
    bool failed = false;
    const int32_t unparsed = R == Rules::kAnswer || !numeric_first ? 1 : -1;
    int32_t order = 0;
    switch (num.Kind()) {
    case VALUE_REAL: {
        double x = String_ToReal(text, report, &failed);
        if (failed) return unparsed;
        double a = numeric_first ? num.real : x;
        double b = numeric_first ? x : num.real;
        if constexpr (R == Rules::kSort) {
            int32_t nan = NanSortOrder(a, b);
            if (nan != 2) return nan;
        }
        double d = a - b;
        if (std::isnan(d) && std::isinf(a) && std::isinf(b)) d = 0.0;
        return d == 0.0 ? 0 : SignOrAbove(d);
    }
    case VALUE_INT32: {
        int64_t x = String_ToInt64(text, report, &failed);
        if (failed) return unparsed;
        order = Order(num.v32, static_cast<int32_t>(static_cast<uint32_t>(x)));
        break;
    }
    case VALUE_INT64: {
        int64_t x = String_ToInt64(text, report, &failed);
        if (failed) return unparsed;
        order = Order(num.v64, x);
        break;
    }
    default: { // bool
        bool x = String_ToBool(text, report, &failed);
        if (failed) return unparsed;
        order = Order(X86_DoubleToInt32(num.real), x ? 1 : 0);
        break;
    }
    }
    return numeric_first ? order : -order;
}

template <Rules R>
int32_t CompareNumeric(const RValue& a, const RValue& b, uint32_t ka, uint32_t kb, double epsilon) {
    if (HoldsDouble(ka) && HoldsDouble(kb)) return CompareDoubles<R>(a.real, b.real, epsilon);
    if (ka == VALUE_INT32 && kb == VALUE_INT32) return Order(a.v32, b.v32);
    if (ka == VALUE_INT64 || kb == VALUE_INT64) {
        if (ka == VALUE_INT64 && kb == VALUE_INT64) return Order(a.v64, b.v64);
        if (ka == VALUE_INT64 && kb == VALUE_INT32) return Order(a.v64, static_cast<int64_t>(b.v32));
        if (ka == VALUE_INT32 && kb == VALUE_INT64) return Order(static_cast<int64_t>(a.v32), b.v64);
        if (ka == VALUE_INT64) {
            if (R == Rules::kAnswer && std::isnan(b.real)) return 1;
            return -CompareDoubleInt64(b.real, a.v64);
        }
        return CompareDoubleInt64(a.real, b.v64);
    }
    // One int32 against a number or a bool.
    if (ka == VALUE_REAL) return CompareSingle<R>(a.real, static_cast<double>(b.v32), epsilon);
    if (kb == VALUE_REAL) return CompareSingle<R>(static_cast<double>(a.v32), b.real, epsilon);
    if (ka == VALUE_BOOL) return Order(X86_DoubleToInt32(a.real), b.v32);
    return Order(a.v32, X86_DoubleToInt32(b.real));
}

// The sort order of pairs without a value rule: every numeric kind first,
// then by kind number; within a kind by payload, so a value equals itself.
uint32_t KindRank(uint32_t kind) {
    return IsNumeric(kind) ? 0 : kind + 1;
}

template <Rules R> int32_t Compare(const RValue& a, const RValue& b, double epsilon, bool report) {
    uint32_t ka = a.Kind();
    uint32_t kb = b.Kind();
    if (IsNumeric(ka) && IsNumeric(kb)) return CompareNumeric<R>(a, b, ka, kb, epsilon);
    if (ka == VALUE_STRING && kb == VALUE_STRING) return CompareTexts<R>(a, b);
    if (IsNumeric(ka) && kb == VALUE_STRING) return CompareNumericString<R>(a, b, true, report);
    if (ka == VALUE_STRING && IsNumeric(kb)) return CompareNumericString<R>(b, a, false, report);
    if (ka == kb && ka == VALUE_UNDEFINED) return 0;
    if (ka == kb && ka == VALUE_PTR) // a lower address is above
        return -Order(reinterpret_cast<uintptr_t>(a.ptr), reinterpret_cast<uintptr_t>(b.ptr));
    if constexpr (R == Rules::kAnswer) {
        // One array record is equal to itself; contents are not compared.
        if (ka == kb && ka == VALUE_ARRAY && a.arr != nullptr && a.arr == b.arr) return 0;
        // Every other pair, an object against itself and null against null
        // among them: below when a is a number, above otherwise.
        return ka == VALUE_REAL ? -1 : 1;
    } else {
        if (ka != kb) return Order(KindRank(ka), KindRank(kb));
        // Arrays by record, objects by identity, payload-less kinds by
        // their (zero) payload.
        return Order(static_cast<uint64_t>(a.v64), static_cast<uint64_t>(b.v64));
    }
}

} // namespace

int32_t Value_CompareSlow(const RValue& a, const RValue& b, double epsilon, bool report) {
    return Compare<Rules::kAnswer>(a, b, epsilon, report);
}

int32_t DsSort_Compare(const RValue& a, const RValue& b, double epsilon) {
    return Compare<Rules::kSort>(a, b, epsilon, false);
}

uint32_t DS_HashKey(const RValue& key) {
    switch (key.Kind()) {
    case VALUE_STRING:
        return CRC32_String(RValue_GetRefString(&key));
    case VALUE_REAL:
        return CRC32_Buffer(&key.real, sizeof key.real);
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_VEC3:
    case VALUE_OBJECT:
    case VALUE_VEC4:
    case VALUE_VEC44:
    case VALUE_ACCESSOR:
        return CRC32_Buffer(&key.v64, sizeof key.v64);
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
    case VALUE_NULL:
    case VALUE_ITERATOR: {
        double d = RValue_GetReal(&key);
        return CRC32_Buffer(&d, sizeof d);
    }
    default: // undefined, unset
        return 0;
    }
}

namespace {

Mutex& DsMutex() {
    // Created once, safely, on first use, and never destroyed: worker threads
    // may still take it while the process exits.
    static Mutex* mutex = new Mutex("DsMutex");
    return *mutex;
}

} // namespace

void DsMutex_Lock() {
    DsMutex().Lock();
}
void DsMutex_Unlock() {
    DsMutex().Unlock();
}
