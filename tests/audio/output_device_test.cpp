// Output devices: the system output over a stand-in back end, the fallback to
// the null device, the null device's clock and a smoke test on the real
// system output when there is one.
#include <chrono>
#include <cmath>
#include <optional>
#include <thread>
#include <vector>

#include "engine/audio/device/system_output.h"
#include "platform/audio/audio_backend.h"
#include "tests/audio/support/console_lines.h"
#include "tests/audio/support/fake_backend.h"
#include "tests/audio/support/mixer_fixture.h"

namespace {

// Waits (real time, bounded) until the condition holds.
template <typename F> bool Eventually(F condition) {
    // The poll runs at most 400 times with 5 ms between, about two seconds in all. The condition
    // is asked once more after the loop, so a change during the last sleep still counts, and it
    // must therefore be repeatable after it has held.
    for (int i = 0; i < 400 && !condition(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return condition();
}

class OutputDeviceTest : public ::testing::Test {
  protected:
    // The output kind is a setting shared by the whole process, so it is put back to the system
    // output both before and after a test, and no test depends on what ran earlier.
    void SetUp() override { OutputDevice_SetKind(OutputKind::kSystem); }
    // The device's thread reads the engine clock: the device closes here,
    // before a test's clock goes with the fixture.
    void TearDown() override {
        alCloseDefaultDevice();
        OutputDevice_SetKind(OutputKind::kSystem);
    }
    // A short sound on the default device's context, playing.
    uint32_t PlayShortSound(size_t frames) {
        // The samples live in the fixture, so their storage outlasts this call. A second call
        // refills the same vector.
        samples.assign(frames, 1000);
        uint32_t buffer = 0, source = 0;
        alGenBuffers(1, &buffer);
        // The size is in bytes, two for each 16-bit mono frame. At 48000 Hz, 4800 frames last 100
        // ms and 48000 frames one second.
        alBufferData(buffer, al::kFormatMono16, samples.data(), int32_t(frames * 2), 48000);
        alGenSources(1, &source);
        alSourcei(source, al::kBuffer, int32_t(buffer));
        alSourcePlay(source);
        return source;
    }
    static int32_t State(uint32_t source) {
        int32_t v = 0;
        alGetSourcei(source, al::kSourceState, &v);
        return v;
    }
    std::vector<int16_t> samples;
    // A test emplaces the clock before it opens the device. The smoke test leaves it empty, so its
    // sound ends in real time.
    std::optional<FakeClock> clock;
};

TEST_F(OutputDeviceTest, WithoutAnEndpointTheNullDeviceTakesOverAndSoundsStillEnd) {
    FakeAudioBackend backend;
    backend.output_available = false;
    clock.emplace(5000000);
    ConsoleLines output(g_OutputConsole);
    ASSERT_TRUE(alOpenDefaultDevice(0, 0));
    EXPECT_NE(dynamic_cast<ALCdevice_null*>(OutputDevice_Default()), nullptr);
    ASSERT_EQ(output.lines.size(), 1u);
    EXPECT_EQ(output.lines[0],
              "Could not initialize audio output device.  Falling back to use dummy output.\n");
    const uint32_t source = PlayShortSound(4800);
    EXPECT_EQ(State(source), int32_t(al::kPlaying));
    // The sound lasts 100000 microseconds, so this step passes its end with as much again to
    // spare. The device's own thread notices the end, hence the wait on the next line.
    clock->Advance(200000);
    EXPECT_TRUE(Eventually([&] { return State(source) == int32_t(al::kStopped); }));
}

TEST_F(OutputDeviceTest, SystemOutputMixesOnPullAndFallsBackWhenLost) {
    FakeAudioBackend backend;
    clock.emplace(5000000);
    ASSERT_TRUE(alOpenDefaultDevice(0, 0));
    auto* device = dynamic_cast<ALCdevice_system*>(OutputDevice_Default());
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->format, al::kFormatStereoFloat32);
    EXPECT_FALSE(backend.output_paused);
    const uint32_t source = PlayShortSound(48000);
    // Room for 1024 stereo frames of two 4-byte floats, so one pull should move the 48 kHz source
    // by 1024 samples.
    std::vector<uint8_t> stream(1024 * 8);
    backend.Pull(&stream);
    EXPECT_FLOAT_EQ(reinterpret_cast<float*>(stream.data())[0], 1000.0f / 32768.0f * (1.0f / std::sqrt(2.0f)))
        << "a source at the listener plays at the ambient share";
    int32_t at = 0;
    alGetSourcei(source, al::kSampleOffset, &at);
    EXPECT_EQ(at, 1024);

    backend.lost = true;
    // The loss has to be noticed before the clock moves. One second is then 48000 frames, more
    // than the 46976 the source has left.
    ASSERT_TRUE(Eventually([&] { return device->Lost(); }));
    clock->Advance(1000000);
    EXPECT_TRUE(Eventually([&] { return State(source) == int32_t(al::kStopped); }))
        << "the null loop keeps sources advancing";
    backend.Pull(&stream);
    EXPECT_EQ(stream[0], 0) << "a lost output is given silence";
}

TEST(OutputFormat, EndpointFormatsMapToDeviceFormats) {
    // The last row is the special one: 24-bit integer samples map to the float format instead of
    // an integer one.
    struct Case {
        int32_t channels, bits;
        bool is_float;
        uint32_t format;
    } cases[] = {
        {2, 32, true, al::kFormatStereoFloat32},  {6, 32, true, al::kFormat51Chn32},
        {1, 32, true, al::kFormatMonoFloat32},    {2, 16, false, al::kFormatStereo16},
        {8, 16, false, al::kFormat71Chn16},       {4, 8, false, al::kFormatQuad8},
        {2, 24, false, al::kFormatStereoFloat32},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SystemOutput_FormatFor(c.channels, c.bits, c.is_float), c.format)
            << c.channels << " channels, " << c.bits << " bits";
}

TEST_F(OutputDeviceTest, SmokeOnTheSystemOutput) {
    ConsoleLines output(g_OutputConsole);
    ASSERT_TRUE(alOpenDefaultDevice(0, 0));
    if (dynamic_cast<ALCdevice_system*>(OutputDevice_Default()) == nullptr)
        GTEST_SKIP() << "no audio output device on this machine";
    const uint32_t source = PlayShortSound(4800);
    EXPECT_TRUE(Eventually([&] { return State(source) == int32_t(al::kStopped); }));
}

} // namespace
