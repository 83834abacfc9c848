// Checked access to the game data file in memory. Every read of a loader goes
// through these helpers: a field, record or string that does not lie wholly
// inside the file is refused with a message instead of being read, so a
// damaged file can never make a loader read past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The whole file, unmoved for the run. Loaders keep pointers into it and a few
// patch it in place, so the bytes are writable.
struct DataImage {
    uint8_t* data = nullptr;
    size_t size = 0;

    // True when [offset, offset + n) lies inside the file.
    bool Has(size_t offset, size_t n) const { return offset <= size && n <= size - offset; }
    // Unchecked little-endian reads, for offsets the caller has checked.
    uint32_t U32(size_t offset) const;
    uint16_t U16(size_t offset) const;
    void PutU32(size_t offset, uint32_t value);
    void PutU16(size_t offset, uint16_t value);
    // True when the address points into the file (its end included).
    bool Contains(const void* address) const;
    // True when a texture-page entry, which is read in place as eleven 16-bit
    // fields, lies wholly inside the file at an even offset.
    bool HasPageEntry(size_t offset) const;
};

// One chunk of the container: its tag and where its body lies in the file.
struct Chunk {
    uint32_t tag = 0;
    uint32_t offset = 0; // of the body's first byte
    uint32_t length = 0; // of the body
};

// The tag as four printable characters ("?" for any other byte).
std::string Chunk_TagText(uint32_t tag);

// Reads one chunk body. Positions given to Word and Int are relative to the
// body; offsets given to Text and Record are file offsets. Each read that
// fails writes a message naming the chunk and the field into the error text
// and returns false; later reads keep the first message.
class ChunkReader {
  public:
    ChunkReader(const DataImage& image, const Chunk& chunk, std::string* error)
        : m_image(image), m_chunk(chunk), m_error(error) {}

    const DataImage& Image() const { return m_image; }
    const Chunk& Body() const { return m_chunk; }
    // File offset of a body position.
    size_t At(size_t position) const { return size_t(m_chunk.offset) + position; }
    bool HasBody(size_t position, size_t n) const {
        return position <= m_chunk.length && n <= m_chunk.length - position;
    }

    bool Word(size_t position, uint32_t* out, const char* what);
    bool Int(size_t position, int32_t* out, const char* what);
    // The text whose first character lies at the offset: its count word
    // before it and its terminating zero after it must lie in the file, and
    // the zero must follow the counted bytes. Offset 0 gives null.
    bool Text(uint32_t offset, const char** out, const char* what);
    // The same, but 0 is refused too.
    bool RequiredText(uint32_t offset, const char** out, const char* what);
    // A record of n bytes at a file offset (not 0, past the container header).
    bool Record(uint32_t offset, size_t n, const char* what);
    // A texture-page entry at a file offset: a record (DataImage::HasPageEntry).
    bool PageEntry(uint32_t offset, const char* what);
    // A table of count words at a body position; also guards count * 4.
    bool Table(size_t position, uint32_t count, size_t entry_size, const char* what);

    // Records the message (printf-style) and returns false.
    bool Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool Failed() const { return m_error != nullptr && !m_error->empty(); }

  private:
    const DataImage& m_image;
    Chunk m_chunk;
    std::string* m_error;
};

// The checked text at a file offset of any image, as ChunkReader::Text; for
// readers outside a chunk (the string table's entries, the header's names).
// Null for 0 and for a text that does not lie wholly in the file.
const char* DataImage_TextAt(const DataImage& image, uint32_t offset);
