// Runs the engine in-process for tests: starts a run on a data file the way
// the process entry does (command line, core start, logged start, game data,
// first room), without a window unless asked for one, on a fake clock and
// with a fixed seed; steps frames of the main loop; and ends the run with the
// game end, the shut-down and the per-run reset. State is read back from the
// engine's globals.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/testing/fake_clock.h"

class RunnerHarness {
  public:
    struct Settings {
        std::string game_file;              // "-game"
        std::vector<std::string> arguments; // further command-line tokens
        uint32_t seed = 0;                  // the C library generator's seed
        int64_t start_time = 1000000;       // the fake clock at start, in microseconds
        void (*after_install)() = nullptr;  // stand-ins put in place of the engine's own hooks
        // When > 0: frames never wait, every step's delta_time is exactly this
        // many microseconds of the fake clock, and sound plays on the null
        // device without a thread, mixed from the same clock.
        int64_t frame_time = 0;
        // Opens the game window as the process does (needs a display); the
        // run ends with the window shut again.
        bool window = false;
    };

    explicit RunnerHarness(Settings settings);
    // Ends the run when it was started and not ended.
    ~RunnerHarness();
    RunnerHarness(const RunnerHarness&) = delete;
    RunnerHarness& operator=(const RunnerHarness&) = delete;

    // The start-up up to the first frame. False when it stopped early.
    bool Start();
    // Up to n passes of the main loop; fewer when the run ends. Returns the
    // number of frames run.
    int32_t StepFrames(int32_t n);
    // The end of the run. True when a relaunch asks for another pass, which
    // Start then runs on the rewritten command line.
    bool End();

    bool Running() const;
    // The last frame drawn: the application surface's pixels (RGBA rows from
    // the top) and size; empty when there is none.
    static std::vector<uint8_t> FramePixels(int32_t* width, int32_t* height);
    FakeClock& Clock() { return *m_clock; }

  private:
    Settings m_settings;
    std::unique_ptr<FakeClock> m_clock;
    bool m_started = false;
    bool m_restart = false;
    int32_t m_previousOutput = 0; // the audio output kind to restore (an OutputKind)
    bool m_previousPacing = true; // frame pacing to restore
};
