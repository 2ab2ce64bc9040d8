// Small helpers for the foundation tests: whole-file reading and writing and
// running a command for its output (the temporary folder is FileTestHelpers').
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FileTestHelpers.h"
#include "support/Shell.h"

namespace testsupport {

using wftest::TempDir;

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const std::string& path) { return wftest::ReadFileText(path); }

// Runs a shell command and returns its standard output; exit status in *status.
// Runs a command and answers what it wrote to standard output; *status is its
// exit code (-1 when it could not run or ended by a signal).
inline std::string Run(const std::string& command, int* status = nullptr) {
    RunResult r = RunCommand(command, false);
    if (status) *status = r.exitCode;
    return std::move(r.output);
}

inline std::string CodecTool() { return std::string("python3 ") + WF_SOURCE_DIR + "/tests/support/codec_tool.py"; }

}  // namespace testsupport
