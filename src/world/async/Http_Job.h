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

// What the bodies of all requests may hold together from their first bytes
// until game code has their events (kHttpBodiesTotal unless a test says
// less): a body that would pass it fails its request as a body past its own
// limit does. Each job counts the memory its body holds (its capacity, and
// the announced length it reserved) in the account the request table gives
// it, and gives it back when the job ends, after the event. The setter
// answers the previous total.
constexpr size_t kHttpBodiesTotal = size_t{256} << 20;
// A body refused there gives its bytes back at once, so that the bodies
// that fit go on: of bodies that arrive together, whether their length was
// announced or not, those that fit are delivered.
struct SHttpBodyAccount {
    std::atomic<size_t> held{0};
    size_t limit = kHttpBodiesTotal;
    std::mutex charging;  // a charge looks at held and adds to it as one step
};
size_t HttpJob_SetBodiesTotal(size_t bytes);
// The bytes all bodies hold now.
size_t HttpJob_BodiesHeld();

// A response body while it arrives: one block of the memory manager with a
// spare byte past its capacity, so that the bytes can always end in a zero
// and the block can become a text as it is. It grows in place (a large block
// is remapped, not copied) and is handed over whole: the body is never
// copied between the thread that receives it and what game code gets.
class CHttpBody {
public:
    CHttpBody() = default;
    ~CHttpBody() { Free(); }
    CHttpBody(const CHttpBody&) = delete;
    CHttpBody& operator=(const CHttpBody&) = delete;

    size_t Size() const { return m_size; }
    size_t Capacity() const { return m_capacity; }
    // Room for capacity bytes (never less than there is).
    void Reserve(size_t capacity);
    // The bytes go after those held; the capacity must have room for them.
    void Append(const uint8_t* bytes, size_t count);
    // The block (a zero after the bytes; null when nothing was reserved)
    // with its size and capacity; the body is empty afterwards.
    uint8_t* Take(size_t* size, size_t* capacity);
    void Free();

private:
    uint8_t* m_block = nullptr;
    size_t m_size = 0;
    size_t m_capacity = 0;
};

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
    CHttpBody data;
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
    // Hands the body's block over (see CHttpBody::Take). Its bytes stay
    // counted in the account until the job ends: the request's record,
    // which ends the job, holds them until game code has its event.
    uint8_t* TakeBody(size_t* size, size_t* capacity);

private:
    // Counts more bytes in the account; false when the total has no room.
    // The caller holds the account's charging lock.
    bool Charge(size_t bytes);
    // Frees the body and gives its bytes back; the caller holds lock.
    void ReleaseBodyHeld();
    // Room for count more bytes, counted in the account; false when the
    // body's limit or the total has none.
    bool MakeRoom(size_t count);

    size_t m_charged = 0;  // the body's bytes counted in the account; guarded by lock
};
