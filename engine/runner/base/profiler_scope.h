// Profiler scopes of the engine's phases (kind 6), opened for the duration
// of a block only while the profiler is active.
#pragma once

#include <cstdint>

#include "engine/runner/base/runner_hooks.h"

constexpr int32_t kProfilerKindBuiltin = 0; // id: the builtin's index
constexpr int32_t kProfilerKindCode = 1;    // id: the code entry's index
constexpr int32_t kProfilerKindPhase = 6;   // id: a ProfilerPhase

// The engine phases by id; the profile dump names them from its own table.
enum class ProfilerPhase : int32_t {
    HandleCollision = 0,
    CollisionInstance = 1,
    ComputeBoundingBox = 2,
    PreciseCollision = 3,
    HandleStep = 4,
    HandleInstanceMovement = 5,
    PhysicsWorldUpdate = 6,
    UpdateActiveLists = 7,
    HandleAlarm = 8,
    HandleMouse = 9,
    HandleOther = 10,
    ParticleSystemUpdateAll = 11,
    DrawRoom = 12,
    DrawTheRoom = 13,
    GraphicsFlush = 14,
    SpriteDraw = 15,
    SpriteDrawSimple = 16,
    SoundTick = 17,
    ProcessMessages = 18,
    MainloopProcess = 19,
    RoomSpeedSync = 20,
    DoAStep = 21,
    RoundTrip = 22,
    ProfileCode = 23,
    TickDebugger = 24,
    StartFrame = 25,
    EndFrame = 26,
};
constexpr int32_t kProfilerPhaseCount = 27;

class ProfilerScope {
  public:
    explicit ProfilerScope(ProfilerPhase phase) : m_open(RunnerHook_Ask(g_DebugHooks.profiler_active, false)) {
        if (m_open) RunnerHook_Call(g_DebugHooks.profiler_scope_begin, kProfilerKindPhase, static_cast<int32_t>(phase));
    }
    ~ProfilerScope() {
        if (m_open) RunnerHook_Call(g_DebugHooks.profiler_scope_end);
    }
    ProfilerScope(const ProfilerScope&) = delete;
    ProfilerScope& operator=(const ProfilerScope&) = delete;

  private:
    bool m_open;
};
