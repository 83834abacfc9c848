// The one comparison of rendered pictures against golden PNG files, shared by
// every drawing test of the project.
//
// Pixels are RGBA8, rows from the top, packed. A golden is a PNG under the
// source tree, named by its path from the source root (or by an absolute
// path). A pixel matches when each of its four channels is within
// `tolerance` of the golden's.
//
// On a mismatch (or a missing golden) the drawn picture and a difference
// picture are written under golden_out/ in the test's working directory
// (build/tests/golden_out/<name>.actual.png and <name>.diff.png; the diff is
// black where pixels match and red, scaled by the largest channel error,
// where they do not), and the failure names the golden, both pictures by
// their full paths and the command that writes the test's goldens anew.
//
// With the environment variable ZR_UPDATE_GOLDEN=1 a golden that does not
// match is rewritten from the drawn picture (one line on standard output
// names it) and the check passes; a golden that matches is left as it is.
// Open each new PNG and look at it before committing it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

// Reads a PNG file as RGBA8 (any colour type); false when it cannot.
bool GoldenImage_ReadPng(const std::string& path, std::vector<uint8_t>* rgba, int32_t* width,
                         int32_t* height);
// Writes RGBA8 pixels as a PNG file; false when it cannot.
bool GoldenImage_WritePng(const std::string& path, const uint8_t* rgba, int32_t width, int32_t height);

::testing::AssertionResult MatchesGolden(const std::string& golden, const uint8_t* rgba, int32_t width,
                                         int32_t height, int32_t tolerance = 1);
inline ::testing::AssertionResult MatchesGolden(const std::string& golden, const std::vector<uint8_t>& rgba,
                                                int32_t width, int32_t height, int32_t tolerance = 1) {
    return MatchesGolden(golden, rgba.data(), width, height, tolerance);
}
