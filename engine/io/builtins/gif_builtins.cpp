// Argument reading of the animated GIF builtins; the work is in
// engine/io/gif/gif_writer.cpp.
#include <iterator>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtin_rows.h"
#include "engine/core/system/error_report.h"
#include "engine/core/value/rvalue.h"
#include "engine/io/builtins/io_builtins.h"
#include "engine/io/gif/gif_writer.h"

#define ZR_BUILTIN_TABLE "engine/io/builtins/gif_builtin_table.inc"
#include "engine/core/builtins/builtin_table_declarations.h"

void F_GifOpen(ZR_BUILTIN_ARGS) {
    if (argc < 2) {
        Error_ShowWithCallStack("gif_open: must specify dimensions for gif", false);
        return RValue_SetReal(&result, -1);
    }
    const bool background = argc > 2;
    RValue_SetReal(&result, Gif_Open(QbGetInt32(args, 0), QbGetInt32(args, 1), background,
                                     background ? QbGetUint32(args, 2) : 0));
}

void F_GifAddSurface(ZR_BUILTIN_ARGS) {
    if (argc < 3) return RValue_SetReal(&result, -1);
    const int32_t x = argc >= 5 ? QbGetInt32(args, 3) : 0, y = argc >= 5 ? QbGetInt32(args, 4) : 0;
    const int32_t quantisation = argc >= 6 ? QbGetInt32(args, 5) : -1;
    RValue_SetReal(&result, Gif_AddSurface(QbGetInt32(args, 0), QbGetInt32(args, 1), QbGetInt32(args, 2), x,
                                           y, quantisation));
}

void F_GifSave(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, Gif_Save(QbGetInt32(args, 0), QbGetString(args, 1)));
}

void F_GifSaveBuffer(ZR_BUILTIN_ARGS) {
    RValue_SetReal(&result, Gif_SaveBuffer(QbGetInt32(args, 0)));
}

const BuiltinRow kGifBuiltinRows[] = {
#include "engine/io/builtins/gif_builtin_table.inc"
};
const size_t kGifBuiltinRowCount = std::size(kGifBuiltinRows);

void InitGifFunctions() {
    Builtins_RegisterRows(kGifBuiltinRows, kGifBuiltinRowCount);
}
