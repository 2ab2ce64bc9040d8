// Steam statistics and leaderboards, for the builtins.
#pragma once

#include <cstdint>

#include "extensions/Steam_Main.h"

// The user's statistics have arrived; every accepted change marks a store.
bool SteamStats_Ready();
void SteamStats_MarkPending();

// Leaderboards by name: 1 when a create was made or needed nothing (0 when
// not logged on); an upload's post id or a download's request id (-1 when
// not logged on). An upload with a buffer takes up to 256 bytes of it.
int32_t SteamLeaderboard_Create(const char* name, int32_t sort, int32_t display);
int32_t SteamLeaderboard_Upload(const char* name, int32_t score, int32_t bufferId, bool withBuffer);
int32_t SteamLeaderboard_Download(const char* name, int32_t kind, int32_t start, int32_t end);
