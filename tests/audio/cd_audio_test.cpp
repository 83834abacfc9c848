// The CD builtins and MCI_command through the engine's own wiring: on this
// machine's drive (none: every query answers as with no disc), and on a
// scripted disc put in place of the system's command interpreter, which
// records the command strings the builtins send.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/audio/media_commands.h"
#include "tests/audio/support/sound_game.h"

namespace sound_game {
namespace {

// A disc of 12 tracks whose replies the test sets; every command is kept.
struct ScriptedDisc {
    bool present = true;
    std::string mode = "playing";
    std::string position = "04:12:35:10";
    std::vector<std::string> sent;
};
ScriptedDisc* g_Disc = nullptr;

uint32_t Scripted(const char* command, char* reply, size_t size) {
    const std::string c = command;
    g_Disc->sent.push_back(c);
    std::string text;
    if (c == "status cdaudio media present") text = g_Disc->present ? "true" : "false";
    else if (c == "status cdaudio number of tracks") text = "12";
    else if (c == "status cdaudio mode") text = g_Disc->mode;
    else if (c == "status cdaudio position") text = g_Disc->position;
    else if (c == "status cdaudio length wait") text = "3600000";
    else if (c.rfind("status cdaudio length track ", 0) == 0) text = c.substr(28) + "000";
    else if (c == "status cdaudio long") text = std::string(300, 'y');
    std::snprintf(reply, size, "%s", text.c_str());
    return platform::kMediaErrorNone;
}

class CdAudio : public SoundGameTest {
  protected:
    // Puts the scripted disc in place of the system's interpreter while the
    // test runs.
    struct DiscGuard {
        ScriptedDisc disc;
        platform::MediaCommandSender previous;
        DiscGuard() : previous(platform::Media_SetSender(Scripted)) { g_Disc = &disc; }
        ~DiscGuard() {
            platform::Media_SetSender(previous);
            g_Disc = nullptr;
        }
    };
    static std::string Reply(const char* command) {
        RValue v = Call("MCI_command", {test_support::Str(command)});
        std::string text = v.Kind() == VALUE_STRING ? RValue_GetRefString(&v) : "(not a string)";
        RValue_Free(&v);
        return text;
    }
    // The commands sent after the last one equal to `mark`.
    static std::vector<std::string> After(const std::vector<std::string>& sent, const std::string& mark) {
        auto at = std::find(sent.rbegin(), sent.rend(), mark);
        return std::vector<std::string>(at.base(), sent.end());
    }
};

TEST_F(CdAudio, WithoutADriveEveryQueryAnswersNoDisc) {
    if (std::filesystem::exists("/dev/cdrom")) GTEST_SKIP() << "this machine has a CD drive";
    ASSERT_TRUE(Start());
    Number("cd_init");
    for (const char* query : {"cd_present", "cd_number", "cd_playing", "cd_paused", "cd_length", "cd_position",
                              "cd_track", "cd_track_position"})
        EXPECT_EQ(Number(query), 0) << query;
    EXPECT_EQ(Number("cd_track_length", {N(1)}), 0);
    for (const char* control : {"cd_stop", "cd_pause", "cd_resume", "cd_open_door", "cd_close_door"}) Call(control);
    Call("cd_play", {N(1), N(3)});
    Call("cd_set_position", {N(1000)});
    EXPECT_EQ(Reply("status cdaudio media present"), "");
    EXPECT_EQ(Reply("open waveaudio"), "");
    EXPECT_EQ(Reply(""), "");
}

TEST_F(CdAudio, ControlsSendTheCommandsOfTheirArguments) {
    ASSERT_TRUE(Start());
    DiscGuard guard;
    std::vector<std::string>& sent = guard.disc.sent;
    const std::string tmsf = "set cdaudio time format tmsf wait";
    struct Case {
        double first, last;
        std::vector<std::string> after;
    } plays[] = {
        {3, 2, {}},
        {0, 99, {"open cdaudio", "open cdaudio", "status cdaudio media present", "status cdaudio number of tracks",
                 "play cdaudio from 1"}},
        {2, 5, {"open cdaudio", "open cdaudio", "status cdaudio media present", "status cdaudio number of tracks",
                "play cdaudio from 2 to 6"}},
        {12, 12, {"open cdaudio", "open cdaudio", "status cdaudio media present", "status cdaudio number of tracks",
                  "play cdaudio from 12"}},
    };
    for (const Case& c : plays) {
        sent.clear();
        Call("cd_play", {N(c.first), N(c.last)});
        EXPECT_EQ(After(sent, tmsf), c.after) << "cd_play(" << c.first << ", " << c.last << ")";
    }

    // 125.5 s into track 4 while it plays; 2:05 while paused seeks instead.
    sent.clear();
    Call("cd_set_track_position", {N(125500)});
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[sent.size() - 2], "play cdaudio from 4:2:5");
    EXPECT_EQ(sent.back(), "set cdaudio time format tmsf");
    guard.disc.mode = "paused";
    Call("cd_set_position", {N(65000)});
    EXPECT_EQ(sent[sent.size() - 2], "seek cdaudio to 65000");

    guard.disc.present = false;
    sent.clear();
    for (const char* control : {"cd_stop", "cd_pause", "cd_resume"}) Call(control);
    Call("cd_play", {N(1), N(2)});
    for (const std::string& c : sent)
        EXPECT_TRUE(c == "open cdaudio" || c == "status cdaudio media present") << c << ": sent without a disc";
}

TEST_F(CdAudio, QueriesReadTheirReplies) {
    ASSERT_TRUE(Start());
    DiscGuard guard;
    EXPECT_EQ(Number("cd_present"), 1);
    EXPECT_EQ(Number("cd_number"), 12);
    EXPECT_EQ(Number("cd_track"), 4);
    EXPECT_EQ(Number("cd_track_position"), 755000) << "04:12:35:10: 12 minutes 35 seconds";
    EXPECT_EQ(Number("cd_length"), 3600000);
    EXPECT_EQ(Number("cd_track_length", {N(7)}), 7000);
    EXPECT_EQ(Number("cd_track_length", {N(13)}), 0) << "past the last track";
    EXPECT_EQ(Number("cd_track_length", {N(0)}), 0);
    EXPECT_EQ(guard.disc.sent.back(), "open cdaudio") << "a track below 1 asks nothing more";
    EXPECT_EQ(Number("cd_playing"), 1);
    guard.disc.mode = "stopped";
    EXPECT_EQ(Number("cd_paused"), 1);
    EXPECT_EQ(Number("cd_playing"), 0);
    guard.disc.position = "4";
    EXPECT_EQ(Number("cd_track_position"), 0) << "a reply too short for minutes and seconds";

    EXPECT_EQ(Reply("status cdaudio mode"), "stopped");
    EXPECT_EQ(Reply("status cdaudio long").size(), 255u);
    EXPECT_EQ(guard.disc.sent.back(), "status cdaudio long");
}

} // namespace
} // namespace sound_game
