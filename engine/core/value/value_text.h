// The text form of values: what string conversion, debug output, string
// building and error messages print.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/value/rvalue.h"

// A growable zero-terminated text in a memory-manager block. Starts empty
// (no block); the owner frees it with TextBuffer_Free.
struct TextBuffer {
    char* start = nullptr;
    char* cursor = nullptr; // at the terminating zero
    int32_t capacity = 0;   // bytes in the block
};

// Appends text, growing the block to the larger of twice its capacity and
// the needed size plus one.
void TextBuffer_Append(TextBuffer* buf, const char* text);
void TextBuffer_Free(TextBuffer* buf);
inline const char* TextBuffer_Text(const TextBuffer* buf) {
    return buf->start ? buf->start : "";
}

// Appends the value's text form. Numbers that are whole print as integers,
// others with two decimals; arrays print as nested braces, each array and
// object at most once per conversion so cyclic structures terminate.
void RValue_AppendText(TextBuffer* buf, const RValue* v);

// A fresh visit mark from the counter the text form takes its marks from, for
// another walk that visits each array once (RefArray::m_VisitMark). Marks
// only grow, so a mark set by one walk never looks current to a later one.
uint64_t Value_NewVisitMark();

// The text builder of string concatenation and operator messages.
struct TextBuilder {
    char* block = nullptr;
    int32_t capacity = 0;
    int32_t length = 0;
};

// Appends the value's text form; an undefined value is the error "unable to
// add undefined to a string" and appends nothing.
void RValue_AppendTextStrict(TextBuilder* builder, const RValue* v);
void TextBuilder_Free(TextBuilder* builder);
inline const char* TextBuilder_Text(const TextBuilder* builder) {
    return builder->block ? builder->block : "";
}

// The text form as a std::string, for native callers.
std::string RValue_TextForm(const RValue* v);
