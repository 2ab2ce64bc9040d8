// Test helper: running a shell command from a test. Every test that starts the
// runner, gamepack or a tool script builds its command line with Quote and
// runs it with RunCommand.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

// One word for /bin/sh, whatever the text holds.
inline std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

struct RunResult {
    int exitCode = -1;   // -1 when the command could not start or ended by a signal
    std::string output;  // what it wrote to standard output (and standard error, unless kept apart)
};

// Runs a command whose words are already quoted and collects what it wrote.
inline RunResult RunCommand(const std::string& command, bool withErrors = true) {
    RunResult result;
    FILE* pipe = popen((withErrors ? command + " 2>&1" : command).c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.output.append(buffer, n);
    const int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}
