#include "engine/runner/base/game_speed.h"

#include <algorithm>
#include <cstdint>

#include "engine/core/system/timing.h"
#include "engine/core/value/x86_arith.h"

GameSpeed g_GameSpeed;

void GameSpeed_SetFPS(double fps) {
    g_GameSpeed.fps = fps;
    g_GameSpeed.last_time = fps > 0.0 ? Timing_Time() : 0;
    g_GameSpeed.last_frame_time = 0;
}

void GameSpeed_Reset() {
    GameSpeed_SetFPS(g_GameSpeed.fps);
}

void GameSpeed_Tick() {
    int64_t now = 0;
    if (g_GameSpeed.fps > 0.0) {
        // A speed so small that a frame lasts past the 64-bit range takes the
        // processor's out-of-range result, and the clock wraps as it does.
        const auto frame = uint64_t(X86_DoubleToInt64(1000000.0 / g_GameSpeed.fps));
        now = int64_t(uint64_t(g_GameSpeed.last_time) + frame);
    } else {
        now = Timing_Time();
    }
    g_GameSpeed.last_frame_time = int64_t(uint64_t(now) - uint64_t(g_GameSpeed.last_time));
    g_GameSpeed.last_time = now;
}

double GameSpeed_GetFPS() {
    if (g_GameSpeed.fps > 0.0) return g_GameSpeed.fps;
    if (g_GameSpeed.last_frame_time > 0) return 1000000.0 / double(g_GameSpeed.last_frame_time);
    return 30.0;
}

int32_t GameSpeed_GetWholeFPS() {
    return static_cast<int32_t>(std::min(GameSpeed_GetFPS(), double(INT32_MAX)));
}
