// Runs that end in a fatal error, through the engine's executable on data
// files the data-file tool writes, headless: the error is reported and the
// process ends with the interpreter's exit code. What still runs at that
// moment (the audio output's mixing thread) is stopped before the exit frees
// what it reads, and code that takes more from the stack than its run holds
// is the error naming its instruction, not a read of the stack beyond it.
// Under the sanitizers a stray read or write of either kind ends the child
// with a report, which these tests look for.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/runner/base/event_numbering.h"
#include "engine/runner/data/data_format.h"
#include "tests/integration/child_process.h"
#include "tests/support/bytecode_game.h"
#include "tools/datapack/synth/synth.h"

namespace {

using std::chrono::seconds;

constexpr seconds kLimit{120};
constexpr int kFatalExitCode = 255; // the interpreter's exit code -1

// A second of a 440 Hz tone, as a WAV file.
std::vector<uint8_t> ToneWav() {
    std::vector<float> samples(44100);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(std::sin(double(i) * 2 * M_PI * 440 / 44100) * 0.5);
    return datapack::Synth_EncodeWav(samples);
}

bool SanitizerSpoke(const ChildProcess& run) {
    const std::string err = run.Stderr();
    return err.find("AddressSanitizer") != std::string::npos ||
           err.find("runtime error") != std::string::npos || err.find("LeakSanitizer") != std::string::npos;
}

// Plays eight looping copies of a tone in its Create event; its third step
// divides by zero, a fatal error, while they play.
void WriteSoundGame(BytecodeGame& game) {
    game.game.header.game_name = "fatal_sound";
    game.game.options.flags |= data_format::optn::kNewAudio;
    game.game.sounds = {{"sndTone", 102, ".wav", "tone.wav", 1.0f, 0.0f, 0, ToneWav(), false, {}}};
    std::string create;
    for (int k = 0; k < 8; ++k)
        create +=
            "push.e 1\nconv.i.v\npush.e 1\nconv.i.v\npush.e 0\nconv.i.v\ncall.i audio_play_sound 3\npopz.v\n";
    const int32_t create_code = game.Code("zal_Object_oNoisy_Create_0", create + R"(
        push.e 0
        conv.i.v
        pop.v.v self.steps
    )");
    const int32_t step_code = game.Code("zal_Object_oNoisy_Step_0", R"(
        push.v self.steps
        push.e 1
        add.i.v
        pop.v.v self.steps
        push.v self.steps
        push.e 3
        set.i.v lt
        bt done
        push.e 1
        push.e 0
        div.i.i
        popz.i
    done:
    )");
    game.game.objects.push_back(
        datapack::ObjectWithEvents("oNoisy", {{ev_create, 0, create_code}, {ev_step, 0, step_code}}));
    game.OneRoomWith(0, 100001);
    game.Write();
}

// Every fatal error ends the process after the audio threads stopped: with
// the system output (SDL's own mixing thread, on its dummy driver) and with
// the dummy output the engine falls back to (its own thread), each run
// several times, since a thread left running reaches freed memory in only
// some of the runs.
TEST(FatalErrorRunTest, AFatalErrorWhileSoundsPlayStopsTheMixingBeforeTheExit) {
    BytecodeGame game("zr_fatal_sound");
    WriteSoundGame(game);
    for (const char* driver : {"dummy", "zr_no_such_driver"}) {
        for (int run = 0; run < 4; ++run) {
            SCOPED_TRACE(std::string(driver) + " run " + std::to_string(run));
            // Without ZR_TEST the engine opens its real output device, as a
            // player's run does.
            ChildProcess child(kEngineOnly, {"-headless", "-game", game.file}, {"ZR_TEST", "SDL_AUDIODRIVER"},
                               {std::string("SDL_AUDIODRIVER=") + driver});
            ASSERT_TRUE(child.Started());
            EXPECT_EQ(child.WaitForExit(kLimit), kFatalExitCode) << child.Stdout() << child.Stderr();
            EXPECT_NE(child.Stdout().find("DoDiv :: Divide by zero"), std::string::npos) << child.Stdout();
            EXPECT_FALSE(SanitizerSpoke(child)) << child.Stderr();
        }
    }
}

// Room creation code with strings on its stack makes an instance whose
// Create event (a run of its own, nested in the room code's) pops 4,000
// values: the first pop past the Create event's own run is the error, and
// nothing of the room code's stack is read or released.
TEST(FatalErrorRunTest, ACreateEventThatPopsPastItsRunIsTheErrorNamingThePop) {
    BytecodeGame game("zr_fatal_pops");
    game.game.header.game_name = "fatal_pops";
    std::string pops;
    for (int k = 0; k < 4000; ++k)
        pops += "popz.v\n";
    const int32_t create = game.Code("zal_Object_oPopper_Create_0", pops);
    game.game.objects.push_back(datapack::ObjectWithEvents("oPopper", {{ev_create, 0, create}}));
    const int32_t room_code = game.Code("zal_Room_rmStart_Create", R"(
        push.s "left "
        conv.s.v
        push.s "right"
        conv.s.v
        push.e 0
        conv.i.v
        push.e 0
        conv.i.v
        push.e 0
        conv.i.v
        push.e 0
        conv.i.v
        call.i instance_create_depth 4
        popz.v
        add.v.v
        call.i show_debug_message 1
        popz.v
    )");
    datapack::Room room;
    room.name = "rmStart";
    room.creation_code = room_code;
    game.game.rooms = {room};
    game.Write();

    ChildProcess child(kEngineOnly, {"-headless", "-game", game.file});
    ASSERT_TRUE(child.Started());
    EXPECT_EQ(child.WaitForExit(kLimit), kFatalExitCode) << child.Stdout() << child.Stderr();
    EXPECT_NE(child.Stdout().find("DoPopNull :: popz.v takes 16 bytes, more than the stack holds"),
              std::string::npos)
        << child.Stdout();
    EXPECT_EQ(child.Stdout().find("left right"), std::string::npos) << "the room code does not go on";
    EXPECT_FALSE(SanitizerSpoke(child)) << child.Stderr();
}

} // namespace
