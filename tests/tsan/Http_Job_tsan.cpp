// Request threads under the thread sanitizer: eight jobs fetch from a server
// on the loopback address while the main thread keeps reading their progress,
// as the asynchronous stage does each step; once a job is done, its body is
// read without the lock. Exit code 0 when every body arrived whole; the
// sanitizer fails the run on any race it finds.
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "builtins/Http_TestServer.h"
#include "platform/os/OS_MessageBox.h"
#include "world/async/Http_Job.h"

// The memory manager's last word when memory runs out; nothing to show here.
int OS_ShowMessageBox(const char*, const char*, unsigned) { return 0; }

int main() {
    wftest::HttpTestServer server;
    std::vector<std::shared_ptr<SHttpJob>> jobs;
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        auto job = std::make_shared<SHttpJob>();
        job->url = server.Url(i % 2 == 0 ? "/big" : "/trickle");
        jobs.push_back(job);
        threads.emplace_back([job] { job->Run(); });
    }
    bool released = false;
    size_t polls = 0;
    for (;;) {
        bool all = true;
        for (const auto& job : jobs) {
            int32_t status;
            int64_t length;
            size_t received;
            if (job->Progress(&status, &length, &received)) ++polls;
            all = all && job->done.load();
        }
        if (all) break;
        if (!released && polls > 100) {
            server.Release();
            released = true;
        }
        std::this_thread::yield();
    }
    server.Release();
    for (std::thread& t : threads) t.join();
    int failures = 0;
    for (size_t i = 0; i < jobs.size(); ++i) {
        const size_t want = i % 2 == 0 ? 200000 : 10;
        if (jobs[i]->data.Size() != want || jobs[i]->status != 200 || !jobs[i]->error.empty()) {
            std::fprintf(stderr, "job %zu: %zu bytes, status %d, %s\n", i, jobs[i]->data.Size(), jobs[i]->status,
                         jobs[i]->error.c_str());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
