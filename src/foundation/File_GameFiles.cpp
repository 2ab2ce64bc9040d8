// Files opened by game code: in-memory contents, written back at close.
#include "foundation/File_GameFiles.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/Buffer.h"  // kBufferMaxSize: the largest file a handle holds
#include "foundation/Console.h"
#include "foundation/LoadSave.h"
#include "foundation/MemoryManager.h"
#include "foundation/Number_Parse.h"

namespace {

// The files game code has open: every handle between open and close, for
// the game's end and the exit hook, the hook the game's end calls first, and
// whether the exit hook is registered. Made on first use, so that it is
// destroyed after the exit hook runs.
struct SOpenGameFiles {
    std::vector<SLoadSaveFile*> files;
    LoadSave_EndHook endHook = nullptr;
    bool hooked = false;
};

SOpenGameFiles& Open() {
    static SOpenGameFiles open;
    return open;
}

std::vector<SLoadSaveFile*>& OpenFiles() { return Open().files; }

void WriteBack(SLoadSaveFile* file) {
    if (!file->writeBack || file->name == nullptr) return;
    static const uint8_t kNothing = 0;
    LoadSave_WriteSaveFile(file->name, file->data != nullptr ? file->data : &kNothing, static_cast<size_t>(file->size));
}

void AtExit() { LoadSave_FlushOpenFiles(); }

void HookExit() {
    SOpenGameFiles& open = Open();  // constructed before the hook: destroyed after it
    if (!open.hooked) {
        open.hooked = true;
        std::atexit(AtExit);
        std::at_quick_exit(AtExit);  // the run's own early exits
    }
}

void Register(SLoadSaveFile* file) {
    HookExit();
    OpenFiles().push_back(file);
}

void Unregister(SLoadSaveFile* file) {
    auto& files = OpenFiles();
    for (size_t i = 0; i < files.size(); ++i) {
        if (files[i] == file) {
            files.erase(files.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
    }
}

// Positions stay within what a 32-bit file position holds.
constexpr int64_t kPositionMax = INT32_MAX;
// The least room a growing file takes.
constexpr int64_t kFirstRoom = 256;

int64_t Clamp(int64_t v, int64_t low, int64_t high) { return v < low ? low : v > high ? high : v; }

// A handle (all fields zero) over a block of `size` bytes, adopted.
SLoadSaveFile* NewHandle(uint8_t* data, int64_t size) {
    auto* file = static_cast<SLoadSaveFile*>(MEM_ALLOC(sizeof(SLoadSaveFile)));
    file->data = data;
    file->size = size;
    file->capacity = size;
    return file;
}

// Room for `need` bytes: the room at least doubles each time it grows, so
// that writing a file in n pieces moves each byte O(1) times, not O(n).
bool Reserve(SLoadSaveFile* file, int64_t need) {
    if (need <= file->capacity) return true;
    if (need > kBufferMaxSize) return false;
    int64_t room = file->capacity > kFirstRoom ? file->capacity : kFirstRoom;
    while (room < need) room *= 2;
    if (room > kBufferMaxSize) room = kBufferMaxSize;
    file->data = static_cast<uint8_t*>(MEM_REALLOC(file->data, static_cast<size_t>(room)));
    file->capacity = room;
    return true;
}

char* CopyText(const char* text) {
    const size_t n = std::strlen(text);
    char* s = static_cast<char*>(MEM_ALLOC(n + 1));
    std::memcpy(s, text, n);
    return s;
}

bool IsBlank(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The decimal number at the start of [first, last): characters used, 0 when none.
size_t ParseReal(const char* first, const char* last, double* out) {
    *out = 0.0;
    const char* p = first;
    const bool plus = p < last && *p == '+';
    if (plus) ++p;
    if (p == last || (plus && *p == '-')) return 0;
    double value = 0.0;
    const std::from_chars_result r = std::from_chars(p, last, value, std::chars_format::general);
    if (r.ec == std::errc::invalid_argument) return 0;
    if (r.ec == std::errc::result_out_of_range) {
        // Overflow gives infinity and underflow zero, as the C conversion does.
        const std::string digits(p, r.ptr);
        value = Number_ParseReal(digits.c_str());
    }
    *out = value;
    return static_cast<size_t>(r.ptr - first);
}

}  // namespace

SLoadSaveFile* LoadSave_Open(const char* name, const char* mode) {
    if (name == nullptr) return nullptr;
    if (mode == nullptr) mode = "";
    const bool text = std::strchr(mode, 't') != nullptr;
    const bool read = std::strchr(mode, 'r') != nullptr || std::strchr(mode, 'a') != nullptr;
    const bool writable =
        std::strchr(mode, 'w') != nullptr || std::strchr(mode, 'a') != nullptr || std::strchr(mode, '+') != nullptr;
    const bool append = std::strchr(mode, 'a') != nullptr;

    // A writable file is saved at close over what stands at its save
    // mapping: that must be a file it may replace, and one that could be read
    // back whole when the mode reads. Otherwise the open fails now, visibly,
    // instead of losing the data later.
    std::string target;
    if (writable) {
        target = LoadSave_SaveTarget(name, read ? uint64_t(kBufferMaxSize) : UINT64_MAX);
        if (target.empty()) return nullptr;
    }

    SLoadSaveFile* file = nullptr;
    if (read) {
        // The first area that holds the name decides; a file there that
        // cannot be read whole fails the open rather than being cut short or
        // taken for missing.
        size_t size = 0;
        bool found = false;
        uint8_t* bytes = LoadSave_ReadFileUpTo(LoadSave_MapBundlePath(name).c_str(), kBufferMaxSize, &size, &found);
        if (!found) bytes = LoadSave_ReadFileUpTo(LoadSave_MapSavePath(name).c_str(), kBufferMaxSize, &size, &found);
        if (found && bytes == nullptr) {
            DebugConsole->Output("Error! unable to open file '%s'\n", name);
            return nullptr;
        }
        if (bytes != nullptr) {
            const int64_t n = static_cast<int64_t>(size);
            file = NewHandle(bytes, n);
            if (text && n >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) file->position = 3;
        }
    }
    if (writable) {
        if (file == nullptr)
            file = NewHandle(nullptr, 0);
        else if (append)
            file->position = file->size;
        file->name = CopyText(target.c_str());
        file->writeBack = true;
    }
    if (file == nullptr) return nullptr;
    file->text = text;
    Register(file);
    return file;
}

SLoadSaveFile* LoadSave_OpenBytes(const void* bytes, size_t count, bool text) {
    if (count > kBufferMaxSize) return nullptr;
    uint8_t* copy = nullptr;
    if (count > 0) {
        copy = static_cast<uint8_t*>(MEM_ALLOC_RAW(count));
        std::memcpy(copy, bytes, count);
    }
    SLoadSaveFile* file = NewHandle(copy, static_cast<int64_t>(count));
    file->text = text;
    Register(file);
    return file;
}

void LoadSave_Close(SLoadSaveFile* file) {
    if (file == nullptr) return;
    Unregister(file);
    WriteBack(file);
    MEM_FREE(file->name);
    MEM_FREE(file->data);
    MEM_FREE(file);
}

int64_t LoadSave_Tell(SLoadSaveFile* file) { return file ? file->position : 0; }

int64_t LoadSave_Seek(SLoadSaveFile* file, int64_t offset, int origin) {
    if (file == nullptr) return 0;
    switch (origin) {
        case 0: file->position = Clamp(offset, 0, kPositionMax); break;
        case 1:
            // Offsets beyond 2^40 are cut so the sum stays exact.
            file->position =
                Clamp(file->position + Clamp(offset, -(int64_t(1) << 40), int64_t(1) << 40), 0, kPositionMax);
            break;
        case 2: file->position = file->size - Clamp(offset, 0, file->size); break;
        default: break;
    }
    return file->position;
}

bool LoadSave_Eof(SLoadSaveFile* file) { return file == nullptr || file->position >= file->size; }

bool LoadSave_Eoln(SLoadSaveFile* file) {
    if (LoadSave_Eof(file)) return true;
    const uint8_t c = file->data[file->position];
    return c == '\r' || c == '\n';
}

int LoadSave_ReadByte(SLoadSaveFile* file) {
    if (file == nullptr) return 0xFF;
    const int64_t pos = file->position;
    const int value = pos < file->size ? file->data[pos] : 0xFF;
    file->position = Clamp(pos + 1, 0, kPositionMax);
    return value;
}

int LoadSave_ReadReal(SLoadSaveFile* file, double* out) {
    double scratch;
    if (out == nullptr) out = &scratch;
    *out = 0.0;
    if (file == nullptr) return 0;
    int64_t pos = file->position;
    const int64_t size = file->size;
    const char* data = reinterpret_cast<const char*>(file->data);
    while (pos < size && IsBlank(static_cast<uint8_t>(data[pos]))) ++pos;
    file->position = pos;
    if (pos >= size) return 0;
    const size_t used = ParseReal(data + pos, data + size, out);
    file->position = pos + static_cast<int64_t>(used);
    return static_cast<int>(used);
}

int64_t LoadSave_Read(void* dest, int64_t elementSize, int64_t count, SLoadSaveFile* file) {
    if (file == nullptr || dest == nullptr || elementSize <= 0 || count <= 0) return 0;
    if (elementSize > kBufferMaxSize || count > kBufferMaxSize) return 0;
    const int64_t pos = file->position;
    if (pos >= file->size) return 0;
    int64_t n = elementSize * count;
    if (n > file->size - pos) n = file->size - pos;
    std::memcpy(dest, file->data + pos, static_cast<size_t>(n));
    file->position = pos + n;
    return n;
}

int64_t LoadSave_Write(const void* source, int64_t elementSize, int64_t count, SLoadSaveFile* file) {
    if (file == nullptr || source == nullptr || elementSize <= 0 || count <= 0) return 0;
    if (elementSize > kBufferMaxSize || count > kBufferMaxSize) return 0;
    const int64_t n = elementSize * count;
    const int64_t pos = file->position;
    if (pos + n > kBufferMaxSize || !Reserve(file, pos + n)) return 0;
    // A position past the end leaves zeros between the end and what is written.
    if (pos > file->size) std::memset(file->data + file->size, 0, static_cast<size_t>(pos - file->size));
    std::memcpy(file->data + pos, source, static_cast<size_t>(n));
    file->position = pos + n;
    if (file->position > file->size) file->size = file->position;
    return n;
}

int64_t LoadSave_WriteText(SLoadSaveFile* file, const char* text) {
    if (file == nullptr || text == nullptr || text[0] == '\0') return 0;
    std::string out;
    out.reserve(std::strlen(text) + 16);
    char previous = '\0';
    for (const char* p = text; *p; ++p) {
        if (*p == '\n' && previous != '\r') out += '\r';
        out += *p;
        previous = *p;
    }
    return LoadSave_Write(out.data(), 1, static_cast<int64_t>(out.size()), file);
}

void LoadSave_SetEndHook(LoadSave_EndHook hook) {
    if (hook != nullptr) HookExit();
    Open().endHook = hook;
}

void LoadSave_CloseAllFiles() {
    if (Open().endHook != nullptr) Open().endHook(true);
    auto& files = OpenFiles();
    while (!files.empty()) LoadSave_Close(files.back());
}

void LoadSave_FlushOpenFiles() {
    if (Open().endHook != nullptr) Open().endHook(false);
    for (SLoadSaveFile* file : OpenFiles()) WriteBack(file);
}

int LoadSave_OpenFileCount() { return static_cast<int>(OpenFiles().size()); }

int64_t LoadSave_Capacity(const SLoadSaveFile* file) { return file ? file->capacity : 0; }
