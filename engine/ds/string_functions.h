// The text work behind the string builtins, as plain functions on
// zero-terminated UTF-8. Positions are 1-based and count characters, except
// in the byte functions, whose positions count bytes. Out-of-range positions
// are clamped or give the empty text, 0 or -1; nothing here reports.
#pragma once

#include <cstdint>
#include <string>

// A one-character text: code AND 127 below 128 (negative codes included),
// else the standard UTF-8 form; "" for 0.
std::string String_Chr(int32_t code);
// One raw byte, the low 8 bits of code; "" when they are 0.
std::string String_AnsiChar(int32_t code);

// The byte at n (below 1 taken as 1, beyond the end as the last byte); 0 for
// an empty text.
int32_t String_ByteAt(const char* text, int32_t n);
// False (and *out an unchanged copy) when n lies outside 1 to the byte
// length; else byte n replaced by the low 8 bits of value. A 0 byte ends
// the text there.
bool String_SetByteAt(const char* text, int32_t n, int32_t value, std::string* out);

// The character at n (below 1 taken as 1) with its bytes as they are; ""
// beyond the end.
std::string String_CharAt(const char* text, int32_t n);
// Its code point; -1 beyond the end.
int32_t String_OrdAt(const char* text, int32_t n);
// count characters from index (index below 1 taken as 1, count below 0 as
// 0), cut at the end; the bytes are copied as they are.
std::string String_Copy(const char* text, int32_t index, int32_t count);
// text without count characters from index; unchanged when count < 1 or
// index lies outside 1 to the length.
std::string String_Delete(const char* text, int32_t index, int32_t count);
// text with sub inserted before character index: at the start for index
// below 1, appended beyond the end. False (out empty) when the two together
// are longer than a string holds.
bool String_Insert(const char* sub, const char* text, int32_t index, std::string* out);

// 1-based position of the first occurrence; 0 when none or either is empty.
int32_t String_Pos(const char* sub, const char* text);
// Occurrences of sub in text, overlapping ones included: the search goes
// on one byte (not one character) after the start of each match, so an
// empty sub counts one per byte of text; an empty text counts 0.
int32_t String_Count(const char* sub, const char* text);

// False when the result would not fit a text (2 GiB); else *out holds text
// with the first (or every) occurrence of sub replaced.
bool String_Replace(const char* text, const char* sub, const char* replacement, bool all, std::string* out);
// False when the result would not fit a text; "" for n < 1.
bool String_Repeat(const char* text, int32_t n, std::string* out);

// Case mapping of the characters up to U+FFFF by the user's locale (see
// string_functions.cpp); others are kept.
std::string String_Lower(const char* text);
std::string String_Upper(const char* text);

// Only the ASCII letters, the digits, or both, in order.
std::string String_Letters(const char* text);
std::string String_Digits(const char* text);
std::string String_LettersDigits(const char* text);

// x right-aligned in a field of total + decimals (+1 for the point when
// decimals > 0) with decimals places; negative counts count as 0, and each
// count is capped at kStringFormatMaxCount.
constexpr int32_t kStringFormatMaxCount = 255;
std::string String_Format(double x, int32_t total, int32_t decimals);

// Each "#" not preceded by a backslash becomes CR LF.
std::string String_HashToNewline(const char* text);
