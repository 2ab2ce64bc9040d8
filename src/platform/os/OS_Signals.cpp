// The stop signals, on sigaction. The handler touches nothing but a
// lock-free atomic flag and async-signal-safe calls.
#include "platform/os/OS_Signals.h"

#include <signal.h>

#include <atomic>

namespace {

std::atomic<int> g_stopRequested{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal flag must be lock-free");

extern "C" void OnStopSignal(int signal) {
    if (g_stopRequested.exchange(1, std::memory_order_relaxed) != 0) {
        // Asked twice: the game did not come to a stop, so the signal now
        // does what it does by default.
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        sigaction(signal, &fallback, nullptr);
        raise(signal);
    }
}

}  // namespace

void OS_InstallStopSignals() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // calls in progress go on; the flag is read later
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool OS_StopRequested() { return g_stopRequested.load(std::memory_order_relaxed) != 0; }

void OS_SetStopRequested(bool requested) { g_stopRequested.store(requested ? 1 : 0, std::memory_order_relaxed); }
