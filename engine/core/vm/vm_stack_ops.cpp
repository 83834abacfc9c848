// Instructions that duplicate, discard and convert stack entries: dup, popz
// (and break, which shares its slot) and conv.
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "engine/core/system/qb_error.h"
#include "engine/core/value/value_convert.h"
#include "engine/core/value/x86_arith.h"
#include "engine/core/vm/vm_debug.h"
#include "engine/core/vm/vm_execute.h"
#include "engine/core/vm/vm_handlers.h"
#include "engine/core/vm/vm_values.h"

namespace {

constexpr uint32_t kConvTruth = 1;    // conv sub-code: the truth of a script value
constexpr uint32_t kConvToNumber = 2; // conv sub-code: a script value as a number

// The entry size of each dup type (the whole byte 23-16); 0: nothing.
int32_t DupEntrySize(uint32_t type) {
    switch (type) {
    case VM_TYPE_DOUBLE:
    case VM_TYPE_INT64:
    case VM_TYPE_STRING:
        return 8;
    case VM_TYPE_FLOAT:
    case VM_TYPE_INT32:
    case VM_TYPE_BOOL:
        return 4;
    case VM_TYPE_VARIABLE:
        return kVMValueSize;
    default:
        return 0;
    }
}

// A converted entry in every shape conv can push.
struct Scalar {
    // Each number source in DoConv fills all five fields, so PushConverted only has to pick one.
    // ConvertString fills just what its destination needs.
    double d = 0;
    float f = 0;
    int32_t i = 0;
    int64_t l = 0;
    bool b = false;
};

// The new string's reference belongs to the pushed entry; popz releases it.
uint8_t* PushText(uint8_t* sp, VMFrame* frame, const char* text) {
    return VM_PushEntry(sp, frame, RefString_Create(text));
}

// Pushes a number source (double, float, int32, int64 or bool) converted to
// the destination type; `as_value` is the 16-byte value of a conversion to
// variable.
uint8_t* PushConverted(uint8_t* sp, VMFrame* frame, uint32_t destination, const Scalar& s,
                       const RValue& as_value, const char* text) {
    switch (destination) {
    case VM_TYPE_DOUBLE:
        return VM_PushEntry(sp, frame, s.d);
    case VM_TYPE_FLOAT:
        return VM_PushEntry(sp, frame, s.f);
    case VM_TYPE_INT32:
        return VM_PushEntry(sp, frame, s.i);
    case VM_TYPE_INT64:
        return VM_PushEntry(sp, frame, s.l);
    case VM_TYPE_BOOL:
        // A bool entry takes 4 bytes on the stack, so it is widened to int32.
        return VM_PushEntry(sp, frame, static_cast<int32_t>(s.b));
    case VM_TYPE_VARIABLE:
        return VM_PushValue(sp, frame, as_value);
    default:
        // DoConv rejects destinations above string before it gets here, so this case is the
        // conversion to string.
        return PushText(sp, frame, text);
    }
}

// Takes over the reference that the popped entry held. String and variable destinations hand it on
// to the new entry; the others parse the text and release it. A null string parses as empty text.
uint8_t* ConvertString(uint8_t* sp, VMFrame* frame, uint32_t destination, RefString* rs) {
    const char* text = rs != nullptr ? rs->TextOrEmpty() : "";
    Scalar s;
    bool failed = false;
    switch (destination) {
    case VM_TYPE_STRING:
        return VM_PushEntry(sp, frame, rs);
    case VM_TYPE_VARIABLE: {
        RValue value;
        value.kind = VALUE_STRING;
        value.str = rs;
        return VM_PushValue(sp, frame, value);
    }
    case VM_TYPE_DOUBLE:
    case VM_TYPE_FLOAT:
        s.d = String_ToReal(text, true, &failed);
        s.f = static_cast<float>(s.d);
        break;
    case VM_TYPE_INT32:
    case VM_TYPE_INT64:
        s.l = String_ToInt64(text, true, &failed);
        // Keeps the low 32 bits: 4294967297 becomes 1.
        s.i = static_cast<int32_t>(s.l);
        break;
    case VM_TYPE_BOOL:
        s.b = String_ToBool(text, true, &failed);
        break;
    default:
        break;
    }
    // Must come after the parsing, because text points into this string.
    RefString_Release(rs);
    return PushConverted(sp, frame, destination, s, RValue(), "");
}

} // namespace

// Bits 15-8 choose the form: zero copies the top entries, anything else swaps two groups of values
// in place. Both forms first check that the current call level holds the entries, so a dup cannot
// reach into the caller's part of the stack.
uint8_t* DoDup(uint32_t word, uint8_t* sp, const uint32_t*, VMFrame* frame) {
    const uint32_t type = (word >> 16) & 0xFF;
    const int32_t size = DupEntrySize(type);
    if (((word >> 8) & 0xFF) != 0) {
        if (type == VM_TYPE_VARIABLE) {
            // Moves the top a values below the next b. With a = 1 and b = 2, the entries X Y Z
            // from the top become Y Z X. The total size is unchanged, so sp stays, and no
            // reference is gained or lost.
            const int32_t a = (word >> 4) & 15;
            const int32_t b = word & 15;
            const int32_t moved = a * kVMValueSize;
            const int32_t over = b * kVMValueSize;
            if (moved + over > VM_StackBase(frame) - sp) {
                VM_Fail(frame, kMsgDupOutOfStack, a + b);
                return sp;
            }
            // a comes from 4 bits, so 15 values are the most that can be saved.
            uint8_t saved[15 * kVMValueSize];
            std::memcpy(saved, sp, size_t(moved));
            // memmove, because the ranges overlap when b is greater than a.
            std::memmove(sp, sp + moved, size_t(over));
            std::memcpy(sp + over, saved, size_t(moved));
        } else if (size != 0) {
            QbError("Argument type %d currently unhandled by DoDup swap mode", static_cast<int>(type));
        }
        return sp;
    }
    if (size == 0) return sp;
    // The low byte holds the count less one: with type int32, a low byte of 1 copies two entries,
    // 8 bytes.
    const int32_t count = static_cast<int32_t>(word & 0xFF) + 1;
    const int32_t bytes = count * size;
    if (bytes > VM_StackBase(frame) - sp) {
        VM_Fail(frame, kMsgDupOutOfStack, count);
        return sp;
    }
    // This may move the whole stack to another block, so copy must be computed from the returned
    // sp.
    sp = VM_Reserve(sp, frame, size_t(bytes));
    uint8_t* copy = sp - bytes;
    std::memcpy(copy, sp, size_t(bytes));
    // The byte copy duplicated pointers without taking references. Each copied value or string is
    // remade here, since both entries will later be released on their own. A null string stays
    // null.
    for (int32_t k = 0; k < count; ++k) {
        uint8_t* at = copy + k * size;
        if (type == VM_TYPE_VARIABLE) {
            RValue value;
            RValue_CopyRaw(&value, VM_LoadValue(at));
            VM_StoreValue(at, value);
        } else if (type == VM_TYPE_STRING) {
            RefString* rs = VM_LoadString(at);
            if (rs != nullptr) VM_Store(at, RefString_CreateN(rs->TextOrEmpty(), rs->m_Size));
        }
    }
    return copy;
}

// Drops one entry and releases what it owns. The sizes must agree with what VM_BytesTaken reports
// for the same types; types that make no entry leave sp alone.
uint8_t* DoPopNull(uint32_t word, uint8_t* sp, const uint32_t* operand, VMFrame* frame) {
    if (VM_Opcode(word) == kVMBreakOpcode)
        return VM_Break(VM_UnsignedImmediate(word), word, sp, operand, frame, true);
    switch (VM_FirstType(word)) {
    case VM_TYPE_DOUBLE:
    case VM_TYPE_INT64:
        return sp + 8;
    case VM_TYPE_FLOAT:
    case VM_TYPE_INT32:
    case VM_TYPE_BOOL:
        return sp + 4;
    case VM_TYPE_STRING:
        RefString_Release(VM_LoadString(sp));
        return sp + kVMPointerSize;
    case VM_TYPE_VARIABLE: {
        RValue value = VM_LoadValue(sp);
        // There is no return here: after the error is raised, the entry is still freed and
        // dropped.
        if (value.Kind() == VALUE_UNSET) VM_ThrowReference(frame, kMsgPopNullNotFound);
        RValue_Free(&value);
        return sp + kVMValueSize;
    }
    default:
        return sp;
    }
}

// Does the work of DoConv from int32 to variable, which also stores the number as a double. The
// 16-byte value replaces the 4-byte int, so only 12 more bytes are reserved, and n must be read
// before it is overwritten.
uint8_t* VM_ConvIntToVarFast(uint32_t, uint8_t* sp, const uint32_t*, VMFrame* frame) {
    const int32_t n = VM_Load<int32_t>(sp);
    sp = VM_Reserve(sp, frame, kVMValueSize - 4) - (kVMValueSize - 4);
    VM_StoreValue(sp, RValue(static_cast<double>(n)));
    return sp;
}

uint8_t* DoConv(uint32_t word, uint8_t* sp, const uint32_t*, VMFrame* frame) {
    uint32_t source = VM_FirstType(word);
    const uint32_t destination = VM_SecondType(word);
    const uint32_t sub_code = VM_SubCode(word);

    // These sub-codes ignore the destination type: truth pushes a 4-byte int, number pushes a
    // 16-byte value.
    if (sub_code == kConvTruth || sub_code == kConvToNumber) {
        RValue value;
        RValue_SetUnset(&value);
        sp = VM_PopOperand(&value, source, sp);
        if (value.Kind() == VALUE_UNSET) {
            VM_ThrowReference(frame, kMsgConvLhsNotFound);
            return sp;
        }
        if (sub_code == kConvTruth) {
            const int32_t truth = VM_ToBoolean(&value) ? 1 : 0;
            RValue_Free(&value);
            return VM_PushEntry(sp, frame, truth);
        }
        RValue number;
        RValue_SetUnset(&number);
        const int32_t status = VM_ToNumber(&number, &value);
        RValue_Free(&value);
        // Only status 0 pushes a result. Status 1 raises the type error here; any other status
        // returns with the operand gone and nothing pushed.
        if (status == 0) return VM_PushValue(sp, frame, number);
        if (status == 1) VM_ThrowType(frame, kMsgConvNotANumber);
        return sp;
    }

    // Checked before the stack is touched, so the source entry stays in place, and VM_BytesTaken
    // counts 0 bytes for this case.
    if (destination > VM_TYPE_STRING) {
        VM_Fail(frame, kMsgConvExecutionError);
        return sp;
    }
    // A variable source is replaced by the type of the value it holds.
    Scalar s;
    RValue as_value;
    // The value is popped and its payload pushed back as a plain entry, so the switch on source
    // below handles it like a typed one.
    if (source == VM_TYPE_VARIABLE) {
        RValue value = VM_LoadValue(sp);
        sp += kVMValueSize;
        switch (value.Kind()) {
        case VALUE_REAL:
        // A bool inside a variable is converted as a double, so true becomes the string "1", while
        // a typed bool entry becomes "true".
        case VALUE_BOOL:
            source = VM_TYPE_DOUBLE;
            sp = VM_PushEntry(sp, frame, value.real);
            break;
        case VALUE_STRING:
            source = VM_TYPE_STRING;
            // The reference moves from the value to the new entry, so the value must not be freed
            // here.
            sp = VM_PushEntry(sp, frame, value.str);
            break;
        case VALUE_INT32:
            source = VM_TYPE_INT32;
            sp = VM_PushEntry(sp, frame, value.v32);
            break;
        case VALUE_INT64:
            source = VM_TYPE_INT64;
            sp = VM_PushEntry(sp, frame, value.v64);
            break;
        case VALUE_UNDEFINED:
        case VALUE_NULL:
            // Undefined and null convert only to bool, as false.
            if (destination == VM_TYPE_BOOL) return VM_PushEntry(sp, frame, int32_t(0));
            VM_Fail(frame, kMsgConvUndefinedUse);
            return sp;
        case VALUE_ARRAY:
            // The value is already off the stack, so it has to be freed here before the error.
            RValue_Free(&value);
            VM_Fail(frame, kMsgConvArrayUse);
            return sp;
        case VALUE_PTR:
            RValue_Free(&value);
            VM_Fail(frame, kMsgConvPointerUse);
            return sp;
        case VALUE_UNSET:
            VM_Fail(frame, kMsgConvNotFound);
            return sp;
        default:
            RValue_Free(&value);
            VM_Fail(frame, kMsgConvMalformed);
            return sp;
        }
    }

    // Large enough for the longest text below, an int64 of 20 characters with its sign.
    char text[64];
    text[0] = '\0';
    switch (source) {
    case VM_TYPE_DOUBLE:
        s.d = VM_Load<double>(sp);
        sp += 8;
        s.f = static_cast<float>(s.d);
        // A plain C++ cast of a double outside the integer's range is undefined, hence the
        // helpers.
        s.i = X86_DoubleToInt32(s.d);
        s.l = X86_DoubleToInt64(s.d);
        // The threshold is 0.5, not zero: 0.5 and negative numbers are false, 0.6 is true.
        s.b = s.d > 0.5;
        as_value = RValue(s.d);
        // %g keeps six significant digits: 1234567 becomes 1.23457e+06.
        std::snprintf(text, sizeof text, "%g", s.d);
        break;
    case VM_TYPE_FLOAT:
        s.f = VM_Load<float>(sp);
        sp += 4;
        s.d = s.f;
        s.i = X86_DoubleToInt32(s.d);
        s.l = X86_DoubleToInt64(s.d);
        s.b = s.f > 0.5f;
        as_value = RValue(s.d);
        std::snprintf(text, sizeof text, "%g", s.d);
        break;
    case VM_TYPE_INT32:
        s.i = VM_Load<int32_t>(sp);
        sp += 4;
        s.d = s.i;
        s.f = static_cast<float>(s.i);
        s.l = s.i;
        // Negative integers count as false, unlike in the bool case below.
        s.b = s.i > 0;
        as_value = RValue(s.d);
        std::snprintf(text, sizeof text, "%d", s.i);
        break;
    case VM_TYPE_INT64:
        s.l = VM_Load<int64_t>(sp);
        sp += 8;
        s.d = static_cast<double>(s.l);
        s.f = static_cast<float>(s.l);
        s.i = static_cast<int32_t>(s.l);
        s.b = s.l > 0;
        // Stays an int64 because a double is exact only up to 2^53: 9007199254740993 would turn
        // into 9007199254740992.
        as_value = RValue::Int64(s.l);
        std::snprintf(text, sizeof text, "%" PRId64, s.l);
        break;
    case VM_TYPE_BOOL:
        // Any non-zero entry is normalised, so a stored 5 converts to the number 1.
        s.i = VM_Load<int32_t>(sp) != 0 ? 1 : 0;
        sp += 4;
        s.d = s.i;
        s.f = static_cast<float>(s.i);
        s.l = s.i;
        s.b = s.i != 0;
        as_value = RValue::Bool(s.b);
        std::snprintf(text, sizeof text, "%s", s.b ? "true" : "false");
        break;
    case VM_TYPE_STRING: {
        RefString* rs = VM_LoadString(sp);
        return ConvertString(sp + kVMPointerSize, frame, destination, rs);
    }
    default:
        VM_Fail(frame, kMsgConvExecutionError);
        return sp;
    }
    // The source entry is already dropped, so sp changes by the difference in size: int32 to
    // variable goes up 4 and down 16, a net 12 bytes lower.
    return PushConverted(sp, frame, destination, s, as_value, text);
}
