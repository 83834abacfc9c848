/*
 * Fills a map from text entries of the form digit:key:value, separated by commas, with keys and
 * values written as hex byte pairs. Bit 0 of the digit marks a string key and bit 1 a string
 * value; otherwise the field is a number. Reading stops at the first malformed entry, and entries
 * added before it stay in the map.
 */
#include "engine/ds/ds_legacy_map_text.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "engine/ds/ds_map.h"

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    // Lower-case hex digits are refused, which fails the whole field.
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool EndsField(char c) {
    return c == '\0' || c == ',' || c == ':';
}

// The bytes of the field at text[*pos].
bool ReadFieldBytes(const char* text, size_t* pos, std::string* bytes, size_t max_bytes) {
    size_t p = *pos;
    bytes->clear();
    while (!EndsField(text[p])) {
        int hi = HexDigit(text[p]);
        if (hi < 0 || EndsField(text[p + 1])) return false;
        int lo = HexDigit(text[p + 1]);
        if (lo < 0 || bytes->size() >= max_bytes) return false;
        bytes->push_back(static_cast<char>(hi * 16 + lo));
        p += 2;
    }
    *pos = p;
    // The caller's position moves only on success.
    return true;
}

} // namespace

bool LegacyText_ReadNumber(const char* text, size_t* pos, double* out) {
    std::string bytes;
    if (!ReadFieldBytes(text, pos, &bytes, 8)) return false;
    uint64_t bits = 0;
    for (size_t i = 0; i < 8; ++i) {
        uint64_t byte = i < bytes.size() ? static_cast<uint8_t>(bytes[i]) : 0;
        // The first byte is the highest and missing trailing bytes are zero: "3FF8" becomes
        // 0x3FF8000000000000, which is 1.5.
        bits |= byte << (56 - 8 * i);
    }
    std::memcpy(out, &bits, sizeof bits);
    return true;
}

bool LegacyText_ReadString(const char* text, size_t* pos, RValue* out) {
    std::string bytes;
    if (!ReadFieldBytes(text, pos, &bytes, SIZE_MAX)) return false;
    RValue_SetString(out, bytes.c_str());
    return true;
}

namespace {

bool ReadField(const char* text, size_t* pos, bool is_string, RValue* out) {
    if (is_string) return LegacyText_ReadString(text, pos, out);
    double d = 0.0;
    if (!LegacyText_ReadNumber(text, pos, &d)) return false;
    RValue_SetReal(out, d);
    return true;
}

} // namespace

bool DsLegacyMapText_Read(const char* text, CDS_Map* map) {
    size_t pos = 0;
    RValue key, value;
    bool ok = true;
    while (ok && text[pos] != '\0') {
        int digit = text[pos] - '0';
        ok = digit >= 0 && digit <= 3 && text[pos + 1] == ':';
        if (!ok) break;
        pos += 2;
        // For "1:6869:3FF8" the digit 1 gives the string key "hi" and the number 1.5.
        ok = ReadField(text, &pos, (digit & 1) != 0, &key) && text[pos] == ':';
        if (!ok) break;
        ++pos;
        ok = ReadField(text, &pos, (digit & 2) != 0, &value) && text[pos] != ':';
        if (!ok) break;
        map->Add(key, value);
        // A comma after the last entry is accepted, since the loop then meets the end of the text.
        if (text[pos] == ',') ++pos;
    }
    RValue_Free(&key);
    RValue_Free(&value);
    return ok;
}
