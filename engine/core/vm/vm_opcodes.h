// The instruction set: operand types, the bits of the word and of a variable
// reference, and as text the opcode bytes with their listing names and the
// type suffixes. Header only, without dependencies, so that the test
// assembler shares it with the interpreter's listing.
#pragma once

#include <cstdint>

// Operand types (the 4-bit type fields).
enum VMType : uint32_t {
    VM_TYPE_DOUBLE = 0,
    VM_TYPE_FLOAT = 1,
    VM_TYPE_INT32 = 2,
    VM_TYPE_INT64 = 3,
    VM_TYPE_BOOL = 4,
    VM_TYPE_VARIABLE = 5,
    VM_TYPE_STRING = 6,
    VM_TYPE_DEBUG_STRING = 7, // an index into the debugger's string table
    VM_TYPE_DELETE = 8,       // pop: delete instead of store
    VM_TYPE_UNDEFINED = 9,    // pop: store undefined
    VM_TYPE_IMMEDIATE = 15,   // the word's 16-bit immediate
};

// Bits of an instruction word beyond its fields.
constexpr uint32_t kVMOperandFlag = 0x40000000u;        // an inline operand follows the word
constexpr uint32_t kVMPushEnvObjectValue = 0x00800000u; // pushenv: the target is a 16-byte value
constexpr uint32_t kVMPopEnvBreak = 0x00F00000u;        // popenv bits 23-16: leave the block
constexpr uint32_t kVMShrUnsigned = 0x8000u;            // shr bit 15: the result's top bit cleared

// Bits of a variable reference (the inline operand of variable instructions).
constexpr uint32_t kVMRefIdMask = 0x0FFFFFFFu;
constexpr uint32_t kVMRefClearConfigurable = 0x10000000u;
constexpr uint32_t kVMRefSelectorInline = 0x20000000u;
constexpr uint32_t kVMRefRelativeToIds = 0x40000000u;
constexpr uint32_t kVMRefNoIndex = 0x80000000u;

struct VMOpcodeName {
    uint8_t opcode; // the whole top byte of the instruction word
    const char* name;
};

inline constexpr VMOpcodeName kVMOpcodeNames[] = {
    {0xC0, "push"},   {0x80, "pushv"}, {0xC1, "push.l"}, {0xC2, "push.g"}, {0xC3, "push.b"},
    {0x84, "push.i"}, {0x45, "pop"},   {0x05, "popv"},   {0x86, "dup"},    {0x07, "conv"},
    {0x08, "mul"},    {0x09, "div"},   {0x0A, "rem"},    {0x0B, "mod"},    {0x0C, "add"},
    {0x0D, "sub"},    {0x0E, "and"},   {0x0F, "or"},     {0x10, "xor"},    {0x11, "neg"},
    {0x12, "not"},    {0x13, "shl"},   {0x14, "shr"},    {0x15, "set"},    {0xB6, "b"},
    {0xB7, "bt"},     {0xB8, "bf"},    {0x99, "call"},   {0xD9, "call"},   {0xBA, "pushenv"},
    {0xBB, "popenv"}, {0x9C, "ret"},   {0x9D, "exit"},   {0x9E, "popz"},   {0xFF, "break"},
};

// Listing suffix of each type code; types 10 to 14 have none.
inline constexpr const char* kVMTypeSuffixes[16] = {".d", ".f", ".i", ".l", ".b", ".v", ".s", ".ds",
                                                    ".~", ".u", "",   "",   "",   "",   "",   ".e"};

// Bytes of the inline operand of each first type, when the operand flag is set.
inline constexpr int32_t kVMOperandBytes[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};

// How many type suffixes the listing shows for an opcode byte: one when bits
// 7 and 5 are 1 and 0, two when both are 0, none otherwise.
constexpr int32_t VM_SuffixCount(uint32_t opcode) {
    return (opcode & 0x20) != 0 ? 0 : (opcode & 0x80) != 0 ? 1 : 2;
}
