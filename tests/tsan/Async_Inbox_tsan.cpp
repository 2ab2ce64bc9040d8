// The asynchronous inbox under the thread sanitizer: eight threads push while
// the main thread keeps draining, as extension callbacks and HTTP workers do
// while the game steps. Every item arrives exactly once, and each thread's
// items arrive in the order it pushed them. Exit code 0 when all is well; the
// sanitizer fails the run on any race it finds.
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "world/async/Async_Inbox.h"

int main() {
    constexpr int kThreads = 8, kEach = 2000;
    CAsyncInbox inbox;
    std::atomic<int> running{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                SAsyncInboxItem item;
                item.subtype = 60 + t;
                item.mapId = i;
                SAsyncInboxPair pair;
                pair.key = "tag";
                pair.isText = true;
                pair.text = std::to_string(t) + ":" + std::to_string(i);
                item.pairs.push_back(pair);
                inbox.Push(std::move(item));
            }
            running.fetch_sub(1);
        });
    }
    std::vector<int> next(kThreads, 0);
    int received = 0, faults = 0;
    auto drain = [&] {
        for (const SAsyncInboxItem& item : inbox.TakeAll()) {
            const int t = item.subtype - 60;
            if (t < 0 || t >= kThreads || item.mapId != next[t]++ || item.pairs.size() != 1) ++faults;
            ++received;
        }
    };
    while (running.load() > 0) drain();
    for (auto& th : threads) th.join();
    drain();
    if (inbox.Size() != 0) ++faults;
    if (received != kThreads * kEach || faults != 0) {
        std::fprintf(stderr, "inbox: received %d of %d, %d faults\n", received, kThreads * kEach, faults);
        return 1;
    }
    std::printf("inbox: %d items from %d threads, none lost\n", received, kThreads);
    return 0;
}
