// Helpers of the debugger link's, profiler's and overlay's tests: a
// temporary folder, packing a project of tests/games and running the runner
// on it with the test environment.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/Runner_Env.h"
#include "support/Shell.h"

namespace debugtest {

namespace fs = std::filesystem;

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "wf-debug-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        const char* made = mkdtemp(buffer.data());
        path = made != nullptr ? made : "";
    }
    ~TempFolder() {
        std::error_code error;
        if (!path.empty()) fs::remove_all(path, error);
    }
    std::string File(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline std::string Gamepack() { return std::string(WF_SOURCE_DIR) + "/tools/gamepack/gamepack"; }
inline std::string Assembler() { return std::string(WF_BINARY_DIR) + "/tools/gamepack/gamepack-asm"; }

// Packs tests/games/<name> into <folder>/<name>.win; "" or the error.
inline std::string Pack(const TempFolder& folder, const std::string& name, std::string* game) {
    *game = folder.File(name + ".win");
    const RunResult r = RunCommand(PackCommand(std::string(WF_SOURCE_DIR) + "/tests/games/" + name, *game));
    return r.exitCode == 0 ? "" : r.output;
}

// Runs the runner with the test environment (fake clock, offscreen) and
// extra variables ("NAME=value ...").
inline RunResult RunRunner(const TempFolder& folder, const std::vector<std::string>& args, int maxFrames,
                           const std::string& extraEnv = "") {
    std::string command = RunnerTestEnvironment(folder.File("save"), folder.File("config"), maxFrames) + extraEnv +
                          " " + Quote(RunnerPath());
    for (const std::string& a : args) command += " " + Quote(a);
    return RunCommand(command);
}

// The first file of that name under the folder ("" when none).
inline std::string FindFile(const std::string& folder, const std::string& name) {
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error))
        if (entry.path().filename() == name) return entry.path().string();
    return "";
}

}  // namespace debugtest
