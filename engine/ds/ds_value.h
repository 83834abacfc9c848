// The element rules shared by every data structure: the one comparison of
// two values (Value_Compare) under a tolerance, the process-wide tolerance of
// the structures, the hash of a map key and the lock "DsMutex".
#pragma once

#include <cstdint>

#include "engine/core/value/rvalue.h"

// Tolerance under which two numbers count as equal inside data structures.
// Never negative. Read without a lock.
extern double g_DsEpsilon;
constexpr double kDsEpsilonDefault = 1e-08;

// Cleared by the release-mode switch: grid extremes stop warning about mixed
// areas and the grid accessors stop checking.
extern uint8_t g_RuntimeChecks;

// g_DsEpsilon becomes |precision|.
void DS_SetPrecision(double precision);

// Three-way comparison: -1, 0 or 1 (0 means equal). Numbers compare under
// epsilon, strings bytewise, a number and a parsable string by value, an
// array by its record. A NaN, a string that does not parse against a
// number, an object and a null are above whatever they meet, on either
// side (so never found, never equal, not even to themselves); a number is
// below undefined and the kinds without a rule, which are above it. This is
// not an order: the sorts use their own (ds_sort_order.h). report: a string
// that does not parse raises the parse's runtime error.
int32_t Value_CompareSlow(const RValue& a, const RValue& b, double epsilon, bool report);

// Two plain numbers, the common case, are settled here; every other pair
// (and NaN or two infinities) goes to the full dispatch.
inline int32_t Value_Compare(const RValue& a, const RValue& b, double epsilon, bool report) {
    if (((a.kind | b.kind) & KIND_MASK) == VALUE_REAL) {
        double d = a.real - b.real;
        if (d <= epsilon && d >= -epsilon) return 0;
        if (d < 0) return -1;
        if (d > 0) return 1;
    }
    return Value_CompareSlow(a, b, epsilon, report);
}

// The text of a string value; "" for a string without text and every other kind.
const char* RValue_TextOrEmpty(const RValue& value);

// Hash of a map key: int32, int64, bool and number of one value hash alike.
uint32_t DS_HashKey(const RValue& key);

// The process-wide re-entrant lock guarding the map table, every map, the
// clears of lists and maps and the collector's scan of the tables.
void DsMutex_Lock();
void DsMutex_Unlock();

class DsMutexGuard {
  public:
    DsMutexGuard() { DsMutex_Lock(); }
    ~DsMutexGuard() { DsMutex_Unlock(); }
    DsMutexGuard(const DsMutexGuard&) = delete;
    DsMutexGuard& operator=(const DsMutexGuard&) = delete;
};

// Called for every value a structure keeps alive (the collector's gather and
// mark hooks); state is the collector's own record, passed through.
using DsValueVisitor = void (*)(const RValue& value, void* state);

// Nesting marks: bit 30 of an element's kind word marks a number as the id of
// a list the container owns, bit 31 as the id of a map (bit 31 wins).
constexpr uint32_t kDsListMark = 0x40000000u;
constexpr uint32_t kDsMapMark = 0x80000000u;
