// Small path and folder operations on the names game code gives.
//
// Texts are UTF-8. A "\" in a path counts as a folder separator. Results that
// are texts are new MemoryManager blocks, freed by the caller with MEM_FREE.
#pragma once

#include <cstdint>
#include <string>

// A path for the operating system: every "\" becomes "/".
std::string File_OsPath(const char* path);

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

// Creates one folder; true when it was created.
bool File_CreateDirectory(const char* path);
// Creates the folder and every missing parent; true when it exists afterwards.
// A path with a drive letter ("C:...") is refused.
bool File_CreateDirectoryTree(const char* path);
// Deletes the folder with everything in it, never following symbolic links;
// true when it is gone. Nothing for null.
bool File_DeleteDirectory(const char* path);
bool File_DeleteDirectoryTree(const char* path);
