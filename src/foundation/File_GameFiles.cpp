// Files opened by game code: in-memory contents, written back at close.
#include "foundation/File_GameFiles.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/Buffer.h"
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
    file->contents->Save(file->name, 0, file->contents->GetUsedSize());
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

SLoadSaveFile* NewHandle(int64_t size) {
    auto* file = static_cast<SLoadSaveFile*>(MEM_ALLOC(sizeof(SLoadSaveFile)));
    file->contents = new Buffer_Standard(size, eBuffer_Grow, 1);
    return file;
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
            file = NewHandle(n);
            if (n > 0) std::memcpy(file->contents->GetData(), bytes, static_cast<size_t>(n));
            if (text && n >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) file->contents->Seek(0, 3);
            MEM_FREE(bytes);
        }
    }
    if (writable) {
        if (file == nullptr)
            file = NewHandle(0);
        else if (append)
            file->contents->Seek(0, file->contents->GetSize());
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
    SLoadSaveFile* file = NewHandle(static_cast<int64_t>(count));
    if (count > 0) std::memcpy(file->contents->GetData(), bytes, count);
    file->text = text;
    Register(file);
    return file;
}

void LoadSave_Close(SLoadSaveFile* file) {
    if (file == nullptr) return;
    Unregister(file);
    WriteBack(file);
    MEM_FREE(file->name);
    delete file->contents;
    MEM_FREE(file);
}

int64_t LoadSave_Tell(SLoadSaveFile* file) { return file ? file->contents->GetPosition() : 0; }

int64_t LoadSave_Seek(SLoadSaveFile* file, int64_t offset, int origin) {
    if (file == nullptr) return 0;
    if (origin >= 0 && origin <= 2) file->contents->Seek(origin, offset);
    return file->contents->GetPosition();
}

bool LoadSave_Eof(SLoadSaveFile* file) {
    return file == nullptr || file->contents->GetPosition() >= file->contents->GetSize();
}

bool LoadSave_Eoln(SLoadSaveFile* file) {
    if (LoadSave_Eof(file)) return true;
    const uint8_t c = file->contents->GetData()[file->contents->GetPosition()];
    return c == '\r' || c == '\n';
}

int LoadSave_ReadByte(SLoadSaveFile* file) {
    if (file == nullptr) return 0xFF;
    IBuffer* b = file->contents;
    const int64_t pos = b->GetPosition();
    const int value = pos < b->GetSize() ? b->GetData()[pos] : 0xFF;
    b->SetTell(pos + 1);
    return value;
}

int LoadSave_ReadReal(SLoadSaveFile* file, double* out) {
    double scratch;
    if (out == nullptr) out = &scratch;
    *out = 0.0;
    if (file == nullptr) return 0;
    IBuffer* b = file->contents;
    int64_t pos = b->GetPosition();
    const int64_t size = b->GetSize();
    const char* data = reinterpret_cast<const char*>(b->GetData());
    while (pos < size && IsBlank(static_cast<uint8_t>(data[pos]))) ++pos;
    b->SetTell(pos);
    if (pos >= size) return 0;
    const size_t used = ParseReal(data + pos, data + size, out);
    b->SetTell(pos + static_cast<int64_t>(used));
    return static_cast<int>(used);
}

int64_t LoadSave_Read(void* dest, int64_t elementSize, int64_t count, SLoadSaveFile* file) {
    return file ? file->contents->ReadBytes(dest, elementSize, count) : 0;
}

int64_t LoadSave_Write(const void* source, int64_t elementSize, int64_t count, SLoadSaveFile* file) {
    return file ? file->contents->WriteBytes(source, elementSize, count) : 0;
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
    return file->contents->WriteBytes(out.data(), 1, static_cast<int64_t>(out.size()));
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
