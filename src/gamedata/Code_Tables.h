// The code tables of a bytecode game: the CODE list, the STRG string list,
// the load-time fix-up of the variable (VARI) and function (FUNC) references
// in the bytecode, and the debug-information file with source texts, debug
// positions and instance labels.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gamedata/GameData_View.h"

// Forgets the code and string lists (the file is not touched).
void CodeTables_Reset();
// Hands the code list (with the debug information's sources and positions)
// and the string list to the compiled-code and virtual-machine tables.
void CodeTables_Publish();

// CODE: checks and keeps the list (every entry's name and bytecode inside the
// file, lengths in whole words).
bool Code_Load(CDataView& view, const SChunk& chunk);
// STRG: checks and keeps the list (every string inside the file).
bool STRG_Load(CDataView& view, const SChunk& chunk);
// VARI and FUNC: patch every reference of the chains with the resolved ids.
// A name that does not resolve, a name offset of 0 or a chain that leaves the
// bytecode is reported ("Error on load") and fails the load.
bool VARI_Load(CDataView& view, const SChunk& chunk);
bool FUNC_Load(CDataView& view, const SChunk& chunk);
bool FUNC_LoadChunk(CDataView& view, const SChunk& chunk);

// The code list.
int Code_Count();
// Entry i: its name and its bytecode (in place in the file). False outside.
bool Code_GetEntry(int index, const char** name, uint8_t** bytecode, uint32_t* length);
// The string list: entry i's text, null outside the list.
int String_Count();
const char* String_Get(int index);

// The debug-information file (a MemoryManager block, taken over). A file
// that is not a well-formed container, or whose lists point outside it, is
// ignored with a log line.
void DebugInfo_Load(uint8_t* bytes, size_t size);
void DebugInfo_Free();
bool DebugInfo_Loaded();
// The source text of code entry i (null when absent).
const char* DebugInfo_Source(int index);
// The debug positions of code entry i: pairs {code offset, source position}
// as little-endian words; null when absent. *words gets the word count.
const uint8_t* DebugInfo_Positions(int index, uint32_t* words);
// The debugger labels of instance creation code.
int DebugInfo_InstCount();
const char* DebugInfo_InstLabel(int index);
