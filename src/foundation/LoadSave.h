// The file layer: the two areas that game code may touch (the bundle area,
// the game folder where the game data file lies, and the save area, a folder
// of the game's own under the user's data folder) and the mapping of every
// file name into one of them, with whole-file reading, writing into the save
// area and existence tests on top.
//
// Names are UTF-8; a "\" in a name counts as a folder separator. A name that
// lies in neither area and is not admitted by an allow-list maps to the empty
// text, which opens nothing. Paths have no length limit.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class OS_FolderNames;
class OS_TemporarySweeps;

// One entry of an allow-list: a path outside the areas that may still be used.
struct SAllowedPath {
    SAllowedPath* next;  // the entry added before this one, or null
    char* path;          // owned copy (a MemoryManager block)
    uint8_t prefix;      // 1: admits every path in this folder; 0: only this path
};

// The two allow-lists, newest entry first. Entries live for the whole run.
// The bundle list admits files chosen in an open-file dialog; the save list
// files chosen in a save-file dialog and folders given by services.
SAllowedPath*& LoadSave_BundleAllowList();
SAllowedPath*& LoadSave_SaveAllowList();

// ---- Set-up of the roots (called by start-up) -------------------------------

// The folder of the game data file (absolute or relative to the current
// folder). Kept as an absolute, normalised folder path.
void LoadSave_SetGameDirectory(const char* folder);
// The game folder, ending with "/"; "" before it is set.
const std::string& LoadSave_GetGameDirectory();

// The text of `working_directory`: the game file's folder as it was given,
// up to and including its last separator. Empty means not set.
void LoadSave_SetWorkingDirectory(const char* text);
const std::string& LoadSave_GetWorkingDirectory();

// Chooses the save area from the game's name: $XDG_DATA_HOME/<name>/
// (default ~/.local/share/<name>/), or with `roaming` $XDG_CONFIG_HOME/<name>/
// (default ~/.config/<name>/). The name is reduced to one safe folder name
// first (LoadSave_SafeFolderName). Logs "SavePrePend = %s\n" and returns the
// prefix. The folder itself is created on the first write.
const std::string& LoadSave_SetSaveArea(const char* gameName, bool roaming);
// Makes every later LoadSave_SetSaveArea choose this absolute folder
// whatever the game's name (a game started by another game saves where that
// game said); null or a relative folder goes back to the chosen areas.
void LoadSave_FixSaveArea(const char* folder);
// The save prefix, ending with "/"; "" while no game name has been given,
// during which every save mapping is refused.
const std::string& LoadSave_GetSavePrefix();
// Every save area chosen in this process, each ending with "/", the oldest
// first: the areas of every game of a chain that `zrg_player_run` started,
// whose files any of those games may have written (a game's files there are
// never the runner's to trust). Emptied by LoadSave_Reset.
const std::vector<std::string>& LoadSave_GameWrittenFolders();

// The game name reduced to one path component that is safe as a folder name:
// separators and control characters become "_", "." and ".." and an empty
// result become "game"; a name longer than a folder name can be (255 bytes)
// is cut and ends with "~" and 16 hexadecimal digits of its digest.
std::string LoadSave_SafeFolderName(const char* gameName);

// Forgets every root and empties both allow-lists (shut-down, and tests).
void LoadSave_Reset();

// ---- Mapping ------------------------------------------------------------------

// The full path of a name: "\" read as "/", joined to the current folder when
// relative, "." and ".." resolved lexically. Empty for a null or empty name,
// a drive-letter name ("C:...") or a network name ("\\server\share").
std::string LoadSave_FullPath(const char* name);

// The name's full path in the bundle area, or "" when it is refused.
// Names in the game folder keep their place; names under the current folder
// or the working folder are re-rooted into the game folder; others only when
// the bundle allow-list admits them. When the exact name does not exist, each
// folder and file name is matched without regard to ASCII case.
std::string LoadSave_MapBundlePath(const char* name);

// The name's full path in the save area, or "" when it is refused (logged as
// "Error! not allowing save with filename '%s'\n"). Names already in the save
// area keep their place, so mapping a mapped name gives the same name; names
// under the current folder or the working folder go to the same relative
// place in the save area; others only when the save allow-list admits them.
std::string LoadSave_MapSavePath(const char* name);

// ---- Allow-lists --------------------------------------------------------------

// True when an entry of the list admits the full path (folder boundaries,
// case-sensitive).
bool LoadSave_IsPathAllowed(const SAllowedPath* list, const char* fullPath);
// True when a prefix entry of the list admits the full path.
bool LoadSave_IsPathUnderAllowedPrefix(const SAllowedPath* list, const char* fullPath);
// Puts a new entry holding a normalised copy of the path at the head of the list.
void LoadSave_AddAllowedPath(SAllowedPath** head, const char* path, bool prefix);

// ---- Files ----------------------------------------------------------------------

// The largest file that LoadSave_ReadFile reads: the largest memory block
// (2 GiB - 1 bytes) less the zero byte that follows the file's bytes.
constexpr size_t kLoadSaveMaxFileSize = 0x7ffffffeu;

// Reads a whole regular file given by its full path (already mapped). Returns
// a new MemoryManager block with the bytes (a single zero byte for an empty
// file; the block always has one zero byte more than the file, so a text
// file reads as a terminated text) and stores the size in *outSize when it
// is not null. Null, with *outSize untouched, when the path is empty, does
// not name a readable regular file, or the file is larger than
// kLoadSaveMaxFileSize. The caller frees the block with MEM_FREE.
uint8_t* LoadSave_ReadFile(const char* fullPath, size_t* outSize);
// LoadSave_ReadFile with a size limit of the caller's. *found (when not null)
// tells whether the path names anything at all, so that a file that is there
// but cannot be read (too large, not a regular file, unreadable) is told
// apart from a missing one.
uint8_t* LoadSave_ReadFileUpTo(const char* fullPath, size_t maxSize, size_t* outSize, bool* found);
// LoadSave_ReadFile of the name's bundle mapping or save mapping.
uint8_t* LoadSave_ReadBundleFile(const char* name, size_t* outSize);
uint8_t* LoadSave_ReadSaveFile(const char* name, size_t* outSize);
// The file a game reads by name: the save area's when it is there, else the
// bundle's. Its bytes (null when in neither area or unreadable), and its
// full path ("" when in neither area).
uint8_t* LoadSave_ReadSaveOrBundleFile(const char* name, size_t* outSize);
std::string LoadSave_MapSaveOrBundlePath(const char* name);

// True when the name's mapping names a regular file that opens for reading.
bool LoadSave_BundleFileExists(const char* name);
bool LoadSave_SaveFileExists(const char* name);

// The full path that a save of the name replaces, with its folders made:
// "" (logged) when the name is refused, ends in a separator, or names
// something other than a regular file (a link, a folder, a pipe, a device),
// when the folders cannot be made, or when the file there is larger than
// maxSize (which would make reading it back fail).
std::string LoadSave_SaveTarget(const char* name, uint64_t maxSize = UINT64_MAX);

// Writes the bytes as the whole content of the file at the name's save
// mapping (LoadSave_SaveTarget), creating missing folders. False (logged)
// when the name is refused or the file cannot be written completely; what
// stands there is then left as it was. A final symbolic link is never
// followed and a pipe never waited for.
bool LoadSave_WriteSaveFile(const char* name, const void* bytes, size_t count);

// The one way files are written into the save area: the bytes go into a new
// file beside the full path (already mapped), which is flushed to the disk
// and renamed over the target, so that a crash or a full disk leaves either
// the old file or the new one, whole. False (logged as "Error writing file:
// %s\n") when anything fails; the old file then stands as it was and no
// temporary file is left behind.
bool LoadSave_WriteFileAtomic(const std::string& fullPath, const void* bytes, size_t count);

// The folders of the file areas whose dead writers' temporaries were
// cleared in this run (see OS_TemporarySweeps): every replacement of a file
// the game writes passes them to OS_File::OpenReplace, so that a folder is
// listed once however many files go into it. LoadSave_Reset forgets them.
OS_TemporarySweeps& LoadSave_TemporarySweeps();

// The index of folders' names by which a name not found as it is written is
// matched without regard to letter case (see OS_FolderNames): a look-up
// costs what the name does, and the folder is listed again only when
// something other than the runner's own writes changed it. Every
// replacement of a file the game writes passes it to OS_File::OpenReplace
// (or OS_ReplaceBatch). LoadSave_Reset forgets it.
OS_FolderNames& LoadSave_FolderNames();

// Test hook: with failAfterBytes >= 0 every later write stops after that many
// bytes and fails as a full disk would, calling atFailure (when not null)
// at that point first, which may end the process as a crash would; -1 turns
// it off. Answers the previous setting.
int64_t LoadSave_SetWriteFailureForTest(int64_t failAfterBytes, void (*atFailure)() = nullptr);

// ---- Folders (shared with the file builtins) -----------------------------------

// Creates every missing folder of the path's folder part: the text before its
// last "\" or, without one, its last "/". Nothing when it has no separator.
// True when that folder exists afterwards (or there is none to make).
bool File_CreatePathDirectory(const char* path);
