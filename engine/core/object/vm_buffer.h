// Bytecode of a code entry, and the reader of the CODE chunk that holds the
// bytecode of every entry in the game data.
//
// The CODE chunk is a word with the entry count, then one offset per entry
// (from the start of the game data; 0 means no entry). An entry record is
//   word 0  offset of the name text
//   word 1  code length in bytes
// then, in the older layout (bytecode version below 15), the code itself; in
// the newer layout
//   word 2  two 16-bit halves: locals count, argument word (count in the low
//           13 bits, flags in the top 3)
//   word 3  code address, relative to the address of this word
//   word 4  offset of the entry inside a block it shares with its enclosing
//           script (0 for a top-level entry)
// The reader checks every offset and length before anything is bound, so a
// damaged chunk is refused with a message instead of being read past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The loaded game data: the whole file in memory. Offsets in it are 32-bit.
struct GameDataView {
    uint8_t* data = nullptr;
    size_t size = 0;

    bool Contains(const void* address) const {
        auto a = static_cast<const uint8_t*>(address);
        return data != nullptr && a >= data && a < data + size;
    }
    // The zero-terminated text at the offset, or null when the offset is 0,
    // outside the data or the text runs to the end without its terminator.
    const char* TextAt(uint32_t offset) const;
    // The little-endian word at the offset (the caller has checked it).
    uint32_t WordAt(size_t offset) const;
};

struct VMFrame;

// An interpreter instruction handler: (instruction word, stack top, the word
// after the instruction, the running frame) -> the new stack top.
using VMHandler = uint8_t* (*)(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame);

// One instruction as the interpreter prepared it: the handler chosen ahead of
// time, the instruction word as it was then, and its length with its operand.
// The interpreter's fast loop also keeps its own decoded form of the
// instruction (or of a sequence starting there): `form` 0 runs the handler;
// the other fields mean what that form says (sources, slots, a constant,
// where a branch goes on, a resolved callee: its code entry and first
// prepared instruction, kept while the script table's generation equals
// `stamp`).
struct VMPrepared {
    VMHandler handler = nullptr;
    uint32_t word = 0;
    int32_t length = 0;
    int32_t offset = 0; // byte offset of the instruction in the code
    uint8_t form = 0;
    uint8_t left = 0;
    uint8_t right = 0;
    uint8_t detail = 0;
    int32_t left_index = 0;
    int32_t right_index = 0;
    int32_t target = 0;
    uint32_t stamp = 0;
    int32_t taken = 0; // bytes of entries the instruction takes from the stack (VM_BytesTaken)
    double constant = 0;
    // Call forms: the resolved callee's code entry. Compare-and-branch
    // forms: where they go on when the comparison does not hold.
    union {
        const void* callee = nullptr;
        const VMPrepared* otherwise;
    };
    // Call forms: the callee's first prepared instruction. Branch forms:
    // where they go on (compare-and-branch forms: when the comparison holds).
    const VMPrepared* entry_point = nullptr;
    // Where the fast loop runs the form: the address of its code there.
    const void* form_code = nullptr;
};

// The bytecode of one code entry.
struct VMBuffer {
    virtual ~VMBuffer() = default;

    int32_t size = 0;      // bytes
    int32_t locals = 0;    // locals count (newer layout)
    int32_t arguments = 0; // the argument word (newer layout)
    // The instruction words: inside the game data, or `owned` when the
    // buffer was made at run time.
    const uint32_t* code = nullptr;
    std::unique_ptr<uint32_t[]> owned;
    // Built by the interpreter on first use: each instruction prepared, and
    // the map from byte offset to instruction.
    std::vector<VMPrepared> prepared;
    std::vector<int32_t> index_map;
    // A run that falls off the end of this code has a whole value on top of
    // its stack: the last instruction pushes one, and no branch goes to the
    // end. Set by the interpreter with the prepared instructions.
    bool ends_with_value = false;

    // Makes the buffer own a copy of the words.
    void SetOwnedCode(const uint32_t* words, size_t word_count);
};

constexpr int32_t kBytecodeNewerLayoutVersion = 15;

// The size of the inline operand that follows an instruction word whose
// operand flag (bit 30) is set, by its first type (bits 16-19): 8 for double
// and int64, 4 for float, int32, bool, variable and string, 0 otherwise.
int32_t VM_OperandSize(uint32_t type);

// Renumbers the opcodes of older-layout code in place: bits 24-28 of each
// instruction word become the newer numbering, inline operands are skipped.
// A trailing partial word is left alone.
void Code_PatchOldOpcodes(uint32_t* words, size_t length_bytes);
// The newer opcode of one older instruction word.
uint32_t Code_RenumberOldWord(uint32_t word);

// One checked entry of the CODE chunk.
struct CodeChunkRecord {
    uint32_t record = 0; // offset of the record; 0: no entry at this index
    uint32_t name = 0;   // offset of the name text; 0: none
    uint32_t code = 0;   // offset of the code block
    uint32_t length = 0; // bytes
    uint16_t locals = 0; // newer layout only
    uint16_t argument_word = 0;
    uint32_t block_offset = 0; // newer layout only
};

struct CodeChunkTable {
    bool newer_layout = false;
    std::vector<CodeChunkRecord> records; // one per index
};

// Reads and checks the CODE chunk whose body lies at [chunk_offset,
// chunk_offset + chunk_length) of the image. Every record and code block
// must lie inside the chunk, every code block start on a word boundary and
// hold whole words, and every name be a terminated text inside the image.
// False with a message naming the first fault otherwise.
bool CodeChunk_Read(const GameDataView& image, size_t chunk_offset, size_t chunk_length,
                    int32_t bytecode_version, CodeChunkTable* table, std::string* error);

// Renumbers the opcodes of every older-layout entry of a checked table in
// place; each code block is patched once even when several entries name it.
// Newer-layout tables are left alone.
void CodeChunk_PatchOldOpcodes(const GameDataView& image, const CodeChunkTable& table);
