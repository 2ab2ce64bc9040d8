// Platform support: launching programs and opening documents, small path and
// folder operations, the run's temporary folder, environment variables, the
// "#" line breaks of message texts, and the table of built-in images.
//
// Texts are UTF-8. A "\" in a path counts as a folder separator. Results that
// are texts are new MemoryManager blocks, freed by the caller with MEM_FREE.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// ---- Programs and the shell -------------------------------------------------------

// Splits a command-line text into arguments: blanks separate them; double
// quotes group (inside them two quotes in a row give one quote);
// backslashes are literal except before a double quote, where 2n of them give
// n and a grouping quote, and 2n + 1 give n and a literal quote. Nothing else
// is special: no variables, globs, pipes or redirections.
std::vector<std::string> Support_SplitArguments(const char* text);

// Starts the program with exactly these arguments (no shell) in `folder`
// (null or empty: the current folder). With `wait`, polls every 50 ms,
// pumping the window messages, until it ends. False when it cannot start.
bool Support_ExecuteArgv(const std::vector<std::string>& argv, const char* folder, bool wait);

// Starts `program` (looked up on PATH when it names no folder) with the
// arguments of the text `arguments` (Support_SplitArguments; null: none).
// False when the program is null or cannot be started.
bool Support_ExecuteProgram(const char* program, const char* arguments, const char* folder, bool wait);

// Opens a document, folder or address with the desktop's handler (xdg-open,
// the target passed as one argument). An executable file given with
// arguments is started as a program instead. False when nothing could be
// started, and in a head-less run, which opens nothing.
bool Support_ExecuteShell(const char* file, const char* parameters, const char* folder);

// ---- Paths and folders ------------------------------------------------------------

// True when the path names something that is neither a folder nor a device.
bool File_Exists(const char* path);
// True when the path names a folder.
bool File_DirectoryExists(const char* path);
// The process's current folder.
char* File_GetCurrentDirectory();

// The last place of the character in the text, walking whole UTF-8
// characters; null when absent.
const char* File_FindLastChar(const char* text, uint16_t ch);

// The text before the last "\" or, when there is none, before the last "/";
// empty when there is neither or nothing precedes it.
char* File_ExtractPath(const char* path);
// The text after that separator; the whole path when there is none.
char* File_ExtractFileName(const char* path);
// The drive part ("C:") of a path that starts with one; empty otherwise.
char* File_ExtractDrive(const char* path);
// The extension with its dot (from the last "." of the file name); empty
// when the file name has no dot.
char* File_ExtractExtension(const char* path);
// In place: removes one final "\" or "/" from a path of 2 or more characters.
void File_StripTrailingBackslash(char* path);

// Creates one folder; true when it was created.
bool File_CreateDirectory(const char* path);
// Creates the folder and every missing parent; true when it exists afterwards.
// A path with a drive letter ("C:...") is refused.
bool File_CreateDirectoryTree(const char* path);
// Deletes the folder with everything in it, never following symbolic links;
// true when it is gone. Nothing for null.
bool File_DeleteDirectory(const char* path);
bool File_DeleteDirectoryTree(const char* path);

// ---- The run's temporary folder ---------------------------------------------------

// Makes a fresh folder "wf_ttt_XXXXXX" (mode 0700) in the system's temporary
// folder and makes it the run's temporary folder, one that both allow-lists
// admit (game code reads and writes files there by full path); false when
// it cannot.
bool File_CreateTempFolder();
// A copy of the run's temporary folder path ending with "/" (what
// temp_directory gives game code to put file names after), or null when
// there is none.
char* File_GetTempDirectory();
// Deletes the run's temporary folder with everything in it (shut-down).
void File_DeleteTempDirectory();

// ---- Environment and texts --------------------------------------------------------

// The variable's value, or null when it is not set.
char* Support_GetEnvironmentVariable(const char* name);

// Rewrites the text in place: "#" becomes a carriage return, and a "\"
// directly before a "#" is replaced by the "#" itself. Returns the number of
// characters of the result; 0 for null.
int Support_HashToNewline(char* text);

// False: this platform is little-endian.
bool Support_IsBigEndian();

// ---- Built-in images --------------------------------------------------------------

// Records the table of images built into the program: u32 count, then per
// image u32 size and u32 offset from the table's start (little-endian).
// Entries that do not fit in `tableSize` bytes are treated as absent.
void BuiltinImage_SetTable(const uint8_t* table, size_t tableSize);
// The number of images in the recorded table (0 when none).
int BuiltinImage_Count();
// The bytes of image `index` and their count, or null when there is no
// such image.
const uint8_t* BuiltinImage_GetData(int index, size_t* size);
