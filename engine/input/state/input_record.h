// The "-record" and "-playback" file: one frame of the input state per step,
// no header, each field written and read by itself in a fixed order (little
// endian): last char, the keyboard string (1025 code points), last key,
// keyboard key, key held, released and pressed, per device the last button
// and the button, mouse held, released and pressed, wheel up and down, the
// cursor's screen position and device 0's position. The per-device window
// positions are not part of it. The file name goes through the file sandbox
// (recorded into the save area; played back from the save area, else the
// game's folder). Refused names and open and write errors are not reported:
// the run goes on without the file.
#pragma once

#include <cstddef>
#include <string>

#include "engine/input/state/input_state.h"

constexpr size_t kInputRecordFrameSize = 5086;

// Playback wins when both are asked for. A file still open is closed first.
void InputRecord_Open(bool record, bool playback, const std::string& file_name);
void InputRecord_Close();
bool InputRecord_Recording();
bool InputRecord_PlayingBack();

// Appends one frame and flushes the file.
void InputRecord_WriteFrame(const InputState& state);
// Reads the next frame into the state; false (the state untouched) without a
// file or at its end.
bool InputRecord_ReadFrame(InputState& state);
