// Whole files and folders in the file areas, the file search, file names,
// programs, environment variables and the command-line parameters. Names are
// looked up in the save area first and then in the game folder; only the
// save area is ever changed.
#include <fnmatch.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "builtins/files/File_State.h"
#include "builtins/files/Function_File.h"
#include "foundation/Console.h"
#include "foundation/File_Paths.h"
#include "foundation/LoadSave.h"
#include "foundation/MemoryManager.h"
#include "foundation/Run_CommandLine.h"
#include "foundation/Support.h"
#include "foundation/Support_Process.h"
#include "platform/os/OS_Files.h"
#include "platform/os/OS_Folders.h"
#include "script/Builtin_Args.h"
#include "script/Code_Error.h"

namespace {

// Attribute bits of a found entry.
enum : int { ATTR_READONLY = 1, ATTR_HIDDEN = 2, ATTR_DIRECTORY = 16, ATTR_ARCHIVE = 32 };

int EntryAttributes(const std::string& path, const std::string& name) {
    int a = 0;
    if (OS_IsDirectory(path))
        a |= ATTR_DIRECTORY;
    else
        a |= ATTR_ARCHIVE;
    if (!name.empty() && name[0] == '.') a |= ATTR_HIDDEN;
    if (OS_IsReadOnly(path)) a |= ATTR_READONLY;
    return a;
}

// Adds the entries of the mapped mask's folder whose names match its last
// part (without regard to case; "*.*" matches every name) and whose
// attributes pass the mask.
void Collect(const std::string& mappedMask, int mask) {
    if (mappedMask.empty()) return;
    const size_t slash = mappedMask.rfind('/');
    if (slash == std::string::npos) return;
    const std::string folder = mappedMask.substr(0, slash);
    std::string pattern = mappedMask.substr(slash + 1);
    if (pattern == "*.*") pattern = "*";
    for (const std::string& name : OS_ListFolder(folder)) {
        if (fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) != 0) continue;
        const int a = EntryAttributes(folder + "/" + name, name);
        const bool take = (a & ATTR_DIRECTORY) != 0 ? (mask & ATTR_DIRECTORY) != 0
                                                    : (mask & ~ATTR_DIRECTORY) == 0 || (a & mask & 0x37) != 0;
        if (take) File_State().found.Add(name);
    }
}

void SetOwnedText(SValue* result, char* text) {
    SValue_SetString(result, text != nullptr ? text : "");
    MEM_FREE(text);
}

// The folder part of a name for filename_path and filename_dir: the text
// before its last separator, or, for a bare name, the folder of the file it
// names in the save area or the game folder.
std::string FolderPart(const char* name) {
    char* part = File_ExtractPath(name);
    std::string folder = part != nullptr ? part : "";
    MEM_FREE(part);
    if (!folder.empty()) return folder;
    const std::string mapped = File_MapExisting(name);
    if (mapped.empty()) return std::string();
    char* mappedPart = File_ExtractPath(mapped.c_str());
    folder = mappedPart != nullptr ? mappedPart : "";
    MEM_FREE(mappedPart);
    return folder;
}

const char* FatalNameArg(int argc, const SValue* args, const char* message) {
    if (Arg_IsString(argc, args, 0) && args[0].str != nullptr) return args[0].str;
    Code_ReportRuntimeError(message, true);
    return nullptr;
}

}  // namespace

const char* FileArg_Name(int argc, const SValue* args, int i) {
    if (!Arg_IsString(argc, args, i)) return nullptr;
    const char* text = args[i].str;
    if (text == nullptr || text[0] == '\0') return nullptr;
    if (std::strlen(text) != VM_TextLength(text)) return nullptr;  // a NUL inside
    return text;
}

std::string File_MapExisting(const char* name) {
    if (name == nullptr) return std::string();
    if (LoadSave_SaveFileExists(name)) return LoadSave_MapSavePath(name);
    if (LoadSave_BundleFileExists(name)) return LoadSave_MapBundlePath(name);
    return std::string();
}

// ---- Whole files and folders --------------------------------------------------

WF_BUILTIN(F_FileExists) {
    const char* name = FileArg_Name(argc, args, 0);
    SValue_SetReal(result,
                   name != nullptr && (LoadSave_SaveFileExists(name) || LoadSave_BundleFileExists(name)) ? 1 : 0);
}

WF_BUILTIN(F_FileDelete) {
    const char* name = FileArg_Name(argc, args, 0);
    if (name == nullptr || !LoadSave_SaveFileExists(name)) return;
    SValue_SetReal(result, std::remove(LoadSave_MapSavePath(name).c_str()) == 0 ? 1 : 0);
}

WF_BUILTIN(F_FileRename) {
    const char* from = FileArg_Name(argc, args, 0);
    const char* to = FileArg_Name(argc, args, 1);
    if (from == nullptr || to == nullptr || !LoadSave_SaveFileExists(from)) return;
    const std::string target = LoadSave_SaveTarget(to);  // folders made; never a link or a folder
    if (target.empty()) return;
    SValue_SetReal(result, std::rename(LoadSave_MapSavePath(from).c_str(), target.c_str()) == 0 ? 1 : 0);
}

WF_BUILTIN(F_FileCopy) {
    SValue_SetReal(result, -1);
    const char* source = FileArg_Name(argc, args, 0);
    const char* destination = FileArg_Name(argc, args, 1);
    size_t size = 0;
    uint8_t* bytes = nullptr;
    if (source != nullptr) {
        bytes = LoadSave_ReadSaveFile(source, &size);
        if (bytes == nullptr) bytes = LoadSave_ReadBundleFile(source, &size);
    }
    if (bytes == nullptr) {
        DebugConsole->Output("Unable to open source file %s\n", Arg_Text(argc, args, 0));
        return;
    }
    const bool written = destination != nullptr && LoadSave_WriteSaveFile(destination, bytes, size);
    MEM_FREE(bytes);
    if (!written) {
        DebugConsole->Output("Unable to open destination file %s\n", Arg_Text(argc, args, 1));
        return;
    }
    SValue_SetReal(result, 0);
}

WF_BUILTIN(F_DirectoryExists) {
    const char* name = FileArg_Name(argc, args, 0);
    bool found = false;
    if (name != nullptr) {
        const std::string save = LoadSave_MapSavePath(name);
        const std::string bundle = LoadSave_MapBundlePath(name);
        found = (!save.empty() && File_DirectoryExists(save.c_str())) ||
                (!bundle.empty() && File_DirectoryExists(bundle.c_str()));
    }
    SValue_SetReal(result, found ? 1 : 0);
}

WF_BUILTIN(F_DirectoryCreate) {
    const char* name = FileArg_Name(argc, args, 0);
    const std::string path = name != nullptr ? LoadSave_MapSavePath(name) : std::string();
    SValue_SetReal(result, !path.empty() && File_CreateDirectoryTree(path.c_str()) ? 1 : 0);
}

WF_BUILTIN(F_DirectoryDestroy) {
    const char* name = FileArg_Name(argc, args, 0);
    if (name == nullptr) return;
    // Only a folder inside the save area (never the area itself, nor a
    // folder admitted from outside it); links inside are removed, not followed.
    const std::string path = LoadSave_MapSavePath(name);
    const std::string& area = LoadSave_GetSavePrefix();
    if (area.empty() || path.size() <= area.size() || path.compare(0, area.size(), area) != 0) {
        DebugConsole->Output("directory_destroy: '%s' is not a folder of the save area\n", name);
        return;
    }
    File_DeleteDirectoryTree(path.c_str());
}

// ---- File search ------------------------------------------------------------------

WF_BUILTIN(F_FileFindFirst) {
    File_State().found.Clear();
    SValue_SetString(result, "");
    const char* mask = FileArg_Name(argc, args, 0);
    if (mask == nullptr) return;
    const int attributes = Arg_Trunc(argc, args, 1);
    Collect(LoadSave_MapSavePath(mask), attributes);
    Collect(LoadSave_MapBundlePath(mask), attributes);
    if (File_State().found.names.empty()) return;
    File_State().found.active = true;
    SValue_SetString(result, File_State().found.names[0].c_str());
}

WF_BUILTIN(F_FileFindNext) {
    SValue_SetString(result, "");
    if (!File_State().found.active) return;
    if (File_State().found.position < File_State().found.names.size()) ++File_State().found.position;
    if (File_State().found.position < File_State().found.names.size())
        SValue_SetString(result, File_State().found.names[File_State().found.position].c_str());
}

WF_BUILTIN(F_FileFindClose) { File_State().found.Clear(); }

// The attribute bits of the named file or folder, found in the save area
// first and then in the game folder: read-only 1, hidden 2, folder 16 and,
// for a file, archive 32; 0 when neither area has it. The second argument
// (the bits asked about) is not used.
WF_BUILTIN(F_FileAttributes) {
    const char* name = FileArg_Name(argc, args, 0);
    if (name == nullptr) return;
    for (const std::string& path : {LoadSave_MapSavePath(name), LoadSave_MapBundlePath(name)}) {
        if (path.empty() || !(OS_IsRegularFile(path) || OS_IsDirectory(path))) continue;
        const size_t slash = path.find_last_of('/', path.size() > 1 ? path.size() - 2 : 0);
        SValue_SetReal(result, EntryAttributes(path, path.substr(slash == std::string::npos ? 0 : slash + 1)));
        return;
    }
}

// ---- File names ---------------------------------------------------------------------

WF_BUILTIN(F_FilenameName) { SetOwnedText(result, File_ExtractFileName(Arg_Text(argc, args, 0))); }
WF_BUILTIN(F_FilenameDrive) { SetOwnedText(result, File_ExtractDrive(Arg_Text(argc, args, 0))); }
WF_BUILTIN(F_FilenameExt) { SetOwnedText(result, File_ExtractExtension(Arg_Text(argc, args, 0))); }

WF_BUILTIN(F_FilenamePath) {
    const char* name = FatalNameArg(argc, args, "null string passed to filename_path");
    if (name == nullptr) return;
    std::string folder = FolderPart(name);
    if (!folder.empty()) folder += '\\';
    SValue_SetString(result, folder.c_str());
}

WF_BUILTIN(F_FilenameDir) {
    const char* name = FatalNameArg(argc, args, "null string passed to filename_dir");
    if (name == nullptr) return;
    std::string folder = FolderPart(name);
    if (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    SValue_SetString(result, folder.c_str());
}

WF_BUILTIN(F_FilenameChangeExt) {
    SValue_SetString(result, "");
    if (!Arg_IsString(argc, args, 0) || !Arg_IsString(argc, args, 1) || args[0].str == nullptr ||
        args[1].str == nullptr)
        return;
    const std::string name = args[0].str;
    const std::string ext = args[1].str;
    const size_t dot = name.rfind('.');
    std::string changed;
    if (dot == std::string::npos)
        changed = ext.empty() || ext[0] == '.' ? name + ext : name + "." + ext;
    else
        changed = name.substr(0, dot) + ext;
    SValue_SetString(result, changed.c_str());
}

// ---- Programs, environment, parameters -------------------------------------------------

namespace {

// While native calls are off a game starts no program (a program is a door
// to native code as a library is: LD_PRELOAD, a shell): the "Cannot execute"
// line says why and the answer is -1. False while programs may start.
bool ExecuteRefused(const char* what, SValue* result) {
    const char* refusal = Run_NativeCallsRefusal();
    if (refusal[0] == '\0') return false;
    DebugConsole->Output("Cannot execute %s: %s\n", what, refusal);
    SValue_SetReal(result, -1);
    return true;
}

}  // namespace

// The program runs with the arguments text split into an argument vector
// (Support_SplitArguments: blanks separate, double quotes group); no shell
// ever sees either text.
WF_BUILTIN(F_ExecuteProgram) {
    const char* program = Arg_Text(argc, args, 0);
    const bool wait = Arg_FlagAtLeast(argc, args, 2);
    if (ExecuteRefused(program, result)) return;
    if (program[0] == '\0' || !Support_ExecuteProgram(program, Arg_Text(argc, args, 1), nullptr, wait)) {
        DebugConsole->Output("Cannot execute %s\n", program);
        SValue_SetReal(result, -1);
    }
}

WF_BUILTIN(F_ExecuteShell) {
    const char* file = Arg_Text(argc, args, 0);
    if (file[0] == '\0' || ExecuteRefused(file, result)) return;
    if (!Support_ExecuteShell(file, Arg_Text(argc, args, 1), nullptr)) {
        DebugConsole->Output("Cannot execute %s\n", file);
        SValue_SetReal(result, -1);
    }
}

WF_BUILTIN(F_EnvironmentGetVariable) {
    const char* name = Arg_GetString(args, 0);
    SetOwnedText(result, name != nullptr ? Support_GetEnvironmentVariable(name) : nullptr);
}

WF_BUILTIN(F_ParameterCount) { SValue_SetReal(result, static_cast<double>(CommandLineOption().arguments.size())); }

WF_BUILTIN(F_ParameterString) {
    const int n = Arg_Round(argc, args, 0);
    const std::vector<std::string>& tokens = CommandLineOption().arguments;
    SValue_SetString(result,
                     n >= 0 && static_cast<size_t>(n) < tokens.size() ? tokens[static_cast<size_t>(n)].c_str() : "");
}
