// The literal values the drawing effects use.
#pragma once

#include <cstdint>

namespace effects {

// The scratch-surface cache: size classes 2^0 .. 2^11 pixels, four slots.
constexpr int32_t kSizeClasses = 12;
constexpr int32_t kSlots = 4;
constexpr double kLargestScratch = 2048;

constexpr double kWhite = 16777215;
// Blend factors and modes as the GPU builtins number them.
constexpr double kBlendZero = 1;
constexpr double kBlendDestAlpha = 7;
constexpr double kBlendDestColour = 9;
constexpr double kBlendModeNormal = 0;

} // namespace effects
