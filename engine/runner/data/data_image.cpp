/*
 * Reads the game data file in memory and holds the bounds checks its loaders lean on. ChunkReader
 * turns a body position or a file offset into a tested range and only then calls the unchecked
 * reads of DataImage. A string field takes two steps: Word fetches its offset, then Text turns
 * that into a pointer into the image, which lasts only as long as the file's bytes. Failures end
 * in Fail, whose false result the checks pass straight on to their caller.
 */
#include "engine/runner/data/data_image.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/runner/data/data_format.h"

uint32_t DataImage::U32(size_t offset) const {
    const uint8_t* p = data + offset;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t DataImage::U16(size_t offset) const {
    return uint16_t(data[offset] | data[offset + 1] << 8);
}

void DataImage::PutU32(size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        data[offset + i] = uint8_t(value >> (8 * i));
}

void DataImage::PutU16(size_t offset, uint16_t value) {
    data[offset] = uint8_t(value);
    data[offset + 1] = uint8_t(value >> 8);
}

bool DataImage::Contains(const void* address) const {
    auto* a = static_cast<const uint8_t*>(address);
    return data != nullptr && a >= data && a <= data + size;
}

bool DataImage::HasPageEntry(size_t offset) const {
    return offset % 2 == 0 && Has(offset, data_format::tpag::kEntrySize);
}

std::string Chunk_TagText(uint32_t tag) {
    std::string text(4, '?');
    for (int i = 0; i < 4; ++i) {
        // A byte of 0x80 or more is negative where char is signed and above 0x7F where it is not,
        // so one of the two tests turns it down either way.
        const char c = char(tag >> (8 * i));
        if (c >= 0x20 && c < 0x7F) text[i] = c;
    }
    return text;
}

const char* DataImage_TextAt(const DataImage& image, uint32_t offset) {
    if (offset < 4 || !image.Has(offset - 4, 4)) return nullptr;
    const uint32_t count = image.U32(offset - 4);
    // The count is widened before 1 is added, since 0xFFFFFFFF + 1 would wrap to 0 in 32 bits and
    // pass. With offset 100 and count 5, the count word is at 96, the text at 100 to 104 and the
    // zero at 105.
    if (!image.Has(offset, size_t(count) + 1) || image.data[offset + count] != 0) return nullptr;
    return reinterpret_cast<const char*>(image.data + offset);
}

bool ChunkReader::Fail(const char* format, ...) {
    if (m_error == nullptr || !m_error->empty()) return false;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    *m_error = Chunk_TagText(m_chunk.tag) + ": " + text;
    return false;
}

bool ChunkReader::Word(size_t position, uint32_t* out, const char* what) {
    if (!HasBody(position, 4)) {
        return Fail("%s at body position %zu lies past the end of the %u-byte body", what, position,
                    m_chunk.length);
    }
    *out = m_image.U32(At(position));
    return true;
}

bool ChunkReader::Int(size_t position, int32_t* out, const char* what) {
    uint32_t word = 0;
    if (!Word(position, &word, what)) return false;
    *out = int32_t(word);
    return true;
}

bool ChunkReader::Text(uint32_t offset, const char** out, const char* what) {
    if (offset == 0) {
        *out = nullptr;
        return true;
    }
    *out = DataImage_TextAt(m_image, offset);
    if (*out == nullptr)
        return Fail("%s: the string at file offset 0x%X does not lie in the file", what, offset);
    return true;
}

bool ChunkReader::RequiredText(uint32_t offset, const char** out, const char* what) {
    if (offset == 0) return Fail("%s has no string (offset 0)", what);
    return Text(offset, out, what);
}

bool ChunkReader::Record(uint32_t offset, size_t n, const char* what) {
    // The range is tested against the whole file, not this chunk's body, so a record may lie in
    // another chunk.
    if (offset < data_format::kContainerHeaderSize || !m_image.Has(offset, n)) {
        return Fail("%s at file offset 0x%X (%zu bytes) does not lie in the file", what, offset, n);
    }
    return true;
}

bool ChunkReader::PageEntry(uint32_t offset, const char* what) {
    // Once Record has passed, HasPageEntry can fail only on an odd offset, which is what the
    // message below reports.
    if (!Record(offset, data_format::tpag::kEntrySize, what)) return false;
    if (!m_image.HasPageEntry(offset))
        return Fail("%s at file offset 0x%X is not on a 2-byte boundary", what, offset);
    return true;
}

bool ChunkReader::Table(size_t position, uint32_t count, size_t entry_size, const char* what) {
    // The first test keeps the subtraction from wrapping, and dividing avoids an overflowing
    // product. The entry size must not be 0. A 100-byte body with a table at 12 holds at most 88 /
    // 8 = 11 entries of 8 bytes.
    if (!HasBody(position, 0) || count > (m_chunk.length - position) / entry_size) {
        return Fail("%s: %u entries of %zu bytes do not fit in the %u-byte body", what, count, entry_size,
                    m_chunk.length);
    }
    return true;
}
