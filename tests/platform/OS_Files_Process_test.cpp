// The operating-system layer: whole-file access through descriptors, folder
// removal, link resolution, name matching, and starting processes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "foundation/FileTestHelpers.h"
#include "platform/os/OS_Files.h"
#include "platform/os/OS_Process.h"
#include "platform/os/OS_Time.h"

using wftest::TempDir;
namespace fs = std::filesystem;

namespace {

// Each path kind is paired with the result it must give, then the size limit is tried on both
// sides of a 5-byte file.
TEST(OSFiles, OpenReadTakesRegularFilesOnly) {
    TempDir tmp;
    const std::string file = tmp.WriteFile("f.bin", "hello");
    const std::string fifo = tmp / "pipe";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    // A path that runs through a regular file, such as f.bin/below, counts as missing just like an
    // absent name or an empty path, so callers have one result to handle for all three.
    const struct {
        std::string path;
        OS_File::Result result;
    } cases[] = {
        {file, OS_File::kOk},
        {tmp.path(), OS_File::kNotRegular},
        {fifo, OS_File::kNotRegular},  // must not block waiting for a writer
        {"/dev/null", OS_File::kNotRegular},
        {tmp / "missing", OS_File::kMissing},
        {file + "/below", OS_File::kMissing},
        {"", OS_File::kMissing},
    };
    for (const auto& c : cases) {
        OS_File f;
        EXPECT_EQ(f.OpenRead(c.path, 1u << 20), c.result) << c.path;
    }
    OS_File f;
    // The second argument is an inclusive limit in bytes: "hello" has 5, so 4 refuses it and 5
    // lets it in. The refused object is used again for the next open, so a refusal must leave it
    // reusable.
    EXPECT_EQ(f.OpenRead(file, 4), OS_File::kTooLarge);
    ASSERT_EQ(f.OpenRead(file, 5), OS_File::kOk);
    EXPECT_EQ(f.Size(), 5u);
    // One byte more than is read, all zero, so the five bytes end in a terminator for the string
    // comparison.
    char buf[6] = {};
    ASSERT_TRUE(f.ReadAll(buf, 5));
    EXPECT_STREQ(buf, "hello");
    // ReadAll goes on from where the last read stopped and succeeds for the full count or not at
    // all. After 5 of 5 bytes even a single one more must fail.
    EXPECT_FALSE(f.ReadAll(buf, 1)) << "nothing more to read";
    EXPECT_TRUE(f.Close());
}

TEST(OSFiles, WriteThenRead) {
    TempDir tmp;
    OS_File w;
    ASSERT_TRUE(w.OpenWrite(tmp / "out.bin"));
    // 3 MiB go out in one call, and the lone 'y' at 12345 makes the content uneven, so data
    // shifted or repeated on the way would not compare equal.
    std::string big(3 << 20, 'x');
    big[12345] = 'y';
    ASSERT_TRUE(w.WriteAll(big.data(), big.size()));
    EXPECT_TRUE(w.Close());
    EXPECT_EQ(wftest::ReadFileText(tmp / "out.bin"), big);
    // The same object, now closed, is tried on a folder that does not exist. The failed open must
    // leave it closed, which the write below relies on.
    EXPECT_FALSE(w.OpenWrite(tmp / "no/such/folder/x"));
    EXPECT_FALSE(w.WriteAll("x", 1)) << "not open";
}

// Files named on the command line (recordings) open only when regular:
// a pipe without a peer, a device or a folder is refused at once, untouched.
TEST(OSFiles, CommandLineStreamsTakeRegularFilesOnly) {
    TempDir tmp;
    const std::string file = tmp.WriteFile("run.rec", "frames");
    ASSERT_EQ(mkfifo((tmp / "pipe").c_str(), 0600), 0);
    // Both directions matter for the pipe: a plain open for reading waits for a writer, and one
    // for writing waits for a reader.
    for (const bool write : {false, true}) {
        for (const std::string& path : {tmp / "pipe", tmp.path(), std::string("/dev/null"), std::string("/dev/zero")}) {
            std::FILE* f = OS_OpenRegularStream(path, write);
            EXPECT_EQ(f, nullptr) << path << (write ? " for writing" : " for reading");
            if (f != nullptr) std::fclose(f);
        }
    }
    std::FILE* read = OS_OpenRegularStream(file, false);
    ASSERT_NE(read, nullptr);
    char text[8] = {};
    // Eight bytes are asked for and the file holds six, so the short count shows that the stream
    // ends where "frames" does.
    EXPECT_EQ(std::fread(text, 1, sizeof text, read), 6u);
    std::fclose(read);
    EXPECT_EQ(OS_OpenRegularStream(tmp / "missing.rec", false), nullptr);
    // Writing empties the file, or makes it.
    for (const std::string& path : {file, tmp / "new.rec"}) {
        // The first path still holds the six bytes of "frames". Were it not emptied, writing three
        // would read back as "newmes".
        std::FILE* written = OS_OpenRegularStream(path, true);
        ASSERT_NE(written, nullptr) << path;
        std::fputs("new", written);
        // The stream buffers its text, so it must be closed before the file is read back.
        std::fclose(written);
        EXPECT_EQ(wftest::ReadFileText(path), "new");
    }
}

// Logs named on the command line (-output, -debugoutput): a regular file,
// made when absent, or the process's own stdout or stderr; a pipe without a
// reader, a device or a folder is refused at once instead of blocking.
TEST(OSFiles, LogsAppendToRegularFilesAndTheOwnStreamsOnly) {
    TempDir tmp;
    const std::string log = tmp.WriteFile("run.log", "a\n");
    ASSERT_EQ(mkfifo((tmp / "pipe").c_str(), 0600), 0);
    const struct {
        std::string path;
        bool target;
    } cases[] = {
        {log, true},           {tmp / "new.log", true},
        {"/dev/stdout", true}, {"/dev/stderr", true},
        {tmp / "pipe", false}, {tmp.path(), false},
        {"/dev/null", false},  {tmp / "no/such/folder/x.log", true},  // absent: not a pipe or a device
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(OS_IsLogTarget(c.path), c.target) << c.path;
    EXPECT_TRUE(OS_AppendToLog(log, "b\n"));
    EXPECT_TRUE(OS_AppendToLog(tmp / "new.log", "c\n"));
    // The log began as "a\n", so finding both lines in order shows that the append kept what was
    // there.
    EXPECT_EQ(wftest::ReadFileText(log), "a\nb\n");
    EXPECT_EQ(wftest::ReadFileText(tmp / "new.log"), "c\n");
    for (const std::string& path : {tmp / "pipe", tmp.path(), std::string("/dev/null")})
        EXPECT_FALSE(OS_AppendToLog(path, "x\n")) << path;
    // Empty text takes the accepted path for stderr without putting anything into the test's own
    // output.
    EXPECT_TRUE(OS_AppendToLog("/dev/stderr", ""));
}

// Writing never follows a final link, never waits on a pipe and never cuts
// what is not a regular file; each refusal leaves the entry as it was.
TEST(OSFiles, OpenWriteTakesRegularFilesOnly) {
    TempDir tmp;
    const std::string kept = tmp.WriteFile("kept.txt", "kept");
    fs::create_symlink(kept, tmp / "link");
    fs::create_symlink(tmp / "missing.txt", tmp / "dangling");
    ASSERT_EQ(mkfifo((tmp / "pipe").c_str(), 0600), 0);
    for (const std::string& path :
         {tmp / "link", tmp / "dangling", tmp / "pipe", tmp.path(), std::string("/dev/null")}) {
        OS_File w;
        EXPECT_FALSE(w.OpenWrite(path)) << path;
    }
    // Following the first link would have cut this file to nothing, and following the dangling one
    // would have created missing.txt.
    EXPECT_EQ(wftest::ReadFileText(kept), "kept");
    EXPECT_FALSE(fs::exists(tmp / "missing.txt"));
    EXPECT_EQ(OS_GetEntryKind(tmp / "pipe", nullptr), OS_EntryKind::kOther);
    // The kind is that of the entry itself, not of what it points to: a dangling link is a link,
    // not kNone.
    EXPECT_EQ(OS_GetEntryKind(tmp / "dangling", nullptr), OS_EntryKind::kLink);
    uint64_t size = 0;
    EXPECT_EQ(OS_GetEntryKind(kept, &size), OS_EntryKind::kRegular);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(OS_GetEntryKind(tmp / "none", nullptr), OS_EntryKind::kNone);
}

// Covers a tree that holds a link to a folder outside it and folders without write permission; the
// outside folder must survive and the tree must not.
TEST(OSFiles, RemoveTreeKeepsLinkTargetsAndPassesReadOnlyFolders) {
    TempDir tmp;
    tmp.WriteFile("target/t.txt", "t");
    tmp.WriteFile("tree/a/b/c.txt", "c");
    fs::create_directory_symlink(tmp / "target", tmp / "tree/a/link");
    // Removing an entry needs write permission on its folder, so an ordinary user must have that
    // given back before c.txt can go. The modes are set last because creating the files and the
    // link needs it as well.
    fs::permissions(tmp / "tree/a/b", fs::perms::owner_read | fs::perms::owner_exec);
    fs::permissions(tmp / "tree/a", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_TRUE(OS_RemoveTree(tmp / "tree"));
    EXPECT_FALSE(fs::exists(tmp / "tree"));
    EXPECT_TRUE(fs::exists(tmp / "target/t.txt"));
    // The tree is already gone, and removing a missing folder is reported as a failure, not as
    // nothing to do.
    EXPECT_FALSE(OS_RemoveTree(tmp / "tree"));
    EXPECT_FALSE(OS_RemoveTree(tmp / "target/t.txt")) << "not a folder";
}

// The expected paths are built from the temporary folder's own path, so they hold when that path
// contains no links itself.
TEST(OSFiles, ResolveLinksAndNameMatching) {
    TempDir tmp;
    tmp.MakeDir("real/sub");
    fs::create_directory_symlink(tmp / "real", tmp / "alias");
    // The link in the middle is replaced and the rest kept, though new.txt does not exist.
    EXPECT_EQ(OS_ResolveLinks(tmp / "alias/sub/new.txt"), tmp / "real/sub/new.txt");
    EXPECT_EQ(OS_ResolveLinks(tmp / "missing/x"), tmp / "missing/x");
    // A link whose target is missing still says where an open would land.
    fs::create_symlink("../elsewhere/file.txt", tmp / "real/dangling");
    // A relative target counts from the folder that really holds the link: alias leads to real,
    // and "../elsewhere" from there is a sibling of real.
    EXPECT_EQ(OS_ResolveLinks(tmp / "alias/dangling"), tmp / "elsewhere/file.txt");
    fs::create_symlink("/nowhere/at/all", tmp / "absolute");
    EXPECT_EQ(OS_ResolveLinks(tmp / "absolute"), "/nowhere/at/all");
    // The two links point at each other, so resolving must give up at some point; the empty string
    // is its answer.
    fs::create_symlink(tmp / "loop2", tmp / "loop1");
    fs::create_symlink(tmp / "loop1", tmp / "loop2");
    EXPECT_EQ(OS_ResolveLinks(tmp / "loop1/x"), "");

    tmp.WriteFile("names/README.txt", "");
    tmp.WriteFile("names/readme.TXT", "");
    std::string found;
    OS_FolderNames names;
    // The wanted spelling equals neither file exactly. At the second letter 'E' (0x45) sorts
    // before 'e' (0x65), and already 'R' (0x52) before 'r' (0x72), so README.txt wins.
    ASSERT_TRUE(names.Find(tmp / "names", "ReadMe.Txt", found));
    EXPECT_EQ(found, "README.txt") << "the first in byte order";
    EXPECT_FALSE(names.Find(tmp / "names", "readme", found));
    EXPECT_FALSE(names.Find(tmp / "nowhere", "x", found));
    EXPECT_EQ(names.FolderScans(), 1u) << "one listing answers every look-up while the folder stays as it was";
}

// The runner's own replacements keep a folder's index of names; a batch of
// them lands whole with its new names found at once, and leaves no new file
// behind when dropped; a change by anyone else lists the folder again.
TEST(OSFiles, FolderNamesFollowReplacementsAndOutsideChanges) {
    TempDir tmp;
    tmp.WriteFile("f/Old.txt", "old");
    OS_FolderNames names;
    std::string found;
    // This first look-up lists the folder and builds the index; it is the one scan that the count
    // further down allows.
    ASSERT_TRUE(names.Find(tmp / "f", "OLD.TXT", found));
    // Writes one file through a replacement that knows the index, then either hands it to the
    // batch or commits it alone. A failed ASSERT here leaves the lambda, not the whole test.
    auto write = [&](const std::string& name, const std::string& text, OS_ReplaceBatch* batch) {
        OS_File file;
        ASSERT_TRUE(file.OpenReplace(tmp / ("f/" + name), nullptr, &names));
        ASSERT_TRUE(file.WriteAll(text.data(), text.size()));
        if (batch != nullptr)
            ASSERT_TRUE(batch->Add(file));
        else
            ASSERT_TRUE(file.Commit());
    };
    write("New.txt", "new", nullptr);
    ASSERT_TRUE(names.Find(tmp / "f", "new.TXT", found));
    EXPECT_EQ(found, "New.txt");
    {
        OS_ReplaceBatch batch(&names);
        for (int i = 0; i < 20; ++i) write("B" + std::to_string(i), std::to_string(i), &batch);
        write("Old.txt", "replaced", &batch);
        EXPECT_FALSE(names.Find(tmp / "f", "b3", found)) << "not there before the batch lands";
        size_t renamed = 0;
        EXPECT_TRUE(batch.Commit(&renamed));
        // Twenty new names and the replaced Old.txt make 21 renames.
        EXPECT_EQ(renamed, 21u);
    }
    EXPECT_EQ(wftest::ReadFileText(tmp / "f/Old.txt"), "replaced");
    ASSERT_TRUE(names.Find(tmp / "f", "b13", found));
    EXPECT_EQ(found, "B13");
    {
        // This batch goes out of scope without a Commit, which must discard its file.
        OS_ReplaceBatch dropped(&names);
        write("Gone.txt", "never", &dropped);
    }
    EXPECT_FALSE(names.Find(tmp / "f", "gone.txt", found));
    EXPECT_EQ(names.FolderScans(), 1u) << "the runner's own changes list nothing again";
    size_t entries = 0;
    for (const auto& e : fs::directory_iterator(tmp / "f")) entries += e.is_regular_file() ? 1 : 0;
    // Old.txt, New.txt and B0 to B19 make 1 + 1 + 20 = 22; a leftover from either batch would
    // raise the count.
    EXPECT_EQ(entries, 22u) << "no new file left behind";

    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a tick of the folder clock
    tmp.WriteFile("f/Outside.txt", "o");
    ASSERT_TRUE(names.Find(tmp / "f", "OUTSIDE.txt", found));
    EXPECT_EQ(names.FolderScans(), 2u);
}

TEST(OSFiles, TemporaryFolders) {
    TempDir tmp;
    const std::string made = OS_MakeTempDirectory(tmp.path(), "p_");
    ASSERT_NE(made, "");
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(made.rfind(tmp / "p_", 0), 0u);
    EXPECT_EQ(made.size(), (tmp / "p_").size() + 6);
    EXPECT_NE(OS_MakeTempDirectory(tmp.path(), "p_"), made);
    EXPECT_EQ(OS_MakeTempDirectory(tmp / "missing", "p_"), "");
}

// Polls until the process ends, for at least 1000 x 5 ms = 5 seconds before giving up. The
// negative results lie outside the range of exit codes and tell the failures apart: -1000 for an
// end that set no code, -2000 for a failed poll, -3000 for a process still running.
int WaitForExit(int pid) {
    int code = -1000;
    for (int i = 0; i < 1000; ++i) {
        const int r = OS_PollProcess(pid, &code);
        if (r != 0) return r == 1 ? code : -2000;
        OS_SleepMillis(5);
    }
    return -3000;
}

TEST(OSProcess, ExitCodesFoldersAndFailures) {
    TempDir tmp;
    int pid = OS_SpawnProcess({"sh", "-c", "exit 7"}, nullptr);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitForExit(pid), 7);

    pid = OS_SpawnProcess({"sh", "-c", "kill -TERM $$"}, nullptr);
    ASSERT_GT(pid, 0);
    // An end by signal is reported as 128 plus its number, so SIGTERM gives 143 and cannot be
    // mistaken for the plain exit code 15.
    EXPECT_EQ(WaitForExit(pid), 128 + 15);

    // The output name is relative, so here.txt lands in the temporary folder only if the child was
    // started there.
    pid = OS_SpawnProcess({"sh", "-c", "pwd > here.txt"}, tmp.path().c_str());
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WaitForExit(pid), 0);
    EXPECT_EQ(wftest::ReadFileText(tmp / "here.txt"), tmp.path() + "\n");

    // A program or folder that cannot be used must fail the spawn itself, not show up later as a
    // child with an odd exit code.
    EXPECT_EQ(OS_SpawnProcess({"wf-no-such-program"}, nullptr), -1);
    EXPECT_EQ(OS_SpawnProcess({}, nullptr), -1);
    EXPECT_EQ(OS_SpawnProcess({"sh"}, (tmp / "missing").c_str()), -1);
    EXPECT_EQ(OS_PollProcess(-1, nullptr), -1);
}

TEST(OSTime, MonotonicClockAdvancesBySleeps) {
    const int64_t a = OS_MonotonicMicros();
    OS_SleepMillis(2);
    const int64_t b = OS_MonotonicMicros();
    // The clock counts microseconds, so a sleep of 2 ms must move it by at least 2000; there is no
    // upper bound, since a busy machine may wake the thread late.
    EXPECT_GE(b - a, 2000);
    // Zero and negative times have only to return; a negative one taken as a huge unsigned wait
    // would hang the test here.
    OS_SleepMillis(0);
    OS_SleepMillis(-5);
}

}  // namespace
