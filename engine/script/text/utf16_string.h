// UTF-16 views of the engine's UTF-8 strings, and the small text-appending
// helpers the script library builds its result strings with.
//
// Script strings are zero-terminated UTF-8 everywhere in the engine; the
// String library indexes them by UTF-16 code unit. UTF-8 is decoded by the
// lead byte alone (Utf8_DecodeChar): damaged text still reads as a sequence
// of code points and nothing is read past the terminator. A code point below
// 0x10000 is one unit, any other a surrogate pair.
#pragma once

#include <cstdint>

#include "engine/core/value/rvalue.h"
#include "engine/core/value/value_text.h"

// The UTF-16 copy of a text. The units live in a memory-manager block and are
// not zero-terminated. A ptr value with the owned bit holds one (a String
// object's "[[PrimitiveValue_UTF16]]") and deletes it when released.
class C_UTF16String : public OwnedNativeObject {
  public:
    // The copy of zero-terminated UTF-8 text; null reads as empty.
    explicit C_UTF16String(const char* utf8);
    ~C_UTF16String() override;
    C_UTF16String(const C_UTF16String&) = delete;
    C_UTF16String& operator=(const C_UTF16String&) = delete;

    int32_t Length() const { return length_; }
    const uint16_t* Units() const { return units_; }

    // First unit index at or after start (a negative start counts as 0) where
    // the whole needle lies, or -1. An empty needle is found at
    // min(start, length); any other needle is never found from start >= length.
    int32_t IndexOf(const C_UTF16String& needle, int32_t start) const;

    // result := the UTF-8 string of the units start .. start + count - 1, the
    // range cut to the units there are. A high surrogate followed within the
    // range by a low one is one code point; an unpaired surrogate is written
    // as itself (three bytes).
    void ToUtf8(RValue* result, int32_t start, int32_t count) const;

  private:
    uint16_t* units_ = nullptr;
    int32_t length_ = 0;
};

// The UTF-16 unit at index n of UTF-8 text (the high unit of a pair at its
// first index, the low unit at its second), or 0 when the text ends first.
// *reached, when given, receives the position after the code point that holds
// the unit (the terminator when the text ends first).
uint16_t Utf8_UnitAt(const char* text, int32_t n, const char** reached = nullptr);

// Appends to a text builder (the builder of RValue_AppendTextStrict), which
// stays zero-terminated; its block grows by half. Null text appends nothing.
void TextBuilder_Append(TextBuilder* builder, const char* text);
void TextBuilder_AppendBytes(TextBuilder* builder, const char* bytes, int32_t n);

// Append at the terminator of a zero-terminated buffer whose room the caller
// provides: one byte character, or a whole text (terminator included).
void Text_AppendChar(char* buffer, char c);
void Text_Append(char* buffer, const char* text);
