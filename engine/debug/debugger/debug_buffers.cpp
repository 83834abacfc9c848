/*
 * Answers the debugger's buffer request with one page per entry, echoing each index so that
 * replies can be matched, and stops with false as soon as the request runs out.
 */
#include "engine/debug/debugger/debug_buffers.h"

#include <algorithm>

#include "engine/debug/debugger/debug_wire.h"
#include "engine/io/buffers/buffer.h"
#include "engine/io/buffers/buffer_table.h"

bool Debug_CmdBuffers(DebugReader* request, DebugWriter* reply) {
    const int32_t n = request->S32();
    if (request->Failed()) return false;
    reply->U32(uint32_t(n));
    for (int32_t i = 0; i < n; ++i) {
        const int32_t index = request->S32();
        const uint32_t page = request->U32();
        if (request->Failed()) return false;
        reply->U32(uint32_t(index));
        const IBuffer* buffer = Buffer_Get(index);
        if (buffer == nullptr) {
            reply->U32(0xFFFFFFFF);
            continue;
        }
        const int64_t size = buffer->Size();
        int64_t offset = int64_t(page) * kDebugBufferPageSize;
        // A page past the end is moved back to the last one that holds data: for 2500 bytes, page
        // 5 would start at 5120, so the offset becomes 2499 / 1024 * 1024 = 2048 and 452 bytes
        // follow. An empty buffer gives offset 0 and no bytes.
        if (offset >= size) offset = size > 0 ? (size - 1) / kDebugBufferPageSize * kDebugBufferPageSize : 0;
        const int64_t k = std::min<int64_t>(size - offset, kDebugBufferPageSize);
        reply->U32(uint32_t(size));
        reply->U32(uint32_t(buffer->Kind()));
        reply->U32(uint32_t(buffer->Alignment()));
        reply->U32(uint32_t(buffer->Position()));
        reply->U32(uint32_t(offset));
        reply->U32(uint32_t(k));
        reply->Bytes(buffer->Data() + offset, size_t(k));
    }
    return true;
}
