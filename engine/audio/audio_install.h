// Puts the audio subsystem behind the Runner's seams: the SOND, AUDO and AGRP
// chunk loaders (the legacy sound list's or the sound manager's, as the game
// data selects), the sound preparation of the start-up (output device, sound
// manager, preloaded legacy sounds), the frame's audio update, the game end's
// stop, the start's "audio_system_status" event, the shut-down, the sound
// library the resource builtins ask, and the audio and legacy sound builtin
// families.
//
// Under the test environment (ZR_TEST set) the output is the manual null
// device and the Ogg streaming passes run in the frame's audio update, so a
// run on a fake clock mixes and streams deterministically.
#pragma once

void Audio_Install();
