// Background builtins over the background list (resource_lists.h).
#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtin_results.h"
#include "engine/core/value/ref_array.h"
#include "engine/runner/builtins/resource_builtin_table.h"
#include "engine/runner/resources/resource_libraries.h"
#include "engine/runner/resources/resource_lists.h"

namespace {

// Each hook can be unset, so callers test one before calling it. The reference is to the global
// table, so hooks installed later are seen too.
const BackgroundContentHooks& Content() {
    return g_BackgroundContentHooks;
}

template <typename Field> void Query(RValue& result, const RValue* args, Field field) {
    BackgroundInfo info;
    const int32_t index = QbGetInt32(args, 0);
    // Existence is checked before describing, so `field` never sees an unfilled description.
    if (!Background_Exists(index)) return QbSetReal(result, -1);
    Background_Describe(index, &info);
    QbSetReal(result, field(info));
}

int32_t BackgroundTexture(int32_t index) {
    const CBackground* background = Background_Data(index);
    // -1 stands for no texture, whether the background has no data, the texture hook is unset, or
    // the hook itself answers -1.
    return background != nullptr && Content().texture ? Content().texture(background) : -1;
}

void Touch(int32_t index, bool flush) {
    const int32_t texture = BackgroundTexture(index);
    // Without a texture there is nothing to flush or prefetch, and the call ends silently.
    if (texture == -1) return;
    if (flush)
        g_Graphics->Flush(texture);
    else
        g_Graphics->Prefetch(texture);
}

// Answers 0 on both paths, so only the log line shows that a background was missing.
void PrefetchOne(RValue& result, int32_t index, bool flush) {
    if (!Background_Exists(index)) {
        RB_Log("%s: Background id %d not found", flush ? "background_flush" : "background_prefetch", index);
        return QbSetReal(result, 0);
    }
    // Queued drawing goes out before the texture it may use is flushed.
    if (flush) g_Graphics->FlushBatch();
    Touch(index, flush);
    QbSetReal(result, 0);
}

void PrefetchMany(RValue& result, const RValue& list, bool flush) {
    const char* prefix = flush ? "background_flush_multi" : "background_prefetch_multi";
    RB_ForEachListedIndex(result, list, prefix, flush, [&](int32_t index) {
        if (!Background_Exists(index))
            RB_Log("%s: Background id %d not found", prefix, index);
        else
            Touch(index, flush);
        // Always goes on, so a missing background never stops the walk: a list with one valid and
        // one missing index logs the second and still answers 0.
        return true;
    });
}

// A new empty background filled by `fill`; its index is the result.
template <typename Fill> void Create(RValue& result, Fill fill) {
    // The index is answered before `fill` runs, so the script gets it even when the filling does
    // nothing, for example because a hook is unset. The background then stays empty.
    const int32_t index = Background_AddEmpty();
    QbSetReal(result, index);
    CBackground* background = Background_Data(index);
    if (background != nullptr) fill(background);
}

// Takes over the bitmap from the caller. Its final hook argument is the opposite of the removal
// flag.
void FromBitmap(RValue& result, CBitmap32* bitmap, bool remove_background, bool smooth, bool preload) {
    Create(result, [&](CBackground* background) {
        if (bitmap != nullptr && Content().set_from_bitmap)
            Content().set_from_bitmap(background, bitmap, remove_background, smooth, preload,
                                      !remove_background);
    });
    // Freed outside the callback, because Create skips the callback when the new background has no
    // data and the bitmap would then leak.
    if (bitmap != nullptr) g_Graphics->FreeBitmap(bitmap);
}

} // namespace

void F_BackgroundExists(ZR_BUILTIN_ARGS) {
    QbSetTruth(result, Background_Exists(QbGetInt32(args, 0)));
}
void F_BackgroundName(ZR_BUILTIN_ARGS) {
    QbSetText(result, Background_Name(QbGetInt32(args, 0)));
}
// The getters from here to the preload one differ only in the field they pick; flags answer 1 or
// 0, and a missing background -1.
void F_BackgroundGetWidth(ZR_BUILTIN_ARGS) {
    Query(result, args, [](const BackgroundInfo& b) { return b.width; });
}
void F_BackgroundGetHeight(ZR_BUILTIN_ARGS) {
    Query(result, args, [](const BackgroundInfo& b) { return b.height; });
}
void F_BackgroundGetTransparent(ZR_BUILTIN_ARGS) {
    Query(result, args, [](const BackgroundInfo& b) { return b.transparent ? 1 : 0; });
}
void F_BackgroundGetSmooth(ZR_BUILTIN_ARGS) {
    Query(result, args, [](const BackgroundInfo& b) { return b.smooth ? 1 : 0; });
}
void F_BackgroundGetPreload(ZR_BUILTIN_ARGS) {
    Query(result, args, [](const BackgroundInfo& b) { return b.preload ? 1 : 0; });
}

void F_BackgroundAdd(ZR_BUILTIN_ARGS) {
    const std::string name = QbGetString(args, 0);
    const bool remove_background = QbGetBool(args, 1), smooth = QbGetBool(args, 2);
    // Without an add hook the answer is -1. The last argument is fixed to true rather than taken
    // from the script.
    QbSetReal(result, Content().add ? Content().add(name, remove_background, smooth, true) : -1);
}

void F_BackgroundReplace(ZR_BUILTIN_ARGS) {
    const int32_t index = QbGetInt32(args, 0);
    const std::string name = QbGetString(args, 1);
    const bool remove_background = QbGetBool(args, 2), smooth = QbGetBool(args, 3);
    // The report does not end the call: Background_Replace still runs, and its answer becomes the
    // result.
    if (!Background_Exists(index)) RB_Report("Trying to replace non-existing background.");
    QbSetTruth(result, Background_Replace(index, name.c_str(), remove_background, smooth, true));
}

void F_BackgroundCreateColour(ZR_BUILTIN_ARGS) {
    const int32_t width = QbGetInt32(args, 0), height = QbGetInt32(args, 1);
    // The cast keeps all 32 bits, so a negative script number such as -1 becomes 0xFFFFFFFF.
    const uint32_t colour = static_cast<uint32_t>(QbGetInt32(args, 2));
    Create(result, [&](CBackground* background) {
        if (Content().fill_colour) Content().fill_colour(background, width, height, colour, true);
    });
}

// Both colours are converted as in the single-colour builtin, and `kind` goes to the hook
// unchecked.
void F_BackgroundCreateGradient(ZR_BUILTIN_ARGS) {
    const int32_t width = QbGetInt32(args, 0), height = QbGetInt32(args, 1);
    const uint32_t colour1 = static_cast<uint32_t>(QbGetInt32(args, 2));
    const uint32_t colour2 = static_cast<uint32_t>(QbGetInt32(args, 3));
    const int32_t kind = QbGetInt32(args, 4);
    Create(result, [&](CBackground* background) {
        if (Content().fill_gradient)
            Content().fill_gradient(background, width, height, colour1, colour2, kind, true);
    });
}

// The grab comes before the background is added. A null bitmap still yields a new, empty
// background and its index.
void F_BackgroundCreateFromScreen(ZR_BUILTIN_ARGS) {
    CBitmap32* bitmap = g_Graphics->GrabScreen(QbGetInt32(args, 0), QbGetInt32(args, 1), QbGetInt32(args, 2),
                                               QbGetInt32(args, 3));
    FromBitmap(result, bitmap, QbGetInt32(args, 4) > 0, QbGetInt32(args, 5) > 0, false);
}

void F_BackgroundCreateFromSurface(ZR_BUILTIN_ARGS) {
    CBitmap32* bitmap = g_Graphics->GrabSurface(QbGetInt32(args, 0), QbGetInt32(args, 1), QbGetInt32(args, 2),
                                                QbGetInt32(args, 3), QbGetInt32(args, 4));
    // Differs from the screen version in two ways: the flags are read as booleans instead of being
    // compared with zero, and preload is true.
    FromBitmap(result, bitmap, QbGetBool(args, 5), QbGetBool(args, 6), true);
}

// Sets no result; a failure shows only as the report.
void F_BackgroundAssign(ZR_BUILTIN_ARGS) {
    if (!Background_Assign(QbGetInt32(args, 0), QbGetInt32(args, 1)))
        RB_Report("Error assigning a background.");
}

void F_BackgroundDuplicate(ZR_BUILTIN_ARGS) {
    const int32_t index = QbGetInt32(args, 0);
    if (!Background_Exists(index)) {
        RB_Report("Trying to duplicate non-existing background.");
        // Returns before duplicating, so a missing source adds no background.
        return QbSetReal(result, -1);
    }
    QbSetReal(result, Background_Duplicate(index));
}

void F_BackgroundDelete(ZR_BUILTIN_ARGS) {
    const int32_t index = QbGetInt32(args, 0);
    // As with replacing, the report is followed by the call itself, which supplies the result.
    if (!Background_Exists(index)) RB_Report("Trying to delete non-existing background.");
    QbSetTruth(result, Background_Delete(index));
}

void F_BackgroundSetAlphaFromBackground(ZR_BUILTIN_ARGS) {
    CBackground* background = Background_Data(QbGetInt32(args, 0));
    const CBackground* source = Background_Data(QbGetInt32(args, 1));
    // If either background has no data or the hook is unset, nothing changes and nothing is
    // logged.
    if (background != nullptr && source != nullptr && Content().set_alpha_from)
        Content().set_alpha_from(background, source);
}

void F_BackgroundSave(ZR_BUILTIN_ARGS) {
    const int32_t index = QbGetInt32(args, 0);
    const std::string file = QbGetString(args, 1);
    // An empty file name is refused with the same report as a missing background.
    if (!Background_Exists(index) || file.empty())
        return RB_Report("Trying to save non-existing background bitmap.");
    const CBackground* background = Background_Data(index);
    // Evaluated left to right and stopped at the first failure, so the hook is called only with
    // real data and when it is set. All three failures share one log line.
    const bool saved = background != nullptr && Content().save_png && Content().save_png(background, file);
    if (!saved) RB_Log("background_save() failed - no bitmap data available");
}

void F_BackgroundPrefetch(ZR_BUILTIN_ARGS) {
    PrefetchOne(result, QbGetInt32(args, 0), false);
}
void F_BackgroundFlush(ZR_BUILTIN_ARGS) {
    PrefetchOne(result, QbGetInt32(args, 0), true);
}
// The list goes to the shared walker unopened, which checks it and sets the result.
void F_BackgroundPrefetchMulti(ZR_BUILTIN_ARGS) {
    PrefetchMany(result, args[0], false);
}
void F_BackgroundFlushMulti(ZR_BUILTIN_ARGS) {
    PrefetchMany(result, args[0], true);
}

// Like the replace builtin after it, reads no arguments and answers -1 with a console line.
void F_BackgroundAddBackground(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    RB_Log("unsupported function");
}
void F_BackgroundReplaceBackground(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    RB_Log("unsupported function");
}
