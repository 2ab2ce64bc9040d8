#include "world/async/Http_Job.h"

#include <algorithm>
#include <cstring>

#include "foundation/MemoryManager.h"

namespace {

// The least a body grows by when its length was not announced: small
// bodies take few steps, large ones grow by a quarter (remapped in place,
// so growing often costs little).
constexpr size_t kLeastGrowth = size_t{16} << 10;

}  // namespace

void CHttpBody::Reserve(size_t capacity) {
    if (capacity <= m_capacity) return;
    // The spare byte past the capacity holds the terminating zero.
    m_block = static_cast<uint8_t*>(MEM_REALLOC(m_block, capacity + 1));
    m_capacity = capacity;
}

void CHttpBody::Append(const uint8_t* bytes, size_t count) {
    if (count == 0) return;
    std::memcpy(m_block + m_size, bytes, count);
    m_size += count;
}

uint8_t* CHttpBody::Take(size_t* size, size_t* capacity) {
    uint8_t* block = m_block;
    *size = m_size;
    *capacity = m_capacity;
    if (block != nullptr) block[m_size] = 0;
    m_block = nullptr;
    m_size = m_capacity = 0;
    return block;
}

void CHttpBody::Free() {
    MEM_FREE(m_block);
    m_block = nullptr;
    m_size = m_capacity = 0;
}

bool SHttpJob::Charge(size_t bytes) {
    if (account != nullptr) {
        // Counted before the memory is taken: all bodies together never pass the total.
        const size_t before = account->held.load();
        if (before + bytes > account->limit || before + bytes < before) return false;
        account->held.fetch_add(bytes);
    }
    m_charged += bytes;
    return true;
}

bool SHttpJob::MakeRoom(size_t count) {
    const size_t size = data.Size();
    if (size > bodyLimit || count > bodyLimit - size) return false;
    const size_t needed = size + count;
    const size_t capacity = data.Capacity();
    if (needed <= capacity) return true;
    // The first bytes take the announced length at once (the block is not
    // touched before its bytes come); a body of unknown length grows ahead.
    // Where the total has no room for that, the body grows by what arrived.
    const bool announced = capacity == 0 && contentLength > 0 && static_cast<uint64_t>(contentLength) >= needed &&
                           static_cast<uint64_t>(contentLength) <= bodyLimit;
    const size_t ahead = announced ? static_cast<size_t>(contentLength)
                                   : std::min(std::max({needed, capacity + capacity / 4, kLeastGrowth}), bodyLimit);
    std::unique_lock<std::mutex> charging;
    if (account != nullptr) charging = std::unique_lock<std::mutex>(account->charging);
    size_t reserve = ahead;
    if (!Charge(ahead - capacity)) {
        if (ahead == needed || !Charge(needed - capacity)) {
            // Refused: the body's bytes go back in the same step, so that no
            // other body is refused for them meanwhile.
            if (account != nullptr) account->held.fetch_sub(m_charged);
            m_charged = 0;
            return false;
        }
        reserve = needed;
    }
    if (charging.owns_lock()) charging.unlock();
    data.Reserve(reserve);
    return true;
}

void SHttpJob::ReleaseBodyHeld() {
    data.Free();
    if (account != nullptr) account->held.fetch_sub(m_charged);
    m_charged = 0;
}

void SHttpJob::OnResponse(int32_t code, const std::string& lines, int64_t length) {
    std::lock_guard<std::mutex> hold(lock);
    status = code;
    responseHeaders = lines;
    contentLength = length;
    receiving = true;
}

bool SHttpJob::OnBody(const uint8_t* bytes, size_t count) {
    std::lock_guard<std::mutex> hold(lock);
    if (!MakeRoom(count)) {
        error = "InternetReadFile: the response is too large";
        // What it held goes back now, not when its event comes: the bodies
        // that fit go on meanwhile.
        ReleaseBodyHeld();
        return false;
    }
    data.Append(bytes, count);
    return true;
}

void SHttpJob::ReleaseBody() {
    std::lock_guard<std::mutex> hold(lock);
    ReleaseBodyHeld();
}

uint8_t* SHttpJob::TakeBody(size_t* size, size_t* capacity) {
    std::lock_guard<std::mutex> hold(lock);
    return data.Take(size, capacity);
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
    *received = data.Size();
    return true;
}
