// What the file builtins keep while the game runs: the files game code opened
// by id, the open INI document, the registry values, the running file search,
// the asynchronous save and load group and the unzip size limit. One for the
// process (File_State); registration clears the open files (File_ResetTables)
// and the game's end writes and closes what is open (File_EndOfGame).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "foundation/IniFile.h"

class IBuffer;
struct SLoadSaveFile;

constexpr int kFileSlots = 32;  // ids 1 to 31; text record 0 is the older file

struct SBinFile {
    std::string name;  // what the handle was opened with (for rewrite)
    int mode = 0;      // 0 read, 1 write, 2 read and write
    SLoadSaveFile* handle = nullptr;
};

enum ETextState { TEXT_CLOSED = 0, TEXT_READ = 1, TEXT_WRITE = 2 };

struct STextFile {
    std::string name;
    SLoadSaveFile* handle = nullptr;
    int state = TEXT_CLOSED;
};

struct SRegistryValue {
    std::string name;
    std::string value;
};

// The names of the running search: each once, save area first.
struct SFoundFiles {
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;  // the same names, to keep each once
    size_t position = 0;
    bool active = false;
    // The names kept before that each new name was compared with, for tests
    // that count work.
    uint64_t compared = 0;

    void Add(const std::string& name) {
        if (name == "." || name == "..") return;
        if (seen.bucket_count() > 0) compared += seen.bucket_size(seen.bucket(name));
        if (!seen.insert(name).second) return;
        names.push_back(name);
    }
    void Clear() {
        names.clear();
        seen.clear();
        position = 0;
        active = false;
    }
};

struct SAsyncSaveLoadEntry {
    std::string fileName;
    std::vector<uint8_t> data;  // saves: the bytes, copied when queued
    int32_t bufferId = -1;      // loads: the target, looked up again when the load runs
    IBuffer* buffer = nullptr;  // ... and must still be the same buffer
    int64_t size = -1;          // loads: bytes to load, -1 the whole file
    int64_t offset = 0;         // loads: where in the buffer
};

// The asynchronous save and load group being gathered.
struct SAsyncGroupState {
    bool open = false;
    std::string name;
    std::vector<SAsyncSaveLoadEntry> saves;  // in queue order (performed newest first)
    std::vector<SAsyncSaveLoadEntry> loads;
    std::string subtitle, slotTitle;  // kept, not used on this platform
    bool showDialog = false;
    int32_t savePadIndex = 0;
    int32_t saveSlotSize = 0;
};

struct SFileBuiltins {
    SBinFile bin[kFileSlots];
    STextFile text[kFileSlots];
    std::unique_ptr<IniFile> ini;  // the one INI document open
    // The registry builtins' values, in memory for the run of the program.
    std::vector<SRegistryValue> registry;
    SFoundFiles found;
    SAsyncGroupState asyncGroup;
    uint64_t unzipSizeLimit = uint64_t{1} << 30;  // see Zip_SetSizeLimit
    uint64_t unzipEntryLimit = 10000;             // see Zip_SetEntryLimit
};

SFileBuiltins& File_State();
