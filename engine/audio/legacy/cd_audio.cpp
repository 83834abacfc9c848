/*
 * Turns each CD call into a few media-control command strings and reads the answer from the reply
 * text. The disc state is not kept here but asked for anew on each call. The time format is a
 * setting of the opened device and decides how every position or length is read, so functions set
 * the one they need before the command that depends on it. Those that switch to milliseconds go
 * back to tmsf at the end.
 */
#include "engine/audio/legacy/cd_audio.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/audio/media_commands.h"

namespace {

constexpr size_t kReplyBytes = 20;
constexpr size_t kCommandReplyBytes = 256;

// Sends the command; the reply text (empty when the system wrote none).
std::string Send(const char* command) {
    // Zeroed, so a command that writes no reply yields an empty string.
    char reply[kReplyBytes] = {};
    platform::Media_SendString(command, reply, sizeof reply);
    return reply;
}

// The format must hold exactly one %d.
void Sendf(const char* format, int32_t value) {
    char command[256];
    std::snprintf(command, sizeof command, format, int(value));
    Send(command);
}

int32_t Number(const std::string& reply) {
    return int32_t(std::atoi(reply.c_str()));
}

// Two characters of the reply from `at`, as a number; 0 when the reply is not
// longer than at + 1 characters.
int32_t TwoAt(const std::string& reply, size_t at) {
    if (reply.size() <= at + 1) return 0;
    return Number(reply.substr(at, 2));
}

// The mode reply of a disc that is present, else empty.
std::string Mode() {
    Send("open cdaudio");
    return CD_Present() ? Send("status cdaudio mode") : std::string();
}

// "status cdaudio position" in the tmsf format, empty without a disc.
std::string TmsfPosition() {
    Send("open cdaudio");
    Send("set cdaudio time format tmsf wait");
    return CD_Present() ? Send("status cdaudio position") : std::string();
}

} // namespace

void CD_Init() {
    Send("close cdaudio");
    Send("open cdaudio");
}

bool CD_Present() {
    Send("open cdaudio");
    // Any other reply, an empty one included, counts as no disc.
    return Send("status cdaudio media present") == "true";
}

int32_t CD_Number() {
    Send("open cdaudio");
    return CD_Present() ? Number(Send("status cdaudio number of tracks")) : 0;
}

bool CD_Playing() {
    return Mode() == "playing";
}

bool CD_Paused() {
    const std::string mode = Mode();
    return mode == "paused" || mode == "stopped";
}

int32_t CD_Length() {
    Send("open cdaudio");
    Send("set cdaudio time format ms wait");
    const int32_t length = CD_Present() ? Number(Send("status cdaudio length wait")) : 0;
    // Runs without a disc too, since the format was already switched above.
    Send("set cdaudio time format tmsf wait");
    return length;
}

int32_t CD_TrackLength(int32_t track) {
    Send("open cdaudio");
    if (track < 1) return 0;
    Send("open cdaudio");
    // CD_Number is 0 without a disc, so every track is turned away here.
    if (track > CD_Number()) return 0;
    Send("set cdaudio time format milliseconds wait");
    int32_t length = 0;
    if (CD_Present()) {
        char command[64];
        std::snprintf(command, sizeof command, "status cdaudio length track %d", int(track));
        length = Number(Send(command));
    }
    Send("set cdaudio time format tmsf wait");
    return length;
}

int32_t CD_Position() {
    Send("open cdaudio");
    Send("set cdaudio time format milliseconds wait");
    const int32_t position = CD_Present() ? Number(Send("status cdaudio position")) : 0;
    Send("set cdaudio time format tmsf wait");
    return position;
}

int32_t CD_Track() {
    // The reply starts with a two-digit track, so "02:03:15:00" gives 2; an empty reply gives 0.
    return Number(TmsfPosition().substr(0, 2));
}

int32_t CD_TrackPosition() {
    const std::string reply = TmsfPosition();
    // For "02:03:15:00" the seconds at 6 are 15 and the minutes at 3 are 3, giving 195000; the
    // frames at the end are ignored.
    return (TwoAt(reply, 6) + TwoAt(reply, 3) * 60) * 1000;
}

void CD_Play(int32_t first, int32_t last) {
    if (!CD_Present()) return;
    Send("set cdaudio time format tmsf wait");
    if (last < first) return;
    const int32_t start = std::max(first, 1);
    char command[64];
    // In tmsf a bare number is the start of that track, so playing 2 to 4 of 10 sends "from 2 to
    // 5" and stops where 5 begins. The last track has no successor to stop at, so "to" is left out
    // and the disc plays to its end.
    if (last < CD_Number())
        std::snprintf(command, sizeof command, "play cdaudio from %d to %d", int(start), int(last + 1));
    else
        std::snprintf(command, sizeof command, "play cdaudio from %d", int(start));
    Send(command);
}

void CD_Stop() {
    if (CD_Present()) Send("stop cdaudio");
}

void CD_Pause() {
    if (CD_Present()) Send("pause cdaudio");
}

void CD_Resume() {
    // Play without "from" goes on from the current position.
    if (CD_Present()) Send("play cdaudio");
}

void CD_SetPosition(int32_t ms) {
    if (!CD_Present()) return;
    Send("set cdaudio time format milliseconds wait");
    // A playing disc carries on from the new place; otherwise the command only seeks, so nothing
    // starts to sound. CD_Playing sends no time format command, so ms is still read as
    // milliseconds.
    Sendf(CD_Playing() ? "play cdaudio from %d" : "seek cdaudio to %d", ms);
    Send("set cdaudio time format tmsf");
}

void CD_SetTrackPosition(int32_t ms) {
    if (!CD_Present()) return;
    const int32_t track = CD_Track();
    // 0 means the position reply held no track number, so there is nothing to build a position
    // from.
    if (track <= 0) return;
    char position[64];
    // For track 3 and 125500 ms this is "3:2:5"; the part below a second is dropped.
    std::snprintf(position, sizeof position, "%d:%d:%d", int(track), int(ms / 60000), int(ms % 60000 / 1000));
    Send("set cdaudio time format tmsf wait");
    const std::string command =
        std::string(CD_Playing() ? "play cdaudio from " : "seek cdaudio to ") + position;
    Send(command.c_str());
    Send("set cdaudio time format tmsf");
}

void CD_OpenDoor() {
    Send("open cdaudio");
    Send("set cdaudio door open");
}

void CD_CloseDoor() {
    Send("open cdaudio");
    Send("set cdaudio door closed");
}

std::string MCI_Command(const std::string& command) {
    // Has its own larger area, because Send leaves room for only 20 bytes.
    char reply[kCommandReplyBytes] = {};
    platform::Media_SendString(command.c_str(), reply, sizeof reply);
    return reply;
}
