/*
 * Walks, compares, searches and edits zero-terminated UTF-8, and grows the text buffers used to
 * build results. Utf8_Next and Utf8_DecodeChar both take their step from Utf8_LeadLength and stop
 * at the terminator, so they agree on where each character ends; counting, skipping, searching,
 * deleting and replacing depend on that agreement. New texts live in MemoryManager blocks with
 * room for a terminator. Buffer writers call TextBuffer_Reserve, fill the returned space, then
 * call TextBuffer_Commit. The byte-level functions at the end use a different length rule, in
 * which a stray continuation byte stands alone.
 */
#include "engine/ds/utf8.h"

#include <cstring>

#include "engine/core/memory/memory_manager.h"

namespace {

constexpr const char* kTag = "Files/Support/Support_Utf8";

// Allocates length bytes plus one for the terminator and makes the block a valid empty text.
// Returns null when the allocation fails; otherwise the caller owns the block.
char* NewBlock(size_t length) {
    char* block =
        static_cast<char*>(MemoryManager::Alloc(static_cast<uint32_t>(length + 1), kTag, __LINE__, false));
    if (block) block[0] = '\0';
    return block;
}

// Adds its own terminator, so from may be a slice out of the middle of a longer text.
char* CopyBytes(const char* from, size_t length) {
    char* block = NewBlock(length);
    if (!block) return nullptr;
    std::memcpy(block, from, length);
    block[length] = '\0';
    return block;
}

// Going through uint8_t prevents sign extension: where char is signed, C3 would otherwise widen to
// FFFFFFC3.
inline uint32_t Byte(const char* p) {
    return static_cast<uint8_t>(*p);
}

uint32_t FoldAscii(uint32_t c) {
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

} // namespace

const char* Utf8_Next(const char* text) {
    if (*text == '\0') return text;
    const int length = Utf8_LeadLength(static_cast<uint8_t>(*text));
    const char* p = text + 1;
    // Testing each byte before stepping over it keeps the result from passing the terminator: for
    // E2 82 followed by the terminator the step is two bytes, not three.
    for (int k = 1; k < length && *p != '\0'; ++k)
        ++p;
    return p;
}

uint32_t Utf8_DecodeChar(const char** cursor) {
    const char* p = *cursor;
    const uint32_t lead = Byte(p);
    // The cursor does not move here, so a loop that decodes must test for the terminator itself.
    if (lead == 0) return 0;
    const int length = Utf8_LeadLength(static_cast<uint8_t>(lead));
    if (length == 1) {
        *cursor = p + 1;
        return lead;
    }
    // Continuation bits, six per byte; a byte cut off by the terminator
    // contributes zeros and is not read past.
    uint32_t tail[3] = {0, 0, 0};
    const char* q = p + 1;
    for (int k = 0; k < length - 1 && *q != '\0'; ++k, ++q)
        tail[k] = Byte(q) & 63u;
    *cursor = q;
    // Each case joins the lead's payload bits with six bits per following byte. E2 82 AC gives 2
    // << 12 | 2 << 6 | 2C, which is U+20AC.
    switch (length) {
    case 2:
        return (lead & 31u) << 6 | tail[0];
    case 4:
        return (lead & 7u) << 18 | tail[0] << 12 | tail[1] << 6 | tail[2];
    default:
        return (lead & 15u) << 12 | tail[0] << 6 | tail[1];
    }
}

// These limits must match the branches of Utf8_EncodeChar, because callers use this length to
// decide whether the encoded form fits over the source bytes.
int Utf8_EncodedLength(uint32_t code) {
    if (code < 0x80) return 1;
    if (code < 0x800) return 2;
    if (code < 0x10000) return 3;
    return 4;
}

// The caller provides the room, up to four bytes. U+00E9 is written as C3 A9: C0 | 3, then 80 |
// 29.
void Utf8_EncodeChar(char** cursor, uint32_t code) {
    unsigned char* p = reinterpret_cast<unsigned char*>(*cursor);
    if (code < 0x80) {
        *p++ = static_cast<unsigned char>(code);
    } else if (code < 0x800) {
        *p++ = static_cast<unsigned char>(0xC0 | ((code >> 6) & 0x1F));
        *p++ = static_cast<unsigned char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        *p++ = static_cast<unsigned char>(0xE0 | ((code >> 12) & 0x0F));
        *p++ = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
        *p++ = static_cast<unsigned char>(0x80 | (code & 0x3F));
    } else {
        *p++ = static_cast<unsigned char>(0xF0 | ((code >> 18) & 0x07));
        *p++ = static_cast<unsigned char>(0x80 | ((code >> 12) & 0x3F));
        *p++ = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
        *p++ = static_cast<unsigned char>(0x80 | (code & 0x3F));
    }
    *cursor = reinterpret_cast<char*>(p);
}

int64_t Utf8_Length(const char* text) {
    int64_t count = 0;
    for (const char* p = text; *p != '\0'; p = Utf8_Next(p))
        ++count;
    return count;
}

uint32_t Utf8_FirstChar(const char* text) {
    if (text == nullptr) return 0;
    // Only the local parameter advances; the caller's pointer is unaffected.
    return Utf8_DecodeChar(&text);
}

// A count of zero or less returns text itself, and one that is too large stops at the terminator,
// so callers need not know the length. The cost grows with count, as each character is walked.
const char* Utf8_Skip(const char* text, int32_t count) {
    const char* p = text;
    for (int32_t i = 0; i < count && *p != '\0'; ++i)
        p = Utf8_Next(p);
    return p;
}

int32_t Utf8_CompareN(const char* a, const char* b, int64_t n) {
    for (int64_t i = 0; i < n; ++i) {
        // The ends are seen on the bytes: an overlong form of U+0000 also
        // decodes to 0 but does not end its text.
        const bool ended = *a == '\0' && *b == '\0';
        const uint32_t ca = Utf8_DecodeChar(&a);
        const uint32_t cb = Utf8_DecodeChar(&b);
        // If just one text has ended, its side decodes to 0 and stays put, so the mismatch shows
        // here. Decoded values need at most 21 bits, so the signed difference cannot overflow.
        if (ca != cb) return static_cast<int32_t>(ca) - static_cast<int32_t>(cb);
        // Stops before n characters when both texts end together; otherwise the loop would go on
        // comparing 0 with 0.
        if (ended) return 0;
    }
    return 0;
}

int32_t Utf8_Compare(const char* a, const char* b) {
    for (;;) {
        const bool ended = *a == '\0' && *b == '\0';
        const uint32_t ca = Utf8_DecodeChar(&a);
        const uint32_t cb = Utf8_DecodeChar(&b);
        // Folding decides only whether the characters differ; the result uses the original codes,
        // so "a" against "B" gives 97 - 66 = 31.
        if (FoldAscii(ca) != FoldAscii(cb)) return static_cast<int32_t>(ca) - static_cast<int32_t>(cb);
        if (ended) return 0;
    }
}

const char* Utf8_Find(const char* text, const char* sub) {
    // The length is in characters because Utf8_CompareN counts characters. Matching works on
    // decoded codes, so an overlong form equals its standard form. An empty sub gives n = 0 and
    // matches at the first character, unlike in Utf8_IndexOf.
    const int64_t n = Utf8_Length(sub);
    for (const char* p = text; *p != '\0'; p = Utf8_Next(p))
        if (Utf8_CompareN(p, sub, n) == 0) return p;
    return nullptr;
}

int32_t Utf8_IndexOf(const char* sub, const char* text) {
    // The empty-sub test is needed because a zero-character comparison would report a match at
    // index 0.
    if (sub == nullptr || text == nullptr || *sub == '\0' || *text == '\0') return -1;
    const int64_t n = Utf8_Length(sub);
    int32_t index = 0;
    for (const char* p = text; *p != '\0'; p = Utf8_Next(p), ++index)
        if (Utf8_CompareN(p, sub, n) == 0) return index;
    return -1;
}

const char* Utf8_FindLastOf(const char* text, char a, char b) {
    // Walking forward finds the characters exactly as the decoder sees them:
    // a byte that is a continuation of an earlier lead is never taken for a
    // separator, which a byte-wise backward scan could do on damaged text.
    const char* last = nullptr;
    for (const char* p = text; *p != '\0'; p = Utf8_Next(p))
        if (*p == a || *p == b) last = p;
    return last;
}

void UTF8_DeleteChars(char* text, int32_t index, int32_t count) {
    if (text == nullptr || count < 1) return;
    const int32_t length = Utf8_Length(text);
    if (index < 1 || index > length) return;
    // Cutting count to what remains before adding avoids overflow with a huge count. For "abcdef",
    // index 3 and count 2, remaining is 4 and tail is 4: read stops at "e", write at "c", and the
    // result is "abef".
    const int32_t remaining = length - index + 1;
    const int32_t tail = (index - 1) + (count < remaining ? count : remaining);

    char* write = text;
    const char* read = text;
    for (int32_t i = 0; i < tail; ++i) {
        // Since index is at most the length and count at least 1, the loop always reaches this
        // character and sets write.
        if (i == index - 1) write = const_cast<char*>(read);
        read = Utf8_Next(read);
    }
    // Each character written is no longer than its source, so write stays behind read and unread
    // bytes are not overwritten. Characters before index are not rewritten.
    while (*read != '\0') {
        const char* start = read;
        const uint32_t code = Utf8_DecodeChar(&read);
        const int32_t source_length = static_cast<int32_t>(read - start);
        // The standard form is never longer than a complete sequence. A
        // sequence cut short by the terminator, or an overlong form of
        // U+0000 (whose standard form would end the text), keeps its bytes.
        if (code == 0 || Utf8_EncodedLength(code) > source_length) {
            // The gap between write and start may be smaller than the piece, so the ranges can
            // overlap and memcpy would not do.
            std::memmove(write, start, static_cast<size_t>(source_length));
            write += source_length;
        } else {
            Utf8_EncodeChar(&write, code);
        }
    }
    *write = '\0';
}

void Utf8_SubstringInto(char** held, const char* source, int32_t start, int32_t count) {
    // The old text goes first, so source must not point into *held.
    MemoryManager::Free(*held);
    *held = nullptr;
    if (count < 1 || start < 0) return;
    const char* from = Utf8_Skip(source, start);
    // A start at the end leaves null in the slot, not an empty block.
    if (*from == '\0') return;
    const char* to = Utf8_Skip(from, count);
    *held = CopyBytes(from, static_cast<size_t>(to - from));
}

void Str_Append(char** held, const char* text) {
    const size_t a = *held ? std::strlen(*held) : 0;
    const size_t b = std::strlen(text);
    char* block = NewBlock(a + b);
    // On failure the held text stays as it was.
    if (!block) return;
    // Skipped when nothing is held, as there is then no source to copy from.
    if (a) std::memcpy(block, *held, a);
    std::memcpy(block + a, text, b + 1);
    // Freed only after both copies, so text may point into the held block itself.
    MemoryManager::Free(*held);
    *held = block;
}

void Utf8_Replace(char** result, const char* text, const char* sub, const char* replacement, bool all) {
    // Since this happens before any reading, text, sub and replacement must not lie in the old
    // *result.
    MemoryManager::Free(*result);
    *result = nullptr;
    if (text == nullptr) return;

    TextBuffer out;
    const int32_t sub_length = sub ? Utf8_Length(sub) : 0;
    const size_t replacement_bytes = replacement ? std::strlen(replacement) : 0;
    const char* rest = text;
    while (*rest != '\0') {
        // The index is relative to rest and counts characters, so Utf8_Skip turns it into a byte
        // position. With "a-b-c", "-" and "+", the first pass writes "a+" and leaves "b-c";
        // without all, that remainder is copied as it is. A null or empty sub gives -1 at once.
        const int32_t k = Utf8_IndexOf(sub, rest);
        if (k < 0) break;
        const char* match = Utf8_Skip(rest, k);
        // Steps over characters of the text, not the byte length of sub, because an overlong match
        // can take more bytes than sub does.
        const char* after = Utf8_Skip(match, sub_length);
        const int32_t head = static_cast<int32_t>(match - rest);
        char* w = TextBuffer_Reserve(&out, head + static_cast<int32_t>(replacement_bytes));
        if (!w) return;
        std::memcpy(w, rest, static_cast<size_t>(head));
        if (replacement_bytes) std::memcpy(w + head, replacement, replacement_bytes);
        TextBuffer_Commit(&out, head + static_cast<int32_t>(replacement_bytes));
        rest = after;
        if (!all) break;
    }
    // Also runs when nothing matched or the text is empty. Reserving 0 bytes still yields a
    // terminated block, so an empty result is not null.
    const int32_t tail = static_cast<int32_t>(std::strlen(rest));
    char* w = TextBuffer_Reserve(&out, tail);
    if (!w) return;
    std::memcpy(w, rest, static_cast<size_t>(tail));
    TextBuffer_Commit(&out, tail);
    *result = out.start;
}

// The returned position holds only until the next reserve, which may move the text to a new block.
// On failure the buffer keeps its old block and contents.
char* TextBuffer_Reserve(TextBuffer* buffer, int32_t n) {
    const int64_t length = buffer->start ? buffer->cursor - buffer->start : 0;
    const int64_t capacity = buffer->capacity;
    if (n < 0) return nullptr;
    // The 1 taken off keeps a byte free for the terminator.
    if (buffer->start && n <= capacity - length - 1) return buffer->cursor;

    int64_t grown = (capacity != 0 ? capacity : n) * 3 / 2;
    // With capacity 100, length 90 and n = 20, growing the capacity gives 150 but growing the need
    // gives 110 * 3 / 2 = 165, so 165 is allocated.
    const int64_t wanted = (n + length) * 3 / 2;
    if (wanted > grown) grown = wanted;
    // The growth rule alone can fall short of the bytes needed for small
    // sizes (n = 1 into an empty buffer gives 1): never less than needed.
    if (grown < length + n + 1) grown = length + n + 1;
    // The bytes really needed are tested before the size is capped, so the cap below can only trim
    // spare room.
    if (length + n + 1 > INT32_MAX) return nullptr;
    if (grown > INT32_MAX) grown = INT32_MAX;

    char* block =
        static_cast<char*>(MemoryManager::Alloc(static_cast<uint32_t>(grown), kTag, __LINE__, false));
    if (!block) return nullptr;
    // The extra byte carries the terminator along, so the new block is a complete text before
    // anything is added.
    if (buffer->start)
        std::memcpy(block, buffer->start, static_cast<size_t>(length + 1));
    else
        block[0] = '\0';
    MemoryManager::Free(buffer->start);
    buffer->start = block;
    buffer->cursor = block + length;
    buffer->capacity = static_cast<int32_t>(grown);
    return buffer->cursor;
}

// n may be less than was reserved but not more; the terminator then fits in the byte that
// TextBuffer_Reserve kept free.
void TextBuffer_Commit(TextBuffer* buffer, int32_t n) {
    buffer->cursor += n;
    *buffer->cursor = '\0';
}

// Differs from Utf8_LeadLength for damaged text: A9 counts as one byte here and as three there, so
// the two must not be mixed in one walk.
size_t Utf8_SequenceLength(unsigned char lead) {
    if (lead >= 0xF0) return lead < 0xF8 ? 4 : 1;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

uint32_t Utf8_FirstCodePoint(const char* text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    if (bytes[0] == 0) return 0;
    const size_t length = Utf8_SequenceLength(bytes[0]);
    if (length == 1) return bytes[0];
    // The shift leaves just the lead's payload bits: 1F for length 2, 0F for 3 and 07 for 4.
    uint32_t code = bytes[0] & (0x7Fu >> length);
    for (size_t i = 1; i < length; ++i) {
        // Here continuation bytes are checked, unlike in Utf8_DecodeChar: C3 followed by "A" gives
        // C3.
        if ((bytes[i] & 0xC0) != 0x80) return bytes[0]; // also stops at the terminator
        code = (code << 6) | (bytes[i] & 0x3Fu);
    }
    return code;
}

std::string Utf8_Encode(uint32_t code) {
    std::string out;
    if (code < 0x80) {
        // Code 0 gives a string of size 1 holding a zero byte, whereas String_Chr gives an empty
        // one.
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        // The mask drops bits above 20; the shorter forms need none on their lead because the
        // branch limits already bound the code.
        out += char(0xF0 | ((code >> 18) & 0x07));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
    return out;
}
