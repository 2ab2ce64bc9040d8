// Helpers of the game-data tests.
#include "GameData_TestSupport.h"

#include "support/Runner_Env.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "foundation/Console.h"
#include "foundation/LoadSave.h"
#include "foundation/MemoryManager.h"
#include "foundation/Run_CommandLine.h"
#include "gamedata/Code_Tables.h"
#include "gamedata/GameData_File.h"
#include "gamedata/GameData_Services.h"
#include "gamedata/Options.h"
#include "gamedata/Script_Main.h"
#include "platform/os/OS_Files.h"

// Gives the game-data tests files on disk, in-process loads and runs of outside programs. Pack
// writes a project folder and hands it to PackFolder, which runs the packer as a command; the
// packed bytes can then be read with ReadBytes, altered with PutU32 and passed to LoadBytes. A
// TempDir owns its folder and removes the whole tree when it is destroyed.
TempDir::TempDir() { path = OS_MakeTempDirectory(OS_GetSystemTempDirectory(), "wf-gamedata-"); }
TempDir::~TempDir() {
    if (!path.empty()) OS_RemoveTree(path);
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    // A file that cannot be opened gives an empty vector, not an error.
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

namespace {}  // namespace

std::string PackFolder(const TempDir& dir, const std::string& folder, const std::string& name, std::string* error) {
    const std::string out = dir.File(name);
    const RunResult r = RunCommand(PackCommand(folder, out, false, false));
    if (r.exitCode != 0) {
        if (error) *error = r.output;
        return "";
    }
    return out;
}

std::string Pack(const TempDir& dir, const std::string& projectJson, const std::map<std::string, std::string>& files,
                 const std::string& name, std::string* error) {
    const std::string project = dir.File("project");
    // The folder is shared by all calls on one dir: project.json is overwritten, but extra files
    // of an earlier call stay.
    OS_CreateDirectory(project);
    WriteText(project + "/project.json", projectJson);
    for (const auto& [file, text] : files) {
        // Just the first folder level is created, so names may be "a/b.txt" but not deeper.
        const size_t slash = file.find('/');
        if (slash != std::string::npos) OS_CreateDirectory(project + "/" + file.substr(0, slash));
        WriteText(project + "/" + file, text);
    }
    return PackFolder(dir, project, name, error);
}

RunResult RunRunner(const TempDir& dir, const std::vector<std::string>& args) {
    std::string command = RunnerTestEnvironment(dir.File("save"), dir.File("config"), 1) + Quote(RunnerPath());
    for (const std::string& a : args) command += " " + Quote(a);
    return RunCommand(command);
}

void ResetGameData() {
    // Freeing comes first, while GameData() still describes what was loaded.
    Runner_FreeGameData();
    GameData() = SGameDataFile{};
    Options() = SOptionValues{};
    CommandLineOption() = SCommandLine{};
}

LoadResult LoadBytes(const std::vector<uint8_t>& bytes) {
    LoadResult r;
    // The extra byte keeps the request above zero for empty input. The block is handed to
    // GameData_SetFile and not freed here.
    uint8_t* block = static_cast<uint8_t*>(MEM_ALLOC_RAW(bytes.size() + 1));
    if (!bytes.empty()) std::memcpy(block, bytes.data(), bytes.size());
    GameData_SetFile(block, bytes.size(), "test.win");
    testing::internal::CaptureStdout();
    r.preload = Runner_PreloadChunks(block, bytes.size());
    // The main pass runs only after a good first pass, so load being true implies preload.
    if (r.preload) r.load = Runner_LoadChunks(block, bytes.size());
    r.log = testing::internal::GetCapturedStdout();
    r.error = GameData_LoadError();
    return r;
}

// Needs at + 4 within the vector. Bytes 04 02 00 00 give 0x204.
uint32_t GetU32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

long FindChunk(const std::vector<uint8_t>& b, const char* id) {
    // Starts after the FORM id and size. A chunk at 8 with 20 payload bytes puts the next header
    // at 8 + 8 + 20 = 36.
    size_t pos = 8;
    while (pos + 8 <= b.size()) {
        if (std::memcmp(&b[pos], id, 4) == 0) return long(pos);
        pos += 8 + GetU32(b, pos + 4);
    }
    return -1;
}
