// How much of an address range the system holds in memory: the pages of
// [begin, end) that are resident, against all of them; and the most the
// whole process has held since a mark.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace test_support {

struct ResidentPages {
    size_t resident = 0;
    size_t total = 0;
};

inline ResidentPages CountResidentPages(const void* begin, const void* end) {
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t first = reinterpret_cast<uintptr_t>(begin) & ~(page - 1);
    const uintptr_t last = reinterpret_cast<uintptr_t>(end);
    ResidentPages count;
    std::vector<unsigned char> in_memory((last - first + page - 1) / page);
    if (mincore(reinterpret_cast<void*>(first), last - first, in_memory.data()) != 0) return count;
    count.total = in_memory.size();
    for (unsigned char r : in_memory)
        count.resident += r & 1;
    return count;
}

// Starts the process's resident peak afresh from what it holds now; false
// when the system does not allow it.
inline bool MarkResidentPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.close();
    return bool(clear);
}

// The most bytes the process has held resident since the mark (or its
// start); 0 when the system does not tell.
inline size_t ResidentPeakBytes() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return size_t(std::stoull(line.substr(6))) * 1024;
    return 0;
}

} // namespace test_support
