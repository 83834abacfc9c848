// Sprite builtins: queries, creation from files, the screen and surfaces,
// copying, masks, saving and texture prefetch. The sprites themselves belong
// to the sprite subsystem (g_Sprites).
#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtin_results.h"
#include "engine/core/object/instance.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/value/ref_array.h"
#include "engine/runner/builtins/resource_builtin_table.h"
#include "engine/runner/builtins/resource_builtins.h"
#include "engine/runner/resources/resource_libraries.h"
#include "engine/runner/rooms/room.h"

namespace {

// The existence test comes first and short-circuits, so the subsystem is asked to describe only
// sprites that exist. Callers may read `info` only after a true answer.
bool Describe(int32_t sprite, SpriteInfo* info) {
    return g_Sprites->Exists(sprite) && g_Sprites->Describe(sprite, info);
}

// A query of an existing sprite, -1 otherwise.
template <typename Field> void Query(RValue& result, const RValue* args, Field field) {
    // `field` picks one value out of the filled description, so the lookup and the -1 for a
    // missing sprite are written once for all the simple getters.
    SpriteInfo info;
    if (!Describe(QbGetInt32(args, 0), &info)) return QbSetReal(result, -1);
    QbSetReal(result, field(info));
}

void MarkList(InstanceList* list, int32_t sprite) {
    // A null list counts as empty.
    if (list == nullptr) return;
    for (CInstance* instance = list->head; instance != nullptr; instance = instance->next) {
        if (instance->sprite_index != sprite) continue;
        // Both marks are needed: the flag concerns the instance's own bounding box, the call below
        // its spatial data. The walk reads `next` after these marks, so marking must not unlink
        // the instance from this list.
        instance->instance_flags |= kInstanceBBoxDirty;
        instance->MarkSpatialDirty();
    }
}

// Script numbers become flags by a test for greater than zero: 1 and 2 switch an option on, 0 and
// -1 leave it off. The two plain bool parameters are fixed by the calling builtin rather than
// given by the script.
SpriteLoadOptions LoadOptions(bool precise, int32_t remove_background, int32_t smooth, bool preload,
                              int32_t xorigin, int32_t yorigin) {
    return SpriteLoadOptions{precise, remove_background > 0, smooth > 0, preload, xorigin, yorigin};
}

// The checks of sprite_assign and sprite_merge, in their order; false after a
// report.
bool CopyAllowed(const char* builtin, const char* missing_text, int32_t destination, int32_t source) {
    SpriteInfo to, from;
    // Either sprite missing gives the same message, so the text does not say which one it was.
    if (!Describe(destination, &to) || !Describe(source, &from)) {
        RB_Report(missing_text);
        return false;
    }
    const char* problem = nullptr;
    // The first match wins, and vector tests come before skeleton tests. With a skeleton
    // destination and a vector source, the first test fails and the second matches, so the message
    // names the vector source. With two vector sprites it names the destination.
    if (to.kind == kSpriteKindVector)
        problem = "not supported for vector sprites - destination sprite is a vector sprite";
    else if (from.kind == kSpriteKindVector)
        problem = "not supported for vector sprites - source sprite is a vector sprite";
    else if (to.kind == kSpriteKindSkeleton)
        problem = "not supported for skeleton based sprites - destination sprite is a skeleton sprite";
    else if (from.kind == kSpriteKindSkeleton)
        problem = "not supported for skeleton based sprites - source sprite is a skeleton sprite";
    if (problem == nullptr) return true;
    // The joined text is a temporary string that lives until the end of this statement, so the
    // pointer is valid for the whole call.
    RB_Report((std::string(builtin) + ": " + problem).c_str());
    return false;
}

// Takes over the bitmap: the caller must not use or free it afterwards. A null bitmap, from a grab
// that gave nothing, leaves the sprite as it was.
void CreateFromBitmap(int32_t sprite, CBitmap32* bitmap, int32_t remove_background, int32_t smooth,
                      bool preload, int32_t xorigin, int32_t yorigin) {
    if (bitmap == nullptr) return;
    // The final argument is the opposite of the removal flag: with remove_background 1 the options
    // carry true and the last argument is false; with 0 or less they are false and true.
    g_Sprites->CreateFromBitmap(sprite, bitmap,
                                LoadOptions(true, remove_background, smooth, preload, xorigin, yorigin),
                                !(remove_background > 0));
    // Freed only after the sprite subsystem has been given the bitmap, and on this one path, so it
    // is released exactly once.
    g_Graphics->FreeBitmap(bitmap);
}

// Adds to a sprite that already exists, under the same ownership rule as CreateFromBitmap: a null
// bitmap does nothing, any other is freed here.
void AddFrame(int32_t sprite, CBitmap32* bitmap, int32_t remove_background, int32_t smooth) {
    if (bitmap == nullptr) return;
    g_Sprites->AddFrameFromBitmap(sprite, bitmap, remove_background > 0, smooth > 0,
                                  !(remove_background > 0));
    g_Graphics->FreeBitmap(bitmap);
}

// The one place where the flag chooses between the two texture operations; the frame and atlas
// walks below both end here.
void Touch(int32_t texture, bool flush) {
    if (flush)
        g_Graphics->Flush(texture);
    else
        g_Graphics->Prefetch(texture);
}

// The textures of a skeleton sprite's atlas pages; `prefix` names the
// builtin in the messages.
void TouchAtlas(int32_t sprite, const SpriteInfo& info, bool flush, const char* prefix) {
    // Works only through textures and log lines. The builtin's result is left to the caller, so
    // nothing here tells it whether a page was skipped.
    if (!info.has_skeleton) {
        RB_Log("%s: spine sprite does not have skeleton (sprite id %d)", prefix, sprite);
        return;
    }
    for (int32_t texture : g_Sprites->AtlasTextures(sprite)) {
        // An atlas page with texture -1 is logged and passed over, and the remaining pages are
        // still handled.
        if (texture == -1) {
            RB_Log("%s: spine sprite atlas texture not valid (sprite id %d)", prefix, sprite);
            continue;
        }
        Touch(texture, flush);
    }
}

// Unlike the atlas walk, this hands on each listed texture without testing for -1.
void TouchFrames(int32_t sprite, bool flush) {
    for (int32_t texture : g_Sprites->FrameTextures(sprite))
        Touch(texture, flush);
}

void PrefetchOne(RValue& result, int32_t sprite, bool flush) {
    const char* prefix = flush ? "sprite_flush" : "sprite_prefetch";
    // The starting answer is -1, and the paths that answer 0 overwrite it. A vector sprite returns
    // with -1 still in place; a missing sprite and a finished frame walk both answer 0, so a
    // script cannot tell those two apart by the result.
    QbSetReal(result, -1);
    SpriteInfo info;
    if (!Describe(sprite, &info)) {
        RB_Log("%s: Sprite id %d not found", prefix, sprite);
        return QbSetReal(result, 0);
    }
    // Drawing that is still queued goes out before any texture is flushed, since it may use one of
    // them. Prefetching needs no such step.
    if (flush) g_Graphics->FlushBatch();
    if (info.kind == kSpriteKindVector) {
        RB_Log("%s: not supported for vector sprites (sprite id %d)", prefix, sprite);
        return;
    }
    // TouchAtlas does not write the result, so returning here leaves the -1 set at the top.
    if (info.kind == kSpriteKindSkeleton) return TouchAtlas(sprite, info, flush, prefix);
    TouchFrames(sprite, flush);
    QbSetReal(result, 0);
}

void PrefetchMany(RValue& result, const RValue& list, bool flush) {
    const char* prefix = flush ? "sprite_flush_multi" : "sprite_prefetch_multi";
    // The shared walker checks the array, flushes the batch once before the first sprite and sets
    // the result; the callback only says whether to go on. With a bitmap sprite, a missing id and
    // another bitmap sprite, both bitmaps are handled and the answer is 0. With a vector sprite in
    // the middle, the walk stops there, the third entry is not reached and the answer is -1.
    RB_ForEachListedIndex(result, list, prefix, flush, [&](int32_t sprite) {
        SpriteInfo info;
        if (!Describe(sprite, &info)) {
            RB_Log("%s: Sprite id %d not found", prefix, sprite);
            // A missing sprite does not spoil the list: true moves on to the next entry.
            return true;
        }
        if (info.kind == kSpriteKindVector) {
            RB_Log("%s: not supported for vector sprites (sprite id %d)", prefix, sprite);
            return false;
        }
        if (info.kind == kSpriteKindSkeleton) {
            TouchAtlas(sprite, info, flush, prefix);
            return false;
        }
        TouchFrames(sprite, flush);
        return true;
    });
}

// The common answer of the builtins that have no operation behind them: -1 and a console line,
// with no error report.
void Unsupported(RValue& result) {
    QbSetReal(result, -1);
    RB_Log("unsupported function");
}

} // namespace

// To be called after a change to a sprite's origin, box or precision, so that instances showing it
// do not keep bounds worked out from the old values.
void Sprite_MarkInstancesDirty(int32_t sprite) {
    // Without a running room there are no room lists to walk.
    if (g_RunRoom == nullptr) return;
    MarkList(Room_ActiveList(), sprite);
    // Deactivated instances are marked as well; otherwise they could come back with a box from
    // before the change.
    MarkList(Room_DeactivatedList(), sprite);
}

// ---- Queries ----------------------------------------------------------------------------

void F_SpriteExists(ZR_BUILTIN_ARGS) {
    QbSetTruth(result, g_Sprites->Exists(QbGetInt32(args, 0)));
}
void F_SpriteName(ZR_BUILTIN_ARGS) {
    QbSetText(result, g_Sprites->Name(QbGetInt32(args, 0)));
}

// Defines one builtin per use: SPRITE_QUERY(GetWidth, s.width) becomes F_SpriteGetWidth, which
// answers the width, or -1 through Query. The expression must use the name `s`, and the cast to
// double gives integers and flags one return type.
#define SPRITE_QUERY(Name, expression)                                                                       \
    void F_Sprite##Name(ZR_BUILTIN_ARGS) {                                                                   \
        Query(result, args, [](const SpriteInfo& s) { return double(expression); });                         \
    }

// Flags in this list are written as 1 or 0, so those getters have three answers: 1, 0, or -1 for a
// missing sprite.
SPRITE_QUERY(GetNumber, s.frames)
SPRITE_QUERY(GetWidth, s.width)
SPRITE_QUERY(GetHeight, s.height)
SPRITE_QUERY(GetXOffset, s.xorigin)
SPRITE_QUERY(GetYOffset, s.yorigin)
SPRITE_QUERY(GetBboxMode, s.bbox_mode)
SPRITE_QUERY(GetBboxLeft, s.bbox_left)
SPRITE_QUERY(GetBboxRight, s.bbox_right)
SPRITE_QUERY(GetBboxTop, s.bbox_top)
SPRITE_QUERY(GetBboxBottom, s.bbox_bottom)
SPRITE_QUERY(GetTransparent, s.transparent ? 1 : 0)
SPRITE_QUERY(GetSmooth, s.smooth ? 1 : 0)
SPRITE_QUERY(GetPreload, s.preload ? 1 : 0)
SPRITE_QUERY(GetPrecise, s.precise ? 1 : 0)

void F_SpriteGetSpeed(ZR_BUILTIN_ARGS) {
    // Looks the sprite up itself instead of using Query because a missing sprite is also logged
    // here.
    const int32_t sprite = QbGetInt32(args, 0);
    SpriteInfo info;
    if (!Describe(sprite, &info)) {
        RB_Log("Sprite id %d not found", sprite);
        return QbSetReal(result, -1);
    }
    QbSetReal(result, info.speed);
}
// Follows the speed getter, including the log line and the -1 for a missing sprite.
void F_SpriteGetSpeedType(ZR_BUILTIN_ARGS) {
    const int32_t sprite = QbGetInt32(args, 0);
    SpriteInfo info;
    if (!Describe(sprite, &info)) {
        RB_Log("Sprite id %d not found", sprite);
        return QbSetReal(result, -1);
    }
    QbSetReal(result, info.speed_type);
}
// Sets no result. A missing sprite is logged and nothing changes.
void F_SpriteSetSpeed(ZR_BUILTIN_ARGS) {
    const int32_t sprite = QbGetInt32(args, 0);
    if (!g_Sprites->Exists(sprite)) return RB_Log("Sprite id %d not found", sprite);
    g_Sprites->SetSpeed(sprite, QbGetFloat(args, 1), QbGetInt32(args, 2));
}

// This builtin and the two cache-size ones after it answer a fixed 0 and do not read their
// arguments.
void F_SpriteGetTpe(ZR_BUILTIN_ARGS) {
    QbSetReal(result, 0);
}
void F_SpriteSetCacheSize(ZR_BUILTIN_ARGS) {
    QbSetReal(result, 0);
}
void F_SpriteSetCacheSizeExt(ZR_BUILTIN_ARGS) {
    QbSetReal(result, 0);
}

// ---- Origin, box and masks ------------------------------------------------------------------

void F_SpriteSetOffset(ZR_BUILTIN_ARGS) {
    const int32_t sprite = QbGetInt32(args, 0);
    // A missing sprite is ignored without a message, as in the two box setters below.
    if (!g_Sprites->Exists(sprite)) return;
    g_Sprites->SetOffset(sprite, QbGetInt32(args, 1), QbGetInt32(args, 2));
    // Marking comes after the change, so a box worked out from now on uses the new origin.
    Sprite_MarkInstancesDirty(sprite);
}
// The box mode affects the bounds of every instance using the sprite, hence the marking at the
// end.
void F_SpriteSetBboxMode(ZR_BUILTIN_ARGS) {
    const int32_t sprite = QbGetInt32(args, 0);
    if (!g_Sprites->Exists(sprite)) return;
    g_Sprites->SetBboxMode(sprite, QbGetInt32(args, 1));
    Sprite_MarkInstancesDirty(sprite);
}
// Arguments 1 to 4 are passed on in script order, with no check here on how they relate to each
// other.
void F_SpriteSetBbox(ZR_BUILTIN_ARGS) {
    const int32_t sprite = QbGetInt32(args, 0);
    if (!g_Sprites->Exists(sprite)) return;
    g_Sprites->SetBbox(sprite, QbGetInt32(args, 1), QbGetInt32(args, 2), QbGetInt32(args, 3),
                       QbGetInt32(args, 4));
    Sprite_MarkInstancesDirty(sprite);
}

void F_SpriteSetPrecise(ZR_BUILTIN_ARGS) {
    const int32_t sprite = QbGetInt32(args, 0);
    const bool precise = QbGetInt32(args, 1) > 0;
    SpriteInfo info;
    if (!Describe(sprite, &info)) return;
    // Precise collision on a vector sprite needs its collision masks. Switching precision off
    // needs none, so a vector sprite without masks passes when the argument is 0 and is refused
    // when it is 1.
    if (precise && info.kind == kSpriteKindVector && !info.has_collision_masks) {
        return RB_Report("sprite_set_precise: can't set precise collision on vector sprite with no collision "
                         "masks generated");
    }
    g_Sprites->SetPrecise(sprite, precise);
    Sprite_MarkInstancesDirty(sprite);
}

void F_SpriteCollisionMask(ZR_BUILTIN_ARGS) {
    const int32_t sprite = QbGetInt32(args, 0);
    SpriteInfo info;
    // A sprite without frames has nothing to build masks from, so it is skipped silently like a
    // missing one.
    if (!Describe(sprite, &info) || info.frames < 1) return;
    if (info.kind == kSpriteKindVector)
        return RB_Report("sprite_collision_mask: not supported for vector sprites");
    // Moves the argument into the top byte of a 32-bit value: 1 becomes 0x01000000 and 255 becomes
    // 0xFF000000. Higher bits are lost, so 256 becomes 0. The cast comes before the shift so that
    // values from 128 up do not run into the sign bit.
    const uint32_t tolerance = static_cast<uint32_t>(QbGetInt32(args, 8)) << 24;
    g_Sprites->RebuildMasks(sprite, QbGetInt32(args, 1) > 0, QbGetInt32(args, 2), QbGetInt32(args, 3),
                            QbGetInt32(args, 4), QbGetInt32(args, 5), QbGetInt32(args, 6),
                            QbGetInt32(args, 7), tolerance);
}

// ---- Creation ---------------------------------------------------------------------------------

void F_SpriteAdd(ZR_BUILTIN_ARGS) {
    const std::string file = QbGetString(args, 0);
    // Precise and preload are both fixed to false here, whereas the replace builtin below fixes
    // both to true.
    const SpriteLoadOptions options = LoadOptions(false, QbGetInt32(args, 2), QbGetInt32(args, 3), false,
                                                  QbGetInt32(args, 4), QbGetInt32(args, 5));
    QbSetReal(result, g_Sprites->Add(file, QbGetInt32(args, 1), options));
}

void F_SpriteReplace(ZR_BUILTIN_ARGS) {
    // Argument 0 is the sprite, so the file and the options sit one place later than in the add
    // builtin.
    const int32_t sprite = QbGetInt32(args, 0);
    const std::string file = QbGetString(args, 1);
    // A missing sprite answers -1, which differs from the truth value given for a replacement that
    // was tried.
    if (!g_Sprites->Exists(sprite)) return QbSetReal(result, -1);
    const SpriteLoadOptions options = LoadOptions(true, QbGetInt32(args, 3), QbGetInt32(args, 4), true,
                                                  QbGetInt32(args, 5), QbGetInt32(args, 6));
    QbSetTruth(result, g_Sprites->Replace(sprite, file, QbGetInt32(args, 2), options));
}

void F_SpriteCreateFromScreen(ZR_BUILTIN_ARGS) {
    // The sprite is added before the screen is grabbed, and its index is the answer whatever the
    // grab gives. If the grab returns null, the script holds the index of a sprite that stays
    // empty.
    const int32_t sprite = g_Sprites->AddEmpty();
    QbSetReal(result, sprite);
    CBitmap32* bitmap = g_Graphics->GrabScreen(QbGetInt32(args, 0), QbGetInt32(args, 1), QbGetInt32(args, 2),
                                               QbGetInt32(args, 3));
    CreateFromBitmap(sprite, bitmap, QbGetInt32(args, 4), QbGetInt32(args, 5), true, QbGetInt32(args, 6),
                     QbGetInt32(args, 7));
}

// Works like the screen version, but argument 0 names the surface, which moves the others up by
// one: the area is in 1 to 4, the flags in 5 and 6, the origin in 7 and 8. Preload is false here
// and true for the screen.
void F_SpriteCreateFromSurface(ZR_BUILTIN_ARGS) {
    const int32_t sprite = g_Sprites->AddEmpty();
    QbSetReal(result, sprite);
    CBitmap32* bitmap = g_Graphics->GrabSurface(QbGetInt32(args, 0), QbGetInt32(args, 1), QbGetInt32(args, 2),
                                                QbGetInt32(args, 3), QbGetInt32(args, 4));
    CreateFromBitmap(sprite, bitmap, QbGetInt32(args, 5), QbGetInt32(args, 6), false, QbGetInt32(args, 7),
                     QbGetInt32(args, 8));
}

// Sets no result; a missing sprite is ignored silently and a vector sprite is reported.
void F_SpriteAddFromScreen(ZR_BUILTIN_ARGS) {
    const int32_t sprite = QbGetInt32(args, 0);
    SpriteInfo info;
    if (!Describe(sprite, &info)) return;
    if (info.kind == kSpriteKindVector)
        return RB_Report("sprite_add_from_screen: not supported with vector sprites");
    // The grab happens only after the checks have passed, so a refused call leaves no bitmap to
    // free. AddFrame frees the one made here.
    AddFrame(sprite,
             g_Graphics->GrabScreen(QbGetInt32(args, 1), QbGetInt32(args, 2), QbGetInt32(args, 3),
                                    QbGetInt32(args, 4)),
             QbGetInt32(args, 5), QbGetInt32(args, 6));
}

void F_SpriteAddFromSurface(ZR_BUILTIN_ARGS) {
    const int32_t sprite = QbGetInt32(args, 0);
    SpriteInfo info;
    if (!Describe(sprite, &info)) return;
    if (info.kind == kSpriteKindVector)
        return RB_Report("sprite_add_from_surface: not supported with vector sprites");
    // The surface version has this extra condition: the sprite must have frames of its own. The
    // screen version does not ask for it.
    if (!info.has_own_frames)
        return RB_Report("sprite_add_from_surface() requires the destination sprite to have been duplicated");
    AddFrame(sprite,
             g_Graphics->GrabSurface(QbGetInt32(args, 1), QbGetInt32(args, 2), QbGetInt32(args, 3),
                                     QbGetInt32(args, 4), QbGetInt32(args, 5)),
             QbGetInt32(args, 6), QbGetInt32(args, 7));
}

// ---- Copies and deletion ------------------------------------------------------------------------

void F_SpriteAssign(ZR_BUILTIN_ARGS) {
    const int32_t destination = QbGetInt32(args, 0), source = QbGetInt32(args, 1);
    if (!CopyAllowed("sprite_assign", "Cannot assign to or from non-existing sprite", destination, source))
        return;
    // CopyAllowed has already reported its own refusals, so this message covers only a copy that
    // was allowed and then failed.
    if (!g_Sprites->Assign(destination, source)) RB_Report("Error assigning a sprite.");
}

// The same gate as for assigning, with its own texts. Whatever Merge returns is not passed on to
// the script.
void F_SpriteMerge(ZR_BUILTIN_ARGS) {
    const int32_t destination = QbGetInt32(args, 0), source = QbGetInt32(args, 1);
    if (!CopyAllowed("sprite_merge", "Cannot merge to or from non-existing sprite", destination, source))
        return;
    g_Sprites->Merge(destination, source);
}

void F_SpriteDuplicate(ZR_BUILTIN_ARGS) {
    const int32_t sprite = QbGetInt32(args, 0);
    // Set before the checks, so a missing, vector or skeleton sprite answers -1 and only a
    // duplicate that was attempted replaces it.
    QbSetReal(result, -1);
    SpriteInfo info;
    if (!Describe(sprite, &info)) return;
    if (info.kind == kSpriteKindVector)
        return RB_Report("sprite_duplicate: not supported for vector sprites");
    if (info.kind == kSpriteKindSkeleton)
        return RB_Report("sprite_duplicate: not supported for skeleton based sprites");
    QbSetReal(result, g_Sprites->Duplicate(sprite));
}

// Three answers are possible: -1 for a missing sprite, otherwise true or false from the deletion.
void F_SpriteDelete(ZR_BUILTIN_ARGS) {
    const int32_t sprite = QbGetInt32(args, 0);
    if (!g_Sprites->Exists(sprite)) return QbSetReal(result, -1);
    QbSetTruth(result, g_Sprites->Delete(sprite));
}

void F_SpriteSetAlphaFromSprite(ZR_BUILTIN_ARGS) {
    const int32_t sprite = QbGetInt32(args, 0), source = QbGetInt32(args, 1);
    SpriteInfo to, from;
    // Missing sprites are ignored without a report, unlike in the assign and merge builtins.
    if (!Describe(sprite, &to) || !Describe(source, &from)) return;
    // Only vector sprites are refused, and the sprite to change is tested first, so it is the one
    // named when both are vectors.
    if (to.kind == kSpriteKindVector)
        return RB_Report(
            "sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to change is a "
            "vector sprite");
    if (from.kind == kSpriteKindVector)
        return RB_Report("sprite_set_alpha_from_sprite: not supported with vector sprites - sprite to derive "
                         "transparency from is a vector sprite");
    g_Sprites->SetAlphaFromSprite(sprite, source);
}

// ---- Saving --------------------------------------------------------------------------------------

void F_SpriteSave(ZR_BUILTIN_ARGS) {
    const int32_t sprite = QbGetInt32(args, 0), frame = QbGetInt32(args, 1);
    const std::string file = QbGetString(args, 2);
    SpriteInfo info;
    if (!Describe(sprite, &info)) return;
    // A vector sprite raises an error report with the call stack, while a failed save below gives
    // only a console line. Neither sets a result.
    if (info.kind == kSpriteKindVector) return RB_Report("sprite_save: not supported for vector sprites");
    if (!g_Sprites->SaveFrame(sprite, frame, file)) RB_Log("sprite_save() failed - no bitmap data available");
}

// Saves the sprite as one strip, so it takes no frame argument; checks and messages follow the
// single-frame builtin.
void F_SpriteSaveStrip(ZR_BUILTIN_ARGS) {
    const int32_t sprite = QbGetInt32(args, 0);
    const std::string file = QbGetString(args, 1);
    SpriteInfo info;
    if (!Describe(sprite, &info)) return;
    if (info.kind == kSpriteKindVector)
        return RB_Report("sprite_save_strip: not supported for vector sprites");
    if (!g_Sprites->SaveStrip(sprite, file)) RB_Log("sprite_save_strip() failed - Missing bitmap data");
}

// ---- Textures ------------------------------------------------------------------------------------

void F_SpritePrefetch(ZR_BUILTIN_ARGS) {
    // The flag alone separates this from the flush builtin; it also picks the name used in the log
    // lines.
    PrefetchOne(result, QbGetInt32(args, 0), false);
}
void F_SpriteFlush(ZR_BUILTIN_ARGS) {
    PrefetchOne(result, QbGetInt32(args, 0), true);
}
// The argument is passed on as a whole value because the walker must check for itself that it is
// an array.
void F_SpritePrefetchMulti(ZR_BUILTIN_ARGS) {
    PrefetchMany(result, args[0], false);
}
void F_SpriteFlushMulti(ZR_BUILTIN_ARGS) {
    PrefetchMany(result, args[0], true);
}

// This and the next builtin exist for scripts that still call them; the arguments are not read.
void F_SpriteAddSprite(ZR_BUILTIN_ARGS) {
    Unsupported(result);
}
void F_SpriteReplaceSprite(ZR_BUILTIN_ARGS) {
    Unsupported(result);
}
