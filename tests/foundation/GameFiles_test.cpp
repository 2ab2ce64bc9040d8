// Files opened by game code, buffer ranges saved and loaded, and streams
// loaded from files: all through the game folder and the save area.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "FileTestHelpers.h"
#include "foundation/Buffer.h"
#include "foundation/File_GameFiles.h"
#include "foundation/LoadSave.h"
#include "foundation/MemoryManager.h"
#include "foundation/Stream.h"

using wftest::ReadFileText;
using wftest::ScopedCwd;
using wftest::ScopedEnv;
using wftest::TempDir;
namespace fs = std::filesystem;

namespace {

// game/ is the game folder, work/ the current folder, data/Demo/ the save area.
class GameFiles : public ::testing::Test {
protected:
    void SetUp() override {
        LoadSave_Reset();
        LoadSave_SetGameDirectory(game.c_str());
        save = LoadSave_SetSaveArea("Demo", false);
    }
    void TearDown() override {
        LoadSave_CloseAllFiles();
        LoadSave_Reset();
    }

    std::string InGame(const std::string& name, const std::string& bytes) {
        return tmp.WriteFile("game/" + name, bytes);
    }
    std::string InSave(const std::string& name, const std::string& bytes) {
        return tmp.WriteFile("data/Demo/" + name, bytes);
    }
    std::string SaveFile(const std::string& name) { return ReadFileText(tmp / ("data/Demo/" + name)); }
    bool SaveExists(const std::string& name) { return std::filesystem::exists(tmp / ("data/Demo/" + name)); }

    TempDir tmp;
    std::string game = tmp.MakeDir("game");
    ScopedEnv xdgData{"XDG_DATA_HOME", (tmp / "data").c_str()};
    ScopedCwd cwd{tmp.MakeDir("work")};
    std::string save;
};

std::string ReadAll(SLoadSaveFile* f) {
    std::string s;
    while (!LoadSave_Eof(f)) s += static_cast<char>(LoadSave_ReadByte(f));
    return s;
}

}  // namespace

TEST_F(GameFiles, AppendedTextLandsInTheSaveAreaWithItsLines) {
    InGame("log.txt", "one\r\n");  // shipped with the game
    SLoadSaveFile* f = LoadSave_Open("log.txt", "a+");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(LoadSave_Tell(f), 5);
    EXPECT_EQ(LoadSave_WriteText(f, "two\nthree\n"), 12);
    LoadSave_Close(f);
    EXPECT_EQ(SaveFile("log.txt"), "one\r\ntwo\r\nthree\r\n");
    EXPECT_EQ(ReadFileText(game + "/log.txt"), "one\r\n");  // the game folder is never written

    // Appending again reads the game folder's copy first, as every read does.
    f = LoadSave_Open("log.txt", "a+");
    EXPECT_EQ(LoadSave_Tell(f), 5);
    LoadSave_Close(f);
}

TEST_F(GameFiles, OpenModes) {
    InGame("bom.txt",
           "\xEF\xBB\xBF"
           "A");
    SLoadSaveFile* f = LoadSave_Open("bom.txt", "rt");
    EXPECT_EQ(LoadSave_ReadByte(f), 'A');
    LoadSave_Close(f);
    f = LoadSave_Open("bom.txt", "rb");
    EXPECT_EQ(LoadSave_ReadByte(f), 0xEF);
    LoadSave_Close(f);
    EXPECT_FALSE(SaveExists("bom.txt"));  // read-only files are not written back

    EXPECT_EQ(LoadSave_Open("missing.txt", "rb"), nullptr);
    EXPECT_EQ(LoadSave_Open(nullptr, "w"), nullptr);

    InSave("old.dat", "old contents");
    f = LoadSave_Open("old.dat", "w");
    EXPECT_TRUE(LoadSave_Eof(f));
    LoadSave_Close(f);
    EXPECT_TRUE(SaveExists("old.dat"));
    EXPECT_EQ(SaveFile("old.dat"), "");  // never written to: saved empty

    f = LoadSave_Open("sub/new.bin", "wb+");
    const uint8_t bytes[3] = {1, 0, 2};
    EXPECT_EQ(LoadSave_Write(bytes, 1, 3, f), 3);
    LoadSave_Close(f);
    EXPECT_EQ(SaveFile("sub/new.bin"), std::string("\x01\x00\x02", 3));
}

TEST_F(GameFiles, GameFolderCopyIsReadFirst) {
    InGame("both.txt", "game");
    InSave("both.txt", "save");
    SLoadSaveFile* f = LoadSave_Open("both.txt", "rb");
    EXPECT_EQ(ReadAll(f), "game");
    LoadSave_Close(f);
    InSave("only.txt", "save");
    f = LoadSave_Open("only.txt", "r");
    EXPECT_EQ(ReadAll(f), "save");
    LoadSave_Close(f);
}

TEST_F(GameFiles, BytesLinesAndSeeks) {
    InGame("ten.bin", "0123456789");
    SLoadSaveFile* f = LoadSave_Open("ten.bin", "rb");
    EXPECT_EQ(LoadSave_Seek(f, 2, 2), 8);
    EXPECT_EQ(LoadSave_Seek(f, 50, 2), 0);
    EXPECT_EQ(LoadSave_Seek(f, 3, 1), 3);
    EXPECT_EQ(LoadSave_Seek(f, -9, 1), 0);
    EXPECT_EQ(LoadSave_Seek(f, 4, 7), 0);
    EXPECT_EQ(LoadSave_Seek(f, 10, 0), 10);
    EXPECT_TRUE(LoadSave_Eof(f));
    EXPECT_EQ(LoadSave_ReadByte(f), 0xFF);
    EXPECT_EQ(LoadSave_Tell(f), 11);
    char buf[4];
    EXPECT_EQ(LoadSave_Read(buf, 1, 4, f), 0);
    LoadSave_Close(f);

    InGame("lines.txt", "ab\r\nc");
    f = LoadSave_Open("lines.txt", "rt");
    EXPECT_FALSE(LoadSave_Eoln(f));
    LoadSave_Seek(f, 2, 0);
    EXPECT_TRUE(LoadSave_Eoln(f));
    LoadSave_Seek(f, 5, 0);
    EXPECT_TRUE(LoadSave_Eoln(f));
    LoadSave_Close(f);
}

TEST_F(GameFiles, WriteTextEndsLinesWithCRLF) {
    const struct {
        const char* text;
        const char* written;
    } cases[] = {
        {"a\nb\r\n", "a\r\nb\r\n"}, {"\n", "\r\n"}, {"\r\r\n\n", "\r\r\n\r\n"}, {"plain", "plain"}, {"", ""},
    };
    for (const auto& c : cases) {
        SLoadSaveFile* f = LoadSave_Open("t.txt", "w");
        EXPECT_EQ(LoadSave_WriteText(f, c.text), int64_t(std::strlen(c.written))) << c.text;
        LoadSave_Close(f);
        EXPECT_EQ(SaveFile("t.txt"), c.written);
    }
}

// A file written piece by piece (text lines, single bytes) grows its room
// geometrically: few new blocks, each byte moved a bounded number of times,
// whatever the count of pieces. The room past the end is never part of the
// file: the end, seeks from it, reads and what is saved all stop at the size.
TEST_F(GameFiles, WritingPieceByPieceGrowsTheRoomGeometrically) {
    const std::string line = std::string(99, 'x') + "\n";  // 101 bytes written
    struct SGrowth {
        int64_t blocks = 0;  // times the room changed
        int64_t moved = 0;   // bytes the file held at each change
    };
    auto writeMany = [&](const char* name, int pieces, bool bytes) {
        SLoadSaveFile* f = LoadSave_Open(name, "w");
        SGrowth g;
        int64_t room = LoadSave_Capacity(f);
        for (int i = 0; i < pieces; ++i) {
            const int64_t held = LoadSave_Tell(f);
            if (bytes) {
                const uint8_t b = uint8_t(i);
                LoadSave_Write(&b, 1, 1, f);
            } else {
                LoadSave_WriteText(f, line.c_str());
            }
            if (LoadSave_Capacity(f) != room) {
                ++g.blocks;
                g.moved += held;
                room = LoadSave_Capacity(f);
            }
        }
        EXPECT_TRUE(LoadSave_Eof(f));
        LoadSave_Close(f);
        return g;
    };
    for (const bool bytes : {false, true}) {
        SCOPED_TRACE(bytes ? "bytes" : "lines");
        const int base = bytes ? 10000 : 2000;
        const SGrowth small = writeMany("small.bin", base, bytes);
        const SGrowth large = writeMany("large.bin", base * 8, bytes);
        const int64_t size = int64_t(base) * 8 * (bytes ? 1 : 101);
        EXPECT_EQ(int64_t(SaveFile("large.bin").size()), size);
        EXPECT_LE(large.blocks, small.blocks + 4) << "one new block per piece";
        EXPECT_LE(large.moved, 2 * size) << "the whole file copied per piece";
    }
    std::string bytes;
    for (int i = 0; i < 10000 * 8; ++i) bytes += char(uint8_t(i));
    EXPECT_EQ(SaveFile("large.bin"), bytes);

    // The room past the end: a seek past it and a write leave zeros between.
    SLoadSaveFile* f = LoadSave_Open("gap.bin", "w");
    LoadSave_Write("ab", 1, 2, f);
    EXPECT_EQ(LoadSave_Seek(f, 5, 0), 5);
    EXPECT_EQ(LoadSave_Write("c", 1, 1, f), 1);
    EXPECT_EQ(LoadSave_Seek(f, 1, 2), 5);
    EXPECT_EQ(LoadSave_ReadByte(f), 'c');
    EXPECT_TRUE(LoadSave_Eof(f));
    EXPECT_EQ(LoadSave_ReadByte(f), 0xFF);
    char four[4] = {};
    LoadSave_Seek(f, 4, 0);
    EXPECT_EQ(LoadSave_Read(four, 1, 4, f), 2);
    LoadSave_Close(f);
    EXPECT_EQ(SaveFile("gap.bin"), std::string("ab\0\0\0c", 6));
}

TEST_F(GameFiles, ReadRealTakesTheNumberAtThePosition) {
    const struct {
        const char* text;
        double value;
        int used;
        int positionAfter;
    } cases[] = {
        {"  3.5e2x", 350, 5, 7},   {"\t\r\n-2,5", -2, 2, 5}, {"+.5", 0.5, 3, 3},
        {"1e999", INFINITY, 5, 5}, {"1e-999", 0, 6, 6},      {"abc", 0, 0, 0},
        {"  +-1", 0, 0, 2},        {"   ", 0, 0, 3},         {"7", 7, 1, 1},  // a number that ends the file
        {"0x10", 0, 1, 1},
    };
    for (const auto& c : cases) {
        InGame("n.txt", c.text);
        SLoadSaveFile* f = LoadSave_Open("n.txt", "r");
        double v = 123;
        EXPECT_EQ(LoadSave_ReadReal(f, &v), c.used) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
        EXPECT_EQ(LoadSave_Tell(f), c.positionAfter) << c.text;
        LoadSave_Close(f);
    }
}

TEST_F(GameFiles, OpenFilesAreWrittenWhenTheGameEnds) {
    SLoadSaveFile* a = LoadSave_Open("a.txt", "w");
    SLoadSaveFile* b = LoadSave_Open("b.txt", "a+");
    LoadSave_WriteText(a, "kept\n");
    LoadSave_WriteText(b, "also kept");
    EXPECT_EQ(LoadSave_OpenFileCount(), 2);
    LoadSave_CloseAllFiles();
    EXPECT_EQ(LoadSave_OpenFileCount(), 0);
    EXPECT_EQ(SaveFile("a.txt"), "kept\r\n");
    EXPECT_EQ(SaveFile("b.txt"), "also kept");
}

TEST_F(GameFiles, OpenFilesAreWrittenWhenTheProcessExits) {
    // A fatal error ends the process through exit(); the exit hook writes.
    EXPECT_EXIT(
        {
            SLoadSaveFile* f = LoadSave_Open("crash.txt", "w");
            LoadSave_WriteText(f, "progress\n");
            std::exit(3);
        },
        ::testing::ExitedWithCode(3), "");
    EXPECT_EQ(SaveFile("crash.txt"), "progress\r\n");
}

TEST_F(GameFiles, BufferRangesSaveAndLoad) {
    Buffer_Standard b(8, eBuffer_Fixed, 1);
    for (int i = 0; i < 8; ++i) b.GetData()[i] = uint8_t('a' + i);
    EXPECT_TRUE(b.Save("range.bin", 2, 4));
    EXPECT_EQ(SaveFile("range.bin"), "cdef");  // exactly the range, no header
    EXPECT_TRUE(b.Save("whole.bin", 0, -1));
    EXPECT_EQ(SaveFile("whole.bin"), "abcdefgh");

    Buffer_Standard loaded(0, eBuffer_Grow, 1);
    EXPECT_TRUE(loaded.Load("range.bin", 0, -1, 0));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(loaded.GetData()), size_t(loaded.GetSize())), "cdef");

    Buffer_Standard part(6, eBuffer_Fixed, 1);
    EXPECT_TRUE(part.Load("whole.bin", 5, -1, 1));  // "fgh" at 1
    EXPECT_EQ(std::string(reinterpret_cast<char*>(part.GetData()), 6), std::string("\0fgh\0\0", 6));
    EXPECT_TRUE(part.Load("whole.bin", -3, 2, -5));  // negative offsets count as 0
    EXPECT_EQ(std::string(reinterpret_cast<char*>(part.GetData()), 6), std::string("abgh\0\0", 6));

    // The save area is preferred over the game folder.
    InGame("whole.bin", "GAME");
    Buffer_Standard pref(0, eBuffer_Grow, 1);
    EXPECT_TRUE(pref.Load("whole.bin", 0, -1, 0));
    EXPECT_EQ(pref.GetSize(), 8);
    InGame("shipped.bin", "ship");
    EXPECT_TRUE(pref.Load("shipped.bin", 0, 4, 0));
    EXPECT_EQ(std::memcmp(pref.GetData(), "ship", 4), 0);

    EXPECT_FALSE(pref.Load("https://example.invalid/x", 0, -1, 0));
    EXPECT_FALSE(pref.Load("http://example.invalid/x", 0, -1, 0));
    EXPECT_FALSE(pref.Load("missing.bin", 0, -1, 0));
    EXPECT_FALSE(b.Save("/etc/wf_refused.bin", 0, -1));  // outside both areas
    EXPECT_FALSE(b.Save(nullptr, 0, -1));

    Buffer_Standard empty(0, eBuffer_Grow, 1);
    EXPECT_TRUE(empty.Save("empty.bin", 0, -1));
    EXPECT_TRUE(SaveExists("empty.bin"));
    EXPECT_EQ(SaveFile("empty.bin"), "");
}

TEST_F(GameFiles, StreamLoadFromFile) {
    InSave("s.bin", "0123456789");
    CStream s(0);
    s.WriteInteger(77);
    s.LoadFromFile("s.bin", 4);
    EXPECT_EQ(s.GetSize(), 6);
    EXPECT_EQ(s.GetPosition(), 4);  // left as it was
    EXPECT_EQ(std::memcmp(s.GetMemory(), "456789", 6), 0);

    s.LoadFromFile("missing.bin", 0);  // keeps the old data
    EXPECT_EQ(s.GetSize(), 6);
    EXPECT_EQ(std::memcmp(s.GetMemory(), "456789", 6), 0);

    InGame("g.bin", "xyz");
    s.LoadFromFile("g.bin", 0);
    EXPECT_EQ(s.GetSize(), 3);
    s.LoadFromFile("g.bin", 99);
    EXPECT_EQ(s.GetSize(), 0);
    s.LoadFromFile("g.bin", -5);
    EXPECT_EQ(s.GetSize(), 3);
}

namespace {

// What stands at each path below a folder, links not followed: the kind and
// the size of each entry, and the bytes of each regular file of modest size.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const fs::file_status st = it->symlink_status(ec);
        std::string entry = std::to_string(int(st.type()));
        if (st.type() == fs::file_type::regular) {
            const uintmax_t size = fs::file_size(it->path(), ec);
            entry += " " + std::to_string(size);
            if (size < 4096) entry += " " + ReadFileText(it->path().string());
        } else if (st.type() == fs::file_type::symlink) {
            entry += " -> " + fs::read_symlink(it->path(), ec).string();
        }
        out[it->path().string()] = entry;
    }
    return out;
}

}  // namespace

// Hostile entries in the save area: every open or save that would write
// through them, wait on them, or cut them short fails at once, and nothing
// inside or outside the area changes.
TEST_F(GameFiles, HostileSaveAreaEntriesAreRefusedAndKept) {
    const std::string area = tmp / "data/Demo";
    const std::string outside = tmp.MakeDir("outside");
    tmp.WriteFile("outside/keep.txt", "keep");
    fs::create_directories(area);
    fs::create_symlink(outside + "/created.txt", area + "/dangling");
    fs::create_directory_symlink(outside, area + "/folderlink");
    ASSERT_EQ(mkfifo((area + "/fifo").c_str(), 0600), 0);
    // A character device (the null device) where the system lets us make one,
    // else a link to it.
    if (mknod((area + "/device").c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0)
        fs::create_symlink("/dev/null", area + "/device");
    // Sparse files: one between the buffer limit and the file limit, one far
    // past both.
    std::error_code ec;
    tmp.WriteFile("data/Demo/between.dat", "");
    fs::resize_file(area + "/between.dat", uint64_t(kBufferMaxSize) + 1, ec);
    tmp.WriteFile("data/Demo/huge.dat", "");
    if (!ec) fs::resize_file(area + "/huge.dat", uint64_t(3) << 30, ec);
    if (ec) GTEST_SKIP() << "cannot make a sparse file here";

    const auto before = Snapshot(tmp.path());
    const char* kAllModes[] = {"w", "wb+", "a", "a+", "r+", "r", "rt"};
    const char* kReadingModes[] = {"a", "a+", "r+", "r", "rt"};
    const struct {
        const char* name;
        bool everyMode;  // else only the modes that read (writing afresh may replace a big file)
        bool save;       // a whole-file save is refused too
    } cases[] = {
        {"dangling", true, true},
        {"folderlink/keep.txt", true, true},
        {"folderlink/new.txt", true, true},
        {"fifo", true, true},
        {"device", true, true},
        {"between.dat", false, false},
        {"huge.dat", false, false},
    };
    for (const auto& c : cases) {
        for (const char* mode : c.everyMode
                                    ? std::vector<const char*>(std::begin(kAllModes), std::end(kAllModes))
                                    : std::vector<const char*>(std::begin(kReadingModes), std::end(kReadingModes))) {
            SLoadSaveFile* f = LoadSave_Open(c.name, mode);
            EXPECT_EQ(f, nullptr) << c.name << " opened with " << mode;
            if (f != nullptr) {
                LoadSave_WriteText(f, "x");
                LoadSave_Close(f);
            }
        }
        if (c.save) EXPECT_FALSE(LoadSave_WriteSaveFile(c.name, "x", 1)) << c.name;
        EXPECT_EQ(Snapshot(tmp.path()), before) << "after " << c.name;
    }
    EXPECT_EQ(LoadSave_OpenFileCount(), 0);
}

// A name ending in a separator names a folder: no file of the bare name is
// made. A save area whose folder cannot be made fails the open at once.
TEST_F(GameFiles, OpensThatCannotBeSavedFailAtOnce) {
    for (const char* name : {"trail/", "trail\\", "sub/trail/"}) {
        EXPECT_EQ(LoadSave_Open(name, "w"), nullptr) << name;
        EXPECT_FALSE(LoadSave_WriteSaveFile(name, "x", 1)) << name;
    }
    EXPECT_FALSE(SaveExists("trail"));
    EXPECT_FALSE(SaveExists("sub/trail"));

    // The data folder is a file: the save area's folder cannot be made.
    tmp.WriteFile("blocker", "keep");
    ScopedEnv blocked{"XDG_DATA_HOME", (tmp / "blocker").c_str()};
    LoadSave_SetSaveArea("Demo", false);
    EXPECT_EQ(LoadSave_Open("progress.sav", "w"), nullptr);
    EXPECT_EQ(LoadSave_Open("progress.sav", "a"), nullptr);
    EXPECT_FALSE(LoadSave_WriteSaveFile("progress.sav", "x", 1));
    EXPECT_EQ(ReadFileText(tmp / "blocker"), "keep");
    EXPECT_EQ(LoadSave_OpenFileCount(), 0);
}
