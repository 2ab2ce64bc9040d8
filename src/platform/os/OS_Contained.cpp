// Contained work on fork, a pipe and poll.
#include "platform/os/OS_Contained.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <csignal>
#include <ctime>

namespace {

// The child's side: quiet, no core file, gone with its parent.
void PrepareChild(pid_t parent) {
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
}

[[noreturn]] void RunChild(const std::function<int(int fd)>& work, int readFd, int writeFd, pid_t parent) {
    close(readFd);
    PrepareChild(parent);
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

// ------------------------------------------------------------ a helper that stays

namespace {

// A frame: the length (4 bytes, little-endian), then the bytes.
bool SendFrame(int fd, const std::string& bytes) {
    const uint32_t n = uint32_t(bytes.size());
    std::string frame(reinterpret_cast<const char*>(&n), 4);
    frame += bytes;
    const char* p = frame.data();
    size_t left = frame.size();
    while (left > 0) {
        const ssize_t sent = send(fd, p, left, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        p += sent;
        left -= size_t(sent);
    }
    return true;
}

// Reads exactly `size` bytes; with a timeout (ms, -1 for none) on each wait.
bool ReadExactly(int fd, char* to, size_t size, int idleMs) {
    while (size > 0) {
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, idleMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        const ssize_t n = read(fd, to, size);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return false;
        to += n;
        size -= size_t(n);
    }
    return true;
}

bool ReadFrame(int fd, std::string* bytes, int idleMs) {
    uint32_t n = 0;
    if (!ReadExactly(fd, reinterpret_cast<char*>(&n), 4, idleMs)) return false;
    bytes->resize(n);
    return n == 0 || ReadExactly(fd, bytes->data(), n, idleMs);
}

}  // namespace

bool COSContainedServer::Start(const Serve& serve) {
    Stop();
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return false;
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (pid == 0) {
        close(fds[0]);
        PrepareChild(parent);
        std::string request;
        while (ReadFrame(fds[1], &request, -1))
            if (!SendFrame(fds[1], serve(request))) break;
        _exit(0);
    }
    close(fds[1]);
    m_pid = pid;
    m_socket = fds[0];
    return true;
}

bool COSContainedServer::Ask(const std::string& request, int idleMs, std::string* reply) {
    if (m_pid <= 0) return false;
    if (SendFrame(m_socket, request) && ReadFrame(m_socket, reply, idleMs)) return true;
    Stop();
    return false;
}

void COSContainedServer::Stop() {
    if (m_socket >= 0) close(m_socket);
    m_socket = -1;
    if (m_pid > 0) {
        kill(m_pid, SIGKILL);
        int status = 0;
        WaitFor(m_pid, 0, &status);
    }
    m_pid = -1;
}
