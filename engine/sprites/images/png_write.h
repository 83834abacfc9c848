// Writing 32-bit RGBA pictures (screen, surface, sprite and background
// saves) as PNG files in the save area.
#pragma once

#include <cstdint>
#include <string>

// A PNG file's bytes for width x height pixels of red, green, blue, alpha,
// rows from the top; false (with a line on the debug console) when they
// cannot be encoded.
bool PNG_Encode(const uint8_t* pixels, int32_t width, int32_t height, std::string* png);

// Width x height pixels of red, green, blue, alpha, rows from the top. The
// name is a game file name: it goes to the save area, its folders are made
// first, and a name that would leave the save area is refused. True when
// the whole file was written.
bool write_png_file(const char* file, const uint8_t* pixels, int32_t width, int32_t height);
