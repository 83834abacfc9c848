/*
 * Defines the single process-wide comparison tolerance, starting at the default.
 */
#include "engine/core/value/math_epsilon.h"

double g_MathEpsilon = kMathEpsilonDefault;
