// The Runner's Base64 entry points over the core codec
// (engine/core/text/base64.h): the decoded length of a text and a decode into
// a caller's block that can reserve the block's last byte for a terminating
// zero.
// Encoding is the core's Base64_Encode(bytes, count, text).
#pragma once

#include <cstdint>

#include "engine/core/text/base64.h"

// The number of bytes the text decodes to: 3 per group of four characters
// before the last group, plus the alphabet characters after the first one of
// the last group, counted up to the first "=", other character or the end.
int32_t Base64_DecodedLength(const char* text);

// Decodes the text up to its first "=" or character outside the alphabet; a
// final lone character gives nothing. Writes while there is room in the
// block of `size` bytes. With terminate, data stops before the block's last
// byte and a zero follows the data; without it, data may fill the block and
// no zero is added.
void Base64_Decode(const char* text, int32_t size, uint8_t* out, bool terminate);
