// The buffer builtins: each reads its arguments, looks the buffer up and
// calls the buffer or the buffer table.
#include "engine/io/builtins/io_builtins.h"

#include <cmath>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtin_results.h"
#include "engine/core/builtins/builtin_rows.h"
#include "engine/core/system/error_report.h"
#include "engine/core/system/qb_error.h"
#include "engine/core/value/value_convert.h"
#include "engine/gfx/surfaces/surfaces.h"
#include "engine/io/async/async_save_load.h"
#include "engine/io/buffers/buffer_table.h"

namespace {

// The buffer named by argument n; null after "Illegal Buffer Index %d".
IBuffer* BufferArg(RValue* args, int n) {
    const int32_t id = QbGetInt32(args, n);
    IBuffer* buffer = Buffer_Get(id);
    if (buffer == nullptr) QbError("Illegal Buffer Index %d", id);
    return buffer;
}

// The buffer an argument names without any report: numbers, strings,
// integers and bools only.
IBuffer* QuietBufferArg(const RValue& value) {
    switch (value.Kind()) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
        return Buffer_Get(int32_t(RValue_GetInt64(&value)));
    case VALUE_STRING: {
        const char* text = RValue_GetRefString(&value);
        const double number = Argument_StringToNumber(text != nullptr ? text : "");
        // NaN compares false with both bounds, so it needs its own test, and converting a double
        // outside the int32 range would be undefined. The string "3" names buffer 3.
        if (std::isnan(number) || number < INT32_MIN || number > INT32_MAX) return nullptr;
        return Buffer_Get(int32_t(number));
    }
    default:
        return nullptr;
    }
}

void F_BufferCreate(ZR_BUILTIN_ARGS) {
    // Set first so that the error returns below leave -1 as the id. The size and alignment checks
    // sit here because Buffer_Create does not make them itself; a size of 0 passes, an alignment
    // of 0 does not.
    QbSetReal(result, -1);
    const int32_t size = QbGetInt32(args, 0);
    const int32_t kind = QbGetInt32(args, 1);
    const int32_t alignment = QbGetInt32(args, 2);
    if (size < 0) return QbError("buffer_create: Illegal size %d", size);
    if (alignment < 1 || alignment > kBufferMaxAlignment)
        return QbError("buffer_create: Illegal alignment size %d", alignment);
    QbSetReal(result, Buffer_Create(size, kind, alignment));
}

void F_BufferDelete(ZR_BUILTIN_ARGS) {
    const int32_t id = QbGetInt32(args, 0);
    IBuffer* buffer = Buffer_Get(id);
    // An id without a buffer is ignored quietly, so deleting the same id twice in a row raises no
    // error.
    if (buffer == nullptr) return;
    // The count is changed through Buffer_Hold. While it is above 0 another part of the engine
    // still relies on the buffer, and freeing it would leave that part with a dangling pointer.
    if (buffer->ref_count > 0)
        return QbError("Cannot delete buffer, it's in use by %d others", buffer->ref_count);
    Buffer_Free(id);
}

void F_BufferWrite(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    // The value goes to Write unconverted, since how it must be converted depends on the type in
    // argument 1. The script gets Write's status code, or -1 when there is no buffer.
    if (IBuffer* buffer = BufferArg(args, 0)) QbSetReal(result, buffer->Write(QbGetInt32(args, 1), args[2]));
}

void F_BufferRead(ZR_BUILTIN_ARGS) {
    QbSetReal(result, 0);
    IBuffer* buffer = BufferArg(args, 0);
    if (buffer == nullptr) return;
    // Read stores the value straight into result, which may then be something other than a real.
    // An out-of-range read is recognised by a negative code together with the marker
    // kBufferReadOutside in result; the marker is then replaced by 0 so the script does not see
    // it. Other negative codes pass without a report here.
    const int32_t code = buffer->Read(QbGetInt32(args, 1), &result);
    if (code < 0 && result.Kind() == VALUE_REAL && result.real == kBufferReadOutside) {
        QbError("Attempting to read from outside the buffer, returning 0");
        QbSetReal(result, 0);
    }
}

void F_BufferPoke(ZR_BUILTIN_ARGS) {
    if (IBuffer* buffer = BufferArg(args, 0)) buffer->Poke(QbGetInt32(args, 1), QbGetInt32(args, 2), args[3]);
}

void F_BufferPeek(ZR_BUILTIN_ARGS) {
    // No default is set beforehand, so a bad buffer id leaves result as the caller prepared it.
    if (IBuffer* buffer = BufferArg(args, 0)) buffer->Peek(QbGetInt32(args, 1), QbGetInt32(args, 2), &result);
}

void F_BufferSeek(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    if (IBuffer* buffer = BufferArg(args, 0))
        QbSetReal(result, double(buffer->Seek(QbGetInt32(args, 1), QbGetInt32(args, 2))));
}

void F_BufferSave(ZR_BUILTIN_ARGS) {
    QbSetReal(result, 0);
    // The script gives no range, so 0 and -1 stand where F_BufferSaveExt passes arguments 2 and 3.
    // The result is 0 whether or not the save worked.
    if (IBuffer* buffer = BufferArg(args, 0)) buffer->Save(QbGetString(args, 1), 0, -1);
}

void F_BufferSaveExt(ZR_BUILTIN_ARGS) {
    if (IBuffer* buffer = BufferArg(args, 0))
        buffer->Save(QbGetString(args, 1), QbGetInt32(args, 2), QbGetInt32(args, 3));
}

void F_BufferLoad(ZR_BUILTIN_ARGS) {
    // Makes a new buffer, which the script has to delete, while the two loads below fill a buffer
    // that already exists.
    QbSetReal(result, Buffer_LoadNew(QbGetString(args, 0)));
}

void F_BufferLoadExt(ZR_BUILTIN_ARGS) {
    // Argument 2 here plays the part that argument 4 plays in F_BufferLoadPartial, because the
    // range is fixed at 0 and -1.
    if (IBuffer* buffer = BufferArg(args, 0)) buffer->Load(QbGetString(args, 1), 0, -1, QbGetInt32(args, 2));
}

void F_BufferLoadPartial(ZR_BUILTIN_ARGS) {
    if (IBuffer* buffer = BufferArg(args, 0))
        buffer->Load(QbGetString(args, 1), QbGetInt32(args, 2), QbGetInt32(args, 3), QbGetInt32(args, 4));
}

void F_BufferSaveAsync(ZR_BUILTIN_ARGS) {
    // The buffer id is handed on as a number without a lookup here, so this function does not
    // itself raise "Illegal Buffer Index".
    QbSetReal(result, AsyncSaveLoad_QueueSave(QbGetInt32(args, 0), QbGetString(args, 1), QbGetInt32(args, 2),
                                              QbGetInt32(args, 3)));
}

void F_BufferLoadAsync(ZR_BUILTIN_ARGS) {
    QbSetReal(result, AsyncSaveLoad_QueueLoad(QbGetInt32(args, 0), QbGetString(args, 1), QbGetInt32(args, 2),
                                              QbGetInt32(args, 3)));
}

void F_BufferAsyncGroupBegin(ZR_BUILTIN_ARGS) {
    AsyncSaveLoad_GroupBegin(QbGetString(args, 0));
}

void F_BufferAsyncGroupEnd(ZR_BUILTIN_ARGS) {
    QbSetReal(result, AsyncSaveLoad_GroupEnd());
}

void F_BufferAsyncGroupOption(ZR_BUILTIN_ARGS) {
    // The option value is passed on unconverted, so AsyncSaveLoad_GroupOption decides how to read
    // it.
    QbSetReal(result, AsyncSaveLoad_GroupOption(QbGetString(args, 0), args[1]) ? 1 : 0);
}

void F_BufferCopy(ZR_BUILTIN_ARGS) {
    QbSetReal(result, 0);
    // The lookups are written out instead of using BufferArg because each side has its own
    // message. The source is checked before the destination argument is read, so when both are bad
    // the source is the one reported.
    const int32_t source_id = QbGetInt32(args, 0);
    IBuffer* source = Buffer_Get(source_id);
    if (source == nullptr) return QbError("Illegal Source Buffer Index %d", source_id);
    const int32_t dest_id = QbGetInt32(args, 3);
    IBuffer* dest = Buffer_Get(dest_id);
    if (dest == nullptr) return QbError("Illegal Destination Buffer Index %d", dest_id);
    // Comparing the pointers is enough to find a script that passed the same id twice.
    if (source == dest) return QbError("Source and Destination buffers can't be the same");
    source->Copy(QbGetInt32(args, 1), QbGetInt32(args, 2), dest, QbGetInt32(args, 4));
}

void F_BufferExists(ZR_BUILTIN_ARGS) {
    // Released before the assignment, which would otherwise overwrite whatever result still held.
    // The lookup is the quiet one, because asking about a missing buffer is a normal use and not
    // an error.
    RValue_Free(&result);
    result = RValue::Bool(QuietBufferArg(args[0]) != nullptr);
}

void F_BufferGetType(ZR_BUILTIN_ARGS) {
    const IBuffer* buffer = QuietBufferArg(args[0]);
    QbSetReal(result, buffer != nullptr ? buffer->Kind() : -1);
}

void F_BufferGetAlignment(ZR_BUILTIN_ARGS) {
    const IBuffer* buffer = QuietBufferArg(args[0]);
    QbSetReal(result, buffer != nullptr ? buffer->Alignment() : -1);
}

void F_BufferFill(ZR_BUILTIN_ARGS) {
    if (IBuffer* buffer = BufferArg(args, 0))
        buffer->Fill(QbGetInt32(args, 1), QbGetInt32(args, 4), QbGetInt32(args, 2), args[3], -1, true);
}

void F_BufferGetSize(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    if (IBuffer* buffer = BufferArg(args, 0)) QbSetReal(result, buffer->Size());
}

void F_BufferTell(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    if (IBuffer* buffer = BufferArg(args, 0)) QbSetReal(result, buffer->Position());
}

void F_BufferResize(ZR_BUILTIN_ARGS) {
    if (IBuffer* buffer = BufferArg(args, 0)) buffer->Resize(QbGetInt32(args, 1));
}

void F_BufferMD5(ZR_BUILTIN_ARGS) {
    // The digest is written directly into result, as F_BufferSHA1 and F_BufferBase64Encode also
    // do; a bad id leaves result unchanged.
    if (IBuffer* buffer = BufferArg(args, 0)) buffer->MD5(&result, QbGetInt32(args, 1), QbGetInt32(args, 2));
}

void F_BufferSHA1(ZR_BUILTIN_ARGS) {
    if (IBuffer* buffer = BufferArg(args, 0)) buffer->SHA1(&result, QbGetInt32(args, 1), QbGetInt32(args, 2));
}

void F_BufferBase64Encode(ZR_BUILTIN_ARGS) {
    if (IBuffer* buffer = BufferArg(args, 0))
        buffer->Base64Encode(&result, QbGetInt32(args, 1), QbGetInt32(args, 2));
}

void F_BufferBase64Decode(ZR_BUILTIN_ARGS) {
    // Makes a new buffer, or gives -1 when the text decodes to nothing; the Ext form below decodes
    // into an existing one.
    QbSetReal(result, Buffer_FromBase64(QbGetString(args, 0)));
}

void F_BufferBase64DecodeExt(ZR_BUILTIN_ARGS) {
    if (IBuffer* buffer = BufferArg(args, 0))
        buffer->Base64Decode(QbGetString(args, 1), QbGetInt32(args, 2), -1);
}

void F_BufferSizeof(ZR_BUILTIN_ARGS) {
    // The argument is a data type, not a buffer id, so there is no lookup.
    QbSetReal(result, Buffer_SizeOf(QbGetInt32(args, 0)));
}

void F_BufferGetAddress(ZR_BUILTIN_ARGS) {
    if (IBuffer* buffer = BufferArg(args, 0)) {
        RValue_Free(&result);
        // The pointer refers to the buffer's own memory and is good just as long as the buffer
        // exists and keeps that memory.
        result = RValue::Ptr(buffer->Data());
    }
}

// The surface must exist; the buffer is looked up first.
IBuffer* SurfaceCallBuffer(RValue* args) {
    IBuffer* buffer = BufferArg(args, 0);
    if (buffer == nullptr) return nullptr;
    const int32_t surface = QbGetInt32(args, 1);
    // IBuffer::GetSurface and SetSurface return silently for a missing surface, so this test is
    // what tells the script about it. Null means the error has been raised and the caller has
    // nothing more to do.
    if (!GR_Surface_Exists(surface)) {
        QbError("surface does not exist %d", surface);
        return nullptr;
    }
    return buffer;
}

void F_BufferGetSurface(ZR_BUILTIN_ARGS) {
    // Argument 3 is the offset and 4 the gap between rows. A 64 by 64 surface has rows of 256
    // bytes, so with no gap it needs 16384 bytes from the offset on; if they do not fit, nothing
    // is copied.
    if (IBuffer* buffer = SurfaceCallBuffer(args))
        buffer->GetSurface(QbGetInt32(args, 1), QbGetInt32(args, 3), QbGetInt32(args, 4));
}

void F_BufferSetSurface(ZR_BUILTIN_ARGS) {
    // There is no row gap in this direction: the rows must lie directly one after another from the
    // offset in argument 3.
    if (IBuffer* buffer = SurfaceCallBuffer(args))
        buffer->SetSurface(QbGetInt32(args, 1), QbGetInt32(args, 3));
}

void F_BufferCreateFromVertexBuffer(ZR_BUILTIN_ARGS) {
    QbSetReal(result,
              Buffer_CreateFromVertexBuffer(QbGetInt32(args, 0), QbGetInt32(args, 1), QbGetInt32(args, 2)));
}

void F_BufferCreateFromVertexBufferExt(ZR_BUILTIN_ARGS) {
    QbSetReal(result,
              Buffer_CreateFromVertexBufferExt(QbGetInt32(args, 0), QbGetInt32(args, 1), QbGetInt32(args, 2),
                                               QbGetInt32(args, 3), QbGetInt32(args, 4)));
}

void F_BufferCopyFromVertexBuffer(ZR_BUILTIN_ARGS) {
    Buffer_CopyFromVertexBuffer(QbGetInt32(args, 0), QbGetInt32(args, 1), QbGetInt32(args, 2),
                                QbGetInt32(args, 3), QbGetInt32(args, 4));
}

void F_BufferCompress(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    IBuffer* buffer = Buffer_Get(QbGetInt32(args, 0));
    // Reported through Error_ShowWithCallStack with its own text instead of by BufferArg; result
    // keeps the -1 set above.
    if (buffer == nullptr)
        return Error_ShowWithCallStack("Error in buffer_compress(): Illegal Buffer Index", false);
    QbSetReal(result, Buffer_CompressToNew(buffer, QbGetInt32(args, 1), QbGetInt32(args, 2)));
}

void F_BufferDecompress(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    IBuffer* buffer = Buffer_Get(QbGetInt32(args, 0));
    if (buffer == nullptr)
        return Error_ShowWithCallStack("Error in buffer_decompress(): Illegal Buffer Index", false);
    QbSetReal(result, Buffer_DecompressToNew(buffer));
}

// The included rows name functions of this unnamed namespace, so the table has to stay below all
// of them.
const BuiltinRow kBufferBuiltinRows[] = {
#include "engine/io/builtins/buffer_builtin_table.inc"
};

} // namespace

// Taken from the array itself, so a row added to the include file is counted without a change
// here.
const size_t kBufferBuiltinRowCount = sizeof kBufferBuiltinRows / sizeof kBufferBuiltinRows[0];

// Must run before scripts look up these builtins. The rows have static storage, so the registry
// may keep pointing at them.
void InitBufferFunctions() {
    Builtins_RegisterRows(kBufferBuiltinRows, kBufferBuiltinRowCount);
}
