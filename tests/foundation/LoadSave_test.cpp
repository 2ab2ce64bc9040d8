// The file areas: mapping names into the game folder and the save area,
// refusals, allow-lists, and whole-file reading and writing.
#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <fstream>
#include <random>
#include <thread>

#include "FileTestHelpers.h"
#include "foundation/Buffer.h"
#include "foundation/LoadSave.h"
#include "foundation/MemoryManager.h"
#include "platform/os/OS_Files.h"

using wftest::ConsoleRecorder;
using wftest::ScopedCwd;
using wftest::ScopedEnv;
using wftest::TempDir;
namespace fs = std::filesystem;

namespace {

const char* kRefused = "Error! not allowing save with filename '%s'\n";

std::string RefusedLine(const std::string& path) {
    char buf[4096];
    std::snprintf(buf, sizeof buf, kRefused, path.c_str());
    return buf;
}

std::string RedirectedLine(const std::string& path) {
    return "Warning! Save location - redirected to: '" + path + "'\n";
}

// A layout of folders under one temporary root:
//   game/     the game folder        work/  the current folder
//   data/     $XDG_DATA_HOME         outside/  somewhere else
class FileAreas : public ::testing::Test {
protected:
    void SetUp() override {
        game = tmp.MakeDir("game");
        work = tmp.MakeDir("work");
        data = tmp.MakeDir("data");
        outside = tmp.MakeDir("outside");
        LoadSave_Reset();
        LoadSave_SetGameDirectory(game.c_str());
        save = LoadSave_SetSaveArea("Demo", false);
        saveRoot = data + "/Demo";
        log.Clear();
    }
    void TearDown() override { LoadSave_Reset(); }

    TempDir tmp;
    std::string game, work, data, outside, save, saveRoot;
    ScopedEnv xdgData{"XDG_DATA_HOME", (tmp / "data").c_str()};
    ConsoleRecorder log;
    ScopedCwd cwd{tmp.MakeDir("work")};
};

TEST_F(FileAreas, SaveAreaFollowsXdgFoldersAndSafeName) {
    EXPECT_EQ(save, data + "/Demo/");
    EXPECT_EQ(LoadSave_GetGameDirectory(), game + "/");

    log.Clear();
    {
        ScopedEnv config("XDG_CONFIG_HOME", (tmp / "cfg").c_str());
        EXPECT_EQ(LoadSave_SetSaveArea("Demo", true), tmp / "cfg/Demo/");
        EXPECT_EQ(log.text, "SavePrePend = " + (tmp / "cfg/Demo/") + "\n");
    }
    // Unset or relative XDG folders fall back to the home folder's defaults.
    ScopedEnv home("HOME", tmp.path().c_str());
    {
        ScopedEnv relative("XDG_DATA_HOME", "relative/data");
        EXPECT_EQ(LoadSave_SetSaveArea("Demo", false), tmp / ".local/share/Demo/");
    }
    {
        ScopedEnv unset("XDG_CONFIG_HOME", nullptr);
        EXPECT_EQ(LoadSave_SetSaveArea("Demo", true), tmp / ".config/Demo/");
    }
    // A hostile name stays one folder inside the data folder.
    EXPECT_EQ(LoadSave_SetSaveArea("../../etc", false), data + "/.._.._etc/");
}

TEST(FileAreasName, SafeFolderName) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"My Game", "My Game"}, {"a/b", "a_b"},    {"a\\b", "a_b"},
        {"..", "game"},         {".", "game"},     {"", "game"},
        {nullptr, "game"},      {"x\x01y", "x_y"}, {"tab\there", "tab_here"},
        {"Ünïcode", "Ünïcode"}, {"...", "..."},
    };
    for (const auto& c : cases) EXPECT_EQ(LoadSave_SafeFolderName(c.in), c.out) << (c.in ? c.in : "(null)");
}

// A name longer than a folder name can be still gives a save area that
// works, one of its own for each such name.
TEST_F(FileAreas, LongGameNamesGetAShortUniqueFolder) {
    const std::string longA(300, 'a');
    const std::string longB = std::string(299, 'a') + "b";
    const std::string folderA = LoadSave_SafeFolderName(longA.c_str());
    const std::string folderB = LoadSave_SafeFolderName(longB.c_str());
    EXPECT_LE(folderA.size(), 255u);
    EXPECT_NE(folderA, folderB);
    EXPECT_EQ(folderA.compare(0, 200, longA, 0, 200), 0) << "the folder keeps the name's start";
    EXPECT_EQ(LoadSave_SafeFolderName(std::string(255, 'a').c_str()), std::string(255, 'a'));

    // Cut between characters: two-byte letters make the cut fall inside one.
    std::string letters;
    while (letters.size() < 300) letters += "\xC3\xA9";
    const std::string folder = LoadSave_SafeFolderName(letters.c_str());
    ASSERT_LE(folder.size(), 255u);
    const size_t tilde = folder.rfind('~');
    ASSERT_NE(tilde, std::string::npos);
    EXPECT_EQ(tilde % 2, 0u) << folder;

    EXPECT_EQ(LoadSave_SetSaveArea(longA.c_str(), false), data + "/" + folderA + "/");
    const char bytes[] = "progress";
    ASSERT_TRUE(LoadSave_WriteSaveFile("slot.sav", bytes, sizeof bytes - 1));
    EXPECT_TRUE(fs::exists(data + "/" + folderA + "/slot.sav"));
}

TEST_F(FileAreas, FullPathResolution) {
    EXPECT_EQ(LoadSave_FullPath("a.txt"), work + "/a.txt");
    EXPECT_EQ(LoadSave_FullPath("sub\\b.txt"), work + "/sub/b.txt");
    EXPECT_EQ(LoadSave_FullPath("./x/../y//z/"), work + "/y/z");
    EXPECT_EQ(LoadSave_FullPath("/../../etc"), "/etc");
    for (const char* refused : {"", "C:\\x.txt", "c:x.txt", "\\\\server\\share\\x", "//server/share/x"})
        EXPECT_EQ(LoadSave_FullPath(refused), "") << refused;
    EXPECT_EQ(LoadSave_FullPath(nullptr), "");
}

// The current folder differs from the game folder: names are re-rooted.
TEST_F(FileAreas, MappingFromAnotherFolder) {
    const struct {
        const char* name;
        std::string bundle;
        std::string save;
    } cases[] = {
        {"a.txt", game + "/a.txt", saveRoot + "/a.txt"},
        {"sub/b.txt", game + "/sub/b.txt", saveRoot + "/sub/b.txt"},
        {"sub\\b.txt", game + "/sub/b.txt", saveRoot + "/sub/b.txt"},
        {"sub/../c.txt", game + "/c.txt", saveRoot + "/c.txt"},
        // The current folder itself maps to the root of each area.
        {".", game, saveRoot},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LoadSave_MapBundlePath(c.name), c.bundle) << c.name;
        EXPECT_EQ(LoadSave_MapSavePath(c.name), c.save) << c.name;
    }
    // An absolute name in the game folder keeps its place in the bundle area
    // and goes to the same relative place in neither area's other root.
    EXPECT_EQ(LoadSave_MapBundlePath((game + "/x.dat").c_str()), game + "/x.dat");
    EXPECT_EQ(log.text, "") << "re-rooting without an allow-list entry is silent";
}

TEST_F(FileAreas, MappingFromTheGameFolder) {
    ScopedCwd inGame(game);
    EXPECT_EQ(LoadSave_MapBundlePath("a.txt"), game + "/a.txt");
    EXPECT_EQ(LoadSave_MapSavePath("a.txt"), saveRoot + "/a.txt");
    EXPECT_EQ(LoadSave_MapSavePath("sub/b.txt"), saveRoot + "/sub/b.txt");
}

TEST_F(FileAreas, MappingFromTheFilesystemRoot) {
    ScopedCwd atRoot("/");
    EXPECT_EQ(LoadSave_MapSavePath("a.txt"), saveRoot + "/a.txt");
    EXPECT_EQ(LoadSave_MapBundlePath("a.txt"), game + "/a.txt");
}

TEST_F(FileAreas, WorkingFolderReRootsNames) {
    const std::string given = tmp.MakeDir("given");
    LoadSave_SetWorkingDirectory((given + "/").c_str());
    const std::string name = given + "/levels/one.txt";
    EXPECT_EQ(LoadSave_MapBundlePath(name.c_str()), game + "/levels/one.txt");
    EXPECT_EQ(LoadSave_MapSavePath(name.c_str()), saveRoot + "/levels/one.txt");
    // A relative working folder never matches a full path.
    LoadSave_SetWorkingDirectory("given/");
    EXPECT_EQ(LoadSave_MapBundlePath(name.c_str()), "");
    EXPECT_EQ(LoadSave_GetWorkingDirectory(), "given/");
}

TEST_F(FileAreas, SaveAreaIsNotPartOfTheBundleArea) {
    const std::string inSave = saveRoot + "/slot1.sav";
    EXPECT_EQ(LoadSave_MapSavePath(inSave.c_str()), inSave);
    EXPECT_EQ(LoadSave_MapBundlePath(inSave.c_str()), "");
}

// Names that climb out of the areas, name other drives or hosts, or lead out
// through a symbolic link are refused by both mappings; the save mapping
// logs the refusal.
TEST_F(FileAreas, TraversalAttemptsAreRefused) {
    fs::create_directories(game + "/sub");
    fs::create_directories(saveRoot + "/sub");
    tmp.WriteFile("outside/secret.txt", "secret");
    fs::create_directory_symlink(outside, game + "/escape");
    fs::create_directory_symlink(outside, saveRoot + "/escape");
    fs::create_directory_symlink(outside, work + "/escape");
    fs::create_symlink(outside + "/secret.txt", saveRoot + "/link.txt");

    const struct {
        std::string name;
        std::string logged;  // the text in the save mapping's error line
    } cases[] = {
        {"../x.txt", tmp / "x.txt"},
        {"..\\x.txt", tmp / "x.txt"},
        {"sub/../../x.txt", tmp / "x.txt"},
        {"sub\\..\\..\\..\\x.txt", tmp.path().substr(0, tmp.path().rfind('/')) + "/x.txt"},
        {outside + "/secret.txt", outside + "/secret.txt"},
        {"/etc/passwd", "/etc/passwd"},
        {"C:\\other\\x.txt", "C:\\other\\x.txt"},
        {"D:x.txt", "D:x.txt"},
        {"\\\\server\\share\\x.txt", "\\\\server\\share\\x.txt"},
        {"//server/share/x.txt", "//server/share/x.txt"},
        {"escape/secret.txt", work + "/escape/secret.txt"},
        {saveRoot + "/escape/secret.txt", saveRoot + "/escape/secret.txt"},
        {saveRoot + "/escape/new.txt", saveRoot + "/escape/new.txt"},
        {saveRoot + "/link.txt", saveRoot + "/link.txt"},
    };
    for (const auto& c : cases) {
        log.Clear();
        EXPECT_EQ(LoadSave_MapSavePath(c.name.c_str()), "") << c.name;
        EXPECT_EQ(log.text, RefusedLine(c.logged)) << c.name;
        log.Clear();
        EXPECT_EQ(LoadSave_MapBundlePath(c.name.c_str()), "") << c.name;
        EXPECT_EQ(log.text, "") << "the bundle mapping refuses silently: " << c.name;
    }
    // Through the game folder's own link, too.
    EXPECT_EQ(LoadSave_MapBundlePath((game + "/escape/secret.txt").c_str()), "");
    // Nothing refused is readable or writable.
    size_t size = 0;
    EXPECT_EQ(LoadSave_ReadSaveFile("escape/secret.txt", &size), nullptr);
    EXPECT_EQ(LoadSave_ReadBundleFile("escape/secret.txt", &size), nullptr);
    EXPECT_FALSE(LoadSave_WriteSaveFile((saveRoot + "/escape/new.txt").c_str(), "x", 1));
    EXPECT_FALSE(fs::exists(outside + "/new.txt"));
    EXPECT_EQ(wftest::ReadFileText(outside + "/secret.txt"), "secret");
}

// A link that stays inside its area is followed.
TEST_F(FileAreas, LinksInsideTheAreaAreFollowed) {
    tmp.WriteFile("game/real/file.txt", "in");
    fs::create_directory_symlink(game + "/real", game + "/alias");
    EXPECT_EQ(LoadSave_MapBundlePath("alias/file.txt"), game + "/alias/file.txt");
    EXPECT_TRUE(LoadSave_BundleFileExists("alias/file.txt"));
}

TEST_F(FileAreas, EverySaveMappingIsRefusedWithoutAGameName) {
    LoadSave_SetSaveArea("", false);
    EXPECT_EQ(LoadSave_GetSavePrefix(), "");
    log.Clear();
    for (const std::string& name : {std::string("a.txt"), saveRoot + "/a.txt", outside + "/a.txt"}) {
        log.Clear();
        EXPECT_EQ(LoadSave_MapSavePath(name.c_str()), "") << name;
        EXPECT_EQ(log.text, RefusedLine(LoadSave_FullPath(name.c_str()))) << name;
    }
    EXPECT_FALSE(LoadSave_WriteSaveFile("a.txt", "x", 1));
    EXPECT_EQ(LoadSave_MapSavePath(nullptr), "");
}

TEST_F(FileAreas, NullNameMapsToNothing) {
    EXPECT_EQ(LoadSave_MapBundlePath(nullptr), "");
    EXPECT_EQ(LoadSave_MapSavePath(nullptr), "");
    EXPECT_EQ(log.text, "");
    EXPECT_FALSE(LoadSave_BundleFileExists(nullptr));
    EXPECT_FALSE(LoadSave_SaveFileExists(nullptr));
}

// Mapping a mapped name gives the same name, also when the save area lies
// below the current folder (a game started from the home folder).
TEST_F(FileAreas, MappingIsIdempotent) {
    ScopedEnv home("HOME", tmp.path().c_str());
    ScopedEnv unset("XDG_DATA_HOME", nullptr);
    ScopedCwd atHome(tmp.path());
    const std::string homeSave = tmp / ".local/share/Demo";
    ASSERT_EQ(LoadSave_SetSaveArea("Demo", false), homeSave + "/");

    for (const char* name : {"a.txt", "saves/slot1.sav", "saves\\slot2.sav", ".", "game/x.txt"}) {
        const std::string once = LoadSave_MapSavePath(name);
        ASSERT_NE(once, "") << name;
        EXPECT_EQ(once.rfind(homeSave, 0), 0u) << once;
        EXPECT_EQ(LoadSave_MapSavePath(once.c_str()), once) << name;
        const std::string bundle = LoadSave_MapBundlePath(name);
        ASSERT_NE(bundle, "") << name;
        EXPECT_EQ(LoadSave_MapBundlePath(bundle.c_str()), bundle) << name;
    }
    // And what is written under a name reads back under the same name.
    ASSERT_TRUE(LoadSave_WriteSaveFile("saves/slot1.sav", "state", 5));
    EXPECT_TRUE(fs::exists(homeSave + "/saves/slot1.sav"));
    EXPECT_FALSE(fs::exists(homeSave + "/.local"));
    size_t size = 0;
    uint8_t* back = LoadSave_ReadSaveFile("saves/slot1.sav", &size);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back), size), "state");
    MEM_FREE(back);
}

TEST_F(FileAreas, BundleNamesMatchAnyLetterCase) {
    tmp.WriteFile("game/Data/Level1.TXT", "one");
    tmp.WriteFile("game/data2/exact.txt", "exact");
    const struct {
        const char* name;
        std::string mapped;
    } cases[] = {
        {"data/level1.txt", game + "/Data/Level1.TXT"},
        {"DATA\\LEVEL1.txt", game + "/Data/Level1.TXT"},
        {"Data/Level1.TXT", game + "/Data/Level1.TXT"},
        {"data2/exact.txt", game + "/data2/exact.txt"},
        // Missing names keep the letters given from the first missing part on.
        {"data/Missing/x.txt", game + "/Data/Missing/x.txt"},
        {"nothing.txt", game + "/nothing.txt"},
    };
    for (const auto& c : cases) EXPECT_EQ(LoadSave_MapBundlePath(c.name), c.mapped) << c.name;
    size_t size = 0;
    uint8_t* bytes = LoadSave_ReadBundleFile("DATA/level1.txt", &size);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), size), "one");
    MEM_FREE(bytes);
}

TEST_F(FileAreas, AllowListsAdmitPathsOutsideTheAreas) {
    const std::string chosen = outside + "/chosen.sav";
    const std::string sibling = outside + "/other.sav";
    LoadSave_AddAllowedPath(&LoadSave_SaveAllowList(), chosen.c_str(), false);
    LoadSave_AddAllowedPath(&LoadSave_SaveAllowList(), (outside + "/ws").c_str(), true);
    LoadSave_AddAllowedPath(&LoadSave_BundleAllowList(), (outside + "/open.txt").c_str(), false);
    log.Clear();

    const struct {
        std::string path;
        bool admitted;
    } cases[] = {
        {chosen, true},
        {sibling, false},
        {outside + "/CHOSEN.sav", false},  // case-sensitive
        {outside + "/ws", true},
        {outside + "/ws/item/a.dat", true},
        {outside + "/wsx/a.dat", false},  // folder boundary
        {outside + "/WS/a.dat", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LoadSave_IsPathAllowed(LoadSave_SaveAllowList(), c.path.c_str()), c.admitted) << c.path;
        log.Clear();
        EXPECT_EQ(LoadSave_MapSavePath(c.path.c_str()), c.admitted ? c.path : "") << c.path;
        EXPECT_EQ(log.text, c.admitted ? "" : RefusedLine(c.path)) << c.path;
    }
    EXPECT_FALSE(LoadSave_IsPathUnderAllowedPrefix(LoadSave_SaveAllowList(), chosen.c_str()));
    EXPECT_TRUE(LoadSave_IsPathUnderAllowedPrefix(LoadSave_SaveAllowList(), (outside + "/ws/a").c_str()));
    EXPECT_FALSE(LoadSave_IsPathAllowed(LoadSave_SaveAllowList(), nullptr));

    // The bundle list is separate from the save list.
    EXPECT_EQ(LoadSave_MapBundlePath((outside + "/open.txt").c_str()), outside + "/open.txt");
    EXPECT_EQ(LoadSave_MapBundlePath(chosen.c_str()), "");
    log.Clear();
    EXPECT_EQ(LoadSave_MapSavePath((outside + "/open.txt").c_str()), "");

    // An admitted file is written where it lies.
    ASSERT_TRUE(LoadSave_WriteSaveFile(chosen.c_str(), "abc", 3));
    EXPECT_EQ(wftest::ReadFileText(chosen), "abc");
}

TEST_F(FileAreas, AdmittedPathInsideARootIsRedirectedWithAWarning) {
    const std::string chosen = work + "/picked.sav";
    LoadSave_AddAllowedPath(&LoadSave_SaveAllowList(), chosen.c_str(), false);
    log.Clear();
    EXPECT_EQ(LoadSave_MapSavePath(chosen.c_str()), saveRoot + "/picked.sav");
    EXPECT_EQ(log.text, RedirectedLine(saveRoot + "/picked.sav"));

    // Inside the save area already: nothing changes, nothing to warn about.
    const std::string inSave = saveRoot + "/kept.sav";
    LoadSave_AddAllowedPath(&LoadSave_SaveAllowList(), inSave.c_str(), false);
    log.Clear();
    EXPECT_EQ(LoadSave_MapSavePath(inSave.c_str()), inSave);
    EXPECT_EQ(log.text, "");
}

TEST_F(FileAreas, ReadingWholeFiles) {
    const std::string empty = tmp.WriteFile("game/empty.bin", "");
    const std::string text = tmp.WriteFile("game/text.txt", std::string("a\0b", 3));

    size_t size = 77;
    uint8_t* block = LoadSave_ReadFile(empty.c_str(), &size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(block[0], 0);
    MEM_FREE(block);

    block = LoadSave_ReadFile(text.c_str(), &size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(std::memcmp(block, "a\0b", 4), 0) << "bytes followed by a terminating zero";
    MEM_FREE(block);

    block = LoadSave_ReadFile(text.c_str(), nullptr);
    EXPECT_NE(block, nullptr);
    MEM_FREE(block);

    // Missing files, folders and empty paths read as nothing; the size is untouched.
    for (const std::string& path : {tmp / "game/missing", game, std::string()}) {
        size = 77;
        EXPECT_EQ(LoadSave_ReadFile(path.c_str(), &size), nullptr) << path;
        EXPECT_EQ(size, 77u);
    }
    EXPECT_EQ(LoadSave_ReadFile(nullptr, &size), nullptr);
}

TEST_F(FileAreas, FilesOver2GiBAreRefused) {
    const std::string big = tmp.WriteFile("game/big.bin", "");
    // Just past the limit (the block would not fit with its final zero), and
    // past 2 GiB. Sparse files take no room.
    for (uint64_t length : {uint64_t{kLoadSaveMaxFileSize} + 1, uint64_t{1} << 31}) {
        std::error_code ec;
        fs::resize_file(big, length, ec);
        if (ec) GTEST_SKIP() << "cannot make a sparse file here";
        log.Clear();
        size_t size = 77;
        EXPECT_EQ(LoadSave_ReadFile(big.c_str(), &size), nullptr) << length;
        EXPECT_EQ(size, 77u);
        EXPECT_EQ(log.text, "File too large to read: " + big + "\n");
    }
}

TEST_F(FileAreas, WritingIntoTheSaveArea) {
    ASSERT_TRUE(LoadSave_WriteSaveFile("deep/er/file.dat", "12345", 5));
    EXPECT_EQ(wftest::ReadFileText(saveRoot + "/deep/er/file.dat"), "12345");
    EXPECT_TRUE(LoadSave_SaveFileExists("deep/er/file.dat"));
    EXPECT_FALSE(LoadSave_BundleFileExists("deep/er/file.dat"));

    // Rewriting replaces the whole content.
    ASSERT_TRUE(LoadSave_WriteSaveFile("deep/er/file.dat", "ab", 2));
    EXPECT_EQ(wftest::ReadFileText(saveRoot + "/deep/er/file.dat"), "ab");

    // An empty block makes an empty file.
    ASSERT_TRUE(LoadSave_WriteSaveFile("empty.dat", nullptr, 0));
    EXPECT_TRUE(fs::exists(saveRoot + "/empty.dat"));
    EXPECT_EQ(fs::file_size(saveRoot + "/empty.dat"), 0u);

    // A folder in the way, and refused names, fail.
    fs::create_directories(saveRoot + "/taken");
    EXPECT_FALSE(LoadSave_WriteSaveFile("taken", "x", 1));
    EXPECT_FALSE(LoadSave_WriteSaveFile("../escape.dat", "x", 1));
    EXPECT_FALSE(fs::exists(work + "/../escape.dat"));
    EXPECT_FALSE(LoadSave_SaveFileExists("taken")) << "a folder is not a file";

    // The game folder is never written.
    tmp.WriteFile("game/shipped.txt", "shipped");
    EXPECT_TRUE(LoadSave_BundleFileExists("shipped.txt"));
    EXPECT_FALSE(LoadSave_SaveFileExists("shipped.txt"));
    ASSERT_TRUE(LoadSave_WriteSaveFile("shipped.txt", "changed", 7));
    EXPECT_EQ(wftest::ReadFileText(game + "/shipped.txt"), "shipped");
    EXPECT_EQ(wftest::ReadFileText(saveRoot + "/shipped.txt"), "changed");
}

// Restores the injected write failure whatever the test does.
struct WriteFailure {
    explicit WriteFailure(int64_t after) : previous(LoadSave_SetWriteFailureForTest(after)) {}
    ~WriteFailure() { LoadSave_SetWriteFailureForTest(previous); }
    int64_t previous;
};

// Every file in the folder (no temporary leftovers beside the saves).
std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(FileAreas, FailedWritesKeepTheOldFileWholeAndReportIt) {
    const std::string old(100000, 'o');
    const std::string fresh(200000, 'n');
    ASSERT_TRUE(LoadSave_WriteSaveFile("slot.sav", old.data(), old.size()));
    Buffer_Standard buffer(static_cast<int>(fresh.size()), eBuffer_Fixed, 1);
    std::memcpy(buffer.GetData(), fresh.data(), fresh.size());

    // The disk fills up at different points of the write: before any byte,
    // in the middle, and at the last byte.
    for (int64_t after : {int64_t(0), int64_t(4096), int64_t(fresh.size() - 1)}) {
        SCOPED_TRACE(after);
        log.Clear();
        WriteFailure full(after);
        EXPECT_FALSE(LoadSave_WriteSaveFile("slot.sav", fresh.data(), fresh.size()));
        EXPECT_FALSE(buffer.Save("slot.sav", 0, static_cast<int64_t>(fresh.size())));
        EXPECT_EQ(wftest::ReadFileText(saveRoot + "/slot.sav"), old);
        EXPECT_EQ(Entries(saveRoot), std::vector<std::string>{"slot.sav"});
        EXPECT_NE(log.text.find("Error writing file: " + saveRoot + "/slot.sav"), std::string::npos) << log.text;
        // A file that did not exist before is not made at all.
        EXPECT_FALSE(LoadSave_WriteSaveFile("new.sav", fresh.data(), fresh.size()));
        EXPECT_FALSE(fs::exists(saveRoot + "/new.sav"));
    }

    // Once the disk has room again the new save replaces the old one whole.
    ASSERT_TRUE(buffer.Save("slot.sav", 0, static_cast<int64_t>(fresh.size())));
    EXPECT_EQ(wftest::ReadFileText(saveRoot + "/slot.sav"), fresh);
    EXPECT_EQ(Entries(saveRoot), std::vector<std::string>{"slot.sav"});
}

// A save clears the temporary files that writers of files in its folder
// left when they died in the middle of a save, and only those: a live
// process's (this one's, or pid 1's) may be a write in progress, and other
// names stay.
TEST_F(FileAreas, ASaveClearsTheTemporariesOfDeadWriters) {
    const std::string own = std::to_string(getpid());
    const std::vector<std::string> kept = {".slot.sav.1.0.0.tmp",   ".slot.sav." + own + ".7.0.tmp",
                                           ".slot.sav.x.0.0.tmp",   ".slot.sav.2147483647.0.0.tmp.old",
                                           ".2147483647.0.0.tmp",   "slot.sav.2147483647.0.0.tmp",
                                           ".s.99999999999.0.0.tmp"};
    const std::vector<std::string> dead = {".slot.sav.2147483647.0.0.tmp", ".slot.sav.2147483646.3.1f.tmp",
                                           ".other.sav.2147483647.0.0.tmp", ".a.b.2147483645.12.ab.tmp"};
    fs::create_directories(saveRoot);
    for (const auto* names : {&kept, &dead})
        for (const std::string& name : *names) std::ofstream(saveRoot + "/" + name) << "left";

    ASSERT_TRUE(LoadSave_WriteSaveFile("slot.sav", "new", 3));
    std::vector<std::string> expected = kept;
    expected.push_back("slot.sav");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Entries(saveRoot), expected);
}

// The temporaries of dead writers are looked for once per folder, at the
// first file written there, not at every write: writing many files into one
// folder reads its entries once, whatever their number. A dead writer's
// temporary that appears later stays until the folders are forgotten (the
// next run).
TEST_F(FileAreas, WritesListEachFolderOnceForDeadWritersTemporaries) {
    OS_TemporarySweeps& sweeps = LoadSave_TemporarySweeps();
    auto writeMany = [&](const std::string& folder, int files) {
        const uint64_t scans = sweeps.FolderScans(), entries = sweeps.EntriesRead();
        for (int i = 0; i < files; ++i)
            EXPECT_TRUE(LoadSave_WriteSaveFile((folder + "/f" + std::to_string(i)).c_str(), "x", 1));
        EXPECT_EQ(Entries(saveRoot + "/" + folder).size(), size_t(files));
        return std::pair<uint64_t, uint64_t>(sweeps.FolderScans() - scans, sweeps.EntriesRead() - entries);
    };
    const auto [smallScans, smallEntries] = writeMany("small", 50);
    const auto [largeScans, largeEntries] = writeMany("large", 400);
    EXPECT_EQ(smallScans, 1u);
    EXPECT_EQ(largeScans, 1u);
    EXPECT_LE(largeEntries, smallEntries + 8) << "the folder read at every write";

    const std::string late = saveRoot + "/large/.f0.2147483647.0.0.tmp";
    std::ofstream(late) << "left";
    EXPECT_TRUE(LoadSave_WriteSaveFile("large/f0", "y", 1));
    EXPECT_TRUE(fs::exists(late));
    sweeps.Forget();
    EXPECT_TRUE(LoadSave_WriteSaveFile("large/f0", "z", 1));
    EXPECT_FALSE(fs::exists(late));
    EXPECT_EQ(wftest::ReadFileText(saveRoot + "/large/f0"), "z");
}

// A name that is not in a folder as written is matched without regard to
// letter case through the folder's index: asking for many missing names,
// and writing many new files, reads the folder's entries a bounded number
// of times, not once per name (at two sizes, four times as many names read
// at most about four times as many entries). The runner's own writes keep
// the index; a change made by anyone else is seen at the next look-up.
TEST_F(FileAreas, MissingNamesCostTheirNameNotTheFolder) {
    OS_FolderNames& names = LoadSave_FolderNames();
    auto work = [&](const std::string& folder, int files) {
        const uint64_t entries = names.EntriesRead();
        for (int i = 0; i < files; ++i)
            EXPECT_TRUE(LoadSave_WriteSaveFile((folder + "/File" + std::to_string(i)).c_str(), "x", 1));
        for (int i = 0; i < files; ++i)
            EXPECT_FALSE(LoadSave_SaveFileExists((folder + "/missing" + std::to_string(i)).c_str()));
        for (int i = 0; i < files; i += 7)
            EXPECT_EQ(LoadSave_MapSavePath((folder + "/FILE" + std::to_string(i)).c_str()),
                      saveRoot + "/" + folder + "/File" + std::to_string(i));
        EXPECT_EQ(Entries(saveRoot + "/" + folder).size(), size_t(files));
        return names.EntriesRead() - entries;
    };
    const uint64_t small = work("small", 200), large = work("large", 800);
    EXPECT_LE(large, 5 * small + 16) << small << " then " << large;

    // Changed from outside: a new name, one removed, one renamed in case.
    // (Each a tick of the folder clock apart: a change in the same tick as
    // the last one may leave the folder's times as they were on kernels
    // without fine-grained folder times.)
    const auto tick = [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); };
    tick();
    std::ofstream(saveRoot + "/large/Outside.txt") << "o";
    EXPECT_EQ(LoadSave_MapSavePath("large/OUTSIDE.TXT"), saveRoot + "/large/Outside.txt");
    tick();
    fs::remove(saveRoot + "/large/Outside.txt");
    EXPECT_EQ(LoadSave_MapSavePath("large/OUTSIDE.TXT"), saveRoot + "/large/OUTSIDE.TXT");
    tick();
    fs::rename(saveRoot + "/large/File1", saveRoot + "/large/fILE1");
    EXPECT_EQ(LoadSave_MapSavePath("large/file1"), saveRoot + "/large/fILE1");
    // Of two names in different case, the first in byte order.
    tick();
    std::ofstream(saveRoot + "/large/file1") << "l";
    EXPECT_EQ(LoadSave_MapSavePath("large/FILE1"), saveRoot + "/large/fILE1");
    EXPECT_TRUE(LoadSave_WriteSaveFile("large/FiLe1", "w", 1));
    EXPECT_EQ(wftest::ReadFileText(saveRoot + "/large/fILE1"), "w");
}

// The process dies (SIGKILL) at seeded points in the middle of a save: the
// file that stands afterwards is the old one, whole.
TEST_F(FileAreas, ACrashInTheMiddleOfASaveLeavesTheOldFileWhole) {
    // "fast": the child forks from this process and writes into this
    // fixture's folders (a re-run child would make folders of its own).
    GTEST_FLAG_SET(death_test_style, "fast");
    const std::string old(300000, 'o');
    const std::string fresh(500000, 'n');
    ASSERT_TRUE(LoadSave_WriteSaveFile("slot.sav", old.data(), old.size()));
    std::mt19937 random(37);
    for (int i = 0; i < 4; ++i) {
        const int64_t at = std::uniform_int_distribution<int64_t>(0, int64_t(fresh.size()) - 1)(random);
        SCOPED_TRACE(at);
        EXPECT_EXIT(
            {
                LoadSave_SetWriteFailureForTest(at, [] { raise(SIGKILL); });
                LoadSave_WriteSaveFile("slot.sav", fresh.data(), fresh.size());
            },
            ::testing::KilledBySignal(SIGKILL), "");
        const std::string after = wftest::ReadFileText(saveRoot + "/slot.sav");
        EXPECT_TRUE(after == old) << "a file of " << after.size() << " bytes stands in place of the old save";
    }
    // Left alone, the write completes.
    ASSERT_TRUE(LoadSave_WriteSaveFile("slot.sav", fresh.data(), fresh.size()));
    EXPECT_EQ(wftest::ReadFileText(saveRoot + "/slot.sav"), fresh);
}

TEST_F(FileAreas, ReplacingKeepsLinksAndSpecialFilesUntouched) {
    tmp.WriteFile("outside/target.txt", "keep");
    fs::create_directories(saveRoot);
    fs::create_symlink(outside + "/target.txt", saveRoot + "/link.sav");
    EXPECT_FALSE(LoadSave_WriteSaveFile("link.sav", "x", 1));
    EXPECT_TRUE(fs::is_symlink(saveRoot + "/link.sav"));
    EXPECT_EQ(wftest::ReadFileText(outside + "/target.txt"), "keep");
    EXPECT_EQ(Entries(saveRoot), std::vector<std::string>{"link.sav"});
}

TEST(FilePaths, CreatePathDirectory) {
    TempDir tmp;
    EXPECT_TRUE(File_CreatePathDirectory((tmp / "a/b/c/file.txt").c_str()));
    EXPECT_TRUE(fs::is_directory(tmp / "a/b/c"));
    EXPECT_FALSE(fs::exists(tmp / "a/b/c/file.txt"));
    EXPECT_TRUE(File_CreatePathDirectory((tmp / "x\\y\\file.txt").c_str()));
    EXPECT_TRUE(fs::is_directory(tmp / "x/y"));
    {
        ScopedCwd in(tmp.path());
        EXPECT_TRUE(File_CreatePathDirectory("plain.txt"));  // no folder part: nothing to do
        EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 2);
    }
    tmp.WriteFile("blocker", "");
    EXPECT_FALSE(File_CreatePathDirectory((tmp / "blocker/sub/file.txt").c_str()));
    EXPECT_FALSE(File_CreatePathDirectory(nullptr));
}

}  // namespace
