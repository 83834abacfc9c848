/*
 * Builds the call tree by timing nested scopes and turns it into totals, samples and debugger
 * replies. Init must come first, as it creates the root node on which scopes hang. In a profiled
 * frame BeginFrame clears the stack and the overhead, BeginScope and EndScope walk down and up the
 * tree, and EndFrame adds the frame to the totals, then appends samples or writes a dump when due.
 * The stack and m_currentNode move together: the current node is that of the innermost open scope,
 * or the root. WriteToDebugger hands the collected data over between frames and starts the
 * collection afresh.
 */
#include "engine/debug/profiler/profiler.h"

#include <algorithm>

#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/timing.h"
#include "engine/runner/host/game_folders.h"

Profiler g_Profiler;

namespace {

// These three are starting reservations, not limits; the vectors grow past them.
constexpr size_t kStackRoom = 10;
constexpr size_t kNodeRoom = 128;
constexpr size_t kSampleRoom = 32768;
constexpr uint32_t kIdBits = 0x0FFFFFFF;

const char* const kPhaseNames[] = {
#include "engine/debug/profiler/profiler_phase_names.inc"
};

// Kind 6 with id 21 gives 0x60000015. The mask keeps an id's top four bits from spilling into the
// kind.
uint32_t NodeKey(int32_t kind, int32_t id) {
    return (static_cast<uint32_t>(kind) << 28) | (static_cast<uint32_t>(id) & kIdBits);
}

// Appends the value's bytes as they lie in memory. Callers name T explicitly, since it fixes the
// width of the field in the reply.
template <typename T> void Put(std::string* reply, T value) {
    reply->append(reinterpret_cast<const char*>(&value), sizeof value);
}

bool HasFolderPart(const std::string& path) {
    return path.find_first_of("/\\") != std::string::npos;
}

} // namespace

const char* Profiler_PhaseName(int32_t id) {
    if (id < 0 || id >= Profiler_PhaseNameCount()) return nullptr;
    return kPhaseNames[id];
}

int32_t Profiler_PhaseNameCount() {
    return static_cast<int32_t>(sizeof kPhaseNames / sizeof kPhaseNames[0]);
}

int64_t Profiler::Clock() const {
    return Timing_Time();
}

// The assignment wipes everything, the paused and enabled flags included, so settings made before
// Init are lost. With a dump file profiling is enabled at once; without one it waits for
// SetDebuggerEnabled.
void Profiler::Init(const char* dump_path, int32_t interval) {
    *this = Profiler{};
    m_initialised = true;
    const bool named = dump_path != nullptr;
    m_streaming = !named && !g_Version2Mode;
    m_dumping = named;
    m_dumpInterval = interval;
    m_stack.reserve(kStackRoom);
    m_nodes.reserve(kNodeRoom);
    ResetTree();
    if (m_streaming) m_samples.reserve(kSampleRoom);
    if (named) {
        m_enabled = true;
        m_dumpInSaveArea = !HasFolderPart(dump_path);
        m_dumpPath = m_dumpInSaveArea ? GetSavePrePend() + dump_path : std::string(dump_path);
    }
}

// Even the root node goes, so no scope may be opened again before Init.
void Profiler::Free() {
    m_initialised = false;
    m_enabled = false;
    m_active = false;
    m_stack = {};
    m_nodes = {};
    m_samples = {};
    m_codeNames = {};
    m_codeNamesMade = false;
    m_dumpPath.clear();
}

// The root must exist at all times between Init and Free, because BeginScope indexes m_nodes
// without a test. The stack goes too, as its entries hold node indices of the old tree.
void Profiler::ResetTree() {
    m_stack.clear();
    m_nodes.clear();
    m_nodes.push_back(ProfilerNode{});
    m_currentNode = 0;
}

// Enabling takes effect at the next BeginFrame, while disabling ends the running frame's profiling
// at once, and EndFrame then does not count that frame.
void Profiler::SetDebuggerEnabled(bool enabled) {
    m_enabled = enabled;
    if (!enabled) m_active = false;
}

void Profiler::SetPaused(bool paused) {
    m_paused = paused;
    if (paused) m_active = false;
}

void Profiler::BeginFrame() {
    if (!m_enabled || m_paused) {
        m_active = false;
        // Zero marks that there is no previous frame, so the gap while disabled or paused does not
        // enter the frame period.
        m_frameStart = 0;
        return;
    }
    m_active = true;
    m_inFrame = true;
    m_overhead = 0;
    m_stepTime = 0;
    m_stack.clear();
    m_currentNode = 0;
    const uint64_t now = static_cast<uint64_t>(Clock());
    // The period runs from begin to begin: frames starting at 1000 and 17000 add 16000.
    if (m_frameStart != 0) m_totalFramePeriod += now - m_frameStart;
    m_frameStart = now;
}

void Profiler::BeginStep() {
    m_stepStart = static_cast<uint64_t>(Clock()) - m_overhead;
    m_stepTime = 0;
    BeginScope(6, 21);
}

void Profiler::EndStep() {
    EndScope();
    // Both ends have the overhead of their moment taken off, so only bookkeeping within the step
    // is left out. A step from 5000 with overhead 40 to 7000 with overhead 100 counts 6900 - 4960
    // = 1940.
    m_stepTime = static_cast<uint64_t>(Clock()) - m_overhead - m_stepStart;
    m_totalStepTime += m_stepTime;
}

void Profiler::BeginScope(int32_t kind, int32_t id) {
    const uint64_t t0 = static_cast<uint64_t>(Clock());
    const uint32_t key = NodeKey(kind, id);
    int32_t last = -1;
    // Looks for the key among the current node's children; last ends on the final sibling, where a
    // new node is linked. Links are indices, not pointers, so they survive the vector's growth.
    int32_t child = m_nodes[m_currentNode].first_child;
    while (child >= 0 && m_nodes[child].key != key) {
        last = child;
        child = m_nodes[child].next_sibling;
    }
    if (child < 0) {
        child = static_cast<int32_t>(m_nodes.size());
        ProfilerNode node;
        node.key = key;
        m_nodes.push_back(node);
        if (last < 0)
            m_nodes[m_currentNode].first_child = child;
        else
            m_nodes[last].next_sibling = child;
    }
    m_currentNode = child;
    ProfilerScopeEntry entry{kind, id, child, 0};
    const uint64_t t1 = static_cast<uint64_t>(Clock());
    // The overhead is raised before start is formed, so the lookup above is not charged to the
    // scope. With t0 100, t1 103 and overhead 10, start is 103 - 13 = 90; an end at 150 gives 137
    // - 90 = 47.
    m_overhead += t1 - t0;
    entry.start = t1 - m_overhead;
    m_stack.push_back(entry);
}

void Profiler::EndScope() {
    if (m_stack.empty()) return;
    const uint64_t t = static_cast<uint64_t>(Clock()) - m_overhead;
    const ProfilerScopeEntry entry = m_stack.back();
    m_stack.pop_back();
    const uint64_t elapsed = t - entry.start;
    ProfilerNode& node = m_nodes[entry.node];
    node.call_count += 1;
    node.total_time += elapsed;
    node.frame_time += static_cast<uint32_t>(elapsed);
    m_currentNode = m_stack.empty() ? 0 : m_stack.back().node;
}

// Each frame gives busy time, step time and node count, then three words per node when there is
// more than the root. Kind 6, id 21 is written as 600021.
void Profiler::AppendSamples(uint64_t busy) {
    const uint32_t n = static_cast<uint32_t>(m_nodes.size());
    m_samples.push_back(static_cast<uint32_t>(busy));
    m_samples.push_back(static_cast<uint32_t>(m_stepTime));
    m_samples.push_back(n);
    if (n <= 1) return;
    for (ProfilerNode& node : m_nodes) {
        m_samples.push_back((node.key >> 28) * 100000u + (node.key & kIdBits));
        m_samples.push_back(node.frame_time);
        // Cleared so that the next frame's sample holds that frame's time alone.
        node.frame_time = 0;
        // The next sibling goes in the high half and the first child in the low half, with -1 as
        // 0xFFFF: sibling 3 and no child give 0x0003FFFF.
        m_samples.push_back((static_cast<uint32_t>(node.next_sibling) & 0xFFFFu) << 16 |
                            (static_cast<uint32_t>(node.first_child) & 0xFFFFu));
    }
}

void Profiler::EndFrame() {
    // Cleared before the test of m_active, so a frame that was paused midway does not keep
    // WriteToDebugger answering 0.
    m_inFrame = false;
    if (!m_active) return;
    m_frameCount += 1;
    const uint64_t busy = static_cast<uint64_t>(Clock()) - m_overhead - m_frameStart;
    m_totalBusyTime += busy;
    if (m_streaming) AppendSamples(busy);
    if (m_dumping && m_dumpInterval > 0) {
        const uint64_t now = static_cast<uint64_t>(Clock());
        // The first profiled frame only starts the interval.
        if (m_lastDumpTime == 0) m_lastDumpTime = now;
        // The interval in microseconds is formed in 64 bits: long intervals
        // stay long.
        if (now - m_lastDumpTime > static_cast<uint64_t>(m_dumpInterval) * 1000000u) {
            DumpToFile();
            m_lastDumpTime = now;
        }
    }
}

void Profiler::WriteToDebugger(std::string* buffer) {
    if (m_inFrame || m_frameCount == 0) {
        Put<int32_t>(buffer, 0);
        return;
    }
    Put<int32_t>(buffer, m_frameCount);
    Put<float>(buffer, static_cast<float>(static_cast<double>(m_totalBusyTime) / 1000.0));
    Put<float>(buffer, static_cast<float>(static_cast<double>(m_totalStepTime) / 1000.0));
    Put<float>(buffer, static_cast<float>(static_cast<double>(m_totalFramePeriod) / 1000.0));
    const int32_t count = static_cast<int32_t>(m_nodes.size());
    Put<int32_t>(buffer, count);
    if (count > 1) {
        for (const ProfilerNode& node : m_nodes) {
            Put<uint32_t>(buffer, (node.key >> 28) * 100000u + (node.key & kIdBits));
            // The reply carries the low 32 bits of the 64-bit count and time.
            Put<uint32_t>(buffer, static_cast<uint32_t>(node.call_count));
            Put<uint32_t>(buffer, static_cast<uint32_t>(node.total_time));
            Put<int32_t>(buffer, node.first_child);
            Put<int32_t>(buffer, node.next_sibling);
        }
    }
    if (m_streaming) {
        // The 1 announces samples, which run to the end of what is appended here; no length word
        // precedes them.
        Put<uint32_t>(buffer, 1);
        buffer->append(reinterpret_cast<const char*>(m_samples.data()), m_samples.size() * sizeof(uint32_t));
        m_samples.clear();
    } else {
        Put<uint32_t>(buffer, 0);
    }
    // Totals and tree are reset together so that they cover the same frames. m_frameStart stays,
    // so the next frame still adds its period.
    m_frameCount = 0;
    m_totalBusyTime = 0;
    m_totalStepTime = 0;
    m_totalFramePeriod = 0;
    ResetTree();
}

void Profiler::DumpIfConfigured() {
    if (m_initialised && m_dumping && !m_dumpPath.empty()) DumpToFile();
}
