// Contained work on fork, a pipe and poll.
#include "platform/os/OS_Contained.h"

#include "platform/os/OS_Signals.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>

namespace {

// The address space of this process, in bytes (0 when it cannot be read).
uint64_t AddressSpaceBytes() {
    const int fd = open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[64] = {};
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    if (n <= 0) return 0;
    uint64_t pages = 0;
    for (const char* p = text; *p >= '0' && *p <= '9'; ++p) pages = pages * 10 + uint64_t(*p - '0');
    return pages * uint64_t(sysconf(_SC_PAGESIZE));
}

// The child's side: quiet, no core file, gone with its parent, and no more
// address space than it was forked with and `memoryBytes` (when not 0).
void PrepareChild(pid_t parent, uint64_t memoryBytes) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);  // the parent ended before the line above
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    if (memoryBytes > 0) {
        const uint64_t own = AddressSpaceBytes();
        if (own == 0) _exit(124);  // unbounded is not an option
        const rlimit space{own + memoryBytes, own + memoryBytes};
        if (setrlimit(RLIMIT_AS, &space) != 0) _exit(124);
    }
    // Signals the caller blocked stay blocked no longer.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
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

[[noreturn]] void RunChild(const std::function<int(int fd)>& work, int readFd, int writeFd, pid_t parent,
                           uint64_t memoryBytes) {
    close(readFd);
    PrepareChild(parent, memoryBytes);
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

// A wait on the child's pipe is cut into slices this long, so that a stop
// asked for meanwhile is seen at once even when its signal came just before
// the wait began (a signal during the wait ends the slice at once).
constexpr int kSliceMs = 20;

// Waits for the descriptor to be readable: 1 when it is, 0 when `waitMs`
// passed, -1 when a stop was asked for.
int WaitReadable(int fd, int waitMs) {
    const int64_t until = NowMs() + waitMs;
    for (;;) {
        if (OS_StopRequested()) return -1;
        const int64_t left = until - NowMs();
        if (left <= 0) return 0;
        pollfd p{fd, POLLIN, 0};
        const int ready = poll(&p, 1, int(std::min<int64_t>(left, kSliceMs)));
        if (ready > 0) return 1;
        if (ready < 0 && errno != EINTR) return 0;
    }
}

// Reaps the child, with its largest resident size.
int WaitWithUsage(pid_t pid, int flags, int* status, int64_t* peakKiB) {
    rusage usage{};
    pid_t r;
    do {
        r = wait4(pid, status, flags, &usage);
    } while (r < 0 && errno == EINTR);
    if (r == pid) *peakKiB = usage.ru_maxrss;
    return int(r);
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

SContainedRun OS_RunContained(const std::function<int(int fd)>& work, const SContainedLimits& limits) {
    SContainedRun run;
    if (OS_StopRequested()) {
        run.end = EContainedEnd::Stopped;
        return run;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return run;
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return run;
    }
    if (pid == 0) RunChild(work, fds[0], fds[1], parent, limits.memoryBytes);
    close(fds[1]);
    const int64_t start = NowMs();
    const int64_t end = limits.totalMs > 0 ? start + limits.totalMs : INT64_MAX;
    // The wait for the next bytes: the idle time, cut short by the whole time.
    auto nextWait = [&] { return int(std::max<int64_t>(0, std::min<int64_t>(limits.idleMs, end - NowMs()))); };

    // Collect until the child closes its end, stays silent too long, runs
    // out of time, or a stop is asked for.
    EContainedEnd cut = EContainedEnd::Finished;
    char chunk[65536];
    for (;;) {
        const int ready = WaitReadable(fds[0], nextWait());
        if (ready <= 0) {
            cut = ready < 0 ? EContainedEnd::Stopped : EContainedEnd::TimedOut;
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
    const int64_t deadline = NowMs() + nextWait();
    while (cut == EContainedEnd::Finished && WaitWithUsage(pid, WNOHANG, &status, &run.peakKiB) == 0) {
        if (OS_StopRequested())
            cut = EContainedEnd::Stopped;
        else if (NowMs() >= deadline)
            cut = EContainedEnd::TimedOut;
        else {
            const timespec pause{0, 1000000};
            nanosleep(&pause, nullptr);
        }
    }
    if (cut != EContainedEnd::Finished) {
        kill(pid, SIGKILL);
        WaitWithUsage(pid, 0, &status, &run.peakKiB);
        run.end = cut;
        return run;
    }
    if (WIFSIGNALED(status)) {
        run.end = EContainedEnd::Crashed;
        run.code = WTERMSIG(status);
    } else if (WIFEXITED(status) && WEXITSTATUS(status) < 124) {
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

bool COSContainedServer::Start(const Serve& serve, uint64_t memoryBytes) {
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
        PrepareChild(parent, memoryBytes);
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
