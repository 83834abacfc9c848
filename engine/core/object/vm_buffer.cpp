/*
 * Turns the CODE chunk of the loaded game data into a table of checked records, and rewrites older
 * bytecode in place so that one opcode numbering remains. CodeChunk_Read must succeed first:
 * CodeChunk_PatchOldOpcodes follows the recorded offsets without testing them again. The records
 * hold offsets into the image, not pointers, so both calls need the same image. Patching a table a
 * second time would renumber opcodes that are already new.
 */
#include "engine/core/object/vm_buffer.h"

#include <cstdio>
#include <cstring>
#include <unordered_set>

const char* GameDataView::TextAt(uint32_t offset) const {
    if (offset == 0 || data == nullptr || offset >= size) return nullptr;
    // The search is bounded by the bytes left after the offset, so a text without its terminator
    // gives null instead of a read past the image.
    const void* end = std::memchr(data + offset, 0, size - offset);
    return end == nullptr ? nullptr : reinterpret_cast<const char*>(data + offset);
}

uint32_t GameDataView::WordAt(size_t offset) const {
    uint32_t w;
    // Copying the bytes lets the offset be unaligned, as name-independent record offsets are not
    // checked for alignment.
    std::memcpy(&w, data + offset, sizeof w);
    return w;
}

void VMBuffer::SetOwnedCode(const uint32_t* words, size_t word_count) {
    owned = std::make_unique<uint32_t[]>(word_count);
    if (word_count > 0) std::memcpy(owned.get(), words, word_count * sizeof(uint32_t));
    // The code pointer aliases the owned array, so it is valid as long as this buffer keeps that
    // array.
    code = owned.get();
    size = static_cast<int32_t>(word_count * sizeof(uint32_t));
}

int32_t VM_OperandSize(uint32_t type) {
    switch (type) {
    case 0:
    case 3:
        return 8;
    case 1:
    case 2:
    case 4:
    case 5:
    case 6:
        return 4;
    default:
        return 0;
    }
}

// Old 1..16 move up by 4, old 23..30 move down by 1, and 0 and 31 keep their number. The six old
// opcodes 17..22 share the new opcode 21 and are told apart by a number 1..6 in bits 8-15. For
// example 0x11000000 (old 17) becomes 0x15000100.
uint32_t Code_RenumberOldWord(uint32_t word) {
    const uint32_t old_op = (word >> 24) & 31;
    uint32_t new_op = old_op;
    uint32_t comparison = 0;
    if (old_op >= 1 && old_op <= 16) {
        new_op = old_op + 4;
    } else if (old_op >= 17 && old_op <= 22) {
        new_op = 21;
        comparison = old_op - 16;
    } else if (old_op >= 23 && old_op <= 30) {
        new_op = old_op - 1;
    }
    // Bits 29-31 and the type bits 16-23 pass through unchanged, so the operand flag still
    // describes the word that follows.
    uint32_t out = (word & ~(31u << 24)) | (new_op << 24);
    if (comparison != 0) out = (out & ~0xFF00u) | (comparison << 8);
    return out;
}

void Code_PatchOldOpcodes(uint32_t* words, size_t length_bytes) {
    size_t pos = 0;
    while (pos + 4 <= length_bytes) {
        uint32_t& w = words[pos / 4];
        const uint32_t original = w;
        w = Code_RenumberOldWord(original);
        pos += 4;
        // An inline operand is data and must be stepped over, or its bits would be renumbered as
        // an opcode. With the flag set and type 0 the next instruction is 4 + 8 = 12 bytes on.
        if ((original & 0x40000000u) != 0) pos += static_cast<size_t>(VM_OperandSize((original >> 16) & 15));
    }
}

namespace {

bool Fail(std::string* error, const std::string& message) {
    if (error != nullptr) *error = message;
    return false;
}

std::string Hex(uint64_t v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
    return buf;
}

} // namespace

// The table is reset at the start and filled as entries pass, so after a false return it may hold
// a part of the records and must not be used.
bool CodeChunk_Read(const GameDataView& image, size_t chunk_offset, size_t chunk_length,
                    int32_t bytecode_version, CodeChunkTable* table, std::string* error) {
    *table = CodeChunkTable{};
    table->newer_layout = bytecode_version >= kBytecodeNewerLayoutVersion;
    const uint64_t begin = chunk_offset;
    const uint64_t end = begin + chunk_length;
    // Keeping the end within 32 bits lets the offsets below be narrowed to the record fields
    // without loss.
    if (image.data == nullptr || end > image.size || end > UINT32_MAX) {
        return Fail(error, "CODE chunk at " + Hex(begin) + " (" + std::to_string(chunk_length) +
                               " bytes) lies outside the game data");
    }
    // Code offsets are tested for alignment relative to the image, which gives aligned addresses
    // only if the image itself starts on a word boundary.
    if (reinterpret_cast<uintptr_t>(image.data) % 4 != 0) return Fail(error, "game data is not word-aligned");
    if (chunk_length < 4) return Fail(error, "CODE chunk is too short for its entry count");
    const uint64_t count = image.WordAt(begin);
    // The count is tested before the table is sized by it. Three entries need 4 + 3 * 4 = 16
    // bytes.
    if (4 + count * 4 > chunk_length) {
        return Fail(error, "CODE chunk entry count " + std::to_string(count) + " needs " +
                               std::to_string(4 + count * 4) + " bytes, the chunk has " +
                               std::to_string(chunk_length));
    }
    const uint64_t header = table->newer_layout ? 20 : 8;
    table->records.resize(count);
    for (uint64_t i = 0; i < count; ++i) {
        const std::string who = "CODE entry " + std::to_string(i);
        CodeChunkRecord& r = table->records[i];
        const uint64_t record = image.WordAt(begin + 4 + i * 4);
        // The default record stays in place, so later entries keep their index.
        if (record == 0) continue;
        if (record < begin || record + header > end) {
            return Fail(error, who + ": record offset " + Hex(record) + " lies outside the CODE chunk [" +
                                   Hex(begin) + ", " + Hex(end) + ")");
        }
        r.record = static_cast<uint32_t>(record);
        r.name = image.WordAt(record);
        r.length = image.WordAt(record + 4);
        // Signed, because the newer layout's relative address may point back before the record.
        int64_t code = static_cast<int64_t>(record) + 8;
        if (table->newer_layout) {
            const uint32_t halves = image.WordAt(record + 8);
            r.locals = static_cast<uint16_t>(halves & 0xFFFF);
            r.argument_word = static_cast<uint16_t>(halves >> 16);
            // The address counts from word 3 itself, at record + 12. For a record at 1000 a value
            // of 8 gives 1020, just past the 20-byte header.
            code = static_cast<int64_t>(record) + 12 + static_cast<int32_t>(image.WordAt(record + 12));
            r.block_offset = image.WordAt(record + 16);
        }
        if (r.name != 0 && image.TextAt(r.name) == nullptr) {
            return Fail(error,
                        who + ": name offset " + Hex(r.name) + " is not a terminated text in the game data");
        }
        // The lower bound is tested first, so a negative value never reaches the unsigned cast.
        if (code < static_cast<int64_t>(begin) || static_cast<uint64_t>(code) + r.length > end) {
            return Fail(error, who + ": code at " + Hex(static_cast<uint64_t>(code < 0 ? 0 : code)) + " (" +
                                   std::to_string(r.length) + " bytes) lies outside the CODE chunk [" +
                                   Hex(begin) + ", " + Hex(end) + ")");
        }
        if (code % 4 != 0 || r.length % 4 != 0) {
            return Fail(error, who + ": code at " + Hex(static_cast<uint64_t>(code)) + " of " +
                                   std::to_string(r.length) + " bytes does not hold whole aligned words");
        }
        // An offset equal to the length is accepted. In the older layout it is still 0 and passes.
        if (r.block_offset > r.length || r.block_offset % 4 != 0) {
            return Fail(error, who + ": offset " + std::to_string(r.block_offset) +
                                   " inside its shared block lies outside the block's " +
                                   std::to_string(r.length) + " bytes");
        }
        r.code = static_cast<uint32_t>(code);
    }
    return true;
}

void CodeChunk_PatchOldOpcodes(const GameDataView& image, const CodeChunkTable& table) {
    if (table.newer_layout) return;
    std::unordered_set<uint32_t> patched;
    for (const CodeChunkRecord& r : table.records) {
        // Empty entries are skipped before the insert, so they cannot mark a block as done for
        // another entry that starts at the same offset. Without the set, a shared block's old
        // opcode 1 would become 5 and then 9.
        if (r.record == 0 || r.length == 0 || !patched.insert(r.code).second) continue;
        Code_PatchOldOpcodes(reinterpret_cast<uint32_t*>(image.data + r.code), r.length);
    }
}
