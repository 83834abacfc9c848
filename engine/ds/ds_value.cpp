#include "engine/ds/ds_value.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "engine/core/text/crc32.h"
#include "engine/core/system/mutex.h"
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

// NaN sorts after every number and equals itself, so the order stays
// consistent when NaN takes part. Returns 2 when neither side is NaN.
int32_t NanOrder(double a, double b) {
    bool na = std::isnan(a);
    bool nb = std::isnan(b);
    if (!na && !nb) return 2;
    return na && nb ? 0 : (na ? 1 : -1);
}

// a - b under the tolerance; two infinities of one sign are equal.
int32_t CompareDoubles(double a, double b, double epsilon) {
    int32_t nan = NanOrder(a, b);
    if (nan != 2) return nan;
    double d = a - b;
    if (std::isnan(d)) d = 0.0; // inf - inf
    if (std::fabs(d) <= epsilon) return 0;
    return d < 0 ? -1 : 1;
}

// The number against an int32, both in single precision.
int32_t CompareSingle(double a, double b, double epsilon) {
    int32_t nan = NanOrder(a, b);
    if (nan != 2) return nan;
    float f = ToSingle(a) - ToSingle(b);
    if (std::isnan(f)) f = 0.0f;
    if (std::fabs(static_cast<double>(f)) <= epsilon) return 0;
    return f < 0 ? -1 : 1;
}

// A double against an int64: truncated toward zero; numbers beyond the
// int64 range order by their sign.
int32_t CompareDoubleInt64(double a, int64_t b) {
    if (std::isnan(a)) return 1;
    if (a >= 9223372036854775808.0) return 1;
    if (a < -9223372036854775808.0) return -1;
    return Order(static_cast<int64_t>(a), b);
}

int32_t CompareTexts(const RValue& a, const RValue& b) {
    const auto* ta = reinterpret_cast<const unsigned char*>(RValue_TextOrEmpty(a));
    const auto* tb = reinterpret_cast<const unsigned char*>(RValue_TextOrEmpty(b));
    int c = std::strcmp(reinterpret_cast<const char*>(ta), reinterpret_cast<const char*>(tb));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// A numeric value against a string (numeric first); the string side is
// parsed by the numeric side's kind. A string that does not parse orders
// after the number.
int32_t CompareNumericString(const RValue& num, const RValue& str, bool report) {
    const char* text = RValue_TextOrEmpty(str);
    bool failed = false;
    switch (num.Kind()) {
    case VALUE_REAL: {
        double x = String_ToReal(text, report, &failed);
        if (failed) return -1;
        int32_t nan = NanOrder(num.real, x);
        if (nan != 2) return nan;
        double d = num.real - x;
        if (std::isnan(d)) d = 0.0;
        return d == 0.0 ? 0 : (d < 0 ? -1 : 1);
    }
    case VALUE_INT32: {
        int64_t x = String_ToInt64(text, report, &failed);
        if (failed) return -1;
        return Order(num.v32, static_cast<int32_t>(static_cast<uint32_t>(x)));
    }
    case VALUE_INT64: {
        int64_t x = String_ToInt64(text, report, &failed);
        if (failed) return -1;
        return Order(num.v64, x);
    }
    default: { // bool
        bool x = String_ToBool(text, report, &failed);
        if (failed) return -1;
        return Order(X86_DoubleToInt32(num.real), x ? 1 : 0);
    }
    }
}

// Order of kinds for pairs without a value rule: every numeric kind first,
// then by kind number.
uint32_t KindRank(uint32_t kind) {
    return IsNumeric(kind) ? 0 : kind + 1;
}

int32_t CompareNumeric(const RValue& a, const RValue& b, uint32_t ka, uint32_t kb, double epsilon) {
    if (HoldsDouble(ka) && HoldsDouble(kb)) return CompareDoubles(a.real, b.real, epsilon);
    if (ka == VALUE_INT32 && kb == VALUE_INT32) return Order(a.v32, b.v32);
    if (ka == VALUE_INT64 || kb == VALUE_INT64) {
        if (ka == VALUE_INT64 && kb == VALUE_INT64) return Order(a.v64, b.v64);
        if (ka == VALUE_INT64 && kb == VALUE_INT32) return Order(a.v64, static_cast<int64_t>(b.v32));
        if (ka == VALUE_INT32 && kb == VALUE_INT64) return Order(static_cast<int64_t>(a.v32), b.v64);
        if (ka == VALUE_INT64) return -CompareDoubleInt64(b.real, a.v64);
        return CompareDoubleInt64(a.real, b.v64);
    }
    // One int32 against a number or a bool.
    if (ka == VALUE_REAL) return CompareSingle(a.real, static_cast<double>(b.v32), epsilon);
    if (kb == VALUE_REAL) return CompareSingle(static_cast<double>(a.v32), b.real, epsilon);
    if (ka == VALUE_BOOL) return Order(X86_DoubleToInt32(a.real), b.v32);
    return Order(a.v32, X86_DoubleToInt32(b.real));
}

} // namespace

int32_t Value_CompareSlow(const RValue& a, const RValue& b, double epsilon, bool report) {
    uint32_t ka = a.Kind();
    uint32_t kb = b.Kind();
    if (IsNumeric(ka) && IsNumeric(kb)) return CompareNumeric(a, b, ka, kb, epsilon);
    if (ka == VALUE_STRING && kb == VALUE_STRING) return CompareTexts(a, b);
    if (IsNumeric(ka) && kb == VALUE_STRING) return CompareNumericString(a, b, report);
    if (ka == VALUE_STRING && IsNumeric(kb)) return -CompareNumericString(b, a, report);
    if (ka != kb) return Order(KindRank(ka), KindRank(kb));
    switch (ka) {
    case VALUE_UNDEFINED:
        return 0;
    case VALUE_PTR: // lower address first is 1, as the engine has always ordered pointers
        return -Order(reinterpret_cast<uintptr_t>(a.ptr), reinterpret_cast<uintptr_t>(b.ptr));
    default:
        // Arrays by record, objects by identity, payload-less kinds by
        // their (zero) payload: a value always equals itself.
        return Order(static_cast<uint64_t>(a.v64), static_cast<uint64_t>(b.v64));
    }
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
