// The vertex_format_ builtins: one format is built at a time, element by
// element, and closing it gives its id.
#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtin_rows.h"
#include "engine/core/system/console.h"
#include "engine/core/system/error_report.h"
#include "engine/gfx/device/vertex_batch.h"
#include "engine/gfx/device/vertex_format.h"
#include "engine/gfx/vertex/vertex_buffers.h"

namespace {

// Set between vertex_format_begin and vertex_format_end, and null otherwise. Ending passes the
// pointer to VertexFormat_Register and drops it here; only an unfinished format is deleted by
// VertexFormat_ResetBuilder.
VertexFormat* s_building = nullptr;
// The bit given to the next element. Each element of a format gets its own, starting from 1 for
// every new format.
uint32_t s_nextBit = 1;

// Adds a named element; `name` is the builtin's, for its messages.
void AddNamed(const char* name, int32_t type, int32_t usage) {
    char message[128];
    if (s_building == nullptr) {
        std::snprintf(message, sizeof message, "%s(): haven't started a new format.", name);
        return Error_ShowWithCallStack(message, false);
    }
    // Shifting the top bit out of the 32-bit value leaves 0, so the 33rd element is refused.
    if (s_nextBit == 0) {
        std::snprintf(message, sizeof message, "%s(): Too many elements", name);
        return Error_ShowWithCallStack(message, false);
    }
    VertexFormat_AddElement(s_building, type, usage, s_nextBit);
    s_nextBit <<= 1;
}

void F_VertexFormatBegin(ZR_BUILTIN_ARGS) {
    // The result is -1 even on success, since the id only exists once vertex_format_end registers
    // the format.
    RValue_SetReal(&result, -1);
    if (argc != 0) return Error_ShowWithCallStack("vertex_format_begin(): Illegal argument count", false);
    if (s_building != nullptr)
        return Error_ShowWithCallStack(
            "vertex_format_begin(): Can't start a new format, still creating another one.", false);
    s_building = new VertexFormat;
    s_nextBit = 1;
}

void F_VertexFormatAddPosition(ZR_BUILTIN_ARGS) {
    AddNamed("vertex_format_add_position", 2, kUsagePosition);
}

void F_VertexFormatAddPosition3D(ZR_BUILTIN_ARGS) {
    AddNamed("vertex_format_add_position_3d", 3, kUsagePosition);
}

void F_VertexFormatAddColour(ZR_BUILTIN_ARGS) {
    AddNamed("vertex_format_add_colour", kVertexTypeColour, kUsageColour);
}

void F_VertexFormatAddNormal(ZR_BUILTIN_ARGS) {
    AddNamed("vertex_format_add_normal", 3, kUsageNormal);
}

void F_VertexFormatAddTexcoord(ZR_BUILTIN_ARGS) {
    AddNamed("vertex_format_add_textcoord", 2, kUsageTexcoord);
}

void F_VertexFormatAddCustom(ZR_BUILTIN_ARGS) {
    const int32_t type = QbGetInt32(args, 0);
    int32_t usage = QbGetInt32(args, 1);
    if (type < 1 || type > kVertexTypeUByte4)
        return Error_ShowWithCallStack("vertex_format_add_custom(): illegal types", false);
    if (usage < kUsagePosition || usage > kUsageLast)
        return Error_ShowWithCallStack("vertex_format_add_custom(): illegal usage", false);
    // Blend weights and indices are stored as texture coordinates, so the format never records
    // either usage from here.
    if (usage == kUsageBlendWeight || usage == kUsageBlendIndices) usage = kUsageTexcoord;
    // Returns quietly, so the "haven't started" message of AddNamed isn't shown for custom
    // elements. Bad types and usages are still reported, as they are checked first.
    if (s_building == nullptr) return;
    AddNamed("vertex_format_add_custom", type, usage);
}

void F_VertexFormatEnd(ZR_BUILTIN_ARGS) {
    if (s_building == nullptr)
        return Error_ShowWithCallStack("vertex_format_end(): Can't end format, you haven't started one yet.",
                                       false);
    RValue_SetReal(&result, VertexFormat_Register(s_building));
    // Clearing the pointer is what lets the next vertex_format_begin succeed.
    s_building = nullptr;
}

void F_VertexFormatDelete(ZR_BUILTIN_ARGS) {
    const int32_t id = int32_t(QbGetUint32(args, 0));
    // Queued vertices carry a format id, so they are submitted while the format still exists. This
    // happens even when the deletion is then refused.
    GR_Batch_Flush();
    // A buffer being written keeps its format.
    if (VertexBuffer_FormatInUse(id)) {
        g_DebugConsole->Output(
            "vertex_format_delete(): format 0x%x is in use by a vertex buffer being written\n", uint32_t(id));
        return;
    }
    VertexFormat_Delete(id);
}

const BuiltinRow kVertexFormatBuiltinRows[] = {
#include "engine/gfx/vertex/vertex_format_builtin_table.inc"
};

} // namespace

void InitVertexFormatFunctions() {
    Builtins_RegisterRows(kVertexFormatBuiltinRows);
}

void VertexFormat_ResetBuilder() {
    // A format left open by the previous run would make the next vertex_format_begin fail.
    // Deleting null does nothing when none is open.
    delete s_building;
    s_building = nullptr;
    s_nextBit = 1;
}
