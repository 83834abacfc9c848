// A named profiler scope for the duration of a block, opened only while the
// profiler is enabled.
#pragma once

#include "engine/runner/base/runner_hooks.h"

class ProfilerScope {
  public:
    explicit ProfilerScope(const char* name) : m_open(RunnerHook_Ask(g_DebugHooks.profiler_enabled, false)) {
        if (m_open) RunnerHook_Call(g_DebugHooks.profiler_scope_begin, name);
    }
    ~ProfilerScope() {
        if (m_open) RunnerHook_Call(g_DebugHooks.profiler_scope_end);
    }
    ProfilerScope(const ProfilerScope&) = delete;
    ProfilerScope& operator=(const ProfilerScope&) = delete;

  private:
    bool m_open;
};
