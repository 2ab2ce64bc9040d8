#include "world/async/Http_Requests.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "platform/os/OS_Thread.h"
#include "world/async/Http_Job.h"

// The game's limit on a response body (0: the default).
size_t HttpJob_BodyLimit() {
    const size_t limit = Game().async.httpBodyLimit;
    return limit > 0 ? limit : kHttpBodyLimit;
}

size_t HttpJob_SetBodyLimit(size_t bytes) {
    const size_t previous = HttpJob_BodyLimit();
    Game().async.httpBodyLimit = bytes;
    return previous;
}

namespace {

SAsyncRequests& Requests();
std::shared_ptr<SHttpBodyAccount>& Bodies();

}  // namespace

size_t HttpJob_SetBodiesTotal(size_t bytes) {
    const size_t previous = Bodies()->limit;
    Bodies()->limit = bytes > 0 ? bytes : kHttpBodiesTotal;
    return previous;
}

size_t HttpJob_BodiesHeld() { return Bodies()->held.load(); }

namespace {

enum EHttpKind { HTTP_KIND_GET, HTTP_KIND_POST, HTTP_KIND_FULL };

class CHttpRecord;

// The HTTP records alive and their limit are the game's.
SAsyncRequests& Requests() { return Game().async; }

int32_t PendingLimit() {
    const int32_t limit = Requests().httpPendingLimit;
    return limit > 0 ? limit : kHttpMaxPending;
}

// The account of what all bodies hold, the request table's; made on first use.
std::shared_ptr<SHttpBodyAccount>& Bodies() {
    std::shared_ptr<SHttpBodyAccount>& account = Requests().httpBodies;
    if (account == nullptr) account = std::make_shared<SHttpBodyAccount>();
    return account;
}

// A job keeps the body limit in force when it is made, and counts its body
// in the table's account.
std::shared_ptr<SHttpJob> NewJob() {
    auto job = std::make_shared<SHttpJob>();
    job->bodyLimit = HttpJob_BodyLimit();
    job->account = Bodies();
    return job;
}

struct SHttpThread {
    COSThread thread;
    std::shared_ptr<SHttpJob> job;
    CHttpRecord* record;  // null once the record was destroyed
};

// The request threads, made once and never destroyed: a process that ends by
// exit() with requests under way (a fatal error, a library that exits, a
// child process of ours) neither waits for them nor destroys what they use;
// they end with the process. The game's end cancels and joins them
// (LoadSave_HttpShutdown).
std::vector<SHttpThread>& Threads() {
    static std::vector<SHttpThread>& table = *new std::vector<SHttpThread>;
    return table;
}

void CopyProgress(HTTP_REQ_CONTEXT* record);

class CHttpRecord : public HTTP_REQ_CONTEXT {
public:
    CHttpRecord(const char* url, EHttpKind kind, AsyncProcessFn process, AsyncRecordFn cleanup, void* userData)
        : HTTP_REQ_CONTEXT(url, 0, process, cleanup, userData), m_Kind(kind) {
        m_pPreCallback = &CopyProgress;
        m_Job->url = url;
        ++Requests().httpPending;
    }
    ~CHttpRecord() override {
        --Requests().httpPending;
        m_Job->cancel.store(true);
        for (SHttpThread& entry : Threads())
            if (entry.record == this) entry.record = nullptr;
    }

    EHttpKind m_Kind;
    std::shared_ptr<SHttpJob> m_Job = NewJob();
};

// Runs first in every pass of the stage over the record: a running transfer
// shows its counts and the receiving state.
void CopyProgress(HTTP_REQ_CONTEXT* base) {
    auto* record = static_cast<CHttpRecord*>(base);
    const int32_t state = record->m_State.load();
    if (state == ASYNC_STATE_FINISHED || state >= HTTP_STATE_WAITING_POST) return;
    int32_t status;
    int64_t length;
    size_t received;
    if (!record->m_Job->Progress(&status, &length, &received)) return;
    std::lock_guard<std::mutex> hold(record->m_Lock);
    record->m_HttpStatus = status;
    record->m_ContentLength = length > INT32_MAX ? INT32_MAX : static_cast<int32_t>(length);
    record->m_Received = static_cast<int32_t>(received);
    record->m_State.store(ASYNC_STATE_RECEIVING);
}

void InstallReaper() { Async_SetSourceDrain(ASYNC_SOURCE_HTTP_THREADS, &LoadSave_HttpReapThreads); }

int32_t WaitingState(EHttpKind kind) {
    switch (kind) {
        case HTTP_KIND_POST: return HTTP_STATE_WAITING_POST;
        case HTTP_KIND_FULL: return HTTP_STATE_WAITING_FULL;
        default: return HTTP_STATE_WAITING_GET;
    }
}

int32_t SentState(const CHttpRecord& record) {
    if (record.m_Kind != HTTP_KIND_FULL) return HTTP_STATE_SENT;
    if (record.m_Job->method == "POST") return HTTP_STATE_SENT_POST;
    if (record.m_Job->method == "GET") return HTTP_STATE_SENT;
    return HTTP_STATE_STARTED;
}

// Marks the record done with its error as the outcome.
void FinishWithError(CHttpRecord* record, const char* error) {
    DebugConsole->Output("HttpError:%s\n", error);
    {
        std::lock_guard<std::mutex> hold(record->m_Lock);
        record->m_HttpStatus = 0;
    }
    record->m_State.store(ASYNC_STATE_FINISHED);
}

// False when all threads are busy.
bool StartThread(CHttpRecord* record) {
    std::vector<SHttpThread>& threads = Threads();
    if (static_cast<int32_t>(threads.size()) >= kHttpMaxThreads) return false;
    record->m_State.store(SentState(*record));
    std::shared_ptr<SHttpJob> job = record->m_Job;
    try {
        threads.push_back({COSThread([job] { job->Run(); }), job, record});
    } catch (const std::system_error& e) {
        DebugConsole->Output("Create Http Thread: %s\n", e.what());
        FinishWithError(record, "Create Http Thread: no thread could be started");
    }
    return true;
}

bool Start(CHttpRecord* record) {
    InstallReaper();
    if (Requests().httpPending > PendingLimit()) {
        char error[96];
        std::snprintf(error, sizeof error, "HttpOpenRequest: too many requests pending (at most %d)", PendingLimit());
        FinishWithError(record, error);
        return true;
    }
    if (StartThread(record)) return true;
    record->m_State.store(WaitingState(record->m_Kind));
    return false;
}

// Starts the oldest waiting request; false when there is none.
bool StartDeferred() {
    CHttpRecord* oldest = nullptr;
    for (HTTP_REQ_CONTEXT* record = Async_RequestListHead(); record != nullptr; record = record->m_pNext) {
        if (record->m_Active == 0 || record->m_pPreCallback != &CopyProgress) continue;
        const int32_t state = record->m_State.load();
        if (state >= HTTP_STATE_WAITING_POST && state <= HTTP_STATE_WAITING_FULL)
            oldest = static_cast<CHttpRecord*>(record);
    }
    if (oldest == nullptr) return false;
    oldest->m_State.store(HTTP_STATE_STARTED);
    return StartThread(oldest);
}

// Hands what the ended thread received to its record: the body's block
// itself, which the record holds (a zero after its bytes) until its event
// hands it on; its bytes stay counted in the bodies' total meanwhile.
void Deliver(CHttpRecord* record, SHttpJob& job) {
    // A failed exchange (cut off, too large, stalled) delivers no body: part
    // of a body is not the response, and the request reports its failure.
    if (!job.error.empty()) job.ReleaseBody();
    size_t count = 0;
    size_t capacity = 0;
    uint8_t* block = job.TakeBody(&count, &capacity);
    if (block == nullptr) {
        block = static_cast<uint8_t*>(MEM_ALLOC(1));
        count = capacity = 0;
    }
    std::lock_guard<std::mutex> hold(record->m_Lock);
    MEM_FREE(record->m_pData);
    record->m_pData = block;
    record->m_BufferSize = static_cast<int32_t>(capacity + 1);
    record->m_Received = static_cast<int32_t>(count);
    record->m_HttpStatus = job.error.empty() ? job.status : 0;
    record->m_ContentLength = job.contentLength > INT32_MAX ? INT32_MAX : static_cast<int32_t>(job.contentLength);
    if (!job.responseHeaders.empty()) record->ParseHeaders(job.responseHeaders.c_str());
}

CHttpRecord* Make(const char* url, EHttpKind kind, AsyncProcessFn process, AsyncRecordFn cleanup, void* userData) {
    return new CHttpRecord(url != nullptr ? url : "", kind, process, cleanup, userData);
}

}  // namespace

bool LoadSave_HttpGet(const char* url, AsyncProcessFn process, AsyncRecordFn cleanup, void* userData) {
    CHttpRecord* record = Make(url, HTTP_KIND_GET, process, cleanup, userData);
    record->m_Job->method = "GET";
    return Start(record);
}

bool LoadSave_HttpPost(const char* url, const char* form, AsyncProcessFn process, AsyncRecordFn cleanup,
                       void* userData) {
    CHttpRecord* record = Make(url, HTTP_KIND_POST, process, cleanup, userData);
    SHttpJob& job = *record->m_Job;
    job.method = "POST";
    job.headers = "Content-Type: application/x-www-form-urlencoded\r\n";
    job.hasHeaders = true;
    const char* text = form != nullptr ? form : "";
    job.body.assign(text, text + std::strlen(text));
    job.hasBody = true;
    return Start(record);
}

bool LoadSave_HttpRequest(const char* url, const char* method, const char* headers, const void* body,
                          int64_t bodyLength, AsyncProcessFn process, AsyncRecordFn cleanup, void* userData) {
    CHttpRecord* record = Make(url, HTTP_KIND_FULL, process, cleanup, userData);
    SHttpJob& job = *record->m_Job;
    job.method = method != nullptr && method[0] != '\0' ? method : "GET";
    if (headers != nullptr && headers[0] != '\0') {
        job.headers = headers;
        job.hasHeaders = true;
    }
    if (body != nullptr && bodyLength >= 0) {
        const auto* bytes = static_cast<const uint8_t*>(body);
        job.body.assign(bytes, bytes + bodyLength);
        job.hasBody = true;
    }
    return Start(record);
}

void LoadSave_HttpReapThreads() {
    std::vector<SHttpThread>& threads = Threads();
    for (size_t i = 0; i < threads.size();) {
        SHttpThread& entry = threads[i];
        if (!entry.job->done.load()) {
            ++i;
            continue;
        }
        entry.thread.join();
        if (entry.record != nullptr) {
            Deliver(entry.record, *entry.job);
            if (!entry.job->error.empty()) DebugConsole->Output("HttpError:%s\n", entry.job->error.c_str());
            entry.record->m_State.store(ASYNC_STATE_FINISHED);
        }
        if (i + 1 < threads.size()) entry = std::move(threads.back());
        threads.pop_back();
    }
    while (static_cast<int32_t>(threads.size()) < kHttpMaxThreads && StartDeferred()) {}
}

int32_t LoadSave_HttpThreadCount() { return static_cast<int32_t>(Threads().size()); }

int32_t LoadSave_HttpSetPendingLimit(int32_t limit) {
    const int32_t previous = PendingLimit();
    Requests().httpPendingLimit = limit > 0 ? limit : 1;
    return previous;
}

void LoadSave_HttpShutdown() {
    std::vector<SHttpThread>& threads = Threads();
    for (SHttpThread& entry : threads) entry.job->cancel.store(true);
    for (SHttpThread& entry : threads) {
        if (entry.thread.joinable()) entry.thread.join();
        if (entry.record != nullptr) entry.record->m_State.store(ASYNC_STATE_FINISHED);
    }
    threads.clear();
}
