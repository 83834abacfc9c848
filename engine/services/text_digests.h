// Digests of texts and files as lower-case hexadecimal text, and the Base64
// form of a text, over the core's MD5, SHA-1 and Base64 codecs.
#pragma once

#include <string>
#include <string_view>

enum class DigestKind { kMd5, kSha1 };

// The text's 16-bit form: each code point below 65536 as one unit, a larger
// one as two units (its low 16 bits, then its high 16 bits), every unit as
// two bytes, low byte first; no terminating unit.
std::string Text_Units16(const char* text);

// 32 (MD5) or 40 (SHA-1) lower-case hexadecimal characters.
std::string Digest_Hex(DigestKind kind, std::string_view bytes);
// The digest of the named file: the save area's copy when there is one, else
// the bundle's; "" when it is in neither or cannot be read.
std::string Digest_FileHex(DigestKind kind, const std::string& name);

std::string Text_Base64Encode(std::string_view bytes);
// The bytes the Base64 text decodes to (stopping at the first "=" or
// character outside the alphabet), up to the first zero byte.
std::string Text_Base64Decode(const char* text);
