// The "Zarn.." group's platform services: achievements, cloud saves, URLs,
// advertising, social networks, analytics, tiles, haptics, device and OS
// queries. Most services are absent here and answer in a fixed way.
#pragma once

#include "script/Builtin_Checks.h"
#include "script/Builtin_Functions.h"

// A list of names, laid out by hand (the formatter cannot settle on one layout for it).
// clang-format off
#define WF_SERVICE_BUILTINS(X)                                                                             \
    X(Zero) X(EmptyString) X(MinusOne) X(AchievementAvailable) X(AchievementPost) X(AchievementEvent)      \
    X(AchievementMapLeaderboard) X(CloudFileSave) X(CloudStringSave) X(CloudSynchronise) X(UrlOpen)        \
    X(UrlGetDomain) X(ZarnEnableAds) X(AdsEnable) X(AdsDisable) X(AdsMove) X(AdsSlotQuery) X(LeaveRating)  \
    X(FacebookStatus) X(AnalyticsEvent) X(AnalyticsEventExt) X(GetTimer) X(GetConfig) X(OsLockOrientation) \
    X(ImmersionPlayEffect) X(TileWideContent) X(TileCycleImages) X(AddVirtualKey) X(DeleteVirtualKey)      \
    X(ShowVirtualKey) X(HideVirtualKey)
// clang-format on

#define WF_DECLARE_SERVICE_BUILTIN(name) WF_BUILTIN(F_Zarn##name);
WF_SERVICE_BUILTINS(WF_DECLARE_SERVICE_BUILTIN)

void Zarn_SetResult(SValue* result, int kind);  // 0: real 0, 1: "", 2: -1

// Count-checked answers: real 0 (Kind 0), the empty string (1), -1 (2).
template <int N, int Kind = 0>
void F_ZarnCount(SValue* result, CInstance*, CInstance*, int argc, SValue*) {
    if (Arg_CheckCount(argc, N)) Zarn_SetResult(result, Kind);
}

// The single-argument tile builtins: T is 0 for a string, 1 for a real.
void Zarn_Tile(int index, int argc, const SValue* args);
template <int I>
void F_ZarnTile(SValue*, CInstance*, CInstance*, int argc, SValue* args) {
    Zarn_Tile(I, argc, args);
}
