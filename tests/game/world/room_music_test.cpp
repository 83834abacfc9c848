// The room music on the built data file: the rooms' creation code chooses
// and starts a track on entry, and the camera's check every 15 steps keeps
// it going.
#include <gtest/gtest.h>

#include "tests/game/world/world_run.h"

namespace {

using namespace game_manifest;
using game_test::WorldRun;

class RoomMusic : public WorldRun {
  protected:
    double Bgm() { return Global(kVar_bgm).real(); }
    // Voices are numbered in the order they start: the number the next voice
    // gets tells how many voices started since.
    double NextVoice() {
        const double voice = Builtin("audio_play_sound", {SoundIndex("sndTalk"), 0, false}).real();
        Builtin("audio_stop_sound", {voice});
        return voice;
    }
};

TEST_F(RoomMusic, EachRoomChangeStopsOnlyWhatANewTrackReplaces) {
    const double snow = SoundIndex("bgmSnow"), pink = SoundIndex("bgmPink");
    ASSERT_GE(snow, 0);
    Goto(kRoom_rmSnow);
    EXPECT_EQ(Bgm(), snow);
    EXPECT_TRUE(Playing(snow));

    Goto(kRoom_rmPink);
    ClearActors();
    EXPECT_EQ(Bgm(), pink);
    EXPECT_FALSE(Playing(snow));
    EXPECT_TRUE(Playing(pink));

    // A restart of the room keeps its track running: not stopped, not
    // started again from the beginning.
    harness->StepFrames(20);
    const double voice = NextVoice();
    Builtin("room_restart", {});
    harness->StepFrames(1);
    ClearActors();
    EXPECT_EQ(Bgm(), pink);
    EXPECT_TRUE(Playing(pink));
    EXPECT_EQ(NextVoice(), voice + 1);

    // A room without a track of its own keeps the previous one.
    Goto(kRoom_rmTemplate);
    EXPECT_EQ(Bgm(), -1);
    EXPECT_TRUE(Playing(pink));
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(RoomMusic, TheFinalRoomPlaysItsTrackOnceAndOnlyWhileTheBossStands) {
    const double snow = SoundIndex("bgmSnow"), final_track = SoundIndex("bgmFinal");
    for (const bool beaten : {false, true}) {
        SCOPED_TRACE(beaten ? "final boss beaten" : "final boss standing");
        SetGlobal(kVar_finalboss, beaten);
        Goto(kRoom_rmSnow);
        ClearActors();
        ASSERT_TRUE(Playing(snow));
        Goto(kRoom_rmFinal);
        EXPECT_FALSE(Playing(snow));
        EXPECT_EQ(Bgm(), final_track);
        EXPECT_EQ(Playing(final_track), !beaten);
        Builtin("audio_stop_all", {});
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
}

// The camera's check restarts the final room's one-shot track within 15 of
// its steps once the track has ended.
TEST_F(RoomMusic, TheCameraStartsTheEndedFinalTrackAgainWithinFifteenSteps) {
    const double final_track = SoundIndex("bgmFinal");
    Goto(kRoom_rmFinal);
    // The final room's characters look for the heroine every step.
    ASSERT_NE(Make(kObject_oChar, 160, 152), nullptr);
    ASSERT_NE(Make(kObject_oCamera), nullptr);
    ASSERT_TRUE(Playing(final_track));
    const int frames_long = int(Builtin("audio_sound_length", {final_track}).real() * 60) + 2;
    int ended_at = -1;
    for (int frame = 0; frame < frames_long + 30 && ended_at < 0; ++frame) {
        harness->StepFrames(1);
        if (!Playing(final_track)) ended_at = frame;
    }
    ASSERT_GE(ended_at, 0) << "the track never ended";
    int silent = 0;
    while (!Playing(final_track) && silent < 20) {
        harness->StepFrames(1);
        ++silent;
    }
    EXPECT_LE(silent, 15);
    EXPECT_TRUE(Playing(final_track));
    EXPECT_TRUE(errors.empty()) << errors.front();
}

} // namespace
