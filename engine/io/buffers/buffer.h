// Binary buffers: a block of bytes with a cursor, typed little-endian reads
// and writes, and whole-range operations (copies, fills, digests, Base64,
// zlib, files, surfaces).
//
// Rules:
//   - kinds: fixed (reads and writes that do not fit fail), grow (a write
//     past the end enlarges the buffer to the larger of twice its size and
//     what is needed, at least 1, up to INT32_MAX), wrap (offsets and the
//     cursor run round modulo the size; multi-byte values are split across
//     the end), fast (bytes only, no alignment), vbuffer (as fixed);
//   - Write and Read first move the cursor to the next multiple of the
//     alignment; a wrap buffer keeps an alignment phase so that the grid
//     follows the stream of values once it has wrapped round;
//   - the used size is the high-water mark of written bytes (never above the
//     size); saves, compression and Base64 take that many bytes;
//   - positions and sizes are computed in 64 bits, so no offset or count a
//     script passes can overflow; no operation ever touches a byte outside
//     the block;
//   - a buffer over caller memory (owns clear) never frees it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/value/rvalue.h"

enum BufferKind : int32_t {
    kBufferFixed = 0,
    kBufferGrow = 1,
    kBufferWrap = 2,
    kBufferFast = 3,
    kBufferVBuffer = 4,
};

enum BufferDataType : int32_t {
    kBufferU8 = 1,
    kBufferS8 = 2,
    kBufferU16 = 3,
    kBufferS16 = 4,
    kBufferU32 = 5,
    kBufferS32 = 6,
    kBufferF16 = 7,
    kBufferF32 = 8,
    kBufferF64 = 9,
    kBufferBool = 10,
    kBufferString = 11,
    kBufferU64 = 12,
    kBufferText = 13,
};

enum BufferSeekBase : int32_t {
    kBufferSeekStart = 0,
    kBufferSeekRelative = 1,
    kBufferSeekEnd = 2,
};

// Result codes of Write, WriteArray and Read.
constexpr int32_t kBufferDone = 0;
constexpr int32_t kBufferBadType = -1;   // unknown type, or a value that gives no text
constexpr int32_t kBufferNoRoom = -2;    // at or past the end of a buffer that cannot grow
constexpr int32_t kBufferBytesOnly = -4; // a fast buffer (or WriteArray) given another type than u8
// The number Read leaves in its result when it read past the end.
constexpr double kBufferReadOutside = -3;

constexpr int32_t kBufferMaxAlignment = 1024;

// Bounds of the run, changeable by tests.
struct BufferLimits {
    int64_t max_size = INT32_MAX;                // a buffer never grows beyond it
    int64_t decompress_cap = int64_t(256) << 20; // largest output of Decompress
};
extern BufferLimits g_BufferLimits;

// Byte count of the fixed-size types; 0 for strings, text and unknown types.
int32_t Buffer_SizeOf(int32_t type);
// The smallest power of two not below the request, within 1..1024.
int32_t Buffer_RoundAlignment(int32_t alignment);

class IBuffer {
  public:
    // A cleared buffer of that size (size + alignment bytes are allocated).
    IBuffer(int32_t size, int32_t kind, int32_t alignment);
    // A buffer over the caller's memory (aligned data = data).
    IBuffer(uint8_t* data, int32_t size, int32_t kind, int32_t alignment, bool owns);
    // An empty grow buffer of alignment 1.
    IBuffer();
    virtual ~IBuffer();
    IBuffer(const IBuffer&) = delete;
    IBuffer& operator=(const IBuffer&) = delete;

    // Typed access at the cursor (aligned first). Read leaves the number
    // kBufferReadOutside in result past the end (non-fast buffers).
    virtual int32_t Write(int32_t type, const RValue& value);
    virtual int32_t Read(int32_t type, RValue* result);
    // Typed access at an offset; the cursor does not move and nothing is
    // aligned. Peek leaves result unchanged when nothing is read there;
    // strings are never peeked (the number 0).
    virtual void Peek(int64_t offset, int32_t type, RValue* result);
    virtual void Poke(int64_t offset, int32_t type, const RValue& value);

    // count bytes at the cursor without alignment or wrap-around; a non-grow
    // buffer refuses an array that would end at or past its end.
    int32_t WriteArray(int32_t type, const uint8_t* bytes, int64_t count);
    // The new position.
    int64_t Seek(int32_t base, int64_t offset);

    // File-style access at the cursor (no alignment): a grow buffer grows to
    // exactly what is needed, a wrap buffer runs round, other buffers clip
    // at the end. The number of bytes moved.
    int64_t WriteBytes(const void* bytes, int64_t element_size, int64_t element_count);
    int64_t ReadBytes(void* out, int64_t element_size, int64_t element_count);
    // A string value (buffer_string) through Write and Read; a null text is
    // written as the text "\x04".
    int32_t WriteString(const char* text);
    bool ReadString(std::string* text);

    // A copy of a range of the used part: the offset clamped into it, a
    // negative count meaning all of it.
    std::string CopyRange(int64_t offset, int64_t count) const;

    // Copies into this buffer from a block of source_size bytes: the core of
    // every copy into a buffer. Returns the offset after the last byte
    // placed, or -1 when nothing could be placed.
    int64_t CopyMemoryIn(const uint8_t* source, int64_t source_size, int64_t source_offset, int64_t count,
                         int64_t offset, bool may_grow, bool wraps, bool source_wraps);
    // CopyMemoryIn with this buffer's own growth and wrap rules.
    bool CopyBlockIn(const uint8_t* bytes, int64_t byte_count, int64_t source_offset, int64_t count,
                     int64_t offset);
    // Copies a range of this buffer (its size, not its used size) into dest.
    void Copy(int64_t source_offset, int64_t count, IBuffer* dest, int64_t dest_offset);
    // Copies of one value over a range with gaps between them (see the
    // fill rules in buffer_fill.cpp).
    void Fill(int64_t offset, int64_t count, int32_t type, const RValue& value, int64_t stride,
              bool zero_gaps);
    // New size, contents kept and new bytes cleared; false (nothing changed)
    // for a negative size or one above the limit.
    bool Resize(int64_t size);

    // Whole-file save and load through the sandbox: the save writes a range
    // of the used part to the save area; the load reads the save area first,
    // then the bundle, and places the file at the offset. A failed save is
    // false with errno saying why.
    bool Save(const std::string& name, int64_t offset, int64_t count) const;
    bool Load(const std::string& name, int64_t file_offset, int64_t count, int64_t offset);

    // Digests and text forms of ranges. A wrap buffer's range runs round.
    void Base64Encode(RValue* result, int64_t offset, int64_t count) const;
    bool Base64Decode(std::string_view text, int64_t offset, int64_t count);
    void MD5(RValue* result, int64_t offset, int64_t count) const;
    void SHA1(RValue* result, int64_t offset, int64_t count) const;
    // The engine's CRC-32 form (not inverted at the end) of a range.
    uint32_t CRC32(int64_t offset, int64_t count) const;

    // zlib stream of a range of the used part; false for an empty range or
    // a zlib error.
    bool Compress(int64_t offset, int64_t count, std::vector<uint8_t>* out) const;
    // Inflates the whole used part; false on a damaged stream or when the
    // output would pass g_BufferLimits.decompress_cap.
    bool Decompress(std::vector<uint8_t>* out) const;

    // The pixels of a graphics surface, 4 bytes each: the whole
    // rectangle, rows row_gap bytes apart, must fit the buffer.
    void GetSurface(int32_t surface, int64_t offset, int64_t row_gap);
    void SetSurface(int32_t surface, int64_t offset);

    uint8_t* Data() { return m_data; }
    const uint8_t* Data() const { return m_data; }
    int32_t Size() const { return m_size; }
    int32_t Kind() const { return m_kind; }
    int32_t Alignment() const { return m_alignment; }
    int32_t Position() const { return m_position; }
    int32_t UsedSize() const { return m_used; }
    int32_t Phase() const { return m_phase; }
    bool Wraps() const { return m_kind == kBufferWrap; }
    bool Grows() const { return m_kind == kBufferGrow; }
    void SetUsedSize(int32_t used) { m_used = used; }

    // Holders of the bytes (buffer sounds, pending loads); a held buffer
    // cannot be deleted by script.
    int32_t ref_count = 0;

    // Moves the cursor to the next aligned position (what Write and Read do
    // first).
    void Align();

  protected:
    // Grows a grow buffer to hold `needed` bytes; false beyond the limit.
    bool GrowFor(int64_t needed);
    void RaiseUsed(int64_t end);
    // n bytes from/to the cursor, a wrap buffer byte by byte round the end.
    void PutAtCursor(const uint8_t* bytes, int64_t n);
    void GetAtCursor(uint8_t* bytes, int64_t n);
    int64_t Normalise(int64_t offset) const;

    uint8_t* m_block = nullptr; // what was allocated (or the caller's memory)
    uint8_t* m_data = nullptr;  // byte 0
    int32_t m_size = 0;
    int32_t m_alignment = 1;
    int32_t m_kind = kBufferGrow;
    int32_t m_position = 0;
    int32_t m_used = 0;
    int32_t m_phase = 0;
    bool m_owns = true;
};

// The fast kind: bytes only, no alignment.
class Buffer_Fast final : public IBuffer {
  public:
    Buffer_Fast(int32_t size, int32_t alignment) : IBuffer(size, kBufferFast, alignment) {}
    int32_t Write(int32_t type, const RValue& value) override;
    int32_t Read(int32_t type, RValue* result) override;
    void Peek(int64_t offset, int32_t type, RValue* result) override;
    void Poke(int64_t offset, int32_t type, const RValue& value) override;
};

// CopyMemoryIn's clipping and wrap-around rules between two plain blocks
// (no growth, no used size): the destination offset after the last byte, or
// -1 when nothing could be copied.
int64_t Buffer_CopyMemoryOut(uint8_t* dest, int64_t dest_size, const uint8_t* source, int64_t source_size,
                             int64_t source_offset, int64_t count, int64_t dest_offset, bool dest_wraps,
                             bool source_wraps);

// The bytes of a value as written for a type; false for an unknown type or
// a string value without text. With integers_as_int32 every integer type
// takes QbGetInt32 (the fill rule).
bool Buffer_ValueBytes(int32_t type, const RValue& value, bool integers_as_int32, std::string* bytes);
// The value of n stored bytes read as a type (strings excluded).
void Buffer_BytesValue(int32_t type, const uint8_t* bytes, RValue* result);
