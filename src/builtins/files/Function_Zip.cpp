// zip_unzip: the entries of an archive written into a folder of the save
// area, each opened by index, streamed in chunks under a size cap, and kept
// inside the target folder; all of them are put on the disk with one sync
// and then renamed to their names. An archive of too many entries is
// refused. The zip library is loaded on the first call.
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "builtins/files/File_State.h"
#include "builtins/files/Function_File.h"
#include "foundation/Console.h"
#include "foundation/LoadSave.h"
#include "platform/os/OS_Files.h"
#include "platform/os/Zip_Library.h"
#include "script/Builtin_Args.h"
#include "script/Code_Error.h"

namespace {

constexpr size_t kChunk = 64 * 1024;

// An entry name that may be written below the target folder: not absolute,
// no drive prefix, no "..".
bool SafeEntryName(const char* name) {
    if (name == nullptr || name[0] == '\0' || name[0] == '/' || name[0] == '\\') return false;
    if (((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')) && name[1] == ':') return false;
    return std::strstr(name, "..") == nullptr;
}

enum class EWrite { kDone, kFailed, kTooLarge };

// Streams the entry into a new file beside `path`, never more than `budget`
// bytes; a whole one joins the batch, which renames it over the target once
// every entry is written and on the disk: a cut run leaves the old file or
// the new one, never a part.
EWrite WriteEntry(const SZipLibrary& zip, zip_t* archive, zip_uint64_t index, const std::string& path, uint64_t budget,
                  uint64_t* written, OS_ReplaceBatch& batch, std::vector<char>& chunk) {
    zip_file_t* entry = zip.fopen_index(archive, index, 0);
    if (entry == nullptr) return EWrite::kFailed;
    OS_File out;
    EWrite outcome =
        out.OpenReplace(path, &LoadSave_TemporarySweeps(), &LoadSave_FolderNames()) ? EWrite::kDone : EWrite::kFailed;
    while (outcome == EWrite::kDone) {
        const zip_int64_t n = zip.fread(entry, chunk.data(), chunk.size());
        if (n < 0) outcome = EWrite::kFailed;
        if (n <= 0) break;
        if (*written + static_cast<uint64_t>(n) > budget) {
            outcome = EWrite::kTooLarge;
            break;
        }
        *written += static_cast<uint64_t>(n);
        if (!out.WriteAll(chunk.data(), static_cast<size_t>(n))) outcome = EWrite::kFailed;
    }
    zip.fclose(entry);
    if (outcome == EWrite::kDone && !batch.Add(out)) outcome = EWrite::kFailed;
    out.Close();  // a replacement not handed to the batch is removed
    return outcome;
}

// A path with the letter case of its last name folded: two entries that
// differ only there land on one file, as when the first is on the disk
// before the second is mapped.
std::string FoldedLastName(const std::string& path) {
    std::string out = path;
    for (size_t i = path.rfind('/') + 1; i < out.size(); ++i)
        if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] + 32);
    return out;
}

}  // namespace

uint64_t Zip_SetEntryLimit(uint64_t entries) {
    const uint64_t previous = File_State().unzipEntryLimit;
    File_State().unzipEntryLimit = entries;
    return previous;
}

uint64_t Zip_SetSizeLimit(uint64_t bytes) {
    const uint64_t previous = File_State().unzipSizeLimit;
    File_State().unzipSizeLimit = bytes;
    return previous;
}

WF_BUILTIN(F_ZipUnzip) {
    if (argc != 2) {
        Code_ShowError(kCodeWrongArgumentCount, false);
        return;
    }
    if (args[0].Kind() == VALUE_REAL || args[1].Kind() == VALUE_REAL) {
        Code_ShowError("Wrong type of arguments to zip_unzip()", false);
        return;
    }
    const char* zipName = FileArg_Name(argc, args, 0);
    const char* folderName = FileArg_Name(argc, args, 1);
    if (zipName == nullptr || folderName == nullptr) return;
    std::string zipPath = File_MapExisting(zipName);
    if (zipPath.empty()) zipPath = LoadSave_MapSavePath(zipName);
    const std::string folder = LoadSave_MapSavePath(folderName);
    const char* missing = nullptr;
    const SZipLibrary* zip = Zip_Library(&missing);
    int error = 0;
    zip_t* archive =
        zip == nullptr || zipPath.empty() || folder.empty() ? nullptr : zip->open(zipPath.c_str(), ZIP_RDONLY, &error);
    if (archive == nullptr) {
        DebugConsole->Output("Unable to open %s for decompression\n", zipPath.empty() ? zipName : zipPath.c_str());
        if (zip == nullptr) DebugConsole->Output("%s\n", missing);
        return;
    }
    const zip_int64_t count = zip->get_num_entries(archive, 0);
    // Each entry costs a file (a new file, renamed once all are on the disk):
    // an archive of very many entries would fill the save area with files.
    // It is refused whole.
    if (count > 0 && static_cast<uint64_t>(count) > File_State().unzipEntryLimit) {
        DebugConsole->Output(
            "UNZIP: %s holds %lld entries, more than the %llu one archive may hold; nothing extracted\n",
            zipPath.c_str(), static_cast<long long>(count),
            static_cast<unsigned long long>(File_State().unzipEntryLimit));
        zip->discard(archive);
        return;
    }
    uint64_t total = 0;
    OS_ReplaceBatch batch(&LoadSave_FolderNames());
    std::vector<char> chunk(kChunk);                       // one buffer for every entry's bytes
    std::unordered_map<std::string, std::string> targets;  // by FoldedLastName: the path the first took
    for (zip_int64_t i = 0; i < count; ++i) {
        const zip_uint64_t index = static_cast<zip_uint64_t>(i);
        const char* name = zip->get_name(archive, index, 0);
        zip_stat_t st;
        if (name == nullptr || zip->stat_index(archive, index, 0, &st) != 0) continue;
        if ((st.valid & ZIP_STAT_SIZE) != 0 && st.size == 0) continue;  // folders, empty files
        const std::string target = LoadSave_MapSavePath((folder + "/" + name).c_str());
        if (!SafeEntryName(name) || target.size() <= folder.size() + 1 ||
            target.compare(0, folder.size() + 1, folder + "/") != 0) {
            DebugConsole->Output("UNZIP: skipped entry '%s' outside the target folder\n", name);
            continue;
        }
        std::string path = LoadSave_SaveTarget(target.c_str());
        if (!path.empty()) path = targets.emplace(FoldedLastName(path), path).first->second;
        const EWrite outcome =
            path.empty() ? EWrite::kFailed
                         : WriteEntry(*zip, archive, index, path, File_State().unzipSizeLimit, &total, batch, chunk);
        if (outcome == EWrite::kTooLarge) {
            DebugConsole->Output("UNZIP: entry '%s' passes the size limit; extraction stopped\n", name);
            break;
        }
        if (outcome == EWrite::kFailed) DebugConsole->Output("UNZIP: Failed to write compressed file entry :o\n");
    }
    zip->discard(archive);
    // Every entry written goes on the disk with one sync, then takes its name.
    const size_t pending = batch.Pending();
    size_t renamed = 0;
    batch.Commit(&renamed);
    for (size_t k = renamed; k < pending; ++k)
        DebugConsole->Output("UNZIP: Failed to write compressed file entry :o\n");
    SValue_SetReal(result, static_cast<double>(count));
}
