// The CD builtins and MCI_command through the engine's own wiring: on this
// machine's drive (none: every query answers as with no disc), and on a
// scripted disc put in place of the system's command interpreter, which
// records the command strings the builtins send.
#include <linux/cdrom.h>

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
    // Answers the media query; while false, the controls must send nothing beyond that query.
    bool present = true;
    std::string mode = "playing";
    // Track, minute, second and frame, the form a position has in the tmsf time format.
    std::string position = "04:12:35:10";
    // In the order of arrival, since the tests look at the last commands and at what follows a
    // given one.
    std::vector<std::string> sent;
};
// The sender is a plain function and carries no state, so Scripted finds its disc here. It is set
// only while a DiscGuard lives.
ScriptedDisc* g_Disc = nullptr;

// Compares whole command strings, except for a track length, where the number after the
// 28-character prefix gets "000" appended: track 7 answers "7000". An unknown command gets an
// empty reply and still succeeds, so controls such as play need no entry here.
uint32_t Scripted(const char* command, char* reply, size_t size) {
    const std::string c = command;
    g_Disc->sent.push_back(c);
    std::string text;
    if (c == "status cdaudio media present")
        text = g_Disc->present ? "true" : "false";
    else if (c == "status cdaudio number of tracks")
        text = "12";
    else if (c == "status cdaudio mode")
        text = g_Disc->mode;
    else if (c == "status cdaudio position")
        text = g_Disc->position;
    else if (c == "status cdaudio length wait")
        text = "3600000";
    else if (c.rfind("status cdaudio length track ", 0) == 0)
        text = c.substr(28) + "000";
    else if (c == "status cdaudio long")
        text = std::string(300, 'y');
    // Cuts the text to the caller's size, terminator included; the 300-character reply relies on
    // this.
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
        // Media_SetSender returns the sender it replaces, which is kept for the destructor.
        DiscGuard() : previous(platform::Media_SetSender(Scripted)) { g_Disc = &disc; }
        // The sender goes back before g_Disc is cleared, so Scripted is no longer installed when
        // the pointer becomes null.
        ~DiscGuard() {
            platform::Media_SetSender(previous);
            g_Disc = nullptr;
        }
    };
    // Copies the text out before the value is freed. The marker text keeps a result of another
    // type apart from an empty reply.
    static std::string Reply(const char* command) {
        RValue v = Call("MCI_command", {test_support::Str(command)});
        std::string text = v.Kind() == VALUE_STRING ? RValue_GetRefString(&v) : "(not a string)";
        RValue_Free(&v);
        return text;
    }
    // The commands sent after the last one equal to `mark`.
    static std::vector<std::string> After(const std::vector<std::string>& sent, const std::string& mark) {
        // Searching backwards finds the last match, and base() of a reverse iterator points just
        // past it, so the mark itself is left out. If the mark was never sent, the whole list
        // comes back.
        auto at = std::find(sent.rbegin(), sent.rend(), mark);
        return std::vector<std::string>(at.base(), sent.end());
    }
};

TEST_F(CdAudio, WithoutADriveEveryQueryAnswersNoDisc) {
    // With a real drive the answers would depend on the disc in it.
    if (std::filesystem::exists("/dev/cdrom")) GTEST_SKIP() << "this machine has a CD drive";
    ASSERT_TRUE(Start());
    Number("cd_init");
    for (const char* query : {"cd_present", "cd_number", "cd_playing", "cd_paused", "cd_length",
                              "cd_position", "cd_track", "cd_track_position"})
        EXPECT_EQ(Number(query), 0) << query;
    EXPECT_EQ(Number("cd_track_length", {N(1)}), 0);
    // These return nothing to compare; the test only requires that they come back without a drive.
    for (const char* control : {"cd_stop", "cd_pause", "cd_resume", "cd_open_door", "cd_close_door"})
        Call(control);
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
    // cd_play's commands are compared from after this one on, so what it sends earlier does not
    // matter here.
    const std::string tmsf = "set cdaudio time format tmsf wait";
    // A last track below the first plays nothing. Track 0 becomes 1, and a last track at or past
    // the 12th leaves out "to", so the disc plays to its end. Otherwise "to" names the track after
    // the last one: 2 to 5 is sent as "from 2 to 6".
    struct Case {
        double first, last;
        std::vector<std::string> after;
    } plays[] = {
        {3, 2, {}},
        {0,
         99,
         {"open cdaudio", "open cdaudio", "status cdaudio media present", "status cdaudio number of tracks",
          "play cdaudio from 1"}},
        {2,
         5,
         {"open cdaudio", "open cdaudio", "status cdaudio media present", "status cdaudio number of tracks",
          "play cdaudio from 2 to 6"}},
        {12,
         12,
         {"open cdaudio", "open cdaudio", "status cdaudio media present", "status cdaudio number of tracks",
          "play cdaudio from 12"}},
    };
    for (const Case& c : plays) {
        // Without this, a mark from the previous case could be found when the current call sends
        // none.
        sent.clear();
        Call("cd_play", {N(c.first), N(c.last)});
        EXPECT_EQ(After(sent, tmsf), c.after) << "cd_play(" << c.first << ", " << c.last << ")";
    }

    // 125.5 s into track 4 while it plays; 2:05 while paused seeks instead.
    sent.clear();
    // 125500 ms is 2 minutes 5 seconds with the half second dropped, and the track number 4 comes
    // from the scripted position.
    Call("cd_set_track_position", {N(125500)});
    // Keeps the index two from the end valid.
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[sent.size() - 2], "play cdaudio from 4:2:5");
    EXPECT_EQ(sent.back(), "set cdaudio time format tmsf");
    guard.disc.mode = "paused";
    // The position within the whole disc is passed on in milliseconds, not split into minutes and
    // seconds.
    Call("cd_set_position", {N(65000)});
    EXPECT_EQ(sent[sent.size() - 2], "seek cdaudio to 65000");

    // From here on only opening the device and asking for the disc are allowed.
    guard.disc.present = false;
    sent.clear();
    for (const char* control : {"cd_stop", "cd_pause", "cd_resume"})
        Call(control);
    Call("cd_play", {N(1), N(2)});
    for (const std::string& c : sent)
        EXPECT_TRUE(c == "open cdaudio" || c == "status cdaudio media present")
            << c << ": sent without a disc";
}

TEST_F(CdAudio, QueriesReadTheirReplies) {
    ASSERT_TRUE(Start());
    DiscGuard guard;
    EXPECT_EQ(Number("cd_present"), 1);
    EXPECT_EQ(Number("cd_number"), 12);
    EXPECT_EQ(Number("cd_track"), 4);
    // 12 * 60 + 35 = 755 seconds; the 10 frames are not counted.
    EXPECT_EQ(Number("cd_track_position"), 755000) << "04:12:35:10: 12 minutes 35 seconds";
    EXPECT_EQ(Number("cd_length"), 3600000);
    EXPECT_EQ(Number("cd_track_length", {N(7)}), 7000);
    // The script would answer "13000", so the 0 comes from the builtin comparing the track with
    // the 12 on the disc.
    EXPECT_EQ(Number("cd_track_length", {N(13)}), 0) << "past the last track";
    EXPECT_EQ(Number("cd_track_length", {N(0)}), 0);
    EXPECT_EQ(guard.disc.sent.back(), "open cdaudio") << "a track below 1 asks nothing more";
    EXPECT_EQ(Number("cd_playing"), 1);
    guard.disc.mode = "stopped";
    // A mode of "stopped" also answers 1 here, not just "paused".
    EXPECT_EQ(Number("cd_paused"), 1);
    EXPECT_EQ(Number("cd_playing"), 0);
    guard.disc.position = "4";
    EXPECT_EQ(Number("cd_track_position"), 0) << "a reply too short for minutes and seconds";

    EXPECT_EQ(Reply("status cdaudio mode"), "stopped");
    // 300 characters come back as 255, what a 256-byte reply holds beside its terminator.
    EXPECT_EQ(Reply("status cdaudio long").size(), 255u);
    EXPECT_EQ(guard.disc.sent.back(), "status cdaudio long");
}

// A drive with a disc of three three-minute tracks under the system's own
// command interpreter: the interpreter's requests reach it in place of the
// kernel's, and its plays are kept as (from, to) frames of the disc.
struct SimulatedDrive {
    // Disc positions in frames, 75 to the second. The first track starts at 150, two seconds in,
    // and each track is 180 * 75 = 13500 frames long.
    static constexpr int32_t kStarts[] = {150, 13650, 27150, 40650}; // the lead-out last
    // Static because Request is a plain function without an object; the constructor empties it.
    static inline std::vector<std::pair<int32_t, int32_t>> plays;

    static int32_t Frames(int minute, int second, int frame) { return (minute * 60 + second) * 75 + frame; }
    // Takes the place of the kernel's ioctl: 0 or a drive status means success, -1 a failure. The
    // argument's type depends on the request.
    static int Request(int, unsigned long request, void* argument) {
        switch (request) {
        case CDROM_DRIVE_STATUS:
            return CDS_DISC_OK;
        case CDROMREADTOCHDR: {
            auto* header = static_cast<cdrom_tochdr*>(argument);
            header->cdth_trk0 = 1;
            header->cdth_trk1 = 3;
            return 0;
        }
        case CDROMREADTOCENTRY: {
            auto* entry = static_cast<cdrom_tocentry*>(argument);
            // The lead-out takes the last entry; any other track must be 1 to 3, as nothing checks
            // it here.
            const int32_t at = kStarts[entry->cdte_track == CDROM_LEADOUT ? 3 : entry->cdte_track - 1];
            // A minute is 4500 frames. 13650 becomes 3:02:00: 13650 / 4500 = 3, 13650 / 75 = 182
            // and 182 % 60 = 2, with no frames left.
            entry->cdte_addr.msf = {uint8_t(at / 4500), uint8_t(at / 75 % 60), uint8_t(at % 75)};
            return 0;
        }
        case CDROMSUBCHNL:
            // Reports neither playing nor paused, whatever was played before.
            static_cast<cdrom_subchnl*>(argument)->cdsc_audiostatus = CDROM_AUDIO_NO_STATUS;
            return 0;
        case CDROMPLAYMSF: {
            const auto* msf = static_cast<const cdrom_msf*>(argument);
            plays.emplace_back(Frames(msf->cdmsf_min0, msf->cdmsf_sec0, msf->cdmsf_frame0),
                               Frames(msf->cdmsf_min1, msf->cdmsf_sec1, msf->cdmsf_frame1));
            return 0;
        }
        default:
            return -1;
        }
    }
    SimulatedDrive() {
        plays.clear();
        // The path only has to be one that can be opened, since Request answers in place of the
        // device.
        platform::Media_SetDrive("/dev/null", Request);
    }
    ~SimulatedDrive() { platform::Media_SetDrive(nullptr, nullptr); }
};

TEST_F(CdAudio, TheSystemInterpreterPlaysInsideTheDiscAndRefusesPositionsPastIt) {
    ASSERT_TRUE(Start());
    SimulatedDrive drive;
    const int32_t end = SimulatedDrive::kStarts[3];
    // The cases run in order and share the time format: the first counts in milliseconds (1000 ms
    // is 75 frames after the start at 150), the later ones in tmsf. "1:2:5" is 125 seconds into
    // track 1, frame 9525. "3:9" would be frame 67650, past the lead-out at 40650, so nothing is
    // played.
    struct Case {
        const char* command;
        std::vector<std::pair<int32_t, int32_t>> plays;
    } cases[] = {
        {"play cdaudio from 1000", {{150 + 75, end}}},
        {"set cdaudio time format tmsf", {}},
        {"play cdaudio from 2", {{13650, end}}},
        {"play cdaudio from 1:2:5 to 3", {{150 + SimulatedDrive::Frames(2, 5, 0), 27150}}},
        {"play cdaudio from 3:9", {}},
        // 954438 minutes are a whole number of 2^32 frames and 3704 more:
        // summed in 32 bits they would land inside the first track.
        {"play cdaudio from 1:954438", {}},
        {"play cdaudio from 1:0:0:1000000001", {}},
        {"play cdaudio from 1:-1", {}},
    };
    for (const Case& c : cases) {
        SimulatedDrive::plays.clear();
        // The reply is empty for played and refused commands alike, so only the recorded plays
        // tell them apart.
        EXPECT_EQ(Reply(c.command), "") << c.command;
        EXPECT_EQ(SimulatedDrive::plays, c.plays) << c.command;
    }
    EXPECT_EQ(Reply("set cdaudio time format ms"), "");
    // 13500 frames at 75 a second are 180 seconds.
    EXPECT_EQ(Reply("status cdaudio length track 2"), "180000");
    // 4294967297 is 2^32 + 1 and would turn into track 1 if cut to 32 bits. 0 and 4 lie just
    // outside the three tracks.
    for (const char* track : {"-2147483648", "4294967297", "0", "4"})
        EXPECT_EQ(Reply((std::string("status cdaudio length track ") + track).c_str()), "") << track;
}

} // namespace
} // namespace sound_game
