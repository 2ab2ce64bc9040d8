// The priority and grid builtins of the "DS.." group.
#include <cstdio>

#include "builtins/ds/Function_DS.h"
#include "ds/DS_Grid.h"
#include "ds/DS_Pools.h"
#include "ds/DS_Priority.h"
#include "ds/DS_Value.h"
#include "foundation/Console.h"
#include "script/Builtin_Args.h"
#include "script/Code_Error.h"

namespace {

// The most cells a grid may have (16 bytes each: 1 GiB).
constexpr int64_t kGridMaxCells = int64_t{1} << 26;

// The three find builtins of the priorities end here. Their lookups answer with a pointer, and a
// null one becomes undefined, which game code can tell apart from a stored 0.
void ReturnOrUndefined(SValue* result, const SValue* value) {
    if (value != nullptr)
        DS_Return(result, value);
    else
        DS_ReturnUndefined(result);
}

// A size the builtins accept: both dimensions at least 1 and a sane cell
// count. Anything else is a fatal error.
bool GridSizeAccepted(const char* verb, int32_t width, int32_t height) {
    // Negative sizes take the same path as 0, so -3 by 5 is fatal too.
    if (width < 1 || height < 1) {
        char text[96];
        std::snprintf(text, sizeof text, "Error: Can not %s a grid with a dimension of 0\n", verb);
        // The verb, create or resize, only completes the message. The true makes the error fatal,
        // unlike the refusal below.
        Code_ReportRuntimeError(text, true);
        return false;
    }
    // The product is taken in 64 bits: 65536 x 65536 is 2^32, which does not fit an int32_t and
    // could slip under the limit. The limit itself is allowed: 8192 x 8192 is exactly 67108864
    // cells and passes this test, while 8192 x 8193 is refused. The grid class can still turn down
    // a size that passes.
    if (static_cast<int64_t>(width) * height > kGridMaxCells || !CDS_Grid::SizeAllowed(width, height)) {
        // A bound of the runner, not an error of the game: refused in one
        // line, as the other bounds are, and the game goes on.
        DebugConsole->Output("ds_grid_%s: refused: a grid of %d x %d cells, more than the %lld a grid may hold\n", verb,
                             width, height, static_cast<long long>(kGridMaxCells));
        return false;
    }
    return true;
}

// Only prints a line; the caller decides what happens next. The id is a parameter of its own
// because the message names the grid by number.
void ReportOutside(int32_t id, int32_t x, int32_t y, const CDS_Grid* grid) {
    OutputConsole->Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", id, x, y, grid->Width(),
                          grid->Height());
}

// The validating store: (grid, x, y, value).
enum class EStoreResult { None, Previous, Stored };
// One routine serves the three store builtins, which differ only in what they answer. With 3 in
// the cell and 8 to store, None leaves the result as it came, Previous answers 3 and Stored
// answers 8. A missing grid or cell stores nothing and leaves the result alone in all three.
void GridStore(SValue* result, int argc, SValue* args, EStoreResult what) {
    CDS_Grid* grid = DSArg_Grid(argc, args, 0);
    if (grid == nullptr) return;
    const int32_t x = Arg_Round(argc, args, 1);
    const int32_t y = Arg_Round(argc, args, 2);
    // The pointer leads into the grid itself, so the copy below changes the cell in place.
    SValue* cell = grid->GetCell(x, y);
    if (cell == nullptr) {
        // The id is read again with the same rounding the lookup used, so the message names the
        // grid that was really addressed.
        ReportOutside(Arg_Round(argc, args, 0), x, y, grid);
        return;
    }
    // Has to come before the store, which overwrites the old value.
    if (what == EStoreResult::Previous) DS_Return(result, cell);
    DS_SlotCopy(cell, &args[3]);
    if (what == EStoreResult::Stored) DS_Return(result, &args[3]);
}

// Needs whole cell coordinates, so x and y are rounded here, and the operand is argument 3. The
// result is not touched.
void GridApply(int argc, SValue* args, int32_t op) {
    if (CDS_Grid* grid = DSArg_Grid(argc, args, 0))
        grid->ApplyToCell(Arg_Round(argc, args, 0), op, Arg_Round(argc, args, 1), Arg_Round(argc, args, 2), &args[3]);
}

// The corners go on as unrounded reals, unlike in GridApply; turning them into cells is left to
// the grid. The operand follows the four corners, as argument 5.
void GridRegion(int argc, SValue* args, int32_t op) {
    if (CDS_Grid* g = DSArg_Grid(argc, args, 0))
        g->ApplyToRegion(op, Arg_Real(argc, args, 1), Arg_Real(argc, args, 2), Arg_Real(argc, args, 3),
                         Arg_Real(argc, args, 4), &args[5]);
}

// Centre and radius take one argument less than a rectangle, so the operand is argument 4.
void GridDisk(int argc, SValue* args, int32_t op) {
    if (CDS_Grid* g = DSArg_Grid(argc, args, 0))
        g->ApplyToDisk(op, Arg_Real(argc, args, 1), Arg_Real(argc, args, 2), Arg_Real(argc, args, 3), &args[4]);
}

// Both grids are looked up before anything changes, so a missing one leaves the destination as it
// was. The two ids may name the same grid, and ApplyGridRegion then gets one object as both source
// and destination.
void GridFromGrid(int argc, SValue* args, int32_t op) {
    CDS_Grid* dest = DSArg_Grid(argc, args, 0);
    if (dest == nullptr) return;
    const CDS_Grid* source = DSArg_Grid(argc, args, 1);
    if (source == nullptr) return;
    dest->ApplyGridRegion(op, source, Arg_Real(argc, args, 2), Arg_Real(argc, args, 3), Arg_Real(argc, args, 4),
                          Arg_Real(argc, args, 5), Arg_Real(argc, args, 6), Arg_Real(argc, args, 7));
}

// A rectangle (arguments 1-4) or a disk (arguments 1-3) of the grid.
struct SRect {
    // Kept as reals in argument order. The corners are not sorted here, so x1 may be larger than
    // x2.
    double x1, y1, x2, y2;
};
// The callers read the rectangle before they look up the grid, so the coordinates go through the
// argument readers even when the id names nothing.
SRect RectArgs(int argc, const SValue* args) {
    return {Arg_Real(argc, args, 1), Arg_Real(argc, args, 2), Arg_Real(argc, args, 3), Arg_Real(argc, args, 4)};
}
struct SDisk {
    double xm, ym, r;
};
// Reads one argument less than RectArgs. That is why the value searched for is argument 4 in the
// disk builtins and argument 5 in the rectangle ones.
SDisk DiskArgs(int argc, const SValue* args) {
    return {Arg_Real(argc, args, 1), Arg_Real(argc, args, 2), Arg_Real(argc, args, 3)};
}

}  // namespace

// --- Priorities --------------------------------------------------------------

WF_BUILTIN(F_DsPriorityCreate) { DS_ReturnReal(result, DS_Priority_Register(new CDS_Priority())); }

// Destroying goes by id and not by pointer, so the pool can clear its own entry. Found is not
// involved, and the missing id is reported here.
WF_BUILTIN(F_DsPriorityDestroy) {
    if (!DS_Priority_DestroyId(Arg_Round(argc, args, 0))) DS_ReportError(kDSNoSuchIndex);
}

WF_BUILTIN(F_DsPriorityClear) {
    if (CDS_Priority* p = DSArg_Priority(argc, args, 0)) p->Clear();
}

WF_BUILTIN(F_DsPriorityCopy) {
    // The destination is checked first, so when both ids are wrong only the destination is
    // reported.
    CDS_Priority* dest = DSArg_Priority(argc, args, 0);
    if (dest == nullptr) return;
    if (CDS_Priority* source = DSArg_Priority(argc, args, 1)) dest->Copy(source);
}

WF_BUILTIN(F_DsPrioritySize) {
    // With a missing id the result is left as it came in, after the report.
    if (CDS_Priority* p = DSArg_Priority(argc, args, 0)) DS_ReturnReal(result, p->Size());
}

WF_BUILTIN(F_DsPriorityEmpty) {
    if (CDS_Priority* p = DSArg_Priority(argc, args, 0)) DS_ReturnReal(result, p->Empty() ? 1 : 0);
}

WF_BUILTIN(F_DsPriorityAdd) {
    // Value first, then priority. Both are passed by address without a look at argc, which relies
    // on the fixed count of 3 in the registration table.
    if (CDS_Priority* p = DSArg_Priority(argc, args, 0)) p->Add(&args[1], &args[2]);
}

WF_BUILTIN(F_DsPriorityChangePriority) {
    if (CDS_Priority* p = DSArg_Priority(argc, args, 0)) p->ChangePriority(&args[1], &args[2]);
}

WF_BUILTIN(F_DsPriorityFindPriority) {
    if (CDS_Priority* p = DSArg_Priority(argc, args, 0)) ReturnOrUndefined(result, p->FindPriority(&args[1]));
}

WF_BUILTIN(F_DsPriorityDeleteValue) {
    if (CDS_Priority* p = DSArg_Priority(argc, args, 0)) p->DeleteValue(&args[1]);
}

WF_BUILTIN(F_DsPriorityDeleteMin) {
    // DeleteMin fills the result itself, because the entry it answers with leaves the container.
    // FindMin below can return a pointer to an entry that stays.
    if (CDS_Priority* p = DSArg_Priority(argc, args, 0)) p->DeleteMin(result);
}

WF_BUILTIN(F_DsPriorityFindMin) {
    if (CDS_Priority* p = DSArg_Priority(argc, args, 0)) ReturnOrUndefined(result, p->FindMin());
}

WF_BUILTIN(F_DsPriorityDeleteMax) {
    if (CDS_Priority* p = DSArg_Priority(argc, args, 0)) p->DeleteMax(result);
}

WF_BUILTIN(F_DsPriorityFindMax) {
    if (CDS_Priority* p = DSArg_Priority(argc, args, 0)) ReturnOrUndefined(result, p->FindMax());
}

WF_BUILTIN(F_DsPriorityWrite) {
    if (CDS_Priority* p = DSArg_Priority(argc, args, 0)) p->Write(result);
}

WF_BUILTIN(F_DsPriorityRead) {
    int32_t id;
    const char* text;
    bool legacy;
    // The three variables have no starting value, so this return must come before any use of them.
    if (!DSArg_ReadText(argc, args, &id, &text, &legacy)) return;
    // The id is already an integer here, so the pool is asked directly and the missing id is
    // reported in the else branch.
    if (CDS_Priority* p = DS_GetPriority(id))
        p->Read(text, legacy);
    else
        DS_ReportError(kDSNoSuchIndex);
}

// --- Grids -------------------------------------------------------------------

WF_BUILTIN(F_DsGridCreate) {
    const int32_t width = Arg_Round(argc, args, 0);
    const int32_t height = Arg_Round(argc, args, 1);
    if (!GridSizeAccepted("create", width, height)) {
        // Answers -1 because the 0 a result starts with could be taken for the id of a grid.
        DS_ReturnReal(result, -1);
        return;
    }
    // The pool keeps the new grid from here on, and game code holds only its id. It lives until
    // ds_grid_destroy is called with that id.
    DS_ReturnReal(result, DS_Grid_Register(new CDS_Grid(width, height)));
}

WF_BUILTIN(F_DsGridDestroy) {
    if (!DS_Grid_DestroyId(Arg_Round(argc, args, 0))) DS_ReportError(kDSNoSuchIndex);
}

WF_BUILTIN(F_DsGridCopy) {
    CDS_Grid* dest = DSArg_Grid(argc, args, 0);
    if (dest == nullptr) return;
    if (CDS_Grid* source = DSArg_Grid(argc, args, 1)) dest->Copy(source);
}

WF_BUILTIN(F_DsGridResize) {
    CDS_Grid* grid = DSArg_Grid(argc, args, 0);
    if (grid == nullptr) return;
    // Reals not above 0, and reals that round to 0, are the same error.
    const bool above = Arg_Real(argc, args, 1) > 0 && Arg_Real(argc, args, 2) > 0;
    // When either real is not above 0, both sizes become 0 and the size check refuses them. A
    // width of 0.3 passes the first test but rounds to 0 and is refused as well.
    const int32_t width = above ? Arg_Round(argc, args, 1) : 0;
    const int32_t height = above ? Arg_Round(argc, args, 2) : 0;
    // A refused size leaves the grid as it was.
    if (GridSizeAccepted("resize", width, height)) grid->Resize(width, height);
}

WF_BUILTIN(F_DsGridWidth) {
    if (CDS_Grid* g = DSArg_Grid(argc, args, 0)) DS_ReturnReal(result, g->Width());
}

WF_BUILTIN(F_DsGridHeight) {
    if (CDS_Grid* g = DSArg_Grid(argc, args, 0)) DS_ReturnReal(result, g->Height());
}

WF_BUILTIN(F_DsGridClear) {
    if (CDS_Grid* g = DSArg_Grid(argc, args, 0)) g->Clear(&args[1]);
}

WF_BUILTIN(F_DsGridSet) { GridStore(result, argc, args, EStoreResult::None); }
// Works like ++x: the answer is the value after the store.
WF_BUILTIN(F_DsGridSetPre) { GridStore(result, argc, args, EStoreResult::Stored); }
// Works like x++: the answer is the value the cell held before the store.
WF_BUILTIN(F_DsGridSetPost) { GridStore(result, argc, args, EStoreResult::Previous); }

// Release mode: no messages, but an id or a cell that names nothing is still
// never touched (a write does nothing, a read gives 0).
WF_BUILTIN(F_DsGridSetUnchecked) {
    // Goes straight to the pool, since DSArg_Grid would report a missing id.
    CDS_Grid* grid = DS_GetGrid(Arg_Round(argc, args, 0));
    if (grid != nullptr) grid->SetCell(Arg_Round(argc, args, 1), Arg_Round(argc, args, 2), &args[3]);
}

WF_BUILTIN(F_DsGridGetUnchecked) {
    const CDS_Grid* grid = DS_GetGrid(Arg_Round(argc, args, 0));
    // The coordinates are read only when the grid exists, and a null from either step ends in the
    // same test below.
    const SValue* cell = grid != nullptr ? grid->GetCell(Arg_Round(argc, args, 1), Arg_Round(argc, args, 2)) : nullptr;
    if (cell != nullptr) DS_Return(result, cell);
}

WF_BUILTIN(F_DsGridGet) {
    const CDS_Grid* grid = DSArg_Grid(argc, args, 0);
    if (grid == nullptr) return;
    const SValue* cell = grid->GetCell(Arg_Round(argc, args, 1), Arg_Round(argc, args, 2));
    // A cell outside the grid leaves the result as it came in, and no line is printed here as
    // GridStore does for a write.
    if (cell != nullptr) DS_Return(result, cell);
}

// This builtin and the eight after it differ only in the operation and the shape of the area. A
// single cell has no GRID_OP_SET form, because ds_grid_set goes through GridStore.
WF_BUILTIN(F_DsGridAdd) { GridApply(argc, args, GRID_OP_ADD); }
WF_BUILTIN(F_DsGridMultiply) { GridApply(argc, args, GRID_OP_MULTIPLY); }
WF_BUILTIN(F_DsGridSetRegion) { GridRegion(argc, args, GRID_OP_SET); }
WF_BUILTIN(F_DsGridAddRegion) { GridRegion(argc, args, GRID_OP_ADD); }
WF_BUILTIN(F_DsGridMultiplyRegion) { GridRegion(argc, args, GRID_OP_MULTIPLY); }
WF_BUILTIN(F_DsGridSetDisk) { GridDisk(argc, args, GRID_OP_SET); }
WF_BUILTIN(F_DsGridAddDisk) { GridDisk(argc, args, GRID_OP_ADD); }
WF_BUILTIN(F_DsGridMultiplyDisk) { GridDisk(argc, args, GRID_OP_MULTIPLY); }
WF_BUILTIN(F_DsGridSetGridRegion) { GridFromGrid(argc, args, GRID_OP_SET); }
WF_BUILTIN(F_DsGridAddGridRegion) { GridFromGrid(argc, args, GRID_OP_ADD); }
WF_BUILTIN(F_DsGridMultiplyGridRegion) { GridFromGrid(argc, args, GRID_OP_MULTIPLY); }

WF_BUILTIN(F_DsGridGetSum) {
    const SRect r = RectArgs(argc, args);
    // Sum and mean are plain numbers and come back as doubles.
    if (CDS_Grid* g = DSArg_Grid(argc, args, 0)) DS_ReturnReal(result, g->GetSum(r.x1, r.y1, r.x2, r.y2));
}

WF_BUILTIN(F_DsGridGetMean) {
    const SRect r = RectArgs(argc, args);
    if (CDS_Grid* g = DSArg_Grid(argc, args, 0)) DS_ReturnReal(result, g->GetMean(r.x1, r.y1, r.x2, r.y2));
}

WF_BUILTIN(F_DsGridGetMax) {
    const SRect r = RectArgs(argc, args);
    // The largest cell is handed over through the result slot and not as a double, so the grid
    // itself decides which kind of value comes back. The minimum and the disk forms do the same.
    if (CDS_Grid* g = DSArg_Grid(argc, args, 0)) g->GetMax(r.x1, r.y1, r.x2, r.y2, result);
}

WF_BUILTIN(F_DsGridGetMin) {
    const SRect r = RectArgs(argc, args);
    if (CDS_Grid* g = DSArg_Grid(argc, args, 0)) g->GetMin(r.x1, r.y1, r.x2, r.y2, result);
}

WF_BUILTIN(F_DsGridGetDiskSum) {
    const SDisk d = DiskArgs(argc, args);
    if (CDS_Grid* g = DSArg_Grid(argc, args, 0)) DS_ReturnReal(result, g->GetDiskSum(d.xm, d.ym, d.r));
}

WF_BUILTIN(F_DsGridGetDiskMean) {
    const SDisk d = DiskArgs(argc, args);
    if (CDS_Grid* g = DSArg_Grid(argc, args, 0)) DS_ReturnReal(result, g->GetDiskMean(d.xm, d.ym, d.r));
}

WF_BUILTIN(F_DsGridGetDiskMin) {
    const SDisk d = DiskArgs(argc, args);
    if (CDS_Grid* g = DSArg_Grid(argc, args, 0)) g->GetDiskMin(d.xm, d.ym, d.r, result);
}

WF_BUILTIN(F_DsGridGetDiskMax) {
    const SDisk d = DiskArgs(argc, args);
    if (CDS_Grid* g = DSArg_Grid(argc, args, 0)) g->GetDiskMax(d.xm, d.ym, d.r, result);
}

// Only says whether there is a match, as 1 or 0. ValueX and ValueY always answer a number, so this
// is the call that tells whether that number means anything.
WF_BUILTIN(F_DsGridValueExists) {
    const SRect r = RectArgs(argc, args);
    if (CDS_Grid* g = DSArg_Grid(argc, args, 0))
        DS_ReturnReal(result, g->ValueExists(r.x1, r.y1, r.x2, r.y2, &args[5]) ? 1 : 0);
}

WF_BUILTIN(F_DsGridValueX) {
    const SRect r = RectArgs(argc, args);
    if (CDS_Grid* g = DSArg_Grid(argc, args, 0)) DS_ReturnReal(result, g->ValueX(r.x1, r.y1, r.x2, r.y2, &args[5]));
}

// The x and y of a match come from two separate searches, so they belong to the same cell only if
// the grid and the arguments stay the same between the calls.
WF_BUILTIN(F_DsGridValueY) {
    const SRect r = RectArgs(argc, args);
    if (CDS_Grid* g = DSArg_Grid(argc, args, 0)) DS_ReturnReal(result, g->ValueY(r.x1, r.y1, r.x2, r.y2, &args[5]));
}

WF_BUILTIN(F_DsGridValueDiskExists) {
    // Three arguments describe the disk, so argument 4 is the value to look for.
    const SDisk d = DiskArgs(argc, args);
    if (CDS_Grid* g = DSArg_Grid(argc, args, 0))
        DS_ReturnReal(result, g->ValueDiskExists(d.xm, d.ym, d.r, &args[4]) ? 1 : 0);
}

WF_BUILTIN(F_DsGridValueDiskX) {
    const SDisk d = DiskArgs(argc, args);
    if (CDS_Grid* g = DSArg_Grid(argc, args, 0)) DS_ReturnReal(result, g->ValueDiskX(d.xm, d.ym, d.r, &args[4]));
}

WF_BUILTIN(F_DsGridValueDiskY) {
    const SDisk d = DiskArgs(argc, args);
    if (CDS_Grid* g = DSArg_Grid(argc, args, 0)) DS_ReturnReal(result, g->ValueDiskY(d.xm, d.ym, d.r, &args[4]));
}

WF_BUILTIN(F_DsGridShuffle) {
    if (CDS_Grid* g = DSArg_Grid(argc, args, 0)) g->Shuffle();
}

WF_BUILTIN(F_DsGridWrite) {
    if (CDS_Grid* g = DSArg_Grid(argc, args, 0)) g->Write(result);
}

WF_BUILTIN(F_DsGridRead) {
    int32_t id;
    const char* text;
    bool legacy;
    // A wrong count or a null text ends the call before the grid is looked up, so its contents
    // stay as they were.
    if (!DSArg_ReadText(argc, args, &id, &text, &legacy)) return;
    if (CDS_Grid* g = DS_GetGrid(id))
        g->Read(text, legacy);
    else
        DS_ReportError(kDSNoSuchIndex);
}

WF_BUILTIN(F_DsGridSort) {
    // Stricter than its neighbours: exactly three arguments, each a plain real. The whole kind
    // word is compared, so an integer or a real carrying a mark makes the call do nothing, without
    // a message.
    if (argc != 3) return;
    for (int i = 0; i < 3; ++i)
        if (args[i].kind != VALUE_REAL) return;
    // Id and column are both truncated, and the flag becomes a direction of 1 for ascending or -1
    // for descending. Arguments 2.9, 1.9 and true sort grid 2 by column 1, ascending.
    if (CDS_Grid* g = DSArg_Grid(argc, args, 0, true))
        g->Sort(Arg_Trunc(argc, args, 1), Arg_Flag(argc, args, 2) ? 1 : -1);
}
