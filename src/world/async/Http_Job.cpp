#include "world/async/Http_Job.h"

#include <algorithm>

namespace {

// The most an announced length reserves before its bytes arrive: a server
// may announce far more than it ever sends, and what is held grows with
// what arrives.
constexpr size_t kMostReservedAhead = size_t{1} << 20;

}  // namespace

void SHttpJob::OnResponse(int32_t code, const std::string& lines, int64_t length) {
    std::lock_guard<std::mutex> hold(lock);
    status = code;
    responseHeaders = lines;
    contentLength = length;
    receiving = true;
    if (length > 0 && static_cast<uint64_t>(length) < bodyLimit)
        data.reserve(std::min(static_cast<size_t>(length) + 1, kMostReservedAhead));
}

bool SHttpJob::OnBody(const uint8_t* bytes, size_t count) {
    std::lock_guard<std::mutex> hold(lock);
    bool fits = data.size() <= bodyLimit && count <= bodyLimit - data.size();
    if (fits && account != nullptr) {
        // Counted before the bytes are kept: all bodies together never pass the total.
        const size_t before = account->held.fetch_add(count);
        if (before + count > account->limit || before + count < before) {
            account->held.fetch_sub(count);
            fits = false;
        } else {
            m_charged += count;
        }
    }
    if (!fits) {
        error = "InternetReadFile: the response is too large";
        return false;
    }
    data.insert(data.end(), bytes, bytes + count);
    return true;
}

void SHttpJob::ReleaseBody() {
    std::lock_guard<std::mutex> hold(lock);
    std::vector<uint8_t>().swap(data);
    if (account != nullptr) account->held.fetch_sub(m_charged);
    m_charged = 0;
}

SHttpJob::~SHttpJob() {
    if (account != nullptr) account->held.fetch_sub(m_charged);
}

void SHttpJob::Run() {
    SHttpCall call;
    call.url = url.c_str();
    call.method = method.c_str();
    call.headers = hasHeaders ? headers.c_str() : nullptr;
    call.body = hasBody ? body.data() : nullptr;
    call.bodyLength = body.size();
    call.cancel = &cancel;
    std::string failure = Http_Perform(call, *this);
    {
        std::lock_guard<std::mutex> hold(lock);
        if (error.empty()) error = std::move(failure);
    }
    done.store(true);
}

bool SHttpJob::Progress(int32_t* code, int64_t* length, size_t* received) {
    std::lock_guard<std::mutex> hold(lock);
    if (!receiving) return false;
    *code = status;
    *length = contentLength;
    *received = data.size();
    return true;
}
