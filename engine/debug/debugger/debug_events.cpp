/*
 * Gathers events and console text in file-wide storage until they are written to a reply, which
 * empties them. The capture switch is only kept here: Debug_AppendOutput does not test it, so
 * callers have to ask Debug_OutputCapture first. Debug_ResetEvents gives the storage back and
 * turns the capture off.
 */
#include "engine/debug/debugger/debug_events.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/debug/debugger/debug_wire.h"

namespace {

struct LoggedEvent {
    uint16_t kind;
    std::string text;
};

std::vector<LoggedEvent> s_events;
std::unique_ptr<char[]> s_output; // made on first use
size_t s_outputLength = 0;
bool s_capture = false;

} // namespace

void Debug_LogEvent(uint16_t kind, const char* format, ...) {
    if (s_events.size() >= size_t(kDebugEventLimit)) return;
    char text[kDebugEventTextSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (s_events.capacity() == 0) s_events.reserve(64);
    s_events.push_back({kind, text});
}

void Debug_AppendOutput(const char* text) {
    if (text == nullptr) return;
    if (!s_output) {
        s_output = std::make_unique<char[]>(kDebugOutputSize);
        s_output[0] = '\0';
        s_outputLength = 0;
    }
    const size_t length = std::strlen(text);
    // With 32760 bytes held, a text of 6 bytes fits and one of 7 is dropped; a shorter one may
    // still be taken afterwards.
    if (s_outputLength + length >= kDebugOutputSize - 1) return;
    // Copies the terminator too, so the buffer is a complete string after each append.
    std::memcpy(s_output.get() + s_outputLength, text, length + 1);
    s_outputLength += length;
}

void Debug_SetOutputCapture(bool on) {
    s_capture = on;
}
bool Debug_OutputCapture() {
    return s_capture;
}

int32_t Debug_EventCount() {
    return int32_t(s_events.size());
}

void Debug_WriteEvents(DebugWriter* out) {
    // The limit of 4096 events keeps the count within 16 bits.
    out->U16(uint16_t(s_events.size()));
    for (const LoggedEvent& e : s_events) {
        out->U16(e.kind);
        out->String(e.text);
    }
    s_events.clear();
}

void Debug_WriteOutput(DebugWriter* out) {
    if (!s_output) {
        out->String("");
        return;
    }
    out->String(s_output.get());
    s_outputLength = 0;
    s_output[0] = '\0';
}

size_t Debug_OutputCaptureSize() {
    return s_output ? kDebugOutputSize : 0;
}

void Debug_ResetEvents() {
    s_events.clear();
    // Needed because clear alone keeps the vector's capacity.
    s_events.shrink_to_fit();
    s_output.reset();
    s_outputLength = 0;
    s_capture = false;
}
