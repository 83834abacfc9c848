// The instruction set as text: the opcode bytes with their listing names and
// the type suffixes. Header only, without dependencies, so that the test
// assembler shares it with the interpreter's listing.
#pragma once

#include <cstdint>

struct VMOpcodeName {
    uint8_t opcode; // the whole top byte of the instruction word
    const char* name;
};

inline constexpr VMOpcodeName kVMOpcodeNames[] = {
    {0xC0, "push"},    {0x80, "pushv"},  {0xC1, "push.l"}, {0xC2, "push.g"}, {0xC3, "push.b"}, {0x84, "push.i"},
    {0x45, "pop"},     {0x05, "popv"},   {0x86, "dup"},    {0x07, "conv"},   {0x08, "mul"},    {0x09, "div"},
    {0x0A, "rem"},     {0x0B, "mod"},    {0x0C, "add"},    {0x0D, "sub"},    {0x0E, "and"},    {0x0F, "or"},
    {0x10, "xor"},     {0x11, "neg"},    {0x12, "not"},    {0x13, "shl"},    {0x14, "shr"},    {0x15, "set"},
    {0xB6, "b"},       {0xB7, "bt"},     {0xB8, "bf"},     {0x99, "call"},   {0xD9, "call"},   {0xBA, "pushenv"},
    {0xBB, "popenv"},  {0x9C, "ret"},    {0x9D, "exit"},   {0x9E, "popz"},   {0xFF, "break"},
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
