/*
 * Implements text operations on zero-terminated UTF-8 by walking the input with the functions of
 * utf8.h and building a new std::string, so the input is left alone. Character functions turn a
 * 1-based position into a skip count by clamping it to at least 1 and subtracting 1, while byte
 * functions index directly. Operations that can refuse their arguments or outgrow a string return
 * a bool and fill an out parameter. Case conversion decodes each character, maps it and writes it
 * back through AppendChar, using one locale object that is created on first use and then shared by
 * later calls.
 */
#include "engine/ds/string_functions.h"

#include <cstdio>
#include <cstring>

#include <langinfo.h>
#include <locale.h>
#include <wctype.h>

#include "engine/core/memory/memory_manager.h"
#include "engine/core/value/ref_string.h"
#include "engine/ds/utf8.h"

namespace {

// Appends the character decoded as `code` from start..end, written as
// `written` in standard form. A sequence cut short by the terminator and an
// overlong form of U+0000 keep their own bytes: the first has no complete
// form, the second would end the text.
void AppendChar(std::string* out, const char* start, const char* end, uint32_t code, uint32_t written) {
    // The test uses code, not written, because a mapped character may rightly be longer than its
    // source: U+023A takes two bytes and its lower case U+2C65 three. A cut sequence E2 82 decodes
    // to U+2080, which needs three bytes where only two are present, so those two are copied.
    if (code == 0 || Utf8_EncodedLength(code) > end - start) {
        out->append(start, static_cast<size_t>(end - start));
        return;
    }
    char bytes[4];
    char* w = bytes;
    Utf8_EncodeChar(&w, written);
    out->append(bytes, static_cast<size_t>(w - bytes));
}

// The locale of case mapping. It is a locale object of its own, so the
// process locale (always "C") never changes and other threads are not
// affected. The user's locale is taken when it knows Unicode (a UTF-8
// codeset); otherwise the Unicode rules of C.UTF-8 stand in, as a desktop
// user's locale maps every letter it knows. Null: ASCII only.
locale_t CaseLocale() {
    // A function-local static is initialized once even when several threads arrive together. The
    // object is kept for the life of the process, so callers must not free it.
    static const locale_t locale = [] {
        locale_t user = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
        if (user != static_cast<locale_t>(nullptr)) {
            if (std::strcmp(nl_langinfo_l(CODESET, user), "UTF-8") == 0) return user;
            // Only the locale that is returned stays allocated; a rejected one is released before
            // the fallback is created.
            freelocale(user);
        }
        return newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    }();
    return locale;
}

uint32_t MapCase(uint32_t code, bool upper) {
    // Codes above U+FFFF leave here, in keeping with the 16-bit mask on the mapped results below.
    if (code > 0xFFFF) return code;
    const locale_t locale = CaseLocale();
    // With neither locale available, only A to Z and a to z are shifted, by 32: 'a' (97) becomes
    // 'A' (65).
    if (locale == static_cast<locale_t>(nullptr)) {
        if (upper && code >= 'a' && code <= 'z') return code - ('a' - 'A');
        if (!upper && code >= 'A' && code <= 'Z') return code + ('a' - 'A');
        return code;
    }
    const wint_t c = static_cast<wint_t>(code);
    // The class test comes first, so a character that has no case, or already has the wanted one,
    // falls through to the unchanged return.
    if (upper && iswlower_l(c, locale)) return static_cast<uint32_t>(towupper_l(c, locale)) & 0xFFFFu;
    if (!upper && iswupper_l(c, locale)) return static_cast<uint32_t>(towlower_l(c, locale)) & 0xFFFFu;
    return code;
}

std::string ChangeCase(const char* text, bool upper) {
    std::string out;
    // Only a starting estimate, since mapping can change the number of bytes per character.
    out.reserve(std::strlen(text));
    for (const char* p = text; *p != '\0';) {
        const char* start = p;
        const uint32_t code = Utf8_DecodeChar(&p);
        AppendChar(&out, start, p, code, MapCase(code, upper));
    }
    return out;
}

bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Working byte by byte suffices because UTF-8 writes non-ASCII characters entirely with bytes from
// 0x80 up, which match neither range. "é1" therefore gives "1" with digits on.
std::string Filter(const char* text, bool letters, bool digits) {
    std::string out;
    for (const char* p = text; *p != '\0'; ++p)
        if ((letters && IsLetter(*p)) || (digits && IsDigit(*p))) out += *p;
    return out;
}

} // namespace

std::string String_Chr(int32_t code) {
    // The comparison is signed, so negative codes take this branch too: -1 & 127 is 127. Code 200
    // goes on to the encoder and becomes C3 88.
    if (code < 128) {
        const char c = static_cast<char>(code & 127);
        return c == 0 ? std::string() : std::string(1, c);
    }
    char bytes[4];
    char* w = bytes;
    Utf8_EncodeChar(&w, static_cast<uint32_t>(code));
    return std::string(bytes, static_cast<size_t>(w - bytes));
}

std::string String_AnsiChar(int32_t code) {
    // Unlike String_Chr, 200 gives the lone byte C8, which is not a complete UTF-8 character. 256
    // has zero low bits and gives "".
    const char c = static_cast<char>(code & 0xFF);
    return c == 0 ? std::string() : std::string(1, c);
}

int32_t String_ByteAt(const char* text, int32_t n) {
    const int32_t length = static_cast<int32_t>(std::strlen(text));
    // Must precede the clamps: with length 0 the upper clamp would make n 0 and the read would
    // land before the text.
    if (length == 0) return 0;
    if (n < 1) n = 1;
    if (n > length) n = length;
    return static_cast<uint8_t>(text[n - 1]);
}

bool String_SetByteAt(const char* text, int32_t n, int32_t value, std::string* out) {
    *out = text;
    if (n < 1 || n > static_cast<int32_t>(out->size())) return false;
    (*out)[static_cast<size_t>(n - 1)] = static_cast<char>(value & 0xFF);
    // Cuts the string so that its size agrees with its zero-terminated length: "hello" with n = 3
    // and value 256 becomes "he".
    if ((value & 0xFF) == 0) out->resize(static_cast<size_t>(n - 1));
    return true;
}

std::string String_CharAt(const char* text, int32_t n) {
    const char* from = Utf8_Skip(text, (n < 1 ? 1 : n) - 1);
    // At the terminator Utf8_Next returns the same pointer, so the range is empty.
    return std::string(from, Utf8_Next(from));
}

int32_t String_OrdAt(const char* text, int32_t n) {
    const char* from = Utf8_Skip(text, (n < 1 ? 1 : n) - 1);
    // Checked before decoding, because the decoder's 0 could also come from an overlong form of
    // U+0000 inside the text.
    if (*from == '\0') return -1;
    return static_cast<int32_t>(Utf8_DecodeChar(&from));
}

std::string String_Copy(const char* text, int32_t index, int32_t count) {
    const char* from = Utf8_Skip(text, (index < 1 ? 1 : index) - 1);
    // Skipping on from the first position avoids adding index and count, so a huge count simply
    // stops at the terminator. "héllo" from 2 for 3 gives "éll", four bytes.
    const char* to = Utf8_Skip(from, count < 0 ? 0 : count);
    return std::string(from, to);
}

std::string String_Delete(const char* text, int32_t index, int32_t count) {
    // Deleting works in place on a private copy.
    std::string copy(text);
    // Rewriting the tail in standard form can shorten it but never lengthen it, so the copy's own
    // buffer is enough; the resize then drops the unused end.
    UTF8_DeleteChars(copy.data(), index, count);
    copy.resize(std::strlen(copy.c_str()));
    return copy;
}

bool String_Insert(const char* sub, const char* text, int32_t index, std::string* out) {
    // Clearing comes first, so neither sub nor text may point into *out.
    out->clear();
    const size_t sub_length = std::strlen(sub);
    const size_t text_length = std::strlen(text);
    if (sub_length + text_length > size_t(kRefStringMaxSize)) return false;
    const char* at = Utf8_Skip(text, (index < 1 ? 1 : index) - 1);
    out->reserve(sub_length + text_length);
    out->assign(text, at);
    out->append(sub, sub_length);
    out->append(at);
    return true;
}

int32_t String_Pos(const char* sub, const char* text) {
    // The -1 for "not found" becomes 0, and character index 0 becomes position 1.
    return Utf8_IndexOf(sub, text) + 1;
}

int32_t String_Count(const char* sub, const char* text) {
    int32_t count = 0;
    for (const char* p = text; *p != '\0';) {
        // "aa" in "aaa" matches at bytes 0 and 1 and counts 2. An empty sub compares zero
        // characters and so matches at p itself.
        const char* match = Utf8_Find(p, sub);
        if (!match) break;
        ++count;
        p = match + 1; // one byte on, not one character: callers rely on this count
    }
    return count;
}

bool String_Replace(const char* text, const char* sub, const char* replacement, bool all, std::string* out) {
    char* block = nullptr;
    Utf8_Replace(&block, text, sub, replacement, all);
    // An empty result still comes back as a block holding just a terminator, so null is distinct
    // from "".
    if (!block) {
        out->clear();
        return false;
    }
    *out = block;
    MemoryManager::Free(block);
    return true;
}

bool String_Repeat(const char* text, int32_t n, std::string* out) {
    out->clear();
    if (n < 1) return true;
    const int64_t length = static_cast<int64_t>(std::strlen(text));
    // The product is formed in 64 bits: 2^20 bytes repeated 2^12 times would wrap to 0 in 32 bits
    // and pass the test.
    if (length * n > kRefStringMaxSize) return false;
    out->reserve(static_cast<size_t>(length * n));
    for (int32_t i = 0; i < n; ++i)
        out->append(text, static_cast<size_t>(length));
    return true;
}

std::string String_Lower(const char* text) {
    return ChangeCase(text, false);
}
std::string String_Upper(const char* text) {
    return ChangeCase(text, true);
}

std::string String_Letters(const char* text) {
    return Filter(text, true, false);
}
std::string String_Digits(const char* text) {
    return Filter(text, false, true);
}
std::string String_LettersDigits(const char* text) {
    return Filter(text, true, true);
}

std::string String_Format(double x, int32_t total, int32_t decimals) {
    const int32_t t = total < 0 ? 0 : (total > kStringFormatMaxCount ? kStringFormatMaxCount : total);
    const int32_t d =
        decimals < 0 ? 0 : (decimals > kStringFormatMaxCount ? kStringFormatMaxCount : decimals);
    // For total 5 and decimals 2 the width is 5 + 2 + 1 = 8, so 3.14159 gives four spaces and
    // "3.14". A longer number widens the field instead of being cut.
    const int32_t width = t + d + (d > 0 ? 1 : 0);
    // The first call only measures; the second writes the same format, its terminator landing on
    // the one std::string already keeps after its characters.
    const int length = std::snprintf(nullptr, 0, "%*.*f", width, d, x);
    if (length <= 0) return std::string();
    std::string out(static_cast<size_t>(length), '\0');
    std::snprintf(out.data(), out.size() + 1, "%*.*f", width, d, x);
    return out;
}

std::string String_HashToNewline(const char* text) {
    TextBuffer buffer;
    bool after_backslash = false;
    for (const char* p = text; *p != '\0';) {
        const char* start = p;
        p = Utf8_Next(p);
        const bool hash = *start == '#' && p - start == 1;
        const char* piece = start;
        int32_t bytes = static_cast<int32_t>(p - start);
        // The backslash itself stays in the output, so "a#b\#c" becomes "a", CR LF, "b\#c". Only
        // the character directly before counts: after two backslashes a "#" is kept as well.
        if (hash && !after_backslash) {
            piece = "\r\n";
            bytes = 2;
        }
        char* w = TextBuffer_Reserve(&buffer, bytes);
        if (!w) break;
        std::memcpy(w, piece, static_cast<size_t>(bytes));
        TextBuffer_Commit(&buffer, bytes);
        after_backslash = *start == '\\' && p - start == 1;
    }
    // The text is copied out before the buffer's block is freed.
    std::string out(TextBuffer_Text(&buffer));
    TextBuffer_Free(&buffer);
    return out;
}
