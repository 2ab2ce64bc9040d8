// Helpers of the game-data tests: a temporary folder, project folders packed
// into game data files with the gamepack writer, in-process loading, and
// running the runner executable.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/Shell.h"

struct TempDir {
    TempDir();
    ~TempDir();
    std::string path;  // ends without "/"
    std::string File(const std::string& name) const { return path + "/" + name; }
};

void WriteText(const std::string& path, const std::string& text);
std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// Writes project.json and the extra files into dir/project and packs it into
// dir/name. Returns the packed file's path; "" (with the writer's message in
// *error) when the writer failed.
std::string Pack(const TempDir& dir, const std::string& projectJson,
                 const std::map<std::string, std::string>& files = {}, const std::string& name = "game.win",
                 std::string* error = nullptr);

// Packs an existing project folder (such as one of tests/games) into dir/name.
std::string PackFolder(const TempDir& dir, const std::string& folder, const std::string& name,
                       std::string* error = nullptr);

// Runs the runner with the arguments (each quoted), the save area inside dir.
RunResult RunRunner(const TempDir& dir, const std::vector<std::string>& args);

// In-process: takes a copy of the bytes as the game file and runs the first
// pass, then the main pass. The log of both is captured into *log.
struct LoadResult {
    bool preload = false;
    bool load = false;
    std::string error;  // GameData_LoadError()
    std::string log;
};
LoadResult LoadBytes(const std::vector<uint8_t>& bytes);

// Resets every piece of game-data state between tests.
void ResetGameData();

// Little-endian field access on a byte image.
uint32_t GetU32(const std::vector<uint8_t>& b, size_t at);
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v);
// The file offset of the first chunk with that id (of its header), or -1.
long FindChunk(const std::vector<uint8_t>& b, const char* id);
