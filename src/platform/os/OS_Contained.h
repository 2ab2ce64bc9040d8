// Work that may crash or hang (a library fed hostile input), run in a child
// process so that its failure cannot take the program down. The child is a
// fork of the caller: it sees the caller's memory as it was, runs the work,
// and hands its results back through a pipe; the caller collects every byte
// the child wrote, and how it ended.
#pragma once

#include <functional>
#include <string>

enum class EContainedEnd {
    Finished,    // the work returned; `code` is what it returned
    Crashed,     // ended by a signal (`code` is its number) or exited another way (`code` 128 + its exit code)
    TimedOut,    // wrote nothing for the idle time and was killed
    NotStarted,  // no pipe or no process could be made
};

struct SContainedRun {
    EContainedEnd end = EContainedEnd::NotStarted;
    int code = 0;
    std::string output;  // every byte the child wrote, also when it failed
};

// Runs `work` in a forked child. The work writes its results to the file
// descriptor it is given (OS_ContainedWrite does it whole) and returns an
// exit code from 0 to 127. The child's standard output and error go nowhere,
// it leaves no core file, and it dies with the caller. A child that writes
// nothing for `idleMs` milliseconds is killed. Main thread only: nothing else
// of the program may be inside the library the work calls while it forks.
SContainedRun OS_RunContained(const std::function<int(int fd)>& work, int idleMs);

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

    // Forks the helper (a running one is stopped first); false when it cannot.
    bool Start(const Serve& serve);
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
