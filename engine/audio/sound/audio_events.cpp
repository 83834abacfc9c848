#include "engine/audio/sound/audio_events.h"

#include "engine/ds/ds_services.h"
#include "engine/runner/base/event_numbering.h"

AudioEventHooks g_AudioEventHooks;

void Audio_PostEvent(int32_t map_id, int32_t subtype) {
    if (g_AudioEventHooks.post != nullptr) g_AudioEventHooks.post(map_id, subtype);
    else DsMap_Destroy(map_id);
}

void Audio_PostSystemStatus() {
    const int32_t map = DsMap_CreateFromPairs({{"event_type", 0, "audio_system_status"}, {"status", 0, "available"}});
    Audio_PostEvent(map, ev_system_event);
}
