// The four engine entry points handed to a library's "RegisterCallbacks"
// function, in this order. Each uses the platform's C calling convention.
//   post:       (map id, event subtype) -> nothing; the map becomes async_load
//               for the Other event of that subtype and is destroyed after it
//   create map: (count, then count groups of key text, number, text or null)
//               -> new map id; a pair is a text when its text is given
//   add number: (map id, key, number) -> nothing
//   add text:   (map id, key, text) -> nothing
// A null key or an unknown map id adds nothing.
#pragma once

#include <cstdint>

extern "C" {
void zal_ExtensionPostEvent(int32_t map_id, int32_t subtype);
int32_t zal_ExtensionCreateMap(int32_t count, ...);
void zal_ExtensionMapAddReal(int32_t map_id, const char* key, double value);
void zal_ExtensionMapAddString(int32_t map_id, const char* key, const char* value);
}
