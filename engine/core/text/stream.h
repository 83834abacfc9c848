// CStream: the engine's growable in-memory byte stream. A block of bytes with
// a size and one read/write position; typed little-endian reads and writes,
// strings with a 32-bit length prefix, hexadecimal text, file loading, views
// that share another stream's bytes, and zlib decompression of an embedded
// block (ZDecompressStream).
//
// Reads never fail: past the end they give 0, null or fewer bytes, and never
// touch memory beyond the size. Writes grow the buffer (at least doubling it)
// and report 0 when it cannot grow. Blocks come from the memory manager; the
// texts handed out by ReadString and ToHex are memory-manager blocks that the
// caller releases with MemoryManager::Free.
#pragma once

#include <cstdint>

class CStream {
  public:
    explicit CStream(uint32_t size = 0);
    ~CStream();
    CStream(const CStream&) = delete;
    CStream& operator=(const CStream&) = delete;

    uint8_t* GetMemory() const { return m_buffer; }
    // Low 32 bits of the size and of the position.
    uint32_t GetSize() const { return uint32_t(m_size); }
    uint32_t GetPosition() const { return uint32_t(m_position); }
    uint64_t GetSize64() const { return m_size; }
    uint64_t GetPosition64() const { return m_position; }
    void SetPosition(uint64_t position) { m_position = position; }

    // The bytes belong to someone else (a view or a caller's buffer) and are
    // never freed by the stream.
    bool IsExternal() const { return m_external; }
    void SetExternal(bool external) { m_external = external; }

    // Origin 0 from the start, 1 from the current position, 2 from the end;
    // any other origin changes nothing. A result before the start is 0.
    uint64_t Seek(int32_t offset, int origin);

    // The stream now reads buffer; position 0; the external flag is kept. An
    // owned stream takes ownership of buffer and releases its previous one.
    void SetMemory(void* buffer, uint64_t size);

    // Copies up to n bytes from the position; returns the count copied.
    int64_t Read(void* destination, int64_t n);
    // Little-endian values at the position. At or past the end: 0, no move.
    // With fewer bytes left than the value needs, the missing bytes read as 0
    // and the position advances over the bytes that were there.
    uint32_t ReadInteger();
    uint64_t ReadInt64();
    double ReadDouble();
    // Reads a 32-bit count and that many bytes into a new terminated text; a
    // count of 0 gives null. The text holds at most the bytes that remain.
    void ReadString(char** text);

    // Writes n bytes at the position, growing as needed; returns n, or 0 for
    // null data, n not above 0, or a buffer that cannot grow.
    int64_t Write(const void* data, int64_t n);
    void WriteInteger(uint32_t value);
    void WriteInt64(uint64_t value);
    void WriteDouble(double value);
    // A 32-bit byte count (0 for null), then the bytes without terminator.
    void WriteString(const char* text);

    // Takes count bytes from source's position (count 0: the whole source,
    // copied). With share, this stream becomes a view of those bytes (no
    // copy; writes reach the source; the view must not outlive the source's
    // buffer). The source's position advances by the count taken and this
    // stream's position ends after the data. Returns the count taken.
    uint64_t CopyFrom(CStream* source, uint64_t count, bool share);

    // The bytes before the position as uppercase hexadecimal text, two digits
    // a byte, high nibble first; null when the position is 0.
    void ToHex(char** text) const;
    // Replaces the contents with the bytes of the leading whole pairs of hex
    // digits (either case) of text; position 0. Null or "" changes nothing.
    void FromHex(const char* text);

    // Replaces the contents with a file's bytes after the first skip bytes,
    // from the save area when the file is there, else from the game's bundle
    // (through the Runner's file hooks). A missing file, or a skip not below
    // its size, leaves the stream empty. The position is kept.
    void LoadFromFile(const char* name, uint64_t skip);

    // Maps every byte in [start, start + length) (length not above 0: to the
    // end) through the inverse of the permutation Stream_BuildPermutation
    // gives for seed. Bytes outside the stream are left alone.
    void ConvertBytes(uint32_t seed, int64_t start, int64_t length);

  private:
    // Makes room for n bytes at the position; false when it cannot.
    bool Reserve(uint64_t n, int tag_line);
    // Replaces a borrowed buffer by an owned copy of capacity bytes.
    bool TakeOwnership(uint64_t capacity, int tag_line);
    void Release();
    uint64_t ReadLittleEndian(int width);
    void WriteLittleEndian(uint64_t value, int width);

    bool m_external = false;
    uint64_t m_size = 0;
    uint64_t m_position = 0;
    uint8_t* m_buffer = nullptr;
};

// Decompresses a block of source at its position: a 32-bit little-endian
// length n, then n bytes of zlib data. Returns a new owned stream positioned
// at 0 with the inflated bytes, or null when the data is damaged, truncated,
// asks for a dictionary, or is empty. The source's position moves past the
// block. The caller deletes the result.
CStream* ZDecompressStream(CStream* source);

// The byte permutation behind CStream::ConvertBytes: it starts as the
// identity and is shuffled by swaps whose positions come from the seed. Data
// is produced by replacing each byte b with permutation[b].
void Stream_BuildPermutation(uint32_t seed, uint8_t permutation[256]);
