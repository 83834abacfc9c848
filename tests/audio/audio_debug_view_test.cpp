// The audio debug views over frames of a running game: the source view with
// playing, paused and stopped sources (a stopped one whose voice was freed
// shows no buffer), the sync-group view, and the builtins that switch them
// by replacing the overlay's flag word.
#include "engine/audio/sound/sound_manager.h"
#include "engine/debug/overlay/debug_overlay.h"
#include "engine/gfx/textures/texture_pixels.h"
#include "engine/runner/base/command_line.h"
#include "tests/audio/support/sound_game.h"
#include "tests/support/golden_image.h"

namespace sound_game {
namespace {

using AudioDebugView = SoundGameTest;

// The rows of the views: below y 96, across the window.
constexpr int32_t kTop = 96, kWidth = 640, kHeight = 96;

std::vector<uint8_t> ViewArea() {
    return GR_Screen_ReadPixels(0, kTop, kWidth, kHeight);
}

TEST_F(AudioDebugView, TheSourceViewListsSourcesThatHavePlayed) {
    ASSERT_TRUE(Start());
    g_CommandLine.diagnostics_flags = kOverlayTimingBar;
    const double tone = Number("audio_play_sound", {N(kTone), N(1), N(1)});
    const double stream = Number("audio_play_sound", {N(kStream), N(1), N(1)});
    const double paused = Number("audio_play_sound", {N(kSweep), N(1), N(1)});
    const double stopped = Number("audio_play_sound", {N(kDecoded), N(1), N(0)});
    ASSERT_GE(stopped, kVoiceBase);
    Step(3);
    Number("audio_pause_sound", {N(paused)});
    Number("audio_stop_sound", {N(stopped)});
    Step(3);
    EXPECT_EQ(Number("audio_is_playing", {N(stopped)}), 0);
    EXPECT_EQ(Number("audio_is_playing", {N(tone)}), 1);
    EXPECT_EQ(Number("audio_is_playing", {N(stream)}), 1);

    Number("audio_debug", {N(1)});
    EXPECT_EQ(g_CommandLine.diagnostics_flags, kOverlayAudio) << "the frame-rate line goes off";
    Step();
    EXPECT_TRUE(MatchesGolden("tests/audio/golden/audio_debug_sources.png", ViewArea(), kWidth, kHeight));

    // Off: the room's background alone.
    Number("audio_debug", {N(0)});
    EXPECT_EQ(g_CommandLine.diagnostics_flags, 0u);
    Step();
    const std::vector<uint8_t> cleared = ViewArea();
    for (size_t i = 0; i < cleared.size(); ++i)
        ASSERT_EQ(cleared[i], cleared[i % 4]) << i / 4;
}

TEST_F(AudioDebugView, TheSyncGroupViewShowsTheChosenGroup) {
    ASSERT_TRUE(Start());
    const double group = Number("audio_create_sync_group", {N(1)});
    Number("audio_play_in_sync_group", {N(group), N(kSweep), N(0), N(0)});
    Number("audio_play_in_sync_group", {N(group), N(kStream), N(0), N(0)});
    Number("audio_start_sync_group", {N(group)});
    Step(4);
    Number("audio_sync_group_debug", {N(group)});
    EXPECT_EQ(g_CommandLine.diagnostics_flags, kOverlayAudioSyncGroup);
    Step();
    EXPECT_TRUE(MatchesGolden("tests/audio/golden/audio_debug_sync_group.png", ViewArea(), kWidth, kHeight));

    // A group that does not exist shows the count alone; -1 turns the view off.
    Number("audio_sync_group_debug", {N(group + 5)});
    Step();
    Number("audio_sync_group_debug", {N(-1)});
    EXPECT_EQ(g_CommandLine.diagnostics_flags, 0u);
    Step();
}

} // namespace
} // namespace sound_game
