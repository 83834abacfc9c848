// Small text and number helpers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The smallest power of two not below n, for n from 1 to 2^31; 0 for 0 and
// for n above 2^31 (no 32-bit power of two is large enough).
uint32_t NextPowerOfTwo(uint32_t n);

// Converts the old "#" line-break notation in place and returns the text's
// length in characters (counted by UTF-8 lead bytes). With game data of
// format version 2 or later the text is left as it is. Otherwise every "#"
// becomes a line feed, except that a backslash directly before a "#" becomes
// the "#" itself (the pair yields one "#").
int32_t String_HashToNewline(std::string& text);

// Characters of a UTF-8 text, counted by the length each lead byte
// announces; a sequence cut short by the end counts as one character.
int32_t Utf8_CountByLeadBytes(const std::string& text);

// A text for a line on a console, which it must neither break nor run on
// past: every control byte (below 32, and 127) as a \xNN escape, the other
// bytes as they are.
std::string Text_ForLine(std::string_view text);

// How many of the text's first `limit` bytes make whole UTF-8 characters:
// `limit` itself, or less when the byte there continues a character.
size_t Utf8_WholeUpTo(std::string_view text, size_t limit);
