// The profile dump: the run's totals and the tree merged by scope, largest
// total first.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <filesystem>

#include "engine/core/builtins/builtins.h"
#include "engine/core/object/code.h"
#include "engine/core/system/console.h"
#include "engine/debug/profiler/profiler.h"
#include "engine/runner/base/command_line.h"
#include "engine/services/os_queries.h"

namespace {

constexpr size_t kLineRoom = 1023; // 1022 characters and the terminator

const char* const kPlatformNames[] = {
#include "engine/debug/profiler/profiler_platform_names.inc"
};

// The type is tested against the table's length before it indexes, so a negative type or one past
// the included list prints as "?".
const char* PlatformName(int32_t type) {
    const int32_t count = static_cast<int32_t>(sizeof kPlatformNames / sizeof kPlatformNames[0]);
    return type >= 0 && type < count ? kPlatformNames[type] : "?";
}

// One line: the formatted text, cut at 1022 characters, and a line feed.
void Line(std::string* out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Line(std::string* out, const char* format, ...) {
    char text[kLineRoom];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    *out += text;
    *out += '\n';
}

// The sum over every tree node that shares one key, wherever in the tree those nodes sit.
struct MergedEntry {
    uint32_t key;
    uint64_t call_count;
    uint64_t total_time;
};

// Per frame or per call; a run without frames or calls shows 0.
float Per(double amount, double count) {
    return count != 0 ? static_cast<float>(amount / count) : 0.0f;
}

} // namespace

// Undoes the packing of NodeKey: the key 0x60000015 splits into kind 6 and id 21, a phase name.
// Kind 1 looks in the code names and kind 0 in the builtin rows. An unknown kind, a missing row or
// an empty name falls through to "<?>", so a row of the dump is never left without a label.
std::string Profiler::NodeName(uint32_t key) {
    const int32_t kind = static_cast<int32_t>(key >> 28);
    const int32_t id = static_cast<int32_t>(key & 0x0FFFFFFF);
    if (kind == 6) {
        const char* phase = Profiler_PhaseName(id);
        if (phase != nullptr) return std::string("[") + phase + "]";
    } else if (kind == 1) {
        // The mask above leaves id at 28 bits, so it cannot be negative and only the upper bound
        // needs a test.
        if (id < static_cast<int32_t>(m_codeNames.size()) && !m_codeNames[id].empty()) return m_codeNames[id];
    } else if (kind == 0) {
        const BuiltinFunctionEntry* row = Code_Function_Row(id);
        if (row != nullptr && !row->name.empty()) return row->name;
    }
    return "<?>";
}

std::string Profiler::DumpText() {
    // The names are copied on the first dump and kept. Code entries that appear after it print as
    // "<?>" until Init or Free drops the copy.
    if (!m_codeNamesMade) {
        for (CCode* entry = Code_FirstEntry(); entry != nullptr; entry = entry->next) {
            if (entry->index < 0) continue;
            // Entries may come in any index order, so the table grows to the highest index met.
            // Indices that no entry claims stay empty strings, which NodeName takes as unknown.
            if (entry->index >= static_cast<int32_t>(m_codeNames.size()))
                m_codeNames.resize(entry->index + 1);
            m_codeNames[entry->index] = entry->name;
        }
        m_codeNamesMade = true;
    }

    std::vector<MergedEntry> merged;
    // Node 0 is skipped: it is the root, which no scope closes, and its key 0 would otherwise
    // merge with builtin id 0.
    for (size_t i = 1; i < m_nodes.size(); ++i) {
        const ProfilerNode& node = m_nodes[i];
        // A scope opened under two parents has two nodes with the same key. Nodes of 3 calls in
        // 400 us and 1 call in 100 us become one row of 4 calls and 500 us. A node's time includes
        // the scopes nested in it, so the rows do not add up to the frame total.
        auto found = std::find_if(merged.begin(), merged.end(),
                                  [&](const MergedEntry& e) { return e.key == node.key; });
        if (found == merged.end()) {
            merged.push_back({node.key, node.call_count, node.total_time});
        } else {
            found->call_count += node.call_count;
            found->total_time += node.total_time;
        }
    }
    // The sort is stable, so scopes with equal totals keep the order in which they were first
    // opened.
    std::stable_sort(merged.begin(), merged.end(),
                     [](const MergedEntry& a, const MergedEntry& b) { return a.total_time > b.total_time; });

    const double frames = m_frameCount;
    std::string out;
    Line(&out, "%s (%s)\n", g_GameFileName.c_str(), PlatformName(OS_GetType()));
    Line(&out, "%-30s %d", "Frame Count:", m_frameCount);
    // The integer division drops the part of a millisecond: 1999 us prints as 1.
    Line(&out, "%-30s %d", "Frame total ms:", static_cast<int32_t>(m_totalBusyTime / 1000));
    Line(&out, "%-30s %.2f", "Average frame time(ms):",
         static_cast<double>(Per(static_cast<double>(m_totalBusyTime) / 1000.0, frames)));
    Line(&out, "%-30s %.2f", "Average step time(ms):",
         static_cast<double>(Per(static_cast<double>(m_totalStepTime) / 1000.0, frames)));
    Line(&out, "%s", "");
    Line(&out, "%-50s %-12s %-12s %s", "CALL", "MS/FRAME", "MS/CALL", "CALLS/FRAME");
    for (const MergedEntry& e : merged) {
        const double total = static_cast<double>(e.total_time);
        const double calls = static_cast<double>(e.call_count);
        // Per gives microseconds here and the factor turns them into milliseconds. With 6000 us, 4
        // calls and 2 frames the row reads 3.000, 1.500 and 2.000.
        Line(&out, "%-50s %-12.3f %-12.3f %.3f", NodeName(e.key).c_str(),
             static_cast<double>(Per(total, frames) * 0.001f),
             static_cast<double>(Per(total, calls) * 0.001f), static_cast<double>(Per(calls, frames)));
    }
    return out;
}

bool Profiler::DumpToFile() {
    g_DebugConsole->Output("Dumping profile data to %s\n", m_dumpPath.c_str());
    // The save area is made on first use.
    if (m_dumpInSaveArea) {
        // A failure here is not reported on its own; it shows when the file below cannot be
        // opened.
        std::error_code ignored;
        std::filesystem::create_directories(std::filesystem::path(m_dumpPath).parent_path(), ignored);
    }
    // Mode "w" replaces the previous dump. Since dumping resets no totals, the newest file covers
    // all that the one before it did, unless the debugger's read came in between.
    FILE* file = std::fopen(m_dumpPath.c_str(), "w");
    if (file == nullptr) {
        g_DebugConsole->Output("...FAILED to open file\n");
        return false;
    }
    const std::string text = DumpText();
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    return true;
}
