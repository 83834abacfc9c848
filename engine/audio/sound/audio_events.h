// The sound manager's asynchronous events: a ds_map and an event subtype
// handed to the game through the Runner's list of asynchronous requests.
#pragma once

// The "audio_system_status" System event of every start.
void Audio_PostSystemStatus();
