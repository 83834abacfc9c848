#include <cstring>

#include "engine/core/value/ref_array.h"
#include "engine/core/value/ref_string.h"
#include "engine/core/value/rvalue.h"
#include "engine/core/value/value_memory.h"
#include "engine/core/value/value_stream.h"

namespace {

// Nesting deeper than this in saved data is treated as damage: the reader
// recurses once per level.
constexpr int kMaxStreamDepth = 1000;

// Smallest stream form of one element (its kind word) and of one row (its
// length): used to refuse counts the remaining data cannot hold.
constexpr uint64_t kMinElementBytes = 4;
constexpr uint64_t kMinRowBytes = 4;

bool ReadValue(RValue* v, ValueStreamReader* in, int depth);

bool ReadArray(RValue* v, ValueStreamReader* in, int depth) {
    v->arr = Array_Create(v);
    RefArray* a = v->arr;
    int32_t rows = 0;
    if (!in->ReadS32(&rows) || rows < 0 || static_cast<uint64_t>(rows) * kMinRowBytes > in->Remaining())
        return false;
    if (rows == 0) return true;
    a->m_Rows = static_cast<RefArrayRow*>(
        ValueMem_Alloc(sizeof(RefArrayRow) * static_cast<size_t>(rows), VALUE_TAG_MAIN, true));
    if (!a->m_Rows) return false;
    a->m_RowCount = rows;
    for (int32_t r = 0; r < rows; ++r) {
        int32_t length = 0;
        if (!in->ReadS32(&length) || length < 0 ||
            static_cast<uint64_t>(length) * kMinElementBytes > in->Remaining())
            return false;
        if (length == 0) continue;
        RefArrayRow& row = a->m_Rows[r];
        row.m_Items = static_cast<RValue*>(
            ValueMem_Alloc(sizeof(RValue) * static_cast<size_t>(length), VALUE_TAG_MAIN, true));
        if (!row.m_Items) return false;
        row.m_Length = length;
        for (int32_t c = 0; c < length; ++c)
            if (!ReadValue(&row.m_Items[c], in, depth + 1)) return false;
    }
    return true;
}

bool ReadValue(RValue* v, ValueStreamReader* in, int depth) {
    v->v64 = 0;
    v->flags = 0;
    int32_t kind_word = 0;
    if (!in->ReadS32(&kind_word)) {
        v->kind = VALUE_UNDEFINED;
        return false;
    }
    v->kind = static_cast<uint32_t>(kind_word);
    switch (v->kind & KIND_MASK) {
    case VALUE_REAL:
    case VALUE_BOOL:
        return in->ReadF64(&v->real);
    case VALUE_STRING: {
        const char* text = nullptr;
        if (!in->ReadString(&text)) return false;
        v->str = RefString_Create(text);
        return true;
    }
    case VALUE_ARRAY:
        if (depth >= kMaxStreamDepth) return false;
        return ReadArray(v, in, depth);
    case VALUE_PTR: {
        // A saved address means nothing in this process: the value keeps
        // its kind with a null pointer, never an address rebuilt from data.
        uint64_t ignored = 0;
        return in->ReadU64(&ignored);
    }
    case VALUE_INT32:
        return in->ReadS32(&v->v32);
    case VALUE_INT64: {
        uint64_t n = 0;
        if (!in->ReadU64(&n)) return false;
        v->v64 = static_cast<int64_t>(n);
        return true;
    }
    case VALUE_OBJECT:
    case VALUE_ITERATOR:
        // No payload is stored: an object or iterator value reads back null.
        return true;
    default:
        return true;
    }
}

} // namespace

void RValue_Serialise(const RValue* v, ValueStreamWriter* out) {
    out->WriteS32(static_cast<int32_t>(v->kind));
    switch (v->kind & KIND_MASK) {
    case VALUE_REAL:
    case VALUE_BOOL:
        out->WriteF64(v->real);
        break;
    case VALUE_STRING:
        out->WriteString(v->str && v->str->m_Text ? v->str->m_Text : "");
        break;
    case VALUE_ARRAY: {
        // An array without record is written as zero rows, so the reader,
        // which always reads a row count, stays in step with the data.
        const RefArray* a = v->arr;
        out->WriteS32(a ? a->m_RowCount : 0);
        if (!a) break;
        for (int32_t r = 0; r < a->m_RowCount; ++r) {
            const RefArrayRow& row = a->m_Rows[r];
            out->WriteS32(row.m_Length);
            for (int32_t c = 0; c < row.m_Length; ++c)
                RValue_Serialise(&row.m_Items[c], out);
        }
        break;
    }
    case VALUE_PTR:
        out->WriteU64(static_cast<uint64_t>(reinterpret_cast<intptr_t>(v->ptr)));
        break;
    case VALUE_INT32:
        out->WriteS32(v->v32);
        break;
    case VALUE_INT64:
        out->WriteU64(static_cast<uint64_t>(v->v64));
        break;
    default:
        break;
    }
}

bool RValue_Deserialise(RValue* v, ValueStreamReader* in) {
    if (ReadValue(v, in, 0)) return true;
    RValue_SetUndefined(v);
    return false;
}
