// The routines of the "File.." group and what its files share: names that
// game code gives checked and mapped into the file areas, and the plain
// functions the JSON and secure-map code offer other groups.
#pragma once

#include <cstdint>
#include <string>

#include "script/Builtin_Functions.h"

#define FILE_BUILTIN(name) void name(SValue* result, CGameInstance* self, CGameInstance* other, int argc, SValue* args)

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
FILE_BUILTIN(F_FileBinOpen);
FILE_BUILTIN(F_FileBinRewrite);
FILE_BUILTIN(F_FileBinClose);
FILE_BUILTIN(F_FileBinPosition);
FILE_BUILTIN(F_FileBinSize);
FILE_BUILTIN(F_FileBinSeek);
FILE_BUILTIN(F_FileBinReadByte);
FILE_BUILTIN(F_FileBinWriteByte);
FILE_BUILTIN(F_FileTextOpenFromString);
FILE_BUILTIN(F_FileTextOpenRead);
FILE_BUILTIN(F_FileTextOpenWrite);
FILE_BUILTIN(F_FileTextOpenAppend);
FILE_BUILTIN(F_FileTextClose);
FILE_BUILTIN(F_FileTextReadString);
FILE_BUILTIN(F_FileTextReadReal);
FILE_BUILTIN(F_FileTextReadln);
FILE_BUILTIN(F_FileTextEof);
FILE_BUILTIN(F_FileTextEoln);
FILE_BUILTIN(F_FileTextWriteString);
FILE_BUILTIN(F_FileTextWriteReal);
FILE_BUILTIN(F_FileTextWriteln);
FILE_BUILTIN(F_FileOpenRead);
FILE_BUILTIN(F_FileOpenWrite);
FILE_BUILTIN(F_FileOpenAppend);
FILE_BUILTIN(F_FileClose);
FILE_BUILTIN(F_FileEof);
FILE_BUILTIN(F_FileReadString);
FILE_BUILTIN(F_FileReadReal);
FILE_BUILTIN(F_FileReadln);
FILE_BUILTIN(F_FileWriteString);
FILE_BUILTIN(F_FileWriteReal);
FILE_BUILTIN(F_FileWriteln);

// Files, folders, search, names, programs, parameters (Function_File_System.cpp).
FILE_BUILTIN(F_FileExists);
FILE_BUILTIN(F_FileDelete);
FILE_BUILTIN(F_FileRename);
FILE_BUILTIN(F_FileCopy);
FILE_BUILTIN(F_DirectoryExists);
FILE_BUILTIN(F_DirectoryCreate);
FILE_BUILTIN(F_DirectoryDestroy);
FILE_BUILTIN(F_FileFindFirst);
FILE_BUILTIN(F_FileFindNext);
FILE_BUILTIN(F_FileFindClose);
FILE_BUILTIN(F_FileAttributes);
FILE_BUILTIN(F_FilenameName);
FILE_BUILTIN(F_FilenamePath);
FILE_BUILTIN(F_FilenameDir);
FILE_BUILTIN(F_FilenameDrive);
FILE_BUILTIN(F_FilenameExt);
FILE_BUILTIN(F_FilenameChangeExt);
FILE_BUILTIN(F_ExecuteProgram);
FILE_BUILTIN(F_ExecuteShell);
FILE_BUILTIN(F_ParameterCount);
FILE_BUILTIN(F_ParameterString);
FILE_BUILTIN(F_EnvironmentGetVariable);

// Registry and INI (Function_File_Ini.cpp).
FILE_BUILTIN(F_RegistryWriteString);
FILE_BUILTIN(F_RegistryWriteReal);
FILE_BUILTIN(F_RegistryReadString);
FILE_BUILTIN(F_RegistryReadReal);
FILE_BUILTIN(F_RegistryExists);
FILE_BUILTIN(F_RegistryNothing);  // the _ext forms and registry_set_root
FILE_BUILTIN(F_RegistryReadStringExt);
FILE_BUILTIN(F_IniOpenFromString);
FILE_BUILTIN(F_IniOpen);
FILE_BUILTIN(F_IniClose);
FILE_BUILTIN(F_IniReadString);
FILE_BUILTIN(F_IniReadReal);
FILE_BUILTIN(F_IniWriteString);
FILE_BUILTIN(F_IniWriteReal);
FILE_BUILTIN(F_IniKeyExists);
FILE_BUILTIN(F_IniSectionExists);
FILE_BUILTIN(F_IniKeyDelete);
FILE_BUILTIN(F_IniSectionDelete);
// Writes a changed INI document still open (with close: frees it too).
void Ini_EndOfGame(bool close);
// Forgets the registry values (tests).
void Registry_Clear();

// JSON and zip (Function_Json.cpp, Function_Zip.cpp).
FILE_BUILTIN(F_JsonEncode);
FILE_BUILTIN(F_JsonDecode);
FILE_BUILTIN(F_ZipUnzip);
// The JSON text of a map (a new MemoryManager text), null when the id names
// no map.
char* Json_EncodeMapId(int32_t mapId);
// Parses the text: with a negative map id, the id of a new map built from it
// (-1 when it is not a JSON object); with a map id, adds the members to that
// map and answers -1.
int32_t Json_DecodeToMap(const char* text, int32_t mapId);
// The most bytes zip_unzip writes out of one archive (1 GiB at start); an
// archive that unpacks to more stops there. Answers the previous limit.
uint64_t Zip_SetSizeLimit(uint64_t bytes);

// Secure map files of the "DS.." group (Function_SecureMap.cpp).
FILE_BUILTIN(F_DsMapSecureSave);
FILE_BUILTIN(F_DsMapSecureLoad);
// The 80-character header of this machine's secure map files (and a NUL).
void SecureMap_MakeHeader(char out[81]);
