// Bindings of the tilemap and tile data builtins. A tilemap argument is an
// element id of the target room that must name a tilemap; a missing one is
// a console line (where the builtin has one), a tilemap without cells is
// "corrupted" (a script error), and cells outside the grid read -1 and are
// never written.
#include <cstdio>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtin_results.h"
#include "engine/core/object/instance.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/error_report.h"
#include "engine/layers/builtins/layer_builtin_support.h"
#include "engine/layers/tilemaps/tilemap.h"
#include "engine/runner/rooms/room.h"

// Gives scripts access to tilemaps, their cells and the packed tile words held in them. A cell
// builtin finds the tilemap, makes sure it has cells, brings the position into range by InGrid or
// Clamp, and only then calls Cell, which checks nothing itself. The at-pixel builtins share
// FindPixelCell, which turns a point into a cell using the layer and tile set. Field builtins need
// only the element and work on a tilemap without cells. The last group takes no tilemap at all: it
// makes or inspects a tile word from its arguments.
#define ZR_BUILTIN_TABLE "engine/layers/builtins/layer_builtin_table.inc"
#include "engine/core/builtins/builtin_table_declarations.h"

namespace {

// Cells one tilemap made by a builtin may hold.
constexpr uint64_t kMaxBuiltinTilemapCells = uint64_t(1) << 26;

// Fetched on each call, so a change of target room applies to the next builtin.
CRoom* Target() {
    return CLayerManager::GetTargetRoom();
}

// The tilemap of argument 0 (and its layer), or null after the console
// line `not_found` when it is given.
CLayerTilemapElement* FindTilemap(const RValue* args, const char* not_found, CLayer** layer = nullptr) {
    // An unknown id and an element of another kind both end as null here, so callers need a single
    // test. `layer` is filled by the id lookup and may be left out when the caller has no use for
    // it.
    CLayerTilemapElement* t = LayerElement_As<CLayerTilemapElement>(
        CLayerManager::GetElementFromID(Target(), QbGetInt32(args, 0), layer));
    if (t == nullptr && not_found != nullptr) LayerBuiltin_NotFound("%s", not_found);
    return t;
}

// Returns true when the caller must stop. It reads `t` at once, so callers put their null test in
// front of it in the same condition.
bool Corrupted(const CLayerTilemapElement* t, const char* message) {
    if (t->cells != nullptr) return false;
    Error_Show(message, false);
    return true;
}

// Upper bounds are exclusive: a map 10 wide and 5 high accepts cx 0 to 9 and cy 0 to 4.
bool InGrid(const CLayerTilemapElement* t, int32_t cx, int32_t cy) {
    return cx >= 0 && cy >= 0 && cx < t->width && cy < t->height;
}

// Cells are stored row by row: in a map 10 wide, cell (3, 2) is entry 2 * 10 + 3 = 23. The factors
// are widened before multiplying so that the product is not limited to 32 bits. The caller must
// have checked or clamped the position, and gets a reference that can be read or assigned.
uint32_t& Cell(CLayerTilemapElement* t, int32_t cx, int32_t cy) {
    return t->cells[size_t(cy) * size_t(t->width) + size_t(cx)];
}

// With a size of 10, -4 becomes 0, 12 becomes 9 and 5 stays 5. The size must be at least 1, since
// a size of 0 would turn 0 into -1.
int32_t Clamp(int32_t v, int32_t size) {
    return v < 0 ? 0 : (v >= size ? size - 1 : v);
}

// The word's range check against the tile set.
bool IndexFits(const CLayerTilemapElement* t, const TilesetView& tileset, uint32_t data) {
    // The word first passes through Tilemap_Masked, then is cut down to its index bits, so flags
    // such as mirror do not affect the test. With 64 tiles, indices 0 to 63 fit. Raising a
    // negative count to 0 keeps it from becoming a huge unsigned limit that would let every index
    // through.
    return (Tilemap_Masked(t, data) & kTileIndexMask) < uint32_t(std::max(tileset.tile_count, 0));
}

bool SizeAllowed(int32_t width, int32_t height) {
    // Negative sizes count as 0, and multiplying in 64 bits keeps two large sizes from wrapping
    // round to a small product. The limit itself is allowed: 8192 by 8192 is exactly 67108864
    // cells and passes, 8193 by 8192 does not.
    return uint64_t(std::max(width, 0)) * uint64_t(std::max(height, 0)) <= kMaxBuiltinTilemapCells;
}

// The at-pixel builtins: the tilemap, its layer and tile set, and the cell
// under the point; false with the result at -1 when there is none.
struct PixelCell {
    // Borrowed from the room, not owned. It is usable only after FindPixelCell returned true.
    CLayerTilemapElement* tilemap = nullptr;
    int32_t cx = 0, cy = 0;
};
// `x_arg` is the index of the x argument, with y right after it. The readers pass 1; the setter
// passes 2 because its argument 1 is the tile word.
bool FindPixelCell(const RValue* args, int x_arg, const char* name, bool messages_end_in_newline,
                   PixelCell* out) {
    // The messages are built before the lookup because the helpers print them themselves. snprintf
    // cuts off a text that does not fit, so a long name cannot overrun the buffers.
    char corrupted[96], no_tileset[96], not_found[96];
    // The flag affects only the two script errors; the console line for a missing tilemap ends in
    // a newline regardless.
    const char* nl = messages_end_in_newline ? "\n" : "";
    std::snprintf(corrupted, sizeof corrupted, "%s() - tilemap element corrupted%s", name, nl);
    std::snprintf(no_tileset, sizeof no_tileset, "%s() - could not find tileset for this map%s", name, nl);
    std::snprintf(not_found, sizeof not_found, "%s() - couldn't find specified tilemap\n", name);
    CLayer* layer = nullptr;
    CLayerTilemapElement* t = FindTilemap(args, not_found, &layer);
    // The null test must stay first, since Corrupted reads the tilemap's cells pointer.
    if (t == nullptr || Corrupted(t, corrupted)) return false;
    TilesetView tileset;
    // The conversion below needs the tile set, so a map whose tile set cannot be found has no cell
    // to offer and is reported as a script error.
    if (!Tileset_Get(t->tileset, &tileset)) {
        Error_Show(no_tileset, false);
        return false;
    }
    // Set before the conversion has succeeded, so a filled pointer is no sign of success; callers
    // go by the return value.
    out->tilemap = t;
    return Tilemap_CellAtPixel(t, layer, tileset, QbGetFloat(args, x_arg), QbGetFloat(args, x_arg + 1),
                               &out->cx, &out->cy);
}

} // namespace

// ---- Tilemap elements ---------------------------------------------------------------------

void F_LayerTilemapCreate(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    if (!LayerBuiltin_CountOk(argc)) return;
    CRoom* room = Target();
    CLayer* layer = LayerArg(room, args, 0);
    // The layer is resolved before the tilemap is created, so unlike the AddToLayer path there is
    // nothing to free on failure.
    if (layer == nullptr) {
        LayerBuiltin_NotFound("layer_tilemap_create() - could not find specified layer in current room\n");
        return;
    }
    // Negative sizes are taken as 0, so what follows works with sizes of 0 or more.
    const int32_t width = std::max(QbGetInt32(args, 4), 0), height = std::max(QbGetInt32(args, 5), 0);
    // Tested before anything is allocated, so a refused size costs no memory and leaves the room
    // unchanged.
    if (!SizeAllowed(width, height)) {
        LayerBuiltin_CountError("layer_tilemap_create() - tilemap too large");
        return;
    }
    CLayerTilemapElement* t = CLayerManager::NewTilemap();
    t->x = QbGetFloat(args, 1);
    t->y = QbGetFloat(args, 2);
    t->tileset = QbGetInt32(args, 3);
    // The cells are made before the element joins the room, so the room receives a tilemap with
    // its size and cells already set up.
    t->AllocateCells(width, height);
    QbSetReal(result, CLayerManager::AddNewElement(room, layer, t, room == g_RunRoom));
}

void F_LayerTilemapExists(ZR_BUILTIN_ARGS) {
    QbSetReal(result, 0);
    if (!LayerBuiltin_CountOk(argc)) return;
    // A missing layer prints a console line, while a missing or different element on an existing
    // layer answers 0 quietly.
    CLayer* layer = LayerArg(Target(), args, 0);
    if (layer == nullptr) {
        LayerBuiltin_NotFound("layer_tilemap_exists() - specified tilemap not found\n");
        return;
    }
    const CLayerElement* e = CLayerManager::FindElementInLayer(layer, QbGetInt32(args, 1));
    QbSetReal(result, e != nullptr && e->kind == kLayerElementTilemap ? 1 : 0);
}

void F_LayerTilemapGetId(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    if (!LayerBuiltin_CountOk(argc)) return;
    CLayer* layer = LayerArg(Target(), args, 0);
    if (layer == nullptr) {
        LayerBuiltin_NotFound("layer_tilemap_get_id() - specified tilemap not found\n");
        return;
    }
    // Searches under the layer's own name, so a tilemap is found when it shares that name. An
    // element of another kind with the name leaves the result at -1.
    const CLayerElement* e = CLayerManager::FindElementByName(layer, layer->name.CStr());
    if (e != nullptr && e->kind == kLayerElementTilemap) QbSetReal(result, e->id);
}

// ---- Cells --------------------------------------------------------------------------------

void F_TilemapGet(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    if (!LayerBuiltin_CountOk(argc)) return;
    CLayerTilemapElement* t = FindTilemap(args, "tilemap_get() - couldn't find specified tilemap\n");
    if (t == nullptr || Corrupted(t, "tilemap_get() - tilemap element corrupted")) return;
    const int32_t cx = QbGetInt32(args, 1), cy = QbGetInt32(args, 2);
    // Outside the grid the result stays -1. That cannot be confused with a cell, because words are
    // unsigned and read as 0 or more.
    if (InGrid(t, cx, cy)) QbSetReal(result, Cell(t, cx, cy));
}

void F_TilemapSet(ZR_BUILTIN_ARGS) {
    // This setter answers true or false instead of -1, and every early return below means that
    // nothing was written.
    RValue_SetBool(&result, false);
    if (!LayerBuiltin_CountOk(argc)) return;
    CLayerTilemapElement* t = FindTilemap(args, "tilemap_set() - couldn't find specified tilemap\n");
    if (t == nullptr) return;
    // Tested here and not through Corrupted, so that setting a cell in an empty map is only a
    // console line and not a script error.
    if (t->cells == nullptr) {
        LayerBuiltin_NotFound("tilemap_set() - tilemap is 0 by 0, not setting anything\n");
        return;
    }
    // The tile word comes before the cell position in the argument list; F_TilemapGet has the
    // position at 1 and 2.
    const uint32_t data = QbGetUint32(args, 1);
    const int32_t cx = QbGetInt32(args, 2), cy = QbGetInt32(args, 3);
    if (!InGrid(t, cx, cy)) return;
    TilesetView tileset;
    // The index is checked only when the tile set can be found. With an unknown tile set there is
    // no count to compare with, and the word is stored as it is.
    if (Tileset_Get(t->tileset, &tileset) && !IndexFits(t, tileset, data)) {
        LayerBuiltin_NotFound("tilemap_set() - tile index outside tile set size\n");
        return;
    }
    // The word is stored whole. The mask used in the check above is not applied to it, so bits
    // hidden by the mask are kept.
    Cell(t, cx, cy) = data;
    RValue_SetBool(&result, true);
}

void F_TilemapGetAtPixel(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    if (!LayerBuiltin_CountOk(argc)) return;
    PixelCell c;
    if (!FindPixelCell(args, 1, "tilemap_get_at_pixel", false, &c)) return;
    // The cell is clamped, not rejected: a computed column of -1 reads column 0, and one past the
    // right edge reads the last column. FindPixelCell has already ruled out a map without cells.
    QbSetReal(result, Cell(c.tilemap, Clamp(c.cx, c.tilemap->width), Clamp(c.cy, c.tilemap->height)));
}

void F_TilemapSetAtPixel(ZR_BUILTIN_ARGS) {
    RValue_SetBool(&result, false);
    if (!LayerBuiltin_CountOk(argc)) return;
    PixelCell c;
    // The point is in arguments 2 and 3 here, after the tile word.
    if (!FindPixelCell(args, 2, "tilemap_set_at_pixel", true, &c)) return;
    TilesetView tileset;
    // The return value is not needed, because FindPixelCell has just succeeded with the same tile
    // set id.
    Tileset_Get(c.tilemap->tileset, &tileset);
    const uint32_t data = QbGetUint32(args, 1);
    // An index that does not fit is refused before the write, so the cell keeps its old word and
    // the result stays false.
    if (!IndexFits(c.tilemap, tileset, data)) {
        LayerBuiltin_NotFound("tilemap_set_at_pixel() - tile index outside tile set count\n");
        return;
    }
    // Clamped as in the reading builtin, so a given point reads and writes the same cell.
    Cell(c.tilemap, Clamp(c.cx, c.tilemap->width), Clamp(c.cy, c.tilemap->height)) = data;
    RValue_SetBool(&result, true);
}

void F_TilemapGetCellXAtPixel(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    if (!LayerBuiltin_CountOk(argc)) return;
    PixelCell c;
    // The column is returned as computed, without the clamp used when reading or writing a cell.
    if (FindPixelCell(args, 1, "tilemap_get_cell_x_at_pixel", false, &c)) QbSetReal(result, c.cx);
}

void F_TilemapGetCellYAtPixel(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    if (!LayerBuiltin_CountOk(argc)) return;
    PixelCell c;
    // The row, likewise not clamped.
    if (FindPixelCell(args, 1, "tilemap_get_cell_y_at_pixel", false, &c)) QbSetReal(result, c.cy);
}

void F_TilemapClear(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    if (!LayerBuiltin_CountOk(argc)) return;
    CLayerTilemapElement* t = FindTilemap(args, nullptr);
    // A missing tilemap is passed over without a message, while one without cells is a script
    // error.
    if (t == nullptr || Corrupted(t, "tilemap_clear() - tilemap element corrupted")) return;
    const uint32_t data = QbGetUint32(args, 1);
    // Writes the same word to every cell, exactly as given. The result stays -1 after success.
    std::fill(t->cells, t->cells + t->CellCount(), data);
}

// ---- Fields -------------------------------------------------------------------------------

void F_TilemapGetFrame(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    if (!LayerBuiltin_CountOk(argc)) return;
    // The cells pointer is not involved, so this also answers for a tilemap without cells.
    if (CLayerTilemapElement* t =
            FindTilemap(args, "tilemap_get_frame() - couldn't find specified tilemap\n"))
        QbSetReal(result, t->frame);
}

void F_TilemapGetMask(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    if (!LayerBuiltin_CountOk(argc)) return;
    if (CLayerTilemapElement* t = FindTilemap(args, "tilemap_get_mask() - couldn't find specified tilemap\n"))
        QbSetReal(result, t->mask);
}

void F_TilemapSetMask(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    if (!LayerBuiltin_CountOk(argc)) return;
    // Only the mask changes; the words already in the cells are not rewritten, so an earlier mask
    // can be put back without loss.
    if (CLayerTilemapElement* t = FindTilemap(args, "tilemap_set_mask() - couldn't find specified tilemap\n"))
        t->mask = QbGetUint32(args, 1);
}

void F_TilemapGetGlobalMask(ZR_BUILTIN_ARGS) {
    // One value for the whole program, not tied to a tilemap, so there is no element to look up or
    // default to return.
    QbSetReal(result, g_TilemapGlobalMask);
}

void F_TilemapSetGlobalMask(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    if (!LayerBuiltin_CountOk(argc)) return;
    // Replaces the whole mask at once; to change single bits, a script has to read it and combine
    // them first.
    g_TilemapGlobalMask = QbGetUint32(args, 0);
}

void F_TilemapGetTileset(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    if (!LayerBuiltin_CountOk(argc)) return;
    if (CLayerTilemapElement* t = FindTilemap(args, nullptr)) QbSetReal(result, t->tileset);
}

void F_TilemapTileset(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    if (!LayerBuiltin_CountOk(argc)) return;
    // The cells keep their words, and these are not compared with the tile count of the new tile
    // set.
    if (CLayerTilemapElement* t = FindTilemap(args, nullptr)) t->tileset = QbGetInt32(args, 1);
}

namespace {
// Common body of the two tile size builtins; `width` chooses which dimension is returned. A
// missing tilemap gives -1 quietly, while a tilemap whose tile set cannot be found is a script
// error and also leaves -1.
void TileSize(RValue& result, int argc, const RValue* args, bool width, const char* missing) {
    QbSetReal(result, -1);
    if (!LayerBuiltin_CountOk(argc)) return;
    CLayerTilemapElement* t = FindTilemap(args, nullptr);
    if (t == nullptr) return;
    TilesetView tileset;
    if (!Tileset_Get(t->tileset, &tileset)) {
        Error_Show(missing, false);
        return;
    }
    QbSetReal(result, width ? tileset.tile_width : tileset.tile_height);
}
} // namespace

void F_TilemapGetTileWidth(ZR_BUILTIN_ARGS) {
    TileSize(result, argc, args, true, "tilemap_get_tile_width() - could not find tileset for this map");
}

void F_TilemapGetTileHeight(ZR_BUILTIN_ARGS) {
    TileSize(result, argc, args, false, "tilemap_get_tile_height() - could not find tileset for this map");
}

void F_TilemapGetWidth(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    if (!LayerBuiltin_CountOk(argc)) return;
    // The size is in cells, the same number that InGrid uses as its exclusive limit.
    if (CLayerTilemapElement* t = FindTilemap(args, nullptr)) QbSetReal(result, t->width);
}

void F_TilemapGetHeight(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    if (!LayerBuiltin_CountOk(argc)) return;
    if (CLayerTilemapElement* t = FindTilemap(args, nullptr)) QbSetReal(result, t->height);
}

void F_TilemapSetWidth(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    if (!LayerBuiltin_CountOk(argc)) return;
    CLayerTilemapElement* t = FindTilemap(args, nullptr);
    if (t == nullptr) return;
    const int32_t width = QbGetInt32(args, 1);
    // The new width is tested together with the current height, since the limit is on the number
    // of cells. At a height of 8192 a width of 8193 is refused and the map stays as it was.
    if (!SizeAllowed(width, t->height))
        LayerBuiltin_CountError("tilemap_set_width() - tilemap too large");
    else
        CLayerManager::ResizeTilemap(t, width, t->height);
}

void F_TilemapSetHeight(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    if (!LayerBuiltin_CountOk(argc)) return;
    CLayerTilemapElement* t = FindTilemap(args, nullptr);
    if (t == nullptr) return;
    const int32_t height = QbGetInt32(args, 1);
    // Same test with the roles exchanged: the current width and the new height.
    if (!SizeAllowed(t->width, height))
        LayerBuiltin_CountError("tilemap_set_height() - tilemap too large");
    else
        CLayerManager::ResizeTilemap(t, t->width, height);
}

void F_TilemapGetX(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    if (!LayerBuiltin_CountOk(argc)) return;
    if (CLayerTilemapElement* t = FindTilemap(args, nullptr)) QbSetReal(result, t->x);
}

void F_TilemapGetY(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    if (!LayerBuiltin_CountOk(argc)) return;
    if (CLayerTilemapElement* t = FindTilemap(args, nullptr)) QbSetReal(result, t->y);
}

void F_TilemapX(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    if (!LayerBuiltin_CountOk(argc)) return;
    // Stores the offset and leaves the result at -1; F_TilemapGetX reads the same field back.
    if (CLayerTilemapElement* t = FindTilemap(args, nullptr)) t->x = QbGetFloat(args, 1);
}

void F_TilemapY(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    if (!LayerBuiltin_CountOk(argc)) return;
    if (CLayerTilemapElement* t = FindTilemap(args, nullptr)) t->y = QbGetFloat(args, 1);
}

// ---- Drawing ------------------------------------------------------------------------------

namespace {
// Depth of the calling instance, or 0 when `self` leads to no instance, so drawing also works
// without one.
float DepthOf(CInstance* self) {
    const CInstance* instance = Instance_From(self);
    return instance != nullptr ? instance->depth : 0.0f;
}
} // namespace

void F_DrawTilemap(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    if (!LayerBuiltin_CountOk(argc)) return;
    CLayerTilemapElement* t = FindTilemap(args, "draw_tilemap() - couldn't find specified tilemap\n");
    // Drawing needs cells, so an empty tilemap is turned away here as a script error.
    if (t == nullptr || Corrupted(t, "draw_tilemap() - tilemap element corrupted")) return;
    // No layer is passed, and the position comes from the arguments. The depth is that of the
    // calling instance, not that of the layer holding the tilemap.
    Tilemap_Draw(nullptr, t, QbGetFloat(args, 1), QbGetFloat(args, 2), DepthOf(self));
}

void F_DrawTile(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    if (!LayerBuiltin_CountOk(argc)) return;
    // This is the id of a tile set, not of an element, so neither a room nor a tilemap is needed.
    const int32_t background = QbGetInt32(args, 0);
    TilesetView tileset;
    if (!Tileset_Get(background, &tileset)) {
        LayerBuiltin_NotFound("draw_tile() - couldn't find specified tilemap\n");
        return;
    }
    const uint32_t data = QbGetUint32(args, 1);
    // There is no tilemap here and so no mask to apply: the index bits of the raw word are
    // compared directly. A negative count is raised to 0, which rejects every index.
    if ((data & kTileIndexMask) >= uint32_t(std::max(tileset.tile_count, 0))) {
        LayerBuiltin_NotFound("draw_tile() - tile index outside tile set count\n");
        return;
    }
    Tile_Draw(background, data, QbGetInt32(args, 2), QbGetFloat(args, 3), QbGetFloat(args, 4), DepthOf(self));
}

// ---- Tile data words ----------------------------------------------------------------------

namespace {
// The tile data builtins answer a word made from their arguments; -1 after
// a wrong count.
void SetWord(RValue& result, int argc, const RValue* args, double (*word)(const RValue* args)) {
    QbSetReal(result, -1);
    // The function runs only after the count is accepted, so the lambdas below may read their
    // arguments without checks. They must capture nothing, because they are passed as plain
    // function pointers.
    if (LayerBuiltin_CountOk(argc)) QbSetReal(result, word(args));
}
} // namespace

void F_TileSetEmpty(ZR_BUILTIN_ARGS) {
    // Nothing in a room changes: the script gets a new word back and must store it itself, for
    // instance with F_TilemapSet. The same holds for the other word setters below.
    SetWord(result, argc, args, [](const RValue* a) -> double { return Tile_SetEmpty(QbGetUint32(a, 0)); });
}
void F_TileSetIndex(ZR_BUILTIN_ARGS) {
    SetWord(result, argc, args,
            [](const RValue* a) -> double { return Tile_SetIndex(QbGetUint32(a, 0), QbGetUint32(a, 1)); });
}
void F_TileSetMirror(ZR_BUILTIN_ARGS) {
    SetWord(result, argc, args, [](const RValue* a) -> double {
        // The flag counts as on only above 0.5, so 1 sets the bit while 0.5, 0 and -1 clear it.
        return Tile_SetBit(QbGetUint32(a, 0), kTileMirror, QbGetReal(a, 1) > 0.5);
    });
}
void F_TileSetFlip(ZR_BUILTIN_ARGS) {
    SetWord(result, argc, args, [](const RValue* a) -> double {
        return Tile_SetBit(QbGetUint32(a, 0), kTileFlip, QbGetReal(a, 1) > 0.5);
    });
}
void F_TileSetRotate(ZR_BUILTIN_ARGS) {
    SetWord(result, argc, args, [](const RValue* a) -> double {
        // Same threshold as mirror and flip. Each of the three has its own bit, so they can be
        // combined in one word.
        return Tile_SetBit(QbGetUint32(a, 0), kTileRotate, QbGetReal(a, 1) > 0.5);
    });
}
void F_TileGetEmpty(ZR_BUILTIN_ARGS) {
    SetWord(result, argc, args,
            [](const RValue* a) -> double { return (QbGetUint32(a, 0) & kTileIndexMask) == 0 ? 1 : 0; });
}
void F_TileGetIndex(ZR_BUILTIN_ARGS) {
    // Drops the flag bits, so a mirrored tile and a plain one report the same index.
    SetWord(result, argc, args, [](const RValue* a) -> double { return QbGetUint32(a, 0) & kTileIndexMask; });
}
void F_TileGetMirror(ZR_BUILTIN_ARGS) {
    SetWord(result, argc, args,
            [](const RValue* a) -> double { return (QbGetUint32(a, 0) & kTileMirror) != 0 ? 1 : 0; });
}
void F_TileGetFlip(ZR_BUILTIN_ARGS) {
    SetWord(result, argc, args,
            [](const RValue* a) -> double { return (QbGetUint32(a, 0) & kTileFlip) != 0 ? 1 : 0; });
}
void F_TileGetRotate(ZR_BUILTIN_ARGS) {
    SetWord(result, argc, args,
            [](const RValue* a) -> double { return (QbGetUint32(a, 0) & kTileRotate) != 0 ? 1 : 0; });
}
