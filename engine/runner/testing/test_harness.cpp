#include "engine/runner/testing/test_harness.h"

#include "engine/core/seams/runner_state.h"
#include "engine/runner/base/command_line.h"
#include "engine/runner/frame/startup.h"
#include "engine/wiring/engine_wiring.h"
#include "platform/window.h"

RunnerHarness::RunnerHarness(Settings settings) : m_settings(std::move(settings)) {}

RunnerHarness::~RunnerHarness() {
    if (m_started) End();
    g_StartupOptions = StartupOptions{};
}

bool RunnerHarness::Start() {
    if (!m_restart) {
        g_ProcessCommandLine = {"rodoro"};
        if (!m_settings.game_file.empty())
            g_ProcessCommandLine.insert(g_ProcessCommandLine.end(), {"-game", m_settings.game_file});
        g_ProcessCommandLine.insert(g_ProcessCommandLine.end(), m_settings.arguments.begin(),
                                    m_settings.arguments.end());
        CommandLine_ResetAll();
        g_ExitCode = 0;
    }
    g_StartupOptions.fixed_seed = m_settings.seed;
    g_StartupOptions.no_window = true;
    g_StartupOptions.after_install = m_settings.after_install;
    Engine_InstallSubsystems();
    Runner_InstallProcessHooks();
    // The core start restarts the engine clock; the fake clock replaces it
    // from then on.
    m_clock.reset();
    m_clock = std::make_unique<FakeClock>(m_settings.start_time);
    m_started = true;
    m_restart = false;
    return Runner_StartPass();
}

int32_t RunnerHarness::StepFrames(int32_t n) {
    int32_t frames = 0;
    while (frames < n && g_GameRunning) {
        Runner_RunOnePass();
        ++frames;
    }
    return frames;
}

bool RunnerHarness::End() {
    if (!m_started) return false;
    m_started = false;
    m_restart = Runner_EndPass();
    // The end of a pass posts the window's quit message for the process loop;
    // an in-process run leaves no message behind for whatever runs next.
    platform::Window_ResetQuit();
    return m_restart;
}

bool RunnerHarness::Running() const {
    return g_GameRunning;
}
