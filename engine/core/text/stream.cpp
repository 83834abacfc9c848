/*
 * Implements a growable byte stream over one memory block, with a size and a position that reads
 * and writes move. The block is either owned or borrowed from elsewhere; the external mark decides
 * whether it may be freed or resized, and a write that must grow a borrowed block first moves to
 * an owned copy. Writes pass through Reserve, which enlarges the size itself, so the size can
 * exceed the bytes written. On top of this sit string, hex, byte-substitution and file helpers,
 * and a zlib decompressor that reads one stream and fills another.
 */
#include "engine/core/text/stream.h"

#include <algorithm>
#include <cstring>
#include <string>

#include <zlib.h>

#include "engine/core/memory/memory_manager.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/console.h"
#include "engine/core/system/os_support.h"

namespace {

constexpr const char* kTag = "Files\\Support\\Support_Stream";
// The manager takes 32-bit sizes; a stream never grows beyond that.
constexpr uint64_t kMaxBytes = UINT32_MAX;

// Bytes left after the position; 0 when the position is at or past the end.
inline uint64_t Remaining(uint64_t size, uint64_t position) {
    return position < size ? size - position : 0;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

} // namespace

CStream::CStream(uint32_t size) {
    if (size == 0) return;
    m_buffer = static_cast<uint8_t*>(MemoryManager::Alloc(size, kTag, 76, true));
    // The size is set only once there is a block to match it.
    if (m_buffer != nullptr) m_size = size;
}

CStream::~CStream() {
    Release();
}

// Clears just the pointer. The size and the external mark keep their old values, so code that goes
// on using the stream must set both, as CopyFrom and LoadFromFile do.
void CStream::Release() {
    if (!m_external) MemoryManager::Free(m_buffer);
    m_buffer = nullptr;
}

// Origins 0, 1 and 2 count from the start, the position and the end; another value changes
// nothing. A target before the start becomes 0, so -12 from the end of 10 bytes gives 0. A target
// past the end is kept: reads there return nothing and a write grows the stream.
uint64_t CStream::Seek(int32_t offset, int origin) {
    int64_t base;
    switch (origin) {
    case 0:
        base = 0;
        break;
    case 1:
        // The cap keeps a huge position from turning negative in the signed type.
        base = int64_t(std::min<uint64_t>(m_position, INT64_MAX));
        break;
    case 2:
        base = int64_t(m_size);
        break;
    default:
        return m_position;
    }
    const int64_t target = base + offset;
    m_position = target < 0 ? 0 : uint64_t(target);
    return m_position;
}

// The external mark is left alone, so a stream that owned its block owns the new buffer too and
// will release it through MemoryManager. Passing the current buffer frees nothing and only sets
// the size and resets the position.
void CStream::SetMemory(void* buffer, uint64_t size) {
    if (!m_external && buffer != m_buffer) MemoryManager::Free(m_buffer);
    m_buffer = static_cast<uint8_t*>(buffer);
    m_size = buffer != nullptr ? size : 0;
    m_position = 0;
}

// Drops the old pointer without freeing it, so it is meant for borrowed buffers only. Size and
// position are unchanged, and on failure so is the whole stream.
bool CStream::TakeOwnership(uint64_t capacity, int tag_line) {
    if (capacity > kMaxBytes) return false;
    uint8_t* block = nullptr;
    if (capacity > 0) {
        block = static_cast<uint8_t*>(MemoryManager::Alloc(uint32_t(capacity), kTag, tag_line, true));
        if (block == nullptr) return false;
        if (m_buffer != nullptr) std::memcpy(block, m_buffer, std::min(m_size, capacity));
    }
    m_buffer = block;
    m_external = false;
    return true;
}

// Makes sure n bytes fit at the position; false leaves the stream as it was.
bool CStream::Reserve(uint64_t n, int tag_line) {
    if (Remaining(m_size, m_position) >= n) return true;
    // Comparing n with the difference avoids a sum that could wrap.
    if (m_position > kMaxBytes || n > kMaxBytes - m_position) return false;
    // Doubling keeps repeated small writes cheap: size 10, position 8 and n 5 give 20. After a
    // seek far past the end the need wins: size 10, position 30 and n 4 give 34. Either way the
    // result exceeds the old size, so the clearing below has a positive length.
    const uint64_t new_size = std::min(std::max(m_size * 2, m_position + n), kMaxBytes);

    if (m_external) {
        // A view or a caller's buffer cannot be resized in place: continue on
        // an owned copy, leaving the borrowed bytes as they were.
        if (!TakeOwnership(new_size, tag_line)) return false;
    } else {
        void* grown = MemoryManager::ReAlloc(m_buffer, uint32_t(new_size), kTag, tag_line);
        if (grown == nullptr) return false;
        m_buffer = static_cast<uint8_t*>(grown);
        // A grow-only block may come back with old bytes past the size.
        std::memset(m_buffer + m_size, 0, new_size - m_size);
    }
    m_size = new_size;
    return true;
}

int64_t CStream::Read(void* destination, int64_t n) {
    if (destination == nullptr || n <= 0) return 0;
    // A read near the end is cut short and the count returned tells by how much.
    const uint64_t count = std::min<uint64_t>(uint64_t(n), Remaining(m_size, m_position));
    if (count == 0) return 0;
    std::memcpy(destination, m_buffer + m_position, count);
    m_position += count;
    return int64_t(count);
}

// Bytes missing at the end count as zero: with only 34 12 (hex) left, a width of 4 gives 0x1234
// and the position moves by 2.
uint64_t CStream::ReadLittleEndian(int width) {
    const uint64_t available = std::min<uint64_t>(width, Remaining(m_size, m_position));
    uint64_t value = 0;
    for (uint64_t i = 0; i < available; ++i)
        value |= uint64_t(m_buffer[m_position + i]) << (8 * i);
    m_position += available;
    return value;
}

uint32_t CStream::ReadInteger() {
    return uint32_t(ReadLittleEndian(4));
}

uint64_t CStream::ReadInt64() {
    return ReadLittleEndian(8);
}

double CStream::ReadDouble() {
    const uint64_t bits = ReadLittleEndian(8);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Reads a 4-byte count and then that many bytes into a new block, which becomes the caller's. A
// count of 0 gives null, so an empty text written by WriteString comes back as null.
void CStream::ReadString(char** text) {
    const uint32_t count = ReadInteger();
    if (count == 0) {
        *text = nullptr;
        return;
    }
    // A damaged count cannot make the block larger than what is left to read.
    const uint64_t length = std::min<uint64_t>({count, Remaining(m_size, m_position), kMaxBytes - 1});
    // One byte beyond the text is requested for the terminator; the cap of kMaxBytes - 1 above
    // keeps that sum within 32 bits.
    auto* block = static_cast<char*>(MemoryManager::Alloc(uint32_t(length + 1), kTag, 542, true));
    if (block != nullptr) Read(block, int64_t(length));
    *text = block;
}

// Writes all n bytes or none.
int64_t CStream::Write(const void* data, int64_t n) {
    if (data == nullptr || n <= 0) return 0;
    // Data taken from this stream's own bytes must survive the growth.
    const auto* bytes = static_cast<const uint8_t*>(data);
    const bool own = m_buffer != nullptr && bytes >= m_buffer && bytes < m_buffer + m_size;
    // Kept as an offset because Reserve may move the block, after which the old pointer is
    // useless.
    const uint64_t own_offset = own ? uint64_t(bytes - m_buffer) : 0;
    if (!Reserve(uint64_t(n), 429)) return 0;
    if (own) bytes = m_buffer + own_offset;
    // Source and target may overlap when the data comes from this stream, so memcpy would not do.
    std::memmove(m_buffer + m_position, bytes, size_t(n));
    m_position += uint64_t(n);
    return n;
}

void CStream::WriteLittleEndian(uint64_t value, int width) {
    if (!Reserve(width, 384)) return;
    // The low byte goes first on any host, matching ReadLittleEndian: 0x1234 with width 4 is
    // stored as 34 12 00 00.
    for (int i = 0; i < width; ++i)
        m_buffer[m_position + i] = uint8_t(value >> (8 * i));
    m_position += width;
}

void CStream::WriteInteger(uint32_t value) {
    WriteLittleEndian(value, 4);
}

void CStream::WriteInt64(uint64_t value) {
    WriteLittleEndian(value, 8);
}

void CStream::WriteDouble(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    WriteLittleEndian(bits, 8);
}

void CStream::WriteString(const char* text) {
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    if (length > kMaxBytes) return;
    // Null and "" both leave just a zero count, as Write ignores null data and a length of 0.
    WriteInteger(uint32_t(length));
    Write(text, int64_t(length));
}

// Works in three ways. A count with share set borrows the source's bytes from its position; a
// count without it appends a copy of them; a count of 0 appends the whole source, wherever its
// position is, and ignores share.
uint64_t CStream::CopyFrom(CStream* source, uint64_t count, bool share) {
    if (source == nullptr || source == this) return 0;

    if (count > 0 && share) {
        const uint64_t taken = std::min(count, Remaining(source->m_size, source->m_position));
        Release();
        // The view points into the source's block, so the source must neither free nor move that
        // block while the view is in use.
        m_buffer = taken > 0 ? source->m_buffer + source->m_position : nullptr;
        m_size = taken;
        // The position ends behind the shared bytes, so a caller that wants to read them must
        // rewind first.
        m_position = taken;
        m_external = true;
        source->m_position += taken;
        return taken;
    }

    // A copy is written into bytes this stream owns.
    if (m_external && !TakeOwnership(m_size, 429)) return 0;
    if (count == 0) {
        const int64_t written = Write(source->m_buffer, int64_t(source->m_size));
        source->m_position = source->m_size;
        return uint64_t(written);
    }
    const uint64_t taken = std::min(count, Remaining(source->m_size, source->m_position));
    const uint64_t written = uint64_t(Write(source->m_buffer + source->m_position, int64_t(taken)));
    // The source advances only by what was stored, so a failed write consumes nothing from it.
    source->m_position += written;
    return written;
}

void CStream::ToHex(char** text) const {
    static const char kDigits[] = "0123456789ABCDEF";
    // Only the bytes before the position are converted, not the whole block; the minimum covers a
    // position past the end.
    const uint64_t count = std::min(m_position, m_size);
    if (count == 0 || 2 * count + 1 > kMaxBytes) {
        *text = nullptr;
        return;
    }
    auto* out = static_cast<char*>(MemoryManager::Alloc(uint32_t(2 * count + 1), kTag, 1292, true));
    if (out != nullptr) {
        for (uint64_t i = 0; i < count; ++i) {
            // High half first, two digits per byte: 1F A0 becomes "1FA0".
            out[2 * i] = kDigits[m_buffer[i] >> 4];
            out[2 * i + 1] = kDigits[m_buffer[i] & 15];
        }
    }
    *text = out;
}

// Replaces the content with the decoded bytes. Null or empty text leaves the stream alone, while
// text that does not start with two hex digits makes it empty.
void CStream::FromHex(const char* text) {
    if (text == nullptr || text[0] == '\0') return;
    uint64_t pairs = 0;
    // Stops at the first pair that is not two hex digits, so "1FA" yields the one byte 1F. The
    // tests run left to right, and a terminator in either place ends the loop before anything
    // behind it is read.
    while (text[2 * pairs] != '\0' && HexValue(text[2 * pairs]) >= 0 && HexValue(text[2 * pairs + 1]) >= 0)
        ++pairs;
    if (pairs > kMaxBytes) return;

    if (m_external) {
        // Never resize or overwrite borrowed bytes: start an owned block.
        m_buffer = nullptr;
        m_size = 0;
        m_external = false;
    }
    if (pairs > 0) {
        void* block = MemoryManager::ReAlloc(m_buffer, uint32_t(pairs), kTag, 1336);
        if (block == nullptr) return;
        m_buffer = static_cast<uint8_t*>(block);
        for (uint64_t i = 0; i < pairs; ++i)
            m_buffer[i] = uint8_t(HexValue(text[2 * i]) << 4 | HexValue(text[2 * i + 1]));
    }
    m_size = pairs;
    m_position = 0;
}

// Replaces each byte in the range through the inverse of the seed's permutation; the position does
// not move. A negative start counts as 0, and a length of 0 or below means up to the end.
void CStream::ConvertBytes(uint32_t seed, int64_t start, int64_t length) {
    if (start < 0) start = 0;
    if (uint64_t(start) >= m_size) return;
    uint64_t end = m_size;
    if (length > 0) end = std::min(end, uint64_t(start) + uint64_t(length));

    uint8_t forward[256];
    Stream_BuildPermutation(seed, forward);
    uint8_t inverse[256];
    // If forward[0] is 7, inverse[7] becomes 0, so a byte substituted with the forward table gets
    // its old value back.
    for (int i = 0; i < 256; ++i)
        inverse[forward[i]] = uint8_t(i);
    for (uint64_t i = uint64_t(start); i < end; ++i)
        m_buffer[i] = inverse[m_buffer[i]];
}

// The table depends on the seed alone, so the multiplier, the increment and the loop order must
// stay as they are for existing data to convert the same way.
void Stream_BuildPermutation(uint32_t seed, uint8_t permutation[256]) {
    for (int i = 0; i < 256; ++i)
        permutation[i] = uint8_t(i);
    // A Fisher-Yates shuffle driven by a 32-bit linear congruential sequence.
    uint32_t x = seed;
    for (int i = 255; i > 0; --i) {
        x = x * 1103515245u + 12345u;
        // The low 8 bits are dropped because they repeat quickly in a sequence modulo 2^32. With
        // seed 0 the first x is 12345, so j is 48 and entries 255 and 48 are swapped.
        const int j = int((x >> 8) % uint32_t(i + 1));
        std::swap(permutation[i], permutation[j]);
    }
}

// ---- Files -----------------------------------------------------------------

void CStream::LoadFromFile(const char* name, uint64_t skip) {
    // The old content goes first, so a missing file or a failed allocation leaves an empty stream,
    // not the previous bytes.
    Release();
    m_external = false;
    m_size = 0;
    if (name == nullptr) return;

    std::string data;
    if (!Runner_ReadSaveFile(name, data) && !Runner_ReadBundleFile(name, data)) return;
    // Testing skip against the size first keeps the subtraction from wrapping; a skip of the whole
    // file or more loads nothing.
    if (skip >= data.size() || data.size() - skip > kMaxBytes) return;

    const uint64_t size = data.size() - skip;
    m_buffer = static_cast<uint8_t*>(MemoryManager::Alloc(uint32_t(size), kTag, 272, true));
    if (m_buffer == nullptr) return;
    std::memcpy(m_buffer, data.data() + skip, size);
    m_size = size;
}

// ---- Decompression -----------------------------------------------------------

namespace {

constexpr uInt kChunk = 16384;

voidpf ZAlloc(voidpf, uInt items, uInt size) {
    // The product is formed in 64 bits, so a large request is refused and not wrapped to a small
    // one.
    const uint64_t bytes = uint64_t(items) * size;
    if (bytes == 0 || bytes > kMaxBytes) return Z_NULL;
    return MemoryManager::Alloc(uint32_t(bytes), kTag, 796, true);
}

void ZFree(voidpf, voidpf block) {
    MemoryManager::Free(block);
}

// Inflates all of input into output; false on damaged, truncated or
// dictionary-bound data, on a memory failure and on a short append.
bool Inflate(CStream& input, CStream& output) {
    z_stream zs{};
    zs.zalloc = ZAlloc;
    zs.zfree = ZFree;
    zs.opaque = Z_NULL;
    if (inflateInit(&zs) != Z_OK) return false;

    uint8_t out[kChunk];
    int status = Z_OK;
    bool ok = true;
    while (ok && status != Z_STREAM_END) {
        const uint64_t left =
            uint64_t(input.GetSize64()) - std::min(input.GetPosition64(), input.GetSize64());
        const uInt piece = uInt(std::min<uint64_t>(kChunk, left));
        // The status is not Z_STREAM_END here, so truncated input makes the function return false.
        if (piece == 0) break; // input used up before the stream's end
        // The pointer must be taken before the position moves past the piece.
        zs.next_in = input.GetMemory() + input.GetPosition64();
        zs.avail_in = piece;
        input.SetPosition(input.GetPosition64() + piece);
        // A full output buffer may mean more is waiting, so the same input is tried again: 40000
        // bytes come out as 16384, 16384 and 7232.
        do {
            zs.next_out = out;
            zs.avail_out = kChunk;
            status = inflate(&zs, Z_NO_FLUSH);
            // Z_BUF_ERROR is left out on purpose of this list: it only says that no progress was
            // possible, as when the last round filled the buffer exactly, and the next piece of
            // input resolves it.
            if (status == Z_NEED_DICT || status == Z_DATA_ERROR || status == Z_MEM_ERROR ||
                status == Z_STREAM_ERROR) {
                ok = false;
                break;
            }
            const int64_t produced = int64_t(kChunk - zs.avail_out);
            if (produced > 0 && output.Write(out, produced) != produced) {
                ok = false;
                break;
            }
        } while (zs.avail_out == 0 && status != Z_STREAM_END);
    }
    // Reached on success and failure alike, so zlib's own memory is released either way.
    inflateEnd(&zs);
    return ok && status == Z_STREAM_END;
}

} // namespace

// Expects a 4-byte length followed by that many bytes of zlib data at the source's position. The
// caller must delete the returned stream. Null means a null source, a length of 0 or data that did
// not inflate; in the last two cases the source has still moved past what was taken.
CStream* ZDecompressStream(CStream* source) {
    if (source == nullptr) return nullptr;
    const uint32_t length = source->ReadInteger();

    CStream input;
    // Sharing avoids copying the compressed bytes; the local stream only borrows them, so its
    // destructor does not free the source's block.
    if (length > 0) input.CopyFrom(source, length, true);
    // The shared copy leaves the position at its end, and Inflate reads from the position.
    input.SetPosition(0);
    g_DebugConsole->Output("ZDecompressStream %d\n", int(length));
    if (length == 0) return nullptr;

    auto* output = new CStream(0);
    if (!Inflate(input, *output)) {
        delete output;
        return nullptr;
    }
    g_DebugConsole->Output("Done ZDecompressStream\n");
    // The size becomes the inflated length (growth leaves spare capacity),
    // and the position 0.
    output->SetMemory(output->GetMemory(), output->GetPosition64());
    return output;
}
