// Platform support: path texts, folders, the temporary folder, environment
// variables, "#" line breaks, launching programs and built-in images.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "FileTestHelpers.h"
#include "foundation/BuiltinImage.h"
#include "foundation/File_Paths.h"
#include "foundation/File_TempFolder.h"
#include "foundation/LoadSave.h"
#include "foundation/MemoryManager.h"
#include "foundation/Support.h"
#include "foundation/Support_Process.h"
#include "platform/os/OS_MessageBox.h"

using wftest::ScopedCwd;
using wftest::ScopedEnv;
using wftest::TempDir;
namespace fs = std::filesystem;

namespace {

// Takes a MemoryManager text and returns it as a string.
std::string Take(char* text) {
    // Keeps null apart from an empty text, since several functions below answer null for "none"
    // and "" for an empty value.
    if (text == nullptr) return "(null)";
    std::string s(text);
    MEM_FREE(text);
    return s;
}

TEST(SupportPaths, SplittingPathTexts) {
    // If the path has a backslash, the last one divides it, even when a slash comes later: "a\b/c"
    // gives "a" and "b/c". Otherwise the last slash does. The dividing separator belongs to
    // neither part, so "/file" has an empty folder. The extension starts at the name's last dot
    // and includes it; a dot in the folder, as in "dir.d/noext", doesn't count.
    const struct {
        const char* path;
        const char* folder;
        const char* name;
        const char* ext;
        const char* drive;
    } cases[] = {
        {"a/b\\c/d", "a/b", "c/d", "", ""},
        {"a\\b/c", "a", "b/c", "", ""},
        {"a/b\\c", "a/b", "c", "", ""},
        {"dir/file.txt", "dir", "file.txt", ".txt", ""},
        {"name.tar.gz", "", "name.tar.gz", ".gz", ""},
        {"plain", "", "plain", "", ""},
        {"/file", "", "file", "", ""},
        {"dir.d/noext", "dir.d", "noext", "", ""},
        {"C:\\games\\g.exe", "C:\\games", "g.exe", ".exe", "C:"},
        {"", "", "", "", ""},
        {"dir/", "dir", "", "", ""},
        {"caf\xC3\xA9/\xC3\xA9t\xC3\xA9.png", "caf\xC3\xA9", "\xC3\xA9t\xC3\xA9.png", ".png", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Take(File_ExtractPath(c.path)), c.folder) << c.path;
        EXPECT_EQ(Take(File_ExtractFileName(c.path)), c.name) << c.path;
        EXPECT_EQ(Take(File_ExtractExtension(c.path)), c.ext) << c.path;
        EXPECT_EQ(Take(File_ExtractDrive(c.path)), c.drive) << c.path;
    }
    // A null path gives an empty text to free, not a null.
    EXPECT_EQ(Take(File_ExtractPath(nullptr)), "");

    // The euro sign takes bytes 2 to 4, so the second slash is at byte 5. Results are byte
    // addresses, while the search compares whole characters.
    const char* text = "a/\xE2\x82\xAC/b";
    EXPECT_EQ(File_FindLastChar(text, '/'), text + 5);
    EXPECT_EQ(File_FindLastChar(text, 0x20AC), text + 2);
    EXPECT_EQ(File_FindLastChar(text, 'z'), nullptr);
    // A byte inside a multi-byte character is not a character of its own.
    EXPECT_EQ(File_FindLastChar("\xE2\x82\xAC", 0x82), nullptr);
}

TEST(SupportPaths, FoldersAndExistence) {
    TempDir tmp;
    const std::string file = tmp.WriteFile("f.txt", "x");
    EXPECT_TRUE(File_Exists(file.c_str()));
    EXPECT_FALSE(File_Exists(tmp.path().c_str()));
    EXPECT_FALSE(File_Exists("/dev/null")) << "devices are not files";
    EXPECT_FALSE(File_Exists((tmp / "missing").c_str()));
    EXPECT_FALSE(File_Exists(nullptr));
    EXPECT_TRUE(File_DirectoryExists(tmp.path().c_str()));
    EXPECT_FALSE(File_DirectoryExists(file.c_str()));

    // A trailing separator adds no further folder, and missing parents are created on the way.
    EXPECT_TRUE(File_CreateDirectoryTree((tmp / "a/b/c/").c_str()));
    EXPECT_TRUE(fs::is_directory(tmp / "a/b/c"));
    EXPECT_TRUE(File_CreateDirectoryTree((tmp / "x\\y").c_str())) << "\\ separates folders";
    EXPECT_TRUE(fs::is_directory(tmp / "x/y"));
    EXPECT_TRUE(File_CreateDirectoryTree(tmp.path().c_str())) << "an existing folder";
    EXPECT_TRUE(File_CreateDirectoryTree("/"));
    // A file stands where a parent folder would be needed.
    EXPECT_FALSE(File_CreateDirectoryTree((tmp / "f.txt/sub").c_str()));
    EXPECT_FALSE(File_CreateDirectoryTree(""));
    EXPECT_FALSE(File_CreateDirectoryTree(nullptr));
    {
        // Relative paths now resolve inside the temporary folder, so a folder wrongly made for a
        // drive would appear there.
        ScopedCwd in(tmp.path());
        EXPECT_TRUE(File_CreateDirectoryTree("single"));
        EXPECT_TRUE(fs::is_directory(tmp / "single"));
        // A colon is an ordinary character in a Linux file name, so without a check of its own
        // "C:" would be created as a folder. The two checks after the loop make sure that nothing
        // was left behind.
        for (const char* drive : {"C:", "C:\\games\\x", "d:/x"}) {
            EXPECT_FALSE(File_CreateDirectoryTree(drive)) << drive;
        }
        EXPECT_FALSE(fs::exists(tmp / "C:"));
        EXPECT_FALSE(fs::exists(tmp / "d:"));
    }
    EXPECT_TRUE(File_CreateDirectory((tmp / "one").c_str()));
    // Unlike File_CreateDirectoryTree, which accepts an existing folder, this one succeeds only if
    // it creates the folder.
    EXPECT_FALSE(File_CreateDirectory((tmp / "one").c_str())) << "already there";

    // The text belongs to the caller, who frees it with MEM_FREE.
    char* cwd = File_GetCurrentDirectory();
    EXPECT_EQ(std::string(cwd), fs::current_path().string());
    MEM_FREE(cwd);
}

// Deleting a folder removes links but never what they point at, and gets
// through folders without write permission.
TEST(SupportPaths, DeleteDirectoryDoesNotFollowLinks) {
    TempDir tmp;
    // Lies outside the folder to be deleted and is reached from it only through the two links made
    // below.
    const std::string keep = tmp.WriteFile("keep/precious.txt", "keep");
    tmp.WriteFile("victim/a/b.txt", "b");
    tmp.WriteFile("victim/ro/c.txt", "c");
    fs::create_directory_symlink(tmp / "keep", tmp / "victim/link_dir");
    fs::create_symlink(keep, tmp / "victim/a/link_file");
    // Removing c.txt needs write permission on the folder that holds it, so deletion has to give
    // the permission back first.
    fs::permissions(tmp / "victim/ro", fs::perms::owner_read | fs::perms::owner_exec);

    EXPECT_TRUE(File_DeleteDirectory((tmp / "victim").c_str()));
    EXPECT_FALSE(fs::exists(tmp / "victim"));
    EXPECT_EQ(wftest::ReadFileText(keep), "keep");
    // Changing permissions follows links by default, so this checks that the linked folder kept
    // its write permission.
    EXPECT_EQ(fs::status(tmp / "keep").permissions() & fs::perms::owner_write, fs::perms::owner_write);

    // A link to a folder is not a folder to delete.
    EXPECT_FALSE(File_DeleteDirectoryTree((tmp / "link").c_str()));
    // The call before this ran while nothing had that name, so it covers a missing path. The same
    // path is now a link to a real folder and is refused as well.
    fs::create_directory_symlink(tmp / "keep", tmp / "link");
    EXPECT_FALSE(File_DeleteDirectoryTree((tmp / "link").c_str()));
    EXPECT_TRUE(fs::exists(keep));
    EXPECT_FALSE(File_DeleteDirectory(nullptr));
}

TEST(SupportTemp, FolderIsCreatedPrivateAndRemoved) {
    TempDir base;
    // The folder is created below TMPDIR, which keeps it inside a folder that the test owns.
    ScopedEnv tmpdir("TMPDIR", base.path().c_str());
    // The temporary folder is state shared by the whole process, so this holds only if earlier
    // tests have deleted theirs.
    EXPECT_EQ(File_GetTempDirectory(), nullptr);
    ASSERT_TRUE(File_CreateTempFolder());
    const std::string path = Take(File_GetTempDirectory());
    EXPECT_EQ(path.rfind(base.path() + "/wf_ttt_", 0), 0u) << path;
    ASSERT_TRUE(fs::is_directory(path));
    // Exactly the owner's three permissions, with none for the group or others.
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_all);

    // Files, sub-folders and a link out of it.
    const std::string outside = base.WriteFile("outside/keep.txt", "keep");
    // WriteFile takes a path relative to base, so base and the slash after it are cut from the
    // front.
    base.WriteFile(path.substr(base.path().size() + 1) + "/sub/f.txt", "f");
    // Deletion must remove this link without emptying the folder it points to.
    fs::create_directory_symlink(base / "outside", path + "/out");

    File_DeleteTempDirectory();
    EXPECT_FALSE(fs::exists(path));
    // Deleting also forgets the path, so the folder can be created anew later.
    EXPECT_EQ(File_GetTempDirectory(), nullptr);
    EXPECT_EQ(wftest::ReadFileText(outside), "keep");
    File_DeleteTempDirectory();  // nothing left to delete
}

// Game code puts file names after temp_directory and writes and reads them
// like any file, though the folder is outside the game's areas.
TEST(SupportTemp, GameCodeWritesAndReadsFilesThere) {
    TempDir base;
    ScopedEnv tmpdir("TMPDIR", (base / "tmp").c_str());
    ScopedEnv data("XDG_DATA_HOME", (base / "data").c_str());
    // TMPDIR names a folder that doesn't exist yet, and it has to be there before the temporary
    // folder is created in it.
    fs::create_directory(base / "tmp");
    // The game and save areas are shared by the whole process. They are reset here and again at
    // the end, so that no test sees another's.
    LoadSave_Reset();
    LoadSave_SetGameDirectory(base.MakeDir("game").c_str());
    LoadSave_SetSaveArea("TempGame", false);
    ASSERT_TRUE(File_CreateTempFolder());
    const std::string folder = Take(File_GetTempDirectory());
    // Game code appends a file name directly, so the separator must already be there.
    ASSERT_EQ(folder.back(), '/');
    const std::string name = folder + "scratch.txt";
    ASSERT_TRUE(LoadSave_WriteSaveFile(name.c_str(), "abc", 3));
    // The file is at the very path that was given, not redirected into the save area.
    EXPECT_EQ(wftest::ReadFileText(name), "abc");
    size_t size = 0;
    // The bytes come with a separate size and belong to the caller, who frees them.
    uint8_t* bytes = LoadSave_ReadBundleFile(name.c_str(), &size);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), size), "abc");
    MEM_FREE(bytes);
    // Called while scratch.txt is still inside, so it has to remove a folder that isn't empty.
    File_DeleteTempDirectory();
    EXPECT_FALSE(fs::exists(folder));
    LoadSave_Reset();
}

TEST(SupportText, EnvironmentVariables) {
    ScopedEnv set("WF_SUPPORT_TEST_VAR", "caf\xC3\xA9 value");
    ScopedEnv unset("WF_SUPPORT_TEST_UNSET", nullptr);
    ScopedEnv empty("WF_SUPPORT_TEST_EMPTY", "");
    EXPECT_EQ(Take(Support_GetEnvironmentVariable("WF_SUPPORT_TEST_VAR")), "caf\xC3\xA9 value");
    // An unset variable is null while an empty one is "", so callers can tell the two apart.
    EXPECT_EQ(Support_GetEnvironmentVariable("WF_SUPPORT_TEST_UNSET"), nullptr);
    EXPECT_EQ(Take(Support_GetEnvironmentVariable("WF_SUPPORT_TEST_EMPTY")), "");
    EXPECT_EQ(Support_GetEnvironmentVariable(nullptr), nullptr);
}

TEST(SupportText, HashToNewline) {
    // "#" becomes a carriage return and "\#" a plain "#". Only the backslash right before a "#" is
    // dropped, so two of them leave one, and a backslash before another character stays. The count
    // is of characters after the conversion, not bytes: "é#€" gives 3, and the cut-short sequence
    // counts as one. A count of -1 means that it isn't checked.
    const struct {
        const char* in;
        const char* out;
        int count;
    } cases[] = {
        {"a#b", "a\rb", 3},
        {"a\\#b", "a#b", 3},
        {"##", "\r\r", 2},
        {"\\\\#", "\\#", 2},
        {"a\\b", "a\\b", 3},
        {"\xC3\xA9#\xE2\x82\xAC", "\xC3\xA9\r\xE2\x82\xAC", 3},
        {"", "", 0},
        {"cut\xE2\x82", "cut\xE2\x82", 4},
        // Characters of four bytes pass through whole.
        {"\xF0\x9F\x98\x80#\\#\xF0\x9F\x8E\xAE", "\xF0\x9F\x98\x80\r#\xF0\x9F\x8E\xAE", -1},
    };
    for (const auto& c : cases) {
        // The text is converted in place, so each literal is copied to a writable buffer, with its
        // terminator. A replacement is never longer than what it replaces, so the buffer suffices.
        std::vector<char> buf(c.in, c.in + std::strlen(c.in) + 1);
        const int count = Support_HashToNewline(buf.data());
        if (c.count >= 0) EXPECT_EQ(count, c.count) << c.in;
        EXPECT_STREQ(buf.data(), c.out) << c.in;
    }
    EXPECT_EQ(Support_HashToNewline(nullptr), 0);
}

TEST(SupportLaunch, SplitArguments) {
    // Double quotes group words, and quoted and plain parts that touch form one argument: x"y z"w
    // is "xy zw". A backslash is special only before a double quote, so Windows paths stay whole.
    // A doubled quote inside quotes is one literal quote, and "" alone is an empty argument.
    // Single quotes, $, ; and * have no meaning here, since no shell is involved.
    const struct {
        const char* text;
        std::vector<std::string> args;
    } cases[] = {
        {"", {}},
        {"   ", {}},
        {"a b\tc", {"a", "b", "c"}},
        {"\"two words\" plain", {"two words", "plain"}},
        {"a\\\"b", {"a\"b"}},
        {"\"c\"\"d\"", {"c\"d"}},
        {"'single' $HOME;ls `x` *", {"'single'", "$HOME;ls", "`x`", "*"}},
        {"C:\\dir\\file.txt", {"C:\\dir\\file.txt"}},
        {"\"ends with\\\\\" next", {"ends with\\", "next"}},
        {"\"\"", {""}},
        {"x\"y z\"w", {"xy zw"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Support_SplitArguments(c.text), c.args) << c.text;
    EXPECT_TRUE(Support_SplitArguments(nullptr).empty());
}

// A small program that writes each of its arguments on a line of its own.
const char* kEcho = "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > out.txt";

TEST(SupportLaunch, ArgumentsArriveLiterally) {
    TempDir tmp;
    const std::vector<std::string> args = {"with space", "quote\"inside", "'single'", "$HOME", "a;b|c", "*", ""};
    // After -c and the script, sh takes the next argument as its own name, $0. The extra "sh"
    // fills that place, so "$@" starts with the first real argument.
    std::vector<std::string> argv = {"sh", "-c", kEcho, "sh"};
    argv.insert(argv.end(), args.begin(), args.end());
    // The last argument makes the call wait, so out.txt is complete when it is read. The script
    // names the file without a folder, so it lands in the working folder given here.
    ASSERT_TRUE(Support_ExecuteArgv(argv, tmp.path().c_str(), true));
    std::string expected;
    // The empty argument must arrive as "[]" and not disappear.
    for (const std::string& a : args) expected += "[" + a + "]\n";
    EXPECT_EQ(wftest::ReadFileText(tmp / "out.txt"), expected);

    // The same through a command-line text, as game code gives it.
    const std::string line = std::string("-c \"") +
                             "for a in \\\"$@\\\"; do printf '[%s]\\n' \\\"$a\\\"; done > out.txt" +
                             "\" sh \"with space\" quote\\\"inside $HOME;rm";
    // Inside the outer quotes each \" becomes a plain quote, which restores the script as one
    // argument. Splitting gives six: -c, the script, sh, and the three that are printed. $HOME;rm
    // arrives as it stands, because the shell expands only what is in the script.
    ASSERT_TRUE(Support_ExecuteProgram("sh", line.c_str(), tmp.path().c_str(), true));
    EXPECT_EQ(wftest::ReadFileText(tmp / "out.txt"), "[with space]\n[quote\"inside]\n[$HOME;rm]\n");
}

TEST(SupportLaunch, FailuresAnswerFalse) {
    EXPECT_FALSE(Support_ExecuteProgram(nullptr, "x", nullptr, false));
    EXPECT_FALSE(Support_ExecuteProgram("", nullptr, nullptr, false));
    EXPECT_FALSE(Support_ExecuteProgram("wf-no-such-program-here", nullptr, nullptr, true));
    // The program exists, so it is the missing working folder that makes this fail.
    EXPECT_FALSE(Support_ExecuteProgram("sh", "-c true", "/wf/no/such/folder", true));
    EXPECT_FALSE(Support_ExecuteArgv({}, nullptr, false));
    EXPECT_FALSE(Support_ExecuteShell(nullptr, nullptr, nullptr));
    EXPECT_FALSE(Support_ExecuteShell("", nullptr, nullptr));
}

// Head-less for the life of the object.
struct ScopedHeadless {
    // The old state is stored by the initializer, which runs before the body changes it; the other
    // way round, the destructor would restore the new state.
    explicit ScopedHeadless(bool on) : was(OS_IsHeadless()) { OS_SetHeadless(on); }
    ~ScopedHeadless() { OS_SetHeadless(was); }
    bool was;
};

// Waits (bounded) until a program that was not waited for has written the
// expected number of bytes to a file.
std::string WaitForFile(const std::string& path, size_t bytes) {
    std::string text;
    // At most 500 tries with 10 ms between them, about five seconds. After that the text so far is
    // returned, so a missing or short file fails the caller's comparison and doesn't hang the
    // test.
    for (int i = 0; i < 500 && (text = wftest::ReadFileText(path)).size() < bytes; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return text;
}

TEST(SupportLaunch, ShellStartsAnExecutableWithArguments) {
    TempDir tmp;
    // The script writes next to itself, found through $0, so the place of the result doesn't
    // depend on the working folder.
    const std::string script =
        tmp.WriteFile("tool.sh", "#!/bin/sh\nprintf '%s|' \"$@\" > \"$(dirname \"$0\")/ran.txt\"\n");
    // The execute permission is what lets the shell call start this file as a program.
    fs::permissions(script, fs::perms::owner_all);
    ScopedHeadless headless(true);
    // The bare name is found in the folder given, not through PATH, and a program is started even
    // in a head-less run.
    ASSERT_TRUE(Support_ExecuteShell("tool.sh", "\"a b\" c", tmp.path().c_str()));
    // Six bytes: "a b" and "c", each followed by a bar. The call doesn't wait for the program, so
    // the file has to be polled.
    EXPECT_EQ(WaitForFile(tmp / "ran.txt", 6), "a b|c|");

    // A document in a head-less run is not opened.
    EXPECT_FALSE(Support_ExecuteShell((tmp / "ran.txt").c_str(), nullptr, nullptr));
    EXPECT_FALSE(Support_ExecuteShell("https://example.invalid/", nullptr, nullptr));
}

// The desktop's opener gets the target as one argument, never as an option.
TEST(SupportLaunch, ShellOpensTargetsAsOneArgument) {
    TempDir tmp;
    // A script named like the desktop's opener records its arguments, each followed by a bar. It
    // appends, so the file collects the targets of all the calls.
    const std::string opener =
        tmp.WriteFile("bin/xdg-open", "#!/bin/sh\nprintf '%s|' \"$@\" >> \"$(dirname \"$0\")/opened.txt\"\n");
    fs::permissions(opener, fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    // The script's folder comes first, so it is found before an installed opener. The rest of PATH
    // stays, because the script itself needs dirname.
    ScopedEnv env("PATH", (tmp / "bin:" + (path != nullptr ? path : "/usr/bin:/bin")).c_str());
    ScopedHeadless headless(false);

    std::string expected;
    // A web address passes unchanged, spaces and $ included. A file name that starts with a dash
    // gets "./" in front, so the opener can't take it for an option, and backslashes in a path
    // become slashes.
    const struct {
        const char* target;
        const char* arrives;
    } cases[] = {
        {"https://example.invalid/a b?x=1&y=$HOME", "https://example.invalid/a b?x=1&y=$HOME"},
        {"-rf", "./-rf"},
        {"docs\\manual.pdf", "docs/manual.pdf"},
        {"it's \"quoted\"; rm x", "it's \"quoted\"; rm x"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Support_ExecuteShell(c.target, nullptr, tmp.path().c_str())) << c.target;
        // The expected text grows with each target, as the file does, and its size tells
        // WaitForFile how many bytes to wait for.
        expected += std::string(c.arrives) + "|";
        // One at a time, so the lines arrive in order.
        EXPECT_EQ(WaitForFile(tmp / "bin/opened.txt", expected.size()), expected) << c.target;
    }
}

TEST(SupportImages, TableIsBoundsChecked) {
    // Two images: "PNG!" at offset 20 and "xy" at 24, then a third entry
    // that the table's size does not hold.
    const uint8_t table[] = {3, 0, 0, 0,  4, 0, 0, 0,   20,  0,   0,   0,   2,
                             0, 0, 0, 24, 0, 0, 0, 'P', 'N', 'G', '!', 'x', 'y'};
    BuiltinImage_SetTable(table, sizeof table);
    // The count field says 3, but the table has only 26 bytes. The count takes 4 and each entry 8,
    // so two entries end at byte 20 and a third would need bytes up to 28.
    EXPECT_EQ(BuiltinImage_Count(), 2);
    size_t size = 0;
    const uint8_t* image = BuiltinImage_GetData(0, &size);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image), size), "PNG!");
    image = BuiltinImage_GetData(1, &size);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image), size), "xy");
    // Index 2 is within the count stored in the table, but its entry isn't held, so it is as
    // absent as a negative index.
    EXPECT_EQ(BuiltinImage_GetData(2, &size), nullptr);
    EXPECT_EQ(BuiltinImage_GetData(-1, &size), nullptr);

    // An entry pointing past the table's end is absent.
    const uint8_t bad[] = {1, 0, 0, 0, 0xff, 0xff, 0xff, 0x7f, 12, 0, 0, 0};
    // The data would start at byte 12, which is already the end of this 12-byte table. The huge
    // size added to that offset would also overflow 32-bit signed arithmetic, so a check must not
    // depend on such a sum.
    BuiltinImage_SetTable(bad, sizeof bad);
    EXPECT_EQ(BuiltinImage_GetData(0, &size), nullptr);
    // The table is shared state, so it is cleared before the local arrays go out of scope. Null
    // with size 0 counts as no images.
    BuiltinImage_SetTable(nullptr, 0);
    EXPECT_EQ(BuiltinImage_Count(), 0);
}

}  // namespace
