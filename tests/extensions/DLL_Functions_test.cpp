// The defined native functions against the test library: where a library
// name is looked for and which names are refused, the definitions refused,
// calls with strings and 16 reals, freeing and loading again, native calls
// switched off, and the callbacks handed to a library.
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <link.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ds/DS_Pools.h"
#include "extensions/DLL_Functions.h"
#include "foundation/LoadSave.h"
#include "foundation/MemoryManager.h"
#include "foundation/Run_CommandLine.h"
#include "platform/dll/DLL_Native.h"
#include "script/Error_Capture.h"
#include "support/Async_Watch.h"
#include "support/Restore.h"
#include "support/Shell.h"
#include "world/World_TestSupport.h"

namespace {

namespace fs = std::filesystem;
using wftest::TempDir;

// Builds a shared library from C source with the build's C compiler (no
// sanitizer); "" when built, else what the compiler said.
std::string BuildLibrary(const std::string& source, const std::string& output, const std::string& flags) {
    const std::string c = output + ".c";
    wftest::WriteText(c, source);
    const RunResult r =
        RunCommand(Quote(WF_TEST_CC) + " -shared -fPIC -o " + Quote(output) + " " + Quote(c) + " " + flags);
    fs::remove(c);
    return r.exitCode == 0 ? "" : r.output;
}

// A game folder holding copies of the test library under several names; the
// table of defined functions starts and ends empty.
class DLLFunctionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_savedGame = LoadSave_GetGameDirectory();
        LoadSave_SetGameDirectory(m_dir.path.c_str());
        DLL_Reset();
    }
    void TearDown() override {
        DLL_Reset();
        if (m_savedGame.empty())
            LoadSave_Reset();
        else
            LoadSave_SetGameDirectory(m_savedGame.c_str());
    }
    void Place(const std::string& relative) {
        const fs::path target = fs::path(m_dir.path) / relative;
        fs::create_directories(target.parent_path());
        fs::copy_file(WF_TEST_EXTENSION, target, fs::copy_options::overwrite_existing);
    }
    // Calls a defined function of the library and answers its real.
    static double CallReal(int index, std::vector<SValue> args) {
        SValue result = SValue_Real(0);
        DLL_Call(index, int(args.size()), args.data(), &result);
        return result.real;
    }
    int DefineConcat(const char* file, const std::vector<std::string>& folders = {}) {
        const bool strings[2] = {true, true};
        return DLL_Define(file, "wf_concat", 2, strings, true, folders);
    }
    std::string CallConcat(int index, const char* a, const char* b) {
        SValue args[2] = {SValue_Real(0), SValue_Real(0)};
        SValue_SetString(&args[0], a);
        SValue_SetString(&args[1], b);
        SValue result = SValue_Real(0);
        DLL_Call(index, 2, args, &result);
        std::string text = result.Kind() == VALUE_STRING ? (result.str ? result.str : "<null>") : "<real>";
        for (SValue& a : args) SValue_Free(&a);
        SValue_Free(&result);
        return text;
    }

    static int32_t LiveMaps() {
        int32_t count = 0, live = 0;
        CDS_Map* const* slots = DS_GetMapPool(&count);
        for (int32_t i = 0; i < count; ++i) live += slots[i] != nullptr;
        return live;
    }

    TempDir m_dir;
    std::string m_savedGame;
    ErrorCapture m_output;  // the output console's lines
};

TEST_F(DLLFunctionsTest, NamesAreLookedForOnlyInsideTheGameFolder) {
    Place("plain.dll");
    Place("swapped.so");
    Place("libprefixed.so");
    Place("pkg/libpackaged.so");
    struct Case {
        const char* name;
        std::vector<std::string> folders;
        std::string found;  // relative to the game folder; "" when refused
        const char* reason;
    };
    const Case cases[] = {
        {"plain.dll", {}, "plain.dll", nullptr},
        {"swapped.dll", {}, "swapped.so", nullptr},
        {"prefixed.dll", {}, "libprefixed.so", nullptr},
        {"PREFIXED.DLL", {}, "", "not found"},  // names are case-sensitive here
        {"packaged.dll", {"pkg"}, "pkg/libpackaged.so", nullptr},
        {"packaged.dll", {}, "", "not found"},
        {"packaged.dll", {"../elsewhere"}, "", "not found"},
        {"pkg\\libpackaged.so", {}, "pkg/libpackaged.so", nullptr},
        {"../plain.dll", {}, "", "the name holds a \"..\" part"},
        {"pkg/../plain.dll", {}, "", "the name holds a \"..\" part"},
        {"/usr/lib/x86_64-linux-gnu/libc.so.6", {}, "", "an absolute path outside the game folder"},
        {"libc.so.6", {}, "", "not found"},  // never the system's search path
        {"", {}, "", "no library name"},
    };
    for (const Case& c : cases) {
        std::string why;
        const std::string path = DLL_ResolvePath(c.name, c.folders, &why);
        if (c.found.empty()) {
            EXPECT_EQ(path, "") << c.name;
            EXPECT_EQ(why.rfind(c.reason, 0), 0u) << c.name << ": " << why;
        } else {
            EXPECT_EQ(path, m_dir.path + "/" + c.found) << c.name << ": " << why;
        }
    }
    // An absolute path inside the game folder is taken as it is.
    std::string why;
    EXPECT_EQ(DLL_ResolvePath((m_dir.path + "/plain.dll").c_str(), {}, &why), m_dir.path + "/plain.dll") << why;
    // The reason lists every candidate looked at.
    DLL_ResolvePath("gone.dll", {"pkg"}, &why);
    EXPECT_EQ(why, "not found (looked for " + m_dir.path + "/gone.dll, " + m_dir.path + "/gone.so, " + m_dir.path +
                       "/libgone.so, " + m_dir.path + "/pkg/gone.dll, " + m_dir.path + "/pkg/gone.so, " + m_dir.path +
                       "/pkg/libgone.so)");
}

// Links, the save area, folders the allow-list admits and a game folder of
// "/": a library loads only from the game's own files, by its real place.
TEST_F(DLLFunctionsTest, LibrariesLoadOnlyFromTheGamesOwnFiles) {
    TempDir outside;
    fs::copy_file(WF_TEST_EXTENSION, outside.File("libevil.so"));
    Place("sub/libwf.so");
    fs::create_symlink(outside.File("libevil.so"), m_dir.File("link.so"));
    fs::create_directory_symlink(outside.path, m_dir.File("linked"));
    fs::create_symlink(m_dir.File("sub/libwf.so"), m_dir.File("inner.so"));
    // The save area lies inside the game folder, as it does for a game in
    // the home folder; the game writes a library there.
    wftest::EnvGuard data{"XDG_DATA_HOME", m_dir.File(".local/share").c_str()};
    LoadSave_SetSaveArea("evilgame", false);
    const std::string bytes = wftest::ReadText(WF_TEST_EXTENSION);
    ASSERT_TRUE(LoadSave_WriteSaveFile("libsaved.so", bytes.data(), bytes.size()));
    // A folder a save dialog admitted.
    Place("chosen/libpicked.so");
    LoadSave_AddAllowedPath(&LoadSave_SaveAllowList(), m_dir.File("chosen").c_str(), true);

    struct Case {
        std::string name;
        std::string loaded;  // the real path; "" when refused
        const char* reason;
    };
    const Case cases[] = {
        {"link.so", "", "it lies outside the game folder"},
        {"linked/libevil.so", "", "it lies outside the game folder"},
        {"linked/evil.dll", "", "it lies outside the game folder"},
        {"inner.so", m_dir.File("sub/libwf.so"), nullptr},
        {".local/share/evilgame/libsaved.so", "", "it lies in a folder the game can write"},
        {m_dir.File(".local/share/evilgame/libsaved.so"), "", "it lies in a folder the game can write"},
        {"chosen/picked.dll", "", "it lies in a folder the game can write"},
        {"sub/wf.dll", m_dir.File("sub/libwf.so"), nullptr},
    };
    for (const Case& c : cases) {
        std::string why;
        const std::string path = DLL_ResolvePath(c.name.c_str(), {}, &why);
        EXPECT_EQ(path, c.loaded) << c.name << ": " << why;
        if (c.reason != nullptr) EXPECT_EQ(why.rfind(c.reason, 0), 0u) << c.name << ": " << why;
        EXPECT_EQ(DefineConcat(c.name.c_str()) >= 0, !c.loaded.empty()) << c.name;
    }
    EXPECT_NE(m_output.Output().find("Native library \"link.so\" not loaded: it lies outside the game folder"),
              std::string::npos)
        << m_output.Output();

    // The game folder lies in the save area (here: is the save area).
    LoadSave_FixSaveArea(m_dir.path.c_str());
    LoadSave_SetSaveArea("anygame", false);
    LoadSave_FixSaveArea(nullptr);
    {
        std::string why;
        EXPECT_EQ(DLL_ResolvePath("sub/wf.dll", {}, &why), "");
        EXPECT_EQ(why.rfind("it lies in a folder the game can write", 0), 0u) << why;
    }

    // The game folder is "/": the system's folders (the C library's, the
    // temporary folder's) are not the game's.
    void* loaded = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(loaded, nullptr);
    struct link_map* map = nullptr;
    ASSERT_EQ(dlinfo(loaded, RTLD_DI_LINKMAP, &map), 0);
    const std::string libc = map->l_name;
    dlclose(loaded);
    ASSERT_EQ(libc[0], '/') << libc;
    LoadSave_SetGameDirectory("/");
    std::vector<std::string> system = {libc, libc.substr(1)};
    if (m_dir.path.rfind("/tmp/", 0) == 0) system.push_back(m_dir.File("sub/libwf.so"));
    for (const std::string& name : system) {
        std::string why;
        EXPECT_EQ(DLL_ResolvePath(name.c_str(), {}, &why), "") << name;
        EXPECT_EQ(why.rfind("it lies in a", 0), 0u) << name << ": " << why;
    }

    SAllowedPath* added = LoadSave_SaveAllowList();
    LoadSave_SaveAllowList() = added->next;
    MEM_FREE(added->path);
    delete added;
    LoadSave_Reset();
    LoadSave_SetGameDirectory(m_dir.path.c_str());
}

// Names the library does not export itself, though the libraries it depends
// on do, are not found: no shell, no environment, no allocator.
TEST_F(DLLFunctionsTest, OnlyTheLibrarysOwnExportsAreFound) {
    Place("libwf.so");
    struct Case {
        const char* name;
        std::vector<bool> strings;
        bool stringResult;
    };
    const Case cases[] = {
        {"system", {true}, false},
        {"getenv", {true}, true},
        {"malloc", {false}, false},
        {"printf", {true}, false},
        {"pthread_create", {true, true, true, true}, false},
    };
    for (const Case& c : cases) {
        std::vector<char> strings(c.strings.begin(), c.strings.end());
        EXPECT_EQ(DLL_Define("wf.dll", c.name, int(strings.size()), reinterpret_cast<const bool*>(strings.data()),
                             c.stringResult),
                  -1)
            << c.name;
    }
    EXPECT_GE(DefineConcat("wf.dll"), 0);
}

// A library's thread builds maps and queues events through the callbacks
// while the game makes and destroys maps: every event arrives whole, and the
// thread never touched the game's maps.
TEST_F(DLLFunctionsTest, CallbacksFromTheLibrarysThreadsReachTheMainThread) {
    Place("libwf.so");
    const bool reals[2] = {false, false};
    ASSERT_GE(DLL_Define("wf.dll", "wf_RegisterCallbacks", 0, reals, false), 0);
    const int start = DLL_Define("wf.dll", "wf_thread_start", 2, reals, false);
    const int done = DLL_Define("wf.dll", "wf_thread_done", 0, reals, false);
    const int join = DLL_Define("wf.dll", "wf_thread_join", 0, reals, false);
    ASSERT_GE(join, 0);
    auto call = CallReal;
    constexpr int kMaps = 5000;
    std::vector<bool> seen(kMaps, false);
    int wrong = 0;
    int events = 0;
    wftest::AsyncWatch watch([&](const wftest::SAsyncDelivery& d) {
        if (d.subtype != ASYNC_EVENT_SOCIAL) return;
        ++events;
        const auto map = wftest::AsyncMapText(d.asyncLoad);
        const int index = map.count("index") ? std::atoi(map.at("index").c_str()) : -1;
        if (index < 0 || index >= kMaps || seen[size_t(index)] || map.size() != 4 || map.at("source") != "thread" ||
            map.at("word") != "hello" || map.at("twice") != std::to_string(2 * index)) {
            ++wrong;
            return;
        }
        seen[size_t(index)] = true;
    });
    ASSERT_EQ(call(start, {SValue_Real(kMaps), SValue_Real(ASYNC_EVENT_SOCIAL)}), 1);
    std::vector<int32_t> mine;
    while (call(done, {}) == 0) {
        mine.push_back(DS_Map_Create());
        DS_Map_PutReal(mine.back(), "n", 1);
        if (mine.size() > 300) {
            for (size_t i = 0; i < 200; ++i) DS_DestroyMap(mine[i]);
            mine.erase(mine.begin(), mine.begin() + 200);
        }
    }
    EXPECT_EQ(call(join, {}), kMaps);
    for (int32_t id : mine) DS_DestroyMap(id);
    Run_AsyncEvents();
    Run_AsyncEvents();  // a stage delivers at most 4096
    EXPECT_EQ(events, kMaps);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), kMaps);
    EXPECT_EQ(m_output.Output().find("does not exist"), std::string::npos);

    // A thread fills a map the game made: the additions wait for the stage.
    const int fill = DLL_Define("wf.dll", "wf_thread_fill", 2, reals, false);
    const int32_t made = DS_Map_Create();
    DS_Map_PutReal(made, "from_game", 1);
    std::map<std::string, std::string> filled;
    wftest::AsyncWatch second([&](const wftest::SAsyncDelivery& d) {
        if (d.subtype == ASYNC_EVENT_SYSTEM) filled = wftest::AsyncMapText(d.asyncLoad);
    });
    ASSERT_EQ(call(fill, {SValue_Real(made), SValue_Real(ASYNC_EVENT_SYSTEM)}), 1);
    EXPECT_EQ(call(join, {}), 1);
    EXPECT_EQ(wftest::AsyncMapText(made).count("from_thread"), 0u);  // not yet
    Run_AsyncEvents();
    EXPECT_EQ(filled,
              (std::map<std::string, std::string>{{"from_game", "1"}, {"from_thread", "1"}, {"word", "filled"}}));
}

// The file itself is judged, and what it needs, not a path: a hard link to
// a library outside the game folder, a dependency that the library's search
// path finds outside, one named by a path, one whose own name is another.
// A dependency in the game folder is checked and loaded first, as is a
// system library from the system's library folders.
TEST_F(DLLFunctionsTest, TheFileItselfAndWhatItNeedsMustBeTheGames) {
    TempDir root;  // root/game is the game folder, root/outside is not
    const std::string game = root.path + "/game", outside = root.path + "/outside";
    fs::create_directories(game + "/lib");
    fs::create_directories(outside);
    LoadSave_SetGameDirectory((game + "/").c_str());
    const std::string dep = "double wf_dep_value(void) { return 7; }\n";
    const std::string user = "double wf_dep_value(void);\ndouble wf_uses_dep(void) { return wf_dep_value() * 2; }\n";
    const std::string runpath = " -Wl,--enable-new-dtags,-rpath,";
    // Dependencies: one outside, one in the game folder, one named by its
    // path, one renamed after the library using it was linked.
    ASSERT_EQ(BuildLibrary(dep, outside + "/libwfout.so", "-Wl,-soname,libwfout.so"), "");
    ASSERT_EQ(BuildLibrary(dep, game + "/lib/libwfdep.so", "-Wl,-soname,libwfdep.so"), "");
    ASSERT_EQ(BuildLibrary(dep, game + "/lib/libwfnoname.so", ""), "");
    ASSERT_EQ(BuildLibrary(dep, game + "/lib/libwfmis.so", "-Wl,-soname,libwfmis.so"), "");
    // The libraries using them.
    ASSERT_EQ(BuildLibrary(user, game + "/lib/libinner.so", "-L" + game + "/lib -lwfdep" + runpath + "'$ORIGIN'"), "");
    ASSERT_EQ(BuildLibrary(user, game + "/lib/libouter.so",
                           "-L" + outside + " -lwfout" + runpath + "'$ORIGIN/../../outside'"),
              "");
    ASSERT_EQ(BuildLibrary(user, game + "/lib/libbypath.so", Quote(game + "/lib/libwfnoname.so")), "");
    ASSERT_EQ(BuildLibrary(user, game + "/lib/libmisuser.so", "-L" + game + "/lib -lwfmis" + runpath + "'$ORIGIN'"),
              "");
    ASSERT_EQ(BuildLibrary(dep, game + "/lib/libwfmis.so", "-Wl,-soname,libwfother.so"), "");
    // A system library the process does not hold yet, found in the system's
    // library folders.
    ASSERT_EQ(dlopen("libutil.so.1", RTLD_LAZY | RTLD_NOLOAD), nullptr);
    ASSERT_EQ(BuildLibrary(user, game + "/lib/libsys.so",
                           "-L" + game + "/lib -lwfdep -Wl,--no-as-needed -lutil" + runpath + "'$ORIGIN'"),
              "");
    // A hard link in the game folder to a library outside it.
    fs::copy_file(WF_TEST_EXTENSION, outside + "/libevil.so");
    fs::create_hard_link(outside + "/libevil.so", game + "/hard.so");

    struct Case {
        const char* name;
        const char* exported;
        std::string reason;  // "" when it loads
    };
    const Case cases[] = {
        {"hard.so", "wf_inits", "it has other names (hard links), which may lie outside the game folder"},
        {"lib/outer.dll", "wf_uses_dep", "its dependency " + outside + "/libwfout.so: it lies outside the game folder"},
        {"lib/bypath.dll", "wf_uses_dep", "it needs \"" + game + "/lib/libwfnoname.so\" by a path"},
        {"lib/misuser.dll", "wf_uses_dep",
         "its dependency " + game + "/lib/libwfmis.so names itself \"libwfother.so\", not \"libwfmis.so\""},
        {"lib/inner.dll", "wf_uses_dep", ""},
        {"lib/sys.dll", "wf_uses_dep", ""},
    };
    for (const Case& c : cases) {
        const int index = DLL_Define(c.name, c.exported, 0, nullptr, false);
        if (c.reason.empty()) {
            ASSERT_GE(index, 0) << c.name << ": " << m_output.Output();
            SValue result = SValue_Real(0);
            DLL_Call(index, 0, nullptr, &result);
            EXPECT_EQ(result.real, 14.0);
        } else {
            EXPECT_EQ(index, -1) << c.name;
            EXPECT_NE(m_output.Output().find(c.reason), std::string::npos) << c.name << ": " << m_output.Output();
            EXPECT_NE(m_output.Output().find("LoadLibraryA failed with error code 126"), std::string::npos);
        }
    }
    // Nothing from outside was loaded along the way.
    EXPECT_EQ(dlopen("libwfout.so", RTLD_LAZY | RTLD_NOLOAD), nullptr);
    LoadSave_SetGameDirectory(m_dir.path.c_str());
}

// Damaged libraries are read before the loader sees them and refused with
// what is wrong, whatever the damage.
TEST_F(DLLFunctionsTest, DamagedLibrariesAreRefusedBeforeTheLoaderSeesThem) {
    const std::string good = wftest::ReadText(WF_TEST_EXTENSION);
    ASSERT_GT(good.size(), sizeof(Elf64_Ehdr));
    Elf64_Ehdr header;
    std::memcpy(&header, good.data(), sizeof header);
    auto phdr = [&](std::string& bytes, int i) {
        return reinterpret_cast<Elf64_Phdr*>(&bytes[header.e_phoff + size_t(i) * sizeof(Elf64_Phdr)]);
    };
    int dynamic = -1;
    for (int i = 0; i < header.e_phnum; ++i)
        if (phdr(const_cast<std::string&>(good), i)->p_type == PT_DYNAMIC) dynamic = i;
    ASSERT_GE(dynamic, 0);
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
        const char* reason;
    };
    const Case cases[] = {
        {"cut short", [](std::string& b) { b.resize(40); }, "too short for a library"},
        {"no ELF header", [](std::string& b) { b[1] = 'X'; }, "not a library (no ELF header)"},
        {"32-bit", [](std::string& b) { b[EI_CLASS] = ELFCLASS32; }, "a library for another machine"},
        {"headers past the end", [](std::string& b) { reinterpret_cast<Elf64_Ehdr*>(&b[0])->e_phoff = b.size() - 8; },
         "its program headers are damaged"},
        {"too many headers", [](std::string& b) { reinterpret_cast<Elf64_Ehdr*>(&b[0])->e_phnum = 0xfff0; },
         "its program headers are damaged"},
        {"dynamic section nowhere", [&](std::string& b) { phdr(b, dynamic)->p_vaddr = 0x7fff0000; },
         "its dynamic section lies outside its segments"},
        {"segment past the file",
         [&](std::string& b) {
             for (int i = 0; i < header.e_phnum; ++i)
                 if (phdr(b, i)->p_type == PT_LOAD) phdr(b, i)->p_filesz = b.size() * 4;
         },
         "a segment is damaged"},
        {"segments overlapping",
         [&](std::string& b) {
             for (int i = 0; i < header.e_phnum; ++i)
                 if (phdr(b, i)->p_type == PT_LOAD) phdr(b, i)->p_vaddr = 0;
         },
         "its segments overlap"},
    };
    int n = 0;
    for (const Case& c : cases) {
        std::string bytes = good;
        c.damage(bytes);
        const std::string name = "libdamaged" + std::to_string(n++) + ".so";
        wftest::WriteText(m_dir.File(name), bytes);
        EXPECT_EQ(DLL_Define(name.c_str(), "wf_inits", 0, nullptr, false), -1) << c.what;
        EXPECT_NE(
            m_output.Output().find(m_dir.File(name) + ": " + c.reason + "\nLoadLibraryA failed with error code 193"),
            std::string::npos)
            << c.what << "\n"
            << m_output.Output();
    }
}

// A folder mounted into the game folder (a bind mount, made in a user and
// mount namespace of a child process of its own) holds no library the game
// may load, though its path lies inside the game folder.
TEST_F(DLLFunctionsTest, AFolderMountedIntoTheGameFolderIsNotTheGames) {
    TempDir outside;
    fs::copy_file(WF_TEST_EXTENSION, outside.File("libwf.so"));
    fs::create_directories(m_dir.File("mounted"));
    Place("own/libwf.so");
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto write = [](const char* file, const std::string& text) {
            const int fd = open(file, O_WRONLY);
            const bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == ssize_t(text.size());
            if (fd >= 0) close(fd);
            return ok;
        };
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0 || !write("/proc/self/setgroups", "deny") ||
            !write("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !write("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1") ||
            mount(outside.path.c_str(), m_dir.File("mounted").c_str(), nullptr, MS_BIND, nullptr) != 0)
            _exit(77);
        const bool strings[2] = {true, true};
        const bool mountedRefused =
            DLL_Define("mounted/wf.dll", "wf_concat", 2, strings, true) == -1 &&
            m_output.Output().find("it lies on another mount than the game folder") != std::string::npos;
        const bool ownLoads = DLL_Define("own/wf.dll", "wf_concat", 2, strings, true) >= 0;
        _exit(mountedRefused && ownLoads ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no user and mount namespaces here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A thread queues fresh maps in a loop: what waits is bounded (a map past
// the bound is -1), one asynchronous stage delivers a bounded share, the
// oldest first, and the room it frees takes new maps again.
TEST_F(DLLFunctionsTest, WhatLibraryThreadsQueueIsBoundedAndDeliveredInShares) {
    Place("libwf.so");
    const bool reals[3] = {false, false, false};
    ASSERT_GE(DLL_Define("wf.dll", "wf_RegisterCallbacks", 0, reals, false), 0);
    const int flood = DLL_Define("wf.dll", "wf_flood_start", 3, reals, false);
    const int made = DLL_Define("wf.dll", "wf_flood_made", 0, reals, false);
    const int join = DLL_Define("wf.dll", "wf_thread_join", 0, reals, false);
    ASSERT_GE(join, 0);
    auto call = CallReal;
    // The bound is 65,536 maps and 64 MiB; a smaller count keeps the test quick.
    EXPECT_EQ(Async_Inbox().Bound().items, 65536u);
    EXPECT_EQ(Async_Inbox().Bound().bytes, size_t(64) << 20);
    constexpr int kBound = 6000, kShare = int(kAsyncInboxPerStage);
    ASSERT_EQ(kShare, 4096);
    struct SBound {
        SAsyncInboxRoom before = Async_Inbox().SetBound({kBound, size_t(64) << 20});
        ~SBound() { Async_Inbox().SetBound(before); }
    } bound;
    // The indices each stage delivered.
    std::vector<std::vector<int>> stages;
    wftest::AsyncWatch watch([&](const wftest::SAsyncDelivery& d) {
        if (d.subtype == ASYNC_EVENT_SOCIAL)
            stages.back().push_back(std::atoi(wftest::AsyncMapText(d.asyncLoad)["index"].c_str()));
    });
    auto stage = [&] {
        stages.emplace_back();
        Run_AsyncEvents();
        std::sort(stages.back().begin(), stages.back().end());  // the list fires the newest first
        return stages.back();
    };
    auto range = [](int from, int count) {
        std::vector<int> out(static_cast<size_t>(count), 0);
        for (int i = 0; i < count; ++i) out[size_t(i)] = from + i;
        return out;
    };
    auto join2 = [](std::vector<int> a, const std::vector<int>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    ASSERT_EQ(call(flood, {SValue_Real(kBound + 5000), SValue_Real(4), SValue_Real(ASYNC_EVENT_SOCIAL)}), 1);
    call(join, {});
    EXPECT_EQ(call(made, {}), kBound);
    EXPECT_EQ(stage(), range(0, kShare));
    // The share delivered frees as much room.
    ASSERT_EQ(call(flood, {SValue_Real(kBound), SValue_Real(4), SValue_Real(ASYNC_EVENT_SOCIAL)}), 1);
    call(join, {});
    EXPECT_EQ(call(made, {}), kShare);
    // The rest, the oldest first, a share a stage; then nothing.
    const int rest = kBound - kShare;
    std::vector<int> second = join2(range(0, kShare - rest), range(kShare, rest));
    std::sort(second.begin(), second.end());
    EXPECT_EQ(stage(), second);
    EXPECT_EQ(stage(), range(kShare - rest, rest));
    EXPECT_EQ(stage(), std::vector<int>{});
    EXPECT_EQ(Async_Inbox().Held().items, 0u);

    // Bytes count too: maps of a megabyte's text each, 64 MiB in all.
    ASSERT_EQ(call(flood, {SValue_Real(100), SValue_Real(1 << 20), SValue_Real(ASYNC_EVENT_SOCIAL)}), 1);
    call(join, {});
    const int bigMaps = int(call(made, {}));
    EXPECT_GE(bigMaps, 60);
    EXPECT_LT(bigMaps, 64);
    EXPECT_EQ(stage(), range(0, bigMaps));
}

// Once the game has ended, every callback is refused, from the library's
// threads and from the main thread alike.
TEST_F(DLLFunctionsTest, CallbacksAreRefusedOnceTheGameHasEnded) {
    Place("libwf.so");
    const bool reals[3] = {false, false, false};
    ASSERT_GE(DLL_Define("wf.dll", "wf_RegisterCallbacks", 0, reals, false), 0);
    const int flood = DLL_Define("wf.dll", "wf_flood_start", 3, reals, false);
    const int made = DLL_Define("wf.dll", "wf_flood_made", 0, reals, false);
    const int join = DLL_Define("wf.dll", "wf_thread_join", 0, reals, false);
    const int fire = DLL_Define("wf.dll", "wf_fire", 1, reals, false);
    ASSERT_GE(fire, 0);
    auto call = CallReal;
    int events = 0;
    wftest::AsyncWatch watch([&](const wftest::SAsyncDelivery&) { ++events; });
    const int32_t mapsBefore = LiveMaps();
    DLL_CloseCallbacks();
    ASSERT_EQ(call(flood, {SValue_Real(10), SValue_Real(4), SValue_Real(ASYNC_EVENT_SOCIAL)}), 1);
    call(join, {});
    EXPECT_EQ(call(made, {}), 0);
    EXPECT_EQ(call(fire, {SValue_Real(ASYNC_EVENT_SOCIAL)}), 1);  // from the main thread
    EXPECT_EQ(LiveMaps(), mapsBefore);
    Async_Inbox().Open();
    Run_AsyncEvents();
    EXPECT_EQ(events, 0);
    ASSERT_EQ(call(flood, {SValue_Real(10), SValue_Real(4), SValue_Real(ASYNC_EVENT_SOCIAL)}), 1);
    call(join, {});
    EXPECT_EQ(call(made, {}), 10);
    Run_AsyncEvents();
    EXPECT_EQ(events, 10);
}

TEST_F(DLLFunctionsTest, RefusedDefinitionsAnswerMinusOneAndLogWhy) {
    Place("libwf.so");
    bool noStrings[17] = {};
    bool oneString[5] = {false, false, true, false, false};
    EXPECT_EQ(DLL_Define("wf.dll", "wf_sum16", 17, noStrings, false), -1);
    EXPECT_EQ(DLL_Define("wf.dll", "wf_sum16", 5, oneString, false), -1);
    EXPECT_EQ(DLL_Define("wf.dll", "wf_no_such_export", 0, noStrings, false), -1);
    EXPECT_EQ(DLL_Define("wf.dll", "", 0, noStrings, false), -1);
    EXPECT_EQ(DefineConcat("../wf.dll"), -1);
    EXPECT_EQ(DefineConcat("missing.dll"), -1);
    const std::string log = m_output.Output();
    EXPECT_NE(log.find("Native library \"../wf.dll\" not loaded: the name holds a \"..\" part\n"
                       "LoadLibraryA failed with error code 126\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Native library \"missing.dll\" not loaded: not found"), std::string::npos) << log;

    // A file that is not a library: found, but the loader refuses it.
    wftest::WriteText(m_dir.File("libbroken.so"), "not a library");
    EXPECT_EQ(DefineConcat("broken.dll"), -1);
    EXPECT_NE(m_output.Output().find("LoadLibraryA failed with error code 193"), std::string::npos);

    // Sixteen reals, and four arguments with strings anywhere, are accepted.
    const int sum = DLL_Define("wf.dll", "wf_sum16", 16, noStrings, false);
    EXPECT_GE(sum, 0);
    bool strings4[4] = {true, false, true, true};
    EXPECT_GE(DLL_Define("wf.dll", "wf_concat", 4, strings4, true), 0);
}

TEST_F(DLLFunctionsTest, CallsPassStringsAndRealsAndCopyTheResult) {
    Place("libwf.so");
    const int concat = DefineConcat("wf.dll");
    ASSERT_GE(concat, 0);
    EXPECT_EQ(CallConcat(concat, "ab", "cd"), "abcd");
    EXPECT_EQ(CallConcat(concat, "", "x"), "x");

    bool noStrings[16] = {};
    const int sum = DLL_Define("wf.dll", "wf_sum16", 16, noStrings, false);
    SValue args[16];
    for (int i = 0; i < 16; ++i) args[i] = SValue_Real(i + 1);
    args[3] = SValue_Int32(4);  // whole-number kinds count as reals
    SValue result = SValue_Real(0);
    DLL_Call(sum, 16, args, &result);
    EXPECT_EQ(result.Kind(), unsigned(VALUE_REAL));
    EXPECT_EQ(result.real, 136.0);

    // One argument fewer than defined: nothing is called.
    DLL_Call(sum, 15, args, &result);
    EXPECT_EQ(result.real, 0.0);
    // An unknown index.
    DLL_Call(99, 0, nullptr, &result);
    EXPECT_EQ(result.real, 0.0);

    // A real where the definition says string is passed as the empty text.
    bool mixed[2] = {true, false};
    const int scale = DLL_Define("wf.dll", "wf_scale_length", 2, mixed, false);
    SValue pair[2] = {SValue_Real(1234), SValue_Real(3)};
    DLL_Call(scale, 2, pair, &result);
    EXPECT_EQ(result.real, 0.0);
    SValue_SetString(&pair[0], "four");
    DLL_Call(scale, 2, pair, &result);
    EXPECT_EQ(result.real, 12.0);
    SValue_Free(&pair[0]);

    // A null text result is a string without text.
    const int null = DLL_Define("wf.dll", "wf_null_text", 0, noStrings, true);
    DLL_Call(null, 0, nullptr, &result);
    EXPECT_EQ(result.Kind(), unsigned(VALUE_STRING));
    EXPECT_EQ(result.str, nullptr);
    SValue_Free(&result);
}

// The text freed is compared as given with the paths the libraries were
// found under: names, as the definitions gave them or otherwise, free
// nothing.
TEST_F(DLLFunctionsTest, FreeingUnloadsUntilTheNextDefinition) {
    Place("libwf.so");
    const int first = DefineConcat("wf.dll");
    const int second = DefineConcat("wf.dll");  // shares the loaded library
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    for (const std::string& text : {std::string("nothing.dll"), std::string("wf.dll"), std::string("libwf.so"),
                                    std::string("/libwf.so"), m_dir.path + "/wf.dll", m_dir.path + "//libwf.so"}) {
        DLL_Free(text.c_str());
        EXPECT_EQ(CallConcat(first, "a", "b"), "ab") << text;
    }
    DLL_Free((m_dir.path + "/libwf.so").c_str());
    EXPECT_EQ(CallConcat(first, "a", "b"), "<real>");
    EXPECT_EQ(CallConcat(second, "a", "b"), "<real>");
    const int again = DefineConcat("wf.dll");
    EXPECT_EQ(CallConcat(again, "a", "b"), "ab");
    DLL_Free((m_dir.path + "/libwf.so").c_str());
    EXPECT_EQ(CallConcat(again, "a", "b"), "<real>");
}

TEST_F(DLLFunctionsTest, TheCurrentFolderIsKeptAcrossLoads) {
    Place("libwf.so");
    char before[PATH_MAX];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    EXPECT_GE(DefineConcat("wf.dll"), 0);
    EXPECT_EQ(DefineConcat("missing.dll"), -1);
    char after[PATH_MAX];
    ASSERT_NE(getcwd(after, sizeof after), nullptr);
    EXPECT_STREQ(before, after);
}

// While native calls are off nothing loads: loading alone runs a library's
// start-up code. A library loaded before answers 0; a definition, even of
// a library already loaded, is refused, the name reported once, and no
// callbacks are handed over. The loader itself refuses too, whoever asks.
TEST_F(DLLFunctionsTest, WithNativeCallsOffNothingLoadsAndCallsAnswerZero) {
    Place("libwf.so");
    const int concat = DefineConcat("wf.dll");
    ASSERT_GE(concat, 0);
    Restore<bool> off(CommandLineOption().externalCallsOff, true);
    EXPECT_EQ(CallConcat(concat, "ab", "cd"), "<real>");
    testing::internal::CaptureStdout();
    const bool none[1] = {false};
    EXPECT_EQ(DLL_Define("wf.dll", "wf_RegisterCallbacks", 0, none, false), -1);
    EXPECT_EQ(DLL_Define("wf.dll", "wf_RegisterCallbacks", 0, none, false), -1);
    EXPECT_EQ(DefineConcat("other.dll"), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(m_output.Output(),
              "Native library \"wf.dll\" not loaded: native calls are off (-ext, or a game started by another game)\n"
              "LoadLibraryA failed with error code 126\n"
              "Native library \"other.dll\" not loaded: native calls are off (-ext, or a game started by another "
              "game)\nLoadLibraryA failed with error code 126\n");

    struct SRefusal {
        SRefusal() { Native_SetLoadRefusal("calls are off here"); }
        ~SRefusal() { Native_SetLoadRefusal(""); }
    } refusal;
    std::string why;
    ENativeOpenFailure failure = NATIVE_OPEN_BAD_FILE;
    EXPECT_EQ(Native_OpenChecked((m_dir.path + "/libwf.so").c_str(), nullptr, &why, &failure), nullptr);
    EXPECT_EQ(why, "no library is loaded: calls are off here");
    EXPECT_EQ(failure, NATIVE_OPEN_REFUSED);
}

// A game that another game started may lie in that game's save area (a
// game writes its own library and game there): the save area of every game
// that ran in this process counts as a folder a game can write, whatever
// save area the running game has.
TEST_F(DLLFunctionsTest, TheSaveAreaOfAnEarlierGameIsNeverTheGames) {
    TempDir root;
    wftest::EnvGuard data{"XDG_DATA_HOME", (root.path + "/data").c_str()};
    struct SAreas {
        ~SAreas() { LoadSave_Reset(); }  // the fixture puts the game folder back
    } areas;
    LoadSave_Reset();
    LoadSave_SetSaveArea("FirstGame", false);
    const std::string written = root.path + "/data/FirstGame/chain";
    fs::create_directories(written);
    fs::copy_file(WF_TEST_EXTENSION, written + "/libwf.so");
    // The second game's folder is in the first one's save area; it saves in
    // a folder of its own, and so would a third game.
    LoadSave_SetGameDirectory(written.c_str());
    LoadSave_FixSaveArea((root.path + "/second_saves").c_str());
    LoadSave_SetSaveArea("SecondGame", false);
    ASSERT_EQ(LoadSave_GetSavePrefix(), root.path + "/second_saves/");
    EXPECT_EQ(LoadSave_GameWrittenFolders(),
              (std::vector<std::string>{root.path + "/data/FirstGame/", root.path + "/second_saves/"}));
    EXPECT_EQ(DefineConcat("wf.dll"), -1);
    EXPECT_NE(m_output.Output().find("it lies in a folder the game can write"), std::string::npos) << m_output.Output();
    // A game folder of its own beside them loads its library.
    LoadSave_SetGameDirectory(m_dir.path.c_str());
    Place("libwf.so");
    EXPECT_GE(DefineConcat("wf.dll"), 0);
}

// A map a library thread makes finds a key in constant time: adding n keys
// of their own makes no more key comparisons than there are keys, however
// large n (a scan of the pairs made n * (n - 1) / 2). The first value of a
// key stays.
TEST_F(DLLFunctionsTest, ALibraryThreadAddsKeysToItsMapInConstantTime) {
    Place("libwf.so");
    const bool reals[2] = {false, false};
    ASSERT_GE(DLL_Define("wf.dll", "wf_RegisterCallbacks", 0, reals, false), 0);
    const int keys = DLL_Define("wf.dll", "wf_thread_keys", 2, reals, false);
    const int join = DLL_Define("wf.dll", "wf_thread_join", 0, reals, false);
    ASSERT_GE(join, 0);
    auto call = CallReal;
    std::map<std::string, std::string> delivered;
    wftest::AsyncWatch watch([&](const wftest::SAsyncDelivery& d) {
        if (d.subtype == ASYNC_EVENT_SOCIAL) delivered = wftest::AsyncMapText(d.asyncLoad);
    });
    for (const int n : {2000, 8000}) {
        const uint64_t before = DLL_ThreadMapKeyComparisons();
        ASSERT_EQ(call(keys, {SValue_Real(n), SValue_Real(ASYNC_EVENT_SOCIAL)}), 1);
        call(join, {});
        const uint64_t comparisons = DLL_ThreadMapKeyComparisons() - before;
        EXPECT_LE(comparisons, uint64_t(n)) << n << " keys";
        Run_AsyncEvents();
        EXPECT_EQ(delivered.size(), size_t(n) + 1) << n;
        EXPECT_EQ(delivered["k0"], "0");
        EXPECT_EQ(delivered["k" + std::to_string(n - 1)], std::to_string(n - 1));
        EXPECT_EQ(Async_Inbox().Held().bytes, 0u);
    }
}

// What library threads hold is bounded as a whole: the maps a stage has
// taken hold their room until their events have run and the maps are
// freed. A thread flooding while the stage delivers (here, from inside the
// first event) gets nothing past the bound, and the next stage says so.
TEST_F(DLLFunctionsTest, MapsAStageHasTakenStillCountInTheBound) {
    Place("libwf.so");
    const bool reals[3] = {false, false, false};
    ASSERT_GE(DLL_Define("wf.dll", "wf_RegisterCallbacks", 0, reals, false), 0);
    const int flood = DLL_Define("wf.dll", "wf_flood_start", 3, reals, false);
    const int made = DLL_Define("wf.dll", "wf_flood_made", 0, reals, false);
    const int join = DLL_Define("wf.dll", "wf_thread_join", 0, reals, false);
    ASSERT_GE(join, 0);
    auto call = CallReal;
    const size_t bound = Async_Inbox().Bound().bytes;
    ASSERT_EQ(bound, size_t(64) << 20);
    // Maps of a megabyte's text each, up to the bound.
    ASSERT_EQ(call(flood, {SValue_Real(100), SValue_Real(1 << 20), SValue_Real(ASYNC_EVENT_SOCIAL)}), 1);
    call(join, {});
    const int first = int(call(made, {}));
    EXPECT_GE(first, 60);
    EXPECT_LT(first, 64);
    EXPECT_LE(Async_Inbox().Held().bytes, bound);
    int events = 0, duringStage = -1;
    size_t heldDuringStage = 0;
    wftest::AsyncWatch watch([&](const wftest::SAsyncDelivery& d) {
        if (d.subtype != ASYNC_EVENT_SOCIAL || events++ != 0) return;
        heldDuringStage = Async_Inbox().Held().bytes;
        call(flood, {SValue_Real(100), SValue_Real(1 << 20), SValue_Real(ASYNC_EVENT_SOCIAL)});
        call(join, {});
        duringStage = int(call(made, {}));
    });
    Run_AsyncEvents();
    EXPECT_EQ(events, first);
    EXPECT_GE(heldDuringStage, size_t(first) << 20);
    EXPECT_LE(heldDuringStage, bound);
    EXPECT_EQ(duringStage, 0);
    EXPECT_EQ(Async_Inbox().Held().bytes, 0u);
    EXPECT_NE(m_output.Output().find("Native library threads: " + std::to_string(100 - first) +
                                     " maps, additions or events dropped: what they hold reached the bound of "
                                     "65536 items and 67108864 bytes\n"),
              std::string::npos)
        << m_output.Output();
    Run_AsyncEvents();
    EXPECT_EQ(events, first);
}

}  // namespace
