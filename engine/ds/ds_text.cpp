/*
 * Writes single values into a stream as a kind word and payload, and reads them back through a
 * reader that compares each length with the bytes left. WriteValue descends into nested arrays
 * while keeping a path of the arrays still open; ReadValue takes the same route with a depth
 * counter and picks the payload layout by version. A failed read is undone at the level where it
 * happened and again at each enclosing level, so no half-built array survives. Both directions
 * must change together, since nothing in the bytes marks where one value ends and the next begins.
 */
#include "engine/ds/ds_text.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/memory/memory_manager.h"
#include "engine/core/system/console.h"
#include "engine/core/value/ref_array.h"
#include "engine/core/value/ref_string.h"
#include "engine/core/value/value_memory.h"
#include "engine/ds/ds_value.h"

namespace {

// The length counts bytes up to the first zero byte, and no terminator is written. ReadString
// relies on that length to find the next value.
void WriteText(CStream* stream, const RValue& value) {
    const char* text = RValue_TextOrEmpty(value);
    uint32_t n = static_cast<uint32_t>(std::strlen(text));
    stream->WriteInteger(n);
    stream->Write(text, n);
}

void WriteArray(CStream* stream, const RefArray* array, std::vector<const RefArray*>& path);

void WriteValueOn(CStream* stream, const RValue& value, std::vector<const RefArray*>& path) {
    // Only the kind is written, so flags and nesting marks stay behind: an element marked as an
    // owned list goes out as a plain number.
    uint32_t kind = value.Kind();
    stream->WriteInteger(kind);
    switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
        stream->WriteDouble(value.real);
        break;
    case VALUE_STRING:
        WriteText(stream, value);
        break;
    case VALUE_ARRAY:
        WriteArray(stream, value.arr, path);
        break;
    case VALUE_PTR:
        stream->WriteInt64(static_cast<uint64_t>(reinterpret_cast<intptr_t>(value.ptr)));
        break;
    case VALUE_UNDEFINED:
        break;
    case VALUE_INT32:
        stream->WriteInteger(static_cast<uint32_t>(value.v32));
        break;
    case VALUE_INT64:
        stream->WriteInt64(static_cast<uint64_t>(value.v64));
        break;
    // The kind word is already in the stream by now and no payload follows it, which is what
    // ReadCurrentValue expects of an unsupported kind.
    default:
        g_DebugConsole->Output("Attempting to WriteValue for unsupported type %d\n",
                               static_cast<int32_t>(value.kind));
        break;
    }
}

// An array that is already being written further up (a cycle) or that lies
// deeper than a reader accepts is written as an empty array.
void WriteArray(CStream* stream, const RefArray* array, std::vector<const RefArray*>& path) {
    // The path holds only the arrays open at this moment, since each is popped when done. An array
    // placed in two sibling elements is therefore written in full twice, and reads back as two
    // separate arrays.
    bool cyclic = std::find(path.begin(), path.end(), array) != path.end();
    if (array == nullptr || cyclic || static_cast<int32_t>(path.size()) >= kDsTextMaxDepth) {
        stream->WriteInteger(0);
        return;
    }
    path.push_back(array);
    stream->WriteInteger(static_cast<uint32_t>(array->m_RowCount));
    for (int32_t r = 0; r < array->m_RowCount; ++r) {
        const RefArrayRow& row = array->m_Rows[r];
        stream->WriteInteger(static_cast<uint32_t>(row.m_Length));
        for (int32_t c = 0; c < row.m_Length; ++c)
            WriteValueOn(stream, row.m_Items[c], path);
    }
    path.pop_back();
}

// Overwrites without releasing, so a caller frees the old payload first or it leaks.
void MakeUndefined(RValue* value) {
    value->v64 = 0;
    value->flags = 0;
    value->kind = VALUE_UNDEFINED;
}

bool ReadValueAt(RValue* value, DsTextReader& reader, int32_t version, int32_t depth);

// A new array owned by value, rows and elements read in the version.
bool ReadArray(RValue* value, DsTextReader& reader, int32_t version, int32_t depth) {
    int32_t rows = 0;
    // Each row takes at least its 4-byte length, so 10 rows with 39 bytes left are refused before
    // any allocation.
    if (depth >= kDsTextMaxDepth || !reader.ReadCount(&rows, 4)) return false;
    // The array is attached to the value before its rows are read, so that the RValue_Free in
    // ReadValueAt can reach it when a later read fails.
    value->kind = VALUE_ARRAY;
    value->arr = Array_Create(value);
    RefArray* array = value->arr;
    if (rows == 0) return true;
    array->m_Rows =
        static_cast<RefArrayRow*>(ValueMem_Alloc(sizeof(RefArrayRow) * rows, VALUE_TAG_EXEC, true));
    // Set along with the block, before the rows are filled, so an array abandoned halfway already
    // covers every row allocated.
    array->m_RowCount = rows;
    for (int32_t r = 0; r < rows; ++r) {
        int32_t length = 0;
        if (!reader.ReadCount(&length, 4)) return false;
        RefArrayRow& row = array->m_Rows[r];
        if (length == 0) continue;
        row.m_Items = static_cast<RValue*>(ValueMem_Alloc(sizeof(RValue) * length, VALUE_TAG_EXEC, true));
        row.m_Length = length;
        for (int32_t c = 0; c < length; ++c) {
            if (!ReadValueAt(&row.m_Items[c], reader, version, depth + 1)) return false;
        }
    }
    return true;
}

// The kind and the number are read only to step over their 12 bytes; the string becomes the value
// whatever the kind says.
bool ReadLegacyValue(RValue* value, DsTextReader& reader) {
    int32_t kind = 0;
    double ignored = 0.0;
    return reader.ReadInt32(&kind) && reader.ReadDouble(&ignored) && reader.ReadString(value, true);
}

// Records 101 to 601: numbers, strings and arrays carry a payload; every
// other kind keeps a zero payload. Kinds whose payload is a pointer into
// the running program (iterators) and unknown kinds become undefined.
bool ReadOlderValue(RValue* value, DsTextReader& reader, uint32_t kind, int32_t depth) {
    switch (kind) {
    case VALUE_REAL:
        value->kind = VALUE_REAL;
        return reader.ReadDouble(&value->real);
    case VALUE_STRING:
        return reader.ReadString(value, true);
    case VALUE_ARRAY:
        return ReadArray(value, reader, DS_VALUE_OLDER, depth);
    default:
        value->kind = kind < VALUE_ITERATOR ? kind : VALUE_UNDEFINED;
        return true;
    }
}

// The value arrives undefined with a zero payload, so each case sets only what differs. An int32
// fills just its own 4 bytes and relies on that zeroing for the rest.
bool ReadCurrentValue(RValue* value, DsTextReader& reader, uint32_t kind, int32_t depth) {
    switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
        value->kind = kind;
        return reader.ReadDouble(&value->real);
    case VALUE_STRING:
        return reader.ReadString(value, false);
    case VALUE_ARRAY:
        return ReadArray(value, reader, DS_VALUE_CURRENT, depth);
    case VALUE_PTR: {
        // A pointer of another run means nothing here: it reads as null.
        int64_t ignored = 0;
        value->kind = VALUE_PTR;
        return reader.ReadInt64(&ignored);
    }
    case VALUE_UNDEFINED:
        return true;
    case VALUE_INT32:
        value->kind = VALUE_INT32;
        return reader.ReadInt32(&value->v32);
    case VALUE_INT64:
        value->kind = VALUE_INT64;
        return reader.ReadInt64(&value->v64);
    // Consumes no payload and reports success, so the value stays undefined and reading goes on
    // with the next kind word.
    default:
        g_DebugConsole->Output("Attempting to ReadValue for unsupported type %d\n",
                               static_cast<int32_t>(kind));
        return true;
    }
}

// The slot must already hold a valid value, because it is released first; a zero-filled slot
// qualifies.
bool ReadValueAt(RValue* value, DsTextReader& reader, int32_t version, int32_t depth) {
    RValue_Free(value);
    MakeUndefined(value);
    // Needs no cleanup on failure: ReadString is the last step and changes the value only once its
    // length has passed.
    if (version == DS_VALUE_LEGACY) return ReadLegacyValue(value, reader);
    int32_t word = 0;
    if (!reader.ReadInt32(&word)) return false;
    // Nesting marks are never taken from a text: only the kind counts.
    uint32_t kind = static_cast<uint32_t>(word) & KIND_MASK;
    bool ok = version == DS_VALUE_OLDER ? ReadOlderValue(value, reader, kind, depth)
                                        : ReadCurrentValue(value, reader, kind, depth);
    // Damage inside a nested array resets the inner element first, then each enclosing array is
    // freed on the way out.
    if (!ok) {
        RValue_Free(value);
        MakeUndefined(value);
    }
    return ok;
}

} // namespace

// Each call starts with an empty path, so cycles are looked for within one value and not across
// the elements of a structure.
void WriteValue(CStream* stream, const RValue& value) {
    std::vector<const RefArray*> path;
    WriteValueOn(stream, value, path);
}

bool ReadValue(RValue* value, DsTextReader& reader, int32_t version) {
    return ReadValueAt(value, reader, version, 0);
}

// Null text leaves the stream empty, so the first read fails.
DsTextReader::DsTextReader(const char* text) {
    if (text != nullptr) m_stream.FromHex(text);
}

bool DsTextReader::ReadInt32(int32_t* out) {
    if (Remaining() < 4) return false;
    *out = static_cast<int32_t>(m_stream.ReadInteger());
    return true;
}

bool DsTextReader::ReadInt64(int64_t* out) {
    if (Remaining() < 8) return false;
    *out = static_cast<int64_t>(m_stream.ReadInt64());
    return true;
}

bool DsTextReader::ReadDouble(double* out) {
    if (Remaining() < 8) return false;
    *out = m_stream.ReadDouble();
    return true;
}

bool DsTextReader::ReadCount(int32_t* out, uint64_t min_bytes) {
    int32_t n = 0;
    // The sign is tested before the cast, so a negative count can't turn into a huge one. With 100
    // bytes left and min_bytes 8, a count of 12 passes (96) and 13 fails (104).
    if (!ReadInt32(&n) || n < 0 || static_cast<uint64_t>(n) * min_bytes > Remaining()) return false;
    *out = n;
    return true;
}

bool DsTextReader::ReadString(RValue* value, bool empty_is_null) {
    int32_t n = 0;
    if (!ReadCount(&n, 1)) return false;
    // Written straight over the value without a release, so it must own nothing on entry;
    // ReadValueAt sees to that.
    value->kind = VALUE_STRING;
    value->flags = 0;
    if (n == 0) {
        value->str = empty_is_null ? nullptr : RefString_Create("");
        return true;
    }
    const char* bytes = reinterpret_cast<const char*>(m_stream.GetMemory() + m_stream.GetPosition64());
    value->str = RefString_CreateN(bytes, n);
    // The bytes were taken directly from the stream's memory, which doesn't advance it, so the
    // position is moved past them by hand.
    m_stream.SetPosition(m_stream.GetPosition64() + static_cast<uint64_t>(n));
    return true;
}

std::string DsText_FromStream(const CStream& stream) {
    char* hex = nullptr;
    stream.ToHex(&hex);
    // Copied into the string before the buffer from ToHex is freed.
    std::string text = hex != nullptr ? hex : "";
    MemoryManager::Free(hex);
    return text;
}
