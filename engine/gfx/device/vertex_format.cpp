/*
 * Describes vertex layouts as lists of elements with byte offsets, and turns one element into a GL
 * attribute pointer. The built-in layouts are constants made through the same append step as
 * caller-built formats. A caller fills a format with VertexFormat_AddElement and closes it with
 * VertexFormat_Register, after which the table s_formats owns it. Lookups keep their last result
 * in s_last, so whatever frees a format must clear that pointer too.
 */
#include "engine/gfx/device/vertex_format.h"

#include <cstddef>
#include <unordered_map>

#include "engine/gfx/device/vertex_batch.h"
#include "platform/gl/gl_api.h"

namespace {

std::unordered_map<int32_t, VertexFormat*> s_formats;
VertexFormat* s_last = nullptr;
int32_t s_counter = 0;

// Element bits run 1, 2, 4 and so on in list order. Semantic indices keep their default 0, which
// is right only while no usage appears twice in a list.
VertexFormat MakeBuiltin(int32_t stride, std::initializer_list<std::pair<int32_t, int32_t>> type_usage) {
    VertexFormat f;
    uint32_t bit = 1;
    for (const auto& [type, usage] : type_usage) {
        VertexFormat_AddElement(&f, type, usage, bit);
        bit <<= 1;
    }
    f.id = stride;
    return f;
}

const VertexFormat kUntexturedLayout =
    MakeBuiltin(16, {{3, kUsagePosition}, {kVertexTypeColour, kUsageColour}});
const VertexFormat kTexturedLayout =
    MakeBuiltin(24, {{2, kUsageTexcoord}, {kVertexTypeColour, kUsageColour}, {3, kUsagePosition}});
// The type sizes put the elements at offsets 0, 12, 24 and 28 and end at 36, matching Vertex3D.
const VertexFormat k3DLayout = MakeBuiltin(
    36, {{3, kUsagePosition}, {3, kUsageNormal}, {kVertexTypeColour, kUsageColour}, {2, kUsageTexcoord}});

} // namespace

int32_t VertexFormat_TypeSize(int32_t type) {
    switch (type) {
    case 1:
    case 5:
    case 6:
        return 4;
    case 2:
        return 8;
    case 3:
        return 12;
    case 4:
        return 16;
    // An unknown type adds no bytes, so the element after it gets the same offset.
    default:
        return 0;
    }
}

void VertexFormat_AddElement(VertexFormat* format, int32_t type, int32_t usage, uint32_t bit) {
    VertexFormatElement e;
    e.offset = format->byte_size;
    e.type = type;
    e.usage = usage;
    e.bit = bit;
    format->elements.push_back(e);
    format->element_mask |= bit;
    format->byte_size = e.offset + VertexFormat_TypeSize(type);
    // The range test keeps the shift defined; a usage outside 0..31 stays in the element but not
    // in the mask.
    if (usage >= 0 && usage < 32) format->usage_mask |= 1u << usage;
}

// The format must come from new, because the table frees it with delete. Usages texcoord, colour,
// texcoord get semantic indices 0, 0, 1.
int32_t VertexFormat_Register(VertexFormat* format) {
    for (size_t i = 0; i < format->elements.size(); ++i) {
        int32_t index = 0;
        for (size_t j = 0; j < i; ++j)
            index += format->elements[j].usage == format->elements[i].usage ? 1 : 0;
        format->elements[i].semantic_index = index;
    }
    format->id = s_counter++ | kVertexFormatUser;
    s_formats[format->id] = format;
    return format->id;
}

VertexFormat* VertexFormat_Find(int32_t id) {
    if (s_last != nullptr && s_last->id == id) return s_last;
    const auto it = s_formats.find(id);
    s_last = it != s_formats.end() ? it->second : nullptr;
    return s_last;
}

const VertexFormat* VertexFormat_Layout(int32_t format) {
    switch (format) {
    case kFormatUntextured:
        return &kUntexturedLayout;
    case kFormatTextured:
        return &kTexturedLayout;
    case kFormat3D:
        return &k3DLayout;
    default:
        return (format & kVertexFormatUser) != 0 ? VertexFormat_Find(format) : nullptr;
    }
}

bool VertexFormat_Delete(int32_t id) {
    const auto it = s_formats.find(id);
    if (it == s_formats.end()) return false;
    // Without this the next VertexFormat_Find would read the id of a freed format.
    if (s_last == it->second) s_last = nullptr;
    delete it->second;
    s_formats.erase(it);
    return true;
}

void VertexFormat_FreeAll() {
    for (auto& [id, format] : s_formats)
        delete format;
    s_formats.clear();
    s_last = nullptr;
}

void VertexFormat_ResetIds() {
    VertexFormat_FreeAll();
    s_counter = 0;
}

void VertexFormat_PointAttribute(uint32_t location, const VertexFormatElement& e, int32_t stride) {
    const void* at = reinterpret_cast<const void*>(intptr_t(e.offset));
    gl::EnableVertexAttribArray(location);
    switch (e.type) {
    case kVertexTypeColour:
        gl::VertexAttribPointer(location, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, at);
        break;
    // The integer call hands the shader 0..255 unconverted, whereas the colour case scales the
    // bytes to 0..1.
    case kVertexTypeUByte4:
        gl::VertexAttribIPointer(location, 4, GL_UNSIGNED_BYTE, stride, at);
        break;
    default:
        gl::VertexAttribPointer(location, e.type >= 1 && e.type <= 4 ? e.type : 1, GL_FLOAT, GL_FALSE, stride,
                                at);
        break;
    }
}
