// The defined native functions: each a library, an export, its argument
// kinds and its result kind, known by its index in one table. Game code
// reaches them through the external-call builtins (installed as
// g_ExternalCalls) and the extension packages by the indices they keep.
//
// Libraries are looked for only inside the game folder and the folders the
// caller adds (an extension package's folder): the name as given, then with
// ".dll" replaced by ".so", then that with a "lib" prefix on the file name.
// A name with a ".." part, or an absolute path outside the game folder, is
// refused. A file found is loaded by its real place (links resolved), which
// must lie inside the game folder's real place and outside every folder game
// code can write (the save area, the save allow-list's folders, the save area
// of every game that ran earlier in this process) and every system folder
// the game folder holds. The file itself, as opened, must have
// no other name (hard link) and lie on the game folder's own mount; the
// libraries it needs are judged and loaded as Native_OpenChecked says, those
// from the game folder by the same rules.
// What was looked for and why it failed goes to the output console. Only the
// library's own exports are found, never those of the libraries it uses.
//
// Main thread only; the callbacks handed to a library may be called from any
// thread (another thread's maps reach the game through the asynchronous
// stage).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "value/SValue.h"

// The most arguments of a defined function, and the most of them when any
// is a string.
constexpr int kDllMaxArguments = 16;
constexpr int kDllMaxArgumentsWithStrings = 4;

// Defines a function: the library `file` (searched as above, in the game
// folder and then in each of `folders`, given relative to the game folder),
// the export `name` (or, failing that, "_<name>@<argument bytes>"), the
// argument kinds (true: a string) and the result kind. The new index, or -1.
// An export whose name holds "RegisterCallbacks" is called once with the
// four runner callbacks. While native calls are off (-ext, or a game started
// by another game) nothing is loaded: -1, and the name reported once.
int DLL_Define(const char* file, const char* name, int argumentCount, const bool* stringArguments, bool stringResult,
               const std::vector<std::string>& folders = {});
// The argument count of a function, -1 for an unknown index.
int DLL_ArgumentCount(int index);
// Calls a function; the result is the real 0 for an unknown index, a wrong
// argument count, an unloaded library, or while native calls are off (-ext).
void DLL_Call(int index, int argc, const SValue* args, SValue* result);
// Unloads the library found under the path `file` (the game folder's path
// followed by the name found, as "<game folder>/libx.so"), compared as
// given, byte for byte: a plain name or any other path matches nothing and
// frees nothing. Every function of the library then answers the real 0
// until a new definition loads it again.
void DLL_Free(const char* file);
// Unloads every library and empties the table (tests).
void DLL_Reset();
// The key comparisons made so far while library threads added pairs to the
// maps they made (tests: adding a key costs the same however many a map holds).
uint64_t DLL_ThreadMapKeyComparisons();
// The game has ended: from now on every callback handed to a library is
// refused, from any thread (a new map is -1, the rest does nothing). What
// the callbacks reach is never destroyed, so a library's thread may go on
// calling them while the process ends.
void DLL_CloseCallbacks();

// Where `file` would be loaded from: the real place of the first existing
// candidate, or "" with the reason in *why (also listing the candidates
// looked at); the path it was found under goes to *found.
std::string DLL_ResolvePath(const char* file, const std::vector<std::string>& folders, std::string* why,
                            std::string* found = nullptr);

// Installs the table as the external-call builtins' library layer.
void DLL_InstallExternalCalls();
