// Extension packages: named groups of files, each file a native library or
// another kind, each with the functions game code calls by name (function id
// 500000 + n, n the id the data file gives) and, per file, an initialisation
// and a finalisation function. Read from the EXTN chunk, prepared with the
// game (every function of a library file is defined through DLL_Functions,
// the library looked for in the game folder and the package's folder), run
// at game start and end, and served to the script engine's hosts.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "value/SValue.h"

class CDataView;
struct SChunk;

constexpr int kExtensionMaxArgumentKinds = 16;

enum EExtensionFileKind : int32_t {
    EXTENSION_FILE_LIBRARY = 1,
    EXTENSION_FILE_SCRIPTS = 2,
    EXTENSION_FILE_NOTHING = 4,  // nothing to run on this platform
};

// Argument and result kinds of the chunk.
enum EExtensionValueKind : int32_t {
    EXTENSION_VALUE_STRING = 1,
    EXTENSION_VALUE_REAL = 2,
};

struct CExtensionPackage;

struct CExtensionFunction {
    std::string name;          // what game code calls
    std::string externalName;  // what the library exports
    uint32_t kindWord = 0;     // stored; no effect here
    int32_t id = 0;
    int32_t argumentCount = -1;
    int32_t argumentKinds[kExtensionMaxArgumentKinds] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
    int32_t resultKind = EXTENSION_VALUE_REAL;
    CExtensionPackage* package = nullptr;  // set by preparation
};

struct CExtensionFile {
    std::string fileName;
    int32_t kind = 0;
    std::string initName;
    std::string finalName;
    std::vector<CExtensionFunction> functions;
};

struct CExtensionPackage {
    CExtensionPackage();  // draws once from the game's random sequence
    std::string folder;   // "temp<n>" until the chunk names it
    std::string name;
    std::string third;  // stored, used nowhere
    std::vector<CExtensionFile> files;
};

// Reads the EXTN chunk into the package list (replacing it). False, with the
// failure recorded in the view, when a record lies outside the file.
bool Extension_Load(CDataView& view, const SChunk& chunk);
// Defines the functions; packages in the folder "ZarnGames" are dropped.
bool Extension_Prepare();
// Runs every file's initialisation (finalisation) function; false on the
// first that is missing or fails (a fatal error was shown).
bool Extension_Initialize();
bool Extension_Finalize();

int Extension_FindFunctionId(const char* name);  // id or -1
int Extension_GetArgumentCount(int id);          // count, or -100
const char* Extension_GetFunctionName(int id);   // null when none
// Calls function n with the result arriving as the real 0; false for an id
// outside 0 to the highest id.
bool Extension_CallFunction(int id, int argc, const SValue* args, SValue* result);

// The package list (tests).
const std::vector<CExtensionPackage*>& Extension_Packages();
// Drops every package and the id tables (shut-down and tests).
void Extension_Free();

// Installs the chunk reader, the prepare step, the script engine's lookups
// and the run loop's initialisation and finalisation.
void Extension_Install();
