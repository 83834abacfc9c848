#include "engine/testing/test_harness.h"

#include "engine/audio/device/output_device.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/error_report.h"
#include "engine/gfx/surfaces/surfaces.h"
#include "engine/layers/drawing/draw_pipeline.h"
#include "engine/runner/base/command_line.h"
#include "engine/runner/base/frame_state.h"
#include "engine/runner/frame/startup.h"
#include "engine/runner/host/game_folders.h"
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
        // A folder worked out by an earlier test for another game file is
        // not this game's.
        ProgramPaths_ResetGameFolder();
        g_ExitCode = 0;
        // A fatal error of an earlier run leaves the reports switched off.
        Error_ClearAborting();
    }
    g_StartupOptions.fixed_seed = m_settings.seed;
    g_StartupOptions.no_window = !m_settings.window;
    g_StartupOptions.after_install = m_settings.after_install;
    if (m_settings.frame_time > 0) {
        m_previousPacing = g_FramePacingOn;
        m_previousOutput = static_cast<int32_t>(OutputDevice_Kind());
        OutputDevice_SetKind(OutputKind::kNullManual);
    }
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
        if (m_settings.frame_time > 0) {
            g_FramePacingOn = false;
            m_clock->Set(g_FrameLoop.step_time_base + m_settings.frame_time);
        }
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
    if (m_settings.window) platform::Window_Shutdown();
    if (m_settings.frame_time > 0) {
        // Frames stepped on the fake clock never wait; the next run paces again.
        g_FramePacingOn = m_previousPacing;
        OutputDevice_SetKind(static_cast<OutputKind>(m_previousOutput));
    }
    return m_restart;
}

bool RunnerHarness::Running() const {
    return g_GameRunning;
}

std::vector<uint8_t> RunnerHarness::FramePixels(int32_t* width, int32_t* height) {
    *width = g_ApplicationSurface.width;
    *height = g_ApplicationSurface.height;
    if (!GR_Surface_Exists(g_ApplicationSurface.id) || *width <= 0 || *height <= 0) return {};
    return GR_Surface_GrabPixels(g_ApplicationSurface.id, 0, 0, *width, *height);
}
