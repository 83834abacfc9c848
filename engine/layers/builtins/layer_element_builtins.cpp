// Bindings of the background, sprite and tile element builtins. Field
// setters and getters take an element id of the target room and act only
// on an element of their family's kind; otherwise they leave the default.
#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtin_results.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/value/value_array.h"
#include "engine/core/value/x86_arith.h"
#include "engine/ds/direct_calls.h"
#include "engine/layers/builtins/layer_builtin_support.h"
#include "engine/runner/rooms/room.h"

// Exposes layer elements to scripts as plain functions over element ids. A builtin here first
// stores its default result, then checks the argument count, then resolves its layer or element,
// and only after that reads or changes fields, so an early return leaves a defined result. The
// create functions build and fill a loose element before any layer is known and hand it to
// AddToLayer, which either attaches it or frees it. Most field accessors are stamped out by
// macros, a setter and a getter for each family, so a change to a macro changes every builtin
// listed under it.
#define ZR_BUILTIN_TABLE "engine/layers/builtins/layer_builtin_table.inc"
#include "engine/core/builtins/builtin_table_declarations.h"

namespace {

// Asks the layer manager on every call instead of keeping the pointer, because the target room can
// change between calls and need not be the running room.
CRoom* Target() {
    return CLayerManager::GetTargetRoom();
}

// Adds a new element to the layer of argument 0; the result is its id, or
// -1 after the console message when the layer does not exist.
void AddToLayer(RValue& result, const RValue* args, CLayerElement* element, const char* not_found) {
    // This default is what the script sees when the layer lookup below fails.
    QbSetReal(result, -1);
    CRoom* room = Target();
    CLayer* layer = LayerArg(room, args, 0);
    if (layer == nullptr) {
        // The text is passed as an argument to a fixed "%s" format, so a percent sign in a message
        // would not be read as a format code.
        LayerBuiltin_NotFound("%s", not_found);
        // The caller has already created the element and gives it up by calling this function.
        // With no layer to hold it, it must be freed here or it would leak, so callers must not
        // touch it after the call.
        CLayerManager::FreeElement(element);
        return;
    }
    // The last argument is true only when the target room is also the running room, which tells
    // the manager whether the element joins a live room or one that is merely being edited. The
    // returned id replaces the -1.
    QbSetReal(result, CLayerManager::AddNewElement(room, layer, element, room == g_RunRoom));
}

// 1 when the layer's own list holds an element of that id and kind.
double ExistsInLayer(CLayer* layer, int32_t id, int32_t kind) {
    // The kind test matters because the id lookup covers elements of all kinds: if id 7 is a
    // sprite on this layer, asking for a background with id 7 gives 0.
    const CLayerElement* e = CLayerManager::FindElementInLayer(layer, id);
    return e != nullptr && e->kind == kind ? 1 : 0;
}

} // namespace

// Every destroy builtin: the element of that id, whatever its kind, leaves
// its layer (no instance destroyed); an emptied managed layer goes too.
void F_LayerElementDestroy(ZR_BUILTIN_ARGS) {
    // The result stays -1 after a successful removal too, so it cannot be used to tell whether an
    // element was found.
    QbSetReal(result, -1);
    if (!LayerBuiltin_CountOk(argc)) return;
    CLayerManager::RemoveElement(Target(), QbGetInt32(args, 0), true, false);
}

// ---- Backgrounds --------------------------------------------------------------------------

void F_LayerBackgroundCreate(ZR_BUILTIN_ARGS) {
    // AddToLayer stores -1 again, but this line is still needed for the return on a wrong argument
    // count.
    QbSetReal(result, -1);
    if (!LayerBuiltin_CountOk(argc)) return;
    // Creation comes after the count check, so a badly formed call allocates nothing that would
    // have to be freed.
    CLayerBackgroundElement* e = CLayerManager::NewBackground();
    // A background keeps its drawing fields in a separate data record, while sprites and tiles
    // hold theirs directly on the element. Fields not set here keep the values NewBackground gave
    // them.
    e->data->sprite = QbGetInt32(args, 1);
    AddToLayer(result, args, e, "layer_background_create() - could not find specified layer in current room");
}

// A missing layer, a missing id and an element of another kind all answer 0, and a missing layer
// prints no message here.
void F_LayerBackgroundExists(ZR_BUILTIN_ARGS) {
    QbSetReal(result, 0);
    if (!LayerBuiltin_CountOk(argc)) return;
    if (CLayer* layer = LayerArg(Target(), args, 0))
        QbSetReal(result, ExistsInLayer(layer, QbGetInt32(args, 1), kLayerElementBackground));
}

// Takes only a layer. The element is looked up under the layer's own name, so a background is
// found when it carries the same name as its layer.
void F_LayerBackgroundGetId(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    if (!LayerBuiltin_CountOk(argc)) return;
    CLayer* layer = LayerArg(Target(), args, 0);
    if (layer == nullptr) return;
    const CLayerElement* e = CLayerManager::FindElementByName(layer, layer->name.CStr());
    // The name may belong to an element of another kind, in which case the answer stays -1.
    if (e != nullptr && e->kind == kLayerElementBackground) QbSetReal(result, e->id);
}

// The result is -1 whether or not the field was written. BackgroundArg yields null when argument 0
// does not lead to a background, and the new value in argument 1 is read only once the background
// is found. The reader passed as `read` must accept the argument array and an index.
#define BACKGROUND_SETTER(Name, field, read)                                                                 \
    void Name(ZR_BUILTIN_ARGS) {                                                                             \
        QbSetReal(result, -1);                                                                               \
        if (!LayerBuiltin_CountOk(argc)) return;                                                             \
        if (CLayerBackgroundData* d = BackgroundArg(args, 0)) d->field = read(args, 1);                      \
    }
// There are two separate defaults: -1 for a wrong argument count, and the fallback for an id that
// is not a background. F_LayerBackgroundGetXScale, for example, gives -1 when the count is wrong,
// 1 when the id names no background, and otherwise the stored scale.
#define BACKGROUND_GETTER(Name, field, fallback)                                                             \
    void Name(ZR_BUILTIN_ARGS) {                                                                             \
        QbSetReal(result, -1);                                                                               \
        if (!LayerBuiltin_CountOk(argc)) return;                                                             \
        QbSetReal(result, fallback);                                                                         \
        if (const CLayerBackgroundData* d = BackgroundArg(args, 0)) QbSetReal(result, double(d->field));     \
    }
// Each line expands to one complete builtin, so adding a field means adding a line here. The
// fallbacks are chosen per field: a missing background reads as visible with a scale of 1, its
// sprite and image index read -1, and the remaining fields read 0.
BACKGROUND_SETTER(F_LayerBackgroundVisible, visible, QbGetBool)
BACKGROUND_SETTER(F_LayerBackgroundHTiled, htiled, QbGetBool)
BACKGROUND_SETTER(F_LayerBackgroundVTiled, vtiled, QbGetBool)
BACKGROUND_SETTER(F_LayerBackgroundStretch, stretch, QbGetBool)
BACKGROUND_SETTER(F_LayerBackgroundXScale, xscale, QbGetFloat)
BACKGROUND_SETTER(F_LayerBackgroundYScale, yscale, QbGetFloat)
BACKGROUND_SETTER(F_LayerBackgroundBlend, blend, QbGetInt32)
BACKGROUND_SETTER(F_LayerBackgroundAlpha, alpha, QbGetFloat)
BACKGROUND_SETTER(F_LayerBackgroundIndex, image_index, QbGetFloat)
BACKGROUND_SETTER(F_LayerBackgroundSpeed, image_speed, QbGetFloat)
BACKGROUND_SETTER(F_LayerBackgroundSprite, sprite, QbGetInt32)
BACKGROUND_GETTER(F_LayerBackgroundGetVisible, visible, 1)
BACKGROUND_GETTER(F_LayerBackgroundGetSprite, sprite, -1)
BACKGROUND_GETTER(F_LayerBackgroundGetHTiled, htiled, 0)
BACKGROUND_GETTER(F_LayerBackgroundGetVTiled, vtiled, 0)
BACKGROUND_GETTER(F_LayerBackgroundGetStretch, stretch, 0)
BACKGROUND_GETTER(F_LayerBackgroundGetXScale, xscale, 1)
BACKGROUND_GETTER(F_LayerBackgroundGetYScale, yscale, 1)
BACKGROUND_GETTER(F_LayerBackgroundGetBlend, blend, 0)
BACKGROUND_GETTER(F_LayerBackgroundGetAlpha, alpha, 0)
BACKGROUND_GETTER(F_LayerBackgroundGetIndex, image_index, -1)
BACKGROUND_GETTER(F_LayerBackgroundGetSpeed, image_speed, 0)
#undef BACKGROUND_SETTER
#undef BACKGROUND_GETTER

// ---- Sprites ------------------------------------------------------------------------------

void F_LayerSpriteCreate(ZR_BUILTIN_ARGS) {
    // Covers the count failure below; later failures are answered by AddToLayer.
    QbSetReal(result, -1);
    if (!LayerBuiltin_CountOk(argc)) return;
    CLayerSpriteElement* e = CLayerManager::NewSprite();
    // Arguments 1 to 3 fill the element, while the layer in argument 0 is left for AddToLayer to
    // resolve. Scale, angle, blend and the other fields keep what NewSprite set.
    e->x = QbGetFloat(args, 1);
    e->y = QbGetFloat(args, 2);
    e->sprite = QbGetInt32(args, 3);
    AddToLayer(result, args, e, "layer_sprite_create() - could not find specified layer in current room\n");
}

// Looks only in the given layer, so a sprite that lives on another layer of the same room answers
// 0.
void F_LayerSpriteExists(ZR_BUILTIN_ARGS) {
    QbSetReal(result, 0);
    if (!LayerBuiltin_CountOk(argc)) return;
    if (CLayer* layer = LayerArg(Target(), args, 0))
        QbSetReal(result, ExistsInLayer(layer, QbGetInt32(args, 1), kLayerElementSprite));
}

// Unlike the background version, this one searches for the name given in argument 1, not the name
// of the layer.
void F_LayerSpriteGetId(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    if (!LayerBuiltin_CountOk(argc)) return;
    CLayer* layer = LayerArg(Target(), args, 0);
    if (layer == nullptr) return;
    const CLayerElement* e = CLayerManager::FindElementByName(layer, QbGetString(args, 1));
    // An element with the right name but another kind is treated as not found.
    if (e != nullptr && e->kind == kLayerElementSprite) QbSetReal(result, e->id);
}

// ElementArg does the lookup and the kind test together through its template type, so a tile or
// background id gives null and nothing is written. The result is -1 in either case.
#define SPRITE_SETTER(Name, field, read)                                                                     \
    void Name(ZR_BUILTIN_ARGS) {                                                                             \
        QbSetReal(result, -1);                                                                               \
        if (!LayerBuiltin_CountOk(argc)) return;                                                             \
        if (CLayerSpriteElement* e = ElementArg<CLayerSpriteElement>(args, 0)) e->field = read(args, 1);     \
    }
// Takes a whole expression instead of a field name, so that an entry can convert the value on its
// way out. The expression is pasted in where the element is called `e`, so entries must use that
// name.
#define SPRITE_GETTER(Name, value, fallback)                                                                 \
    void Name(ZR_BUILTIN_ARGS) {                                                                             \
        QbSetReal(result, -1);                                                                               \
        if (!LayerBuiltin_CountOk(argc)) return;                                                             \
        QbSetReal(result, fallback);                                                                         \
        if (const CLayerSpriteElement* e = ElementArg<CLayerSpriteElement>(args, 0))                         \
            QbSetReal(result, value);                                                                        \
    }
// The blend getter goes through uint32_t so that a colour with its top bit set comes back
// positive: a blend set to -1 reads as 4294967295. A missing sprite reads -1 for sprite and image
// index, 1 for the scales and 0 for the rest.
SPRITE_SETTER(F_LayerSpriteChange, sprite, QbGetInt32)
SPRITE_SETTER(F_LayerSpriteIndex, image_index, QbGetFloat)
SPRITE_SETTER(F_LayerSpriteSpeed, image_speed, QbGetFloat)
SPRITE_SETTER(F_LayerSpriteXScale, xscale, QbGetFloat)
SPRITE_SETTER(F_LayerSpriteYScale, yscale, QbGetFloat)
SPRITE_SETTER(F_LayerSpriteAngle, angle, QbGetFloat)
SPRITE_SETTER(F_LayerSpriteBlend, blend, QbGetInt32)
SPRITE_SETTER(F_LayerSpriteAlpha, alpha, QbGetFloat)
SPRITE_SETTER(F_LayerSpriteX, x, QbGetFloat)
SPRITE_SETTER(F_LayerSpriteY, y, QbGetFloat)
SPRITE_GETTER(F_LayerSpriteGetSprite, e->sprite, -1)
SPRITE_GETTER(F_LayerSpriteGetIndex, e->image_index, -1)
SPRITE_GETTER(F_LayerSpriteGetSpeed, e->image_speed, 0)
SPRITE_GETTER(F_LayerSpriteGetXScale, e->xscale, 1)
SPRITE_GETTER(F_LayerSpriteGetYScale, e->yscale, 1)
SPRITE_GETTER(F_LayerSpriteGetAngle, e->angle, 0)
SPRITE_GETTER(F_LayerSpriteGetBlend, double(uint32_t(e->blend)), 0)
SPRITE_GETTER(F_LayerSpriteGetAlpha, e->alpha, 0)
SPRITE_GETTER(F_LayerSpriteGetX, e->x, 0)
SPRITE_GETTER(F_LayerSpriteGetY, e->y, 0)
#undef SPRITE_SETTER
#undef SPRITE_GETTER

// ---- Tiles --------------------------------------------------------------------------------

void F_LayerTileCreate(ZR_BUILTIN_ARGS) {
    // Stays the answer if the count is wrong, before any tile has been created.
    QbSetReal(result, -1);
    if (!LayerBuiltin_CountOk(argc)) return;
    CLayerTileElement* e = CLayerManager::NewTile();
    e->x = QbGetFloat(args, 1);
    e->y = QbGetFloat(args, 2);
    e->sprite = QbGetInt32(args, 3);
    // Arguments 4 to 7 select the part of the sprite to show, in the same order that
    // F_LayerTileRegion and F_LayerTileGetRegion use.
    e->left = QbGetInt32(args, 4);
    e->top = QbGetInt32(args, 5);
    e->width = QbGetInt32(args, 6);
    e->height = QbGetInt32(args, 7);
    // Visibility is not an argument of this builtin, so it is set here and a new tile starts out
    // shown.
    e->visible = true;
    AddToLayer(result, args, e, "layer_tile_create() - could not find specified layer in current room\n");
}

void F_LayerTileExists(ZR_BUILTIN_ARGS) {
    QbSetReal(result, 0);
    if (!LayerBuiltin_CountOk(argc)) return;
    // With a single argument there is no layer, so the id is searched for in the whole target room
    // and an element of any kind counts. With a layer given, the search is limited to that layer
    // and the element must be a tile.
    if (argc == 1) {
        QbSetReal(result, CLayerManager::GetElementFromID(Target(), QbGetInt32(args, 0)) != nullptr ? 1 : 0);
    } else if (CLayer* layer = LayerArg(Target(), args, 0)) {
        QbSetReal(result, ExistsInLayer(layer, QbGetInt32(args, 1), kLayerElementTile));
    }
}

namespace {

// The value passes through a float before it becomes an integer. A float holds whole numbers
// exactly up to 16777216, so every 24-bit colour survives, but a larger value may be rounded:
// 16777217 becomes 16777216.
int32_t FloatToColour(const RValue* args, int n) {
    return X86_DoubleToInt32(double(QbGetFloat(args, n)));
}
// Any value other than zero counts as true, so 0.25 and -1 both make a tile visible.
bool FloatNotZero(const RValue* args, int n) {
    return QbGetFloat(args, n) != 0;
}

} // namespace

// Works like the sprite setter, but `read` may also be one of the two local helpers above, which
// share the argument-array-and-index form of the engine's readers.
#define TILE_SETTER(Name, field, read)                                                                       \
    void Name(ZR_BUILTIN_ARGS) {                                                                             \
        QbSetReal(result, -1);                                                                               \
        if (!LayerBuiltin_CountOk(argc)) return;                                                             \
        if (CLayerTileElement* e = ElementArg<CLayerTileElement>(args, 0)) e->field = read(args, 1);         \
    }
// As with sprites, `value` is an expression over `e`. The fallback is stored before the lookup, so
// it remains when the id is missing or names another kind.
#define TILE_GETTER(Name, value, fallback)                                                                   \
    void Name(ZR_BUILTIN_ARGS) {                                                                             \
        QbSetReal(result, -1);                                                                               \
        if (!LayerBuiltin_CountOk(argc)) return;                                                             \
        QbSetReal(result, fallback);                                                                         \
        if (const CLayerTileElement* e = ElementArg<CLayerTileElement>(args, 0)) QbSetReal(result, value);   \
    }
// Blend and visible use the local float readers, not the integer and boolean ones of the other
// families. Their getters undo the storage form: blend is returned as an unsigned number and
// visible as 1 or 0.
TILE_SETTER(F_LayerTileChange, sprite, QbGetInt32)
TILE_SETTER(F_LayerTileX, x, QbGetFloat)
TILE_SETTER(F_LayerTileY, y, QbGetFloat)
TILE_SETTER(F_LayerTileXScale, xscale, QbGetFloat)
TILE_SETTER(F_LayerTileYScale, yscale, QbGetFloat)
TILE_SETTER(F_LayerTileBlend, blend, FloatToColour)
TILE_SETTER(F_LayerTileAlpha, alpha, QbGetFloat)
TILE_SETTER(F_LayerTileVisible, visible, FloatNotZero)
TILE_GETTER(F_LayerTileGetSprite, e->sprite, -1)
TILE_GETTER(F_LayerTileGetVisible, e->visible ? 1 : 0, 0)
TILE_GETTER(F_LayerTileGetX, e->x, 0)
TILE_GETTER(F_LayerTileGetY, e->y, 0)
TILE_GETTER(F_LayerTileGetXScale, e->xscale, 1)
TILE_GETTER(F_LayerTileGetYScale, e->yscale, 1)
TILE_GETTER(F_LayerTileGetBlend, double(uint32_t(e->blend)), 0)
TILE_GETTER(F_LayerTileGetAlpha, e->alpha, 0)
#undef TILE_SETTER
#undef TILE_GETTER

void F_LayerTileRegion(ZR_BUILTIN_ARGS) {
    // Remains the result after a successful change as well.
    QbSetReal(result, -1);
    if (!LayerBuiltin_CountOk(argc)) return;
    if (CLayerTileElement* e = ElementArg<CLayerTileElement>(args, 0)) {
        // All four values are replaced together and stored as given, without comparing them with
        // the size of the sprite.
        e->left = QbGetInt32(args, 1);
        e->top = QbGetInt32(args, 2);
        e->width = QbGetInt32(args, 3);
        e->height = QbGetInt32(args, 4);
    }
}

// On success the result is an array of left, top, width and height, which can be passed back to
// F_LayerTileRegion in that order. On failure it stays the number -1, so a script must tell the
// two apart before indexing.
void F_LayerTileGetRegion(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    if (!LayerBuiltin_CountOk(argc)) return;
    if (const CLayerTileElement* e = ElementArg<CLayerTileElement>(args, 0))
        SetNumberArray(result, {double(e->left), double(e->top), double(e->width), double(e->height)});
}
