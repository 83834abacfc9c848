// The order the structure sorts use. Value_Compare answers "equal, below or
// above" for searches, keys and the game's comparisons, but a value it calls
// above everything (NaN, an object, a null, a string that does not parse)
// is not equal to itself, so it orders nothing. This comparison agrees with
// Value_Compare on every pair that Value_Compare orders, and for the rest:
// NaN sorts after every number and equals itself, a string that does not
// parse sorts after a number, a string without text sorts as the empty
// text, values of other kinds sort by kind (numeric kinds first) and within
// a kind by their payload (a value always equals itself). It is reflexive
// and antisymmetric for every pair.
#pragma once

#include <cstdint>

#include "engine/core/value/rvalue.h"

int32_t DsSort_Compare(const RValue& a, const RValue& b, double epsilon);
