// The "File.." group: files, file names, programs, parameters, registry, INI,
// HTTP, JSON and zip.
#include "builtins/files/Function_File.h"
#include "builtins/Builtin_Registrars.h"
#include "builtins/files/File_State.h"
#include "builtins/net/Function_Http.h"
#include "foundation/File_GameFiles.h"

namespace {

// The one state object of these builtins, private to this source file and reached through
// File_State(). The INI document, the registry values and the pending buffer group live in it, so
// they last beyond the builtin call that set them. As a namespace-scope object it must not be used
// from the start-up initialisers of other source files, whose order against this one is not fixed.
SFileBuiltins s_fileState;

// Every builtin of the group in registration order, which fixes their ids;
// a null routine marks one that is not built yet (it fails when called).
constexpr SBuiltinRow kFileRows[] = {
    {"file_bin_open", 2, &F_FileBinOpen},
    {"file_bin_rewrite", 1, &F_FileBinRewrite},
    {"file_bin_close", 1, &F_FileBinClose},
    {"file_bin_position", 1, &F_FileBinPosition},
    {"file_bin_size", 1, &F_FileBinSize},
    {"file_bin_seek", 2, &F_FileBinSeek},
    {"file_bin_read_byte", 1, &F_FileBinReadByte},
    {"file_bin_write_byte", 2, &F_FileBinWriteByte},
    {"file_text_open_from_string", 1, &F_FileTextOpenFromString},
    {"file_text_open_read", 1, &F_FileTextOpenRead},
    {"file_text_open_write", 1, &F_FileTextOpenWrite},
    {"file_text_open_append", 1, &F_FileTextOpenAppend},
    {"file_text_close", 1, &F_FileTextClose},
    {"file_text_read_string", 1, &F_FileTextReadString},
    {"file_text_read_real", 1, &F_FileTextReadReal},
    {"file_text_readln", 1, &F_FileTextReadln},
    {"file_text_eof", 1, &F_FileTextEof},
    {"file_text_eoln", 1, &F_FileTextEoln},
    {"file_text_write_string", 2, &F_FileTextWriteString},
    {"file_text_write_real", 2, &F_FileTextWriteReal},
    {"file_text_writeln", 1, &F_FileTextWriteln},
    {"file_open_read", 1, &F_FileOpenRead},
    {"file_open_write", 1, &F_FileOpenWrite},
    {"file_open_append", 1, &F_FileOpenAppend},
    {"file_close", 0, &F_FileClose},
    {"file_eof", 0, &F_FileEof},
    {"file_read_string", 0, &F_FileReadString},
    {"file_read_real", 0, &F_FileReadReal},
    {"file_readln", 0, &F_FileReadln},
    {"file_write_string", 1, &F_FileWriteString},
    {"file_write_real", 1, &F_FileWriteReal},
    {"file_writeln", 0, &F_FileWriteln},
    {"file_exists", 1, &F_FileExists},
    {"file_delete", 1, &F_FileDelete},
    {"file_rename", 2, &F_FileRename},
    {"file_copy", 2, &F_FileCopy},
    {"directory_exists", 1, &F_DirectoryExists},
    {"directory_create", 1, &F_DirectoryCreate},
    {"directory_destroy", 1, &F_DirectoryDestroy},
    {"file_find_first", 2, &F_FileFindFirst},
    {"file_find_next", 0, &F_FileFindNext},
    {"file_find_close", 0, &F_FileFindClose},
    {"file_attributes", 2, &F_FileAttributes},
    {"filename_name", 1, &F_FilenameName},
    {"filename_path", 1, &F_FilenamePath},
    {"filename_dir", 1, &F_FilenameDir},
    {"filename_drive", 1, &F_FilenameDrive},
    {"filename_ext", 1, &F_FilenameExt},
    {"filename_change_ext", 2, &F_FilenameChangeExt},
    {"execute_program", 3, &F_ExecuteProgram},
    {"execute_shell", 2, &F_ExecuteShell},
    {"parameter_count", 0, &F_ParameterCount},
    {"parameter_string", 1, &F_ParameterString},
    {"environment_get_variable", 1, &F_EnvironmentGetVariable},
    {"registry_write_string", 2, &F_RegistryWriteString},
    {"registry_write_real", 2, &F_RegistryWriteReal},
    {"registry_read_string", 1, &F_RegistryReadString},
    {"registry_read_real", 1, &F_RegistryReadReal},
    {"registry_exists", 1, &F_RegistryExists},
    {"registry_write_string_ext", 3, &F_RegistryNothing},
    {"registry_write_real_ext", 3, &F_RegistryNothing},
    {"registry_read_string_ext", 2, &F_RegistryReadStringExt},
    {"registry_read_real_ext", 2, &F_RegistryNothing},
    {"registry_exists_ext", 2, &F_RegistryNothing},
    {"registry_set_root", 1, &F_RegistryNothing},
    {"ini_open_from_string", 1, &F_IniOpenFromString},
    {"ini_open", 1, &F_IniOpen},
    {"ini_close", 0, &F_IniClose},
    {"ini_read_string", 3, &F_IniReadString},
    {"ini_read_real", 3, &F_IniReadReal},
    {"ini_write_string", 3, &F_IniWriteString},
    {"ini_write_real", 3, &F_IniWriteReal},
    {"ini_key_exists", 2, &F_IniKeyExists},
    {"ini_section_exists", 1, &F_IniSectionExists},
    {"ini_key_delete", 2, &F_IniKeyDelete},
    {"ini_section_delete", 1, &F_IniSectionDelete},
    {"http_post_string", 2, &F_HttpPostString},
    {"http_get", 1, &F_HttpGet},
    {"http_get_file", 2, &F_HttpGetFile},
    {"http_request", 4, &F_HttpRequest},
    {"json_encode", 1, &F_JsonEncode},
    {"json_decode", 1, &F_JsonDecode},
    {"zip_unzip", 2, &F_ZipUnzip},
};

}  // namespace

// Answers a reference, not a copy: callers change the shared state in place, as when F_IniOpen
// replaces the document or StartRequest moves a pending list out. No lock is taken here.
SFileBuiltins& File_State() { return s_fileState; }

// Clears the file tables (closing what an earlier game left open) and has
// the file layer write what is still open when the game ends.
void File_RegisterFunctions() {
    // The state outlives a single game, so registering for another would otherwise start with the
    // last one's files still in the tables.
    File_ResetTables();
    // The file layer gets the routine as a pointer. Its close flag separates writing and freeing
    // from writing and leaving open, the two paths Ini_EndOfGame shows for the INI document.
    LoadSave_SetEndHook(&File_EndOfGame);
    // A row's argument count has to agree with what its routine tests: ini_read_string is listed
    // with 3, and SectionKeyArgs refuses anything but argc == 3. Because position decides the id,
    // a new row belongs at the end; one put in the middle would shift those after it. A routine
    // may serve several names, as F_RegistryNothing does for five, and each name still has its own
    // row and id.
    Code_Function_AddRows(kFileRows);
}
