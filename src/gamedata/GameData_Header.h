// The general header (GEN8, also GEN7 and GENL) of the game data file.
#pragma once

#include "gamedata/GameData_File.h"

// The newest bytecode version this runner reads; newer files are read as it.
constexpr int kMaxBytecodeVersion = 14;

// The info flag that leaves the library builtins and constants out.
constexpr uint32_t kInfoFlagNoExternalCalls = 0x1000;

// Reads the payload into a header record; false (failure recorded in the
// view) when a field the version asks for lies outside the payload.
bool Header_Parse(CDataView& view, const SChunk& chunk, SGameHeader& out);

// First pass: keeps the header, registers the builtin functions (without
// the library builtins and the library constants when the game's info flag
// says so, under -steam, or when another game started this one).
bool Header_Preload(CDataView& view, const SChunk& chunk);
// Main pass: the header again, with the id counters and the room order.
bool Header_Load(CDataView& view, const SChunk& chunk);

// The offset of the room order's count for a bytecode version.
uint32_t Header_RoomOrderOffset(int bytecodeVersion);
