/*
 * Forwards calls made by extension libraries to the engine's asynchronous events and ds_map
 * services, with C linkage so that their addresses can be handed over as plain pointers.
 */
#include "engine/services/extensions/dll/dll_callbacks.h"

#include <cstdarg>
#include <vector>

#include "engine/ds/ds_fillers.h"
#include "engine/ds/ds_services.h"
#include "engine/runner/async/async_requests.h"

extern "C" {

void zal_ExtensionPostEvent(int32_t map_id, int32_t subtype) {
    Async_PostEvent(map_id, subtype);
}

int32_t zal_ExtensionCreateMap(int32_t count, ...) {
    std::vector<DsMapTriple> triples;
    va_list list;
    va_start(list, count);
    for (int32_t i = 0; i < count; ++i) {
        DsMapTriple t{};
        t.key = va_arg(list, const char*);
        t.number = va_arg(list, double);
        t.text = va_arg(list, const char*);
        // All three arguments of a group are read before the key is tested, so a group with a null
        // key is dropped without shifting the groups after it.
        if (t.key != nullptr) triples.push_back(t);
    }
    va_end(list);
    return DsMap_CreateFromPairs(int32_t(triples.size()), triples.data());
}

void zal_ExtensionMapAddReal(int32_t map_id, const char* key, double value) {
    if (key != nullptr) DsMap_AddRealById(map_id, key, value);
}

void zal_ExtensionMapAddString(int32_t map_id, const char* key, const char* value) {
    if (key != nullptr) DsMap_AddStringById(map_id, key, value != nullptr ? value : "");
}

} // extern "C"
