// The INI builtins (one document open at a time, read from the save area or
// the game folder and written into the save area) and the registry builtins,
// whose values live in memory for the run of the program.
#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "builtins/files/File_State.h"
#include "builtins/files/Function_File.h"
#include "foundation/Console.h"
#include "foundation/IniFile.h"
#include "foundation/LoadSave.h"
#include "foundation/MemoryManager.h"
#include "script/Builtin_Args.h"
#include "script/Code_Error.h"

namespace {

constexpr const char* kNoIniToRead = "Trying to read from undefined INI file";
constexpr const char* kNoIniToChange = "Trying to change undefined INI file";

void Report(const char* message) { Code_ReportRuntimeError(message, false); }

// Writes the open document when it changed and frees it.
void CloseIni() {
    if (!File_State().ini) return;
    // Serialise is called here for its writing; the text it returns is the caller's to free and is
    // not wanted, so it goes at once.
    MEM_FREE(File_State().ini->Serialise());
    File_State().ini.reset();
}

IniFile* OpenIni(const char* message) {
    if (!File_State().ini) Report(message);
    return File_State().ini.get();
}

// Kind tests of the INI builtins: exactly three arguments, the first two strings.
bool SectionKeyArgs(int argc, const SValue* args) {
    // The null tests matter because callers hand str straight to the document. The third argument
    // is left to the caller, since its allowed kind differs.
    return argc == 3 && Arg_IsString(argc, args, 0) && Arg_IsString(argc, args, 1) && args[0].str != nullptr &&
           args[1].str != nullptr;
}

// Names match without regard to case, so Volume and VOLUME are one value. The pointer leads into
// the vector and is good only until the next push_back.
SRegistryValue* FindRegistry(const char* name) {
    for (SRegistryValue& v : File_State().registry)
        if (strcasecmp(v.name.c_str(), name) == 0) return &v;
    return nullptr;
}

void WriteRegistry(const char* name, const char* value) {
    if (SRegistryValue* v = FindRegistry(name)) {
        // Overwriting keeps the spelling of the first write and one entry per name.
        v->value = value;
        return;
    }
    File_State().registry.push_back(SRegistryValue{name, value});
}

std::string SixDecimals(double d) {
    // The longest finite result fits: a sign, 309 digits, the point, six decimals and the NUL make
    // 318 characters. Small values lose their digits: 0.0000001 becomes 0.000000.
    char text[400];
    std::snprintf(text, sizeof text, "%f", d);
    return text;
}

}  // namespace

void Ini_EndOfGame(bool close) {
    if (!File_State().ini) return;
    // Without close the document stays open, and only a changed one with a file name is written.
    if (close)
        CloseIni();
    else if (File_State().ini->IsDirty() && File_State().ini->GetFileName() != nullptr)
        MEM_FREE(File_State().ini->Serialise());
}

void Ini_KeepOldFileAfterStop() {
    IniFile* ini = File_State().ini.get();
    if (ini == nullptr || !ini->IsDirty() || ini->GetFileName() == nullptr) return;
    // Drops the changed state so that a later close finds nothing to write; the document itself
    // stays open.
    ini->DiscardChanges();
    DebugConsole->Output("File left open when the game was stopped, not written: %s\n",
                         LoadSave_MapSavePath(ini->GetFileName()).c_str());
}

void Registry_Clear() { File_State().registry.clear(); }

// ---- INI ----------------------------------------------------------------------

WF_BUILTIN(F_IniOpen) {
    if (argc != 1 || !Arg_IsString(argc, args, 0) || args[0].str == nullptr) {
        Code_ReportRuntimeError("invalid parameter", true);
        return;
    }
    // Done after the argument check, so a bad call keeps the current document, and before the new
    // one is made, so reopening the same file finds the changes written.
    CloseIni();
    // A refused name (outside the file areas) reads nothing and saves nothing.
    const char* name = FileArg_Name(argc, args, 0);
    // The nameless document still counts as open, so later reads give their defaults instead of an
    // error.
    File_State().ini = name != nullptr ? std::make_unique<IniFile>(name, false) : std::make_unique<IniFile>();
}

WF_BUILTIN(F_IniOpenFromString) {
    CloseIni();
    File_State().ini = std::make_unique<IniFile>();
    File_State().ini->LoadFromString(Arg_Text(argc, args, 0));
}

WF_BUILTIN(F_IniClose) {
    if (!File_State().ini) {
        SValue_SetString(result, "");
        return;
    }
    // One call both writes the file and gives the text for the result, which is set before the
    // text is freed.
    char* text = File_State().ini->Serialise();
    SValue_SetString(result, text != nullptr ? text : "");
    MEM_FREE(text);
    File_State().ini.reset();
}

WF_BUILTIN(F_IniReadString) {
    IniFile* ini = OpenIni(kNoIniToRead);
    if (ini == nullptr) return;
    if (!SectionKeyArgs(argc, args) || !(Arg_IsString(argc, args, 2) || Arg_IsReal(argc, args, 2))) {
        Report("ini_read_string wrong type of arguments");
        return;
    }
    // A key present without a value gives an empty string, not the default.
    if (const IniKey* key = ini->FindKey(args[0].str, args[1].str)) {
        SValue_SetString(result, key->pValue != nullptr ? key->pValue : "");
    } else if (Arg_IsString(argc, args, 2)) {
        SValue_SetString(result, Arg_Text(argc, args, 2));
    } else {
        // A numeric default is cut to a whole number: 2.9 gives 2.
        SValue_SetString(result, std::to_string(Real_Trunc32(args[2].real)).c_str());
    }
}

WF_BUILTIN(F_IniReadReal) {
    if (!SectionKeyArgs(argc, args) || !Arg_IsReal(argc, args, 2)) {
        Report("ini_read_real wrong type of arguments");
        return;
    }
    // Set before the document is looked up, so the default is answered even when none is open.
    SValue_SetReal(result, args[2].real);
    IniFile* ini = OpenIni(kNoIniToRead);
    if (ini == nullptr) return;
    // atof gives 0 for text that does not start with a number, so a key holding abc answers 0, not
    // the default; 12abc answers 12.
    if (const IniKey* key = ini->FindKey(args[0].str, args[1].str))
        SValue_SetReal(result, key->pValue != nullptr ? std::atof(key->pValue) : 0.0);
}

WF_BUILTIN(F_IniWriteString) {
    IniFile* ini = OpenIni(kNoIniToRead);
    if (ini == nullptr) return;
    if (!SectionKeyArgs(argc, args) || !Arg_IsString(argc, args, 2)) {
        Report("Wrong argument types for ini_write_string");
        return;
    }
    ini->WriteString(args[0].str, args[1].str, Arg_Text(argc, args, 2));
}

WF_BUILTIN(F_IniWriteReal) {
    IniFile* ini = OpenIni(kNoIniToRead);
    if (ini == nullptr) return;
    if (!SectionKeyArgs(argc, args) || !Arg_IsReal(argc, args, 2)) {
        Report("Wrong argument types for ini_write_real");
        return;
    }
    ini->WriteString(args[0].str, args[1].str, SixDecimals(args[2].real).c_str());
}

WF_BUILTIN(F_IniKeyExists) {
    if (IniFile* ini = OpenIni(kNoIniToRead))
        SValue_SetReal(result, ini->FindKey(Arg_Text(argc, args, 0), Arg_Text(argc, args, 1)) != nullptr ? 1 : 0);
}

WF_BUILTIN(F_IniSectionExists) {
    if (IniFile* ini = OpenIni(kNoIniToRead))
        SValue_SetReal(result, ini->FindSection(Arg_Text(argc, args, 0)) != nullptr ? 1 : 0);
}

WF_BUILTIN(F_IniKeyDelete) {
    if (IniFile* ini = OpenIni(kNoIniToChange)) ini->DeleteKey(Arg_Text(argc, args, 0), Arg_Text(argc, args, 1));
}

WF_BUILTIN(F_IniSectionDelete) {
    if (IniFile* ini = OpenIni(kNoIniToChange)) ini->DeleteSection(Arg_Text(argc, args, 0));
}

// ---- Registry (in memory) -----------------------------------------------------------

WF_BUILTIN(F_RegistryWriteString) { WriteRegistry(Arg_Text(argc, args, 0), Arg_Text(argc, args, 1)); }

WF_BUILTIN(F_RegistryWriteReal) {
    // One third is kept as 0.333333, and that text is what F_RegistryReadReal turns back into a
    // number.
    WriteRegistry(Arg_Text(argc, args, 0), SixDecimals(Arg_Real(argc, args, 1)).c_str());
}

WF_BUILTIN(F_RegistryReadString) {
    const SRegistryValue* v = FindRegistry(Arg_Text(argc, args, 0));
    // A missing value and a stored empty string look the same here; F_RegistryExists tells them
    // apart.
    SValue_SetString(result, v != nullptr ? v->value.c_str() : "");
}

WF_BUILTIN(F_RegistryReadReal) {
    const SRegistryValue* v = FindRegistry(Arg_Text(argc, args, 0));
    SValue_SetReal(result, v != nullptr ? std::atof(v->value.c_str()) : 0.0);
}

WF_BUILTIN(F_RegistryExists) { SValue_SetReal(result, FindRegistry(Arg_Text(argc, args, 0)) != nullptr ? 1 : 0); }

// Accepts the call and leaves result untouched.
WF_BUILTIN(F_RegistryNothing) {}

WF_BUILTIN(F_RegistryReadStringExt) { SValue_SetString(result, ""); }
