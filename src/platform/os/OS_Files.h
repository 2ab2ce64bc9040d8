// Files and folders of the operating-system layer: the current and home
// folders, existence tests, whole-file reading and writing through
// descriptors, folder creation and removal, temporary folders, and the
// resolution of symbolic links. Paths are UTF-8 with "/" separators.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

// The process's current folder; "" when it cannot be read.
std::string OS_GetCurrentDirectory();
// The user's home folder ($HOME, else the password database); "" when unknown.
std::string OS_GetHomeDirectory();
// The system's temporary folder ($TMPDIR when it names a folder, else /tmp).
std::string OS_GetSystemTempDirectory();

// The value of an environment variable; false when it is not set.
bool OS_GetEnvironmentVariable(const char* name, std::string& value);

// Existence tests; all follow symbolic links except OS_PathExistsNoFollow.
bool OS_IsDirectory(const std::string& path);
bool OS_IsRegularFile(const std::string& path);
// True when the path names something that is neither a folder nor a device.
bool OS_IsPlainFile(const std::string& path);
bool OS_PathExistsNoFollow(const std::string& path);
bool OS_IsExecutableFile(const std::string& path);

// Creates one folder (mode 0777 less the umask); true when it was created.
bool OS_CreateDirectory(const std::string& path);

// Removes a folder with everything in it. Symbolic links are removed, never
// followed; a folder without write permission is given it (through its own
// descriptor, never through a link) so its entries can be removed. Stops at
// the first entry that cannot be removed and answers false then.
bool OS_RemoveTree(const std::string& path);

// Creates a fresh folder named <prefix>XXXXXX (mode 0700) inside `base`;
// returns its path, or "" on failure.
std::string OS_MakeTempDirectory(const std::string& base, const char* prefix);

// The path with every symbolic link of its existing leading part resolved
// (a link whose target is missing too: the result names where an open would
// land) and the rest appended as it is; "" when it cannot be resolved (a link
// loop, a name that cannot be looked at).
std::string OS_ResolveLinks(const std::string& path);

// What a path names, without following a final symbolic link; the size of a
// regular file goes to *size when it is not null.
enum class OS_EntryKind { kNone, kRegular, kFolder, kLink, kOther, kError };
OS_EntryKind OS_GetEntryKind(const std::string& path, uint64_t* size);

// The entries of folders looked up by name without regard to ASCII letter
// case. A folder is listed once into an index by folded name, kept with the
// folder's stamp (its device and inode, its change and modification times
// to the nanosecond, its size and link count): the index serves while the
// stamp stays as it was, and a folder changed by anyone else is listed
// again at its next look-up. The runner's own changes through OS_File and
// OS_ReplaceBatch keep the index in step with the folder instead (a change
// begun on a folder whose stamp had moved leaves the index to be listed
// again). Where the kernel keeps folder times coarser than the nanosecond, a
// change another program makes within the same tick as the folder's last
// one leaves the stamp as it was, and is seen at the folder's next change.
// At most kFolders folders are kept, the one used longest ago giving way.
class OS_FolderNames {
public:
    static constexpr size_t kFolders = 64;

    // Looks in `folder` for an entry whose name equals `name` without regard
    // to ASCII letter case; the first such entry in byte order goes to
    // `found`. A cost of the name's length when the folder is indexed.
    bool Find(const std::string& folder, const std::string& name, std::string& found);

    // Around a change the runner makes to entries of one folder: Begin
    // before it (false: the folder is not indexed or changed meanwhile, and
    // its index is dropped), then Changed for each entry made or removed,
    // then End, which takes the folder's new stamp.
    bool Begin(const std::string& folder);
    void Changed(const std::string& folder, const std::string& name, bool exists);
    void End(const std::string& folder);

    // Every folder is listed again at its next look-up.
    void Forget();
    // Folders listed, and entries read from them, so far.
    uint64_t FolderScans() const { return m_scans; }
    uint64_t EntriesRead() const { return m_entriesRead; }

    struct SStamp {
        uint64_t device = 0, inode = 0, size = 0, links = 0;
        int64_t modified = 0, changed = 0;  // nanoseconds
        bool operator==(const SStamp&) const = default;
    };

private:
    struct SFolder {
        SStamp stamp;
        uint64_t used = 0;
        std::unordered_map<std::string, std::vector<std::string>> byFolded;
    };
    SFolder* ReadFolder(const std::string& key);

    std::unordered_map<std::string, SFolder> m_folders;
    uint64_t m_uses = 0;
    uint64_t m_scans = 0;
    uint64_t m_entriesRead = 0;
};

// Opens a file named on the command line as a stdio stream: for reading
// ("rb") or, with `write`, created or emptied for reading and writing
// ("w+b"). Only a regular file (a link to one included) opens: a pipe, a
// device or a folder is refused (null, errno EINVAL) without waiting for a
// peer and without being emptied.
std::FILE* OS_OpenRegularStream(const std::string& path, bool write);

// A regular file read in pieces from any place, as a decoder reads its
// input; a pipe, a device or a folder is refused, as OS_OpenRegularStream
// refuses them. Closes itself.
class OS_ReadStream {
public:
    OS_ReadStream() = default;
    ~OS_ReadStream();
    OS_ReadStream(const OS_ReadStream&) = delete;
    OS_ReadStream& operator=(const OS_ReadStream&) = delete;

    bool Open(const std::string& path);
    bool IsOpen() const { return m_stream != nullptr; }
    // Up to n bytes from the current place: fewer at the end, 0 on an error.
    size_t Read(void* dst, size_t n);
    // As fseek (whence SEEK_SET, SEEK_CUR or SEEK_END): 0 when done, else -1.
    int Seek(int64_t offset, int whence);
    // The current place, -1 on an error.
    int64_t Tell();
    void Close();

private:
    std::FILE* m_stream = nullptr;
};

// A write past the process's file-size limit (`ulimit -f`) would end the
// process with SIGXFSZ, leaving a half-written temporary file; with the
// signal ignored the write fails with EFBIG instead, and the writer reports
// it and cleans up. Called once at start-up.
void OS_IgnoreFileSizeSignal();

// Log files named on the command line: "/dev/stdout" and "/dev/stderr" are
// the process's own streams; any other name must be a regular file (made
// when absent). OS_IsLogTarget tells whether the name is one of those;
// OS_AppendToLog appends the text, refusing a pipe, a device or a folder
// without waiting for a peer.
bool OS_IsLogTarget(const std::string& path);
bool OS_AppendToLog(const std::string& path, const char* text);

// Temporary files that writers which died in the middle of a replacement
// left (OS_File::OpenReplace) are cleared once per folder: the first
// replacement begun in a folder lists it and removes those whose process
// is gone; later ones in that folder list nothing.
class OS_TemporarySweeps {
public:
    // Clears the folder ("" the current one, else ending in "/") unless it
    // was cleared before.
    void Sweep(const std::string& folder);
    // Every folder is cleared again at its next replacement.
    void Forget();
    // Folders listed, and entries read from them, so far.
    uint64_t FolderScans() const { return m_scans; }
    uint64_t EntriesRead() const { return m_entriesRead; }

private:
    std::unordered_set<std::string> m_swept;
    uint64_t m_scans = 0;
    uint64_t m_entriesRead = 0;
};

// A file opened for whole reads or writes. Closes itself.
class OS_File {
public:
    enum Result { kOk, kMissing, kNotRegular, kTooLarge, kError };

    OS_File() = default;
    ~OS_File();
    OS_File(const OS_File&) = delete;
    OS_File& operator=(const OS_File&) = delete;

    // Opens a regular file for reading (folders, devices and pipes are
    // refused) and takes its size; files over maxSize answer kTooLarge.
    Result OpenRead(const std::string& path, uint64_t maxSize);
    uint64_t Size() const { return m_size; }
    // Reads exactly n bytes (fewer only when the file shrank: false).
    bool ReadAll(void* dst, size_t n);

    // Creates or truncates a regular file for writing (mode 0666 less the
    // umask). A final symbolic link, a folder, a pipe or a device is refused
    // untouched, and the open never waits (a pipe without a reader).
    bool OpenWrite(const std::string& path);
    // Writes all n bytes, retrying short writes; false on any failure.
    bool WriteAll(const void* src, size_t n);

    // Closes the file; false when the close reported an error (for a written
    // file that means the data may not have reached the disk). A replacement
    // begun with OpenReplace and not committed is discarded.
    bool Close();

    // Begins replacing the file at `path` as a whole: the bytes go into a
    // fresh file beside it (same folder, unique name, mode 0666 less the
    // umask), which Commit flushes to the disk and renames over the target,
    // so the target is always either the old file or the new one, whole.
    // A target that is a symbolic link, a folder, a pipe or a device is
    // refused untouched. With sweeps given, the folder's dead writers'
    // temporaries are cleared first (once per folder).
    // With names given, the folder's index of names follows the new file
    // and the rename.
    bool OpenReplace(const std::string& path, OS_TemporarySweeps* sweeps, OS_FolderNames* names = nullptr);
    // Flushes the written bytes, closes, renames the new file over the target
    // and flushes the folder. On any failure the new file is removed, the
    // old one stands as it was, and the answer is false.
    bool Commit();

private:
    friend class OS_ReplaceBatch;
    void Discard();

    int m_fd = -1;
    OS_FolderNames* m_names = nullptr;
    uint64_t m_size = 0;
    std::string m_target;     // the file a replacement lands on
    std::string m_temporary;  // the new file while it is written
};

// Replacements made whole together, for many files written at once (an
// archive unpacked): each is written as OS_File::OpenReplace begins it;
// Commit flushes all of them to the disk with one sync of the file system,
// then renames each over its target, in the order added, and flushes each
// folder once. A target is always its old file or its new one, whole.
class OS_ReplaceBatch {
public:
    explicit OS_ReplaceBatch(OS_FolderNames* names) : m_names(names) {}
    ~OS_ReplaceBatch();  // what was not committed is removed
    OS_ReplaceBatch(const OS_ReplaceBatch&) = delete;
    OS_ReplaceBatch& operator=(const OS_ReplaceBatch&) = delete;

    // Takes over a replacement begun and written: the file is closed and
    // kept for Commit. False when the close fails (the new file is removed).
    bool Add(OS_File& file);
    // The targets renamed in order; false when the sync failed (nothing is
    // renamed, every new file removed) or a rename did (that one removed).
    bool Commit(size_t* renamed = nullptr);
    size_t Pending() const { return m_pending.size(); }

private:
    struct SPending {
        std::string temporary, target;
    };
    void Discard();

    OS_FolderNames* m_names;
    std::vector<SPending> m_pending;
};
