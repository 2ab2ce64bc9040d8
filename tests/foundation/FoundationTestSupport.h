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

namespace testsupport {

using wftest::TempDir;

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const std::string& path) { return wftest::ReadFileText(path); }

// Runs a shell command and returns its standard output; exit status in *status.
inline std::string Run(const std::string& command, int* status = nullptr) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) {
        if (status) *status = -1;
        return out;
    }
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int rc = pclose(p);
    if (status) *status = rc;
    return out;
}

inline std::string CodecTool() { return std::string("python3 ") + WF_SOURCE_DIR + "/tests/support/codec_tool.py"; }

}  // namespace testsupport
