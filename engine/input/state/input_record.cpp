#include "engine/input/state/input_record.h"

#include <cstdio>

#include "engine/core/subsystem_hooks/game_file_paths.h"

namespace {

FILE* s_file = nullptr;
bool s_recording = false;
bool s_playingBack = false;

template <typename T, size_t N> void Write(FILE* file, const T (&field)[N]) {
    std::fwrite(field, sizeof(T), N, file);
}
template <typename T> void Write(FILE* file, const T& field) {
    std::fwrite(&field, sizeof(T), 1, file);
}
template <typename T, size_t N> bool Read(FILE* file, T (&field)[N]) {
    return std::fread(field, sizeof(T), N, file) == N;
}
template <typename T> bool Read(FILE* file, T& field) {
    return std::fread(&field, sizeof(T), 1, file) == 1;
}

// The fields of one frame in file order; `io` is Write or Read over each.
template <typename State, typename Io> bool EachField(State& s, Io&& io) {
    return io(s.last_char) && io(s.keyboard_string) && io(s.last_key) && io(s.keyboard_key) &&
           io(s.key_held) && io(s.key_released) && io(s.key_pressed) && io(s.mouse_last_button) &&
           io(s.mouse_button) && io(s.mouse_held) && io(s.mouse_released) && io(s.mouse_pressed) &&
           io(s.wheel_up) && io(s.wheel_down) && io(s.cursor_screen_x) && io(s.cursor_screen_y) &&
           io(s.device0_x) && io(s.device0_y);
}

} // namespace

void InputRecord_Open(bool record, bool playback, const std::string& file_name) {
    InputRecord_Close();
    s_playingBack = playback;
    s_recording = record && !playback;
    if ((!s_recording && !s_playingBack) || file_name.empty()) return;
    // The name goes through the file sandbox like any file the game names:
    // a recording lands in the save area, a playback file is looked for
    // there first and then beside the game; a refused name opens nothing.
    std::string path;
    if (s_playingBack) {
        path = Runner_SaveFilePath(file_name);
        if (path.empty()) path = Runner_BundleFilePath(file_name);
    } else {
        path = Runner_SaveFileName(file_name);
    }
    if (path.empty()) return;
    s_file = std::fopen(path.c_str(), s_playingBack ? "rb" : "w+b");
    if (s_file != nullptr) std::setvbuf(s_file, nullptr, _IONBF, 0);
}

void InputRecord_Close() {
    if (s_file != nullptr) std::fclose(s_file);
    s_file = nullptr;
    s_recording = s_playingBack = false;
}

bool InputRecord_Recording() {
    return s_recording;
}
bool InputRecord_PlayingBack() {
    return s_playingBack;
}

void InputRecord_WriteFrame(const InputState& state) {
    if (s_file == nullptr || !s_recording) return;
    EachField(state, [](const auto& field) {
        Write(s_file, field);
        return true;
    });
    std::fflush(s_file);
}

bool InputRecord_ReadFrame(InputState& state) {
    if (s_file == nullptr || !s_playingBack) return false;
    // A frame cut short at the end of the file is not applied.
    InputState frame = state;
    if (!EachField(frame, [](auto& field) { return Read(s_file, field); })) return false;
    state = frame;
    return true;
}
