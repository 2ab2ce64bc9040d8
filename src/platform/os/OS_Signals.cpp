// The stop signals, on sigaction, and the rules for forked children. The
// signal handler and the child's fork handler touch nothing but lock-free
// atomics and async-signal-safe calls: a child of a process with threads may
// find any lock held (the allocator's, the exit handlers' list), so the
// exit handler a child needs is registered by the parent, before the fork.
#include "platform/os/OS_Signals.h"

#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <new>

namespace {

// What a forked child shares with its parent: the stop request, whether a
// modal wait watches for a child, and the child it watches. One page mapped
// shared before any fork, so that a child sees a stop asked for after it
// was forked and the parent sees the child's id.
struct SSharedStop {
    std::atomic<int> stop{0};
    std::atomic<int> watching{0};
    std::atomic<pid_t> child{0};
};
static_assert(std::atomic<int>::is_always_lock_free, "the signal flag must be lock-free");
static_assert(std::atomic<pid_t>::is_always_lock_free, "the child's id must be lock-free");

SSharedStop g_local;  // until the shared page is mapped, or when it cannot be
SSharedStop* g_shared = &g_local;
pid_t g_runner = 0;  // the process that installed the rules
pid_t g_forkingParent = 0;

extern "C" void OnStopSignal(int signal) {
    if (g_shared->stop.exchange(1) != 0) {
        // Asked twice: the game did not come to a stop, so the signal now
        // does what it does by default.
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        sigaction(signal, &fallback, nullptr);
        raise(signal);
        return;
    }
    // A modal box's process ends at once: the wait on it returns.
    const pid_t child = g_shared->child.load();
    if (child > 0) kill(child, SIGKILL);
}

// An exit in any process but the runner itself (a forked child: a library's
// exit, as Xlib's when its display goes away) ends it at once, before any
// exit handler or static destructor of the runner runs there. Those belong
// to the runner: some wait on threads that exist only in it and would hang
// the child for good. In the runner it does nothing.
extern "C" void ExitAtOnceInAChild(int status, void*) {
    if (getpid() != g_runner) _exit(status);
}

// Before every fork, in the forking thread of the parent: the exit hook is
// registered again, last, so that in the child it runs before every exit
// handler and static destructor registered so far (one small entry per
// fork, which does nothing in the runner).
extern "C" void BeforeFork() {
    g_forkingParent = getpid();
    on_exit(ExitAtOnceInAChild, nullptr);
}

// In every child this process forks: the stop signals take their default
// action again, and the child of a modal wait is watched.
extern "C" void InForkedChild() {
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    sigaction(SIGINT, &plain, nullptr);
    sigaction(SIGTERM, &plain, nullptr);
    if (g_shared->watching.load() == 0) return;
    // The child of a modal wait (a message box's process): gone with its
    // parent, and ended by a stop. The id is published before the stop is
    // read, and the signal handler sets the stop before it reads the id, so
    // that one of the two always sees the other.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != g_forkingParent) _exit(1);  // the parent ended before the line above
    g_shared->child.store(getpid());
    if (g_shared->stop.load() != 0) _exit(1);
}

void MapSharedPage() {
    void* page = mmap(nullptr, sizeof(SSharedStop), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) return;  // children then see the stop as it was at their fork
    auto* shared = new (page) SSharedStop;
    shared->stop.store(g_local.stop.load());
    g_shared = shared;
}

}  // namespace

void OS_InstallStopSignals() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    g_runner = getpid();
    MapSharedPage();
    pthread_atfork(BeforeFork, nullptr, InForkedChild);
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // calls in progress go on; the flag is read later
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool OS_StopRequested() { return g_shared->stop.load(std::memory_order_relaxed) != 0; }

void OS_SetStopRequested(bool requested) { g_shared->stop.store(requested ? 1 : 0, std::memory_order_relaxed); }

void OS_WatchModalChild(int pid) {
    if (g_shared->watching.load() == 0) return;
    // Published before the stop is read, as a forked child does.
    g_shared->child.store(pid);
    if (pid > 0 && g_shared->stop.load() != 0) kill(pid, SIGKILL);
}

COSStoppableChildScope::COSStoppableChildScope() { g_shared->watching.fetch_add(1); }

COSStoppableChildScope::~COSStoppableChildScope() {
    if (g_shared->watching.fetch_sub(1) == 1) g_shared->child.store(0);
}
