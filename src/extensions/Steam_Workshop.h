// Steam cloud publishing, workshop items, queries and item details, for the
// builtins.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "extensions/Steam_Main.h"

// Cloud: a share reported on the console (1 when started), and the
// two-stage publish (1 when started).
int32_t SteamCloud_Share(const char* name);
int32_t SteamCloud_Publish(const char* file, const char* preview, const char* title, const char* description);

// Adds an installed item's folder (the folder part of a legacy item's file)
// to the save area's allow-list, once.
void SteamWorkshop_AllowFolder(const char* folder, uint32_t state);

// Requests answered later with an event; each answers its request id.
int32_t SteamWorkshop_Download(uint64_t content, const char* name);
int32_t SteamWorkshop_CreateItem(uint32_t appId, int32_t fileType);
int32_t SteamWorkshop_SubmitUpdate(uint64_t update, const char* note);
int32_t SteamWorkshop_Subscribe(uint64_t id, bool subscribe);
int32_t SteamWorkshop_SendQuery(uint64_t query);
int32_t SteamWorkshop_RequestDetails(uint64_t id, uint32_t maxAge);

// The 27 keys of an item map.
void SteamWorkshop_FillItemMap(int32_t mapId, const SteamUGCDetails_t& d);
