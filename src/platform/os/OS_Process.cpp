// Starting programs with posix_spawn and collecting their exit status.
#include "platform/os/OS_Process.h"

#include <sys/resource.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

int OS_SpawnProcess(const std::vector<std::string>& argv, const char* folder) {
    if (argv.empty() || argv[0].empty()) return -1;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    // The pointers borrow argv's own strings, so argv must stay unchanged until the spawn returns.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return -1;
    // The folder change happens in the child before the program starts, so the caller's own
    // current folder stays as it was.
    if (folder != nullptr && folder[0] != '\0' && posix_spawn_file_actions_addchdir_np(&actions, folder) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return -1;
    }
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? static_cast<int>(pid) : -1;
}

int OS_PollProcess(int pid, int* exitCode) {
    // waitpid takes 0 and negative ids as groups of children, so they are refused before they
    // could collect some other process.
    if (pid <= 0) return -1;
    int status = 0;
    pid_t r;
    do {
        r = waitpid(static_cast<pid_t>(pid), &status, WNOHANG);
    } while (r < 0 && errno == EINTR);
    if (r < 0) return -1;
    // With WNOHANG, 0 means still running. Once 1 has been answered the process is collected, and
    // its id must not be polled again.
    if (r == 0) return 0;
    if (exitCode != nullptr) {
        // An exit with 3 gives 3; an end by SIGKILL (9) gives 128 + 9 = 137.
        if (WIFEXITED(status))
            *exitCode = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            *exitCode = 128 + WTERMSIG(status);
        else
            *exitCode = -1;
    }
    return 1;
}

void OS_ReapInBackground(int pid) {
    if (pid <= 0) return;
    // The detached thread outlives this call, so it holds its own copy of pid.
    std::thread([pid] {
        int status = 0;
        while (waitpid(static_cast<pid_t>(pid), &status, 0) < 0 && errno == EINTR) {}
    }).detach();
}

void OS_SetProgramPriority(int level) {
    // Nice values run backwards: the lower the number, the higher the priority.
    int nice = 0;
    switch (level) {
        case 1: nice = -5; break;
        case 2: nice = -10; break;
        case 3: nice = -20; break;
        case -1: nice = 5; break;
        case -2: nice = 10; break;
        case -3: nice = 19; break;
        default: break;
    }
    setpriority(PRIO_PROCESS, 0, nice);
}
