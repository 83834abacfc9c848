// Bindings of the skeleton builtins: each reads its arguments, finds the
// skeleton it works on (self's skeleton instance, or a skeleton sprite) and
// calls one operation of it. Without one, each gives its default result.
#include "engine/sprites/builtins/skeleton_builtins.h"

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtin_results.h"
#include "engine/core/object/instance.h"
#include "engine/core/system/console.h"
#include "engine/core/system/error_report.h"
#include "engine/core/value/value_array.h"
#include "engine/ds/ds_handles.h"
#include "engine/ds/ds_list.h"
#include "engine/runner/resources/resource_libraries.h"
#include "engine/sprites/skeleton/skeleton_sprite.h"
#include "engine/sprites/sprite/sprite.h"
#include "engine/sprites/sprite/sprite_table.h"

namespace {

// White with the top byte set too, unlike the 24-bit kGraphicWhite; it is the colour for
// attachments made without a colour argument.
constexpr uint32_t kWhiteWord = 0xFFFFFFFFu;

// A new one-row array as the result.
RValue* NewArray(RValue& result) {
    // The old value is released first, while its kind still says what it holds. The value is then
    // made an array with a null pointer before Array_Create receives it, so no stale pointer is
    // visible during creation.
    RValue_Free(&result);
    result.kind = VALUE_ARRAY;
    result.flags = 0;
    result.arr = nullptr;
    result.arr = Array_Create(&result);
    return &result;
}
void SetNumberArray(RValue& result, std::initializer_list<double> numbers) {
    // The index advances inside the loop's condition, so an element that cannot be had leaves its
    // own place unset and the later numbers keep their positions.
    NewArray(result);
    int32_t i = 0;
    for (double n : numbers)
        if (RValue* e = Array_GetWritableElement(&result, i++)) RValue_SetReal(e, n);
}

// Self's skeleton instance; none when self is not an instance (the global
// object of room creation code, a struct of a with block).
CSkeletonInstance* Skeleton(CInstance* self) {
    // Null covers two cases alike: self is no instance, or the instance has no skeleton. After a
    // non-null result callers may therefore use self's instance fields, such as image_index,
    // without testing again.
    CInstance* instance = Instance_From(self);
    return instance != nullptr ? instance->GetSkeletonInstance() : nullptr;
}

// Gives null both for an index without a sprite and for a sprite of another kind. The sprite's
// skeleton pointer is not tested here, so callers that dereference it check it themselves.
CSprite* SkeletonSprite(int32_t index) {
    CSprite* s = Sprite_Data(index);
    return s != nullptr && s->kind == kSpriteKindSkeleton ? s : nullptr;
}

// The list check: reports a missing list (non-fatal) and gives false.
bool ListExists(int32_t list) {
    // Only existence is tested and the pointer is dropped; callers go on passing the list's id,
    // and whoever fills the list looks it up again.
    return GetDsList(list) != nullptr;
}

} // namespace

// ---- Animations ----

void F_SkeletonAnimationSet(ZR_BUILTIN_ARGS) {
    // Without a skeleton the result is 0 here, while the form with a track gives -1.
    CSkeletonInstance* si = Skeleton(self);
    if (si == nullptr) return QbSetReal(result, 0);
    si->SetAnimation(QbGetString(args, 0));
    // The instance's image index and the skeleton's own frame are separate state, so both are
    // rewound after the change of animation. Resetting just one would leave the two at different
    // positions.
    self->image_index = 0;
    si->SetFrame(0, 0);
    QbSetReal(result, 1);
}

void F_SkeletonAnimationSetExt(ZR_BUILTIN_ARGS) {
    CSkeletonInstance* si = Skeleton(self);
    if (si == nullptr) return QbSetReal(result, -1);
    const int32_t track = QbGetInt32(args, 1);
    si->SetAnimationExt(QbGetString(args, 0), track);
    // Only track 0 is tied to the instance's image index. Setting an animation on track 2 while
    // image_index is 7 leaves it at 7, so the base animation goes on undisturbed.
    if (track == 0) {
        self->image_index = 0;
        si->SetFrame(0, 0);
    }
    QbSetReal(result, 1);
}

// Both names: the track is read only when one argument is given.
void F_SkeletonAnimationGet(ZR_BUILTIN_ARGS) {
    CSkeletonInstance* si = Skeleton(self);
    // An empty text stands for no skeleton, so the result is a string in either case.
    if (si == nullptr) return QbSetText(result, "");
    QbSetText(result, si->GetAnimationName(argc == 1 ? QbGetInt32(args, 0) : 0));
}

void F_SkeletonAnimationMix(ZR_BUILTIN_ARGS) {
    CSkeletonInstance* si = Skeleton(self);
    if (si == nullptr) return QbSetReal(result, -1);
    // Both names are fetched within one call, so this relies on the text of argument 0 still being
    // valid after argument 1 has been read.
    si->SetMix(QbGetString(args, 0), QbGetString(args, 1), QbGetFloat(args, 2));
    QbSetReal(result, 1);
}

void F_SkeletonAnimationGetDuration(ZR_BUILTIN_ARGS) {
    CSkeletonInstance* si = Skeleton(self);
    // The 0 for a missing skeleton is a plain number like a real duration, so a script that
    // divides by the result has to test for it.
    QbSetReal(result, si != nullptr ? si->GetAnimationDuration(QbGetString(args, 0)) : 0);
}

void F_SkeletonAnimationGetFrames(ZR_BUILTIN_ARGS) {
    CSkeletonInstance* si = Skeleton(self);
    // Counts frames of the animation named by the argument, which need not be the one now playing.
    QbSetReal(result, si != nullptr ? si->GetAnimationFrameCount(QbGetString(args, 0)) : 0);
}

void F_SkeletonAnimationClear(ZR_BUILTIN_ARGS) {
    // The track argument is read only when there is a skeleton, and the result is 0 with or
    // without one.
    if (CSkeletonInstance* si = Skeleton(self)) si->ClearTrack(QbGetInt32(args, 0));
    QbSetReal(result, 0);
}

void F_SkeletonAnimationGetFrame(ZR_BUILTIN_ARGS) {
    CSkeletonInstance* si = Skeleton(self);
    // Frame 0 is a valid position, so a missing skeleton is told apart by -1.
    QbSetReal(result, si != nullptr ? si->GetFrame(QbGetInt32(args, 0)) : -1);
}

void F_SkeletonAnimationSetFrame(ZR_BUILTIN_ARGS) {
    // Moves the given track alone and leaves the instance's image_index as it is, unlike the
    // animation setters, which reset both.
    if (CSkeletonInstance* si = Skeleton(self)) si->SetFrame(QbGetInt32(args, 0), QbGetFloat(args, 1));
    QbSetReal(result, 0);
}

// ---- Skins and attachments ----

void F_SkeletonSkinSet(ZR_BUILTIN_ARGS) {
    CSkeletonInstance* si = Skeleton(self);
    if (si == nullptr) return QbSetReal(result, -1);
    // The 1 that follows says only that a skeleton was there to receive the call; it does not tell
    // whether the skin name was known.
    si->SetSkin(QbGetString(args, 0));
    QbSetReal(result, 1);
}

void F_SkeletonSkinGet(ZR_BUILTIN_ARGS) {
    CSkeletonInstance* si = Skeleton(self);
    // No skeleton gives an empty text, not a number, so the result's type does not depend on the
    // instance.
    QbSetText(result, si != nullptr ? si->GetSkinName() : std::string());
}

void F_SkeletonAttachmentGet(ZR_BUILTIN_ARGS) {
    CSkeletonInstance* si = Skeleton(self);
    // The argument is the slot's name; the result names the attachment now in it.
    QbSetText(result, si != nullptr ? si->GetAttachmentName(QbGetString(args, 0)) : std::string());
}

// A text names an attachment; a number names a sprite, whose frame 0 becomes
// an attachment named after it (once); a number naming no sprite empties the
// slot.
void F_SkeletonAttachmentSet(ZR_BUILTIN_ARGS) {
    CSkeletonInstance* si = Skeleton(self);
    if (si == nullptr) return QbSetReal(result, -1);
    // Held as a copy because the slot name is used after further arguments have been read and, for
    // a sprite, across up to three calls.
    const std::string slot = QbGetString(args, 0);
    // The kind of the value decides, not its content: the text "12" is looked up as an attachment
    // name, while the number 12 is taken as a sprite index.
    if (args[1].Kind() == VALUE_STRING) {
        si->SetAttachment(slot.c_str(), QbGetString(args, 1), false);
        return QbSetReal(result, 1);
    }
    CSprite* sprite = Sprite_Data(QbGetInt32(args, 1));
    if (sprite == nullptr) {
        // A null name is what clears the slot. This counts as success, so the result is 1 as for a
        // real attachment.
        si->SetAttachment(slot.c_str(), nullptr, false);
        return QbSetReal(result, 1);
    }
    // An unnamed sprite falls back to an empty name, which keeps a null from reaching the lookup
    // below and from being taken there as a name.
    const char* name = sprite->name != nullptr ? sprite->name : "";
    // The lookup by slot and name keeps repeated calls from creating the attachment again. The
    // origin is therefore read only at creation: if the sprite's origin changes later, an
    // attachment found here keeps the earlier one.
    if (si->FindAttachment(slot.c_str(), name) == nullptr)
        si->CreateAttachmentFromSprite(name, sprite, 0, float(sprite->origin_x), float(sprite->origin_y), 1,
                                       1, 0, kWhiteWord, 1);
    si->SetAttachment(slot.c_str(), name, false);
    QbSetReal(result, 1);
}

namespace {

// Shared body of both create builtins; they differ only in where colour and alpha come from.
// Arguments are read in a fixed layout: 0 name, 1 sprite, 2 frame, 3 to 7 the placement values.
// Each refusal gives -1 and creates nothing.
void CreateAttachment(RValue& result, CInstance* self, RValue* args, uint32_t colour, float alpha) {
    CSkeletonInstance* si = Skeleton(self);
    if (si == nullptr) return QbSetReal(result, -1);
    CSprite* sprite = Sprite_Data(QbGetInt32(args, 1));
    const int32_t frame = QbGetInt32(args, 2);
    // A negative frame is refused here; it does not stand for the caller's image index as it does
    // in the sprite drawing builtins.
    if (sprite == nullptr || frame < 0) return QbSetReal(result, -1);
    // This refusal, unlike the one above, also writes a line to the output console, since the
    // sprite exists but is of the wrong kind.
    if (sprite->kind != kSpriteKindBitmap) {
        g_OutputConsole->Output(
            "ERROR: Sprite '%s' is not valid for use as an attachment (must be a bitmap)\n",
            sprite->name != nullptr ? sprite->name : "");
        return QbSetReal(result, -1);
    }
    const std::string name = QbGetString(args, 0);
    si->CreateAttachmentFromSprite(name.c_str(), sprite, frame, QbGetFloat(args, 3), QbGetFloat(args, 4),
                                   QbGetFloat(args, 5), QbGetFloat(args, 6), QbGetFloat(args, 7), colour,
                                   alpha);
    QbSetReal(result, 1);
}

} // namespace

void F_SkeletonAttachmentCreate(ZR_BUILTIN_ARGS) {
    // The short form has no colour arguments: plain white at alpha 1 leaves the sprite's own
    // colours unchanged.
    CreateAttachment(result, self, args, kWhiteWord, 1);
}

void F_SkeletonAttachmentCreateColour(ZR_BUILTIN_ARGS) {
    // Colour and alpha follow the shared layout as arguments 8 and 9, and are read before the
    // skeleton and the sprite are checked.
    CreateAttachment(result, self, args, QbGetColour(args, 8), QbGetFloat(args, 9));
}

void F_SkeletonCollisionDrawSet(ZR_BUILTIN_ARGS) {
    CSkeletonInstance* si = Skeleton(self);
    if (si == nullptr) return QbSetReal(result, -1);
    // Nothing is drawn here; the flag is kept on the skeleton instance and stays as set until the
    // next call changes it.
    si->draw_collision = QbGetBool(args, 0);
    QbSetReal(result, 1);
}

// ---- Bones ----

void F_SkeletonBoneDataGet(ZR_BUILTIN_ARGS) {
    CSkeletonInstance* si = Skeleton(self);
    // Three results: -1 without a skeleton, 0 when the skeleton refuses the call, 1 when it
    // succeeds. Both -1 and 1 count as true in a plain C++ test, so compare with 1. The other bone
    // builtins use the same scheme. Argument 1 is a map id, handed on unchecked to receive the
    // values.
    QbSetReal(result, si == nullptr                                                ? -1
                      : si->GetBoneData(QbGetString(args, 0), QbGetInt32(args, 1)) ? 1
                                                                                   : 0);
}

void F_SkeletonBoneDataSet(ZR_BUILTIN_ARGS) {
    CSkeletonInstance* si = Skeleton(self);
    // The same bone name and id as in the getter, but the values now travel from the id's
    // container to the bone.
    QbSetReal(result, si == nullptr                                                ? -1
                      : si->SetBoneData(QbGetString(args, 0), QbGetInt32(args, 1)) ? 1
                                                                                   : 0);
}

void F_SkeletonBoneStateGet(ZR_BUILTIN_ARGS) {
    CSkeletonInstance* si = Skeleton(self);
    // Reads the bone's state, kept apart from the data reached by the functions above; result
    // codes are the same.
    QbSetReal(result, si == nullptr                                                 ? -1
                      : si->GetBoneState(QbGetString(args, 0), QbGetInt32(args, 1)) ? 1
                                                                                    : 0);
}

void F_SkeletonBoneStateSet(ZR_BUILTIN_ARGS) {
    CSkeletonInstance* si = Skeleton(self);
    // As with the other setter, a result of 0 comes from the skeleton's own refusal, not from a
    // check made here.
    QbSetReal(result, si == nullptr                                                 ? -1
                      : si->SetBoneState(QbGetString(args, 0), QbGetInt32(args, 1)) ? 1
                                                                                    : 0);
}

// ---- Slots ----

void F_SkeletonSlotColourGet(ZR_BUILTIN_ARGS) {
    CSkeletonInstance* si = Skeleton(self);
    // Passing through uint32_t keeps a colour with its top bit set positive: 0xFFFFFFFF becomes
    // 4294967295 and not -1, which is reserved for a missing skeleton.
    QbSetReal(result, si != nullptr ? double(uint32_t(si->GetSlotColour(QbGetString(args, 0)))) : -1);
}

void F_SkeletonSlotAlphaGet(ZR_BUILTIN_ARGS) {
    CSkeletonInstance* si = Skeleton(self);
    // Alpha has a getter of its own, whereas the setter below takes colour and alpha together.
    QbSetReal(result, si != nullptr ? si->GetSlotAlpha(QbGetString(args, 0)) : -1);
}

void F_SkeletonSlotColourSet(ZR_BUILTIN_ARGS) {
    CSkeletonInstance* si = Skeleton(self);
    if (si == nullptr) return QbSetReal(result, -1);
    // The name serves two calls with argument reads in between, so it is copied. Colour and alpha
    // are written separately, and a script that wants to change only one must pass the current
    // value of the other.
    const std::string slot = QbGetString(args, 0);
    si->SetSlotColour(slot.c_str(), QbGetColour(args, 1));
    si->SetSlotAlpha(slot.c_str(), QbGetFloat(args, 2));
    QbSetReal(result, 1);
}

void F_SkeletonSlotDataInstance(ZR_BUILTIN_ARGS) {
    CSkeletonInstance* si = Skeleton(self);
    // The list id is read before the skeleton is tested, yet the list itself is looked up only
    // when a skeleton exists. Either failure gives -1.
    const int32_t list = QbGetInt32(args, 0);
    if (si == nullptr || !ListExists(list)) return QbSetReal(result, -1);
    si->GetSlotsState(list);
    QbSetReal(result, 1);
}

// ---- Bounds ----

void F_SkeletonGetMinMax(ZR_BUILTIN_ARGS) {
    CSkeletonInstance* si = Skeleton(self);
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // All four are zeroed again on failure, in case the call wrote some of them before giving up.
    // The script then gets [0, 0, 0, 0], an array of the usual length.
    if (si == nullptr || !si->GetMinMax(&x0, &y0, &x1, &y1)) x0 = y0 = x1 = y1 = 0;
    SetNumberArray(result, {x0, y0, x1, y1});
}

void F_SkeletonGetNumBounds(ZR_BUILTIN_ARGS) {
    CSkeletonInstance* si = Skeleton(self);
    // The count bounds the index passed to F_SkeletonGetBounds; 0 means there is nothing to ask
    // for.
    QbSetReal(result, si != nullptr ? si->GetNumBounds() : 0);
}

// [point count, polygon name, x1, y1, x2, y2, ...]; [0, ""] without polygon.
void F_SkeletonGetBounds(ZR_BUILTIN_ARGS) {
    CSkeletonInstance* si = Skeleton(self);
    std::string name;
    int32_t count = 0;
    std::vector<float> points;
    // Whatever a failed call left in the three outputs is cleared, so the array below comes out as
    // [0, ""] by the same path as a full one.
    if (si == nullptr || !si->GetBounds(QbGetInt32(args, 0), &name, &count, &points)) {
        count = 0;
        name.clear();
        points.clear();
    }
    // Coordinates start at element 2, two per point. A triangle has count 3 and six floats, which
    // fill elements 2 to 7 and make an array of eight.
    NewArray(result);
    if (RValue* e = Array_GetWritableElement(&result, 0)) RValue_SetReal(e, count);
    if (RValue* e = Array_GetWritableElement(&result, 1)) RValue_SetString(e, name.c_str());
    for (size_t i = 0; i < points.size(); ++i)
        if (RValue* e = Array_GetWritableElement(&result, int32_t(i + 2))) RValue_SetReal(e, points[i]);
}

// Fills the list with the slots under the point, topmost first; gives how
// many there are.
void F_SkeletonFindSlot(ZR_BUILTIN_ARGS) {
    // Set first, so that each early return below already answers 0 slots.
    QbSetReal(result, 0);
    if (Skeleton(self) == nullptr) return;
    const int32_t list = QbGetInt32(args, 2);
    if (!ListExists(list)) return;
    // The skeleton instance and the current sprite are separate: the sprite may be missing or of
    // another kind, so it is checked as well.
    CSprite* sprite = SkeletonSprite(self->sprite_index);
    if (sprite == nullptr || sprite->skeleton == nullptr) return;
    const int32_t frames = self->GetSkeletonInstance()->GetAnimationFrames(sprite, 0);
    float f = self->GetImageIndex();
    // Wraps the image index into 0 up to frames, also from below. With 10 frames, 12.5 becomes
    // (1.25 - 1) * 10 = 2.5 and -1 becomes (-0.1 + 1) * 10 = 9. The frames > 0 test prevents a
    // division by zero.
    if (frames > 0) f = (f / float(frames) - std::floor(f / float(frames))) * float(frames);
    sprite->skeleton->FindSlots(self, nullptr, nullptr, f, self->x, self->y, self->image_xscale,
                                self->image_yscale, self->image_angle, QbGetFloat(args, 0),
                                QbGetFloat(args, 1), list);
    // The answer is the size of the whole list after the search, fetched afresh by id.
    QbSetReal(result, GetDsList(list)->Size());
}

// ---- Skeleton sprites ----

namespace {

// The sprite's skeleton after both checks; null (with the runtime error)
// when either fails.
const CSkeletonSprite* ListTarget(RValue* args, const char* builtin) {
    // The sprite is checked before the list, and only its failure is reported here under the
    // builtin's name. The returned pointer still belongs to the sprite and can be null even when
    // both checks pass, so callers test it.
    const CSprite* sprite = SkeletonSprite(QbGetInt32(args, 0));
    if (sprite == nullptr) {
        Error_ShowWithCallStack((std::string(builtin) + ": Sprite is not a Skeleton").c_str(), false);
        return nullptr;
    }
    if (!ListExists(QbGetInt32(args, 1))) return nullptr;
    return sprite->skeleton.get();
}

} // namespace

void F_SkeletonAnimationList(ZR_BUILTIN_ARGS) {
    // The names come back through the list alone. The result is -1 whether or not the list was
    // filled.
    if (const CSkeletonSprite* s = ListTarget(args, "skeleton_animation_list"))
        s->ListAnimations(QbGetInt32(args, 1));
    QbSetReal(result, -1);
}

void F_SkeletonSkinList(ZR_BUILTIN_ARGS) {
    // Same course as the animation list: ListTarget has checked both ids, so the list id can be
    // read again and passed on.
    if (const CSkeletonSprite* s = ListTarget(args, "skeleton_skin_list")) s->ListSkins(QbGetInt32(args, 1));
    QbSetReal(result, -1);
}

void F_SkeletonBoneList(ZR_BUILTIN_ARGS) {
    // Works on the sprite, not on self, so no instance needs to exist.
    if (const CSkeletonSprite* s = ListTarget(args, "skeleton_bone_list")) s->ListBones(QbGetInt32(args, 1));
    QbSetReal(result, -1);
}

void F_SkeletonSlotList(ZR_BUILTIN_ARGS) {
    // Gives the names only; F_SkeletonSlotData below fills a list from the same kind of sprite
    // with the slots' data.
    if (const CSkeletonSprite* s = ListTarget(args, "skeleton_slot_list")) s->ListSlots(QbGetInt32(args, 1));
    QbSetReal(result, -1);
}

void F_SkeletonSlotData(ZR_BUILTIN_ARGS) {
    const CSkeletonSprite* s = ListTarget(args, "skeleton_slot_map");
    // Unlike the four name lists, this one reports the outcome: -1 when a check fails, 1 once the
    // list has been handed over.
    if (s == nullptr) return QbSetReal(result, -1);
    s->GetSlotData(QbGetInt32(args, 1));
    QbSetReal(result, 1);
}

// ---- Drawing ----

void F_DrawSkeleton(ZR_BUILTIN_ARGS) {
    // Set before any check and not changed later, so the result is -1 after a successful draw too.
    QbSetReal(result, -1);
    const int32_t index = QbGetInt32(args, 0);
    CSprite* sprite = SkeletonSprite(index);
    if (sprite == nullptr || sprite->skeleton == nullptr) return;
    // Both names are copied, because the many argument reads that follow happen before the draw
    // uses them.
    const std::string animation = QbGetString(args, 1), skin = QbGetString(args, 2);
    CInstance* caller = Instance_From(self);
    // The calling instance is passed along only if it shows this very sprite. A caller with sprite
    // index 5 that draws sprite 5 is passed; when it draws sprite 7, or self is no instance, null
    // goes instead.
    CInstance* instance = caller != nullptr && caller->sprite_index == index ? caller : nullptr;
    // Argument 3 goes through an integer before it becomes a float, so a fractional position is
    // not passed on.
    sprite->skeleton->DrawWithNames(animation.c_str(), skin.c_str(), float(QbGetInt32(args, 3)),
                                    QbGetFloat(args, 4), QbGetFloat(args, 5), QbGetFloat(args, 6),
                                    QbGetFloat(args, 7), QbGetFloat(args, 8), QbGetColour(args, 9),
                                    QbGetFloat(args, 10), instance);
}

void F_DrawSkeletonTime(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    CSprite* sprite = SkeletonSprite(QbGetInt32(args, 0));
    if (sprite == nullptr || sprite->skeleton == nullptr) return;
    const std::string animation = QbGetString(args, 1), skin = QbGetString(args, 2);
    // Argument 3 stays a float here, so a time between two frames is kept. No instance is passed,
    // whichever sprite the caller shows.
    sprite->skeleton->DrawAtTime(animation.c_str(), skin.c_str(), QbGetFloat(args, 3), QbGetFloat(args, 4),
                                 QbGetFloat(args, 5), QbGetFloat(args, 6), QbGetFloat(args, 7),
                                 QbGetFloat(args, 8), QbGetColour(args, 9), QbGetFloat(args, 10));
}

void F_DrawSkeletonInstance(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    const int32_t id = QbGetInt32(args, 0);
    // Negative ids are not looked up at all; they end in the same message as an id that no
    // instance has.
    CInstance* instance = id >= 0 ? Instance_FindById(id) : nullptr;
    if (instance == nullptr) {
        g_DebugConsole->Output("skeleton_draw_instance: could not find specified instance %d\n", id);
        return;
    }
    CSkeletonInstance* si = instance->GetSkeletonInstance();
    if (si == nullptr) {
        g_DebugConsole->Output("skeleton_draw_instance: specified instance %d does not have skeleton data\n",
                               id);
        return;
    }
    // The sprite is taken from the target instance, not from an argument. If that instance now
    // shows something other than a skeleton sprite, the call ends without a message, unlike the
    // two cases above.
    CSprite* sprite = SkeletonSprite(instance->sprite_index);
    if (sprite == nullptr || sprite->skeleton == nullptr) return;
    const std::string animation = QbGetString(args, 1), skin = QbGetString(args, 2);
    sprite->skeleton->DrawInstanceCopy(si, animation.c_str(), skin.c_str(), QbGetFloat(args, 3),
                                       QbGetFloat(args, 4), QbGetFloat(args, 5), QbGetFloat(args, 6),
                                       QbGetFloat(args, 7), QbGetFloat(args, 8), QbGetColour(args, 9),
                                       QbGetFloat(args, 10));
}

void F_DrawSkeletonCollision(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    CSprite* sprite = SkeletonSprite(QbGetInt32(args, 0));
    if (sprite == nullptr || sprite->skeleton == nullptr) return;
    // There is no skin argument, so the placement values start at argument 2, not 3 or later as in
    // the other skeleton draws.
    const std::string animation = QbGetString(args, 1);
    QbGetInt32(args, 8); // the colour is read and not used: the lines take the draw colour
    sprite->skeleton->DrawCollision(animation.c_str(), QbGetFloat(args, 2), QbGetFloat(args, 3),
                                    QbGetFloat(args, 4), QbGetFloat(args, 5), QbGetFloat(args, 6),
                                    QbGetFloat(args, 7), sprite);
}

namespace {

// The rows come from the same table the header uses for its declarations, so a builtin added there
// is declared and registered together and needs only its definition.
const BuiltinRow kSkeletonBuiltinRows[] = {
#include "engine/sprites/builtins/skeleton_builtin_table.inc"
};

} // namespace

// Called at the end of InitGraphicFunctions, so these rows are registered after the graphic
// family's own.
void InitSkeletonFunctions() {
    Builtins_RegisterRows(kSkeletonBuiltinRows);
}
