// The profiler's scope kinds and engine phases (kind 6), and the scope the
// core opens around its own phases (bounding boxes, instance collisions)
// through the code hooks, only while the profiler is active.
#pragma once

#include <cstdint>

#include "engine/core/object/code.h"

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

class CoreProfilerScope {
  public:
    explicit CoreProfilerScope(ProfilerPhase phase)
        : m_open(g_CodeHooks.profiler_active != nullptr && g_CodeHooks.profiler_active() &&
                 g_CodeHooks.profiler_begin != nullptr && g_CodeHooks.profiler_end != nullptr) {
        if (m_open) g_CodeHooks.profiler_begin(kProfilerKindPhase, static_cast<int32_t>(phase));
    }
    ~CoreProfilerScope() {
        if (m_open) g_CodeHooks.profiler_end();
    }
    CoreProfilerScope(const CoreProfilerScope&) = delete;
    CoreProfilerScope& operator=(const CoreProfilerScope&) = delete;

  private:
    bool m_open;
};
