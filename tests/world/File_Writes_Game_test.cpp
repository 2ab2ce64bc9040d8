// Files that game code writes replace the old ones only whole, when the
// runner is stopped in the middle of a text or INI save (SIGTERM) and when the
// operating system refuses to let a file grow (a file-size limit, as
// `ulimit -f` sets): the old file stands, the failure is a line on the
// console, and no temporary file is left behind.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>

#include "world/Runner_Process.h"

namespace {

using namespace wftest;

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The game saves a text file and an INI document whole in its first step; in
// its second it opens both again, changes a little and spins, as a long save
// would, until the signal stops it there.
TEST(FileWrites, AStopInTheMiddleOfATextSaveKeepsTheWholeOldFile) {
    TempDir dir;
    std::string whole;
    for (int i = 0; i < 100; ++i) whole += "line " + std::to_string(i) + "\r\n";
    whole += "end";
    // The INI document of the first step: ten keys, the newest first.
    std::string wholeIni = "[s]\r\n";
    for (int i = 9; i >= 0; --i) wholeIni += "k" + std::to_string(i) + "=\"1.000000\"\r\n";
    for (const bool bytecode : {false, true}) {
        SCOPED_TRACE(bytecode ? "bytecode" : "source");
        const std::string form = bytecode ? "bc" : "src";
        const std::string game = dir.File("text_save-" + form + ".win");
        ASSERT_EQ(Pack(GameProject("text_save"), game, bytecode), "");
        const std::string output = dir.File("out-" + form + ".txt");
        const std::string console = dir.File("console-" + form + ".txt");
        RunnerProcess runner(dir, {"-game", game, "-output", output, "-debugoutput", console, "-headless", "-noaudio"},
                             form);
        ASSERT_TRUE(WaitForText(output, "writing", 60)) << ReadText(output);
        runner.Signal(SIGTERM);
        EXPECT_EQ(runner.Wait(60), 0);

        const std::string folder = dir.File("save" + form + "/TextSaveGame");
        EXPECT_EQ(ReadText(folder + "/slot.txt"), whole);
        EXPECT_EQ(ReadText(folder + "/slot.ini"), wholeIni);
        EXPECT_EQ(FilesIn(folder), (std::vector<std::string>{"slot.ini", "slot.txt"}));
        EXPECT_EQ(Lines(ReadText(output)), (std::vector<std::string>{"saved", "writing", "game end"}));
        const std::string log = ReadText(console);
        for (const char* name : {"slot.txt", "slot.ini"})
            EXPECT_NE(log.find("File left open when the game was stopped, not written: " + folder + "/" + name),
                      std::string::npos)
                << log;
    }
}

// Under a limit of 1 MiB per file the game saves a buffer and a text file of
// 2 MiB each over files of an earlier run, and then a small file.
TEST(FileWrites, WritesPastTheFileSizeLimitFailWithALineAndLeaveTheOldFiles) {
    TempDir dir;
    const std::string game = dir.File("file_limit.win");
    ASSERT_EQ(Pack(GameProject("file_limit"), game, false), "");
    const std::string folder = dir.File("save/FileLimitGame");
    fs::create_directories(folder);
    WriteText(folder + "/big.bin", "old bin");
    WriteText(folder + "/big.txt", "old text");
    const std::string output = dir.File("out.txt");
    const std::string console = dir.File("console.txt");
    RunnerProcess runner(dir, {"-game", game, "-output", output, "-debugoutput", console, "-headless", "-noaudio"}, "",
                         1 << 20);
    EXPECT_EQ(runner.Wait(120), 0);  // not killed by SIGXFSZ

    EXPECT_EQ(Lines(ReadText(output)), std::vector<std::string>{"done"});
    const std::string log = ReadText(console);
    for (const char* name : {"big.bin", "big.txt"})
        EXPECT_NE(log.find(std::string("Error writing file: ") + folder + "/" + name), std::string::npos) << log;
    EXPECT_EQ(ReadText(folder + "/big.bin"), "old bin");
    EXPECT_EQ(ReadText(folder + "/big.txt"), "old text");
    EXPECT_EQ(ReadText(folder + "/small.txt"), "small");
    EXPECT_EQ(FilesIn(folder), (std::vector<std::string>{"big.bin", "big.txt", "small.txt"}));
}

}  // namespace
