// Profiler scopes of the engine's phases (kind 6) above the core, opened for
// the duration of a block only while the profiler is active.
#pragma once

#include <cstdint>

#include "engine/core/object/profiler_phase.h"
#include "engine/runner/base/runner_hooks.h"

class ProfilerScope {
  public:
    explicit ProfilerScope(ProfilerPhase phase)
        : m_open(RunnerHook_Ask(g_DebugHooks.profiler_active, false)) {
        if (m_open)
            RunnerHook_Call(g_DebugHooks.profiler_scope_begin, kProfilerKindPhase,
                            static_cast<int32_t>(phase));
    }
    ~ProfilerScope() {
        if (m_open) RunnerHook_Call(g_DebugHooks.profiler_scope_end);
    }
    ProfilerScope(const ProfilerScope&) = delete;
    ProfilerScope& operator=(const ProfilerScope&) = delete;

  private:
    bool m_open;
};
