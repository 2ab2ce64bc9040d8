// Contained work on fork, a pipe and poll.
#include "platform/os/OS_Contained.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>

namespace {

// The child's side: quiet, no core file, gone with its parent.
[[noreturn]] void RunChild(const std::function<int(int fd)>& work, int readFd, int writeFd, pid_t parent) {
    close(readFd);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);  // the parent ended before the line above
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    // A fault ends the child at once, whatever handlers the caller has (a
    // crash report of the caller's own would speak for the wrong process).
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGPIPE, SIGCHLD, SIGALRM, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        sigaction(s, &plain, nullptr);
    const int quiet = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (quiet >= 0) {
        dup2(quiet, STDIN_FILENO);
        dup2(quiet, STDOUT_FILENO);
        dup2(quiet, STDERR_FILENO);
    }
    int code = 127;
    try {
        code = work(writeFd);
    } catch (...) {
        code = 126;
    }
    _exit(code < 0 || code > 127 ? 125 : code);
}

int WaitFor(pid_t pid, int flags, int* status) {
    pid_t r;
    do {
        r = waitpid(pid, status, flags);
    } while (r < 0 && errno == EINTR);
    return int(r);
}

int64_t NowMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

}  // namespace

bool OS_ContainedWrite(int fd, const void* bytes, size_t size) {
    const auto* p = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

SContainedRun OS_RunContained(const std::function<int(int fd)>& work, int idleMs) {
    SContainedRun run;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return run;
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return run;
    }
    if (pid == 0) RunChild(work, fds[0], fds[1], parent);
    close(fds[1]);

    // Collect until the child closes its end, or stays silent too long.
    bool silent = false;
    char chunk[65536];
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        const int ready = poll(&p, 1, idleMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            silent = true;
            break;
        }
        const ssize_t n = read(fds[0], chunk, sizeof chunk);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;
        run.output.append(chunk, size_t(n));
    }
    close(fds[0]);

    // The pipe is closed: the child is ending. One that lingers is killed.
    int status = 0;
    const int64_t deadline = NowMs() + idleMs;
    while (!silent && WaitFor(pid, WNOHANG, &status) == 0) {
        if (NowMs() >= deadline) {
            silent = true;
            break;
        }
        const timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
    }
    if (silent) {
        kill(pid, SIGKILL);
        WaitFor(pid, 0, &status);
        run.end = EContainedEnd::TimedOut;
        return run;
    }
    if (WIFSIGNALED(status)) {
        run.end = EContainedEnd::Crashed;
        run.code = WTERMSIG(status);
    } else if (WIFEXITED(status) && WEXITSTATUS(status) < 125) {
        run.end = EContainedEnd::Finished;
        run.code = WEXITSTATUS(status);
    } else {
        run.end = EContainedEnd::Crashed;
        run.code = 128 + (WIFEXITED(status) ? WEXITSTATUS(status) : 0);
    }
    return run;
}
