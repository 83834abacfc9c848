// Lays out a game data file in two passes. First every chunk body is written
// with placeholders where an absolute file offset belongs (a record, a
// string); then Finish places the chunks one after another, resolves every
// placeholder and returns the file. Strings are kept once each in a pool
// that becomes the STRG chunk. Everything is 4-byte aligned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace datapack {

// A position inside a chunk body: resolved to a file offset by Finish.
struct Label {
    size_t chunk = 0;
    size_t position = 0;
};

class DataBuilder {
  public:
    // Starts a new chunk; every write goes to it until the next one.
    void BeginChunk(uint32_t tag);
    size_t CurrentChunk() const { return m_chunks.size() - 1; }
    size_t Position() const { return Body().size(); }
    Label Here() const { return Label{CurrentChunk(), Position()}; }

    void U8(uint8_t value);
    void U16(uint16_t value);
    void U32(uint32_t value);
    void I32(int32_t value) { U32(uint32_t(value)); }
    void F32(float value);
    void Bytes(const void* data, size_t size);
    void Zeros(size_t count);
    void Align4();
    // Overwrites a word already written in any chunk.
    void PatchU32(Label at, uint32_t value);
    uint32_t ReadU32(Label at) const;

    // Placeholders, each one word: the file offset of a label; of a label or
    // 0; of a pooled string's first character (0 for none); of a pooled
    // string's count word (the string table's form); and the distance from
    // this word to a label (target - this word).
    void Ref(Label target);
    void RefOrZero(const std::optional<Label>& target);
    void StringRef(const std::optional<std::string>& text);
    void StringRef(const std::string& text) { StringRef(std::optional<std::string>(text)); }
    void StringCountRef(uint32_t string_id);
    void RelativeRef(Label target);
    // The same two placeholders for a word written earlier (a table filled
    // in once its records are laid out).
    void RefAt(Label at, Label target);
    void RelativeRefAt(Label at, Label target);
    // Reserves a table of count words and gives the label of each slot.
    std::vector<Label> Table(size_t count);
    // A counted list of records: the count, a table of one offset per record,
    // then each record as `write(item, index)` lays it out, its table slot
    // pointing at it. A `write` that returns bool stops the list with false,
    // and CountedList then returns false; otherwise it returns true.
    template <typename List, typename Write> bool CountedList(const List& items, Write write) {
        U32(uint32_t(items.size()));
        const std::vector<Label> table = Table(items.size());
        for (size_t i = 0; i < items.size(); ++i) {
            RefAt(table[i], Here());
            if constexpr (std::is_void_v<decltype(write(items[i], i))>)
                write(items[i], i);
            else if (!write(items[i], i))
                return false;
        }
        return true;
    }

    // Adds a string to the pool (once) and gives its id.
    uint32_t Intern(std::string_view text);
    uint32_t StringCount() const { return uint32_t(m_strings.size()); }
    // Writes the pool as the current chunk's body: the table (count, then
    // one count-word offset per string) followed by the strings. No string
    // may be interned afterwards.
    void WriteStringPool();

    // The file: "FORM", the length of the rest, the chunks in order.
    // False with a message when a placeholder is unresolved or the file would
    // not fit in 32-bit offsets.
    bool Finish(std::vector<uint8_t>* file, std::string* error);

  private:
    enum class FixupKind { kAbsolute, kStringText, kStringCount, kRelative };
    struct Fixup {
        Label at;
        FixupKind kind;
        Label target;         // kAbsolute, kRelative
        uint32_t string_id{}; // kStringText, kStringCount
    };
    struct ChunkBody {
        uint32_t tag = 0;
        std::vector<uint8_t> bytes;
    };

    std::vector<uint8_t>& Body() { return m_chunks.back().bytes; }
    const std::vector<uint8_t>& Body() const { return m_chunks.back().bytes; }
    void Placeholder(FixupKind kind, Label target, uint32_t string_id);

    std::vector<ChunkBody> m_chunks;
    std::vector<Fixup> m_fixups;
    std::vector<std::string> m_strings;
    std::map<std::string, uint32_t, std::less<>> m_stringIds;
    // Where each string's count word lies, once the pool is written.
    std::vector<Label> m_stringAt;
    bool m_poolWritten = false;
    std::string m_error;
};

} // namespace datapack
