/*
 * Turns a map into tagged Base64 text and back. SecureMap_Save gets the JSON text from the to_json
 * hook and encodes it; SecureMap_Load checks the tag, decodes the payload and hands the text to
 * from_json. The tag is derived again on every call, so the tag key and the identifier source must
 * be the same at saving and at loading. The hooks must be set first: without them a save holds an
 * empty object and a load gives -1.
 */
#include "engine/ds/secure_map.h"

#include <cstdio>
#include <fstream>
#include <vector>

#include "engine/core/text/base64.h"
#include "engine/core/text/sha1.h"

SecureMapTagKey g_SecureMapTagKey = kSecureMapTagKeyDefault;
SecureMapJsonHooks g_SecureMapJsonHooks;

namespace {

std::string (*g_MachineIdSource)() = nullptr;

std::string ReadIdFile(const char* path) {
    std::ifstream file(path);
    std::string id;
    // A missing file and an empty one both give an empty string, which makes SecureMap_MachineId
    // try the next path. Only the first line is read.
    if (!file || !std::getline(file, id)) return {};
    size_t first = id.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    size_t last = id.find_last_not_of(" \t\r\n");
    return id.substr(first, last - first + 1);
}

void HashWithZero(std::string_view text, uint32_t out[5]) {
    SHA1Context context;
    SHA1_Reset(&context);
    SHA1_Input(&context, text.data(), text.size());
    // The terminating zero is hashed along with the text. Leaving it out would change every tag,
    // and data already saved would no longer match.
    const uint8_t zero = 0;
    SHA1_Input(&context, &zero, 1);
    SHA1_Result(&context);
    for (int i = 0; i < 5; ++i)
        out[i] = context.hash[i];
}

} // namespace

std::string SecureMap_MachineId() {
    if (g_MachineIdSource != nullptr) return g_MachineIdSource();
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        std::string id = ReadIdFile(path);
        if (!id.empty()) return id;
    }
    return kSecureMapFallbackId;
}

void SecureMap_SetMachineIdSource(std::string (*source)()) {
    g_MachineIdSource = source;
}

std::string SecureMap_TagOf(std::string_view machine_id) {
    // The fallback also keeps length above zero, which the remainders below divide by.
    std::string id(machine_id.empty() ? std::string_view(kSecureMapFallbackId) : machine_id);
    const size_t length = id.size();
    const SecureMapTagKey& key = g_SecureMapTagKey;
    size_t selected = static_cast<uint32_t>(key.selector) % length;
    // With 32 characters and selector 7, an 'a' (97) at index 7 gives p = 97 % 32 = 1. That is
    // odd, so a 'b' (0x62) at index 1 is mixed with 0xC3 into 161, and "161" is inserted before
    // it.
    size_t p = static_cast<uint8_t>(id[selected]) % length;
    int n = static_cast<uint8_t>(id[p]) ^ ((p % 2 == 0) ? key.xor_even : key.xor_odd);
    char digits[16];
    std::snprintf(digits, sizeof digits, "%03d", n);
    std::string inserted = id.substr(0, p) + digits + id.substr(p);
    uint32_t a[5], b[5];
    HashWithZero(inserted, a);
    HashWithZero(digits, b);
    std::string tag;
    char word[9];
    // The two hashes alternate word by word, 8 hex digits each: 5 * 16 = 80 characters, which must
    // equal kSecureMapTagLength.
    for (int i = 0; i < 5; ++i) {
        std::snprintf(word, sizeof word, "%08x", a[i]);
        tag += word;
        std::snprintf(word, sizeof word, "%08x", b[i]);
        tag += word;
    }
    return tag;
}

std::string SecureMap_MachineTag() {
    return SecureMap_TagOf(SecureMap_MachineId());
}

bool SecureMap_TagMatches(std::string_view data) {
    return data.size() >= kSecureMapTagLength &&
           data.substr(0, kSecureMapTagLength) == SecureMap_MachineTag();
}

std::string SecureMap_Encode(std::string_view json) {
    std::string payload(json);
    // The copy guarantees a zero byte after the text, which a string_view does not. The + 1
    // encodes that byte too, and SecureMap_Decode stops at it.
    return SecureMap_MachineTag() + Base64_Encode(payload.c_str(), payload.size() + 1);
}

bool SecureMap_Decode(std::string_view data, std::string* json) {
    // A match also proves that data holds at least 80 characters, so the substr below cannot
    // throw.
    if (!SecureMap_TagMatches(data)) return false;
    // The payload is text: it ends at the first zero byte, so the unused end
    // of a buffer that grew past the write is not part of it.
    std::string_view payload = data.substr(kSecureMapTagLength);
    payload = payload.substr(0, payload.find('\0'));
    // A payload is Base64 to its padding or its end: a character outside the
    // alphabet before that is damage.
    size_t read = 0;
    const std::vector<uint8_t> bytes = Base64_Decode(payload, &read);
    if (read < payload.size() && payload[read] != '=') return false;
    size_t end = 0;
    while (end < bytes.size() && bytes[end] != 0)
        ++end;
    // Written only once every check has passed, so a failed decode leaves *json as it was.
    json->assign(reinterpret_cast<const char*>(bytes.data()), end);
    return true;
}

std::string SecureMap_Save(int32_t map_id) {
    std::string json;
    if (g_SecureMapJsonHooks.to_json == nullptr || !g_SecureMapJsonHooks.to_json(map_id, &json)) json = "{ }";
    return SecureMap_Encode(json);
}

int32_t SecureMap_Load(std::string_view data) {
    std::string json;
    if (!SecureMap_Decode(data, &json) || g_SecureMapJsonHooks.from_json == nullptr) return -1;
    return g_SecureMapJsonHooks.from_json(json.c_str());
}
