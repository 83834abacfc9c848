/*
 * Collects chunk bodies as separate byte vectors and joins them into one file at the end. A word
 * whose value depends on the final layout is written as 0 and noted as a fixup; once the chunk
 * sizes are known, Finish computes the start of each body and patches those words. A chunk must be
 * begun before anything is written, and the string pool must be written after the last new string
 * and before Finish.
 */
#include "tools/datapack/data_builder.h"

#include <cstring>
#include <limits>

#include "engine/runner/data/data_format.h"

namespace datapack {

void DataBuilder::BeginChunk(uint32_t tag) {
    m_chunks.push_back(ChunkBody{tag, {}});
}

void DataBuilder::U8(uint8_t value) {
    Body().push_back(value);
}

// Low byte first: 0x1234 is stored as 34 12.
void DataBuilder::U16(uint16_t value) {
    U8(uint8_t(value));
    U8(uint8_t(value >> 8));
}

void DataBuilder::U32(uint32_t value) {
    for (int i = 0; i < 4; ++i)
        U8(uint8_t(value >> (8 * i)));
}

void DataBuilder::F32(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    U32(bits);
}

void DataBuilder::Bytes(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    Body().insert(Body().end(), p, p + size);
}

void DataBuilder::Zeros(size_t count) {
    Body().resize(Body().size() + count, 0);
}

void DataBuilder::Align4() {
    // Counts from the start of the chunk body: position 5 gets 3 zeros, position 8 none.
    Zeros((4 - Position() % 4) % 4);
}

// The four bytes must already exist; this never extends a body.
void DataBuilder::PatchU32(Label at, uint32_t value) {
    uint8_t* p = m_chunks[at.chunk].bytes.data() + at.position;
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(value >> (8 * i));
}

uint32_t DataBuilder::ReadU32(Label at) const {
    const uint8_t* p = m_chunks[at.chunk].bytes.data() + at.position;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void DataBuilder::Placeholder(FixupKind kind, Label target, uint32_t string_id) {
    // Here() must be taken before the zero word is written, since that write moves the position
    // on.
    m_fixups.push_back(Fixup{Here(), kind, target, string_id});
    U32(0);
}

void DataBuilder::Ref(Label target) {
    Placeholder(FixupKind::kAbsolute, target, 0);
}

void DataBuilder::RefOrZero(const std::optional<Label>& target) {
    if (target) {
        Ref(*target);
    } else {
        U32(0);
    }
}

void DataBuilder::StringRef(const std::optional<std::string>& text) {
    // No text gives a plain 0, while an empty text is pooled like any other and gets a real
    // offset.
    if (!text) {
        U32(0);
        return;
    }
    Placeholder(FixupKind::kStringText, Label{}, Intern(*text));
}

void DataBuilder::StringCountRef(uint32_t string_id) {
    Placeholder(FixupKind::kStringCount, Label{}, string_id);
}

void DataBuilder::RelativeRef(Label target) {
    Placeholder(FixupKind::kRelative, target, 0);
}

// Adds no bytes: the word at `at` must already be there, and Finish overwrites it.
void DataBuilder::RefAt(Label at, Label target) {
    m_fixups.push_back(Fixup{at, FixupKind::kAbsolute, target, 0});
}

void DataBuilder::RelativeRefAt(Label at, Label target) {
    m_fixups.push_back(Fixup{at, FixupKind::kRelative, target, 0});
}

std::vector<Label> DataBuilder::Table(size_t count) {
    std::vector<Label> slots;
    for (size_t i = 0; i < count; ++i) {
        slots.push_back(Here());
        U32(0);
    }
    return slots;
}

uint32_t DataBuilder::Intern(std::string_view text) {
    auto found = m_stringIds.find(text);
    if (found != m_stringIds.end()) return found->second;
    // A string already in the pool may still be asked for later. A new one still gets an id, but
    // the first such error is kept and makes Finish fail.
    if (m_poolWritten && m_error.empty())
        m_error = "string \"" + std::string(text) + "\" added after the pool";
    const uint32_t id = uint32_t(m_strings.size());
    m_strings.emplace_back(text);
    m_stringIds.emplace(std::string(text), id);
    return id;
}

void DataBuilder::WriteStringPool() {
    m_poolWritten = true;
    U32(uint32_t(m_strings.size()));
    // These refer to strings not laid out yet; that works because a fixup holds the id and looks
    // up the position in Finish.
    for (uint32_t id = 0; id < m_strings.size(); ++id)
        StringCountRef(id);
    m_stringAt.clear();
    for (const std::string& text : m_strings) {
        m_stringAt.push_back(Here());
        // The count leaves out the closing zero: "ab" is the word 2, then 61 62 00 and one byte of
        // padding, 8 bytes in all.
        U32(uint32_t(text.size()));
        Bytes(text.data(), text.size());
        U8(0);
        Align4();
    }
}

bool DataBuilder::Finish(std::vector<uint8_t>* file, std::string* error) {
    if (!m_error.empty()) {
        *error = m_error;
        return false;
    }
    for (const ChunkBody& chunk : m_chunks) {
        // An uneven body would push every later chunk off its 4-byte alignment.
        if (chunk.bytes.size() % 4 != 0) {
            *error = "a chunk body is not a whole number of words";
            return false;
        }
    }
    std::vector<uint64_t> starts;
    // Kept in 64 bits so that a file too large is noticed below instead of wrapping around.
    uint64_t offset = data_format::kContainerHeaderSize;
    for (const ChunkBody& chunk : m_chunks) {
        starts.push_back(offset + data_format::kChunkHeaderSize);
        offset += data_format::kChunkHeaderSize + chunk.bytes.size();
    }
    if (offset > std::numeric_limits<uint32_t>::max()) {
        *error = "the game data would be 4 GiB or larger";
        return false;
    }
    auto absolute = [&](Label label) { return uint32_t(starts[label.chunk] + label.position); };
    for (const Fixup& fixup : m_fixups) {
        uint32_t value = 0;
        switch (fixup.kind) {
        case FixupKind::kAbsolute:
            value = absolute(fixup.target);
            break;
        case FixupKind::kRelative:
            // Unsigned wrap gives a backward distance as a negative number: target 100 seen from
            // 108 is 0xfffffff8, or -8.
            value = absolute(fixup.target) - absolute(fixup.at);
            break;
        case FixupKind::kStringText:
        case FixupKind::kStringCount:
            if (fixup.string_id >= m_stringAt.size()) {
                *error = "strings were referred to but no string pool was written";
                return false;
            }
            // The recorded position is that of the count word; the text begins 4 bytes after it.
            value = absolute(m_stringAt[fixup.string_id]) + (fixup.kind == FixupKind::kStringText ? 4 : 0);
            break;
        }
        PatchU32(fixup.at, value);
    }

    file->clear();
    file->reserve(size_t(offset));
    auto put = [&](uint32_t word) {
        for (int i = 0; i < 4; ++i)
            file->push_back(uint8_t(word >> (8 * i)));
    };
    put(data_format::kTagForm);
    // The length covers what follows these first two words, so the container header is taken off.
    put(uint32_t(offset - data_format::kContainerHeaderSize));
    for (const ChunkBody& chunk : m_chunks) {
        put(chunk.tag);
        put(uint32_t(chunk.bytes.size()));
        file->insert(file->end(), chunk.bytes.begin(), chunk.bytes.end());
    }
    return true;
}

} // namespace datapack
