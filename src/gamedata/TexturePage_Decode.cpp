#include "gamedata/TexturePage_Decode.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/MemoryManager.h"

namespace {

constexpr unsigned kMaxWorkers = 4;

struct SJob {
    uint64_t dataOffset = 0;
    size_t size = 0;
    SDecodedImage image;
    bool decoded = false;
};

struct SDecodeState {
    std::mutex lock;  // guards the fields below against a second start
    const uint8_t* bytes = nullptr;
    std::vector<SJob> jobs;
    std::vector<std::thread> workers;
    std::atomic<size_t> next{0};
};

SDecodeState& State() {
    static SDecodeState state;
    return state;
}

uint32_t ReadU32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The page images the TXTR chunk lists, by the same rules as its reader;
// none when anything about the chunk is out of place (the reader reports it).
std::vector<SJob> FindPages(const uint8_t* bytes, size_t size) {
    std::vector<SJob> jobs;
    uint64_t pos = 8;
    while (pos + 8 <= size) {
        const uint64_t chunkSize = ReadU32(bytes + pos + 4);
        const uint64_t start = pos + 8, end = start + chunkSize;
        if (end > size) return {};
        if (bytes[pos] == 'T' && bytes[pos + 1] == 'X' && bytes[pos + 2] == 'T' && bytes[pos + 3] == 'R') {
            if (chunkSize < 4) return {};
            const uint64_t count = ReadU32(bytes + start);
            if (count > (chunkSize - 4) / 4) return {};
            for (uint64_t i = 0; i < count; ++i) {
                const uint64_t entry = ReadU32(bytes + start + 4 + 4 * i);
                if (entry < start || entry > end || end - entry < 8) return {};
                const uint64_t data = ReadU32(bytes + entry + 4);
                if (data == 0) continue;
                if (data < start || data >= end) return {};
                SJob job;
                job.dataOffset = data;
                job.size = size_t(end - data);
                jobs.push_back(job);
            }
            return jobs;
        }
        pos = end;
    }
    return jobs;
}

void Work(SDecodeState* s) {
    for (;;) {
        const size_t index = s->next.fetch_add(1, std::memory_order_relaxed);
        if (index >= s->jobs.size()) return;
        SJob& job = s->jobs[index];
        // Only the kinds whose decoders log nothing; the rest, and any
        // failure, are left to the reader, which logs in its place.
        const uint8_t* data = s->bytes + job.dataOffset;
        if (Image_IsPNG(data, job.size) || Image_IsRaw(data, job.size))
            job.decoded = Image_DecodePage(data, job.size, job.image, nullptr);
    }
}

void JoinAll(SDecodeState& s) {
    for (std::thread& worker : s.workers) worker.join();
    s.workers.clear();
}

}  // namespace

void TexturePage_StartDecode(const uint8_t* bytes, size_t size) {
    TexturePage_DropDecoded();
    if (bytes == nullptr) return;
    SDecodeState& s = State();
    // A process that exits mid-start waits for its workers first.
    static const bool joinAtExit = std::atexit(TexturePage_DropDecoded) == 0;
    (void)joinAtExit;
    std::lock_guard<std::mutex> hold(s.lock);
    s.jobs = FindPages(bytes, size);
    if (s.jobs.empty()) return;
    s.bytes = bytes;
    s.next.store(0, std::memory_order_relaxed);
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t count = std::min<size_t>({s.jobs.size(), size_t(kMaxWorkers), size_t(cores)});
    try {
        for (size_t i = 0; i < count; ++i) s.workers.emplace_back(Work, &s);
    } catch (...) {
        // Fewer workers (or none: the reader then decodes every page).
    }
}

bool TexturePage_TakeDecoded(const uint8_t* bytes, uint64_t dataOffset, SDecodedImage& out) {
    SDecodeState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    JoinAll(s);
    if (bytes == nullptr || bytes != s.bytes) return false;
    for (SJob& job : s.jobs) {
        if (job.dataOffset != dataOffset || !job.decoded) continue;
        out = job.image;
        job.image = SDecodedImage{};
        job.decoded = false;
        return true;
    }
    return false;
}

void TexturePage_DropDecoded() {
    SDecodeState& s = State();
    std::lock_guard<std::mutex> hold(s.lock);
    JoinAll(s);
    for (SJob& job : s.jobs) MEM_FREE(job.image.pixels);
    s.jobs.clear();
    s.bytes = nullptr;
}
