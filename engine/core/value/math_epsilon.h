// The math epsilon: the tolerance under which two numbers count as equal in
// the comparisons of compiled code, of the interpreter and of array_equals.
// One process-wide double, 0.00001 at start; math_set_epsilon keeps it above
// 0 and below 1.
#pragma once

constexpr double kMathEpsilonDefault = 0.00001;
constexpr double kMathEpsilonForZero = 1e-11; // what setting exactly 0 gives

extern double g_MathEpsilon;
