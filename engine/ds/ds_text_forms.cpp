// Text forms of the six structures. Every reader builds the new contents
// aside and touches the structure only once the whole text has been read.
#include <utility>

#include "engine/ds/ds_grid.h"
#include "engine/ds/ds_legacy_map_text.h"
#include "engine/ds/ds_list.h"
#include "engine/ds/ds_map.h"
#include "engine/ds/ds_priority.h"
#include "engine/ds/ds_queue.h"
#include "engine/ds/ds_stack.h"
#include "engine/ds/ds_storage.h"
#include "engine/ds/ds_text.h"

namespace {

// The record's kind number when it is one of the two accepted.
bool ReadKind(DsTextReader& reader, int32_t current, int32_t older, int32_t* kind) {
    // The number read is handed back so that the caller can choose the value version from it.
    return reader.ReadInt32(kind) && (*kind == current || *kind == older);
}

// count values into a new block of exactly count slots; null count gives
// no block. False (and nothing kept) on damaged data.
bool ReadValues(DsTextReader& reader, int32_t count, int32_t version, RValue** out) {
    // The count has passed ReadCount in the callers, so the block is never larger than the text
    // could fill.
    RValue* slots = DsSlots_Alloc(count);
    for (int32_t i = 0; i < count; ++i) {
        if (!ReadValue(&slots[i], reader, version)) {
            // Freeing the full count is right at any point. If slot 3 of 10 fails, slots 0 to 2
            // hold finished values, slot 3 is undefined and the rest are still zero numbers that
            // own nothing.
            DsSlots_Free(slots, count);
            return false;
        }
    }
    *out = slots;
    return true;
}

} // namespace

// ---- stack -----------------------------------------------------------------

std::string CDS_Stack::WriteText() const {
    // An empty stack is just the kind and a zero count, the text 6600000000000000 (102 is 66 in
    // hexadecimal, low byte first).
    CStream stream;
    stream.WriteInteger(kDsTextStack);
    stream.WriteInteger(static_cast<uint32_t>(m_count));
    for (int32_t i = 0; i < m_count; ++i)
        WriteValue(&stream, m_items[i]);
    return DsText_FromStream(stream);
}

bool CDS_Stack::ReadText(const char* text, bool legacy) {
    DsTextReader reader(text);
    int32_t kind = 0, count = 0;
    RValue* slots = nullptr;
    // The order of these tests is the order of the fields in the record. ReadValues comes last, so
    // a failure anywhere in the chain leaves no block to free.
    if (!ReadKind(reader, kDsTextStack, kDsTextStackOld, &kind) || !reader.ReadCount(&count, 4) ||
        !ReadValues(reader, count, DsText_Version(kind, kDsTextStackOld, legacy), &slots)) {
        return false;
    }
    // The block now belongs to the stack and must not be freed here.
    Adopt(slots, count);
    return true;
}

// ---- queue -----------------------------------------------------------------

std::string CDS_Queue::WriteText() const {
    // All slots up to the capacity are written, including those outside head to tail, so that both
    // positions still point at the same slots after reading. Tail comes before head.
    CStream stream;
    stream.WriteInteger(kDsTextQueue);
    stream.WriteInteger(static_cast<uint32_t>(m_tail));
    stream.WriteInteger(static_cast<uint32_t>(m_head));
    stream.WriteInteger(static_cast<uint32_t>(m_capacity));
    for (int32_t i = 0; i < m_capacity; ++i)
        WriteValue(&stream, m_items[i]);
    return DsText_FromStream(stream);
}

bool CDS_Queue::ReadText(const char* text, bool legacy) {
    DsTextReader reader(text);
    int32_t kind = 0, tail = 0, head = 0, capacity = 0;
    if (!ReadKind(reader, kDsTextQueue, kDsTextQueueOld, &kind) || !reader.ReadInt32(&tail) ||
        !reader.ReadInt32(&head) || !reader.ReadCount(&capacity, 4)) {
        return false;
    }
    // Enforces 0 <= head <= tail <= capacity before the positions are used as slot indexes. Tail
    // 3, head 1, capacity 4 passes; head 4 with tail 3 is refused. A negative tail fails too,
    // being below any accepted head.
    if (head < 0 || head > tail || tail > capacity) return false;
    RValue* slots = nullptr;
    if (!ReadValues(reader, capacity, DsText_Version(kind, kDsTextQueueOld, legacy), &slots)) return false;
    Adopt(slots, tail, head, capacity);
    return true;
}

// ---- list ------------------------------------------------------------------

std::string CDS_List::WriteText() const {
    // A nested list or map is written as its id number only, not its contents, and comes back as
    // an unmarked number.
    CStream stream;
    stream.WriteInteger(kDsTextList);
    stream.WriteInteger(static_cast<uint32_t>(m_count));
    for (int32_t i = 0; i < m_count; ++i)
        WriteValue(&stream, m_items[i]);
    return DsText_FromStream(stream);
}

bool CDS_List::ReadText(const char* text, bool legacy) {
    DsTextReader reader(text);
    int32_t kind = 0, count = 0;
    RValue* slots = nullptr;
    if (!ReadKind(reader, kDsTextList, kDsTextListOld, &kind) || !reader.ReadCount(&count, 4) ||
        !ReadValues(reader, count, DsText_Version(kind, kDsTextListOld, legacy), &slots)) {
        return false;
    }
    CDS_List read;
    read.m_items = slots;
    // ReadValues allocated exactly count slots, so the block is full and both fields are equal.
    read.m_count = read.m_capacity = count;
    Clear(); // destroys what marked items own
    AdoptStorage(read);
    return true;
}

// ---- map -------------------------------------------------------------------

std::string CDS_Map::WriteText() const {
    CStream stream;
    stream.WriteInteger(kDsTextMap);
    // The count must match the number of pairs ForEach visits, since the reader takes exactly that
    // many.
    stream.WriteInteger(static_cast<uint32_t>(Size()));
    ForEach([&](const DsMapEntry& e) {
        WriteValue(&stream, e.key);
        WriteValue(&stream, e.value);
    });
    return DsText_FromStream(stream);
}

// Pairs are always read in the current encoding; a key met twice keeps its
// first value. A text whose second character is ':' is the legacy form.
bool CDS_Map::ReadText(const char* text, bool) {
    // The order matters: the second character is looked at only when the first isn't the
    // terminator. A text of one character can be neither form.
    if (text == nullptr || text[0] == '\0' || text[1] == '\0') return false;
    CDS_Map read(m_bucketCount);
    if (text[1] == ':') {
        if (!DsLegacyMapText_Read(text, &read)) return false;
    } else {
        DsTextReader reader(text);
        int32_t kind = 0, count = 0;
        // A pair needs at least two 4-byte kind words, hence 8: with 16 bytes left, no more than 2
        // pairs are accepted.
        if (!ReadKind(reader, kDsTextMap, kDsTextMapOld, &kind) || !reader.ReadCount(&count, 8)) return false;
        // Reused for every pair. ReadValue releases what the previous round left in them, and the
        // two frees after the loop release the last round, on failure as well.
        RValue key, value;
        bool ok = true;
        for (int32_t i = 0; ok && i < count; ++i) {
            ok = ReadValue(&key, reader, DS_VALUE_CURRENT) && ReadValue(&value, reader, DS_VALUE_CURRENT);
            if (ok) read.Add(key, value);
        }
        RValue_Free(&key);
        RValue_Free(&value);
        if (!ok) return false;
    }
    // Reached only once every pair has been read. The old table is emptied here, then Swap passes
    // it to the local map, which is destroyed on return.
    Clear();
    Swap(read);
    return true;
}

// ---- priority queue --------------------------------------------------------

std::string CDS_Priority::WriteText() const {
    // All priorities come first and then all values, not in pairs; the reader depends on this
    // layout.
    CStream stream;
    stream.WriteInteger(kDsTextPriority);
    stream.WriteInteger(static_cast<uint32_t>(m_count));
    for (int32_t i = 0; i < m_count; ++i)
        WriteValue(&stream, m_priorities[i]);
    for (int32_t i = 0; i < m_count; ++i)
        WriteValue(&stream, m_values[i]);
    return DsText_FromStream(stream);
}

bool CDS_Priority::ReadText(const char* text, bool legacy) {
    DsTextReader reader(text);
    int32_t kind = 0, count = 0;
    // Each item is a priority and a value of at least 4 bytes each, so 8 bytes are required per
    // item.
    if (!ReadKind(reader, kDsTextPriority, kDsTextPriorityOld, &kind) || !reader.ReadCount(&count, 8))
        return false;
    int32_t version = DsText_Version(kind, kDsTextPriorityOld, legacy);
    RValue* priorities = nullptr;
    RValue* values = nullptr;
    if (!ReadValues(reader, count, version, &priorities)) return false;
    if (!ReadValues(reader, count, version, &values)) {
        // ReadValues has already freed its own block of values, but the finished priorities are
        // still held here.
        DsSlots_Free(priorities, count);
        return false;
    }
    // Values are passed first, the reverse of the order they were read in.
    Adopt(values, priorities, count);
    return true;
}

// ---- grid ------------------------------------------------------------------

std::string CDS_Grid::WriteText() const {
    // Cells go out column by column: a grid 2 wide and 3 high gives (0,0), (0,1), (0,2), then
    // (1,0). The reader walks the same way.
    CStream stream;
    stream.WriteInteger(kDsTextGrid);
    stream.WriteInteger(static_cast<uint32_t>(m_width));
    stream.WriteInteger(static_cast<uint32_t>(m_height));
    for (int32_t x = 0; m_height > 0 && x < m_width; ++x) { // no rows: no cells to walk
        for (int32_t y = 0; y < m_height; ++y)
            WriteValue(&stream, *Cell(x, y));
    }
    return DsText_FromStream(stream);
}

bool CDS_Grid::ReadText(const char* text, bool legacy) {
    DsTextReader reader(text);
    int32_t kind = 0, width = 0, height = 0;
    // Neither side is a count of items by itself, so both are read as plain integers and checked
    // for sign here; their product is checked against the data below.
    if (!ReadKind(reader, kDsTextGrid, kDsTextGridOld, &kind) || !reader.ReadInt32(&width) ||
        !reader.ReadInt32(&height) || width < 0 || height < 0) {
        return false;
    }
    // Widened before multiplying: 65536 by 65536 would wrap to 0 in 32 bits. Both sides are below
    // 2^31, so even the product times 4 fits in 64 bits.
    uint64_t cells = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    if (cells * 4 > reader.Remaining()) return false;
    int32_t version = DsText_Version(kind, kDsTextGridOld, legacy);
    CDS_Grid read(width, height);
    // Every cell may be written before the text turns out damaged: the
    // cells read so far are released with the rest (a new grid's zero cells
    // release nothing).
    read.NoteAllWritten();
    // With a height of 0 the data check lets any width through, so without the test on cells a
    // huge width would loop for nothing.
    for (int32_t x = 0; cells > 0 && x < width; ++x) {
        for (int32_t y = 0; y < height; ++y) {
            if (!ReadValue(read.At(x, y), reader, version)) return false;
            read.NoteStored(*read.At(x, y));
        }
    }
    // The old cells move into the local grid and go away with it. On the failure return above, the
    // local grid is dropped instead and this one stays as it was.
    Swap(read);
    return true;
}
