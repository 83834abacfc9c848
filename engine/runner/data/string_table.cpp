/*
 * Checks the string chunk once and then keeps only a count and a file offset, so each lookup reads
 * the entry and its text straight from the image. The same image must therefore stay loaded for as
 * long as strings are fetched.
 */
#include "engine/runner/data/string_table.h"

StringTable g_StringTable;

void StringTable_Clear() {
    g_StringTable = StringTable{};
}

bool StringTable_Load(const DataImage& image, const Chunk& chunk, std::string* error) {
    StringTable_Clear();
    ChunkReader reader(image, chunk, error);
    uint32_t count = 0;
    if (!reader.Word(0, &count, "string count") || !reader.Table(4, count, 4, "string table")) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t entry = image.U32(reader.At(4 + 4 * size_t(i)));
        // An entry close to UINT32_MAX would wrap when 4 is added, and the wrapped offset could
        // pass for valid text.
        if (entry > UINT32_MAX - 4 || DataImage_TextAt(image, entry + 4) == nullptr) {
            return reader.Fail("string %u at file offset 0x%X does not lie in the file", i, entry);
        }
    }
    g_StringTable.count = count;
    g_StringTable.table_offset = uint32_t(reader.At(4));
    return true;
}

const char* StringTable_Get(const DataImage& image, uint32_t index) {
    // The image is the caller's, so the slot is checked against its bounds again before it is
    // read.
    if (index >= g_StringTable.count || !image.Has(g_StringTable.table_offset + 4 * size_t(index), 4))
        return nullptr;
    return DataImage_TextAt(image, image.U32(g_StringTable.table_offset + 4 * size_t(index)) + 4);
}

bool StringTable_Lookup(const DataImage& image, uint32_t index, const char** text) {
    *text = nullptr;
    if (index >= g_StringTable.count || !image.Has(g_StringTable.table_offset + 4 * size_t(index), 4))
        return false;
    // Without this test a zero entry would be looked up as text at file offset 4.
    if (image.U32(g_StringTable.table_offset + 4 * size_t(index)) != 0) *text = StringTable_Get(image, index);
    return true;
}
