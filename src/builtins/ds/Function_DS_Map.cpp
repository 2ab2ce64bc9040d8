// The map builtins of the "DS.." group.
#include "builtins/ds/Function_DS.h"
#include "ds/DS_Map.h"
#include "ds/DS_Pools.h"
#include "ds/DS_Value.h"
#include "script/Builtin_Args.h"

namespace {

// The largest bucket count a map is made with.
constexpr int32_t kMapMaxBuckets = 1 << 24;

// A requested bucket count: below 1 the default, else the next power of two
// (so the key hash masked with count - 1 spreads keys evenly), at most the cap.
int32_t BucketCount(double requested) {
    if (!(requested >= 1)) return CDS_Map::kDefaultBuckets;
    if (requested >= kMapMaxBuckets) return kMapMaxBuckets;
    int32_t n = 1;
    while (n < static_cast<int32_t>(requested)) n <<= 1;
    return n;
}

// Adds (or replaces) key -> a nested list or map id. The value must be a
// plain real naming a container of that kind; result 1 when added (add) or
// replaced (replace).
void AddNested(SValue* result, int argc, SValue* args, bool map, bool replace) {
    CDS_Map* target = DSArg_Map(argc, args, 0);
    if (target == nullptr) return;
    const bool plain = args[2].kind == VALUE_REAL;
    const int32_t id = Arg_Trunc(argc, args, 2);
    if (!plain || (map ? DS_GetMap(id) == nullptr : DS_GetList(id) == nullptr)) {
        DS_ReportError(map ? "Invalid map index for value" : "Invalid list index for value");
        return;
    }
    SValue value = SValue_Real(id);
    value.kind = map ? VALUE_FLAG_DS_MAP : VALUE_FLAG_DS_LIST;
    const bool done = replace ? target->Replace(&args[1], &value) : target->Add(&args[1], &value);
    DS_ReturnReal(result, done ? 1 : 0);
}

// The key of an entry, or undefined.
void ReturnKey(SValue* result, const CDS_MapEntry* entry) {
    if (entry != nullptr)
        DS_ReturnUnmarked(result, &entry->key);
    else
        DS_ReturnUndefined(result);
}

CDS_Map* MapArg(int argc, const SValue* args, int i) { return DSArg_Map(argc, args, i); }

}  // namespace

WF_BUILTIN(F_DsMapCreate) {
    const int32_t buckets =
        argc == 1 ? BucketCount(static_cast<double>(Arg_Trunc(argc, args, 0))) : CDS_Map::kDefaultBuckets;
    DS_ReturnReal(result, DS_Map_Register(new CDS_Map(buckets)));
}

WF_BUILTIN(F_DsMapDestroy) { DS_DestroyMap(Arg_Round(argc, args, 0)); }

WF_BUILTIN(F_DsMapClear) {
    if (CDS_Map* m = MapArg(argc, args, 0)) m->DestroyMarkedValues();
}

WF_BUILTIN(F_DsMapCopy) {
    CDS_Map* dest = MapArg(argc, args, 0);
    if (dest == nullptr) return;
    if (CDS_Map* source = MapArg(argc, args, 1)) dest->Copy(source);
}

WF_BUILTIN(F_DsMapSize) {
    if (CDS_Map* m = MapArg(argc, args, 0)) DS_ReturnReal(result, m->Size());
}

WF_BUILTIN(F_DsMapEmpty) {
    if (CDS_Map* m = MapArg(argc, args, 0)) DS_ReturnReal(result, m->Empty() ? 1 : 0);
}

WF_BUILTIN(F_DsMapAdd) {
    DS_ReturnReal(result, 0);
    if (CDS_Map* m = MapArg(argc, args, 0)) DS_ReturnReal(result, m->Add(&args[1], &args[2]) ? 1 : 0);
}

WF_BUILTIN(F_DsMapSet) {
    if (CDS_Map* m = MapArg(argc, args, 0)) m->Set(&args[1], &args[2]);
}

WF_BUILTIN(F_DsMapSetPost) {
    CDS_Map* m = MapArg(argc, args, 0);
    if (m == nullptr) return;
    SValue previous = SValue_Real(0);
    m->Set(&args[1], &args[2], &previous);
    DS_Return(result, &previous);
    DS_SlotRelease(&previous);
}

WF_BUILTIN(F_DsMapSetPre) {
    DS_Return(result, &args[2]);
    if (CDS_Map* m = MapArg(argc, args, 0)) m->Set(&args[1], &args[2]);
}

WF_BUILTIN(F_DsMapAddList) { AddNested(result, argc, args, false, false); }
WF_BUILTIN(F_DsMapAddMap) { AddNested(result, argc, args, true, false); }
WF_BUILTIN(F_DsMapReplaceList) { AddNested(result, argc, args, false, true); }
WF_BUILTIN(F_DsMapReplaceMap) { AddNested(result, argc, args, true, true); }

WF_BUILTIN(F_DsMapReplace) {
    if (CDS_Map* m = MapArg(argc, args, 0)) DS_ReturnReal(result, m->Replace(&args[1], &args[2]) ? 1 : 0);
}

WF_BUILTIN(F_DsMapDelete) {
    if (CDS_Map* m = MapArg(argc, args, 0)) m->Delete(&args[1]);
}

WF_BUILTIN(F_DsMapExists) {
    if (CDS_Map* m = MapArg(argc, args, 0)) DS_ReturnReal(result, m->Exists(&args[1]) ? 1 : 0);
}

WF_BUILTIN(F_DsMapFindValue) {
    CDS_Map* m = MapArg(argc, args, 0);
    if (m == nullptr) return;
    const CDS_MapEntry* entry = m->Find(&args[1]);
    if (entry != nullptr)
        DS_ReturnUnmarked(result, &entry->value);
    else
        DS_ReturnUndefined(result);
}

WF_BUILTIN(F_DsMapFindPrevious) {
    if (CDS_Map* m = MapArg(argc, args, 0)) ReturnKey(result, m->FindPrevious(&args[1]));
}

WF_BUILTIN(F_DsMapFindNext) {
    if (CDS_Map* m = MapArg(argc, args, 0)) ReturnKey(result, m->FindNext(&args[1]));
}

WF_BUILTIN(F_DsMapFindFirst) {
    if (CDS_Map* m = MapArg(argc, args, 0)) ReturnKey(result, m->FindFirst());
}

WF_BUILTIN(F_DsMapFindLast) {
    if (CDS_Map* m = MapArg(argc, args, 0)) ReturnKey(result, m->FindLast());
}

WF_BUILTIN(F_DsMapWrite) {
    if (CDS_Map* m = MapArg(argc, args, 0)) m->Write(result);
}

WF_BUILTIN(F_DsMapRead) {
    int32_t checked;
    const char* text;
    bool legacy;
    // The first argument goes through the typed reader only for its kind;
    // the id itself is rounded. Maps have one text format.
    if (!DSArg_ReadText(argc, args, &checked, &text, &legacy)) return;
    if (CDS_Map* m = MapArg(argc, args, 0)) m->Read(text);
}
