// What happened between two status requests: the event log (short texts
// tagged with a kind: 1 dialogs and messages, 2 room switches, restarts,
// loads and saves, 4 surfaces and textures) and the capture buffer of
// console output. Both are emptied when sent and keep their storage.
#pragma once

#include <cstddef>
#include <cstdint>

class DebugWriter;

constexpr int32_t kDebugEventLimit = 4096;
constexpr size_t kDebugEventTextSize = 512;
constexpr size_t kDebugOutputSize = 32768;

// Appends one event (at most 511 characters of formatted text); dropped
// once 4096 wait to be sent.
void Debug_LogEvent(uint16_t kind, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Appends console text while the capture is on; a text that would bring the
// buffer to 32767 bytes or more is dropped whole.
void Debug_AppendOutput(const char* text);
// Whether the consoles forward their lines here.
void Debug_SetOutputCapture(bool on);
bool Debug_OutputCapture();

int32_t Debug_EventCount();
// The event list (u16 count, per event u16 kind and its text) and the
// output text (one string; the empty string without a capture buffer), each
// emptied once written.
void Debug_WriteEvents(DebugWriter* out);
void Debug_WriteOutput(DebugWriter* out);
// The capture buffer's size once made, else 0.
size_t Debug_OutputCaptureSize();

// Frees both collections (a new run).
void Debug_ResetEvents();
