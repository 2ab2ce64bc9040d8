#include "gamedata/TexturePage_Decode.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "foundation/MemoryManager.h"
#include "platform/os/OS_Thread.h"

namespace {

constexpr unsigned kMaxWorkers = 4;

// Heap reserves for the device storage of the pages' textures: only storage
// the heap serves from memory it already has (not blocks it maps afresh),
// and not much of it in all.
constexpr size_t kReserveLeast = size_t(1) << 20, kReserveMost = size_t(16) << 20;
constexpr size_t kReserveTotal = size_t(32) << 20;
constexpr size_t kReserveSlack = size_t(128) << 10;  // the driver's alignment and the heap's bookkeeping

struct SJob {
    uint64_t dataOffset = 0;
    size_t size = 0;
    SDecodedImage image;
    bool decoded = false;
    // A block of the main thread's heap of the size the page's texture
    // storage will have, written through by a worker so that its pages are
    // resident, and given back to the heap just before the page's texture is
    // made: the driver, allocating the storage on the same heap and writing
    // it whole, then finds pages that cost no fault each.
    void* reserve = nullptr;
    size_t reserveBytes = 0;
};

struct SDecodeState {
    std::mutex lock;  // guards the fields below against a second start
    const uint8_t* bytes = nullptr;
    std::vector<SJob> jobs;
    std::vector<COSThread> workers;
    std::atomic<size_t> next{0};
};

// Made once and never destroyed: a process that ends by exit() while the
// workers run (a fatal error during start-up) neither waits for them nor
// destroys what they use. The game's end joins them (TexturePage_DropDecoded).
SDecodeState& State() {
    static SDecodeState& state = *new SDecodeState;
    return state;
}

// At exit: the workers take no further page and are not waited for; a page
// being decoded finishes, or goes with the process. No lock is taken (a
// thread may hold it at the exit), and in a child process of ours, which has
// no workers, the store changes nothing.
void StopTakingPagesAtExit() { State().next.store(SIZE_MAX / 2, std::memory_order_relaxed); }

uint32_t ReadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint32_t ReadU32BE(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The bytes of the texture storage a page image will take, from its header
// (PNG or "RAW "): its sides rounded up to powers of two, four bytes a texel;
// 0 when the header does not tell.
size_t StorageBytes(const uint8_t* data, size_t size) {
    uint32_t width = 0, height = 0;
    if (Image_IsPNG(data, size) && size >= 24) {
        width = ReadU32BE(data + 16);
        height = ReadU32BE(data + 20);
    } else if (Image_IsRaw(data, size) && size >= 12) {
        width = ReadU32(data + 4);
        height = ReadU32(data + 8);
    }
    if (width < 1 || height < 1 || width > 8192 || height > 8192) return 0;
    size_t roundW = 1, roundH = 1;
    while (roundW < width) roundW <<= 1;
    while (roundH < height) roundH <<= 1;
    return roundW * roundH * 4;
}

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
        if (job.reserve != nullptr) std::memset(job.reserve, 0, job.reserveBytes);
    }
}

void FreeReserve(SJob& job) {
    MEM_FREE(job.reserve);
    job.reserve = nullptr;
}

void JoinAll(SDecodeState& s) {
    for (COSThread& worker : s.workers) worker.join();
    s.workers.clear();
}

}  // namespace

void TexturePage_StartDecode(const uint8_t* bytes, size_t size) {
    TexturePage_DropDecoded();
    if (bytes == nullptr) return;
    SDecodeState& s = State();
    static const bool hooked = std::atexit(StopTakingPagesAtExit) == 0;
    (void)hooked;
    std::lock_guard<std::mutex> hold(s.lock);
    s.jobs = FindPages(bytes, size);
    if (s.jobs.empty()) return;
    s.bytes = bytes;
    // The reserves come from this (the main) thread's heap, where the
    // textures are made.
    size_t reserved = 0;
    for (SJob& job : s.jobs) {
        const size_t storage = StorageBytes(bytes + job.dataOffset, job.size);
        if (storage < kReserveLeast || storage > kReserveMost || reserved + storage > kReserveTotal) continue;
        job.reserveBytes = storage + kReserveSlack;
        job.reserve = MEM_ALLOC_RAW(job.reserveBytes);
        reserved += storage;
    }
    s.next.store(0, std::memory_order_relaxed);
    const unsigned cores = std::max(1u, COSThread::HardwareConcurrency());
    const size_t count = std::min<size_t>({s.jobs.size(), size_t(kMaxWorkers), size_t(cores)});
    try {
        for (size_t i = 0; i < count; ++i) s.workers.emplace_back([&s] { Work(&s); });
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
        if (job.dataOffset != dataOffset) continue;
        FreeReserve(job);  // the page's texture is made next
        if (!job.decoded) continue;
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
    for (SJob& job : s.jobs) {
        MEM_FREE(job.image.pixels);
        FreeReserve(job);
    }
    s.jobs.clear();
    s.bytes = nullptr;
}
