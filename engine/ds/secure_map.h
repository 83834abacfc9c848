// The secure form of a map: an 80-character machine tag, then the standard
// Base64 text of the map's JSON text followed by its zero byte. The content
// is not enciphered; the tag binds it to the machine that wrote it, so data
// written on one machine does not load on another.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

constexpr size_t kSecureMapTagLength = 80;

// The constants that derive the tag from the machine identifier: selector
// picks the character whose code gives the insertion position, and the
// position's parity picks the byte mixed into the inserted number. Data
// written with other values does not load.
struct SecureMapTagKey {
    int32_t selector;
    uint8_t xor_even;
    uint8_t xor_odd;
};
constexpr SecureMapTagKey kSecureMapTagKeyDefault = {7, 0x5A, 0xC3};
extern SecureMapTagKey g_SecureMapTagKey;

// The machine identifier: /etc/machine-id (else /var/lib/dbus/machine-id)
// without surrounding white space, or kSecureMapFallbackId when neither can
// be read. A replacement source can be installed (null restores the default).
constexpr const char* kSecureMapFallbackId = "00000000000000000000000000000000";
std::string SecureMap_MachineId();
void SecureMap_SetMachineIdSource(std::string (*source)());

// The tag of a given identifier, and of this machine.
std::string SecureMap_TagOf(std::string_view machine_id);
std::string SecureMap_MachineTag();
// True when data starts with this machine's tag.
bool SecureMap_TagMatches(std::string_view data);

// Secure form of a JSON text, and back: false when the tag is not this
// machine's or the payload is not Base64. The JSON text ends at the first
// zero byte of the payload.
std::string SecureMap_Encode(std::string_view json);
bool SecureMap_Decode(std::string_view data, std::string* json);

// The JSON writer and reader of maps belong to the file layer, which fills
// these in at start-up. to_json gives false when the id names no map;
// from_json makes a new map and returns its id, or -1 when the text does not
// parse.
struct SecureMapJsonHooks {
    bool (*to_json)(int32_t map_id, std::string* json) = nullptr;
    int32_t (*from_json)(const char* json) = nullptr;
};
extern SecureMapJsonHooks g_SecureMapJsonHooks;

// The secure form of the map with that id; a missing map is saved as "{ }".
std::string SecureMap_Save(int32_t map_id);
// A new map from secure data: its id, or -1 when the tag does not match, the
// payload is damaged or the JSON text does not parse.
int32_t SecureMap_Load(std::string_view data);
