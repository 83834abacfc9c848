// The debugger's view of binary buffers (command 16): pages of 1024 bytes.
#pragma once

#include <cstdint>

class DebugReader;
class DebugWriter;

constexpr int32_t kDebugBufferPageSize = 1024;

// Request s32 n, then n {s32 buffer index, u32 page}; per buffer the index,
// then u32 0xFFFFFFFF for a missing buffer, else its size, kind, alignment,
// position, the page's offset and bytes. False when the request ends early.
bool Debug_CmdBuffers(DebugReader* request, DebugWriter* reply);
