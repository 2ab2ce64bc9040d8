// The tile builtins of the "Graphic.." group: the tiles of the current room
// added, found, read, changed and deleted one at a time by id, or as layers
// (every tile of one depth). Ids are taken to the nearest integer; depths,
// positions, scales and alphas pass in single precision. A field setter
// changes the record in place: a new depth shows when the room next orders
// its drawing.
#include "builtins/resources/Function_Tile.h"

#include <vector>

#include "builtins/draw/Graphics_RealArray.h"
#include "gamedata/Background_Main.h"
#include "script/Builtin_Args.h"
#include "script/Code_Error.h"
#include "world/instances/World_Instances.h"
#include "world/rooms/World_Room.h"

namespace {

constexpr const char* kNoTile = "Tile does not exist.";

float Single(int argc, const SValue* args, int i) { return float(Arg_Real(argc, args, i)); }
// Narrowed to single precision, then to the nearest integer.
int32_t NearestSingle(int argc, const SValue* args, int i) { return Real_RoundEven32(Single(argc, args, i)); }

// The tile of the current room with the id; null (reported) when there is none.
STile* TileById(int32_t id) {
    CGameRoom* room = Game().room;
    const int index = room != nullptr ? room->FindTile(id) : -1;
    if (index < 0) {
        Code_ReportRuntimeError(kNoTile, false);
        return nullptr;
    }
    return &room->m_tiles[size_t(index)];
}
STile* TileArg(int argc, const SValue* args) { return TileById(Arg_Round(argc, args, 0)); }

// A field of the tile named by the first argument, as a real; 0 when there
// is no such tile.
template <typename T>
void GetField(SValue* result, const STile* tile, T STile::*field) {
    if (tile != nullptr) *result = SValue_Real(double(tile->*field));
}

// The ids of the tiles that pass the test, in array order, as a one-row
// array that holds a single 0 when none does.
template <typename Test>
void MakeIdArray(SValue* result, const CGameRoom& room, Test test) {
    std::vector<double> ids;
    for (const STile& t : room.m_tiles)
        if (test(t)) ids.push_back(t.id);
    if (ids.empty()) ids.push_back(0);
    Graphics_MakeRealArray(result, ids.data(), int(ids.size()));
}

bool HasTiles(const CGameRoom* room) { return room != nullptr && !room->m_tiles.empty(); }

}  // namespace

// Appends a tile cut from the background: its id, or -1 when the background
// does not exist.
WF_BUILTIN(F_TileAdd) {
    *result = SValue_Real(-1);
    STile t;
    t.background = Arg_Round(argc, args, 0);
    if (!Background_Exists(t.background)) {
        Code_ReportRuntimeError("Background does not exist.", false);
        return;
    }
    if (Game().room == nullptr) return;
    t.left = Arg_Round(argc, args, 1);
    t.top = Arg_Round(argc, args, 2);
    t.width = Arg_Round(argc, args, 3);
    t.height = Arg_Round(argc, args, 4);
    t.x = Single(argc, args, 5);
    t.y = Single(argc, args, 6);
    t.depth = Single(argc, args, 7);
    const int index = Game().room->AddTile(t);
    *result = SValue_Real(Game().room->m_tiles[size_t(index)].id);
}

WF_BUILTIN(F_TileDelete) {
    if (const STile* t = TileArg(argc, args)) Game().room->DeleteTile(int(t - Game().room->m_tiles.data()));
}

WF_BUILTIN(F_TileExists) {
    *result = SValue_Real(Game().room != nullptr && Game().room->FindTile(Arg_Round(argc, args, 0)) >= 0 ? 1 : 0);
}

WF_BUILTIN(F_TileGetCount) { *result = SValue_Real(Game().room != nullptr ? double(Game().room->m_tiles.size()) : 0); }

// The id of the tile at an array index, so that game code can walk the
// tiles with tile_get_count; -1 outside the array.
WF_BUILTIN(F_TileGetId) {
    if (argc != 1 || !Arg_IsReal(argc, args, 0)) {
        Code_ReportRuntimeError("Incorrect argument type", false);
        return;
    }
    const int32_t index = Arg_Trunc(argc, args, 0);
    const bool inside = Game().room != nullptr && index >= 0 && size_t(index) < Game().room->m_tiles.size();
    *result = SValue_Real(inside ? Game().room->m_tiles[size_t(index)].id : -1);
}

// Both id lists answer real 0, without looking at their arguments, while
// the room has no tiles.
WF_BUILTIN(F_TileGetIds) {
    if (!HasTiles(Game().room)) return;
    if (argc != 0) {
        Code_ReportRuntimeError("Incorrect argument count", false);
        return;
    }
    MakeIdArray(result, *Game().room, [](const STile&) { return true; });
}

WF_BUILTIN(F_TileGetIdsAtDepth) {
    if (!HasTiles(Game().room)) return;
    if (argc != 1 || !Arg_IsReal(argc, args, 0)) {
        Code_ReportRuntimeError("Incorrect arguments", false);
        return;
    }
    const float depth = Single(argc, args, 0);
    MakeIdArray(result, *Game().room, [depth](const STile& t) { return t.depth == depth; });
}

WF_BUILTIN(F_TileGetX) { GetField(result, TileArg(argc, args), &STile::x); }
WF_BUILTIN(F_TileGetY) { GetField(result, TileArg(argc, args), &STile::y); }
WF_BUILTIN(F_TileGetLeft) { GetField(result, TileArg(argc, args), &STile::left); }
WF_BUILTIN(F_TileGetTop) { GetField(result, TileArg(argc, args), &STile::top); }
WF_BUILTIN(F_TileGetWidth) { GetField(result, TileArg(argc, args), &STile::width); }
WF_BUILTIN(F_TileGetHeight) { GetField(result, TileArg(argc, args), &STile::height); }
WF_BUILTIN(F_TileGetDepth) { GetField(result, TileArg(argc, args), &STile::depth); }
WF_BUILTIN(F_TileGetXScale) { GetField(result, TileArg(argc, args), &STile::xscale); }
WF_BUILTIN(F_TileGetYScale) { GetField(result, TileArg(argc, args), &STile::yscale); }
WF_BUILTIN(F_TileGetAlpha) { GetField(result, TileArg(argc, args), &STile::alpha); }
WF_BUILTIN(F_TileGetVisible) { GetField(result, TileArg(argc, args), &STile::visible); }
WF_BUILTIN(F_TileGetBlend) { GetField(result, TileArg(argc, args), &STile::blend); }
WF_BUILTIN(F_TileGetBackground) { GetField(result, TileArg(argc, args), &STile::background); }

WF_BUILTIN(F_TileSetPosition) {
    if (STile* t = TileArg(argc, args)) t->x = Single(argc, args, 1), t->y = Single(argc, args, 2);
}
WF_BUILTIN(F_TileSetVisible) {
    if (STile* t = TileArg(argc, args)) t->visible = Single(argc, args, 1) >= 0.5f;
}
// Any index is taken: a background that does not exist draws nothing.
WF_BUILTIN(F_TileSetBackground) {
    if (STile* t = TileArg(argc, args)) t->background = NearestSingle(argc, args, 1);
}
WF_BUILTIN(F_TileSetRegion) {
    if (STile* t = TileArg(argc, args)) {
        t->left = NearestSingle(argc, args, 1);
        t->top = NearestSingle(argc, args, 2);
        t->width = NearestSingle(argc, args, 3);
        t->height = NearestSingle(argc, args, 4);
    }
}
WF_BUILTIN(F_TileSetDepth) {
    if (STile* t = TileArg(argc, args)) t->depth = Single(argc, args, 1);
}
WF_BUILTIN(F_TileSetScale) {
    if (STile* t = TileArg(argc, args)) t->xscale = Single(argc, args, 1), t->yscale = Single(argc, args, 2);
}
WF_BUILTIN(F_TileSetBlend) {
    if (STile* t = TileArg(argc, args)) t->blend = Arg_Round(argc, args, 1);
}
WF_BUILTIN(F_TileSetAlpha) {
    if (STile* t = TileArg(argc, args)) t->alpha = Single(argc, args, 1);
}

// Layers: every tile whose depth equals the first argument in single
// precision. Without a room there is nothing to change.
WF_BUILTIN(F_TileLayerHide) {
    if (Game().room != nullptr) Game().room->HideTileLayer(Single(argc, args, 0));
}
WF_BUILTIN(F_TileLayerShow) {
    if (Game().room != nullptr) Game().room->ShowTileLayer(Single(argc, args, 0));
}
WF_BUILTIN(F_TileLayerDelete) {
    if (Game().room != nullptr) Game().room->DeleteTileLayer(Single(argc, args, 0));
}
WF_BUILTIN(F_TileLayerShift) {
    if (Game().room != nullptr)
        Game().room->ShiftTileLayer(Single(argc, args, 0), Single(argc, args, 1), Single(argc, args, 2));
}
// The id of the layer's tile at the point whose centre is nearest; -1 when none.
WF_BUILTIN(F_TileLayerFind) {
    const int index = Game().room != nullptr
                          ? Game().room->FindTileAt(Single(argc, args, 0), Single(argc, args, 1), Single(argc, args, 2))
                          : -1;
    *result = SValue_Real(index >= 0 ? Game().room->m_tiles[size_t(index)].id : -1);
}
WF_BUILTIN(F_TileLayerDeleteAt) {
    if (Game().room != nullptr)
        Game().room->DeleteTilesAt(Single(argc, args, 0), Single(argc, args, 1), Single(argc, args, 2));
}
WF_BUILTIN(F_TileLayerDepth) {
    if (Game().room != nullptr) Game().room->SetTileLayerDepth(Single(argc, args, 0), Single(argc, args, 1));
}
