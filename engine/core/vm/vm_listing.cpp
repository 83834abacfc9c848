// The text listing of a code buffer, one line per instruction.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/builtins/builtins.h"
#include "engine/core/object/variables.h"
#include "engine/core/subsystem_hooks/debugger_hooks.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/console.h"
#include "engine/core/vm/vm_debug.h"
#include "engine/core/vm/vm_opcodes.h"

namespace {

// The text before the bytes takes 22 characters. An 8-byte instruction then dumps 16 and gets 9
// spaces, a 4-byte one dumps 8 and gets 17, so both mnemonics line up.
constexpr int32_t kMnemonicColumnPad = 25; // bytes column: 2 characters a byte, then padding to column 47
constexpr int32_t kMnemonicWidth = 10;
// 0x99 with the operand bit 0x40 added; AppendOperand reads its INT32 operand as a function id.
constexpr uint32_t kCallWithOperand = 0xD9;

// snprintf returns the full length even when it cuts the text, so the count is capped: a 5000
// character result adds its first 4095. A negative result adds nothing.
template <typename... Args> void Append(std::string& out, const char* format, Args... args) {
    char scratch[4096];
    const int n = std::snprintf(scratch, sizeof scratch, format, args...);
    if (n > 0) out.append(scratch, std::min(size_t(n), sizeof scratch - 1));
}

// The two kinds of string index go to different hooks. An unset hook, or one that leaves text
// null, gives an empty pair of quotes.
std::string StringOperand(uint32_t index, bool debugger) {
    const char* text = nullptr;
    if (debugger) {
        if (g_DebuggerHooks.string_at != nullptr) text = g_DebuggerHooks.string_at(index);
    } else if (g_RunnerHooks.game_string != nullptr) {
        g_RunnerHooks.game_string(index, &text);
    }
    return std::string("\"") + (text != nullptr ? text : "") + "\"";
}

void AppendOperand(std::string& out, const char* code_name, uint32_t word, const uint8_t* operand,
                   int32_t offset) {
    const uint32_t opcode = VM_Opcode(word);
    if ((word & kVMOperandFlag) == 0) {
        // Without an operand, only opcodes with bit 0x20 (branches, pushenv, popenv) print
        // something: the absolute target. At offset 0x10 a distance of -8 bytes prints 0x00000008.
        if ((opcode & 0x20) != 0) Append(out, "0x%08x", static_cast<uint32_t>(offset + VM_BranchBytes(word)));
        return;
    }
    switch (VM_FirstType(word)) {
    case VM_TYPE_DOUBLE:
        Append(out, "%f", VM_Load<double>(operand));
        break;
    case VM_TYPE_FLOAT:
        Append(out, "%f", double(VM_Load<float>(operand)));
        break;
    case VM_TYPE_INT32: {
        const int32_t n = VM_Load<int32_t>(operand);
        const char* name = nullptr;
        BuiltinFunction function = nullptr;
        int32_t count = 0;
        // Only ids below the script base are looked up; anything else leaves name null and prints
        // as a number.
        if (opcode == kCallWithOperand && n < kFunctionIdScriptBase)
            Code_Function_GetInfo(n, &name, &function, &count);
        if (name != nullptr) {
            Append(out, "%s", name);
        } else {
            Append(out, "%d", n);
        }
        break;
    }
    case VM_TYPE_INT64:
        Append(out, "%" PRId64, VM_Load<int64_t>(operand));
        break;
    case VM_TYPE_BOOL:
        // Only 1 prints as true; a stored 2 prints false.
        Append(out, "%s", VM_Load<int32_t>(operand) == 1 ? "true" : "false");
        break;
    case VM_TYPE_VARIABLE: {
        const uint32_t ref = VM_Load<uint32_t>(operand);
        // The selector can be named only when it is inline. Otherwise it lies on the stack at run
        // time, out of the listing's reach.
        if ((ref & 0x20000000) != 0) {
            int32_t selector = VM_Immediate(word);
            if ((ref & kVMRefRelativeToIds) != 0) selector += kVariableIdBase;
            Append(out, "$%s$",
                   Variable_NameFromId(code_name, selector, static_cast<int32_t>(ref & 0x0FFFFFFF)));
        } else {
            Append(out, "$unknown$");
        }
        break;
    }
    case VM_TYPE_STRING:
    case VM_TYPE_DEBUG_STRING:
        // Added without Append, so its 4095 character cap does not apply here.
        out += StringOperand(VM_Load<uint32_t>(operand), VM_FirstType(word) == VM_TYPE_DEBUG_STRING);
        break;
    case VM_TYPE_IMMEDIATE:
        Append(out, "%d", VM_Immediate(word));
        break;
    default:
        break;
    }
}

std::string ListingLine(const char* code_name, const VMBuffer* buffer, int32_t offset) {
    const uint32_t* at = buffer->code + offset / 4;
    const uint32_t word = *at;
    // The last instruction may claim more bytes than the buffer still holds; only those present
    // are dumped.
    const int32_t bytes = std::min(VM_InstructionSize(word), buffer->size - offset);
    std::string line;
    Append(line, "[%08x] %08x : ", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(at)),
           static_cast<uint32_t>(offset));
    const auto* raw = reinterpret_cast<const uint8_t*>(at);
    for (int32_t k = 0; k < bytes; ++k)
        Append(line, "%02x", raw[k]);
    line.append(size_t(std::max(0, kMnemonicColumnPad - 2 * bytes)), ' ');

    const uint32_t opcode = VM_Opcode(word);
    const char* mnemonic = VM_OpcodeName(opcode);
    line += mnemonic;
    const int32_t suffixes = VM_SuffixCount(opcode);
    if (suffixes >= 1) line += VM_TypeSuffix(VM_FirstType(word));
    if (suffixes == 2) line += VM_TypeSuffix(VM_SecondType(word));
    // Each suffix counts as two characters: conv.i.v is 4 + 4 = 8, so two spaces follow.
    const int32_t width = static_cast<int32_t>(std::strlen(mnemonic)) + 2 * suffixes;
    if (kMnemonicWidth - width > 0) line.append(size_t(kMnemonicWidth - width), ' ');
    // An operand cut off by the end of the buffer is not decoded, since loading it would read past
    // the code.
    if (bytes == VM_InstructionSize(word)) AppendOperand(line, code_name, word, raw + 4, offset);
    line += '\n';
    return line;
}

// Steps by instruction size, so operand words are never taken for instructions. A missing buffer
// or code gives no lines.
template <typename Fn> void ForEachLine(const char* code_name, const VMBuffer* buffer, Fn&& fn) {
    if (buffer == nullptr || buffer->code == nullptr) return;
    for (int32_t offset = 0; offset < buffer->size; offset += VM_InstructionSize(buffer->code[offset / 4]))
        fn(ListingLine(code_name, buffer, offset));
}

} // namespace

const char* VM_OpcodeName(uint32_t opcode) {
    // Rows match the whole byte, so a form with the operand bit needs its own row, as 0x99 and
    // 0xD9 do.
    for (const VMOpcodeName& row : kVMOpcodeNames) {
        if (row.opcode == opcode) return row.name;
    }
    return "unknown";
}

const char* VM_TypeSuffix(uint32_t type) {
    return kVMTypeSuffixes[type & 15];
}

void VM_ListCode(const char* name, const VMBuffer* buffer, tagIConsole* console) {
    if (console == nullptr) return;
    // The line goes through "%s" because string operands may contain percent signs.
    ForEachLine(name, buffer, [&](const std::string& line) { console->Output("%s", line.c_str()); });
}

std::string VM_ListingText(const VMBuffer* buffer) {
    std::string text;
    ForEachLine("", buffer, [&](const std::string& line) { text += line; });
    return text;
}
