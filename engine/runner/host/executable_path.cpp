/*
 * Reads a link of unknown length by retrying with a doubled buffer.
 */
#include "engine/runner/host/executable_path.h"

#include <unistd.h>

#include <vector>

std::string GetProgramPath() {
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return std::string();
        // A full buffer may mean readlink truncated the path.
        if (size_t(n) < buffer.size()) return std::string(buffer.data(), size_t(n));
        buffer.resize(buffer.size() * 2);
    }
}
