// The profiler: a call tree of where the frames' time goes (engine phases,
// builtin calls, code entries, nested as they run), a per-frame sample
// stream for the remote debugger, and the profile dump file.
//
// Rules:
// - One object, g_Profiler, on the main thread. Times are microseconds of the
//   engine clock (Timing_Time); a scope's times leave out the profiler's own
//   bookkeeping of the frame (the overhead).
// - Node 0 is the root (key 0). A node's key is its scope kind in the top 4
//   bits and the low 28 bits of its id; children are linked first child, next
//   sibling, in the order they were first opened.
// - A frame is profiled (Active) when the profiler was enabled and not paused
//   at its begin. Callers open and close scopes only while Active; the scope
//   operations themselves do not test it.
// - The totals count the frames since the last reset (the debugger's read
//   resets them), so successive dumps are cumulative in between.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ProfilerNode {
    uint32_t key = 0;
    uint64_t call_count = 0;
    uint64_t total_time = 0;
    int32_t first_child = -1;
    int32_t next_sibling = -1;
    uint32_t frame_time = 0; // time within the current sampling period
};

struct ProfilerScopeEntry {
    int32_t kind = 0;
    int32_t id = 0;
    int32_t node = 0;
    uint64_t start = 0; // overhead-corrected clock value
};

class Profiler {
  public:
    // At the run's start, with "-profiledump"'s file (null for none) and
    // interval. A file name without a folder lands in the save area. The
    // sample stream is kept for the debugger only without a dump file and
    // outside version-2 game data.
    void Init(const char* dump_path, int32_t interval);
    void Free();

    void SetDebuggerEnabled(bool enabled);
    void SetPaused(bool paused);

    void BeginFrame();
    void BeginStep();
    void EndStep();
    // Last in every frame; dumps when the interval has passed.
    void EndFrame();

    void BeginScope(int32_t kind, int32_t id);
    // Closes the innermost scope; nothing with none open.
    void EndScope();

    // Appends the profile (the totals, the tree, the samples; little-endian
    // words) to the debugger's reply and resets the totals and the tree; a
    // single 0 while a frame is running or before one has ended.
    void WriteToDebugger(std::string* reply);

    // At the run's end: the dump when a file was named.
    void DumpIfConfigured();
    // Writes the dump file now; false when it cannot be opened.
    bool DumpToFile();
    // The text of the dump.
    std::string DumpText();

    bool Active() const { return m_active; }
    bool Initialised() const { return m_initialised; }
    uint64_t Overhead() const { return m_overhead; }
    int32_t FrameCount() const { return m_frameCount; }
    const std::vector<ProfilerNode>& Nodes() const { return m_nodes; }
    const std::vector<uint32_t>& Samples() const { return m_samples; }
    const std::string& DumpPath() const { return m_dumpPath; }

  private:
    int64_t Clock() const;
    void ResetTree();
    void AppendSamples(uint64_t busy);
    std::string NodeName(uint32_t key);

    bool m_active = false; // the frame being run is profiled
    uint64_t m_overhead = 0;
    std::vector<ProfilerScopeEntry> m_stack;
    std::vector<ProfilerNode> m_nodes;
    bool m_initialised = false;
    bool m_enabled = false;
    bool m_paused = false;
    bool m_inFrame = false;
    bool m_streaming = false;
    bool m_dumping = false;
    std::string m_dumpPath;
    bool m_dumpInSaveArea = false;
    uint64_t m_lastDumpTime = 0;
    std::vector<std::string> m_codeNames; // by code index, made on the first dump
    bool m_codeNamesMade = false;
    int32_t m_dumpInterval = 0;
    int32_t m_frameCount = 0;
    uint64_t m_frameStart = 0;
    uint64_t m_totalBusyTime = 0;
    uint64_t m_totalFramePeriod = 0;
    uint64_t m_stepStart = 0;
    uint64_t m_totalStepTime = 0;
    uint64_t m_stepTime = 0;
    int32_t m_currentNode = 0;
    std::vector<uint32_t> m_samples;
};

extern Profiler g_Profiler;

// The name of engine phase `id` (the dump prints it in square brackets), or
// null outside the table.
const char* Profiler_PhaseName(int32_t id);
int32_t Profiler_PhaseNameCount();
