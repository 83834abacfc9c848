// The game-speed clock: the frames-per-second rate that the frame loop, the
// motion code and the animation read. A rate of 0 or less follows the real
// clock.
#pragma once

#include <cstdint>

struct GameSpeed {
    int64_t last_time = 0;       // microseconds
    double fps = 0.0;            // 0 or less: follow the real clock
    int64_t last_frame_time = 0; // microseconds
};

extern GameSpeed g_GameSpeed;

// Stores the rate; the last time becomes now when it is above 0, else 0; the
// last frame time 0.
void GameSpeed_SetFPS(double fps);
// SetFPS with the rate it already has.
void GameSpeed_Reset();
// Once per frame: with a rate, the clock advances by exactly 1000000 / rate
// (truncated) microseconds; otherwise it reads the microsecond clock.
void GameSpeed_Tick();
// The set rate; else 1000000 / the last frame time; else 30.
double GameSpeed_GetFPS();
// GameSpeed_GetFPS as a whole number of frames a second: truncated, and the
// largest int32 for a rate past the integer range.
int32_t GameSpeed_GetWholeFPS();
