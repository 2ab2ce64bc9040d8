/*
 * Keeps pending achievement posts in a list, mirrors them to a save file and feeds them one by one
 * to a service. Adding an entry appends it and rewrites the file; loading parses the file back
 * into the list. The step function takes the head entry, marks it as posting and waits until the
 * service reports a state, which decides whether the entry is dropped or moved to the back. All
 * functions share one static cache, and its lock guards the state against reports from another
 * thread.
 */
#include "world/saves/Achievement_Cache.h"

#include <cstring>
#include <list>
#include <mutex>

#include "foundation/LoadSave.h"
#include "foundation/MemoryManager.h"

namespace {

constexpr const char* kPlayerName = "player";

struct SCache {
    std::list<SAchievementEntry> entries;
    // Valid only while hasPosting is true. A std::list keeps this iterator good when entries are
    // appended or moved to the back, which a vector would not.
    std::list<SAchievementEntry>::iterator posting;
    bool hasPosting = false;
    int32_t state = ACHIEVEMENT_IDLE;
    int32_t countdown = 0;
    bool available = false;
    IAchievementService* service = nullptr;
    std::mutex lock;  // the state may be set by a service's own thread
};

SCache& Cache() {
    static SCache cache;
    return cache;
}

// Lowest byte first whatever the machine's own order: 0x01020304 is stored as 04 03 02 01.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Each byte is widened to unsigned before the shift, so a top byte of 0x80 or more does not run
// into a sign bit.
uint32_t GetU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

void Drop(SCache& c, std::list<SAchievementEntry>::iterator it) {
    c.entries.erase(it);
    AchievementCache_Save();
}

}  // namespace

std::string AchievementCache_FileName() { return std::string(kPlayerName) + "achievementcache.dat"; }

void AchievementCache_SetService(IAchievementService* service) { Cache().service = service; }

std::vector<SAchievementEntry> AchievementCache_Parse(const uint8_t* bytes, size_t size) {
    std::vector<SAchievementEntry> out;
    size_t pos = 0;
    // pos never passes size, so the unsigned subtraction cannot wrap. A record of kind 1 named
    // "win" takes 12 bytes: the name starts at 4, its value at 8, and the next record at 12.
    while (size - pos >= 4) {
        const int32_t kind = static_cast<int32_t>(GetU32(bytes + pos));
        const uint8_t* name = bytes + pos + 4;
        const void* nul = std::memchr(name, 0, size - pos - 4);
        if (nul == nullptr) break;
        const size_t nameLength = static_cast<const uint8_t*>(nul) - name;
        const size_t valueAt = pos + 4 + nameLength + 1;
        if (size - valueAt < 4) break;
        out.push_back({kind, std::string(reinterpret_cast<const char*>(name), nameLength), GetU32(bytes + valueAt)});
        pos = valueAt + 4;
    }
    return out;
}

std::vector<uint8_t> AchievementCache_Bytes() {
    std::vector<uint8_t> out;
    for (const SAchievementEntry& e : Cache().entries) {
        PutU32(out, static_cast<uint32_t>(e.kind));
        out.insert(out.end(), e.name.begin(), e.name.end());
        out.push_back(0);
        PutU32(out, e.value);
    }
    return out;
}

void AchievementCache_Clear() {
    SCache& c = Cache();
    c.entries.clear();
    // Clearing the list invalidates the posting iterator; with the flag off, a confirmation that
    // arrives late drops nothing.
    c.hasPosting = false;
    c.state = ACHIEVEMENT_IDLE;
    c.countdown = 0;
}

void AchievementCache_Load() {
    if (!Cache().entries.empty() || LoadSave_GetSavePrefix().empty()) return;
    size_t size = 0;
    uint8_t* bytes = LoadSave_ReadSaveFile(AchievementCache_FileName().c_str(), &size);
    if (bytes == nullptr) return;
    // The file already holds these entries: appended without rewriting it.
    SCache& c = Cache();
    for (SAchievementEntry& e : AchievementCache_Parse(bytes, size)) {
        // The test is "above", so with 2048 entries held one more still goes in, and at 2049 the
        // rest of the file is left out of the list.
        if (static_cast<int>(c.entries.size()) > kAchievementCacheLimit) break;
        c.entries.push_back(std::move(e));
    }
    MEM_FREE(bytes);
}

void AchievementCache_Add(int32_t kind, const char* name, uint32_t value) {
    SCache& c = Cache();
    if (static_cast<int>(c.entries.size()) > kAchievementCacheLimit) return;
    c.entries.push_back({kind, name != nullptr ? name : "", value});
    AchievementCache_Save();
}

void AchievementCache_Save() {
    const std::vector<uint8_t> bytes = AchievementCache_Bytes();
    if (!bytes.empty()) LoadSave_WriteSaveFile(AchievementCache_FileName().c_str(), bytes.data(), bytes.size());
}

void AchievementCache_Close() { AchievementCache_Save(); }

void Achievements_SetAvailable(bool available) { Cache().available = available; }
bool Achievements_Available() { return Cache().available; }

void AchievementCache_SetState(int32_t state) {
    SCache& c = Cache();
    std::lock_guard<std::mutex> hold(c.lock);
    c.state = state;
}

int32_t AchievementCache_State() { return Cache().state; }

std::vector<SAchievementEntry> AchievementCache_Entries() { return {Cache().entries.begin(), Cache().entries.end()}; }

void AchievementCache_Step() {
    SCache& c = Cache();
    // Checked before taking the lock: an unavailable service or an empty queue leaves the state
    // and countdown frozen.
    if (!c.available || c.entries.empty()) return;
    std::unique_lock<std::mutex> hold(c.lock);
    switch (c.state) {
        case ACHIEVEMENT_IDLE: {
            auto head = c.entries.begin();
            c.posting = head;
            c.hasPosting = true;
            c.state = ACHIEVEMENT_POSTING;
            const SAchievementEntry& e = *head;
            if (e.kind == 1) {
                // Released before calling out, because the service may answer at once through
                // AchievementCache_SetState, which takes this same non-recursive lock.
                hold.unlock();
                if (c.service != nullptr)
                    c.service->PostAchievement(e.kind, e.name.c_str(), static_cast<int32_t>(e.value));
            } else if (e.kind == 2 || e.kind == 3) {
                float f;
                // The value holds the bits of a float, so they are copied, not converted:
                // 0x3F800000 becomes 1.0.
                std::memcpy(&f, &e.value, sizeof f);
                hold.unlock();
                if (c.service != nullptr) c.service->PostValue(e.kind, e.name.c_str(), f);
            } else {
                // An unknown kind cannot be posted, so it is discarded, and the queue still waits
                // the full retry delay before the next entry.
                c.hasPosting = false;
                Drop(c, head);
                c.countdown = kAchievementRetrySteps;
                c.state = ACHIEVEMENT_WAITING;
            }
            break;
        }
        case ACHIEVEMENT_CONFIRMED:
            if (c.hasPosting) Drop(c, c.posting);
            c.hasPosting = false;
            c.state = ACHIEVEMENT_IDLE;
            break;
        case ACHIEVEMENT_REFUSED:
            c.countdown = kAchievementRetrySteps;
            c.state = ACHIEVEMENT_WAITING;
            if (c.hasPosting) {
                // Relinks the entry at the back without copying it, so other entries get their
                // turn first.
                c.entries.splice(c.entries.end(), c.entries, c.posting);
                AchievementCache_Save();
            }
            c.hasPosting = false;
            break;
        case ACHIEVEMENT_WAITING:
            // From 600, it takes 600 steps to reach 0, one more to become idle, and the step after
            // that posts.
            if (c.countdown > 0)
                --c.countdown;
            else
                c.state = ACHIEVEMENT_IDLE;
            break;
        default:  // posting: the service's answer moves on
            break;
    }
}
