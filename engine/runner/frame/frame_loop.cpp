/*
 * Paces and runs the game one frame at a time: wait, count the frame, step and draw, then act on a
 * requested room change. The wait is measured from the end of the previous wait, so time spent
 * stepping and drawing is taken off the next one. Run_EnterMainLoop must set the time bases in
 * g_FrameLoop before the first frame. Room changes, restarts and the end of the run are all
 * requested through g_NewRoom and take effect only after the frame has been drawn.
 */
#include "engine/runner/frame/frame_loop.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/core/gc/gc.h"
#include "engine/core/memory/code_memory.h"
#include "engine/core/memory/memory_manager.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/console.h"
#include "engine/core/system/timing.h"
#include "engine/runner/base/command_line.h"
#include "engine/runner/base/game_speed.h"
#include "engine/runner/base/profiler_scope.h"
#include "engine/runner/base/runner_hooks.h"
#include "engine/runner/frame/step.h"
#include "engine/runner/instances/spatial_index.h"
#include "engine/runner/objects/object.h"
#include "engine/runner/rooms/room.h"
#include "engine/runner/rooms/room_switch.h"
#include "platform/window.h"

namespace {

// In microseconds, so a single frame waits one second at the longest.
constexpr int64_t kMaxSleep = 1000000;
constexpr uint32_t kTimingWaitColour = 0xFF804040;

// The nearest whole number, a fraction of exactly one half rounding down.
int32_t NearestHalfDown(float r) {
    float whole = std::floor(r);
    // The comparison is strict, so 2.5 gives 2 and 2.6 gives 3.
    return static_cast<int32_t>(whole) + (r - whole > 0.5f ? 1 : 0);
}

// The target rate of this frame; clears sleep_allowed when the version-2
// game speed asks for no waiting.
int32_t TargetRate(bool* sleep_allowed) {
    *sleep_allowed = true;
    if (g_Version2Mode) {
        GameSpeed_Tick();
        // A rate past the integer range is as fast as the loop can go.
        if (static_cast<float>(g_GameSpeed.fps) > 0.0f) return GameSpeed_GetWholeFPS();
        *sleep_allowed = false;
        // Only fills the return value: FrameTiming_Decide does not use the rate when sleeping is
        // not allowed.
        return 60;
    }
    if (g_RunRoom == nullptr) return 60;
    int32_t* room_speed = &g_RunRoom->speed;
    // Corrects the room's own speed, not just the result, and keeps the later division by the rate
    // away from zero.
    if (*room_speed < 1) *room_speed = 1;
    return *room_speed;
}

void Wait(int64_t microseconds) {
    RunnerHook_Call(g_DebugHooks.timing_bar_begin, kTimingWaitColour, "TimingWait");
    {
        ProfilerScope scope(ProfilerPhase::RoomSpeedSync);
        Timing_Wait(microseconds);
    }
    RunnerHook_Call(g_DebugHooks.timing_bar_end);
}

void CountFramesPerSecond(int64_t now) {
    // Compares whole clock seconds, not time passed: with a base of 1,950,000, a frame at
    // 2,010,000 already closes the count. That frame is the first of the new second, hence the
    // restart at 1.
    if (now / 1000000 > g_FrameLoop.fps_base / 1000000) {
        g_Fps = g_FrameLoop.frame_count;
        g_FrameLoop.frame_count = 1;
        g_FrameLoop.fps_base = now;
    } else {
        ++g_FrameLoop.frame_count;
    }
}

void StepWithProfiler() {
    // Asked once, so the begin and end calls stay paired even if the step turns the profiler on or
    // off.
    const bool profiling = RunnerHook_Ask(g_DebugHooks.profiler_active, false);
    if (profiling) RunnerHook_Call(g_DebugHooks.profiler_begin_step);
    Runner_Step();
    if (profiling) RunnerHook_Call(g_DebugHooks.profiler_end_step);
}

} // namespace

FrameWait FrameTiming_Decide(int32_t target_rate, bool sleep_allowed, int64_t elapsed, int32_t current) {
    FrameWait wait;
    wait.swap_interval = current;
    if (sleep_allowed) {
        // At a rate of 60 with 10,000 microseconds gone, 16,666 - 10,000 leaves a wait of 6,666. A
        // frame that overran gives a negative value, which is clamped to 0.
        float s = 1000000.0f / static_cast<float>(target_rate) - static_cast<float>(elapsed);
        s = std::clamp(s, 0.0f, static_cast<float>(kMaxSleep));
        wait.sleep = static_cast<int64_t>(s);
    }
    if (!FrameState_VBlankPacing()) return wait;

    wait.swap_interval = 1;
    if (sleep_allowed && target_rate > 0) {
        // The number of vertical blanks one frame spans. A 60 Hz display at a rate of 30 gives 2,
        // so the present waits for two blanks and the sleep is dropped. At a rate of 45 it gives
        // 1.33, too far from a whole number, so the sleep stays and the interval is 1.
        float r = g_DisplayRefreshRate / static_cast<float>(target_rate);
        if (r < 5.5f) {
            int32_t n = NearestHalfDown(r);
            if (std::fabs(r - static_cast<float>(n)) < 0.1f && n < 5) {
                wait.sleep = 0;
                // A rate far above the refresh rounds to 0, as 60 / 1000 = 0.06 does, and still
                // has to wait for one blank.
                wait.swap_interval = std::max(wait.swap_interval, n);
            }
        }
    }
    return wait;
}

void Run_EnterMainLoop() {
    int64_t now = Timing_Time();
    g_FrameLoop.last_frame_time = now;
    g_Fps = 0;
    g_FrameLoop.frame_count = 0;
    g_FrameLoop.fps_base = now;
    platform::Window_PumpMessages();
    g_OutputConsole->Output("**********************************.\n");
    g_OutputConsole->Output("Entering main loop.\n");
    g_OutputConsole->Output("**********************************.\n");
    // Read afresh, because pumping messages and printing may have taken time since now was read.
    g_FrameLoop.step_time_base = Timing_Time();
}

void Runner_Frame() {
    Code_ScratchReset();
    // What the previous step retired is freed only here, before this frame's step begins, so it
    // stayed valid until that step was over.
    Object_FreeRetired();
    Room_FreeRetired();
    RunnerHook_Call(g_DebugHooks.profiler_begin_frame);
    MemoryManager_NextFrame();

    FrameLoopState& f = g_FrameLoop;
    f.start_time = Timing_Time();
    // If the clock went backwards, the elapsed time would be negative and the wait too long; the
    // frame then counts as having just begun.
    if (f.start_time < f.last_frame_time) f.last_frame_time = f.start_time;

    bool sleep_allowed;
    f.target_rate = TargetRate(&sleep_allowed);

    f.elapsed = f.start_time - f.last_frame_time;
    if (RunnerHook_Ask(g_DebugHooks.profiler_active, false))
        f.elapsed -= RunnerHook_Ask(g_DebugHooks.profiler_idle_time, int64_t{0});

    FrameWait wait = FrameTiming_Decide(f.target_rate, sleep_allowed, f.elapsed, g_SwapInterval);
    f.sleep_time = wait.sleep;
    if (g_FramePacingOn) {
        g_SwapInterval = wait.swap_interval;
        Wait(f.sleep_time);
    }

    // The flag may have been cleared since the last frame or during the wait, so it is tested
    // before any step is run.
    if (!g_GameRunning) {
        RunnerHook_Call(g_DebugHooks.profiler_end_frame);
        return;
    }

    int64_t now = Timing_Time();
    f.last_frame_time = now;
    // A base ahead of the clock would hold up the count until the clock caught up with it.
    if (now < f.fps_base) f.fps_base = now;
    CountFramesPerSecond(now);

    if (!g_CommandLine.audio_off) {
        ProfilerScope scope(ProfilerPhase::SoundTick);
        RunnerHook_Call(g_AudioHooks.update);
    }

    // While paused, waiting, counting and sound go on, but nothing is stepped or drawn and a
    // pending room change stays pending.
    if (!g_Paused) {
        // Moves once a frame: from 3, the window size is kept for two frames and the display mode
        // is applied on the third.
        if (g_DisplayResetCountdown > 1) {
            RunnerHook_Call(g_DrawHooks.keep_window_size);
            --g_DisplayResetCountdown;
        } else if (g_DisplayResetCountdown == 1) {
            RunnerHook_Call(g_DrawHooks.apply_display_mode);
            g_DisplayResetCountdown = 0;
        }
        {
            ProfilerScope scope(ProfilerPhase::StartFrame);
            RunnerHook_Call(g_DrawHooks.start_frame);
        }
        StepWithProfiler();
        RunnerHook_Call(g_InputHooks.draw_virtual_keys);
        {
            ProfilerScope scope(ProfilerPhase::EndFrame);
            // The argument is false while a change to a numbered room is pending; negative values
            // mean no change or a special request.
            RunnerHook_Call(g_DrawHooks.end_frame, g_NewRoom < 0 && g_DrawingEnabled);
        }
        // Set after the step, so a relaunch wins over any room change the step asked for.
        if (g_RelaunchRequested) g_NewRoom = kRoomChangeRelaunch;
        if (!Run_ActOnRoomChange()) return;
    }

    RunnerHook_Call(g_DebugHooks.profiler_end_frame);
    RunnerHook_Call(g_DebugHooks.debugger_update);
}

bool Run_ActOnRoomChange() {
    int32_t change = g_NewRoom;
    if (change == kRoomChangeNone) return true;
    if (change == kRoomChangeEndGame || change == kRoomChangeRelaunch) {
        // g_NewRoom keeps its value here, which still tells a relaunch from a plain end.
        g_GameRunning = false;
        return false;
    }
    // Cleared before acting, so a change requested while the room is switched or the game
    // restarted is kept for the next frame.
    g_NewRoom = kRoomChangeNone;
    if (change >= 0) {
        SwitchRoom(change);
    } else if (change == kRoomChangeRestart) {
        Runner_GameEnd();
        RunnerHook_Call(g_InputHooks.announce_gamepads);
        RunnerHook_Call(g_DebugHooks.debugger_rearm);
        StartGame();
    }
    return true;
}

void Runner_GameEnd() {
    // The room ends first, while its instances still exist for the game-end events.
    Room_End(true);
    Room_DestroySlots();
    // An unset hook counts as true; an answer of false leaves out all the resets below.
    if (!RunnerHook_Ask(g_ServiceHooks.extensions_finalise, true)) return;
    platform::Window_SetCursor(platform::kCursorArrow);
    RunnerHook_Call(g_AudioHooks.stop_all);
    RunnerHook_Call(g_DrawHooks.drawing_defaults);
    RunnerHook_Call(g_DrawHooks.text_reset);
    RunnerHook_Call(g_DrawHooks.reset_states);
    Spatial_Reset();
    // Collected last, when the rooms no longer hold on to anything.
    GC_CollectFull();
}
