/*
 * Turns bytes and files into hexadecimal digests, and converts text to 16-bit units and to or from
 * Base64. A small streaming object chooses MD5 or SHA-1 at construction, takes bytes in pieces and
 * finishes when asked for its hex text. Bytes in memory go in as one piece, while a file goes in
 * by blocks and is never held whole.
 */
#include "engine/services/text_digests.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "engine/core/text/base64.h"
#include "engine/core/text/md5.h"
#include "engine/core/text/sha1.h"
#include "engine/ds/utf8.h"
#include "engine/io/sandbox/sandbox.h"
#include "engine/runner/builtins/base64_text.h"

namespace {

// Feeds bytes to one digest and formats its answer.
class Digest {
  public:
    explicit Digest(DigestKind kind) : m_kind(kind) {
        if (kind == DigestKind::kMd5)
            MD5_Init(&m_md5);
        else
            SHA1_Reset(&m_sha1);
    }
    void Feed(const void* bytes, size_t count) {
        if (m_kind == DigestKind::kMd5)
            MD5_Update(&m_md5, bytes, count);
        else
            SHA1_Input(&m_sha1, bytes, count);
    }
    // Finalises the context, so call it once, after the last Feed.
    std::string Hex() {
        // Room for the 40 digits of SHA-1 and a terminator. Each snprintf writes its own
        // terminator, which the next one overwrites.
        char text[41] = {};
        if (m_kind == DigestKind::kMd5) {
            MD5_Final(&m_md5);
            for (int i = 0; i < 16; ++i)
                std::snprintf(text + 2 * i, 3, "%02x", m_md5.digest[i]);
        } else {
            SHA1_Result(&m_sha1);
            for (int i = 0; i < 5; ++i)
                std::snprintf(text + 8 * i, 9, "%08x", m_sha1.hash[i]);
        }
        return text;
    }

  private:
    DigestKind m_kind;
    MD5Context m_md5{};
    SHA1Context m_sha1{};
};

} // namespace

std::string Text_Units16(const char* text) {
    std::string units;
    const char* cursor = text;
    while (*cursor != '\0') {
        const uint32_t code = Utf8_DecodeChar(&cursor);
        units.push_back(char(code & 0xFF));
        units.push_back(char((code >> 8) & 0xFF));
        // U+1F600 becomes the bytes 00 F6 01 00: its low and high halves, not a UTF-16 surrogate
        // pair.
        if (code >= 0x10000) {
            units.push_back(char((code >> 16) & 0xFF));
            units.push_back(char((code >> 24) & 0xFF));
        }
    }
    return units;
}

std::string Digest_Hex(DigestKind kind, std::string_view bytes) {
    Digest digest(kind);
    digest.Feed(bytes.data(), bytes.size());
    return digest.Hex();
}

std::string Digest_FileHex(DigestKind kind, const std::string& name) {
    std::string path;
    if (LoadSave_SaveFileExists(name))
        path = LoadSave_GetSaveFileName(name);
    else if (LoadSave_BundleFileExists(name))
        path = LoadSave_GetBundleFileName(name);
    if (path.empty()) return std::string();
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::string();
    Digest digest(kind);
    char piece[2048];
    // The last short read fails but still counts bytes, hence the gcount test: 5000 bytes arrive
    // as 2048, 2048 and 904. An empty file yields the digest of no bytes, not "".
    while (in.read(piece, sizeof piece) || in.gcount() > 0)
        digest.Feed(piece, size_t(in.gcount()));
    return digest.Hex();
}

std::string Text_Base64Encode(std::string_view bytes) {
    return Base64_Encode(bytes.data(), bytes.size());
}

std::string Text_Base64Decode(const char* text) {
    const size_t n = std::strlen(text);
    // Four characters decode to at most three bytes: 8 characters need 6 and get 10. The spare
    // zeros end the string built below.
    std::vector<uint8_t> block(3 * n / 4 + 4, 0);
    Base64_Decode(text, int32_t(block.size()), block.data(), true);
    return std::string(reinterpret_cast<const char*>(block.data()));
}
