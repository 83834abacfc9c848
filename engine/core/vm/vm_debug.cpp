/*
 * Keeps a table of bytecode breakpoints, runs the break instruction, and maps code offsets to
 * source lines. Adding a breakpoint only records the address and its original word; arming writes
 * the break word into the code, and restoring puts the original back. When VM_Break meets a
 * breakpoint it restores all words, waits for the debugger if needed, runs the replaced
 * instruction and arms again. For source lines, VM_LineTableLookup finds the pair for an offset,
 * from which the other two functions derive a line number or the line's text.
 */
#include "engine/core/vm/vm_debug.h"

#include <cstdlib>
#include <cstring>
#include <span>

#include "engine/core/subsystem_hooks/debugger_hooks.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/error_report.h"
#include "engine/core/vm/vm_execute.h"
#include "engine/core/vm/vm_handlers.h"
#include "engine/core/vm/vm_values.h"

namespace {

// A null address marks a free slot. Clearing, arming and restoring walk the whole table, not just
// the part in use.
VMBreakpoint g_Breakpoints[kVMBreakpointCount];

// The entries adding, finding and removing look at.
std::span<VMBreakpoint> InUse() {
    return {g_Breakpoints, size_t(kVMBreakpointsInUse)};
}

// Resetting the entry also drops the freed condition pointer, so freeing a slot twice does no
// harm.
void FreeEntry(VMBreakpoint& entry) {
    std::free(entry.condition);
    entry = VMBreakpoint{};
}

bool DebuggerConnected() {
    return g_DebuggerHooks.is_connected != nullptr && g_DebuggerHooks.is_connected();
}

// Decodes one UTF-8 character at `at` and returns the byte after it (the
// lead byte alone gives the length; a truncated character ends the text).
const char* NextCharacter(const char* at) {
    // Unsigned, because plain char may be signed and bytes from 0x80 up would then compare as
    // negative.
    const auto lead = static_cast<unsigned char>(*at);
    // A stray continuation byte, 0x80 to 0xBF, counts as one character, so the walk still
    // advances.
    int length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    for (int k = 1; k < length; ++k) {
        if (at[k] == '\0') return at + k;
    }
    return at + length;
}

// The byte offset of character `position` (or the text's end).
size_t ByteOfCharacter(const char* text, int32_t position) {
    const char* at = text;
    for (int32_t k = 0; k < position && *at != '\0'; ++k)
        at = NextCharacter(at);
    return size_t(at - text);
}

int32_t CharacterCount(const char* text) {
    int32_t n = 0;
    for (const char* at = text; *at != '\0'; at = NextCharacter(at))
        ++n;
    return n;
}

// A "#line NAME N" directive at the start of a line: the name and N.
bool LineDirective(const char* line, std::string* name, int32_t* number) {
    static constexpr char kDirective[] = "#line ";
    // The size less one leaves out the terminating zero. "#line scr_a 10" yields the name "scr_a"
    // and the number 10; without a name or digits the line counts as ordinary text.
    if (std::strncmp(line, kDirective, sizeof kDirective - 1) != 0) return false;
    const char* at = line + sizeof kDirective - 1;
    const char* end = at;
    while (*end != '\0' && *end != ' ' && *end != '\t' && *end != '\r' && *end != '\n')
        ++end;
    if (end == at) return false;
    char* after = nullptr;
    const long n = std::strtol(end, &after, 10);
    if (after == end) return false;
    name->assign(at, size_t(end - at));
    *number = static_cast<int32_t>(n);
    return true;
}

} // namespace

// ---- Breakpoints -------------------------------------------------------------

void Debug_ClearBreakpointTable() {
    for (VMBreakpoint& entry : g_Breakpoints)
        FreeEntry(entry);
}

void Debug_ClearBreakpoints() {
    Debug_ClearBreakpointTable();
    g_VMDebugInstructionCounter = 0;
}

bool Debug_AddBreakpoint(VMBuffer* buffer, int32_t offset, uint32_t condition_length,
                         const uint8_t* condition) {
    if (buffer == nullptr || buffer->code == nullptr || offset < 0 || offset >= buffer->size ||
        offset % 4 != 0)
        return false;
    // Must come before index_map is read. A negative entry there refuses the offset; offset 12,
    // for example, looks at index_map[3].
    VMBuffer_Prepare(buffer);
    if (buffer->index_map[size_t(offset) / 4] < 0) return false;
    auto* address = const_cast<uint32_t*>(buffer->code) + offset / 4;
    // A second entry made while the first is armed would save the break word as if it were the
    // original instruction.
    if (Debug_FindBreakpoint(address) != nullptr) return false;
    for (VMBreakpoint& entry : InUse()) {
        if (entry.address != nullptr) continue;
        entry.saved_word = *address;
        entry.address = address;
        if (condition_length > 0 && condition != nullptr) {
            // The table owns this copy, so the caller keeps its own buffer; FreeEntry releases it.
            entry.condition = static_cast<uint8_t*>(std::malloc(condition_length));
            std::memcpy(entry.condition, condition, condition_length);
            entry.condition_length = condition_length;
        }
        return true;
    }
    return false;
}

// Forgets the saved word without writing it back, so while breakpoints are armed,
// Debug_RestoreBreakpoints has to run first. The same holds for clearing the table.
void Debug_RemoveBreakpoint(const uint32_t* address) {
    if (VMBreakpoint* entry = Debug_FindBreakpoint(address)) FreeEntry(*entry);
}

VMBreakpoint* Debug_FindBreakpoint(const uint32_t* address) {
    // A null address would otherwise match the first free slot.
    if (address == nullptr) return nullptr;
    for (VMBreakpoint& entry : InUse()) {
        if (entry.address == address) return &entry;
    }
    return nullptr;
}

void Debug_ArmBreakpoints() {
    if (g_DebuggerState.breakpoints_suspended) return;
    for (VMBreakpoint& entry : g_Breakpoints) {
        if (entry.address != nullptr) *entry.address = kVMBreakWord;
    }
}

// Ignores the suspended flag, so words armed before a suspension can still be taken out.
void Debug_RestoreBreakpoints() {
    for (VMBreakpoint& entry : g_Breakpoints) {
        if (entry.address != nullptr) *entry.address = entry.saved_word;
    }
}

uint8_t* VM_Break(uint32_t code, uint32_t, uint8_t* sp, const uint32_t*, VMFrame* frame, bool rewind) {
    if (code == kVMBreakCodeArrayIndex) {
        // Only looks at the index on top of the stack; the entry stays there for the instructions
        // that follow.
        const int32_t index = VM_Load<int32_t>(sp);
        if (index < 0) {
            VM_Fail(frame, kMsgArrayIndexNegative);
        } else if (index >= kVMArrayIndexLimit) {
            VM_Fail(frame, kMsgArrayIndexTooLarge, kVMArrayIndexLimit);
        }
        return sp;
    }
    if (code != kVMBreakCodeBreakpoint) return sp;

    // A breakpoint stops unless its condition was evaluated without error and came out at 0.5 or
    // less.
    bool stop = true;
    const uint32_t* address = frame->code_words + frame->current_pc / 4;
    if (g_GameDataVersion >= 2) {
        const VMBreakpoint* entry = Debug_FindBreakpoint(address);
        if (entry != nullptr && entry->condition_length > 0 &&
            g_DebuggerHooks.evaluate_condition != nullptr) {
            RValue result;
            // Cleared beforehand so that an older error is not blamed on the condition, and again
            // afterwards so that the condition's own error does not linger.
            g_CapturedError = false;
            g_DebuggerHooks.evaluate_condition(entry->condition, entry->condition_length, &result);
            if (!g_CapturedError) stop = VM_NumberOf(result) > 0.5;
            RValue_Free(&result);
            g_CapturedError = false;
        }
    }
    if (stop && g_DebuggerHooks.profiler_set_paused != nullptr) g_DebuggerHooks.profiler_set_paused(true);
    // Steps back over the break word, so that pc points at the replaced instruction.
    if (rewind) frame->pc -= 4;
    // Needed even when not stopping: the word read below must be the original instruction, not the
    // break word.
    Debug_RestoreBreakpoints();
    if (stop && DebuggerConnected() && g_DebuggerHooks.wait_while_paused != nullptr)
        g_DebuggerHooks.wait_while_paused();

    // The replaced instruction runs now.
    const uint32_t* at = frame->code_words + frame->pc / 4;
    const uint32_t word = *at;
    frame->current_pc = frame->pc;
    // Moved on before the handler runs, so a handler that changes pc has the last word.
    frame->pc += VM_InstructionSize(word);
    g_VMCurrentFrame = frame;
    if (VM_Holds(frame, sp, VM_BytesTaken(word, at + 1), word))
        sp = kVMHandlerTable[VM_Slot(word)](word, sp, at + 1, frame);
    g_VMCurrentFrame = frame;
    // Only after the handler, since arming earlier would put break words back while it runs. Does
    // nothing if breakpoints were suspended in the meantime.
    Debug_ArmBreakpoints();
    return sp;
}

// ---- Source lines ------------------------------------------------------------

const VMLinePair* VM_LineTableLookup(const VMBuffer* line_table, int32_t offset) {
    if (line_table == nullptr || line_table->code == nullptr || line_table->size < 8) return nullptr;
    const auto* pairs = reinterpret_cast<const VMLinePair*>(line_table->code);
    const int32_t count = line_table->size / 8;
    const VMLinePair* found = nullptr;
    // Relies on pairs sorted by code_offset and takes the last one not beyond `offset`: with pairs
    // at 0, 12 and 40, offset 20 finds the one at 12. An offset before the first pair gives null.
    for (int32_t k = 0; k < count && pairs[k].code_offset <= offset; ++k)
        found = &pairs[k];
    return found;
}

int32_t VM_SourceLineNumber(const VMLinePair* pair, const char* source, std::string* name) {
    if (pair == nullptr || source == nullptr) return -1;
    const auto length = static_cast<int64_t>(std::strlen(source));
    int64_t position = pair->source_position;
    // In an empty source a position past the end becomes -1, which the next check reports as
    // unknown.
    if (position > length) position = length - 1;
    if (position < 0) return -1;
    if (position == 0) return 1;
    const size_t end = ByteOfCharacter(source, static_cast<int32_t>(position));
    // Lines count from 1; a line "#line NAME N" that ends before the
    // position makes the line after it N.
    int32_t line = 1;
    for (size_t start = 0; start < end;) {
        const char* newline = std::strchr(source + start, '\n');
        const size_t stop = newline != nullptr ? size_t(newline - source) : size_t(length);
        if (stop >= end) break;
        std::string directive_name;
        int32_t number = 0;
        if (LineDirective(source + start, &directive_name, &number)) {
            if (name != nullptr) *name = directive_name;
            line = number;
        } else {
            ++line;
        }
        start = stop + 1;
    }
    return line;
}

std::string VM_SourceLineText(const VMLinePair* pair, const char* source) {
    if (pair == nullptr || source == nullptr) return "<unknown source line>";
    const int32_t characters = CharacterCount(source);
    int32_t position = pair->source_position;
    // Clamps to the last character; an empty source goes to -1, then 0, and yields an empty text.
    if (position > characters - 1) position = characters - 1;
    if (position < 0) position = 0;
    const size_t at = ByteOfCharacter(source, position);
    size_t start = at;
    // Looks at the byte before `start`, so a position on a newline gives the line which that
    // newline ends.
    while (start > 0 && source[start - 1] != '\n')
        --start;
    size_t end = start;
    while (source[end] != '\0' && source[end] != '\n')
        ++end;
    constexpr size_t kLineLimit = 255;
    // The limit counts bytes, not characters.
    return std::string(source + start, std::min(end - start, kLineLimit));
}
