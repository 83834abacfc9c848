// Builds small game-data images by hand for the code and script tests: texts,
// words and CODE/SCPT chunks in either bytecode layout.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/object/vm_buffer.h"

class CodeImageBuilder {
  public:
    CodeImageBuilder() { Word(0x4D524F46); } // something at offset 0, so no real offset is 0

    size_t Size() const { return m_bytes.size(); }

    size_t Word(uint32_t w) {
        size_t at = m_bytes.size();
        m_bytes.resize(at + 4);
        std::memcpy(&m_bytes[at], &w, 4);
        return at;
    }
    void Patch(size_t at, uint32_t w) { std::memcpy(&m_bytes[at], &w, 4); }

    // A length-prefixed, terminated text padded to a word; the offset of its
    // first character.
    uint32_t Text(const std::string& s) {
        Word(static_cast<uint32_t>(s.size()));
        size_t at = m_bytes.size();
        m_bytes.insert(m_bytes.end(), s.begin(), s.end());
        m_bytes.push_back(0);
        while (m_bytes.size() % 4 != 0)
            m_bytes.push_back(0);
        return static_cast<uint32_t>(at);
    }

    struct Entry {
        uint32_t name;               // text offset, 0 for none
        std::vector<uint32_t> words; // the code (newer layout: a block of its own unless shared)
        uint16_t locals = 0;
        uint16_t argument_word = 0;
        int shares_block_of = -1; // newer layout: index of the entry whose block it shares
        uint32_t block_offset = 0;
        bool absent = false; // a 0 in the offset table
    };

    // Appends a CODE chunk body; returns its offset and sets its length.
    size_t CodeChunk(const std::vector<Entry>& entries, bool newer, size_t* length) {
        size_t begin = Word(static_cast<uint32_t>(entries.size()));
        std::vector<size_t> slots;
        for (size_t i = 0; i < entries.size(); ++i)
            slots.push_back(Word(0));
        std::vector<size_t> blocks(entries.size(), 0);
        if (newer) {
            for (size_t i = 0; i < entries.size(); ++i) {
                if (entries[i].absent || entries[i].shares_block_of >= 0) continue;
                blocks[i] = Size();
                for (uint32_t w : entries[i].words)
                    Word(w);
            }
        }
        for (size_t i = 0; i < entries.size(); ++i) {
            const Entry& e = entries[i];
            if (e.absent) continue;
            size_t record = Word(e.name);
            Patch(slots[i], static_cast<uint32_t>(record));
            size_t owner = e.shares_block_of >= 0 ? static_cast<size_t>(e.shares_block_of) : i;
            Word(static_cast<uint32_t>(entries[owner].words.size() * 4));
            if (newer) {
                Word(static_cast<uint32_t>(e.locals) | (static_cast<uint32_t>(e.argument_word) << 16));
                size_t word3 = Size();
                Word(
                    static_cast<uint32_t>(static_cast<int64_t>(blocks[owner]) - static_cast<int64_t>(word3)));
                Word(e.block_offset);
            } else {
                for (uint32_t w : e.words)
                    Word(w);
            }
        }
        *length = Size() - begin;
        return begin;
    }

    // Appends a SCPT chunk body: (name, second word) per script, a null name
    // pointer for an empty position.
    size_t ScriptChunk(const std::vector<std::pair<const char*, uint32_t>>& scripts, size_t* length) {
        std::vector<uint32_t> names;
        for (const auto& s : scripts)
            names.push_back(s.first != nullptr ? Text(s.first) : 0);
        size_t begin = Word(static_cast<uint32_t>(scripts.size()));
        std::vector<size_t> slots;
        for (size_t i = 0; i < scripts.size(); ++i)
            slots.push_back(Word(0));
        for (size_t i = 0; i < scripts.size(); ++i) {
            if (scripts[i].first == nullptr) continue;
            Patch(slots[i], static_cast<uint32_t>(Word(names[i])));
            Word(scripts[i].second);
        }
        *length = Size() - begin;
        return begin;
    }

    std::vector<uint8_t>& Bytes() { return m_bytes; }
    GameDataView View() { return GameDataView{m_bytes.data(), m_bytes.size()}; }

  private:
    std::vector<uint8_t> m_bytes;
};
