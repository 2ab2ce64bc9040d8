// The game data file: finding and reading it with `options.ini` and the
// debug-information file beside it, the first pass (header, builtin
// registration, variable fix-up), the main pass that hands every chunk to its
// reader in file order, the prepare steps and the release at shut-down.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gamedata/GameData_View.h"

class IniFile;

// The general header (GEN8 payload), as read from the file.
struct SGameHeader {
    uint8_t debuggerDisabled = 0;
    uint8_t bytecodeVersion = 0;      // the value used (versions above 14 read as 14)
    uint8_t fileBytecodeVersion = 0;  // as the file holds it
    std::string configName;
    uint32_t lastInstanceId = 0;
    uint32_t lastTileId = 0;
    uint32_t gameId = 0;
    std::string projectName;
    uint32_t windowWidth = 800;
    uint32_t windowHeight = 480;
    uint32_t infoFlags = 2;
    std::string displayName = "Made with Wyrmforge";
    uint64_t featureMask = ~uint64_t(0);
    uint32_t steamAppId = 0;
    uint32_t debuggerPort = 6502;
    std::vector<int32_t> roomOrder;
};

// Process-wide state of the loaded game file.
struct SGameDataFile {
    uint8_t* bytes = nullptr;  // the whole file, a MemoryManager block
    size_t size = 0;
    size_t memoryUse = 0;  // size + 128, shown by the debug overlay
    CDataView view;        // every read of the file goes through it
    SGameHeader header;
    bool headerRead = false;
    bool codePresent = false;     // a CODE chunk was met
    bool dllBuiltinsOff = false;  // bit 0x1000 of the info flags, -steam, or started by another game
    bool nameError = false;       // a VARI or FUNC reference could not be fixed up
    // The fix-ups rewrite the file's bytes once: the VARI and FUNC chunks
    // (by offset) whose references are patched, so that a second pass over
    // the same bytes (a second preparation) walks no rewritten chain, and the
    // operand words patched (by file word), so that no chain reaches a word
    // another record or chunk patched.
    std::vector<uint32_t> patchedChunks;
    std::vector<bool> patchedWords;
    std::string fileName;       // the game file's path
    std::string iniPath;        // "" when the path has no separator
    std::string debugInfoPath;  // "" when the file name has no extension
    std::string firstFileName;  // the first game file of this process
    IniFile* ini = nullptr;     // `options.ini`, kept for the run
};
SGameDataFile& GameData();

// Connects the game data to the script engine (script names in the function
// lookup, scripts for the virtual machine). Called once at start-up.
void GameData_Init();
// Script calls for the tree interpreter (g_CodeInterpretHost under -oldexec).
class ICodeInterpretHost;
ICodeInterpretHost* GameData_InterpretHost();

// Takes the given bytes (a MemoryManager block) as the game file, as reading
// the file does. Used by RunnerLoadGame (world/run/Run_Startup.h) and by tests.
void GameData_SetFile(uint8_t* bytes, size_t size, const char* path);

// The first pass. False when the container or a chunk it reads is damaged,
// or when a variable reference cannot be fixed up.
bool Runner_PreloadChunks(uint8_t* bytes, size_t size);
// The main pass. False when the file is damaged, a chunk reader failed, or
// an unknown chunk was met.
bool Runner_LoadChunks(uint8_t* bytes, size_t size);
// "LoadGameData()" and the main pass over the loaded file.
bool LoadGameData();
void Runner_FreeGameData();

// The one line that says why the last load failed ("chunk ... at offset
// ...: ..."), empty when none; cleared when a load starts.
const std::string& GameData_LoadError();
void GameData_ClearLoadError();

// The paths derived from the game file's path: `options.ini` in its folder
// ("" without a separator) and the debug-information file (the extension of
// the file name replaced by ".zrdebug"; "" when the name has none).
std::string GameData_IniPath(const std::string& gamePath);
std::string GameData_DebugInfoPath(const std::string& gamePath);

// Checks the FORM container (signature, size field) and calls visit for each
// chunk in order; a chunk header or payload outside the file fails. Used by
// both passes and by the debug-information reader.
template <typename Visit>
bool GameData_WalkChunks(CDataView& view, Visit visit);

// ---- implementation of the walk ----
bool GameData_CheckContainer(CDataView& view);
bool GameData_NextChunk(CDataView& view, uint64_t& pos, SChunk& chunk);

template <typename Visit>
bool GameData_WalkChunks(CDataView& view, Visit visit) {
    view.SetChunk("");
    if (!GameData_CheckContainer(view)) return false;
    uint64_t pos = 8;
    SChunk chunk;
    while (pos < view.Size()) {
        if (!GameData_NextChunk(view, pos, chunk)) return false;
        view.SetChunk(ChunkName(chunk.id));
        if (!visit(chunk)) return false;
        view.SetChunk("");
    }
    return true;
}
