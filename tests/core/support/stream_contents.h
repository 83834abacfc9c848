#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/text/stream.h"

// Every byte a memory stream holds, from its start to its size.
inline std::vector<uint8_t> StreamContents(const CStream& s) {
    return std::vector<uint8_t>(s.GetMemory(), s.GetMemory() + s.GetSize());
}
