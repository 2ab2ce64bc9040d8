// Files and folders of the operating-system layer, on POSIX calls.
#include "platform/os/OS_Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

// Removes every entry of the open folder `dirFd`, then nothing else.
bool RemoveContents(int dirFd) {
    // Writable first, so entries can be unlinked: fchmod acts on the folder
    // we opened with O_NOFOLLOW, never on a link's target.
    struct stat st;
    if (fstat(dirFd, &st) == 0 && (st.st_mode & S_IRWXU) != S_IRWXU) fchmod(dirFd, st.st_mode | S_IRWXU);

    // fdopendir takes over the descriptor it is given and closedir closes it, so the listing runs
    // on a duplicate; dirFd stays open for the fstatat, openat and unlinkat calls below.
    int listFd = dup(dirFd);
    if (listFd < 0) return false;
    DIR* dir = fdopendir(listFd);
    if (dir == nullptr) {
        close(listFd);
        return false;
    }
    // The names are gathered before the first removal, because POSIX leaves open what readdir
    // returns for entries that change while the stream is being read.
    std::vector<std::string> names;
    while (dirent* e = readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        names.emplace_back(e->d_name);
    }
    closedir(dir);

    for (const std::string& name : names) {
        struct stat est;
        // Names are looked up relative to dirFd, so renaming a parent folder meanwhile cannot lead
        // the walk elsewhere. With AT_SYMLINK_NOFOLLOW a link to a folder is no folder here: the
        // link itself is unlinked and its target stays.
        if (fstatat(dirFd, name.c_str(), &est, AT_SYMLINK_NOFOLLOW) != 0) return false;
        if (S_ISDIR(est.st_mode)) {
            // O_NOFOLLOW makes this fail if the entry was swapped for a link after the fstatat
            // above. The descriptor stays open during the recursion, so a deep tree holds one for
            // each level.
            int sub = openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0) return false;
            bool ok = RemoveContents(sub);
            close(sub);
            // A folder can only be removed once it is empty, hence after the recursion. The first
            // failure ends the walk, and whatever was removed before it stays removed.
            if (!ok || unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0) return false;
        } else if (unlinkat(dirFd, name.c_str(), 0) != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string OS_GetCurrentDirectory() {
    std::vector<char> buf(256);
    for (;;) {
        if (getcwd(buf.data(), buf.size()) != nullptr) return std::string(buf.data());
        // ERANGE means the buffer was too small, so it doubles (256, 512, 1024) and the call is
        // repeated. Other errors, such as a current folder that has been deleted, give an empty
        // string.
        if (errno != ERANGE) return std::string();
        buf.resize(buf.size() * 2);
    }
}

std::string OS_GetHomeDirectory() {
    const char* home = std::getenv("HOME");
    // A relative or empty HOME is passed over, and the user database is asked instead.
    if (home != nullptr && home[0] == '/') return home;
    std::vector<char> buf(16384);
    passwd pw;
    passwd* result = nullptr;
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result != nullptr &&
        result->pw_dir != nullptr)
        return result->pw_dir;
    return std::string();
}

std::string OS_GetSystemTempDirectory() {
    // TMPDIR counts only as an absolute path to an existing folder. The fallback "/tmp" is
    // returned without a check.
    const char* tmp = std::getenv("TMPDIR");
    if (tmp != nullptr && tmp[0] == '/' && OS_IsDirectory(tmp)) return tmp;
    return "/tmp";
}

// A variable that is set but empty answers true with an empty value; on false, value keeps what it
// held.
bool OS_GetEnvironmentVariable(const char* name, std::string& value) {
    if (name == nullptr) return false;
    const char* v = std::getenv(name);
    if (v == nullptr) return false;
    value = v;
    return true;
}

bool OS_IsDirectory(const std::string& path) {
    struct stat st;
    // stat follows links, so a link to a folder counts as a folder, and a dangling link does not.
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool OS_IsRegularFile(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool OS_IsPlainFile(const std::string& path) {
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0) return false;
    // Wider than OS_IsRegularFile: pipes and sockets pass too, while folders and character or
    // block devices do not.
    return !S_ISDIR(st.st_mode) && !S_ISCHR(st.st_mode) && !S_ISBLK(st.st_mode);
}

bool OS_PathExistsNoFollow(const std::string& path) {
    struct stat st;
    // lstat looks at the entry itself, so a dangling link exists here although the stat-based
    // tests above answer false for it.
    return !path.empty() && lstat(path.c_str(), &st) == 0;
}

bool OS_IsExecutableFile(const std::string& path) { return OS_IsRegularFile(path) && access(path.c_str(), X_OK) == 0; }

// Makes one level only: a missing parent fails, and so does a folder that already exists. The
// process's umask narrows the 0777.
bool OS_CreateDirectory(const std::string& path) { return !path.empty() && mkdir(path.c_str(), 0777) == 0; }

// Empties the folder through one open descriptor, then removes the folder itself by its path.
// False can mean that part of the tree is already gone.
bool OS_RemoveTree(const std::string& path) {
    if (path.empty()) return false;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = RemoveContents(fd);
    close(fd);
    return ok && rmdir(path.c_str()) == 0;
}

std::string OS_MakeTempDirectory(const std::string& base, const char* prefix) {
    std::string templ = base;
    // Exactly one "/" is ensured between base and prefix: "/tmp" and "run" give "/tmp/runXXXXXX".
    // An empty base becomes "/", the root folder, not the current one.
    if (templ.empty() || templ.back() != '/') templ += '/';
    templ += prefix != nullptr ? prefix : "";
    templ += "XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    // mkdtemp overwrites the six X in place and needs a terminated, writable buffer, hence the
    // copy into a vector.
    buf.push_back('\0');
    if (mkdtemp(buf.data()) == nullptr) return std::string();
    return std::string(buf.data());
}

// Walks the path name by name, keeping in resolved an absolute path whose links are already
// followed. For "/a/b/../c" with "/a/b" linking to "/x/y", the walk reaches "/a", meets the link,
// restarts at "/", goes to "/x/y", back to "/x" and ends at "/x/c". Cutting ".." from the text
// first would have given "/a/c". An empty result means failure.
std::string OS_ResolveLinks(const std::string& path) {
    if (path.empty()) return std::string();
    std::string resolved = path[0] == '/' ? "/" : OS_GetCurrentDirectory();
    if (resolved.empty()) return std::string();
    // The names still to walk, the next one last.
    std::vector<std::string> pending;
    // Splits at "/" and drops empty names, then appends them in reverse so that pop_back yields
    // the first one: "a//b" puts "b" and then "a" on the stack. A link's target pushed later is
    // therefore walked before the rest of the path.
    const auto push = [&pending](const std::string& p) {
        std::vector<std::string> names;
        for (size_t i = 0; i <= p.size();) {
            size_t j = p.find('/', i);
            if (j == std::string::npos) j = p.size();
            if (j > i) names.push_back(p.substr(i, j - i));
            i = j + 1;
        }
        pending.insert(pending.end(), names.rbegin(), names.rend());
    };
    const auto parent = [](std::string& r) {
        const size_t cut = r.rfind('/');
        // "/a/b" becomes "/a"; for "/a" the cut is at 0 and the leading "/" is kept, so the parent
        // of the root is the root.
        r.resize(cut == 0 || cut == std::string::npos ? 1 : cut);
    };
    push(path);
    bool missing = false;  // below a missing name nothing exists: the rest is lexical
    int links = 0;
    while (!pending.empty()) {
        const std::string name = std::move(pending.back());
        pending.pop_back();
        if (name == ".") continue;
        if (name == "..") {
            parent(resolved);
            continue;
        }
        std::string next = resolved == "/" ? "/" + name : resolved + "/" + name;
        if (!missing) {
            struct stat st;
            if (lstat(next.c_str(), &st) != 0) {
                // A missing name is accepted, so a path about to be created can be resolved too.
                // Other errors, such as a folder that may not be searched, give an empty result.
                if (errno != ENOENT) return std::string();
                missing = true;
            } else if (S_ISLNK(st.st_mode)) {
                // The limit ends a cycle of links, which would otherwise push names forever: 40
                // links are followed, and the 41st gives an empty result.
                if (++links > 40) return std::string();
                // st_size is the length of the link's text, but some file systems, /proc among
                // them, report 0, for which PATH_MAX is used. The extra byte reveals truncation: a
                // result that fills the buffer may have been cut and is refused below.
                std::vector<char> target(size_t(st.st_size > 0 ? st.st_size : PATH_MAX) + 1);
                const ssize_t n = readlink(next.c_str(), target.data(), target.size());
                if (n < 0 || size_t(n) >= target.size()) return std::string();
                const std::string to(target.data(), size_t(n));
                // An absolute target starts again at the root. A relative one goes on from
                // resolved, which still names the folder holding the link because next was not
                // taken over.
                if (!to.empty() && to[0] == '/') resolved = "/";
                push(to);
                continue;
            }
        }
        resolved = std::move(next);
    }
    return resolved;
}

// Tells an entry that is not there (kNone) from one that could not be examined (kError), for
// instance for lack of permission. An empty path is kError. size is written for regular files
// only.
OS_EntryKind OS_GetEntryKind(const std::string& path, uint64_t* size) {
    struct stat st;
    if (path.empty() || lstat(path.c_str(), &st) != 0)
        return !path.empty() && (errno == ENOENT || errno == ENOTDIR) ? OS_EntryKind::kNone : OS_EntryKind::kError;
    if (S_ISREG(st.st_mode)) {
        if (size != nullptr) *size = static_cast<uint64_t>(st.st_size);
        return OS_EntryKind::kRegular;
    }
    if (S_ISDIR(st.st_mode)) return OS_EntryKind::kFolder;
    if (S_ISLNK(st.st_mode)) return OS_EntryKind::kLink;
    return OS_EntryKind::kOther;
}

namespace {

// A folder's key in the index: without a final "/" (but "/" itself), "."
// for the current folder.
std::string FolderKey(const std::string& folder) {
    if (folder.empty()) return ".";
    // SplitPath hands over folders with their final "/", so "saves/" and "saves" have to meet at
    // the same entry. One slash is removed and nothing else is normalised: "./saves" gets an entry
    // of its own.
    if (folder.size() > 1 && folder.back() == '/') return folder.substr(0, folder.size() - 1);
    return folder;
}

// Creating, removing or renaming an entry updates the folder's times, so comparing stamps shows
// whether a listing still holds. Times are joined into nanoseconds: 2 s and 5 ns give 2000000005.
// On failure the stamp is left as it was.
bool FolderStamp(const std::string& key, OS_FolderNames::SStamp& stamp) {
    struct stat st;
    if (stat(key.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    stamp.device = uint64_t(st.st_dev);
    stamp.inode = uint64_t(st.st_ino);
    stamp.size = uint64_t(st.st_size);
    stamp.links = uint64_t(st.st_nlink);
    stamp.modified = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.changed = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return true;
}

std::string Folded(const std::string& name) {
    std::string out = name;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

}  // namespace

OS_FolderNames::SFolder* OS_FolderNames::ReadFolder(const std::string& key) {
    // The old listing goes first: a folder that can no longer be read leaves no outdated answers,
    // and the emplace at the end would not replace an existing key.
    m_folders.erase(key);
    SStamp before;
    if (!FolderStamp(key, before)) return nullptr;
    DIR* dir = opendir(key.c_str());
    if (dir == nullptr) return nullptr;
    ++m_scans;
    SFolder folder;
    while (const dirent* e = readdir(dir)) {
        ++m_entriesRead;
        const std::string name = e->d_name;
        // Names that differ only in case share one list: "Save.dat" and "SAVE.DAT" are both filed
        // under "save.dat".
        if (name != "." && name != "..") folder.byFolded[Folded(name)].push_back(name);
    }
    closedir(dir);
    // Changed while it was read: the listing answers this look-up only.
    SStamp after;
    if (!FolderStamp(key, after) || !(after == before)) after = SStamp();
    folder.stamp = after;
    // Makes room by dropping the folder with the lowest use count, before the insertion so that
    // the new entry cannot be the one chosen.
    if (m_folders.size() >= kFolders) {
        auto oldest = m_folders.begin();
        for (auto it = m_folders.begin(); it != m_folders.end(); ++it)
            if (it->second.used < oldest->second.used) oldest = it;
        m_folders.erase(oldest);
    }
    return &m_folders.emplace(key, std::move(folder)).first->second;
}

// Answers from the stored listing while the folder's stamp is unchanged, else reads the folder
// anew. On false, found is not touched.
bool OS_FolderNames::Find(const std::string& folder, const std::string& name, std::string& found) {
    const std::string key = FolderKey(folder);
    SFolder* entry = nullptr;
    SStamp now;
    if (auto it = m_folders.find(key); it != m_folders.end() && FolderStamp(key, now) && now == it->second.stamp)
        entry = &it->second;
    if (entry == nullptr) entry = ReadFolder(key);
    if (entry == nullptr) return false;
    entry->used = ++m_uses;
    const auto names = entry->byFolded.find(Folded(name));
    // The list can be empty, since Changed takes names out without removing their key.
    if (names == entry->byFolded.end() || names->second.empty()) return false;
    // Of several spellings the smallest in byte order wins, so the answer does not depend on the
    // order readdir delivers: "SAVE.dat" comes before "Save.dat".
    found = *std::min_element(names->second.begin(), names->second.end());
    return true;
}

// First step of Begin, Changed, End around a change made by this program. True means the listing
// matched the disk just before the change and may be updated by hand; an outdated one is dropped,
// or End would give it a fresh stamp and make it look current.
bool OS_FolderNames::Begin(const std::string& folder) {
    const std::string key = FolderKey(folder);
    const auto it = m_folders.find(key);
    if (it == m_folders.end()) return false;
    SStamp now;
    if (FolderStamp(key, now) && now == it->second.stamp) return true;
    m_folders.erase(it);
    return false;
}

void OS_FolderNames::Changed(const std::string& folder, const std::string& name, bool exists) {
    const auto it = m_folders.find(FolderKey(folder));
    if (it == m_folders.end()) return;
    std::vector<std::string>& names = it->second.byFolded[Folded(name)];
    const auto at = std::find(names.begin(), names.end(), name);
    // Both cases tolerate a repeat: renaming over an existing target reports a name already
    // listed, and it must not appear twice.
    if (exists && at == names.end()) names.push_back(name);
    if (!exists && at != names.end()) names.erase(at);
}

// The program's own change has altered the folder's times, so the entry takes the new stamp;
// otherwise the next Find would read the whole folder again. If no stamp can be had, the entry is
// dropped.
void OS_FolderNames::End(const std::string& folder) {
    const std::string key = FolderKey(folder);
    const auto it = m_folders.find(key);
    if (it != m_folders.end() && !FolderStamp(key, it->second.stamp)) m_folders.erase(it);
}

void OS_FolderNames::Forget() { m_folders.clear(); }

std::FILE* OS_OpenRegularStream(const std::string& path, bool write) {
    if (path.empty()) return nullptr;
    // O_NONBLOCK: a pipe without a peer answers at once; it is refused below.
    const int fd = open(path.c_str(), (write ? O_RDWR | O_CREAT : O_RDONLY) | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) return nullptr;
    struct stat st;
    const int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        // Set after close, which may change errno itself, so the caller sees EINVAL for something
        // that is not a regular file.
        errno = EINVAL;
        return nullptr;
    }
    // The file is cut here and not by O_TRUNC at the open, so nothing is truncated before it is
    // known to be regular. O_NONBLOCK was wanted for the open alone.
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || (write && ftruncate(fd, 0) != 0)) {
        close(fd);
        return nullptr;
    }
    // With fdopen, "w+b" does not truncate; the mode only has to agree with the O_RDWR above. From
    // here on fclose closes the descriptor, which is why close is needed only when fdopen fails.
    std::FILE* stream = fdopen(fd, write ? "w+b" : "rb");
    if (stream == nullptr) close(fd);
    return stream;
}

OS_ReadStream::~OS_ReadStream() { Close(); }

bool OS_ReadStream::Open(const std::string& path) {
    // The previous stream is closed first, so after a failed Open the object is closed and does
    // not go on reading the old file.
    Close();
    m_stream = OS_OpenRegularStream(path, false);
    return m_stream != nullptr;
}

size_t OS_ReadStream::Read(void* dst, size_t n) {
    // A closed stream, the end of the file and a read error can all give 0; a count below n may
    // also mean either of the last two.
    return m_stream != nullptr && n > 0 ? std::fread(dst, 1, n, m_stream) : 0;
}

int OS_ReadStream::Seek(int64_t offset, int whence) {
    return m_stream != nullptr && fseeko(m_stream, off_t(offset), whence) == 0 ? 0 : -1;
}

int64_t OS_ReadStream::Tell() { return m_stream != nullptr ? int64_t(ftello(m_stream)) : -1; }

void OS_ReadStream::Close() {
    if (m_stream != nullptr) std::fclose(m_stream);
    m_stream = nullptr;
}

namespace {
// The descriptor of a name that stands for the process's own stream, -1 for others.
int OwnStream(const std::string& path) {
    if (path == "/dev/stdout") return STDOUT_FILENO;
    if (path == "/dev/stderr") return STDERR_FILENO;
    return -1;
}

// write may take only part of the bytes, so it repeats from where it stopped, and also after an
// interrupting signal. A result of 0 counts as failure, or the loop might not end.
bool WriteAll(int fd, const char* text, size_t n) {
    while (n > 0) {
        const ssize_t w = write(fd, text, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        text += w;
        n -= size_t(w);
    }
    return true;
}
}  // namespace

bool OS_IsLogTarget(const std::string& path) {
    if (path.empty()) return false;
    if (OwnStream(path) >= 0) return true;
    struct stat st;
    // A file that does not exist yet is accepted because OS_AppendToLog creates it. ENOENT also
    // covers a missing parent folder, so true does not promise that the append will work.
    if (stat(path.c_str(), &st) != 0) return errno == ENOENT;
    return S_ISREG(st.st_mode);
}

bool OS_AppendToLog(const std::string& path, const char* text) {
    if (path.empty() || text == nullptr) return false;
    const size_t n = std::strlen(text);
    // The process's own streams are written through their existing descriptors, which must stay
    // open, and skip the regular-file test: they may be a terminal or a pipe.
    if (const int own = OwnStream(path); own >= 0) return WriteAll(own, text, n);
    // O_APPEND puts each write at the current end of the file, even when another process appends
    // too. O_NONBLOCK keeps a pipe without a reader from blocking the open, and O_NOCTTY keeps a
    // terminal from becoming the controlling one before it is refused.
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
    if (fd < 0) return false;
    struct stat st;
    const bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && WriteAll(fd, text, n);
    close(fd);
    return ok;
}

void OS_IgnoreFileSizeSignal() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    // By default SIGXFSZ ends a process that writes past its file-size limit. Ignored, the write
    // fails with EFBIG instead, and the write loops here report false.
    sigaction(SIGXFSZ, &ignore, nullptr);
}

OS_File::~OS_File() { Close(); }

// Each refusal has its own result, and m_fd is set only for kOk, so after any other result the
// object is closed. The limit is inclusive: with maxSize 100 a file of 100 bytes opens and one of
// 101 is kTooLarge.
OS_File::Result OS_File::OpenRead(const std::string& path, uint64_t maxSize) {
    Close();
    if (path.empty()) return kMissing;
    // O_NONBLOCK keeps a FIFO from blocking the open; it is refused below.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? kMissing : kError;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        close(fd);
        return kError;
    }
    if (!S_ISREG(st.st_mode)) {
        close(fd);
        return kNotRegular;
    }
    if (static_cast<uint64_t>(st.st_size) > maxSize) {
        close(fd);
        return kTooLarge;
    }
    int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    m_fd = fd;
    m_size = static_cast<uint64_t>(st.st_size);
    return kOk;
}

// All or nothing: reaching the end of the file before n bytes is a failure, though dst may be
// partly filled by then. Requests are cut to 1 GiB because one read call cannot transfer an
// arbitrary amount.
bool OS_File::ReadAll(void* dst, size_t n) {
    if (m_fd < 0) return false;
    char* p = static_cast<char*>(dst);
    while (n > 0) {
        ssize_t r = read(m_fd, p, std::min<size_t>(n, 1u << 30));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= static_cast<size_t>(r);
    }
    return true;
}

// Writes into the file itself, so a failure halfway leaves it incomplete; OpenReplace keeps the
// old contents until Commit. O_NOFOLLOW refuses a link as the last name, unlike OpenRead.
bool OS_File::OpenWrite(const std::string& path) {
    Close();
    if (path.empty()) return false;
    // Nothing is cut before the entry is known to be a regular file.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
    if (fd < 0) return false;
    struct stat st;
    const int flags = fcntl(fd, F_GETFL);
    // The order of these tests matters: ftruncate comes last, reached only when all the others
    // have passed.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ||
        ftruncate(fd, 0) != 0) {
        close(fd);
        return false;
    }
    m_fd = fd;
    m_size = 0;
    return true;
}

bool OS_File::WriteAll(const void* src, size_t n) {
    if (m_fd < 0) return false;
    const char* p = static_cast<const char*>(src);
    while (n > 0) {
        ssize_t w = write(m_fd, p, std::min<size_t>(n, 1u << 30));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
        // Counted after each piece, so m_size tells what was really written even when a later
        // piece fails.
        m_size += static_cast<uint64_t>(w);
    }
    return true;
}

bool OS_File::Close() {
    // A file from OpenReplace that was neither committed nor handed to a batch is thrown away
    // here, so the destructor cleans up after an abandoned save and the target keeps its old
    // contents.
    if (!m_temporary.empty()) {
        Discard();
        return true;
    }
    if (m_fd < 0) return true;
    int r = close(m_fd);
    // The descriptor is given up even when close reports an error: on Linux it is already
    // released, and a second close could hit a descriptor opened elsewhere meanwhile.
    m_fd = -1;
    return r == 0;
}

namespace {

// The writer's process of a temporary file's name, ".<name>.<pid>.<n>.<clock>.tmp"
// (see OS_File::OpenReplace); 0 for any other name.
long TemporaryWriter(const char* name) {
    // Read from the back, since the target's name may itself contain dots and digits. In
    // ".a.dat.1234.7.ff.tmp" the suffix goes first, then the loop passes "ff" and "7", and "1234"
    // remains as the pid.
    const size_t length = std::strlen(name);
    if (name[0] != '.' || length < 4 || std::strcmp(name + length - 4, ".tmp") != 0) return 0;
    // Back over the clock (hexadecimal) and the counter (decimal) to the pid.
    size_t end = length - 4;
    for (const bool hex : {true, false}) {
        size_t start = end;
        while (start > 0 && (hex ? std::isxdigit(static_cast<unsigned char>(name[start - 1])) != 0
                                 : std::isdigit(static_cast<unsigned char>(name[start - 1])) != 0))
            --start;
        // Each field needs at least one digit and a "." before it; end then moves onto that dot,
        // where the next field to the left stops.
        if (start == end || start == 0 || name[start - 1] != '.') return 0;
        end = start - 1;
    }
    size_t start = end;
    while (start > 0 && std::isdigit(static_cast<unsigned char>(name[start - 1])) != 0) --start;
    // The pid follows a "." that ends the target's name (which is not empty).
    if (start == end || start < 3 || name[start - 1] != '.' || end - start > 10) return 0;
    const long pid = std::strtol(std::string(name + start, end - start).c_str(), nullptr, 10);
    // Ten digits can still exceed INT_MAX, as 9999999999 does. Such a value would turn into
    // another number when cast to pid_t, so it counts as no temporary file.
    return pid > 0 && pid <= INT_MAX ? pid : 0;
}

}  // namespace

void OS_TemporarySweeps::Sweep(const std::string& folder) {
    // The folder is noted before it is opened, so it is scanned once until Forget, even if opening
    // it fails.
    if (!m_swept.insert(folder).second) return;
    // Temporary files of earlier writes whose process has died (a crash or
    // a kill in the middle of a save). Those of a live process, this one
    // included, may be writes in progress and stay; so does any name that
    // does not parse.
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return;
    ++m_scans;
    std::vector<std::string> dead;
    while (const dirent* entry = readdir(dir)) {
        ++m_entriesRead;
        const long pid = TemporaryWriter(entry->d_name);
        if (pid == 0 || pid == static_cast<long>(getpid())) continue;
        // Signal 0 sends nothing and only asks whether the process exists. ESRCH alone proves it
        // gone; EPERM means it runs under another user, and its file stays. The path is a plain
        // joining, so folder must be empty or end in "/".
        if (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) dead.push_back(folder + entry->d_name);
    }
    closedir(dir);
    for (const std::string& name : dead) unlink(name.c_str());
}

void OS_TemporarySweeps::Forget() { m_swept.clear(); }

namespace {

// The folder of a path (up to its last "/", "" for none) and its last name.
std::pair<std::string, std::string> SplitPath(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {std::string(), path};
    // The "/" stays with the folder, so the two parts joined give the path again: "saves/a.dat"
    // becomes "saves/" and "a.dat".
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// Runs a change of entries of one folder, the folder's index following it:
// `change` answers the names made (true) or removed (false).
template <typename Change>
bool Tracked(OS_FolderNames* names, const std::string& folder, Change change) {
    // Begin has to run before the change, which alters the folder's stamp and would make a current
    // listing look outdated. Without an index, or when the folder is not in it, only the change
    // itself runs.
    const bool indexed = names != nullptr && names->Begin(folder);
    std::vector<std::pair<std::string, bool>> entries;
    const bool done = change(entries);
    if (indexed) {
        for (const auto& [name, exists] : entries) names->Changed(folder, name, exists);
        names->End(folder);
    }
    return done;
}

// Removes a new file that will not be renamed.
void RemoveTemporary(OS_FolderNames* names, const std::string& path) {
    const std::pair<std::string, std::string> split = SplitPath(path);
    const std::string& folder = split.first;
    const std::string& name = split.second;
    Tracked(names, folder, [&](std::vector<std::pair<std::string, bool>>& entries) {
        if (unlink(path.c_str()) != 0) return false;
        entries.emplace_back(name, false);
        return true;
    });
}

// Renames a flushed new file over its target.
bool RenameOver(OS_FolderNames* names, const std::string& temporary, const std::string& target) {
    const std::pair<std::string, std::string> to = SplitPath(target), from = SplitPath(temporary);
    const std::string& folder = to.first;
    const std::string& name = to.second;
    const std::string& temporaryName = from.second;
    // Across two folders the index is not updated by hand; the changed stamps make it read them
    // again at the next look-up.
    if (from.first != folder) return rename(temporary.c_str(), target.c_str()) == 0;
    return Tracked(names, folder, [&](std::vector<std::pair<std::string, bool>>& entries) {
        // rename replaces the target in one step, so others see either the old file or the whole
        // new one. The entries are recorded only after it succeeded.
        if (rename(temporary.c_str(), target.c_str()) != 0) return false;
        entries.emplace_back(temporaryName, false);
        entries.emplace_back(name, true);
        return true;
    });
}

// Flushes a folder's entries to the disk.
void SyncFolder(const std::string& folder) {
    // Nothing is reported on failure: the renames are already done and cannot be taken back here.
    const int dir = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
}

}  // namespace

bool OS_File::OpenReplace(const std::string& path, OS_TemporarySweeps* sweeps, OS_FolderNames* names) {
    // Close must come before m_names is replaced, since discarding an earlier temporary file
    // updates the index it was created with.
    Close();
    m_names = names;
    if (path.empty() || path.back() == '/') return false;
    struct stat st;
    if (lstat(path.c_str(), &st) == 0) {
        // A link is refused as well as a folder or a device: the rename in Commit would replace
        // the link itself, not the file it points to.
        if (!S_ISREG(st.st_mode)) return false;
    } else if (errno != ENOENT) {
        return false;
    }
    const size_t slash = path.rfind('/');
    // The new file is made in the target's own folder, because rename does not work across file
    // systems.
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (sweeps != nullptr) sweeps->Sweep(folder);
    // A name of its own for every attempt: the process, a counter and the
    // clock, so two runners saving into one folder never share one.
    static std::atomic<unsigned> s_counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        char suffix[80];
        // TemporaryWriter parses this form, so the two must change together. For "saves/a.dat",
        // process 1234, counter 7 and 255 ns the file is "saves/.a.dat.1234.7.ff.tmp".
        std::snprintf(suffix, sizeof suffix, ".%ld.%u.%lx.tmp", static_cast<long>(getpid()),
                      s_counter.fetch_add(1, std::memory_order_relaxed), static_cast<unsigned long>(now.tv_nsec));
        // Folder names have a length limit: a long base name is cut.
        const std::string entry = "." + base.substr(0, 160) + suffix;
        const std::string name = folder + entry;
        int fd = -1;
        Tracked(names, folder, [&](std::vector<std::pair<std::string, bool>>& entries) {
            // O_EXCL fails if anything of that name exists, even a link, so an entry that is
            // already there is not opened or overwritten.
            fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
            if (fd >= 0) entries.emplace_back(entry, true);
            return fd >= 0;
        });
        if (fd < 0) {
            // Only a name already taken is worth another attempt; a missing folder or a full disk
            // would fail the same way again.
            if (errno == EEXIST) continue;
            return false;
        }
        m_fd = fd;
        m_size = 0;
        m_target = path;
        m_temporary = name;
        return true;
    }
    return false;
}

// May be called in any state: Commit arrives here with the descriptor already closed, and a file
// without a temporary is just closed.
void OS_File::Discard() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
    if (!m_temporary.empty()) RemoveTemporary(m_names, m_temporary);
    m_temporary.clear();
    m_target.clear();
}

bool OS_File::Commit() {
    if (m_fd < 0 || m_temporary.empty()) return false;
    int r;
    // The bytes must be on the disk before the rename. Otherwise a crash could leave the target's
    // name pointing to an empty or partial file, with the old contents gone.
    do r = fsync(m_fd);
    while (r != 0 && errno == EINTR);
    // close can still report a write error, on network file systems for example, so its result
    // also decides whether the target is replaced.
    const int closed = close(m_fd);
    m_fd = -1;
    if (r != 0 || closed != 0 || !RenameOver(m_names, m_temporary, m_target)) {
        Discard();
        return false;
    }
    // The rename itself reaches the disk with the folder's entries.
    SyncFolder(SplitPath(m_target).first);
    m_temporary.clear();
    m_target.clear();
    return true;
}

OS_ReplaceBatch::~OS_ReplaceBatch() { Discard(); }

void OS_ReplaceBatch::Discard() {
    for (const SPending& p : m_pending) RemoveTemporary(m_names, p.temporary);
    m_pending.clear();
}

// Takes over a finished file from OpenReplace: its names move into the batch and are cleared in
// the file, whose Close then no longer removes it. The sync is left to the batch's Commit, and
// closing at once keeps a large batch from using up descriptors.
bool OS_ReplaceBatch::Add(OS_File& file) {
    if (file.m_fd < 0 || file.m_temporary.empty()) return false;
    const int closed = close(file.m_fd);
    file.m_fd = -1;
    if (closed != 0) {
        file.Discard();
        return false;
    }
    m_pending.push_back({file.m_temporary, file.m_target});
    file.m_temporary.clear();
    file.m_target.clear();
    return true;
}

bool OS_ReplaceBatch::Commit(size_t* renamed) {
    if (renamed != nullptr) *renamed = 0;
    if (m_pending.empty()) return true;
    // One sync of each file system holding new files puts their bytes on the
    // disk before any rename.
    std::vector<std::string> folders;
    for (const SPending& p : m_pending) folders.push_back(SplitPath(p.temporary).first);
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    // Syncs are counted by device, not by folder: three folders on one file system need a single
    // syncfs.
    std::vector<dev_t> synced;
    for (const std::string& folder : folders) {
        const int dir = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat st;
        bool ok = dir >= 0 && fstat(dir, &st) == 0;
        if (ok && std::find(synced.begin(), synced.end(), st.st_dev) == synced.end()) {
            ok = syncfs(dir) == 0;
            synced.push_back(st.st_dev);
        }
        if (dir >= 0) close(dir);
        if (!ok) {
            // No rename has happened yet, so every target still has its old contents and all the
            // new files can be dropped.
            Discard();
            return false;
        }
    }
    // From here on the batch is not all or nothing: a failed rename removes its own new file and
    // the others go on. With three files of which the second fails, *renamed is 2 and the result
    // false.
    bool all = true;
    folders.clear();
    for (const SPending& p : m_pending) {
        if (!RenameOver(m_names, p.temporary, p.target)) {
            RemoveTemporary(m_names, p.temporary);
            all = false;
            continue;
        }
        if (renamed != nullptr) ++*renamed;
        const std::string folder = SplitPath(p.target).first;
        // Skips neighbouring repeats only; the sort and unique below remove the rest, so each
        // folder is synced once, after all the renames.
        if (folders.empty() || folders.back() != folder) folders.push_back(folder);
    }
    m_pending.clear();
    std::sort(folders.begin(), folders.end());
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    for (const std::string& folder : folders) SyncFolder(folder);
    return all;
}
