/*
 * Builds a small ds_map for each sound manager event and hands it to Async_PostEvent with its
 * event subtype; the caller learns nothing back.
 */
#include "engine/audio/sound/audio_events.h"

#include "engine/ds/ds_services.h"
#include "engine/runner/async/async_requests.h"
#include "engine/runner/base/event_numbering.h"

void Audio_PostSystemStatus() {
    const int32_t map =
        DsMap_CreateFromPairs({{"event_type", 0, "audio_system_status"}, {"status", 0, "available"}});
    Async_PostEvent(map, ev_system_event);
}

void Audio_PostQueueEvent(int32_t queue_id, int32_t buffer_id, bool shutdown) {
    // The map holds doubles, which carry an int32_t id exactly; the flag becomes 1 or 0.
    const int32_t map = DsMap_CreateFromPairs({{"queue_id", double(queue_id), nullptr},
                                               {"buffer_id", double(buffer_id), nullptr},
                                               {"queue_shutdown", shutdown ? 1.0 : 0.0, nullptr}});
    Async_PostEvent(map, ev_audio_playback);
}
