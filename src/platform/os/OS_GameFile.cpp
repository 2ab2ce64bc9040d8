// The executable's folder and the open-file dialog, over POSIX.
#include "platform/os/OS_GameFile.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/os/OS_Files.h"
#include "platform/os/OS_MessageBox.h"

extern char** environ;

std::string OS_ExecutableDirectory() {
    char buffer[PATH_MAX + 1];
    const ssize_t n = readlink("/proc/self/exe", buffer, PATH_MAX);
    if (n <= 0) return "";
    buffer[n] = '\0';
    char* slash = std::strrchr(buffer, '/');
    if (slash == nullptr) return "";
    slash[1] = '\0';
    return buffer;
}

namespace {

// Runs a program found on PATH with the argument vector and returns what it
// wrote on standard output; false when it could not be started or did not
// exit with code 0.
bool RunAndCapture(const std::vector<const char*>& argv, std::string& out) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    pid_t pid = 0;
    std::vector<char*> args;
    for (const char* a : argv) args.push_back(const_cast<char*>(a));
    args.push_back(nullptr);
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return false;
    }
    char chunk[4096];
    for (;;) {
        const ssize_t n = read(fds[0], chunk, sizeof chunk);
        if (n > 0) {
            out.append(chunk, size_t(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool OnPath(const char* program) {
    const char* start = std::getenv("PATH");
    if (start == nullptr) return false;
    for (;;) {
        const char* end = std::strchr(start, ':');
        const size_t n = end ? size_t(end - start) : std::strlen(start);
        std::string candidate = n ? std::string(start, n) : std::string(".");
        candidate += '/';
        candidate += program;
        if (OS_IsExecutableFile(candidate)) return true;
        if (end == nullptr) return false;
        start = end + 1;
    }
}

}  // namespace

std::string OS_AskOpenFile(const char* title) {
    if (!OS_HasDisplay()) return "";
    std::string out;
    bool chosen = false;
    if (OnPath("zenity")) {
        const std::string titleArg = std::string("--title=") + (title ? title : "");
        chosen = RunAndCapture({"zenity", "--file-selection", titleArg.c_str()}, out);
    } else if (OnPath("kdialog")) {
        chosen = RunAndCapture({"kdialog", "--getopenfilename", ".", "*", "--title", title ? title : ""}, out);
    }
    if (!chosen) return "";
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}
