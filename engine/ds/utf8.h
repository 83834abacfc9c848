// The engine's UTF-8 walkers. Texts are zero-terminated UTF-8; a character
// is decoded by its lead byte alone and continuation bytes are not checked,
// so damaged text is still read as a sequence of characters.
//
// No walker ever reads past the terminator: a sequence that the terminator
// cuts short is one character made of the bytes that are there (the missing
// continuation bits count as 0), and the cursor stops on the terminator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/core/value/value_text.h"

// Bytes the lead byte announces: 1 below 0x80, 4 for 0xF0 to 0xF7, 2 when
// bit 0x20 is clear (0x80 to 0x9F, 0xC0 to 0xDF), else 3.
inline int Utf8_LeadLength(uint8_t lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xF0 && lead <= 0xF7) return 4;
    if ((lead & 0x20) == 0) return 2;
    return 3;
}

// The start of the character after the one at text; text itself when it
// points at the terminator.
const char* Utf8_Next(const char* text);

// The code point at the cursor; the cursor moves past the character. At the
// terminator the result is 0 and the cursor stays.
uint32_t Utf8_DecodeChar(const char** cursor);

// Bytes of the standard form of a code point (1 to 4).
int Utf8_EncodedLength(uint32_t code);

// Writes the standard form (bits above 20 are dropped) and moves the cursor
// past it; no terminator.
void Utf8_EncodeChar(char** cursor, uint32_t code);

// Number of characters.
int64_t Utf8_Length(const char* text);

// The code point of the first character; 0 for a null or empty text.
uint32_t Utf8_FirstChar(const char* text);

// The start of the 0-based character index, or the terminator when the text
// has no more characters.
const char* Utf8_Skip(const char* text, int32_t count);

// Compares up to n characters: 0 when they are equal (or n <= 0), else the
// difference of the two code points at the first mismatch, an ended text
// counting as 0.
int32_t Utf8_CompareN(const char* a, const char* b, int64_t n);

// Compares whole texts with ASCII letters folded to lower case; at a
// mismatch the difference of the unfolded code points.
int32_t Utf8_Compare(const char* a, const char* b);

// The start of the first occurrence of sub, or null; null for an empty text.
const char* Utf8_Find(const char* text, const char* sub);

// 0-based character index of the first occurrence of sub; -1 when either is
// null or empty or sub does not occur.
int32_t Utf8_IndexOf(const char* sub, const char* text);

// The start of the last character equal to the ASCII character a or b, or
// null.
const char* Utf8_FindLastOf(const char* text, char a, char b);

// In place: removes count characters from the 1-based character index; the
// kept tail is decoded and written back in standard form. Nothing happens
// for a null text, a count below 1 or an index outside 1 to the length.
void UTF8_DeleteChars(char* text, int32_t index, int32_t count);

// Texts held by a char* slot are memory-manager blocks (null: none).

// Frees the held text and holds a new block with count characters of
// source from the 0-based character start (cut to what remains); holds null
// when start is at or past the end or count is below 1.
void Utf8_SubstringInto(char** held, const char* source, int32_t start, int32_t count);

// The held text becomes a new block holding it followed by text.
void Str_Append(char** held, const char* text);

// *result (freed first) becomes a new block: text with the first, or with
// all, non-overlapping occurrences of sub replaced by replacement, left to
// right, never searching inserted text again. An empty sub is never found.
// A null text leaves null.
void Utf8_Replace(char** result, const char* text, const char* sub, const char* replacement, bool all);

// Makes room for n more bytes and the terminator, growing the block to 1.5
// times the capacity (or of n for an empty buffer), or to 1.5 times the
// bytes needed when that is more. Returns the write position (the
// terminator), or null when no block could be had.
char* TextBuffer_Reserve(TextBuffer* buffer, int32_t n);

// Marks n bytes written at the position TextBuffer_Reserve returned.
void TextBuffer_Commit(TextBuffer* buffer, int32_t n);

// Byte-level forms for the builtin variables and the resource names.

// Bytes of the sequence a lead byte starts; 1 for a byte that starts none,
// so damaged text still advances.
size_t Utf8_SequenceLength(unsigned char lead);
// The first code point of a zero-terminated text, 0 for empty text; a
// damaged sequence gives its lead byte. Never reads past the terminator.
uint32_t Utf8_FirstCodePoint(const char* text);
std::string Utf8_Encode(uint32_t code_point);
