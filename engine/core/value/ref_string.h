// Reference-counted text shared by copies of string values, immutable while
// shared.
#pragma once

#include <cstdint>

// The longest text a string holds: its size and the size with its zero both
// fit the record's 32-bit size.
constexpr int64_t kRefStringMaxSize = INT32_MAX - 1;

struct RefString {
    char* m_Text;       // UTF-8 text with its zero, a memory-manager block; null: no text
    int32_t m_RefCount; // values and holders sharing the record; starts at 1
    int32_t m_Size;     // bytes of text without the zero

    // Takes over a memory-manager block (null allowed).
    RefString(char* text, int32_t size) : m_Text(text), m_RefCount(1), m_Size(size) {}
    // Frees the text; deleting a record outright frees text and record once.
    ~RefString();
    RefString(const RefString&) = delete;
    RefString& operator=(const RefString&) = delete;

    // Adds one reference; safe against a concurrent release.
    void AddRef() { __atomic_fetch_add(&m_RefCount, 1, __ATOMIC_RELAXED); }
    // Drops one reference under the reference-count lock; the last one frees
    // text and record.
    void Release();

    const char* Text() const { return m_Text; }
    // The text, or "" for a string without text.
    const char* TextOrEmpty() const { return m_Text ? m_Text : ""; }
};

// A new record holding a copy of the text (null text: no text). Null only
// when the record itself cannot be allocated. A text longer than
// kRefStringMaxSize is the fatal error "a text of N bytes makes a string too
// long" (QbError); when that returns (errors captured) the record has no
// text. Every string is made by these three.
RefString* RefString_Create(const char* text);
// A new record holding a copy of the first `size` bytes (zero appended).
RefString* RefString_CreateN(const char* text, int64_t size);
// A new record that takes over a memory-manager block of `size` bytes plus
// zero (the block is freed when it is too long).
RefString* RefString_Adopt(char* block, int64_t size);

// Appends `size` bytes of text to a record whose only reference the caller
// holds (no other value sees the change). A text that must move gets twice
// the room it needs, so a string grown piece by piece is copied a logarithmic
// number of times. False, the record unchanged, when it has no text, is
// shared, or the total would not fit in 31 bits.
bool RefString_AppendUnshared(RefString* rs, const char* text, int32_t size);

// Release of a record held by pointer; null allowed; returns null so callers
// store the result back.
RefString* RefString_Release(RefString* rs);
