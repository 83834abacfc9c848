// Bindings of the legacy tile builtins: tiles cut from a background and kept
// in the running room's own tile list (not on layers), addressed by id. A
// missing tile or background is a non-fatal report after which the builtin
// gives its default; depth operations that match no tile change nothing.
#include "engine/layers/builtins/legacy_tile_builtins.h"

#include <iterator>

#include "engine/core/builtins/argument_getters.h"
#include "engine/core/builtins/builtin_results.h"
#include "engine/core/builtins/builtin_rows.h"
#include "engine/core/subsystem_hooks/runner_state.h"
#include "engine/core/system/error_report.h"
#include "engine/layers/builtins/layer_builtin_support.h"
#include "engine/runner/resources/resource_lists.h"
#include "engine/runner/rooms/room.h"

// Lets scripts add, find, read, change and delete the tiles stored in the running room's list. A
// script holds an id, which is turned into a list index by FindTile on each call and used at once,
// so no position is remembered between calls. Single-field access goes through GetField and
// SetField, which share the lookup and the report in TileArg. Builtins that work on a depth or on
// the whole list skip that path, check for a running room and call the room directly. The setters
// and delete operations leave the result as it was passed in.
#define ZR_BUILTIN_TABLE "engine/layers/builtins/legacy_tile_builtin_table.inc"
#include "engine/core/builtins/builtin_table_declarations.h"

namespace {

// Shared by TileArg and F_TileDelete so both report a missing tile in the same words.
constexpr const char* kNoTile = "Tile does not exist.";

// The running room's tile with the id in argument 0, or null after the
// report.
RoomTile* TileArg(const RValue* args) {
    CRoom* room = g_RunRoom;
    // Having no running room is folded into the same -1 as an unknown id, so one test and one
    // report cover both.
    const int32_t index = room != nullptr ? room->FindTile(QbGetInt32(args, 0)) : -1;
    if (index < 0) {
        Error_ShowWithCallStack(kNoTile, false);
        return nullptr;
    }
    // Points into the room's own list, so it is meant for use within the current call and must not
    // be kept or freed.
    return &room->tiles[size_t(index)];
}

// The reader may return an integer, float or unsigned field, and the cast to double lets one
// template serve them all. A missing tile gives 0 after the report from TileArg, so 0 alone does
// not prove that the tile exists.
template <typename Read> void GetField(RValue& result, const RValue* args, Read read) {
    const RoomTile* tile = TileArg(args);
    QbSetReal(result, tile != nullptr ? double(read(*tile)) : 0.0);
}

// The writer runs only when the tile was found, so the lambdas below can use their reference
// without a check. It receives no result, which is why the setters leave that untouched.
template <typename Write> void SetField(const RValue* args, Write write) {
    if (RoomTile* tile = TileArg(args)) write(*tile);
}

// The ids of the tiles the filter keeps, in list order.
template <typename Keep> std::vector<double> TileIds(const CRoom& room, Keep keep) {
    // Collected as doubles because the list goes straight into a script array of numbers.
    std::vector<double> ids;
    for (const RoomTile& t : room.tiles)
        if (keep(t)) ids.push_back(t.id);
    return ids;
}

} // namespace

// ---- Tiles by id ----------------------------------------------------------------------

void F_TileAdd(ZR_BUILTIN_ARGS) {
    QbSetReal(result, -1);
    const int32_t background = QbGetInt32(args, 0);
    // Checked before the room, so a bad background is reported even when no room is running. A
    // missing room, in contrast, returns -1 without a report.
    if (!Background_Exists(background)) {
        Error_ShowWithCallStack("Background does not exist.", false);
        return;
    }
    if (g_RunRoom == nullptr) return;
    // Scale, blend, alpha and visibility are not arguments and keep the defaults of RoomTile.
    RoomTile tile;
    tile.background = background;
    tile.left = QbGetInt32(args, 1);
    tile.top = QbGetInt32(args, 2);
    tile.width = QbGetInt32(args, 3);
    tile.height = QbGetInt32(args, 4);
    tile.x = QbGetFloat(args, 5);
    tile.y = QbGetFloat(args, 6);
    tile.depth = QbGetFloat(args, 7);
    // The id is read from the stored entry, not from the local `tile`, which is only the template
    // for it. AddTile returns a list index, which must not be handed to the script in place of the
    // id.
    const int32_t index = g_RunRoom->AddTile(tile);
    QbSetReal(result, g_RunRoom->tiles[size_t(index)].id);
}

void F_TileDelete(ZR_BUILTIN_ARGS) {
    CRoom* room = g_RunRoom;
    // DeleteTile needs the index and TileArg gives only a pointer, so the lookup is repeated here
    // with the same report.
    const int32_t index = room != nullptr ? room->FindTile(QbGetInt32(args, 0)) : -1;
    if (index < 0) {
        Error_ShowWithCallStack(kNoTile, false);
        return;
    }
    room->DeleteTile(index);
}

void F_TileExists(ZR_BUILTIN_ARGS) {
    // Calls FindTile directly and not TileArg, because asking about a missing tile is a normal
    // question and should raise no report.
    QbSetReal(result, g_RunRoom != nullptr && g_RunRoom->FindTile(QbGetInt32(args, 0)) >= 0 ? 1 : 0);
}

// The getters from here on only name the field; lookup, report, conversion and the 0 default all
// happen in GetField.
void F_TileGetX(ZR_BUILTIN_ARGS) {
    GetField(result, args, [](const RoomTile& t) { return t.x; });
}
void F_TileGetY(ZR_BUILTIN_ARGS) {
    GetField(result, args, [](const RoomTile& t) { return t.y; });
}
void F_TileGetBackground(ZR_BUILTIN_ARGS) {
    GetField(result, args, [](const RoomTile& t) { return t.background; });
}
void F_TileGetLeft(ZR_BUILTIN_ARGS) {
    GetField(result, args, [](const RoomTile& t) { return t.left; });
}
void F_TileGetTop(ZR_BUILTIN_ARGS) {
    GetField(result, args, [](const RoomTile& t) { return t.top; });
}
void F_TileGetWidth(ZR_BUILTIN_ARGS) {
    GetField(result, args, [](const RoomTile& t) { return t.width; });
}
void F_TileGetHeight(ZR_BUILTIN_ARGS) {
    GetField(result, args, [](const RoomTile& t) { return t.height; });
}
void F_TileGetDepth(ZR_BUILTIN_ARGS) {
    GetField(result, args, [](const RoomTile& t) { return t.depth; });
}
void F_TileGetXScale(ZR_BUILTIN_ARGS) {
    GetField(result, args, [](const RoomTile& t) { return t.xscale; });
}
void F_TileGetYScale(ZR_BUILTIN_ARGS) {
    GetField(result, args, [](const RoomTile& t) { return t.yscale; });
}
void F_TileGetBlend(ZR_BUILTIN_ARGS) {
    GetField(result, args, [](const RoomTile& t) { return t.blend; });
}
void F_TileGetAlpha(ZR_BUILTIN_ARGS) {
    GetField(result, args, [](const RoomTile& t) { return t.alpha; });
}
void F_TileGetVisible(ZR_BUILTIN_ARGS) {
    // Turned into a number, so a hidden tile and a missing one both read 0, the latter with a
    // report.
    GetField(result, args, [](const RoomTile& t) { return t.visible ? 1 : 0; });
}

void F_TileSetAlpha(ZR_BUILTIN_ARGS) {
    // The lambda captures `args` by reference, which is sound because SetField runs it before
    // returning.
    SetField(args, [&](RoomTile& t) { t.alpha = QbGetFloat(args, 1); });
}
void F_TileSetBackground(ZR_BUILTIN_ARGS) {
    SetField(args, [&](RoomTile& t) { t.background = QbGetInt32(args, 1); });
}
void F_TileSetBlend(ZR_BUILTIN_ARGS) {
    // Read as a signed integer and then reinterpreted, so -1 is stored as 4294967295.
    SetField(args, [&](RoomTile& t) { t.blend = uint32_t(QbGetInt32(args, 1)); });
}
void F_TileSetDepth(ZR_BUILTIN_ARGS) {
    // Moves this one tile only; F_TileLayerDepth is the builtin that works on tiles by depth.
    SetField(args, [&](RoomTile& t) { t.depth = QbGetFloat(args, 1); });
}
void F_TileSetPosition(ZR_BUILTIN_ARGS) {
    // Both coordinates are written under one lookup, so a missing tile is reported once.
    SetField(args, [&](RoomTile& t) {
        t.x = QbGetFloat(args, 1);
        t.y = QbGetFloat(args, 2);
    });
}
void F_TileSetRegion(ZR_BUILTIN_ARGS) {
    SetField(args, [&](RoomTile& t) {
        // Uses the same argument positions for the source rectangle as F_TileAdd.
        t.left = QbGetInt32(args, 1);
        t.top = QbGetInt32(args, 2);
        t.width = QbGetInt32(args, 3);
        t.height = QbGetInt32(args, 4);
    });
}
void F_TileSetScale(ZR_BUILTIN_ARGS) {
    SetField(args, [&](RoomTile& t) {
        t.xscale = QbGetFloat(args, 1);
        t.yscale = QbGetFloat(args, 2);
    });
}
void F_TileSetVisible(ZR_BUILTIN_ARGS) {
    SetField(args, [&](RoomTile& t) { t.visible = QbGetBool(args, 1); });
}

// ---- The tile list ----------------------------------------------------------------------

void F_TileGetCount(ZR_BUILTIN_ARGS) {
    QbSetReal(result, g_RunRoom != nullptr ? g_RunRoom->TileCount() : 0);
}

void F_TileGetId(ZR_BUILTIN_ARGS) {
    const int32_t position = QbGetInt32(args, 0);
    // The argument is a position in the list, not an id. With three tiles, positions 0 to 2 are
    // valid and 3 or -1 gives -1. The room test comes first because TileCount is called on it.
    const bool inside = g_RunRoom != nullptr && position >= 0 && position < g_RunRoom->TileCount();
    QbSetReal(result, inside ? g_RunRoom->tiles[size_t(position)].id : -1);
}

void F_TileGetIds(ZR_BUILTIN_ARGS) {
    // With no room or no tiles the result is left as it was passed in, and no array is made.
    if (g_RunRoom == nullptr || g_RunRoom->tiles.empty()) return;
    if (argc != 0) {
        Error_ShowWithCallStack("Incorrect argument count", false);
        return;
    }
    SetNumberArray(result, TileIds(*g_RunRoom, [](const RoomTile&) { return true; }));
}

void F_TileGetIdsAtDepth(ZR_BUILTIN_ARGS) {
    if (g_RunRoom == nullptr || g_RunRoom->tiles.empty()) return;
    const float depth = QbGetFloat(args, 0);
    // An exact float comparison. It is dependable here because tile depths are also stored from
    // QbGetFloat, so the same script number rounds to the same float on both sides.
    std::vector<double> ids = TileIds(*g_RunRoom, [depth](const RoomTile& t) { return t.depth == depth; });
    // When tiles exist but none has this depth, the script gets an array holding a single 0
    // instead of an empty one.
    if (ids.empty()) ids.push_back(0);
    SetNumberArray(result, ids);
}

// ---- Tiles by depth ---------------------------------------------------------------------

void F_TileLayerDelete(ZR_BUILTIN_ARGS) {
    if (g_RunRoom != nullptr) g_RunRoom->DeleteTilesAtDepth(QbGetFloat(args, 0));
}

void F_TileLayerDeleteAt(ZR_BUILTIN_ARGS) {
    // The room does the matching; without a running room the call does nothing.
    if (g_RunRoom != nullptr)
        g_RunRoom->DeleteTilesAt(QbGetFloat(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2));
}

void F_TileLayerDepth(ZR_BUILTIN_ARGS) {
    if (g_RunRoom != nullptr) g_RunRoom->SetTileDepth(QbGetFloat(args, 0), QbGetFloat(args, 1));
}

void F_TileLayerFind(ZR_BUILTIN_ARGS) {
    const int32_t index =
        g_RunRoom != nullptr
            ? g_RunRoom->FindTileAt(QbGetFloat(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2))
            : -1;
    // An index of 0 or more can only come from a non-null room, so the room may be dereferenced
    // here. The index is turned into an id, since the other builtins expect ids.
    QbSetReal(result, index >= 0 ? g_RunRoom->tiles[size_t(index)].id : -1);
}

void F_TileLayerHide(ZR_BUILTIN_ARGS) {
    if (g_RunRoom != nullptr) g_RunRoom->HideTilesAtDepth(QbGetFloat(args, 0));
}

void F_TileLayerShow(ZR_BUILTIN_ARGS) {
    if (g_RunRoom != nullptr) g_RunRoom->ShowTilesAtDepth(QbGetFloat(args, 0));
}

void F_TileLayerShift(ZR_BUILTIN_ARGS) {
    if (g_RunRoom != nullptr)
        g_RunRoom->ShiftTilesAtDepth(QbGetFloat(args, 0), QbGetFloat(args, 1), QbGetFloat(args, 2));
}

// The array body is the same table file named at the top for the declarations, so one entry there
// both declares a builtin and registers it.
const BuiltinRow kLegacyTileBuiltinRows[] = {
#include "engine/layers/builtins/legacy_tile_builtin_table.inc"
};
// The header declares the array without a size, so other files cannot compute its length and need
// this constant.
const size_t kLegacyTileBuiltinRowCount = std::size(kLegacyTileBuiltinRows);

void InitLegacyTileFunctions() {
    Builtins_RegisterRows(kLegacyTileBuiltinRows);
}
