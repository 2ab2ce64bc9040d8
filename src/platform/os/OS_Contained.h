// Work that may crash or hang (a library fed hostile input), run in a child
// process so that its failure cannot take the program down. The child is a
// fork of the caller: it sees the caller's memory as it was, runs the work,
// and hands its results back through a pipe; the caller collects every byte
// the child wrote, and how it ended.
#pragma once

#include <functional>
#include <string>

#include <cstdint>

enum class EContainedEnd {
    Finished,    // the work returned; `code` is what it returned
    Crashed,     // ended by a signal (`code` is its number) or exited another way (`code` 128 + its exit code)
    TimedOut,    // wrote nothing for the idle time, or ran past its whole time, and was killed
    NotStarted,  // no pipe or no process could be made
    Stopped,     // a stop was asked for (SIGINT, SIGTERM) while it ran: killed at once
};

// What the child may take. Its memory is its address space beyond what it
// had as it was forked: an allocation past it fails in the child (which most
// often ends it), and nothing of the caller's is touched.
struct SContainedLimits {
    int idleMs = 30000;        // the longest silence
    int64_t totalMs = 0;       // the longest run, whatever it writes (0: no limit)
    uint64_t memoryBytes = 0;  // the address space the child may add (0: no limit)
};

struct SContainedRun {
    EContainedEnd end = EContainedEnd::NotStarted;
    int code = 0;
    std::string output;   // every byte the child wrote, also when it failed
    int64_t peakKiB = 0;  // the child's largest resident size, in KiB
};

// Runs `work` in a forked child. The work writes its results to the file
// descriptor it is given (OS_ContainedWrite does it whole) and returns an
// exit code from 0 to 123. The child's standard output and error go nowhere,
// it leaves no core file, and it dies with the caller. A child that writes
// nothing for the idle time, or runs past its whole time, is killed; so is
// one running when a stop is asked for (OS_StopRequested), at once. Main
// thread only: nothing else of the program may be inside the library the
// work calls while it forks.
SContainedRun OS_RunContained(const std::function<int(int fd)>& work, const SContainedLimits& limits);
inline SContainedRun OS_RunContained(const std::function<int(int fd)>& work, int idleMs) {
    SContainedLimits limits;
    limits.idleMs = idleMs;
    return OS_RunContained(work, limits);
}

// Writes all the bytes (for the work of OS_RunContained); false when the
// pipe is gone.
bool OS_ContainedWrite(int fd, const void* bytes, size_t size);

// A helper that stays: forked once (as OS_RunContained forks), it answers
// requests one at a time with `serve` until it dies or is stopped, so that
// many small pieces of risky work pay one fork between them. Main thread only.
class COSContainedServer {
public:
    using Serve = std::function<std::string(const std::string& request)>;
    COSContainedServer() = default;
    ~COSContainedServer() { Stop(); }
    COSContainedServer(const COSContainedServer&) = delete;
    COSContainedServer& operator=(const COSContainedServer&) = delete;

    // Forks the helper (a running one is stopped first), with at most
    // `memoryBytes` of address space beyond its own at the fork (0: no
    // limit); false when it cannot.
    bool Start(const Serve& serve, uint64_t memoryBytes = 0);
    bool Running() const { return m_pid > 0; }
    // The helper's reply to the request; false when it died on it or said
    // nothing for `idleMs` milliseconds: it is gone then (Start again).
    bool Ask(const std::string& request, int idleMs, std::string* reply);
    // Ends the helper (killed, and waited for).
    void Stop();

private:
    int m_pid = -1;
    int m_socket = -1;
};
