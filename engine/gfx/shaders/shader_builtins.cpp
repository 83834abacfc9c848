// The shader builtins: selecting shaders, their queries, the uniform
// setters and the texture stages.
#include <vector>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtin_rows.h"
#include "engine/core/system/error_report.h"
#include "engine/core/system/qb_error.h"
#include "engine/core/value/ref_array.h"
#include "engine/core/value/value_convert.h"
#include "engine/core/value/x86_arith.h"
#include "engine/gfx/base/matrix4.h"
#include "engine/gfx/device/native_shader.h"
#include "engine/gfx/device/native_texture.h"
#include "engine/gfx/device/vertex_batch.h"
#include "engine/gfx/shaders/shaders.h"
#include "engine/gfx/textures/texture_table.h"
#include "engine/gfx/view/matrices.h"

namespace {

constexpr const char* kIllegalHandle = "Illegal shader handle";

// The shader of a handle argument, or null after the report.
CShader* HandleArgument(const RValue* args) {
    // The report does not end the builtin, so callers test for null before they use the shader.
    CShader* s = Shader_Get(QbGetInt32(args, 0));
    if (s == nullptr) Error_ShowWithCallStack(kIllegalHandle, false);
    return s;
}

void PrepareUniformWrite() {
    // Vertices already batched have to be drawn with the old uniform values, so the flush comes
    // before any write. A pending shader is then applied, as otherwise the values would be meant
    // for one shader and set while another is in place.
    GR_Batch_Flush();
    if (Shader_Pending()) Shader_ApplyPending();
}

// The first row of an array argument as doubles; false after the report.
bool ArrayArgument(const RValue& v, std::vector<double>* out) {
    if (v.Kind() != VALUE_ARRAY || v.arr == nullptr) {
        Error_ShowWithCallStack("Illegal argument type", false);
        return false;
    }
    // Only row 0 is read, so further rows of a two-dimensional array are ignored. On success `out`
    // holds at least one number.
    if (v.arr->m_RowCount < 1 || v.arr->m_Rows[0].m_Length < 1) {
        Error_ShowWithCallStack("Illegal array count", false);
        return false;
    }
    const RefArrayRow& row = v.arr->m_Rows[0];
    out->resize(size_t(row.m_Length));
    for (int32_t i = 0; i < row.m_Length; ++i)
        (*out)[size_t(i)] = RValue_GetReal(&row.m_Items[i]);
    return true;
}

void F_ShaderSet(ZR_BUILTIN_ARGS) {
    const int32_t index = QbGetInt32(args, 0);
    if (index == -1) {
        Shader_SetWanted(nullptr);
    } else {
        CShader* s = Shader_Get(index);
        // An illegal handle leaves the selected shader as it was.
        if (s == nullptr) return Error_ShowWithCallStack(kIllegalHandle, false);
        Shader_SetWanted(s);
    }
    if (Shader_Pending()) Shader_ApplyPending();
}

void F_ShaderReset(ZR_BUILTIN_ARGS) {
    GR_Batch_Flush();
    Shader_SetWanted(nullptr);
    if (Shader_Pending()) Shader_ApplyPending();
}

void F_ShaderCurrent(ZR_BUILTIN_ARGS) {
    const CShader* s = Shader_Wanted();
    // This is the shader asked for, which need not be applied yet while a change is pending.
    RValue_SetReal(&result, s != nullptr ? s->index : -1);
}

void F_ShaderGetName(ZR_BUILTIN_ARGS) {
    const int32_t index = QbGetInt32(args, 0);
    const CShader* s = Shader_Get(index);
    if (s == nullptr) return QbError("Illegal shader index %d", index);
    RValue_SetString(&result, s->name);
}

void F_ShaderGetUniform(ZR_BUILTIN_ARGS) {
    // Stored first, so an illegal handle answers -1 after its report.
    RValue_SetReal(&result, -1);
    const CShader* s = HandleArgument(args);
    if (s != nullptr) RValue_SetReal(&result, NativeShader_FindUniform(s->native, QbGetString(args, 1)));
}

void F_ShaderGetSamplerIndex(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, -1);
    const CShader* s = HandleArgument(args);
    if (s != nullptr) RValue_SetReal(&result, NativeShader_FindSampler(s->native, QbGetString(args, 1)));
}

void F_ShaderIsCompiled(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, 0);
    const CShader* s = HandleArgument(args);
    // Answers 1 only for a valid handle whose shader has no error; an illegal handle keeps the 0
    // stored above.
    if (s != nullptr) RValue_SetReal(&result, s->has_error ? 0 : 1);
}

void F_ShadersAreSupported(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, 1);
}

template <typename Value> void SetUniformValues(int argc, const RValue* args) {
    PrepareUniformWrite();
    if (argc < 1) return;
    Value values[4] = {};
    // The first argument is the uniform, so argc 4 gives 3 values and 12 bytes. Values past the
    // fourth are ignored, and a uniform without values gives a size of 0.
    const int32_t count = std::min(argc - 1, 4);
    for (int32_t i = 0; i < count; ++i) {
        if constexpr (std::is_same_v<Value, float>)
            values[i] = QbGetFloat(args, i + 1);
        else
            values[i] = QbGetInt32(args, i + 1);
    }
    NativeShader_SetUniform(QbGetInt32(args, 0), values, count * 4);
}

void F_ShaderSetUniformF(ZR_BUILTIN_ARGS) {
    SetUniformValues<float>(argc, args);
}

void F_ShaderSetUniformI(ZR_BUILTIN_ARGS) {
    SetUniformValues<int32_t>(argc, args);
}

template <typename Value> void SetUniformArray(const RValue* args) {
    PrepareUniformWrite();
    std::vector<double> numbers;
    // The preparation has already run, so a refused array still flushes the batch and applies a
    // pending shader, but writes no uniform.
    if (!ArrayArgument(args[1], &numbers)) return;
    std::vector<Value> values(numbers.size());
    for (size_t i = 0; i < numbers.size(); ++i) {
        if constexpr (std::is_same_v<Value, float>) {
            values[i] = float(numbers[i]);
        } else {
            // Truncated; NaN and numbers out of range give the most negative.
            values[i] = X86_DoubleToInt32(numbers[i]);
        }
    }
    // The size is in bytes: 8 numbers give 32, for float and int32_t alike.
    NativeShader_SetUniform(QbGetInt32(args, 0), values.data(), int32_t(values.size() * 4));
}

void F_ShaderSetUniformFArray(ZR_BUILTIN_ARGS) {
    SetUniformArray<float>(args);
}

void F_ShaderSetUniformIArray(ZR_BUILTIN_ARGS) {
    SetUniformArray<int32_t>(args);
}

void F_ShaderSetUniformMatrix(ZR_BUILTIN_ARGS) {
    PrepareUniformWrite();
    Matrix4 world;
    GR_GetMatrix(kMatrixWorld, &world);
    // Sends the 16 floats of the world matrix as it stands now; a later matrix change needs
    // another call to reach the uniform.
    NativeShader_SetUniform(QbGetInt32(args, 0), world.m, 64);
}

void F_ShaderSetUniformMatrixArray(ZR_BUILTIN_ARGS) {
    PrepareUniformWrite();
    std::vector<double> numbers;
    if (!ArrayArgument(args[1], &numbers)) return;
    // Cut down to whole matrices: 35 numbers give 32 values, which is two matrices and 128 bytes.
    // Fewer than 16 numbers give an empty vector and a size of 0.
    std::vector<float> values(numbers.size() / 16 * 16);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = float(numbers[i]);
    NativeShader_SetUniform(QbGetInt32(args, 0), values.data(), int32_t(values.size() * 4));
}

void F_TextureSetStage(ZR_BUILTIN_ARGS) {
    const int32_t stage = QbGetInt32(args, 0);
    const int32_t texture = Shader_TextureOfValue(QbGetPtrOrInt(args, 1));
    // -2 leaves the stage untouched, while any other negative answer empties it with a null
    // texture below.
    if (texture == -2) return;
    // Vertices batched so far belong to the old stage texture, so they are drawn before it
    // changes.
    GR_Batch_Flush();
    D3DTexture_SetStage(stage, texture >= 0 ? GR_Texture_GetNative(texture) : nullptr);
}

void TexelSize(RValue& result, const RValue* args, bool width) {
    const int32_t texture = Shader_TextureOfValue(QbGetPtrOrInt(args, 0));
    const D3DTexture* native = texture >= 0 ? GR_Texture_GetNative(texture) : nullptr;
    int32_t size = 0;
    if (native != nullptr) size = width ? native->width : native->height;
    // A width of 256 gives 0.00390625. Without a texture, or with a size of 0, the answer is 1,
    // which also avoids a division by zero.
    RValue_SetReal(&result, size > 0 ? 1.0 / double(size) : 1.0);
}

void F_TextureGetTexelWidth(ZR_BUILTIN_ARGS) {
    TexelSize(result, args, true);
}

void F_TextureGetTexelHeight(ZR_BUILTIN_ARGS) {
    TexelSize(result, args, false);
}

// The include is expanded between the braces and supplies the rows. It stands after the builtins
// so that a row can name any of them.
const BuiltinRow kShaderBuiltinRows[] = {
#include "engine/gfx/shaders/shader_builtin_table.inc"
};

} // namespace

void InitShaderFunctions() {
    Builtins_RegisterRows(kShaderBuiltinRows);
}
