// How the sound manager hands asynchronous results to the game: a ds_map and
// an event subtype, posted to the list of asynchronous requests that the
// step's asynchronous pass walks. The owner of that list fills the hook; while
// it is unset a posted map has no reader and is destroyed at once.
#pragma once

#include <cstdint>

struct AudioEventHooks {
    void (*post)(int32_t map_id, int32_t subtype) = nullptr;
};
extern AudioEventHooks g_AudioEventHooks;

void Audio_PostEvent(int32_t map_id, int32_t subtype);
// The "audio_system_status" System event of every start.
void Audio_PostSystemStatus();
