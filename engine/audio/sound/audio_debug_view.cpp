/*
 * Draws two audio overlays: one row per mixer source, or the members of one sync group. The two
 * setters choose the view through diagnostics_flags, and the two draw functions put out text and
 * bars through the hooks in g_DebugHooks. The source view reads the mixer's records in place and
 * holds the mixer lock while drawing; the group view gathers its member facts under the group's
 * lock and draws them afterwards.
 */
#include "engine/audio/sound/audio_debug_view.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "engine/audio/mixer/mixer_api.h"
#include "engine/audio/mixer/mixer_constants.h"
#include "engine/audio/ogg/ogg_audio.h"
#include "engine/audio/sound/sound_manager.h"
#include "engine/runner/base/command_line.h"
#include "engine/runner/base/runner_hooks.h"

namespace {

constexpr float kLine = 14.0f;
constexpr uint32_t kSourceView = 0x10;
constexpr uint32_t kSyncGroupView = 0x20;
constexpr uint32_t kOutline = 0x0FF00000;
// Colours keep red in the lowest byte, as RowColour's red 0xFF0000FF shows, so this marker is
// blue.
constexpr uint32_t kMarker = 0xFFFF0000;
constexpr float kBoxWidth = 100.0f, kBoxStep = 105.0f;
// The sync group's buffer bars: dark enough for the white text over them.
constexpr uint32_t kBarColour = 0xFF604020;

float Width(const char* text) {
    return RunnerHook_Ask(g_DebugHooks.overlay_text_width, 0.0f, text);
}

// Does nothing when no text hook is set. The attribute has the compiler check the arguments
// against format, and output past 2047 characters is cut.
__attribute__((format(printf, 5, 6))) void Text(float x, float y, uint32_t outline, uint32_t colour,
                                                const char* format, ...) {
    if (g_DebugHooks.overlay_text_outlined == nullptr) return;
    char text[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    g_DebugHooks.overlay_text_outlined(x, y, outline, colour, text);
}

void Rect(float x, float y, float w, float h, uint32_t colour) {
    RunnerHook_Call(g_DebugHooks.overlay_rect, x, y, w, h, colour);
}

// Playing white, paused yellow, stopped red; 0 for a source not shown.
uint32_t RowColour(uint32_t state) {
    switch (state) {
    case 0x1012:
        return 0xFFFFFFFF;
    case 0x1013:
        return 0xFF00FFFF;
    case 0x1014:
        return 0xFF0000FF;
    default:
        return 0;
    }
}

// Must run under the mixer lock, since it follows the source's queue and reads buffer names in
// place. The last three arguments are text widths that space the columns.
void DrawRow(const MixerSource& source, float y, uint32_t colour, float c, float w5, float w8) {
    // Source ids count from 1 and voices from 0. A source whose voice is missing or inactive shows
    // buffer -1 and the name "none".
    const CAudioVoice* voice = Audio_VoiceAt(int32_t(source.id) - 1);
    const MixerBuffer* current = voice != nullptr && voice->active ? source.current_buffer : nullptr;
    const char* name = current != nullptr ? (current->name != nullptr ? current->name : "") : "none";
    Text(10.0f, y, kOutline, colour, "%d", int32_t(source.id));
    Text(c + 10.0f, y, kOutline, colour, "%d", current != nullptr ? int32_t(current->id) : -1);
    Text(2 * c + 10.0f, y, kOutline, colour, "%d", source.buffers_processed);
    Text(3 * c + 10.0f, y, kOutline, colour, "%d", source.buffers_queued);
    // Gain is shown as a fixed-point number with 65536 for 1.0, so 0.5 reads 32768.
    Text(4 * c + 10.0f, y, kOutline, colour, "%d", int32_t(source.current_gain * 65536.0f));
    const float name_x = 4 * c + 10.0f + w5;
    Text(name_x, y, kOutline, colour, "%-10s", name);
    Text(name_x + 2 * w8, y, kOutline, colour, "%08x", source.position_frames);
    float x = name_x + 3 * w8;
    for (const MixerBuffer* b = source.queue_head; b != nullptr; b = b->queue_next, x += kBoxStep) {
        Rect(x, y, kBoxWidth, kLine, colour);
        Text(x + 40.0f, y, 0, kMarker, "%d", int32_t(b->id));
        // The marker sits at the played share of the box: frame 2048 of 8192 lies 25 pixels in.
        // The length test keeps an empty buffer from dividing by zero.
        if (b == source.current_buffer && b->length > 0)
            Rect(x + float(source.position_frames) * kBoxWidth / float(b->length), y, 1.0f, kLine, kMarker);
    }
}

} // namespace

void Audio_SetDebug(bool on) {
    // The whole word is replaced, so turning on one view turns off the other and clears the
    // remaining bits.
    g_CommandLine.diagnostics_flags = on ? kSourceView : 0;
}

void Audio_SetSyncGroupDebug(int32_t group) {
    g_CommandLine.diagnostics_flags = group == -1 ? 0 : kSyncGroupView;
    Audio_Ogg().SetDebugGroup(group);
}

void Audio_DrawSourceDebug() {
    MixerContext* context = alcGetCurrentContext();
    if (context == nullptr) return;
    const float c = Width("MMM"), w5 = Width("MMMMM"), w8 = Width("MMMMMMMM");
    MutexGuard hold(context->lock);
    Text(10.0f, 100.0f, kOutline, 0xFFFFFFFF, "Audio Debug!");
    Text(10.0f, 100.0f + kLine, kOutline, 0xFFFFFFFF, "Active Sources");
    float y = 100.0f + 2 * kLine;
    for (const MixerSource* s = context->source_head; s != nullptr; s = s->next) {
        const uint32_t colour = RowColour(s->state);
        // Hidden sources do not advance y, so the list shows no gaps.
        if (colour == 0) continue;
        DrawRow(*s, y, colour, c, w5, w8);
        y += kLine;
    }
}

void Audio_DrawSyncGroupDebug() {
    COggAudio& ogg = Audio_Ogg();
    const int32_t id = ogg.DebugGroup();
    if (id == -1) return;
    OggSyncThread* group = ogg.SyncGroup(id);
    if (group == nullptr) {
        Text(10.0f, 100.0f, kOutline, 0xFFFFFFFF, "Audio Sync Count %d", ogg.SyncGroupCount());
        return;
    }
    Text(10.0f, 100.0f, kOutline, 0xFFFFFFFF, "Audio Sync Count %d Debug %d, %d channels, %d fails",
         ogg.SyncGroupCount(), id, group->MemberSlotsUsed(), group->RestartCount());
    // The group source's queue and play position (mixer lock only).
    int32_t queued = 0, state = 0;
    float offset = 0.0f;
    alGetSourcei(group->source, al::kBuffersQueued, &queued);
    alGetSourcei(group->source, al::kSourceState, &state);
    alGetSourcef(group->source, al::kSampleOffset, &offset);
    // PositionFrames takes the group lock itself, so it is called before that lock is held below.
    const int64_t position = group->PositionFrames();
    const bool started = RowColour(uint32_t(state)) != 0;

    // Member facts under the group's lock, drawn after it is let go.
    struct Member {
        // Points into the asset's file_name rather than holding a copy, so the asset must live
        // until the rows are drawn.
        const char* name;
        // Stays 0 unless the group source is playing, paused or stopped.
        int64_t samples;
        int32_t channels, rate;
        // The member's length in frames, as found when the group opened its stream; 0 while
        // unknown.
        int64_t length;
        bool audible;
    };
    std::vector<Member> members;
    {
        MutexGuard hold(group->lock);
        for (int32_t slot = 0; slot < group->MemberSlotsUsed(); ++slot) {
            const SOggChannel& m = *group->members[size_t(slot)];
            CAudioAsset* sound = m.current_sound != nullptr ? m.current_sound : m.requested_sound;
            if (sound != nullptr && sound->sample_rate == 0) OggAudio_ReadSoundInfo(sound);
            members.push_back({sound != nullptr ? sound->file_name.c_str() : "NULL",
                               started && sound != nullptr ? sound->total_samples : 0,
                               sound != nullptr ? sound->channels : 0,
                               sound != nullptr ? sound->sample_rate : 0, m.total_length,
                               sound != nullptr && sound->gain.load() > 0.01f});
        }
    }
    const int32_t channels = members.empty() || members[0].channels <= 0 ? 1 : members[0].channels;
    const float bars_y = 100.0f + 2 * kLine;
    for (int32_t i = 0; i < queued; ++i)
        Rect(10.0f + float(i) * kBoxStep, bars_y, kBoxWidth, kLine, kBarColour);
    // offset counts frames of 2 x channels bytes, and a box of 100 pixels stands for 16384 bytes:
    // 4096 mono frames are 8192 bytes and put the marker 50 pixels in.
    if (queued > 0) Rect(10.0f + offset * 200.0f * float(channels) / 16384.0f, bars_y, 1.0f, kLine, kMarker);
    Text(10.0f, bars_y, kOutline, 0xFFFFFFFF, "%d buffers queued", queued);
    float y = bars_y + kLine;
    for (size_t slot = 0; slot < members.size(); ++slot, y += kLine) {
        const Member& m = members[slot];
        // The group source's state colour, dimmed for a member that is not heard.
        const uint32_t colour = started ? (m.audible ? RowColour(uint32_t(state)) : 0xFF808080) : 0xFF0000FF;
        // The number in brackets is the group position wrapped to the member's length: 70000 in a
        // member of 30000 shows 10000. A length of 0 shows 0, as the remainder cannot be taken.
        Text(10.0f, y, kOutline, colour, "Channel %d : %s : %lld bytes %d channels %d hz synclen %lld (%lld)",
             int32_t(slot), m.name, static_cast<long long>(m.samples), m.channels, m.rate,
             static_cast<long long>(m.length),
             static_cast<long long>(m.length > 0 ? position % m.length : 0));
    }
}
