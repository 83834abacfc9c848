// A game with sounds of every kind, built by the data-file tool into a folder
// of its own (the game data, an audio group file and a streamed file beside
// it), run in-process through the harness on the manual null device. While a
// game runs the folder is the working folder, where bundle files are read.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/ds/ds_map.h"
#include "engine/ds/ds_services.h"
#include "engine/runner/async/async_requests.h"
#include "engine/runner/base/event_numbering.h"
#include "engine/runner/objects/step_passes.h"
#include "engine/testing/test_harness.h"
#include "tests/audio/support/audio_files.h"
#include "tests/runner/support/builtin_call.h"
#include "tests/runner/support/game_data_fixture.h"

namespace sound_game {

// kNoRate and kHugeRate are WAV images whose headers give a sample rate of 0
// and of 2^31: no buffer can play them.
enum SoundIndex : int32_t {
    kTone = 0,
    kSweep = 1,
    kDecoded = 2,
    kStream = 3,
    kGrouped = 4,
    kNoRate = 5,
    kHugeRate = 6,
    kGroupedStream = 7,
    kSoundCount = 8
};

inline std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

inline datapack::GameDescription Game() {
    datapack::GameDescription game = MinimalGame();
    game.options.flags |= data_format::optn::kNewAudio;
    game.rooms[0].speed = 30;
    const std::vector<uint8_t> tone = Bytes(ReadAudioFixture("tone_1s_48k.wav"));
    const std::vector<uint8_t> sweep = Bytes(ReadAudioFixture("sweep_1s_stereo.ogg"));
    game.audio_groups = {"audiogroup_default", "agExtra"};
    game.sounds = {
        {"sndTone", 102, ".wav", "tone.wav", 1.0f, 0.0f, 0, tone},
        {"sndSweep", 101, ".ogg", "sweep.ogg", 1.0f, 0.0f, 0, sweep},
        {"sndDecoded", 103, ".ogg", "decoded.ogg", 0.5f, 0.0f, 0, sweep},
        {"sndStream", 100, ".ogg", "stream.ogg", 1.0f, 0.0f, 0, {}},
        {"sndGrouped", 102, ".wav", "grouped.wav", 1.0f, 0.0f, 1, tone},
        {"sndNoRate", 102, ".wav", "norate.wav", 1.0f, 0.0f, 0,
         Bytes(WithSampleRate(ReadAudioFixture("tone_1s_48k.wav"), 0))},
        {"sndHugeRate", 102, ".wav", "hugerate.wav", 1.0f, 0.0f, 0,
         Bytes(WithSampleRate(ReadAudioFixture("tone_1s_48k.wav"), 0x80000000u))},
        // Streamed from its own file, with an entry in group 1's file all the same.
        {"sndGroupedStream", 100, ".ogg", "stream.ogg", 1.0f, 0.0f, 1, sweep},
    };
    return game;
}

inline void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The asynchronous events waiting for the frame's asynchronous pass, in
// order: each a (subtype, map contents) pair, numbers in their text form.
struct PostedEvent {
    int32_t subtype;
    std::map<std::string, std::string> values;
};

inline std::vector<PostedEvent> WaitingEvents() {
    std::vector<PostedEvent> events;
    HTTP_REQ_CONTEXT** head = Async_RequestList();
    for (HTTP_REQ_CONTEXT* r = *head; r != nullptr; r = r->next) {
        int32_t map_id = -1;
        PostedEvent event{r->process(r, r->user_data, &map_id), {}};
        if (CDS_Map* map = GetDsMap(map_id)) {
            for (DsMapEntry* e = map->FindFirst(); e != nullptr; e = map->FindNext(e->key)) {
                const std::string key = RValue_GetRefString(&e->key);
                event.values[key] = e->value.Kind() == VALUE_STRING ? RValue_GetRefString(&e->value)
                                                                    : std::to_string(int64_t(e->value.real));
            }
        }
        events.push_back(event);
    }
    return events;
}

class SoundGameTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        s_folder = std::filesystem::temp_directory_path() / ("rodoro_sound_" + std::to_string(getpid()));
        std::filesystem::create_directories(s_folder);
        const datapack::GameDescription game = Game();
        std::vector<uint8_t> file;
        std::string error;
        ASSERT_TRUE(datapack::Datapack_Write(game, &file, &error)) << error;
        WriteFile(s_folder / "game.win", file);
        ASSERT_TRUE(datapack::Datapack_WriteAudioGroup(game, 1, &file, &error)) << error;
        WriteFile(s_folder / "audiogroup1.dat", file);
        WriteFile(s_folder / "stream.ogg", Bytes(ReadAudioFixture("sweep_5s_mono.ogg")));
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(s_folder); }

    void SetUp() override {
        m_previous_folder = std::filesystem::current_path();
        std::filesystem::current_path(s_folder);
    }
    void TearDown() override {
        // One more frame hands over the events still waiting, so the run ends
        // with an empty request list.
        if (harness != nullptr && harness->Running()) Step();
        harness.reset();
        std::filesystem::current_path(m_previous_folder);
    }

    bool Start(std::vector<std::string> arguments = {}) {
        harness = std::make_unique<RunnerHarness>(RunnerHarness::Settings{
            (s_folder / "game.win").string(), std::move(arguments), 1, 1000000, nullptr});
        return harness->Start();
    }
    void Step(int32_t frames = 1) { harness->StepFrames(frames); }

    static RValue Call(const char* name, test_support::Args args = {}) {
        return test_support::CallBuiltin(name, std::move(args));
    }
    static double Number(const char* name, test_support::Args args = {}) {
        RValue v = Call(name, std::move(args));
        const double d = v.real;
        RValue_Free(&v);
        return d;
    }
    static RValue N(double d) { return RValue::Real(d); }
    // One text argument, owned by the argument list the call releases.
    static std::vector<RValue> TextArgument(const char* text) {
        std::vector<RValue> args(1);
        RValue_SetString(&args[0], text);
        return args;
    }

    std::unique_ptr<RunnerHarness> harness;
    static inline std::filesystem::path s_folder;

  private:
    std::filesystem::path m_previous_folder;
};

} // namespace sound_game
