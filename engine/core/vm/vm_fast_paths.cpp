// Handlers chosen ahead of time for the most frequent number forms: an
// argument read, arithmetic and comparison of numbers. Each does exactly
// what the general handler does for the operands it accepts and hands
// anything else to the general handler, before it has consumed anything.
#include <cmath>

#include "engine/core/object/script.h"
#include "engine/core/vm/vm_handlers.h"
#include "engine/core/vm/vm_values.h"

namespace {

// Kinds copied bit for bit: no reference to take and no holder to record.
bool IsPlainKind(uint32_t kind) {
    return kind == VALUE_REAL || kind == VALUE_BOOL || kind == VALUE_INT32 || kind == VALUE_INT64 ||
           kind == VALUE_UNDEFINED || kind == VALUE_NULL;
}

// A number operand of type double, int32, or a value holding a number or a
// bool (what the general handlers read as a double), or an int32 value.
struct Number {
    double value;
    bool is_double; // the operand counts as a double (not an int32)
};

[[gnu::always_inline]] inline bool ReadNumber(uint32_t type, const uint8_t* at, Number* n) {
    switch (type) {
    case VM_TYPE_DOUBLE:
        *n = {VM_Load<double>(at), true};
        return true;
    case VM_TYPE_INT32:
        *n = {double(VM_Load<int32_t>(at)), false};
        return true;
    case VM_TYPE_VARIABLE: {
        const uint32_t kind = VM_LoadKind(at);
        if (kind == VALUE_REAL || kind == VALUE_BOOL) {
            *n = {VM_Load<double>(at), true};
            return true;
        }
        if (kind == VALUE_INT32) {
            *n = {double(VM_Load<int32_t>(at)), false};
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

enum class Op { kAdd, kSub, kMul, kDiv };

template <Op op> uint8_t* General(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* f) {
    switch (op) {
    case Op::kAdd:
        return DoAdd(word, sp, operand, f);
    case Op::kSub:
        return DoSub(word, sp, operand, f);
    case Op::kMul:
        return DoMul(word, sp, operand, f);
    default:
        return DoDiv(word, sp, operand, f);
    }
}

} // namespace

uint8_t* VM_PushArgumentFast(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame) {
    const uint32_t index = VM_Load<uint32_t>(reinterpret_cast<const uint8_t*>(operand)) & 0xFF;
    if (g_ScriptArguments == nullptr || int32_t(index) >= g_ScriptArgumentCount ||
        !IsPlainKind(g_ScriptArguments[index].Kind()))
        return Push(word, sp, operand, frame);
    return VM_PushValue(sp, frame, g_ScriptArguments[index]);
}

template <Op op> static uint8_t* ArithmeticFast(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame) {
    const uint32_t t1 = VM_FirstType(word);
    const uint32_t t2 = VM_SecondType(word);
    Number r, l;
    const int32_t r_size = kVMEntrySize[t1];
    if (!ReadNumber(t1, sp, &r) || !ReadNumber(t2, sp + r_size, &l) || (!r.is_double && !l.is_double))
        return General<op>(word, sp, operand, frame);
    double result = 0;
    switch (op) {
    case Op::kAdd:
        result = l.value + r.value;
        break;
    case Op::kSub:
        result = l.value - r.value;
        break;
    case Op::kMul:
        result = l.value * r.value;
        break;
    case Op::kDiv:
        result = l.value / r.value;
        break;
    }
    uint8_t* end = sp + r_size + kVMEntrySize[t2];
    if (t1 == VM_TYPE_VARIABLE || t2 == VM_TYPE_VARIABLE) {
        end -= kVMValueSize;
        VM_StoreReal(end, result);
    } else {
        end -= 8;
        VM_Store(end, result);
    }
    return end;
}

uint8_t* VM_AddNumbersFast(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame) {
    return ArithmeticFast<Op::kAdd>(word, sp, operand, frame);
}
uint8_t* VM_SubNumbersFast(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame) {
    return ArithmeticFast<Op::kSub>(word, sp, operand, frame);
}
uint8_t* VM_MulNumbersFast(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame) {
    return ArithmeticFast<Op::kMul>(word, sp, operand, frame);
}
uint8_t* VM_DivNumbersFast(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame) {
    return ArithmeticFast<Op::kDiv>(word, sp, operand, frame);
}

uint8_t* VM_CompareNumbersFast(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame) {
    const uint32_t t1 = VM_FirstType(word);
    const uint32_t t2 = VM_SecondType(word);
    Number r, l;
    const int32_t r_size = kVMEntrySize[t1];
    if (!ReadNumber(t1, sp, &r) || !ReadNumber(t2, sp + r_size, &l)) return DoSet(word, sp, operand, frame);
    double d = l.value - r.value;
    if (std::isnan(d) && std::isinf(l.value) && std::isinf(r.value)) d = 0; // equal infinities
    const bool result = VM_DecideComparison(VM_SubCode(word), d);
    uint8_t* end = sp + r_size + kVMEntrySize[t2] - 4;
    VM_Store(end, int32_t(result ? 1 : 0));
    return end;
}
