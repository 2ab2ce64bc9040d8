// The routines of the "File.." group and what its files share: names that
// game code gives checked and mapped into the file areas, and the plain
// functions the JSON and secure-map code offer other groups.
#pragma once

#include <cstdint>
#include <string>

#include "script/Builtin_Functions.h"

// The file name of argument i: null when it is not a string, is empty, or
// holds a NUL byte inside (a name cut short there would name another file).
const char* FileArg_Name(int argc, const SValue* args, int i);

// A name mapped for reading: its save-area path when the file is there, else
// its game-folder path when it is there, else "".
std::string File_MapExisting(const char* name);

// Clears the tables of open files, closing what they hold (registration).
void File_ResetTables();
// Writes what the player still has open (files, the INI document): with
// close, closes and frees it too. The game's end and the exit hook. Once the
// process was asked to stop (a signal), event code may have been cut between
// a file's open and its close: the files game code still has open for
// writing are then not written, and the files they would replace stay whole.
void File_EndOfGame(bool close);

// Binary, text and older single-file builtins (Function_File_Open.cpp).
WF_BUILTIN(F_FileBinOpen);
WF_BUILTIN(F_FileBinRewrite);
WF_BUILTIN(F_FileBinClose);
WF_BUILTIN(F_FileBinPosition);
WF_BUILTIN(F_FileBinSize);
WF_BUILTIN(F_FileBinSeek);
WF_BUILTIN(F_FileBinReadByte);
WF_BUILTIN(F_FileBinWriteByte);
WF_BUILTIN(F_FileTextOpenFromString);
WF_BUILTIN(F_FileTextOpenRead);
WF_BUILTIN(F_FileTextOpenWrite);
WF_BUILTIN(F_FileTextOpenAppend);
WF_BUILTIN(F_FileTextClose);
WF_BUILTIN(F_FileTextReadString);
WF_BUILTIN(F_FileTextReadReal);
WF_BUILTIN(F_FileTextReadln);
WF_BUILTIN(F_FileTextEof);
WF_BUILTIN(F_FileTextEoln);
WF_BUILTIN(F_FileTextWriteString);
WF_BUILTIN(F_FileTextWriteReal);
WF_BUILTIN(F_FileTextWriteln);
WF_BUILTIN(F_FileOpenRead);
WF_BUILTIN(F_FileOpenWrite);
WF_BUILTIN(F_FileOpenAppend);
WF_BUILTIN(F_FileClose);
WF_BUILTIN(F_FileEof);
WF_BUILTIN(F_FileReadString);
WF_BUILTIN(F_FileReadReal);
WF_BUILTIN(F_FileReadln);
WF_BUILTIN(F_FileWriteString);
WF_BUILTIN(F_FileWriteReal);
WF_BUILTIN(F_FileWriteln);

// Files, folders, search, names, programs, parameters (Function_File_System.cpp).
WF_BUILTIN(F_FileExists);
WF_BUILTIN(F_FileDelete);
WF_BUILTIN(F_FileRename);
WF_BUILTIN(F_FileCopy);
WF_BUILTIN(F_DirectoryExists);
WF_BUILTIN(F_DirectoryCreate);
WF_BUILTIN(F_DirectoryDestroy);
WF_BUILTIN(F_FileFindFirst);
WF_BUILTIN(F_FileFindNext);
WF_BUILTIN(F_FileFindClose);
WF_BUILTIN(F_FileAttributes);
WF_BUILTIN(F_FilenameName);
WF_BUILTIN(F_FilenamePath);
WF_BUILTIN(F_FilenameDir);
WF_BUILTIN(F_FilenameDrive);
WF_BUILTIN(F_FilenameExt);
WF_BUILTIN(F_FilenameChangeExt);
WF_BUILTIN(F_ExecuteProgram);
WF_BUILTIN(F_ExecuteShell);
WF_BUILTIN(F_ParameterCount);
WF_BUILTIN(F_ParameterString);
WF_BUILTIN(F_EnvironmentGetVariable);

// Registry and INI (Function_File_Ini.cpp).
WF_BUILTIN(F_RegistryWriteString);
WF_BUILTIN(F_RegistryWriteReal);
WF_BUILTIN(F_RegistryReadString);
WF_BUILTIN(F_RegistryReadReal);
WF_BUILTIN(F_RegistryExists);
WF_BUILTIN(F_RegistryNothing);  // the _ext forms and registry_set_root
WF_BUILTIN(F_RegistryReadStringExt);
WF_BUILTIN(F_IniOpenFromString);
WF_BUILTIN(F_IniOpen);
WF_BUILTIN(F_IniClose);
WF_BUILTIN(F_IniReadString);
WF_BUILTIN(F_IniReadReal);
WF_BUILTIN(F_IniWriteString);
WF_BUILTIN(F_IniWriteReal);
WF_BUILTIN(F_IniKeyExists);
WF_BUILTIN(F_IniSectionExists);
WF_BUILTIN(F_IniKeyDelete);
WF_BUILTIN(F_IniSectionDelete);
// Writes a changed INI document still open (with close: frees it too).
void Ini_EndOfGame(bool close);
// After a stop: a changed INI document still open is not written back (its
// file keeps its old contents), with a line naming the file.
void Ini_KeepOldFileAfterStop();
// Forgets the registry values (tests).
void Registry_Clear();

// JSON and zip (Function_Json.cpp, Function_Zip.cpp).
WF_BUILTIN(F_JsonEncode);
WF_BUILTIN(F_JsonDecode);
WF_BUILTIN(F_ZipUnzip);
// The JSON text of a map (a new MemoryManager text), null when the id names
// no map, and null with *refused set (and the refusal reported) when the
// nested containers pass the bound of one walk (value/SValue_Walk.h).
char* Json_EncodeMapId(int32_t mapId, bool* refused = nullptr);
// Parses the text: with a negative map id, the id of a new map built from it
// (-1 when it is not a JSON object); with a map id, adds the members to that
// map and answers -1.
int32_t Json_DecodeToMap(const char* text, int32_t mapId);
// The most bytes zip_unzip writes out of one archive (1 GiB at start); an
// archive that unpacks to more stops there. Answers the previous limit.
uint64_t Zip_SetSizeLimit(uint64_t bytes);
// The most entries one archive may hold for zip_unzip (10,000 at start); an
// archive with more is refused whole, nothing written. Answers the previous
// limit.
uint64_t Zip_SetEntryLimit(uint64_t entries);

// Secure map files of the "DS.." group (Function_SecureMap.cpp).
WF_BUILTIN(F_DsMapSecureSave);
WF_BUILTIN(F_DsMapSecureLoad);
// The 80-character header of this machine's secure map files (and a NUL).
void SecureMap_MakeHeader(char out[81]);
