// Debugger support of the interpreter: breakpoints patched into the code as
// break words, the break instruction, code positions mapped to source lines,
// and the text listing of a code buffer.
//
// A breakpoint replaces an instruction word by the break word 0xFFFF0000;
// the break instruction enters the debugger and then runs the word it
// replaced. Only the debugger-aware loop sees break words: the fast loop runs
// the handlers chosen ahead of time. Break codes (bits 15-0 of a break word):
// 0 breakpoint, 0xFFFF array-index check, anything else nothing.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/vm/vm_frame.h"

class tagIConsole;

// ---- Breakpoints -------------------------------------------------------------

// The table has 256 entries; adding, finding and removing use the first 255
// only, so at most 255 breakpoints exist at once. Arming, restoring and
// clearing walk them all.
constexpr int32_t kVMBreakpointCount = 256;
constexpr int32_t kVMBreakpointsInUse = 255;
constexpr uint32_t kVMBreakCodeBreakpoint = 0;
constexpr uint32_t kVMBreakCodeArrayIndex = 0xFFFF;
constexpr int32_t kVMArrayIndexLimit = 32000;

struct VMBreakpoint {
    uint32_t saved_word = 0;     // the instruction word the breakpoint replaces
    uint32_t* address = nullptr; // the patched word; null marks a free entry
    uint32_t condition_length = 0;
    uint8_t* condition = nullptr; // the debugger's compiled condition (owned), or null
};

// Frees every entry; Debug_ClearBreakpoints also resets the debugger-aware
// loop's instruction counter (start-up).
void Debug_ClearBreakpoints();
void Debug_ClearBreakpointTable();
// Records a breakpoint on the instruction at byte `offset` of a code buffer
// with an optional condition (copied). False, changing nothing, when the
// offset is not the start of an instruction inside the code, the address
// already has a breakpoint, or the 255 entries in use are taken.
bool Debug_AddBreakpoint(VMBuffer* buffer, int32_t offset, uint32_t condition_length,
                         const uint8_t* condition);
void Debug_RemoveBreakpoint(const uint32_t* address);
VMBreakpoint* Debug_FindBreakpoint(const uint32_t* address);
// Writes the break word at every recorded address (nothing while the
// debugger has suspended breakpoints); writes the saved words back.
void Debug_ArmBreakpoints();
void Debug_RestoreBreakpoints();

// The break instruction: called by DoPopNull for opcode 0xFF with the rewind
// flag set. A breakpoint evaluates its condition, waits while the debugger
// holds the game paused, then runs the replaced instruction and returns its
// stack top.
uint8_t* VM_Break(uint32_t code, uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame,
                  bool rewind);

// ---- Source lines ----------------------------------------------------------

// A line table is a block of pairs {code offset, source position}, both
// int32, in ascending code-offset order; positions count characters of the
// entry's source text.
struct VMLinePair {
    int32_t code_offset;
    int32_t source_position;
};

// The last pair whose code offset is not above `offset`, or null (no table,
// fewer than 8 bytes, or the first pair already above it).
const VMLinePair* VM_LineTableLookup(const VMBuffer* line_table, int32_t offset);
// The 1-based source line of a pair, -1 without one. A line whose text
// starts with "#line NAME N" renumbers the lines after it from N and names
// the source: NAME goes to *name (when not null) and the result counts from
// there.
int32_t VM_SourceLineNumber(const VMLinePair* pair, const char* source, std::string* name);
// The text of the pair's line (at most 255 bytes), "<unknown source line>"
// without a pair.
std::string VM_SourceLineText(const VMLinePair* pair, const char* source);

// ---- Listings ----------------------------------------------------------------

// Writes one line per instruction of the buffer to the console:
// "[address] offset : bytes" padded to column 47, the mnemonic with its
// type suffixes, then the operand.
void VM_ListCode(const char* name, const VMBuffer* buffer, tagIConsole* console);
// The listing as text (what VM_ListCode writes).
std::string VM_ListingText(const VMBuffer* buffer);
// The mnemonic of an opcode byte ("unknown" for bytes the table lacks) and
// the listing suffix of a type (".d", ".f", ... ; "" for types 10 to 14).
const char* VM_OpcodeName(uint32_t opcode);
const char* VM_TypeSuffix(uint32_t type);
