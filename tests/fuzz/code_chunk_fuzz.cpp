// Feeds arbitrary bytes to the CODE chunk reader. Input: one byte whose low
// bit picks the layout, one byte placing the chunk inside the data, then the
// data itself. Every chunk the reader accepts is patched and walked in full,
// so a check that lets an offset or length through shows up as a stray read.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/object/vm_buffer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const bool newer = (data[0] & 1) != 0;
    std::vector<uint8_t> bytes(data + 2, data + size);
    GameDataView image{bytes.data(), bytes.size()};
    const size_t chunk_offset = bytes.empty() ? 0 : (data[1] & 0xFC) % (bytes.size() + 1);
    const size_t chunk_length = bytes.size() - chunk_offset;

    CodeChunkTable table;
    std::string error;
    if (!CodeChunk_Read(image, chunk_offset, chunk_length, newer ? 15 : 14, &table, &error)) {
        if (error.empty()) __builtin_trap(); // a refusal always says why
        return 0;
    }
    CodeChunk_PatchOldOpcodes(image, table);
    volatile uint32_t sink = 0;
    for (const CodeChunkRecord& r : table.records) {
        if (r.record == 0) continue;
        // Renumbering may rewrite a name that shares bytes with code: the
        // text is looked up again, as the engine does when it binds.
        if (const char* name = image.TextAt(r.name)) sink = sink + static_cast<uint32_t>(std::strlen(name));
        const uint32_t* words = reinterpret_cast<const uint32_t*>(image.data + r.code);
        for (uint32_t i = 0; i < r.length / 4; ++i)
            sink = sink + words[i];
        if (r.block_offset > r.length) __builtin_trap();
    }
    return 0;
}
