// The sound manager's asynchronous events: a ds_map and an event subtype
// handed to the game through the Runner's list of asynchronous requests.
#pragma once

#include <cstdint>

// The "audio_system_status" System event of every start.
void Audio_PostSystemStatus();
// An "Audio Playback" event: a piece of a play queue has finished.
void Audio_PostQueueEvent(int32_t queue_id, int32_t buffer_id, bool shutdown);
