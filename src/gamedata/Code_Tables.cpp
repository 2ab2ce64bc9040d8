// The code tables of a bytecode game and the debug-information file.
#include "gamedata/Code_Tables.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <unordered_map>
#include <vector>

#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "gamedata/GameData_File.h"
#include "script/Builtin_Functions.h"
#include "script/Code_Error.h"
#include "script/Code_Main.h"
#include "script/VM_Exec.h"
#include "script/Variable_Main.h"

namespace {

// Turns the code, string and reference chunks of a game file into index-based tables and rewrites
// the references inside the bytecode in place. Loading the code list clears all earlier tables and
// records the byte ranges that the patching checks against, so it has to run before the strings
// and before either reference chunk. Publishing then joins the code list with the debug
// information by index and hands both tables to the script side. The debug file is read separately
// into one record that owns its block and replaces the old record only when the whole file passes.
struct SCodeEntry {
    const char* name = nullptr;
    uint32_t start = 0;   // file offset of the bytecode
    uint32_t length = 0;  // bytes
};

struct SRange {
    uint32_t start, end;
};

std::vector<SCodeEntry> g_code;
// Must stay sorted, because InsideCode searches it by halving.
std::vector<SRange> g_ranges;  // the bytecode of every entry, by start
// The sum of all bytecode lengths, from which PatchReferences takes its limit on references.
uint64_t g_codeBytes = 0;
std::vector<const char*> g_strings;

struct SDebugInfo {
    uint8_t* bytes = nullptr;
    size_t size = 0;
    std::vector<const char*> sources;
    // For each code entry, a pointer into the debug block and the number of words there; {null, 0}
    // for an entry without positions.
    std::vector<std::pair<const uint8_t*, uint32_t>> positions;
    std::vector<const char*> inst;
};
SDebugInfo g_debug;

// True when [offset, offset + length) lies inside one entry's bytecode.
bool InsideCode(uint64_t offset, uint64_t length) {
    // Finds the first range that starts after the offset; the one before it is the only candidate.
    // With ranges 100 to 140 and 148 to 200, offset 132 and length 8 end exactly at 140 and pass,
    // while offset 136 ends at 144 and fails.
    auto it = std::upper_bound(g_ranges.begin(), g_ranges.end(), offset,
                               [](uint64_t o, const SRange& r) { return o < r.start; });
    // Either the offset lies before all bytecode or there is none.
    if (it == g_ranges.begin()) return false;
    --it;
    return offset >= it->start && offset + length <= it->end;
}

// Reports a fix-up failure: the error reporter shows it as fatal, the load
// stops, and the start-up ends the process with exit code 1.
bool LoadError(CDataView& view, uint64_t offset, const char* format, ...) __attribute__((format(printf, 3, 4)));
bool LoadError(CDataView& view, uint64_t offset, const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    GameData().nameError = true;
    Code_ShowError(text, true);
    std::string line = text;
    // The view's error is kept as one line: the breaks become spaces and those at the end are
    // trimmed, while the reporter above gets the text with its breaks.
    std::replace(line.begin(), line.end(), '\n', ' ');
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return view.Fail(offset, line.c_str());
}

// Walks the chains of a VARI or FUNC payload and patches them, once for each
// chunk of the file.
bool PatchReferences(CDataView& view, const SChunk& chunk, bool variables) {
    SGameDataFile& gd = GameData();
    std::vector<uint32_t>& done = gd.patchedChunks;
    // After a pass the chain words hold ids, so walking the same chunk again would take ids for
    // distances. The list lives with the file's data, so CodeTables_Reset does not forget it.
    if (std::find(done.begin(), done.end(), chunk.offset) != done.end()) return true;
    std::vector<bool>& patched = gd.patchedWords;
    const char* kind = variables ? "variable" : "function";
    // Shared by all names of the chunk: 80 bytes of bytecode allow 10 references in total, which
    // bounds the work whatever counts the file states.
    uint64_t budget = g_codeBytes / 8;  // each reference takes at least two words
    // Entries that share one name record are looked up once.
    std::unordered_map<const char*, int32_t> resolved;
    // Records are 12 bytes: name offset, reference count and offset of the first reference.
    // Left-over bytes at the end are ignored, so a chunk of 30 bytes holds two records.
    for (uint64_t rel = 0; rel + 12 <= chunk.size; rel += 12) {
        const uint64_t at = chunk.offset + rel;
        uint32_t nameOffset, count, first;
        view.U32(at, nameOffset);
        view.U32(at + 4, count);
        view.U32(at + 8, first);
        const char* name = nullptr;
        if (nameOffset == 0) return LoadError(view, at, "Error on load\nA %s reference has no name\n", kind);
        if (!view.String(nameOffset, name)) return false;

        const auto known = resolved.find(name);
        int32_t id = known != resolved.end() ? known->second : -1;
        if (known == resolved.end()) {
            bool found;
            if (variables) {
                id = Code_Variable_Find(name);
                found = id >= 0;
            } else {
                int fid = -1;
                found = Code_Function_Find(name, &fid) && fid >= 0;
                id = fid;
            }
            // An unresolved name stops the load even when its count is 0, since the lookup comes
            // before the chain is walked.
            if (!found) return LoadError(view, at, "Error on load\nUnable to find %s %s\n", kind, name);
            resolved.emplace(name, id);
        }

        if (count > budget)
            return LoadError(view, at, "Error on load\nThe references of %s %s run outside the code\n", kind, name);
        budget -= count;
        uint32_t occurrence = first;
        for (uint32_t i = 0; i < count; ++i) {
            // A reference is an instruction word followed by the word to patch, so all 8 bytes
            // must lie in one entry. This is tested at each step, because the next offset comes
            // from the file.
            if ((occurrence & 3) != 0 || !InsideCode(occurrence, 8))
                return LoadError(view, at, "Error on load\nThe references of %s %s run outside the code\n", kind, name);
            // A word patched before holds an id, not the chain's next step.
            const size_t word = (uint64_t(occurrence) + 4) / 4;
            // Growing to at least double the size keeps the number of reallocations small when
            // references come in rising order.
            if (word >= patched.size()) patched.resize(std::max(word + 1, patched.size() * 2), false);
            // This also catches a chain that loops, such as one with a distance of 0, which would
            // meet its own word at the second step.
            if (patched[word])
                return LoadError(view, at, "Error on load\nThe references of %s %s meet references patched before\n",
                                 kind, name);
            patched[word] = true;
            uint32_t old;
            // The old word must be read before it is overwritten, since it holds the way to the
            // next reference.
            view.U32(uint64_t(occurrence) + 4, old);
            uint32_t patch;
            uint32_t distance;
            if (variables) {
                // The top three bits belong to the instruction and are kept; the id takes the
                // lower 29.
                patch = (old & 0xE0000000u) | (uint32_t(id) & 0x1FFFFFFFu);
                // A signed 29-bit distance.
                distance = (old & 0x10000000u) ? (old | 0xE0000000u) : (old & 0x1FFFFFFFu);
            } else {
                patch = uint32_t(id);
                // Function references use the whole word, both for the id and for the distance.
                distance = old;
            }
            view.WriteU32(uint64_t(occurrence) + 4, patch);
            // The wrap of unsigned addition is what makes backward steps work: 100 + 0xFFFFFFFC
            // gives 96.
            occurrence += distance;  // modulo 2^32
        }
    }
    // Noted only after every chain has been patched.
    done.push_back(chunk.offset);
    return true;
}

}  // namespace

// Takes what is loaded at this moment, so it belongs after the chunks and the debug file have been
// read. Without debug information the lookups return null and 0 words, and the entries are still
// published.
void CodeTables_Publish() {
    SGameDataFile& gd = GameData();
    std::vector<SCodeTableEntry> entries(g_code.size());
    for (size_t i = 0; i < g_code.size(); ++i) {
        const SCodeEntry& e = g_code[i];
        uint32_t words = 0;
        const uint8_t* positions = DebugInfo_Positions(int(i), &words);
        entries[i] = SCodeTableEntry{e.name,
                                     e.length ? gd.bytes + e.start : nullptr,
                                     int32_t(e.length),
                                     DebugInfo_Source(int(i)),
                                     reinterpret_cast<uint32_t*>(const_cast<uint8_t*>(positions)),
                                     int32_t(words)};
    }
    Code_Table_Set(entries.data(), int32_t(entries.size()), gd.codePresent);
    VM_Strings_SetFile(int32_t(g_strings.size()), g_strings.data());
    Code_List_SetFileBase(gd.bytes, int64_t(gd.size));
}

void CodeTables_Reset() {
    // The script side was given pointers to these lists, so its tables are emptied before the
    // lists are.
    Code_Table_Set(nullptr, 0, false);
    VM_Strings_Clear();
    Code_List_SetFileBase(nullptr, 0);
    g_code.clear();
    g_ranges.clear();
    g_codeBytes = 0;
    g_strings.clear();
}

bool Code_Load(CDataView& view, const SChunk& chunk) {
    // This also clears the string list, so strings loaded before the code list would be lost. If a
    // check below fails, the lists stay empty.
    CodeTables_Reset();
    CChunkReader r(view, chunk);
    uint32_t count;
    if (!r.List(count)) return false;
    std::vector<SCodeEntry> entries(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset;
        r.Entry(i, offset);
        // The slot stays, without name or bytecode, so that later entries keep their index.
        if (offset == 0) continue;
        SCodeEntry& e = entries[i];
        uint32_t nameOffset;
        if (!view.U32(offset, nameOffset) || !view.String(nameOffset, e.name) ||
            !view.U32(uint64_t(offset) + 4, e.length))
            return false;
        // The bytecode follows two words, the name offset and the length.
        if (!view.InRange(uint64_t(offset) + 8, e.length))
            return view.Fail(offset, "bytecode runs past the end of the file");
        // A length of 10 is refused, 8 or 12 is accepted.
        if (e.length % 4 != 0) return view.Fail(offset, "bytecode length is not a whole number of words");
        e.start = offset + 8;
    }
    g_code = std::move(entries);
    for (const SCodeEntry& e : g_code) {
        if (e.length == 0) continue;
        g_ranges.push_back({e.start, e.start + e.length});
        g_codeBytes += e.length;
    }
    // The list order need not follow the file order, and InsideCode depends on rising starts.
    std::sort(g_ranges.begin(), g_ranges.end(), [](const SRange& a, const SRange& b) { return a.start < b.start; });
    return true;
}

bool STRG_Load(CDataView& view, const SChunk& chunk) {
    CChunkReader r(view, chunk);
    uint32_t count;
    if (!r.List(count)) return false;
    std::vector<const char*> strings(count, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset;
        r.Entry(i, offset);
        if (offset == 0) continue;
        // The text begins four bytes after the listed offset, whereas a code entry's name offset
        // is used as it stands.
        if (!view.String(uint64_t(offset) + 4, strings[i])) return false;
    }
    // Replaced only once every string has passed, so a failure keeps the previous list.
    g_strings = std::move(strings);
    return true;
}

// Needs the code list loaded first: without it the reference limit is 0, and any record with a
// count above 0 fails.
bool VARI_Load(CDataView& view, const SChunk& chunk) { return PatchReferences(view, chunk, true); }

bool FUNC_Load(CDataView& view, const SChunk& chunk) { return PatchReferences(view, chunk, false); }

bool FUNC_LoadChunk(CDataView& view, const SChunk& chunk) { return FUNC_Load(view, chunk); }

int Code_Count() { return int(g_code.size()); }

bool Code_GetEntry(int index, const char** name, uint8_t** bytecode, uint32_t* length) {
    if (index < 0 || size_t(index) >= g_code.size()) return false;
    const SCodeEntry& e = g_code[size_t(index)];
    if (name) *name = e.name;
    // Points into the loaded file, so writing through it changes the bytecode itself.
    if (bytecode) *bytecode = e.length ? GameData().bytes + e.start : nullptr;
    if (length) *length = e.length;
    return true;
}

int String_Count() { return int(g_strings.size()); }

const char* String_Get(int index) {
    if (index < 0 || size_t(index) >= g_strings.size()) return nullptr;
    return g_strings[size_t(index)];
}

// ---- the debug-information file ----

void DebugInfo_Free() {
    MEM_FREE(g_debug.bytes);
    // Replacing the whole record also drops the position pointers, which lead into the freed
    // block.
    g_debug = SDebugInfo{};
}

bool DebugInfo_Loaded() { return g_debug.bytes != nullptr; }

void DebugInfo_Load(uint8_t* bytes, size_t size) {
    // The old information goes first in any case, so passing null simply unloads it.
    DebugInfo_Free();
    if (bytes == nullptr) return;
    CDataView view(bytes, size);
    SDebugInfo info;
    // Reads a list chunk into entries, checking each one.
    auto readList = [&](const SChunk& c, auto takeEntry) {
        CChunkReader r(view, c);
        uint32_t count;
        if (!r.List(count)) return false;
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t offset;
            r.Entry(i, offset);
            if (!takeEntry(offset)) return false;
        }
        return true;
    };
    auto stringEntry = [&](std::vector<const char*>& out) {
        return [&view, &out](uint32_t offset) {
            const char* text = nullptr;
            uint32_t textOffset = 0;
            // Two steps lead to the text: the list gives the entry's offset, and the entry holds
            // the text's offset. A listed offset of 0 adds a null text, which keeps the later
            // indices in step with the code entries.
            if (offset != 0 && (!view.U32(offset, textOffset) || !view.String(textOffset, text))) return false;
            out.push_back(text);
            return true;
        };
    };
    const bool ok = GameData_WalkChunks(view, [&](const SChunk& c) {
        DebugConsole->Output("Process Chunk: %s   %d\n", ChunkName(c.id).c_str(), int(c.size));
        if (c.size == 0) return true;
        switch (c.id) {
            case ChunkId("DBGI"):
                return readList(c, [&](uint32_t offset) {
                    uint32_t n = 0;
                    if (offset == 0) {
                        info.positions.push_back({nullptr, 0});
                        return true;
                    }
                    if (!view.U32(offset, n)) return false;
                    // The product is taken in 64 bits; in 32 bits a count of 0x40000001 would wrap
                    // to 4 bytes and pass.
                    if (!view.InRange(uint64_t(offset) + 4, uint64_t(n) * 4))
                        return view.Fail(offset, "debug positions run past the end of the file");
                    // CodeTables_Publish hands these out as 32-bit words with a signed count, so
                    // the offset must be a multiple of 4 and the byte size must fit a signed
                    // 32-bit number.
                    if (offset % 4 != 0 || n > 0x7FFFFFFF / 4)
                        return view.Fail(offset, "debug positions are not whole words");
                    info.positions.push_back({bytes + offset + 4, n});
                    return true;
                });
            case ChunkId("SCPT"): return readList(c, stringEntry(info.sources));
            case ChunkId("INST"): return readList(c, stringEntry(info.inst));
            default: return true;
        }
    });
    if (!ok) {
        DebugConsole->Output("Ignoring the debug-information file: %s\n", view.Error().c_str());
        // The block was taken over by this call, so it is freed here on failure; nothing of the
        // partly filled record is kept.
        MEM_FREE(bytes);
        return;
    }
    info.bytes = bytes;
    info.size = size;
    g_debug = std::move(info);
}

const char* DebugInfo_Source(int index) {
    if (index < 0 || size_t(index) >= g_debug.sources.size()) return nullptr;
    return g_debug.sources[size_t(index)];
}

const uint8_t* DebugInfo_Positions(int index, uint32_t* words) {
    // The count is set before the range test, so a caller reads 0 and not an old value when the
    // index is outside the list.
    if (words) *words = 0;
    if (index < 0 || size_t(index) >= g_debug.positions.size()) return nullptr;
    if (words) *words = g_debug.positions[size_t(index)].second;
    return g_debug.positions[size_t(index)].first;
}

int DebugInfo_InstCount() { return int(g_debug.inst.size()); }

const char* DebugInfo_InstLabel(int index) {
    if (index < 0 || size_t(index) >= g_debug.inst.size()) return nullptr;
    return g_debug.inst[size_t(index)];
}
