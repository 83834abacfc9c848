// Calling one instruction handler on a stack of typed entries, for the table
// tests of the arithmetic, comparison and stack instructions. Entries are
// written as short texts:
//   d:1.5  f:1.5  i:7  l:7  b:1  s:text  s:  (no text: "s:~")  e:-1 (type 15)
//   v:n:2.5  v:i:3  v:l:3  v:b:1  v:s:text  v:u (undefined)  v:x (unset)
//   v:a (an array)  v:p (a ptr)  v:o (an object)  v:null
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/object/object_base.h"
#include "engine/core/value/ref_array.h"
#include "engine/core/value/ref_string.h"
#include "engine/core/value/value_array.h"
#include "engine/core/vm/vm_frame.h"
#include "engine/core/vm/vm_handlers.h"
#include "engine/core/vm/vm_stack.h"

namespace vmtest {

inline uint32_t TypeOf(const std::string& entry) {
    switch (entry[0]) {
    case 'd':
        return VM_TYPE_DOUBLE;
    case 'f':
        return VM_TYPE_FLOAT;
    case 'i':
        return VM_TYPE_INT32;
    case 'l':
        return VM_TYPE_INT64;
    case 'b':
        return VM_TYPE_BOOL;
    case 'v':
        return VM_TYPE_VARIABLE;
    case 's':
        return VM_TYPE_STRING;
    default:
        return VM_TYPE_IMMEDIATE;
    }
}

// An instruction word: slot, first type, second type, sub-code, immediate.
inline uint32_t Word(uint32_t slot, uint32_t t1, uint32_t t2 = 0, uint32_t sub = 0, uint32_t imm = 0) {
    return (slot << 24) | (t2 << 20) | (t1 << 16) | (sub << 8) | (imm & 0xFFFF);
}

class HandlerStack {
  public:
    HandlerStack() {
        frame.stack_block = VMStack_Take();
        frame.stack_size = kVMStackBlockSize;
        frame.name = "test";
        frame.code_size = 1 << 20;
        frame.pc = 4;
        sp = End();
        // Entries may reach the end of the block: no run's record lies above them.
        frame.call_record = reinterpret_cast<VMCallRecord*>(sp);
    }
    ~HandlerStack() {
        if (g_VMCurrentFrame == &frame) g_VMCurrentFrame = nullptr;
        RValue_Free(&m_array);
        VMStack_Return(frame.stack_block);
    }
    HandlerStack(const HandlerStack&) = delete;
    HandlerStack& operator=(const HandlerStack&) = delete;

    uint8_t* End() const { return frame.stack_block + frame.stack_size; }
    int64_t Depth() const { return End() - sp; }

    // Pushes an entry written as text (see above).
    void Push(const std::string& e) {
        const std::string rest = e.size() > 2 ? e.substr(2) : "";
        switch (TypeOf(e)) {
        case VM_TYPE_DOUBLE:
            Put(std::strtod(rest.c_str(), nullptr));
            break;
        case VM_TYPE_FLOAT:
            Put(std::strtof(rest.c_str(), nullptr));
            break;
        case VM_TYPE_INT32:
        case VM_TYPE_BOOL:
        case VM_TYPE_IMMEDIATE:
            Put(int32_t(std::strtol(rest.c_str(), nullptr, 0)));
            break;
        case VM_TYPE_INT64:
            Put(int64_t(std::strtoll(rest.c_str(), nullptr, 0)));
            break;
        case VM_TYPE_STRING:
            Put(rest == "~" ? static_cast<RefString*>(nullptr) : RefString_Create(rest.c_str()));
            break;
        default:
            PushValue(ValueOf(rest));
            break;
        }
    }

    // The 16-byte value of a "v:..." text (after "v:").
    RValue ValueOf(const std::string& v) {
        const std::string rest = v.size() > 2 ? v.substr(2) : "";
        RValue value;
        switch (v[0]) {
        case 'n':
            value = RValue(std::strtod(rest.c_str(), nullptr));
            break;
        case 'i':
            value = RValue::Int32(int32_t(std::strtol(rest.c_str(), nullptr, 0)));
            break;
        case 'l':
            value = RValue::Int64(std::strtoll(rest.c_str(), nullptr, 0));
            break;
        case 'b':
            value = RValue::Bool(false);
            value.real = std::strtod(rest.c_str(), nullptr);
            break;
        case 's':
            RValue_SetString(&value, rest.c_str());
            break;
        case 'x':
            RValue_SetUnset(&value);
            break;
        case 'a':
            if (m_array.Kind() != VALUE_ARRAY) RValue_SetReal(Array_GetWritableElement(&m_array, 0), 1);
            value = m_array;
            break;
        case 'p':
            value = RValue::Ptr(this);
            break;
        case 'o':
            value = RValue::Object(g_GlobalObject);
            break;
        default:
            if (v == "null") value = RValue::Null();
            break;
        }
        return value;
    }

    void PushValue(const RValue& value) {
        sp -= kVMValueSize;
        VM_StoreValue(sp, value);
    }

    uint8_t* Call(VMHandler handler, uint32_t word, const uint32_t* operand = nullptr) {
        sp = handler(word, sp, operand, &frame);
        return sp;
    }

    template <typename T> T Top() const { return VM_Load<T>(sp); }
    RValue TopValue() const { return VM_LoadValue(sp); }

    // Releases a 16-byte value or string entry left on top.
    void DropValue() {
        RValue v = TopValue();
        RValue_Free(&v);
        sp += kVMValueSize;
    }
    void DropString() {
        RefString_Release(Top<RefString*>());
        sp += kVMPointerSize;
    }

    VMFrame frame;
    uint8_t* sp = nullptr;

  private:
    template <typename T> void Put(const T& value) {
        sp -= sizeof(T);
        VM_Store(sp, value);
    }

    RValue m_array;
};

} // namespace vmtest
