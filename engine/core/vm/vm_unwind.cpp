#include "engine/core/vm/vm_unwind.h"

#include <algorithm>
#include <map>
#include <optional>

#include "engine/core/builtins/builtins.h"
#include "engine/core/object/variables.h"
#include "engine/core/value/ref_string.h"
#include "engine/core/vm/vm_handlers.h"
#include "engine/core/vm/vm_values.h"

namespace {

using Entries = std::vector<VMStackEntry>;

// The selector of container reads and writes (a container and a key below
// the reference's parts).
constexpr int32_t kSelectContainer = -10;

int32_t EntryBytes(VMStackEntry e) {
    switch (e) {
    case VMStackEntry::kWord:
        return 4;
    case VMStackEntry::kDouble:
    case VMStackEntry::kString:
        return 8;
    default:
        return kVMValueSize;
    }
}

// The entry an operand type makes on the stack; none for the types that make
// no entry.
std::optional<VMStackEntry> EntryOf(uint32_t type) {
    switch (type) {
    case VM_TYPE_DOUBLE:
    case VM_TYPE_INT64:
        return VMStackEntry::kDouble;
    case VM_TYPE_FLOAT:
    case VM_TYPE_INT32:
    case VM_TYPE_BOOL:
    case VM_TYPE_IMMEDIATE:
        return VMStackEntry::kWord;
    case VM_TYPE_STRING:
    case VM_TYPE_DEBUG_STRING:
        return VMStackEntry::kString;
    case VM_TYPE_VARIABLE:
        return VMStackEntry::kValue;
    default:
        return std::nullopt;
    }
}

// Follows the entries of one call through its instructions.
class Follower {
  public:
    explicit Follower(Entries* entries) : m_entries(*entries), m_lowest(entries->size()) {}

    bool failed = false;

    // The fewest entries there were while the instructions ran: those below
    // the operands they took.
    size_t Lowest() const { return m_lowest; }

    void Push(VMStackEntry e) { m_entries.push_back(e); }
    void PushType(uint32_t type) {
        const std::optional<VMStackEntry> e = EntryOf(type);
        if (e)
            Push(*e);
        else
            failed = true;
    }
    void Pop(VMStackEntry e) {
        if (m_entries.empty() || m_entries.back() != e) {
            failed = true;
        } else {
            m_entries.pop_back();
            m_lowest = std::min(m_lowest, m_entries.size());
        }
    }
    void PopType(uint32_t type) {
        const std::optional<VMStackEntry> e = EntryOf(type);
        if (e)
            Pop(*e);
        else
            failed = true;
    }
    // The parts of a variable reference: the array index and the instance
    // (when not inline), then the values that selectors -9 and -10 read.
    void PopReference(uint32_t word, const uint32_t* operand) {
        std::optional<int32_t> selector = VM_Immediate(word);
        if ((word & kVMOperandFlag) != 0) {
            const uint32_t ref = *operand;
            if ((ref & kVMRefNoIndex) == 0) Pop(VMStackEntry::kWord);
            if ((ref & kVMRefSelectorInline) == 0) {
                Pop(VMStackEntry::kWord);
                selector.reset(); // read at run time: an instance, never -9 or -10 in compiled code
            } else if ((ref & kVMRefRelativeToIds) != 0) {
                selector.reset();
            }
        }
        if (selector == kScopeObjectValue) Pop(VMStackEntry::kValue);
        if (selector == kSelectContainer) {
            Pop(VMStackEntry::kValue);
            Pop(VMStackEntry::kValue);
        }
    }
    // dup: `count` entries of the dup's type copied on top, or the swap of
    // the top values.
    void Dup(uint32_t word) {
        const uint32_t type = (word >> 16) & 0xFF;
        if (((word >> 8) & 0xFF) != 0) {
            // The swap form keeps the entries' kinds when all are values.
            const size_t n = ((word >> 4) & 15) + (word & 15);
            if (type != VM_TYPE_VARIABLE || n > m_entries.size()) {
                failed = true;
                return;
            }
            for (size_t i = m_entries.size() - n; i < m_entries.size(); ++i)
                if (m_entries[i] != VMStackEntry::kValue) failed = true;
            return;
        }
        const std::optional<VMStackEntry> e = type <= VM_TYPE_STRING ? EntryOf(type) : std::nullopt;
        if (!e) return; // the dup copies nothing
        const size_t count = (word & 0xFF) + 1;
        if (count > m_entries.size()) {
            failed = true;
            return;
        }
        // Only entries of the dup's own kind are copied as the dup copies
        // them (a value with its references, a string as a new string).
        for (size_t i = m_entries.size() - count; i < m_entries.size(); ++i)
            if (m_entries[i] != *e) failed = true;
        for (size_t i = 0; i < count && !failed; ++i)
            m_entries.push_back(*e);
    }

    // One instruction that does not branch; false when its entries cannot
    // be followed.
    bool Step(uint32_t word, const uint32_t* operand) {
        const uint32_t t1 = VM_FirstType(word), t2 = VM_SecondType(word), sub = VM_SubCode(word);
        switch (VM_Slot(word)) {
        case VM_SLOT_PUSH:
            if (t1 == VM_TYPE_VARIABLE) {
                PopReference(word, operand);
                Push(VMStackEntry::kValue);
            } else {
                PushType(t1);
            }
            break;
        case VM_SLOT_PUSH_LOCAL:
        case VM_SLOT_PUSH_GLOBAL:
        case VM_SLOT_PUSH_BUILTIN:
            Push(VMStackEntry::kValue);
            break;
        case VM_SLOT_PUSH_IMMEDIATE:
            Push(VMStackEntry::kWord);
            break;
        case VM_SLOT_POP:
            if (t1 == VM_TYPE_INT32) {
                PopType(t2);
                PopReference(word, operand);
            } else if (t1 == VM_TYPE_VARIABLE) {
                PopReference(word, operand);
                if (t2 != VM_TYPE_DELETE && t2 != VM_TYPE_UNDEFINED) PopType(t2);
            } else {
                failed = true; // the swap form and malformed pops
            }
            break;
        case VM_SLOT_DUP:
            Dup(word);
            break;
        case VM_SLOT_CONV:
            PopType(t1);
            if (sub == 1)
                Push(VMStackEntry::kWord);
            else if (sub == 2)
                Push(VMStackEntry::kValue);
            else if (t2 <= VM_TYPE_STRING)
                PushType(t2);
            else
                failed = true;
            break;
        case VM_SLOT_MUL:
        case VM_SLOT_DIV:
        case VM_SLOT_REM:
        case VM_SLOT_MOD:
        case VM_SLOT_ADD:
        case VM_SLOT_SUB:
        case VM_SLOT_AND:
        case VM_SLOT_OR:
        case VM_SLOT_XOR:
        case VM_SLOT_SHL:
        case VM_SLOT_SHR: {
            PopType(t1);
            PopType(t2);
            if (sub != 0 || t1 == VM_TYPE_VARIABLE || t2 == VM_TYPE_VARIABLE) {
                Push(VMStackEntry::kValue); // script forms, and any value operand
            } else if (t1 == VM_TYPE_STRING || t2 == VM_TYPE_STRING) {
                failed = true;
            } else {
                const bool wide = t1 == VM_TYPE_DOUBLE || t1 == VM_TYPE_FLOAT || t1 == VM_TYPE_INT64 ||
                                  t2 == VM_TYPE_DOUBLE || t2 == VM_TYPE_FLOAT || t2 == VM_TYPE_INT64;
                Push(wide ? VMStackEntry::kDouble : VMStackEntry::kWord);
            }
            break;
        }
        case VM_SLOT_NEG:
        case VM_SLOT_NOT:
            PopType(t1);
            if (sub == 1 && VM_Slot(word) == VM_SLOT_NOT)
                Push(VMStackEntry::kWord);
            else if (sub == 1 || sub == 2 || t1 == VM_TYPE_STRING)
                Push(VMStackEntry::kValue);
            else
                PushType(t1);
            break;
        case VM_SLOT_SET:
            PopType(t1);
            PopType(t2);
            Push(VMStackEntry::kWord);
            break;
        case VM_SLOT_CALL: {
            const uint32_t argc = VM_UnsignedImmediate(word);
            if (t1 == VM_TYPE_VARIABLE) {
                Pop(VMStackEntry::kValue); // the function
                Pop(VMStackEntry::kValue); // its this
            } else if (t1 != VM_TYPE_INT32) {
                failed = true;
            }
            for (uint32_t i = 0; i < argc && !failed; ++i)
                Pop(VMStackEntry::kValue);
            Push(VMStackEntry::kValue);
            break;
        }
        case VM_SLOT_POPZ: {
            const std::optional<VMStackEntry> e = EntryOf(t1);
            if (e && t1 != VM_TYPE_IMMEDIATE && t1 != VM_TYPE_DEBUG_STRING) Pop(*e);
            break;
        }
        case VM_SLOT_BREAK:
            break; // the array index check and breakpoints
        default:
            failed = true; // with-blocks
        }
        return !failed;
    }

  private:
    Entries& m_entries;
    size_t m_lowest;
};

bool IsBranch(uint32_t slot) {
    return slot == VM_SLOT_B || slot == VM_SLOT_BT || slot == VM_SLOT_BF;
}

} // namespace

bool VM_StackEntriesAt(const VMBuffer* buffer, int32_t pc, std::vector<VMStackEntry>* entries) {
    if (buffer == nullptr || buffer->prepared.empty()) return false;
    const std::vector<VMPrepared>& code = buffer->prepared;
    // Where branches go: the entries found there first, checked against
    // every other way in.
    std::map<int32_t, std::optional<Entries>> joins;
    for (const VMPrepared& p : code) {
        if (p.length > 0 && IsBranch(VM_Slot(p.word))) joins[p.offset + VM_BranchBytes(p.word)];
    }
    joins[pc];
    Entries now;
    bool live = false; // reached by the instruction before
    for (const VMPrepared& p : code) {
        auto join = joins.find(p.offset);
        if (join != joins.end()) {
            if (!live && !join->second) {
                now.clear(); // reached by no earlier instruction: a function of its own
                live = true;
            } else if (!live) {
                now = *join->second;
                live = true;
            } else if (join->second && *join->second != now) {
                return false;
            }
            join->second = now;
            if (p.offset == pc) {
                *entries = now;
                return true;
            }
        } else if (!live) {
            now.clear();
            live = true;
        }
        if (p.length <= 0) break; // the entry after the last instruction
        const uint32_t word = p.word;
        const uint32_t slot = VM_Slot(word);
        if (word == kVMBreakWord || word == kVMPauseWord) return false;
        if (IsBranch(slot)) {
            if (slot != VM_SLOT_B) {
                Follower f(&now);
                f.Pop(VMStackEntry::kWord);
                if (f.failed) return false;
            }
            std::optional<Entries>& target = joins[p.offset + VM_BranchBytes(word)];
            if (target && *target != now) return false;
            target = now;
            if (slot == VM_SLOT_B) live = false;
            continue;
        }
        if (slot == VM_SLOT_RET || slot == VM_SLOT_EXIT) {
            live = false;
            continue;
        }
        Follower f(&now);
        if (!f.Step(word, buffer->code + p.offset / 4 + 1)) return false;
    }
    return false;
}

namespace {

std::vector<VMUnwoundLevel> s_levels;

// Lets go of the string and value entries standing below `top`, bottom
// first.
void ReleaseEntries(const Entries& entries, uint8_t* top) {
    uint8_t* at = top;
    for (VMStackEntry e : entries) {
        at -= EntryBytes(e);
        if (e == VMStackEntry::kString) {
            RefString_Release(VM_LoadString(at));
        } else if (e == VMStackEntry::kValue) {
            RValue value = VM_LoadValue(at);
            const uint32_t kind = value.Kind();
            if (kind <= VALUE_ITERATOR) RValue_Free(&value);
        }
    }
}

// Releases the entries of one level that lie below the operands of the
// instruction it stopped in, when the code says what they are. `innermost`:
// the level's entries end at `bottom` or above it, else exactly there.
void ReleaseLevel(const VMUnwoundLevel& level, uint8_t* bottom, uint8_t* top, bool innermost) {
    const VMBuffer* b = level.buffer;
    if (b == nullptr || b->index_map.empty() || level.pc < 0 || level.pc >= b->size || level.pc % 4 != 0)
        return;
    const int32_t index = b->index_map[size_t(level.pc / 4)];
    if (index < 0 || size_t(index) + 1 >= b->prepared.size()) return;
    const uint32_t word = b->prepared[size_t(index)].word;
    if (!innermost && VM_Slot(word) != VM_SLOT_CALL) return;
    Entries entries;
    if (!VM_StackEntriesAt(level.buffer, level.pc, &entries)) return;
    Entries after = entries;
    Follower f(&after);
    if (!f.Step(word, b->code + level.pc / 4 + 1)) return;
    entries.resize(f.Lowest());
    int64_t bytes = 0;
    for (VMStackEntry e : entries)
        bytes += EntryBytes(e);
    if (innermost ? bytes > top - bottom : bytes != top - bottom) return;
    // Bottom first: the first entry lies just below the top.
    ReleaseEntries(entries, top);
}

} // namespace

std::vector<VMUnwoundLevel>& VM_UnwoundLevels() {
    return s_levels;
}

int32_t VM_InstructionBefore(const VMBuffer* buffer, int32_t pc) {
    if (buffer == nullptr || buffer->index_map.empty() || pc <= 0 || pc > buffer->size || pc % 4 != 0)
        return -1;
    const int32_t index = buffer->index_map[size_t(pc / 4)];
    return index > 0 ? buffer->prepared[size_t(index) - 1].offset : -1;
}

void VM_ReleaseUnwoundEntries(VMFrame* frame, uint8_t* sp) {
    uint8_t* bottom = sp;
    bool innermost = true;
    for (const VMUnwoundLevel& level : s_levels) {
        uint8_t* top = frame->FromEnd(level.top);
        if (bottom != nullptr && bottom <= top) ReleaseLevel(level, bottom, top, innermost);
        bottom = level.next_bottom != 0 ? frame->FromEnd(level.next_bottom) : nullptr;
        innermost = false;
    }
    s_levels.clear();
}

void VM_ReleaseEntriesAt(const VMBuffer* buffer, int32_t pc, uint8_t* sp, uint8_t* top) {
    Entries entries;
    if (!VM_StackEntriesAt(buffer, pc, &entries)) return;
    int64_t bytes = 0;
    for (VMStackEntry e : entries)
        bytes += EntryBytes(e);
    if (bytes == top - sp) ReleaseEntries(entries, top);
}

bool VM_AtBuiltinCall(const VMFrame* frame) {
    if (frame == nullptr || frame->prepared == nullptr) return false;
    const VMPrepared* at = VM_PreparedAt(frame, frame->current_pc);
    if (at == nullptr || VM_Slot(at->word) != VM_SLOT_CALL || at->length < 8) return false;
    const auto id = static_cast<int32_t>(frame->code_words[at->offset / 4 + 1]);
    return id >= 0 && id < kFunctionIdScriptBase;
}
