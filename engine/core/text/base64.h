// Standard Base64 (RFC 4648 alphabet "A-Z a-z 0-9 + /", "=" padding, no
// line breaks).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Number of characters Base64_Encode writes for len bytes, without the zero.
size_t Base64_EncodedLength(size_t len);

// Writes the Base64 text of len bytes into out and ends it with a zero byte.
// out must hold Base64_EncodedLength(len) + 1 bytes (4 * len / 3 + 4 always
// suffices).
void Base64_Encode(const void* data, size_t len, char* out);
std::string Base64_Encode(const void* data, size_t len);

// Decodes text up to its first "=", its first character outside the
// alphabet or its end into out, writing at most capacity bytes; a final lone
// character carries no whole byte and gives nothing. Returns the number of
// bytes written; `read`, when given, receives the number of characters taken
// (the position of the one that ended the input, or the text's length).
size_t Base64_Decode(std::string_view text, size_t capacity, uint8_t* out, size_t* read = nullptr);

// The bytes the text decodes to, by the same rule.
std::vector<uint8_t> Base64_Decode(std::string_view text, size_t* read = nullptr);
