// Files that game code opens by id: the binary table, the text table and the
// older single file (record 0 of the text table). Every file is an in-memory
// handle of the file layer, reached through the file areas; what is written
// lands in the save area when the file is closed, or at the game's end.
#include <cstdio>
#include <cstring>
#include <string>

#include "builtins/files/File_State.h"
#include "builtins/files/Function_File.h"
#include "foundation/Console.h"
#include "foundation/File_GameFiles.h"
#include "foundation/LoadSave.h"
#include "foundation/Number_Parse.h"
#include "platform/os/OS_Signals.h"
#include "script/Builtin_Args.h"
#include "script/Code_Error.h"

namespace {

constexpr const char* kMaxExceeded = "Cannot open another file (maximum exceeded).";

void Report(const char* message) { Code_ReportRuntimeError(message, false); }

template <typename T>
int FreeSlot(T (&table)[kFileSlots]) {
    for (int i = 1; i < kFileSlots; ++i)
        if (table[i].handle == nullptr) return i;
    Report(kMaxExceeded);
    return -1;
}

// The open binary file of argument 0, or null after "File is not opened.".
SBinFile* OpenBin(int argc, const SValue* args) {
    const int id = Arg_Round(argc, args, 0);
    if (id > 0 && id < kFileSlots && File_State().bin[id].handle != nullptr) return &File_State().bin[id];
    Report("File is not opened.");
    return nullptr;
}

void CloseText(STextFile& file) {
    LoadSave_Close(file.handle);
    file = STextFile{};
}

// The text file of argument 0 when it is open in the given state, else null
// after the message.
STextFile* TextIn(int argc, const SValue* args, int state, const char* message) {
    const int id = Arg_Round(argc, args, 0);
    if (id > 0 && id < kFileSlots && File_State().text[id].state == state) return &File_State().text[id];
    Report(message);
    return nullptr;
}

// The older file when it is open in the given state.
STextFile* OlderIn(int state, const char* message) {
    if (File_State().text[0].state == state) return &File_State().text[0];
    Report(message);
    return nullptr;
}

// The bytes from the position up to (not including) the next CR or LF, which
// stays unread.
std::string ReadToLineEnd(SLoadSaveFile* file) {
    std::string line;
    while (!LoadSave_Eof(file)) {
        const int c = LoadSave_ReadByte(file);
        if (c == '\r' || c == '\n') {
            LoadSave_Seek(file, -1, 1);
            break;
        }
        line.push_back(static_cast<char>(c));
    }
    return line;
}

// The bytes up to and including the next LF, or to the end.
std::string ReadLine(SLoadSaveFile* file, size_t limit) {
    std::string line;
    while (!LoadSave_Eof(file) && line.size() < limit) {
        const int c = LoadSave_ReadByte(file);
        line.push_back(static_cast<char>(c));
        if (c == '\n') break;
    }
    return line;
}

void SetText(SValue* result, const std::string& text) { SValue_SetString(result, text.c_str()); }

// Opens a text id for reading the mapped name: the shared part of the
// read opens. Result -1 first.
int OpenTextRecord(const char* mode, const std::string& mapped, const char* given, int state) {
    const int id = FreeSlot(File_State().text);
    if (id < 0) return -1;
    SLoadSaveFile* handle = mapped.empty() ? nullptr : LoadSave_Open(mapped.c_str(), mode);
    if (handle == nullptr) {
        DebugConsole->Output("ERROR!!! :: Failed to open file: %s\n", mapped.empty() ? given : mapped.c_str());
        return -1;
    }
    File_State().text[id] = STextFile{mapped, handle, state};
    return id;
}

// Opens a text file for writing ("w") or appending ("a+") in the save area.
void OpenTextWrite(SValue* result, int argc, const SValue* args, bool append) {
    SValue_SetReal(result, -1);
    const char* name = FileArg_Name(argc, args, 0);
    if (name == nullptr) {
        DebugConsole->Output("ERROR!!! :: wrong type for filename\n");
        return;
    }
    // Appending to a file shipped with the game appends to a copy of it in
    // the save area; the game folder is never changed.
    std::string mapped = LoadSave_MapSavePath(name);
    if (append && !LoadSave_SaveFileExists(name) && LoadSave_BundleFileExists(name)) mapped = name;
    if (!mapped.empty()) File_CreatePathDirectory(LoadSave_MapSavePath(name).c_str());
    SValue_SetReal(result, OpenTextRecord(append ? "a+" : "w", mapped, name, TEXT_WRITE));
}

// The older builtins' opens: the name through the file areas, the older
// record replaced.
void OpenOlder(const char* name, const char* mode, int state) {
    if (File_State().text[0].handle != nullptr) CloseText(File_State().text[0]);
    std::string mapped = state == TEXT_READ ? File_MapExisting(name) : LoadSave_MapSavePath(name);
    if (state != TEXT_READ && std::strchr(mode, 'a') != nullptr && !LoadSave_SaveFileExists(name) &&
        LoadSave_BundleFileExists(name))
        mapped = name;
    if (mapped.empty()) return;
    SLoadSaveFile* handle = LoadSave_Open(mapped.c_str(), mode);
    if (handle != nullptr) File_State().text[0] = STextFile{mapped, handle, state};
}

}  // namespace

void File_ResetTables() {
    for (SBinFile& f : File_State().bin) {
        LoadSave_Close(f.handle);
        f = SBinFile{};
    }
    for (STextFile& f : File_State().text) CloseText(f);
}

namespace {

// Event code stops wherever it stands once the process is asked to stop (a
// signal): a file game code still has open for writing, or the INI document,
// may hold part of what it was to hold, a save cut in the middle. Such a file
// is not written back; the file it would have replaced stays as it was.
void KeepOldFilesAfterStop() {
    if (!OS_StopRequested()) return;
    Ini_KeepOldFileAfterStop();
    auto keep = [](SLoadSaveFile* handle) {
        if (handle == nullptr || !handle->writeBack) return;
        handle->writeBack = false;
        DebugConsole->Output("File left open when the game was stopped, not written: %s\n",
                             handle->name != nullptr ? handle->name : "");
    };
    for (SBinFile& f : File_State().bin) keep(f.handle);
    for (STextFile& f : File_State().text) keep(f.handle);
}

}  // namespace

void File_EndOfGame(bool close) {
    KeepOldFilesAfterStop();  // before anything is written
    Ini_EndOfGame(close);
    if (close) File_ResetTables();  // the file layer writes the handles' contents as it closes them
}

// ---- Binary files -----------------------------------------------------------

WF_BUILTIN(F_FileBinOpen) {
    SValue_SetReal(result, -1);
    const int id = FreeSlot(File_State().bin);
    if (id < 0) return;
    const char* name = FileArg_Name(argc, args, 0);
    const int mode = Arg_Round(argc, args, 1);
    std::string mapped;
    if (name != nullptr) {
        if (LoadSave_SaveFileExists(name))
            mapped = LoadSave_MapSavePath(name);
        else if (LoadSave_BundleFileExists(name))
            // Read from the game folder; what is written goes to the save area.
            mapped = mode == 0 ? LoadSave_MapBundlePath(name) : std::string(name);
        else
            mapped = LoadSave_MapSavePath(name);
    }
    SLoadSaveFile* handle = nullptr;
    if (!mapped.empty()) {
        if (mode != 0) File_CreatePathDirectory(LoadSave_MapSavePath(mapped.c_str()).c_str());
        handle = LoadSave_Open(mapped.c_str(), mode == 0 ? "rb" : mode == 1 ? "wb" : "rw");
    }
    if (handle == nullptr) {
        DebugConsole->Output("Error opening binary file %s\n", Arg_Text(argc, args, 0));
        return;
    }
    File_State().bin[id] = SBinFile{mapped, mode, handle};
    SValue_SetReal(result, id);
}

WF_BUILTIN(F_FileBinRewrite) {
    const int id = Arg_Round(argc, args, 0);
    if (id <= 0 || id >= kFileSlots || File_State().bin[id].handle == nullptr) {
        Report("Trying to rewrite unopened file.");
        return;
    }
    SBinFile& f = File_State().bin[id];
    LoadSave_Close(f.handle);
    f.handle = LoadSave_Open(f.name.c_str(), "wb+");
    f.mode = 1;
    if (f.handle == nullptr) f = SBinFile{};  // the name can no longer be written: the id is free again
}

WF_BUILTIN(F_FileBinClose) {
    const int id = Arg_Round(argc, args, 0);
    if (id <= 0 || id >= kFileSlots || File_State().bin[id].handle == nullptr) {
        Report("Trying to close unopened file.");
        return;
    }
    LoadSave_Close(File_State().bin[id].handle);
    File_State().bin[id] = SBinFile{};
}

WF_BUILTIN(F_FileBinSeek) {
    if (SBinFile* f = OpenBin(argc, args)) LoadSave_Seek(f->handle, static_cast<int64_t>(Arg_Round(argc, args, 1)), 0);
}

WF_BUILTIN(F_FileBinSize) {
    if (SBinFile* f = OpenBin(argc, args)) {
        const int64_t at = LoadSave_Tell(f->handle);
        SValue_SetReal(result, static_cast<double>(LoadSave_Seek(f->handle, 0, 2)));
        LoadSave_Seek(f->handle, at, 0);
    }
}

WF_BUILTIN(F_FileBinPosition) {
    if (SBinFile* f = OpenBin(argc, args)) SValue_SetReal(result, static_cast<double>(LoadSave_Tell(f->handle)));
}

WF_BUILTIN(F_FileBinReadByte) {
    SBinFile* f = OpenBin(argc, args);
    if (f == nullptr) return;
    SValue_SetReal(result, 0);
    uint8_t byte = 0;
    if (f->mode == 1 || LoadSave_Read(&byte, 1, 1, f->handle) != 1) {
        Report("Error reading byte.");
        return;
    }
    SValue_SetReal(result, byte);
}

WF_BUILTIN(F_FileBinWriteByte) {
    SBinFile* f = OpenBin(argc, args);
    if (f == nullptr || f->mode == 0) return;
    const uint8_t byte = static_cast<uint8_t>(Arg_Round(argc, args, 1));
    LoadSave_Write(&byte, 1, 1, f->handle);
}

// ---- Text files ---------------------------------------------------------------

WF_BUILTIN(F_FileTextOpenFromString) {
    SValue_SetReal(result, -1);
    const int id = FreeSlot(File_State().text);
    if (id < 0) return;
    if (!Arg_IsString(argc, args, 0)) {
        DebugConsole->Output("ERROR!!! :: wrong type for filename\n");
        return;
    }
    const char* text = Arg_Text(argc, args, 0);
    SLoadSaveFile* handle = LoadSave_OpenBytes(text, VM_TextLength(text), true);
    if (handle == nullptr) return;
    File_State().text[id] = STextFile{"FileFromString", handle, TEXT_READ};
    SValue_SetReal(result, id);
}

WF_BUILTIN(F_FileTextOpenRead) {
    SValue_SetReal(result, -1);
    const char* name = FileArg_Name(argc, args, 0);
    if (name == nullptr) {
        if (FreeSlot(File_State().text) >= 0) DebugConsole->Output("ERROR!!! :: wrong type for filename\n");
        return;
    }
    SValue_SetReal(result, OpenTextRecord("rt", File_MapExisting(name), name, TEXT_READ));
}

WF_BUILTIN(F_FileTextOpenWrite) { OpenTextWrite(result, argc, args, false); }
WF_BUILTIN(F_FileTextOpenAppend) { OpenTextWrite(result, argc, args, true); }

WF_BUILTIN(F_FileTextClose) {
    const int id = Arg_Round(argc, args, 0);
    if (id <= 0 || id >= kFileSlots) {
        Report("Trying to close text file that has not been opened.");
        return;
    }
    if (File_State().text[id].state != TEXT_CLOSED) CloseText(File_State().text[id]);
}

constexpr const char* kNotForReading = "File is not opened for reading.";
constexpr const char* kNotForWriting = "File not opened for writing.";

WF_BUILTIN(F_FileTextEof) {
    if (STextFile* f = TextIn(argc, args, TEXT_READ, kNotForReading))
        SValue_SetReal(result, LoadSave_Eof(f->handle) ? 1 : 0);
}

WF_BUILTIN(F_FileTextEoln) {
    if (STextFile* f = TextIn(argc, args, TEXT_READ, kNotForReading))
        SValue_SetReal(result, LoadSave_Eoln(f->handle) ? 1 : 0);
}

WF_BUILTIN(F_FileTextReadString) {
    if (STextFile* f = TextIn(argc, args, TEXT_READ, kNotForReading)) SetText(result, ReadToLineEnd(f->handle));
}

WF_BUILTIN(F_FileTextReadReal) {
    if (STextFile* f = TextIn(argc, args, TEXT_READ, kNotForReading)) {
        double value = 0;
        LoadSave_ReadReal(f->handle, &value);
        SValue_SetReal(result, value);
    }
}

WF_BUILTIN(F_FileTextReadln) {
    if (STextFile* f = TextIn(argc, args, TEXT_READ, kNotForReading)) SetText(result, ReadLine(f->handle, SIZE_MAX));
}

WF_BUILTIN(F_FileTextWriteString) {
    if (STextFile* f = TextIn(argc, args, TEXT_WRITE, kNotForWriting))
        if (Arg_IsString(argc, args, 1) && args[1].str != nullptr) LoadSave_WriteText(f->handle, args[1].str);
}

WF_BUILTIN(F_FileTextWriteReal) {
    if (STextFile* f = TextIn(argc, args, TEXT_WRITE, kNotForWriting)) {
        char text[64];
        std::snprintf(text, sizeof text, "%g ", Arg_Real(argc, args, 1));
        LoadSave_WriteText(f->handle, text);
    }
}

WF_BUILTIN(F_FileTextWriteln) {
    if (STextFile* f = TextIn(argc, args, TEXT_WRITE, kNotForWriting)) LoadSave_WriteText(f->handle, "\n");
}

// ---- The older single file ------------------------------------------------------

WF_BUILTIN(F_FileOpenRead) {
    const char* name = FileArg_Name(argc, args, 0);
    if (name == nullptr) {
        if (File_State().text[0].handle != nullptr) CloseText(File_State().text[0]);
        return;
    }
    OpenOlder(name, "rt", TEXT_READ);
}

WF_BUILTIN(F_FileOpenWrite) {
    const char* name = FileArg_Name(argc, args, 0);
    if (name == nullptr) {
        Report("Error opening file for writing.");
        return;
    }
    OpenOlder(name, "w+", TEXT_WRITE);
}

WF_BUILTIN(F_FileOpenAppend) {
    const char* name = FileArg_Name(argc, args, 0);
    if (name == nullptr) {
        Report("Error opening file for appending.");
        return;
    }
    OpenOlder(name, "a+", TEXT_WRITE);
}

WF_BUILTIN(F_FileClose) {
    if (File_State().text[0].handle != nullptr) CloseText(File_State().text[0]);
}

WF_BUILTIN(F_FileEof) {
    if (STextFile* f = OlderIn(TEXT_READ, kNotForReading)) SValue_SetReal(result, LoadSave_Eof(f->handle) ? 1 : 0);
}

constexpr size_t kOlderLineMax = 1024;

WF_BUILTIN(F_FileReadString) {
    STextFile* f = OlderIn(TEXT_READ, "File not opened for reading.");
    if (f == nullptr) return;
    std::string line;
    while (!LoadSave_Eof(f->handle) && line.size() < kOlderLineMax) {
        const int c = LoadSave_ReadByte(f->handle);
        if (c == '\r' || c == '\n') {
            // A CR LF pair ends the line as one.
            if (c == '\r' && !LoadSave_Eof(f->handle) && LoadSave_ReadByte(f->handle) != '\n')
                LoadSave_Seek(f->handle, -1, 1);
            break;
        }
        line.push_back(static_cast<char>(c));
    }
    SetText(result, line);
}

WF_BUILTIN(F_FileReadReal) {
    if (STextFile* f = OlderIn(TEXT_READ, "File not opened for reading.")) {
        double value = 0;
        LoadSave_ReadReal(f->handle, &value);
        SValue_SetReal(result, value);
    }
}

WF_BUILTIN(F_FileReadln) {
    if (STextFile* f = OlderIn(TEXT_READ, "File not opened for reading."))
        SetText(result, ReadLine(f->handle, kOlderLineMax));
}

WF_BUILTIN(F_FileWriteString) {
    if (STextFile* f = OlderIn(TEXT_WRITE, kNotForWriting))
        if (Arg_IsString(argc, args, 0) && args[0].str != nullptr)
            LoadSave_Write(args[0].str, 1, static_cast<int64_t>(std::strlen(args[0].str)), f->handle);
}

WF_BUILTIN(F_FileWriteReal) {
    if (STextFile* f = OlderIn(TEXT_WRITE, kNotForWriting)) {
        char text[400];
        const int n = std::snprintf(text, sizeof text, "%10.4f", Arg_Real(argc, args, 0));
        if (n > 0) LoadSave_Write(text, 1, std::min<int64_t>(n, sizeof text - 1), f->handle);
    }
}

WF_BUILTIN(F_FileWriteln) {
    if (STextFile* f = OlderIn(TEXT_WRITE, kNotForWriting)) LoadSave_Write("\n", 1, 1, f->handle);
}
