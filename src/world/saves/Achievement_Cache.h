// The queue of achievement and leaderboard posts: entries kept in order and
// in the save-area file "<player>achievementcache.dat", handed one at a time
// to the platform's achievement service by a state machine stepped once per
// game step; a confirmed post is dropped, a refused one goes to the back and
// is retried 600 steps later. With no service (this platform) the machine
// never leaves its first check and the file is read at start and written
// back at shut-down.
//
// File (little-endian, records back to back): u32 kind, the name with its
// NUL, u32 value (an integer for kind 1, a 32-bit float for kinds 2 and 3).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SAchievementEntry {
    int32_t kind;
    std::string name;
    uint32_t value;
};

constexpr int kAchievementCacheLimit = 2048;  // appends stop above this count
constexpr int kAchievementRetrySteps = 600;

enum EAchievementState : int32_t {
    ACHIEVEMENT_IDLE = 0,
    ACHIEVEMENT_POSTING = 1,
    ACHIEVEMENT_CONFIRMED = 2,
    ACHIEVEMENT_REFUSED = 3,
    ACHIEVEMENT_WAITING = 4,
};

// What a service plugs in: it is handed the head entry and later reports
// through AchievementCache_SetState (any thread).
class IAchievementService {
public:
    virtual ~IAchievementService() = default;
    virtual void PostAchievement(int32_t kind, const char* name, int32_t value) {}
    virtual void PostValue(int32_t kind, const char* name, float value) {}
};
void AchievementCache_SetService(IAchievementService* service);  // null: none

// Start-up: empties the cache (when asked) and reads the file unless entries
// are already held. The player name prefixes the file name ("player").
void AchievementCache_Load();
// Appends (dropped above the limit) and saves the whole file.
void AchievementCache_Add(int32_t kind, const char* name, uint32_t value);
// Writes every entry in order; an empty cache writes nothing.
void AchievementCache_Save();
void AchievementCache_Close();
// Empties the cache without saving (start of a pass, tests).
void AchievementCache_Clear();
// One step of the state machine.
void AchievementCache_Step();
void AchievementCache_SetState(int32_t state);
void Achievements_SetAvailable(bool available);
bool Achievements_Available();

// The entries in order, the state and the countdown (tests, debugging).
std::vector<SAchievementEntry> AchievementCache_Entries();
int32_t AchievementCache_State();

// Parses a file's bytes into entries, stopping at the end or at a record cut
// short (its name without a NUL, or fewer than four bytes of value).
std::vector<SAchievementEntry> AchievementCache_Parse(const uint8_t* bytes, size_t size);
std::vector<uint8_t> AchievementCache_Bytes();
// "player" followed by "achievementcache.dat".
std::string AchievementCache_FileName();
