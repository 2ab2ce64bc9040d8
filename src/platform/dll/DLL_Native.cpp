// Shared libraries through the dynamic loader, calls through libffi.
#include "platform/dll/DLL_Native.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <ffi.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

namespace {

// Why no library may load now; "" when they may.
std::string& LoadRefusal() {
    // A function-local static is built at first use, so the reason can be read or set even while
    // other static objects are still being initialised. Native_SetLoadRefusal assigns through the
    // returned reference.
    static std::string reason;
    return reason;
}

// The current folder, to be set back after a library's start-up code ran.
std::string CurrentFolder() {
    // An empty result means getcwd failed; Native_Open then skips the step back, because it has no
    // folder to return to.
    std::vector<char> buffer(PATH_MAX + 1);
    return getcwd(buffer.data(), buffer.size()) != nullptr ? std::string(buffer.data()) : std::string();
}

// ---- A file as the system knows it once opened.

std::string FdPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

int64_t MountOfFd(int fd) {
    // The kernel lists a descriptor's mount in its fdinfo text. The space in the scan pattern
    // matches a tab as well, so "mnt_id:", a tab and "29" give 29. The answer stays -1 when the
    // list cannot be opened or has no such line.
    FILE* info = std::fopen(("/proc/self/fdinfo/" + std::to_string(fd)).c_str(), "re");
    if (info == nullptr) return -1;
    int64_t mount = -1;
    char line[256];
    while (std::fgets(line, sizeof line, info) != nullptr) {
        long long id = 0;
        if (std::sscanf(line, "mnt_id: %lld", &id) == 1) {
            mount = id;
            break;
        }
    }
    std::fclose(info);
    return mount;
}

// False when the descriptor is not a regular file.
bool DescribeFd(int fd, SNativeFile* file) {
    struct stat st {};
    // Asking the descriptor rather than a path ties the answers to the file that was opened, even
    // if its name is given to another file meanwhile.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    file->device = uint64_t(st.st_dev);
    file->inode = uint64_t(st.st_ino);
    file->links = uint64_t(st.st_nlink);
    file->owner = uint32_t(st.st_uid);
    // The mask drops the file type bits and keeps the permissions with the set-id and sticky bits,
    // so 0100755 becomes 0755.
    file->mode = uint32_t(st.st_mode & 07777);
    file->mount = MountOfFd(fd);
    std::vector<char> buffer(PATH_MAX + 1);
    // readlink writes no ending NUL, so the text is built from the length it returns. A result
    // that does not begin with "/" leaves the path empty, which CLoadPlan::Plan refuses.
    const ssize_t n = readlink(FdPath(fd).c_str(), buffer.data(), buffer.size() - 1);
    file->path = n > 0 && buffer[0] == '/' ? std::string(buffer.data(), size_t(n)) : std::string();
    return true;
}

// ---- What a library file asks of the loader, read from the file as the
// loader maps it: the names it needs, its own name and its search path.

#if defined(__x86_64__)
constexpr uint16_t kElfMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr uint16_t kElfMachine = EM_AARCH64;
#else
#error "the machine's ELF code is unknown"
#endif

// Reads headers from file offsets, but the dynamic section and its texts by mapped address, so
// that it sees the bytes the loader will see. Read must fill m_size before ReadAt can check a
// range, and m_loads before ReadMapped can translate an address. Nothing resets m_loads or
// m_loadEnd, so one reader serves one Read.
class CElfReader {
public:
    explicit CElfReader(int fd) : m_fd(fd) {}

    // "" when read, else what is wrong with the file.
    std::string Read(SNativeNeeds* out) {
        struct stat st {};
        if (fstat(m_fd, &st) != 0) return "it cannot be read";
        m_size = uint64_t(st.st_size);
        Elf64_Ehdr header;
        if (!ReadAt(0, &header, sizeof header)) return "too short for a library";
        if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) return "not a library (no ELF header)";
        if (header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB ||
            header.e_machine != kElfMachine)
            return "a library for another machine";
        if (header.e_type != ET_DYN) return "not a shared library";
        // The entry size must equal the struct, since the table is read below as one array.
        // PN_XNUM marks a file whose real header count is stored elsewhere, so that count cannot
        // be used here.
        if (header.e_phentsize != sizeof(Elf64_Phdr) || header.e_phnum == 0 || header.e_phnum >= PN_XNUM)
            return "its program headers are damaged";
        std::vector<Elf64_Phdr> headers(header.e_phnum);
        if (!ReadAt(header.e_phoff, headers.data(), headers.size() * sizeof(Elf64_Phdr)))
            return "its program headers are damaged";
        const Elf64_Phdr* dynamic = nullptr;
        const uint64_t page = uint64_t(sysconf(_SC_PAGESIZE));
        for (const Elf64_Phdr& h : headers) {
            if (h.p_type == PT_DYNAMIC) {
                if (dynamic != nullptr) return "it has two dynamic sections";
                // Points into `headers`, which must not be resized while `dynamic` is in use.
                dynamic = &h;
            }
            if (h.p_type != PT_LOAD) continue;
            // The file range is tested by subtraction because a sum could wrap: in a file of 150
            // bytes, offset 100 leaves 50, so 60 file bytes are refused. Limiting address and size
            // to a quarter of the range keeps their sum, and the rounding below, from overflowing.
            if (h.p_filesz > h.p_memsz || h.p_offset > m_size || h.p_filesz > m_size - h.p_offset ||
                h.p_vaddr > UINT64_MAX / 4 || h.p_memsz > UINT64_MAX / 4)
                return "a segment is damaged";
            // Segments as the loader maps them: in address order, whole
            // pages, none over another.
            const uint64_t from = h.p_vaddr & ~(page - 1);
            // With 4096-byte pages, address 0x1e50 and size 0x300 end at 0x2150, so the segment
            // takes the pages from 0x1000 up to 0x3000. A next segment at 0x2f00 would start on
            // page 0x2000 and be refused, though its own bytes do not collide.
            const uint64_t to = (h.p_vaddr + h.p_memsz + page - 1) & ~(page - 1);
            if (!m_loads.empty() && from < m_loadEnd) return "its segments overlap";
            m_loadEnd = to;
            m_loads.push_back(h);
        }
        if (dynamic == nullptr) return "it has no dynamic section";

        uint64_t strtab = 0, strsz = 0;
        bool haveStrtab = false;
        std::vector<uint64_t> needed;
        // These are offsets into the string table, with -1 for an absent entry; 0 is a valid
        // offset and cannot serve as the mark.
        int64_t soname = -1, runpath = -1, rpath = -1;
        for (uint64_t i = 0;; ++i) {
            // The section ends at a DT_NULL entry, not at a stored count, so a limit is needed to
            // stop on a file that never has one.
            if (i >= 65536) return "its dynamic section has no end";
            Elf64_Dyn entry;
            if (!ReadMapped(dynamic->p_vaddr + i * sizeof entry, &entry, sizeof entry))
                return "its dynamic section lies outside its segments";
            if (entry.d_tag == DT_NULL) break;
            switch (entry.d_tag) {
                // Names are kept as offsets until the loop is over, because the string table's
                // address and size may come after the entries that use them.
                case DT_NEEDED: needed.push_back(entry.d_un.d_val); break;
                case DT_SONAME: soname = int64_t(entry.d_un.d_val); break;
                case DT_RUNPATH: runpath = int64_t(entry.d_un.d_val); break;
                case DT_RPATH: rpath = int64_t(entry.d_un.d_val); break;
                case DT_STRTAB:
                    strtab = entry.d_un.d_ptr;
                    haveStrtab = true;
                    break;
                case DT_STRSZ: strsz = entry.d_un.d_val; break;
                case DT_FILTER:
                case DT_AUXILIARY: out->filter = true; break;
                default: break;
            }
        }
        // A missing string table matters only when some entry has a text to look up; a library
        // that names nothing is still accepted.
        if (!haveStrtab) {
            if (needed.empty() && soname < 0 && runpath < 0 && rpath < 0) return std::string();
            return "it has no string table";
        }
        // Limits a text to what is left of the table: with a size of 100, offset 90 leaves 10
        // bytes, and the closing NUL must be among them. The second test keeps the address sum
        // from wrapping.
        auto text = [&](uint64_t offset, std::string* value) {
            if (offset >= strsz || strtab > UINT64_MAX - offset) return false;
            return ReadText(strtab + offset, strsz - offset, value);
        };
        for (uint64_t offset : needed) {
            std::string name;
            if (!text(offset, &name)) return "a needed library's name is damaged";
            out->needed.push_back(name);
        }
        if (soname >= 0 && !text(uint64_t(soname), &out->soname)) return "its own name is damaged";
        // RUNPATH wins when both are present, as it does in the loader; the two lists are not
        // joined.
        const int64_t search = runpath >= 0 ? runpath : rpath;
        std::string path;
        if (search >= 0 && !text(uint64_t(search), &path)) return "its search path is damaged";
        size_t from = 0;
        // Empty entries are kept as written: "/a::/b" gives "/a", "" and "/b", and an empty text
        // gives one empty entry. SearchFolder passes over them later.
        while (search >= 0 && from <= path.size()) {
            size_t end = path.find(':', from);
            if (end == std::string::npos) end = path.size();
            out->searchPath.push_back(path.substr(from, end - from));
            from = end + 1;
        }
        return std::string();
    }

private:
    bool ReadAt(uint64_t offset, void* into, size_t n) {
        // The order of the tests matters: once offset is known to be within m_size, the
        // subtraction cannot go below zero.
        if (offset > m_size || n > m_size - offset) return false;
        // pread leaves the descriptor's file position alone, and a short read counts as failure,
        // so callers do not use a partly filled buffer.
        return pread(m_fd, into, n, off_t(offset)) == ssize_t(n);
    }
    // Bytes at an address of the mapped library: from the file where a
    // segment maps it, zeros in a segment's part past its file bytes.
    bool ReadMapped(uint64_t address, void* into, size_t n) {
        for (const Elf64_Phdr& h : m_loads) {
            // The whole range must fit in one segment; a read that crosses into the next one fails
            // even if the two touch. The first test guards the subtractions after it.
            if (address < h.p_vaddr || address - h.p_vaddr > h.p_memsz || n > h.p_memsz - (address - h.p_vaddr))
                continue;
            const uint64_t at = address - h.p_vaddr;
            if (at >= h.p_filesz) {
                // Memory past the file bytes starts as zeros in the loaded library. A dynamic
                // section that runs into it therefore reads as DT_NULL and ends there.
                std::memset(into, 0, n);
                return true;
            }
            if (n > h.p_filesz - at) return false;  // straddles the file's end in the segment
            return ReadAt(h.p_offset + at, into, n);
        }
        return false;
    }
    // A NUL-ended text at an address, at most `most` bytes.
    bool ReadText(uint64_t address, uint64_t most, std::string* value) {
        value->clear();
        char chunk[256];
        while (most > 0) {
            // A full chunk may run past the segment's file bytes, where ReadMapped fails, so the
            // size is halved until a read succeeds. With 40 file bytes left and plenty more
            // allowed, 256 shrinks to 32, and the next round takes the remaining 8.
            const size_t n = size_t(std::min<uint64_t>(most, sizeof chunk));
            size_t got = n;
            while (got > 0 && !ReadMapped(address, chunk, got)) got /= 2;
            // Not even one byte can be read at this address, so the text leaves the mapped
            // segments before its NUL.
            if (got == 0) return false;
            const char* end = static_cast<const char*>(std::memchr(chunk, '\0', got));
            if (end != nullptr) {
                value->append(chunk, size_t(end - chunk));
                return true;
            }
            value->append(chunk, got);
            // Tested after a chunk without a NUL, this stops a damaged table from growing the text
            // without limit.
            if (value->size() > PATH_MAX) return false;
            address += got;
            most -= got;
        }
        return false;
    }

    // Borrowed: the reader does not close it.
    int m_fd;
    uint64_t m_size = 0;
    std::vector<Elf64_Phdr> m_loads;
    uint64_t m_loadEnd = 0;
};

// ---- Loading a library with what it needs, each file checked first.

std::string FolderOf(const std::string& path) {
    // "/usr/lib/x.so" gives "/usr/lib" and "/x.so" gives "/", so a full path never yields an empty
    // folder.
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The folder a search-path entry names, "" when it names none that can be
// told ("$ORIGIN" is the library's own folder; other tokens and relative
// entries are passed over).
std::string SearchFolder(std::string entry, const std::string& origin) {
    for (const char* token : {"${ORIGIN}", "$ORIGIN"}) {
        // The search goes on behind the inserted text, so a folder whose own name contains the
        // token is not expanded again and the loop ends. With origin "/opt/app", "$ORIGIN/../lib"
        // becomes "/opt/app/../lib".
        for (size_t at = entry.find(token); at != std::string::npos; at = entry.find(token, at + origin.size())) {
            entry.replace(at, std::strlen(token), origin);
        }
    }
    if (entry.empty() || entry[0] != '/' || entry.find('$') != std::string::npos) return std::string();
    return entry;
}

// The system's library folders, each at its real place.
const std::vector<std::string>& SystemLibraryFolders() {
    // Built once, at the first call, and unchanged for the life of the process. The order is also
    // the order in which Plan searches the folders.
    static const std::vector<std::string> folders = [] {
        std::vector<std::string> out;
        auto add = [&out](const std::string& folder) {
            // InFolder compares plain text against paths whose links are resolved, so the folders
            // must be resolved too. Folders that do not exist are left out, and where /lib is a
            // link to /usr/lib the two become one entry.
            char* real = realpath(folder.c_str(), nullptr);
            if (real == nullptr) return;
            if (std::find(out.begin(), out.end(), std::string(real)) == out.end()) out.emplace_back(real);
            std::free(real);
        };
        Dl_info info{};
        // printf lies in the C library, so the file that holds it shows which folder this system
        // really uses.
        if (dladdr(reinterpret_cast<void*>(&std::printf), &info) != 0 && info.dli_fname != nullptr &&
            info.dli_fname[0] == '/') {
            const std::string own = FolderOf(info.dli_fname);
            add(own);
            // Adds the twin in either direction: "/usr/lib64" gives "/lib64", and "/lib/x" gives
            // "/usr/lib/x".
            add(own.rfind("/usr/", 0) == 0 ? own.substr(4) : "/usr" + own);
        }
        for (const char* folder : {"/lib64", "/usr/lib64", "/lib", "/usr/lib"}) add(folder);
        return out;
    }();
    return folders;
}

bool InFolder(const std::string& path, const std::string& folder) {
    // The slash after the folder's name is required, so "/usr/lib64/x.so" does not count as lying
    // in "/usr/lib". Files in deeper subfolders do count.
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// Why a file found in the system's library folders may not be loaded.
std::string SystemFileRefusal(const SNativeFile& file) {
    bool inside = false;
    // file.path is the resolved path, so a link in a system folder that points elsewhere is judged
    // by where it leads.
    for (const std::string& folder : SystemLibraryFolders()) inside = inside || InFolder(file.path, folder);
    if (!inside) return "it leads out of the system's library folders";
    // Mode 0755 passes, while 0775 is refused for its group write bit.
    if (file.owner != 0 || (file.mode & (S_IWGRP | S_IWOTH)) != 0)
        return "it is a system library that others than the superuser can change";
    return std::string();
}

// True when the process already holds a library by that name: the loader
// then takes it without a search.
bool HeldByProcess(const std::string& name) {
    // RTLD_NOLOAD loads nothing, but a hit still adds a reference, which the dlclose below gives
    // back.
    void* held = dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (held == nullptr) return false;
    dlclose(held);
    return true;
}

// Walks a library and its dependencies depth first and lists them in loading order without loading
// anything itself. One plan serves one top library. The check is held by reference and must
// outlive the plan.
class CLoadPlan {
public:
    explicit CLoadPlan(const NativeFileCheck& check) : m_check(check) {}
    ~CLoadPlan() {
        for (int fd : m_fds) close(fd);
    }

    // Checks the file at `path` and what it needs; the paths to load, those
    // needed first, go to m_order. "" when every part may load.
    std::string Plan(const std::string& path, int depth, std::string* soname, bool system) {
        // Depth 0 is the library asked for, so dependencies may go 16 levels down. The second
        // limit counts opened files, including one reached again under another name.
        if (depth > 16 || m_fds.size() > 256) return "it needs libraries too deeply";
        // O_NONBLOCK keeps open from waiting on a pipe that has no writer, and O_NOCTTY keeps a
        // terminal from becoming the controlling one. DescribeFd then turns both away as not
        // regular files.
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0) return "it cannot be opened";
        m_fds.push_back(fd);
        SNativeFile file;
        if (!DescribeFd(fd, &file)) return "it is not a regular file";
        if (file.path.empty()) return "its place is unknown";
        // System files are held to the ownership rule and do not go through the caller's check. An
        // empty check function accepts the file.
        const std::string refusal = system ? SystemFileRefusal(file) : m_check ? m_check(file) : std::string();
        if (!refusal.empty()) return refusal;
        SNativeNeeds needs;
        const std::string damage = CElfReader(fd).Read(&needs);
        if (!damage.empty()) {
            // Set at whatever depth the damage is found, so a damaged dependency also makes
            // Native_OpenChecked report NATIVE_OPEN_BAD_FILE.
            m_bad = true;
            return damage;
        }
        // Handed out before the test for files already seen, because the caller compares the name
        // even when the file was reached before.
        if (soname != nullptr) *soname = needs.soname;
        // Marked before its dependencies are visited, so libraries that need each other do not
        // recurse without end. Device and inode recognise one file under several names.
        if (!m_seen.insert({file.device, file.inode}).second) return std::string();
        if (needs.filter) return "it is a filter library (it stands for others)";
        const std::string origin = FolderOf(file.path);
        for (const std::string& name : needs.needed) {
            // The loader opens a name with a slash directly as a path, without matching it against
            // the libraries already held.
            if (name.empty() || name.find('/') != std::string::npos) return "it needs \"" + name + "\" by a path";
            // The first file planned for a name serves every later library that needs it, even one
            // whose own search path leads elsewhere.
            if (m_planned.count(name) != 0 || HeldByProcess(name)) continue;
            std::vector<std::string> folders;
            // A system library's dependencies are looked for in the system folders alone; its
            // search path and its own folder are not consulted.
            if (!system) {
                for (const std::string& entry : needs.searchPath) {
                    const std::string folder = SearchFolder(entry, origin);
                    if (!folder.empty()) folders.push_back(folder);
                }
                folders.push_back(origin);
            }
            // Folders from this index on are the system's, and a file found there is judged by the
            // system rule instead of the caller's check.
            const size_t own = folders.size();
            for (const std::string& folder : SystemLibraryFolders()) folders.push_back(folder);
            std::string found;
            bool foundInSystem = false;
            for (size_t i = 0; i < folders.size() && found.empty(); ++i) {
                const std::string candidate = folders[i] + (folders[i].back() == '/' ? "" : "/") + name;
                // The first existing file settles the search. If it is then refused, the whole
                // plan fails; later folders are not tried.
                if (access(candidate.c_str(), F_OK) == 0) {
                    found = candidate;
                    foundInSystem = i >= own;
                }
            }
            if (found.empty()) return "it needs \"" + name + "\", which is nowhere to be had";
            std::string calls;
            const std::string why = Plan(found, depth + 1, &calls, foundInSystem);
            const std::string shown = Native_RealPath(found);
            if (!why.empty()) return "its dependency " + shown + ": " + why;
            // The loader recognises a held library by its SONAME. Under a different one it would
            // not match the name needed and would start its own search.
            if (calls != name)
                return "its dependency " + shown + " names itself \"" + calls + "\", not \"" + name + "\"";
            m_planned.insert(name);
        }
        // Added after everything it needs: if app needs a and b, and a needs b, the order is b, a,
        // app. The library asked for is therefore always last.
        m_order.push_back(file.path);
        return std::string();
    }

    std::vector<std::string> m_order;
    bool m_bad = false;

private:
    const NativeFileCheck& m_check;
    std::vector<int> m_fds;  // open until the loading is done
    // Device and inode pairs. The open descriptors keep these inodes in use, so a number cannot
    // pass to a new file while the plan lives.
    std::set<std::pair<uint64_t, uint64_t>> m_seen;
    std::set<std::string> m_planned;
};

}  // namespace

// The result is cleared first because the reader appends to its lists. The descriptor stays open
// and remains the caller's.
std::string Native_ReadNeeds(int fd, SNativeNeeds* out) {
    *out = SNativeNeeds{};
    return CElfReader(fd).Read(out);
}

int64_t Native_MountOf(const std::string& path) {
    // O_PATH is enough to learn the mount and needs no read permission on the file itself.
    const int fd = open(path.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0) return -1;
    const int64_t mount = MountOfFd(fd);
    close(fd);
    return mount;
}

void* Native_OpenChecked(const char* path, const NativeFileCheck& check, std::string* error,
                         ENativeOpenFailure* failure) {
    auto fail = [&](const std::string& why, ENativeOpenFailure kind) -> void* {
        if (error) *error = why;
        if (failure) *failure = kind;
        return nullptr;
    };
    // Tested first, so that no file is even opened while a refusal is set.
    if (!LoadRefusal().empty()) return fail("no library is loaded: " + LoadRefusal(), NATIVE_OPEN_REFUSED);
    if (path == nullptr || path[0] != '/') return fail("not a full path", NATIVE_OPEN_REFUSED);
    CLoadPlan plan(check);
    // The top library has no name it was needed by, so no SONAME is asked for, and it is judged by
    // the caller's check rather than the system rule.
    const std::string why = plan.Plan(path, 0, nullptr, false);
    if (!why.empty()) return fail(why, plan.m_bad ? NATIVE_OPEN_BAD_FILE : NATIVE_OPEN_REFUSED);
    // What is needed first, each by the path that was checked; the library
    // then finds each by its own name without a search.
    std::vector<void*> needed;
    void* library = nullptr;
    std::string reason;
    for (size_t i = 0; i < plan.m_order.size(); ++i) {
        void* loaded = Native_Open(plan.m_order[i].c_str(), &reason);
        // Leaves `library` null and the loader's reason in `reason`; the handles gathered so far
        // are still released below.
        if (loaded == nullptr) break;
        // The last entry is the library itself, and its handle goes to the caller. The others are
        // kept only until the loop is over, so that they stay loaded for the libraries that need
        // them.
        if (i + 1 == plan.m_order.size())
            library = loaded;
        else
            needed.push_back(loaded);
    }
    // The library holds what it needs from now on.
    for (void* handle : needed) dlclose(handle);
    if (library == nullptr) return fail(reason, NATIVE_OPEN_BAD_FILE);
    return library;
}

void Native_SetLoadRefusal(const std::string& reason) { LoadRefusal() = reason; }

void* Native_Open(const char* path, std::string* error) {
    // Without a slash dlopen would search the system's places for the name.
    if (path == nullptr || std::strchr(path, '/') == nullptr) {
        if (error) *error = "not a path";
        return nullptr;
    }
    // Must be read before dlopen, which runs the library's start-up code.
    const std::string folder = CurrentFolder();
    // Clears any older error, so that the text read after a failure belongs to this dlopen.
    dlerror();
    // RTLD_NOW makes an unresolved function fail here rather than at a later call. RTLD_LOCAL
    // keeps the library's symbols from serving libraries loaded afterwards.
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr && error) {
        const char* reason = dlerror();
        *error = reason != nullptr ? reason : "the loader gave no reason";
    }
    if (!folder.empty() && chdir(folder.c_str()) != 0) {
        // The folder vanished while the library started: nothing to go back to.
    }
    return library;
}

void Native_Close(void* library) {
    if (library != nullptr) dlclose(library);
}

void* Native_Symbol(void* library, const char* name) {
    if (library == nullptr || name == nullptr) return nullptr;
    void* symbol = dlsym(library, name);
    if (symbol == nullptr) return nullptr;
    // The loader also searches the libraries this one depends on: only a
    // symbol that lies in the opened object itself counts as its export.
    struct link_map* opened = nullptr;
    if (dlinfo(library, RTLD_DI_LINKMAP, &opened) != 0 || opened == nullptr) return nullptr;
    Dl_info info;
    struct link_map* holder = nullptr;
    // Each loaded object has one link map, so comparing the two pointers tells whether the
    // symbol's holder is the opened library.
    if (dladdr1(symbol, &info, reinterpret_cast<void**>(&holder), RTLD_DL_LINKMAP) == 0 || holder != opened)
        return nullptr;
    return symbol;
}

std::string Native_RealPath(const std::string& path) {
    if (path.empty() || path[0] != '/') return std::string();
    // The longest part that exists is resolved by the system; the rest is
    // taken as it is written, "." and ".." parts dropped and stepped back.
    std::string existing = path;
    // Holds the parts cut from the end of `existing`, in their written order. If only "/a" exists,
    // "/a/b/../c" leaves "b/../c" here; applied to "/a" it gives "/a/b", then "/a", then "/a/c".
    std::string rest;
    for (;;) {
        char* real = realpath(existing.c_str(), nullptr);
        if (real != nullptr) {
            std::string out = real;
            std::free(real);
            size_t from = 0;
            while (from < rest.size()) {
                size_t end = rest.find('/', from);
                if (end == std::string::npos) end = rest.size();
                const std::string part = rest.substr(from, end - from);
                if (part == "..") {
                    const size_t slash = out.find_last_of('/');
                    // Stepping back from a folder directly under the root, or from the root
                    // itself, gives "/", so extra ".." parts cannot go above it.
                    out = slash == 0 || slash == std::string::npos ? "/" : out.substr(0, slash);
                } else if (!part.empty() && part != ".") {
                    out += (out.back() == '/' ? "" : "/") + part;
                }
                from = end + 1;
            }
            return out;
        }
        const size_t slash = existing.find_last_of('/');
        if (slash == std::string::npos) return std::string();
        rest = existing.substr(slash + 1) + (rest.empty() ? "" : "/" + rest);
        // Each round moves one part over to `rest`. Cutting at the first slash leaves "/" rather
        // than an empty text, so the root is tried as well.
        existing = slash == 0 ? "/" : existing.substr(0, slash);
        if (existing == "/" && rest.empty()) return "/";
    }
}

bool Native_Call(void* entry, int argc, const uint8_t* kinds, const double* reals, const char* const* texts,
                 uint8_t resultKind, double* realResult, const char** textResult) {
    // The count is checked before the fixed arrays below are filled; zero arguments are allowed.
    if (entry == nullptr || argc < 0 || argc > kNativeMaxArguments) return false;
    if (resultKind != NATIVE_REAL && resultKind != NATIVE_STRING) return false;
    ffi_type* types[kNativeMaxArguments];
    void* values[kNativeMaxArguments];
    for (int i = 0; i < argc; ++i) {
        if (kinds[i] == NATIVE_REAL) {
            types[i] = &ffi_type_double;
            values[i] = const_cast<double*>(&reals[i]);
        } else if (kinds[i] == NATIVE_STRING) {
            types[i] = &ffi_type_pointer;
            // libffi takes the address of each argument's value, so a text is passed as the
            // address of its pointer. The caller's arrays are used in place and must stay valid
            // during the call.
            values[i] = const_cast<const char**>(&texts[i]);
        } else {
            return false;
        }
    }
    ffi_cif cif;
    ffi_type* result = resultKind == NATIVE_REAL ? &ffi_type_double : &ffi_type_pointer;
    if (ffi_prep_cif(&cif, FFI_DEFAULT_ABI, unsigned(argc), result, types) != FFI_OK) return false;
    // The result slot must hold at least a register's width.
    union {
        double real;
        void* pointer;
        ffi_arg word;
    } slot{};
    ffi_call(&cif, FFI_FN(entry), &slot, values);
    if (resultKind == NATIVE_REAL) {
        if (realResult) *realResult = slot.real;
    } else if (textResult) {
        *textResult = static_cast<const char*>(slot.pointer);
    }
    return true;
}

void Native_CallPointers(void* entry, int count, void* const* pointers) {
    if (entry == nullptr || count < 0 || count > 4) return;
    // All four slots are pointers, and ffi_prep_cif reads just the first `count` of them.
    ffi_type* types[4] = {&ffi_type_pointer, &ffi_type_pointer, &ffi_type_pointer, &ffi_type_pointer};
    void* values[4];
    for (int i = 0; i < count; ++i) values[i] = const_cast<void**>(&pointers[i]);
    ffi_cif cif;
    if (ffi_prep_cif(&cif, FFI_DEFAULT_ABI, unsigned(count), &ffi_type_void, types) != FFI_OK) return;
    // A void function stores no result; this merely gives ffi_call a valid address.
    ffi_arg ignored = 0;
    ffi_call(&cif, FFI_FN(entry), &ignored, values);
}
