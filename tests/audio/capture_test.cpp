// Capture: the ring buffer, device listing and opening by name, and the
// conversion of what an input delivers to 16 kHz mono 16-bit samples.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/audio/device/capture_device.h"
#include "engine/audio/device/output_device.h"
#include "engine/audio/mixer/mixer_api.h"
#include "tests/audio/support/console_lines.h"
#include "tests/audio/support/fake_backend.h"

namespace {

// The capacity is 64000 bytes and a sample takes 2. With one byte kept free 63999 remain, and
// rounding down to whole samples gives 63998.
TEST(RingBuffer, HoldsWholeSamplesBelowItsCapacityAndWraps) {
    RingBuffer ring(64000, 2);
    std::vector<uint8_t> bytes(70000, 7);
    EXPECT_EQ(ring.Write(bytes.data(), 70000), 63998u) << "one byte stays free; samples are not split";
    EXPECT_EQ(ring.Write(bytes.data(), 2), 0u);
    EXPECT_EQ(ring.Available(), 63998u);

    std::vector<uint8_t> out(70000);
    EXPECT_EQ(ring.Read(out.data(), 60000), 60000u);
    std::vector<uint8_t> marked(10000);
    // The counting pattern differs from the 7s of the first write, so the comparison below can
    // tell which write the bytes came from.
    for (size_t i = 0; i < marked.size(); ++i)
        marked[i] = uint8_t(i);
    // 3998 old bytes are still unread, and the new ones start 63998 bytes in, two short of the
    // end.
    EXPECT_EQ(ring.Write(marked.data(), 10000), 10000u);
    // 3998 bytes left over plus the 10000 new ones. The marked bytes therefore begin at offset
    // 3998 of the output.
    EXPECT_EQ(ring.Read(out.data(), 70000), 13998u) << "reads stop at what is there";
    EXPECT_EQ(0, std::memcmp(out.data() + 3998, marked.data(), 10000)) << "the write wrapped in two pieces";
}

class CaptureTest : public ::testing::Test {
  protected:
    // The system's inputs, which the fake back end stands for (the manual
    // null output brings the null input instead).
    void SetUp() override {
        // The output kind is shared by the whole process, so TearDown puts back what was found
        // here.
        m_previous = OutputDevice_Kind();
        OutputDevice_SetKind(OutputKind::kSystem);
    }
    void TearDown() override { OutputDevice_SetKind(m_previous); }
    // Asks for the device list first, because a name can be opened only once it has been listed.
    ALCdevice_struct* Open(const char* name) {
        alcGetString(nullptr, al::kCaptureDeviceSpecifier);
        return alcCaptureOpenDevice(name, 16000, al::kFormatMono16, 32000);
    }
    // Drains the device: it asks how many samples wait, then reads exactly that many. A count left
    // at 0 gives an empty vector.
    std::vector<int16_t> Take(ALCdevice_struct* device) {
        int32_t n = 0;
        alcGetIntegerv(device, al::kCaptureSamples, 1, &n);
        std::vector<int16_t> out(static_cast<size_t>(n));
        alcCaptureSamples(device, out.data(), n);
        return out;
    }
    FakeAudioBackend backend;

  private:
    OutputKind m_previous = OutputKind::kSystem;
};

TEST_F(CaptureTest, DevicesAreListedAndOpenedByName) {
    backend.capture_names = {"Mic A", "Line In"};
    ConsoleLines debug(g_DebugConsole);
    EXPECT_EQ(alcCaptureOpenDevice("Line In", 16000, al::kFormatMono16, 32000), nullptr) << "not listed yet";
    EXPECT_TRUE(debug.Has("could not find device Line In\n"));
    // The names lie one after another, each with its terminator, and an empty string ends them:
    // "Line In" starts at 5 + 1 = 6 and the end mark is at 6 + 7 + 1 = 14.
    const char* list = alcGetString(nullptr, al::kCaptureDeviceSpecifier);
    EXPECT_STREQ(list, "Mic A");
    EXPECT_STREQ(list + 6, "Line In");
    EXPECT_STREQ(list + 14, "");
    ALCdevice_struct* device = alcCaptureOpenDevice("Line In", 16000, al::kFormatMono16, 32000);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(backend.opened_capture, "Line In");
    EXPECT_TRUE(alcCaptureCloseDevice(device));
}

TEST_F(CaptureTest, LongDeviceListsStopAtTheirSpace) {
    // Each name takes 100 bytes with its terminator. Ten of them (0 to 9) fit, and the report
    // names index 10.
    backend.capture_names.assign(40, std::string(99, 'x'));
    ConsoleLines debug(g_DebugConsole);
    alcGetString(nullptr, al::kCaptureDeviceSpecifier);
    EXPECT_TRUE(debug.Has("out of space for device string 10\n"));
}

TEST_F(CaptureTest, PacketsAreSilentUntilStartedAndConvertedTo16kMono) {
    backend.capture_names = {"Mic"};
    backend.capture_format = {48000, 1, 32, true, 480};
    ALCdevice_struct* device = Open("Mic");
    ASSERT_NE(device, nullptr);
    std::vector<float> ramp(480);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = float(i) / 1000.0f;
    backend.Deliver(ramp.data(), 480);
    std::vector<int16_t> got = Take(device);
    ASSERT_EQ(got.size(), 160u) << "one sample for every three at 48 kHz";
    // A packet delivered before the start still counts as 160 samples, but their values are zero.
    EXPECT_EQ(got[100], 0) << "not started: silence";

    alcCaptureStart(device);
    backend.Deliver(ramp.data(), 480);
    got = Take(device);
    ASSERT_EQ(got.size(), 160u);
    // Output 100 comes from input 300, which holds 0.3, so the result is 9830 after truncation.
    EXPECT_EQ(got[100], int16_t(0.3f * 32767.0f));

    // Asking for more than is there copies what is there.
    backend.Deliver(ramp.data(), 30);
    // The fill of -1 shows which entries were written: 30 inputs make 10 samples, so index 9
    // (input 27) is set and index 10 is untouched.
    std::vector<int16_t> more(100, -1);
    alcCaptureSamples(device, more.data(), 100);
    EXPECT_EQ(more[9], int16_t(0.027f * 32767.0f));
    EXPECT_EQ(more[10], -1);
    alcCaptureCloseDevice(device);
}

TEST_F(CaptureTest, StereoIsAveragedAndLongPacketsConvertInPieces) {
    backend.capture_names = {"Mic"};
    backend.capture_format = {16000, 2, 32, true, 4096};
    ALCdevice_struct* device = Open("Mic");
    ASSERT_NE(device, nullptr);
    alcCaptureStart(device);
    std::vector<float> frames;
    for (int i = 0; i < 4096; ++i)
        frames.insert(frames.end(), {0.5f, -0.5f});
    backend.Deliver(frames.data(), 4096);
    const std::vector<int16_t> got = Take(device);
    ASSERT_EQ(got.size(), 4096u) << "a packet larger than the staging area loses nothing";
    // The mean of 0.5 and -0.5 is 0, while taking a single channel would give about half of full
    // scale.
    EXPECT_EQ(got[0], 0);
    EXPECT_EQ(got[4095], 0);
    alcCaptureCloseDevice(device);
}

} // namespace
