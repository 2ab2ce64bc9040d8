// The game's high-score table: ten entries, best first, kept in the file
// "hiscore.dat" in the save area (read while the builtins are registered,
// written at shut-down when an insertion changed it).
//
// File (little-endian): "HISC", u32 total size, then ten records of u32 name
// length n, the n name bytes padded with 0xF0 to a multiple of 4 (nothing
// for a null name, n = 0), and i32 score.
#pragma once

#include <cstdint>
#include <string>

constexpr int kHighScoreCount = 10;

struct SHighScoreEntry {
    bool hasName = false;
    std::string name;
    int32_t score = 0;
};

// The table of one pass (see World_PassState.h), read from and written back
// to its file.
struct SHighScoreTable {
    SHighScoreEntry entries[kHighScoreCount];
    bool changed = false;
    int32_t lastRank = 0;
    bool hasNobody = true;
    std::string nobody = "<nobody>";  // the name an empty rank shows
};

// Every entry: the current nobody name and score 0 (the changed flag stays).
void HighScore_Init();
void HighScore_Clear();
// Inserts before the first entry whose score is strictly below; nothing when
// there is none. A null name stays null.
void HighScore_Add(const char* name, int32_t score);
// Rank 1 to 10; 0 / null outside.
int32_t HighScore_GetValue(int rank);
const char* HighScore_GetName(int rank);
// The 0-based position of the last insertion.
int32_t HighScore_LastRank();
bool HighScore_Changed();

// The name that fills empty places ("<nobody>" at start); null clears it.
void HighScore_SetNobody(const char* name);

// The file in the save area: loaded while the builtins are registered, saved
// at shut-down when changed.
void HighScore_Load();
void HighScore_Save();
// A given full path. Reading checks every length against the bytes left: a
// short or damaged file keeps the entries read so far and the rest as they
// were. Both clear the changed flag.
void HighScore_ReadFile(const char* path);
void HighScore_WriteFile(const char* path);
