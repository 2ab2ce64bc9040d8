// The asynchronous inbox under the thread sanitizer: eight threads push while
// the main thread keeps draining in shares, as extension callbacks and HTTP
// workers do while the game steps; half the threads hold room for their
// items first, as a native library's threads do. Every item arrives exactly
// once, each thread's items in the order it pushed them, and no room stays
// held. Exit code 0 when all is well; the sanitizer fails the run on any race
// it finds.
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "world/async/Async_Inbox.h"

int main() {
    constexpr int kThreads = 8, kEach = 2000;
    CAsyncInbox inbox(SAsyncInboxRoom{64, 1 << 20});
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
                if (t % 2 == 1) {
                    // Room is held before the push; a full inbox is waited out.
                    while (!inbox.Hold(1, 100)) std::this_thread::yield();
                    item.held = {1, 100};
                }
                inbox.Push(std::move(item));
            }
            running.fetch_sub(1);
        });
    }
    std::vector<int> next(kThreads, 0);
    int received = 0, faults = 0;
    auto drain = [&] {
        for (const SAsyncInboxItem& item : inbox.Take(16)) {
            const int t = item.subtype - 60;
            if (t < 0 || t >= kThreads || item.mapId != next[t]++ || item.pairs.size() != 1) ++faults;
            inbox.Give(item.held.items, item.held.bytes);  // done with it
            ++received;
        }
    };
    while (running.load() > 0) drain();
    for (auto& th : threads) th.join();
    while (inbox.Size() != 0) drain();
    if (inbox.Held().items != 0 || inbox.Held().bytes != 0) ++faults;
    if (received != kThreads * kEach || faults != 0) {
        std::fprintf(stderr, "inbox: received %d of %d, %d faults\n", received, kThreads * kEach, faults);
        return 1;
    }
    std::printf("inbox: %d items from %d threads, none lost\n", received, kThreads);
    return 0;
}
