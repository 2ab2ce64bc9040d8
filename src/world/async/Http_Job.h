// What one request thread works on: the request, fixed before the thread
// starts, and what arrives, which the main thread reads under the lock while
// the thread runs and freely once `done` is set. The thread touches nothing
// else (no ds_map, no buffer, no request record).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/net/Http_Client.h"

// The largest response body a request keeps in memory (256 MiB unless the
// game's limit says less); a larger one fails the request, which keeps the
// status it had. A job takes the limit in force when it is made (the game's
// request table sets it). The setter answers the previous limit (tests lower
// it).
constexpr size_t kHttpBodyLimit = size_t{256} << 20;
size_t HttpJob_BodyLimit();
size_t HttpJob_SetBodyLimit(size_t bytes);

// What the bodies of all requests may hold together while their threads
// receive them (kHttpBodiesTotal unless a test says less): a body that
// would pass it fails its request as a body past its own limit does. Each
// job counts its bytes in the account the request table gives it, and gives
// them back when its body is handed over or the job ends. The setter
// answers the previous total.
constexpr size_t kHttpBodiesTotal = size_t{256} << 20;
struct SHttpBodyAccount {
    std::atomic<size_t> held{0};
    size_t limit = kHttpBodiesTotal;
};
size_t HttpJob_SetBodiesTotal(size_t bytes);
// The bytes all bodies hold now.
size_t HttpJob_BodiesHeld();

struct SHttpJob : IHttpReceiver {
    // The request.
    std::string url;
    std::string method = "GET";
    std::string headers;
    bool hasHeaders = false;
    std::vector<uint8_t> body;
    bool hasBody = false;
    size_t bodyLimit = kHttpBodyLimit;
    std::shared_ptr<SHttpBodyAccount> account;  // none: only the body's own limit

    // What arrives; guarded by lock until done.
    std::mutex lock;
    bool receiving = false;
    int32_t status = 0;  // no response yet
    std::string responseHeaders;
    int64_t contentLength = -1;
    std::vector<uint8_t> data;
    std::string error;

    std::atomic<bool> cancel{false};
    std::atomic<bool> done{false};

    SHttpJob() = default;
    ~SHttpJob() override;
    SHttpJob(const SHttpJob&) = delete;
    SHttpJob& operator=(const SHttpJob&) = delete;

    void OnResponse(int32_t code, const std::string& lines, int64_t length) override;
    bool OnBody(const uint8_t* bytes, size_t count) override;

    // The thread's whole work: the exchange, then done.
    void Run();

    // While the thread runs: false until the response has begun, else its
    // status, announced length and the bytes received so far.
    bool Progress(int32_t* code, int64_t* length, size_t* received);

    // Frees the body and gives its bytes back to the account.
    void ReleaseBody();

private:
    size_t m_charged = 0;  // the body's bytes counted in the account; guarded by lock
};
