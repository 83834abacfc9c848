// Whole-range operations of a buffer: files, Base64, digests and zlib.
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/core/builtins/builtin_results.h"
#include "engine/core/system/console.h"
#include "engine/core/text/base64.h"
#include "engine/core/text/crc32.h"
#include "engine/core/text/md5.h"
#include "engine/core/text/sha1.h"
#include "engine/io/buffers/buffer.h"
#include "engine/io/sandbox/sandbox.h"

namespace {

// Hands the bytes of a digest range to feed in pieces. A plain buffer's
// range is clamped into it; a wrap buffer's starts at the normalised offset
// and runs round as often as the count asks. A small buffer that is run
// round many times is fed from a block of repeated copies, so the number of
// pieces stays small.
template <typename Feed>
void ForEachDigestPiece(const uint8_t* data, int64_t size, bool wraps, int64_t offset, int64_t count,
                        Feed feed) {
    if (size <= 0) return;
    // A negative count asks for the whole size. In a plain buffer it is then cut at the end: size
    // 10, offset 8, count -1 becomes 10 and then 2 bytes.
    if (count < 0) count = size;
    if (!wraps) {
        offset = std::clamp<int64_t>(offset, 0, size - 1);
        count = std::min(count, size - offset);
        if (count > 0) feed(data + offset, count);
        return;
    }
    offset %= size;
    // The remainder keeps the sign of the offset, so -3 in a buffer of 10 gives -3 and is lifted
    // to 7.
    if (offset < 0) offset += size;
    const int64_t first = std::min(count, size - offset);
    feed(data + offset, first);
    count -= first;
    if (count <= 0) return;
    constexpr int64_t kRepeatBlock = 65536;
    std::string repeated;
    const uint8_t* round = data;
    int64_t round_size = size;
    // The block pays off only when more than one further round is left. It holds whole copies
    // only: a size of 10 gives 6553 copies, 65530 bytes.
    if (size < kRepeatBlock && count > size) {
        const int64_t copies = std::max<int64_t>(1, kRepeatBlock / size);
        repeated.reserve(size_t(copies * size));
        for (int64_t i = 0; i < copies; ++i)
            repeated.append(reinterpret_cast<const char*>(data), size_t(size));
        round = reinterpret_cast<const uint8_t*>(repeated.data());
        round_size = int64_t(repeated.size());
    }
    // Both possible sources are whole rounds starting at byte 0, so the next piece can again start
    // at the beginning of round without breaking the byte sequence. Only the last piece may be
    // shorter.
    while (count > 0) {
        const int64_t piece = std::min(count, round_size);
        feed(round, piece);
        count -= piece;
    }
}

} // namespace

// CopyRange limits the range to the used bytes, so unused space at the end of the buffer is not
// written. An empty range still reaches the write call, with size 0.
bool IBuffer::Save(const std::string& name, int64_t offset, int64_t count) const {
    bool written = false;
    int error = 0;
    {
        const std::string bytes = CopyRange(offset, count);
        written = LoadSave_WriteSaveFile(name, bytes.data(), bytes.size());
        // Taken inside the block because the copy is freed at its closing brace, which could
        // change errno.
        error = errno;
    }
    errno = error; // as the write left it, whatever freeing the copy did
    return written;
}

// True means the file was read and is within the size limit. CopyBlockIn's result is not passed
// on, so an empty file also gives true and leaves the buffer as it was.
bool IBuffer::Load(const std::string& name, int64_t file_offset, int64_t count, int64_t offset) {
    if (name.rfind("http://", 0) == 0 || name.rfind("https://", 0) == 0) return false;
    std::string bytes;
    bool read = false;
    // A save file hides a bundle file of the same name. If it exists but cannot be read, the load
    // fails without trying the bundle.
    if (LoadSave_SaveFileExists(name))
        read = LoadSave_ReadSaveFile(name, &bytes);
    else if (LoadSave_BundleFileExists(name))
        read = LoadSave_ReadBundleFile(name, &bytes);
    if (!read) return false;
    // The limit applies to the whole file, even when count asks for a small part of it.
    if (int64_t(bytes.size()) > g_BufferLimits.max_size) return false;
    CopyBlockIn(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()), file_offset, count,
                offset);
    return true;
}

void IBuffer::Base64Encode(RValue* result, int64_t offset, int64_t count) const {
    const std::string bytes = CopyRange(offset, count);
    QbSetText(*result, Base64_Encode(bytes.data(), bytes.size()));
}

bool IBuffer::Base64Decode(std::string_view text, int64_t offset, int64_t count) {
    const std::vector<uint8_t> decoded = Base64_Decode(text);
    // Text that decodes to no bytes counts as a failure, and the buffer is left untouched.
    if (decoded.empty()) return false;
    CopyBlockIn(decoded.data(), int64_t(decoded.size()), 0, count, offset);
    return true;
}

// The digests run over m_size, while Save, Base64Encode and Compress stop at m_used through
// CopyRange. With a size of 0 the result is not set at all.
void IBuffer::MD5(RValue* result, int64_t offset, int64_t count) const {
    if (m_size <= 0) return;
    MD5Context context;
    MD5_Init(&context);
    ForEachDigestPiece(m_data, m_size, Wraps(), offset, count,
                       [&](const uint8_t* bytes, int64_t n) { MD5_Update(&context, bytes, size_t(n)); });
    MD5_Final(&context);
    // 32 hex digits and the terminator. Each snprintf writes two digits and a zero, which the next
    // one overwrites.
    char text[33];
    for (int i = 0; i < 16; ++i)
        std::snprintf(text + 2 * i, 3, "%02x", context.digest[i]);
    RValue_SetString(result, text);
}

// Without a size check here, a buffer of size 0 feeds nothing and gets the digest of an empty
// message, where MD5 leaves its result alone.
void IBuffer::SHA1(RValue* result, int64_t offset, int64_t count) const {
    SHA1Context context;
    SHA1_Reset(&context);
    ForEachDigestPiece(m_data, m_size, Wraps(), offset, count,
                       [&](const uint8_t* bytes, int64_t n) { SHA1_Input(&context, bytes, size_t(n)); });
    SHA1_Result(&context);
    char text[41];
    for (int i = 0; i < 5; ++i)
        std::snprintf(text + 8 * i, 9, "%08x", context.hash[i]);
    RValue_SetString(result, text);
}

// The running value is returned as it stands, with no inversion at the end, so a buffer of size 0
// gives 0xFFFFFFFF.
uint32_t IBuffer::CRC32(int64_t offset, int64_t count) const {
    const uint32_t* table = CRC32_Table();
    uint32_t crc = 0xFFFFFFFFu;
    ForEachDigestPiece(m_data, m_size, Wraps(), offset, count, [&](const uint8_t* bytes, int64_t n) {
        for (int64_t i = 0; i < n; ++i)
            crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    });
    return crc;
}

bool IBuffer::Compress(int64_t offset, int64_t count, std::vector<uint8_t>* out) const {
    const std::string bytes = CopyRange(offset, count);
    if (bytes.empty()) return false;
    // compressBound is the worst case for this input, so compress2 cannot run out of room. length
    // goes in as the capacity and comes back as the bytes written, which the second resize trims
    // to.
    uLongf length = compressBound(uLong(bytes.size()));
    out->resize(length);
    if (compress2(out->data(), &length, reinterpret_cast<const Bytef*>(bytes.data()), uLong(bytes.size()),
                  Z_DEFAULT_COMPRESSION) != Z_OK)
        return false;
    out->resize(length);
    return true;
}

bool IBuffer::Decompress(std::vector<uint8_t>* out) const {
    out->clear();
    if (m_data == nullptr || m_used <= 0) return false;
    // Zeroing the stream picks zlib's default allocator and gives inflateInit the empty input it
    // expects.
    z_stream stream{};
    int code = inflateInit(&stream);
    if (code != Z_OK) {
        g_DebugConsole->Output("inflateInit failed with error:%d\n", code);
        return false;
    }
    // First size and growth step of the output: 1000 used bytes give 8192, 10000 give 20000. The
    // cap bounds both the first size and each later one.
    const int64_t step = std::max<int64_t>(2 * int64_t(m_used), 8192);
    const int64_t cap = g_BufferLimits.decompress_cap;
    stream.next_in = const_cast<Bytef*>(m_data);
    stream.avail_in = uInt(m_used);
    int64_t produced = 0;
    out->resize(size_t(std::min(step, cap)));
    for (;;) {
        // A full output with no end of stream yet means more room is needed. A stream that ends in
        // the same call that reaches the cap has already left the loop.
        if (produced == int64_t(out->size())) {
            if (produced >= cap) {
                g_DebugConsole->Output("inflate failed with error:%d %s\n", Z_BUF_ERROR,
                                       "output larger than the decompression limit");
                code = Z_BUF_ERROR;
                break;
            }
            out->resize(size_t(std::min(produced + step, cap)));
        }
        // Set again on each pass, since resize may have moved the vector's storage. The input side
        // is set once and advanced by zlib.
        stream.next_out = out->data() + produced;
        stream.avail_out = uInt(int64_t(out->size()) - produced);
        code = inflate(&stream, Z_NO_FLUSH);
        produced = int64_t(out->size()) - stream.avail_out;
        if (code == Z_STREAM_END) break;
        // A truncated stream ends here too: once inflate can make no progress it returns
        // Z_BUF_ERROR, for which msg may be null.
        if (code != Z_OK) {
            g_DebugConsole->Output("inflate failed with error:%d %s\n", code,
                                   stream.msg != nullptr ? stream.msg : "");
            break;
        }
    }
    inflateEnd(&stream);
    // Output made before an error is dropped, so the caller gets the complete data or an empty
    // vector.
    if (code != Z_STREAM_END) {
        out->clear();
        return false;
    }
    out->resize(size_t(produced));
    return true;
}
