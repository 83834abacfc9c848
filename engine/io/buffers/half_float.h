// Half-precision floats (IEEE 754 binary16) as buffers store them.
#pragma once

#include <cstdint>

// Single float bits to a half: the mantissa rounds at its highest dropped
// bit with ties away from zero; magnitudes from 65520 up become infinity,
// below 2^-25 zero; quiet NaNs stay quiet NaNs.
uint16_t Half_FromFloat(uint32_t float_bits);
// The exact half to single float conversion.
uint32_t Half_ToFloat(uint16_t half);

float Half_ToFloatValue(uint16_t half);
uint16_t Half_FromFloatValue(float value);
