/*
 * Keeps a ranked score table in memory and converts it to and from a small binary file. Every
 * function works on the one table reached through Table(), whose changed flag is raised by an
 * insertion and cleared by reading or writing. Both write paths take their bytes from the same
 * encoder, and loading maps the file name into the save area before handing over to the path-based
 * reader.
 */
#include "world/saves/HighScore.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/LoadSave.h"
#include "foundation/MemoryManager.h"
#include "world/services/World_PassState.h"

namespace {

constexpr const char* kFileName = "hiscore.dat";
constexpr uint32_t kMaxNameLength = 256;

SHighScoreTable& Table() { return HighScore_Table(); }

void SetEntry(SHighScoreEntry& e, const char* name, int32_t score) {
    e.hasName = true;
    e.name = name != nullptr ? name : "";
    e.score = score;
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A little-endian reader that never passes the end of its bytes.
struct SReader {
    const uint8_t* p;
    size_t left;
    // Fails without moving or touching *v when fewer than four bytes are left.
    bool U32(uint32_t* v) {
        if (left < 4) return false;
        *v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
             static_cast<uint32_t>(p[3]) << 24;
        p += 4;
        left -= 4;
        return true;
    }
};

}  // namespace

void HighScore_Init() {
    SHighScoreTable& table = Table();
    // Scores start at 0, so in a fresh table only a score above 0 finds a place.
    for (SHighScoreEntry& e : table.entries) SetEntry(e, table.hasNobody ? table.nobody.c_str() : nullptr, 0);
}

void HighScore_Clear() { HighScore_Init(); }

void HighScore_Add(const char* name, int32_t score) {
    SHighScoreTable& table = Table();
    int pos = 0;
    while (pos < kHighScoreCount && table.entries[pos].score >= score) ++pos;
    if (pos == kHighScoreCount) return;
    table.lastRank = pos;
    // Runs from the bottom up so that each entry is moved on before it is overwritten; the last
    // one drops out.
    for (int i = kHighScoreCount - 1; i > pos; --i) table.entries[i] = std::move(table.entries[i - 1]);
    table.entries[pos].hasName = name != nullptr;
    table.entries[pos].name = name != nullptr ? name : "";
    table.entries[pos].score = score;
    table.changed = true;
}

int32_t HighScore_GetValue(int rank) {
    return rank >= 1 && rank <= kHighScoreCount ? Table().entries[rank - 1].score : 0;
}

const char* HighScore_GetName(int rank) {
    SHighScoreTable& table = Table();
    if (rank < 1 || rank > kHighScoreCount || !table.entries[rank - 1].hasName) return nullptr;
    return table.entries[rank - 1].name.c_str();
}

int32_t HighScore_LastRank() { return Table().lastRank; }
bool HighScore_Changed() { return Table().changed; }

void HighScore_SetNobody(const char* name) {
    SHighScoreTable& table = Table();
    table.hasNobody = name != nullptr;
    table.nobody = name != nullptr ? name : "";
}

namespace {

// The file's bytes for the table as it stands.
std::vector<uint8_t> FileBytes() {
    std::vector<uint8_t> out = {'H', 'I', 'S', 'C'};
    // Holds the place of the total size, filled in once all records are appended.
    PutU32(out, 0);
    for (const SHighScoreEntry& e : Table().entries) {
        const uint32_t n = e.hasName ? static_cast<uint32_t>(e.name.size()) : 0;
        PutU32(out, n);
        out.insert(out.end(), e.name.begin(), e.name.begin() + n);
        while (out.size() % 4 != 0) out.push_back(0xF0);
        PutU32(out, static_cast<uint32_t>(e.score));
    }
    const uint32_t total = static_cast<uint32_t>(out.size());
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(total >> (8 * i));
    return out;
}

}  // namespace

void HighScore_WriteFile(const char* path) {
    const std::vector<uint8_t> out = FileBytes();
    Table().changed = false;
    if (FILE* f = std::fopen(path, "wb")) {
        std::fwrite(out.data(), 1, out.size(), f);
        std::fclose(f);
    }
}

void HighScore_ReadFile(const char* path) {
    SHighScoreTable& table = Table();
    size_t size = 0;
    uint8_t* bytes = LoadSave_ReadFile(path, &size);
    table.changed = false;
    if (bytes == nullptr) return;
    SReader r{bytes, size};
    // Stays 0 when the header is short or does not match, which skips the records below.
    uint32_t total = 0;
    if (size >= 8 && std::memcmp(bytes, "HISC", 4) == 0) {
        r.p += 4;
        r.left -= 4;
        r.U32(&total);
    }
    if (total >= 8 && total <= size) {
        r.left = total - 8;  // the records lie within the stored size
        for (SHighScoreEntry& e : table.entries) {
            uint32_t n = 0;
            if (!r.U32(&n)) break;
            // An oversized length ends the reading; this entry loses its name but keeps its score.
            if (n > kMaxNameLength) {
                e.hasName = false;
                e.name.clear();
                break;
            }
            // Rounds up to a multiple of 4, so 5 becomes 8.
            const size_t padded = (static_cast<size_t>(n) + 3) & ~static_cast<size_t>(3);
            if (padded > r.left) break;
            // Held in a local until the score is read too, so a record cut short leaves its entry
            // untouched.
            std::string name(reinterpret_cast<const char*>(r.p), n);
            r.p += padded;
            r.left -= padded;
            uint32_t score = 0;
            if (!r.U32(&score)) break;
            // Length 0 stands for a null name.
            e.hasName = n > 0;
            e.name = std::move(name);
            e.score = static_cast<int32_t>(score);
        }
    }
    MEM_FREE(bytes);
}

void HighScore_Load() {
    SHighScoreTable& table = Table();
    table.changed = false;
    if (LoadSave_GetSavePrefix().empty()) return;  // no save area (no game name)
    const std::string path = LoadSave_MapSavePath(kFileName);
    if (path.empty()) {
        table.changed = false;
        return;
    }
    HighScore_ReadFile(path.c_str());
}

void HighScore_Save() {
    SHighScoreTable& table = Table();
    if (!table.changed) return;
    const std::vector<uint8_t> out = FileBytes();
    table.changed = false;
    LoadSave_WriteSaveFile(kFileName, out.data(), out.size());
}
