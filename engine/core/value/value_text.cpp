/*
 * Renders a value as text into a growing buffer, then hands that text to a string builder or a
 * std::string. RValue_AppendText switches on the value's kind; arrays call it again for each
 * element, and objects go through a script hook. The outermost call stores its mark as the start
 * mark, and nested calls compare visit marks with it to tell what this conversion has already
 * entered. A call made while another is running therefore belongs to that outer conversion.
 */
#include "engine/core/value/value_text.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/core/system/qb_error.h"
#include "engine/core/value/ref_array.h"
#include "engine/core/value/ref_string.h"
#include "engine/core/value/value_memory.h"
#include "engine/core/value/x86_arith.h"

namespace {

// Visit marks: every conversion call takes a new counter value; the
// outermost call's value is the start mark. A mark below the start mark was
// left by an earlier conversion, so the array or object is unvisited in this
// one. 64-bit marks never wrap.
uint64_t g_TextMarkCounter = 0;
uint64_t g_TextStartMark = 0;
// Calls now running; only a call that finds 0 here sets a new start mark.
int32_t g_TextDepth = 0;

class TextDepthScope {
  public:
    TextDepthScope() : m_saved(g_TextDepth) { ++g_TextDepth; }
    ~TextDepthScope() { g_TextDepth = m_saved; }
    TextDepthScope(const TextDepthScope&) = delete;
    TextDepthScope& operator=(const TextDepthScope&) = delete;

  private:
    int32_t m_saved;
};

void AppendNumber(TextBuffer* buf, double d) {
    char piece[512];
    // Tested first because NaN fails the whole-number comparison below and would be printed in the
    // C library's own spelling.
    if (std::isnan(d)) {
        TextBuffer_Append(buf, "NaN");
        return;
    }
    // The round trip finds whole numbers: 3.0 prints "3", while 2.5 becomes 2, differs, and prints
    // "2.50". 1e19 is outside int64, so it takes the two-decimal form as well.
    int64_t whole = X86_DoubleToInt64(d);
    if (static_cast<double>(whole) == d)
        std::snprintf(piece, sizeof piece, "%lld", static_cast<long long>(whole));
    else
        std::snprintf(piece, sizeof piece, "%.2f", d);
    TextBuffer_Append(buf, piece);
}

void AppendArray(TextBuffer* buf, RefArray* a, uint64_t mark) {
    TextBuffer_Append(buf, "{ ");
    // An array met a second time prints as undefined, even when it is merely shared and not
    // cyclic.
    if (!a || a->m_VisitMark >= g_TextStartMark) {
        TextBuffer_Append(buf, "undefined");
        TextBuffer_Append(buf, " }");
        return;
    }
    // Marked before its elements are walked, so an array that contains itself stops at the inner
    // meeting.
    a->m_VisitMark = mark;
    for (int32_t r = 0; r < a->m_RowCount; ++r) {
        const RefArrayRow& row = a->m_Rows[r];
        TextBuffer_Append(buf, "{ ");
        for (int32_t c = 0; c < row.m_Length; ++c) {
            if (c > 0) TextBuffer_Append(buf, ",");
            RValue_AppendText(buf, &row.m_Items[c]);
        }
        // The separator follows the last row too: one row holding 1 and 2 gives "{ { 1,2 },  }".
        TextBuffer_Append(buf, " }, ");
    }
    TextBuffer_Append(buf, " }");
}

void AppendObject(TextBuffer* buf, QbObjectBase* obj, uint64_t mark) {
    if (!obj) {
        TextBuffer_Append(buf, "null");
        return;
    }
    uint64_t* visit = ObjectValue_VisitMark(obj);
    // Unlike an array, an object already visited adds no text at all.
    if (*visit >= g_TextStartMark) return;
    *visit = mark;
    RValue result;
    const auto call_to_string = g_RValueScriptHooks.call_to_string;
    if (call_to_string != nullptr && call_to_string(obj, &result)) {
        if (result.Kind() == VALUE_STRING && result.str && result.str->m_Text)
            TextBuffer_Append(buf, result.str->m_Text);
        RValue_SetUndefined(&result);
    }
}

} // namespace

void TextBuffer_Append(TextBuffer* buf, const char* text) {
    size_t len = std::strlen(text);
    // Kept as an offset because the block may move when it grows, which would leave the old cursor
    // dangling.
    size_t used = buf->start ? static_cast<size_t>(buf->cursor - buf->start) : 0;
    size_t needed = used + 1 + len;
    if (static_cast<size_t>(buf->capacity) < needed) {
        size_t grown = 2 * static_cast<size_t>(buf->capacity);
        // An empty buffer given "abc" needs 4 bytes and gets 5; adding "de" then needs 6 and gets
        // 10.
        size_t cap = grown > needed + 1 ? grown : needed + 1;
        char* block = static_cast<char*>(ValueMem_ReAlloc(buf->start, buf->capacity, cap, VALUE_TAG_MAIN));
        // On failure the old block and text remain, and the new text is dropped.
        if (!block) return;
        buf->start = block;
        buf->cursor = block + used;
        buf->capacity = static_cast<int32_t>(cap);
    }
    std::memcpy(buf->cursor, text, len + 1);
    buf->cursor += len;
}

void TextBuffer_Free(TextBuffer* buf) {
    ValueMem_Free(buf->start);
    *buf = TextBuffer{};
}

uint64_t Value_NewVisitMark() {
    return ++g_TextMarkCounter;
}

void RValue_AppendText(TextBuffer* buf, const RValue* v) {
    uint64_t mark = ++g_TextMarkCounter;
    if (g_TextDepth == 0) g_TextStartMark = mark;
    TextDepthScope depth;

    char piece[256];
    switch (v->kind & KIND_MASK) {
    case VALUE_REAL:
        AppendNumber(buf, v->real);
        break;
    case VALUE_STRING:
        if (v->str && v->str->m_Text) TextBuffer_Append(buf, v->str->m_Text);
        break;
    case VALUE_ARRAY:
        AppendArray(buf, v->arr, mark);
        break;
    case VALUE_PTR:
        std::snprintf(piece, sizeof piece, "%p", v->ptr);
        TextBuffer_Append(buf, piece);
        break;
    case VALUE_UNDEFINED:
        TextBuffer_Append(buf, "undefined");
        break;
    case VALUE_OBJECT:
        AppendObject(buf, v->obj, mark);
        break;
    case VALUE_INT32:
        std::snprintf(piece, sizeof piece, "%d", v->v32);
        TextBuffer_Append(buf, piece);
        break;
    case VALUE_INT64:
        std::snprintf(piece, sizeof piece, "%lld", static_cast<long long>(v->v64));
        TextBuffer_Append(buf, piece);
        break;
    case VALUE_BOOL:
        // A bool keeps its number in the real field; anything but zero prints as 1.
        TextBuffer_Append(buf, v->real == 0.0 ? "0" : "1");
        break;
    case VALUE_UNSET:
        QbError("STRING argument is unset");
        break;
    default: // vec3, vec4, vec44, accessor, null, iterator, unknown kinds
        break;
    }
}

void RValue_AppendTextStrict(TextBuilder* builder, const RValue* v) {
    // Only the value itself is tested; an undefined element inside an array still prints as
    // "undefined".
    if ((v->kind & KIND_MASK) == VALUE_UNDEFINED) {
        QbError("unable to add undefined to a string");
        return;
    }
    TextBuffer rendered;
    rendered.start = static_cast<char*>(ValueMem_Alloc(256, VALUE_TAG_MAIN, false));
    if (rendered.start) {
        rendered.cursor = rendered.start;
        rendered.capacity = 256;
        *rendered.cursor = 0;
    }
    RValue_AppendText(&rendered, v);
    const int32_t len = static_cast<int32_t>(rendered.cursor - rendered.start);
    // Both sides reserve a byte for the zero. An empty builder given 5 characters compares -1 with
    // 6, then allocates the larger of 6 and 9.
    if (builder->capacity - builder->length - 1 < len + 1) {
        int32_t grown =
            builder->length == 0 && !builder->block ? len + 1 : builder->capacity + builder->capacity / 2;
        int32_t alt = (builder->length + len + 1) + (builder->length + len + 1) / 2;
        int32_t cap = grown > alt ? grown : alt;
        char* block =
            static_cast<char*>(ValueMem_ReAlloc(builder->block, builder->capacity, cap, VALUE_TAG_MAIN));
        if (!block) {
            TextBuffer_Free(&rendered);
            return;
        }
        builder->block = block;
        builder->capacity = cap;
    }
    // The extra byte copies the terminating zero, which the next append overwrites.
    std::memcpy(builder->block + builder->length, TextBuffer_Text(&rendered), static_cast<size_t>(len) + 1);
    builder->length += len;
    TextBuffer_Free(&rendered);
}

void TextBuilder_Free(TextBuilder* builder) {
    ValueMem_Free(builder->block);
    *builder = TextBuilder{};
}

std::string RValue_TextForm(const RValue* v) {
    TextBuffer buf;
    RValue_AppendText(&buf, v);
    std::string text(TextBuffer_Text(&buf));
    TextBuffer_Free(&buf);
    return text;
}
