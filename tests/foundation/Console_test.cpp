/*
 * Exercises the two consoles by printing through them and reading back what reached standard
 * output, the log files and the in-memory capture, then checks the text trimming helper. The
 * console tests share global settings: the fixture saves them, points both logs into a new folder
 * and puts them back afterwards, so a test may change a setting freely. The trimming tests need no
 * fixture and own the strings they pass in.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "debug/Debug_Capture.h"
#include "foundation/Console.h"
#include "foundation/MemoryManager.h"

namespace {

// Returns an empty string for a file that cannot be opened, so a missing log and an empty one look
// alike here.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Points both log files at fresh temporary files and restores the settings.
class ConsoleTest : public testing::Test {
protected:
    void SetUp() override {
        saved_ = Console_Settings();
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char dir[] = "/tmp/wf_console_XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        auto& s = Console_Settings();
        s.outputLogOn = true;
        s.outputLogFile = dir_ + "/output.log";
        s.debugLogOn = true;
        s.debugLogFile = dir_ + "/debug.log";
    }
    void TearDown() override {
        Console_Settings() = saved_;
        // The logs go first because rmdir only removes an empty folder.
        std::remove((dir_ + "/output.log").c_str());
        std::remove((dir_ + "/debug.log").c_str());
        rmdir(dir_.c_str());
        // The result is dropped on purpose: text captured in one test must not count towards the
        // exact sizes checked in another.
        Debug_TakeCapture();
    }
    SConsoleSettings saved_;
    std::string dir_;
    // The debugger link's capture, as start-up installs it.
    TServiceGuard<IConsoleCapture> capture_{g_ConsoleCapture, Debug_ConsoleCapture()};
};

TEST_F(ConsoleTest, LongLineIsCutInLogButWholeOnStdout) {
    const std::string text(5000, 'x');
    testing::internal::CaptureStdout();
    OutputConsole->Output("%s", text.c_str());
    // Fetching the text also ends gtest's redirection of standard output.
    EXPECT_EQ(testing::internal::GetCapturedStdout().size(), 5000u);
    EXPECT_EQ(ReadFile(Console_Settings().outputLogFile).size(), 4095u);
}

TEST_F(ConsoleTest, ArgumentTextIsNotReusedAsFormat) {
    // If the finished text were formatted a second time, its %d would ask for an argument that was
    // never passed.
    OutputConsole->Output("%s\n", "100%d done");
    EXPECT_EQ(ReadFile(Console_Settings().outputLogFile), "100%d done\n");
}

TEST_F(ConsoleTest, EachConsoleWritesOnlyItsOwnLog) {
    OutputConsole->Output("game line\n");
    DebugConsole->Output("runner line\n");
    EXPECT_EQ(ReadFile(Console_Settings().outputLogFile), "game line\n");
    EXPECT_EQ(ReadFile(Console_Settings().debugLogFile), "runner line\n");
}

TEST_F(ConsoleTest, HeadlessStillWritesLogFile) {
    Console_Settings().headless = true;
    testing::internal::CaptureStdout();
    DebugConsole->Output("quiet %d\n", 7);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(ReadFile(Console_Settings().debugLogFile), "quiet 7\n");
}

TEST_F(ConsoleTest, UnopenableLogIsSkipped) {
    // Neither folder in this path exists, so the log cannot be created; the line must reach
    // standard output all the same.
    Console_Settings().outputLogFile = dir_ + "/missing/dir/out.log";
    testing::internal::CaptureStdout();
    OutputConsole->Output("still printed\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "still printed\n");
}

TEST_F(ConsoleTest, CaptureDropsWholePiecesThatDoNotFit) {
    // Headless keeps the long pieces off standard output; the capture still has to receive them.
    Console_Settings().headless = true;
    Console_Settings().captureOn = true;
    const std::string piece(4000, 'a');
    for (int i = 0; i < 8; ++i) DebugConsole->Output("%s", piece.c_str());  // 32000 kept
    DebugConsole->Output("%s", std::string(767, 'b').c_str());              // would reach 32767: dropped
    DebugConsole->Output("%s", std::string(766, 'c').c_str());              // 32766: fits
    // The total is 8 * 4000 + 766 = 32766. The 767-byte piece left no part behind, and dropping it
    // did not stop the shorter one after it from being kept.
    const std::string captured = Debug_TakeCapture();
    EXPECT_EQ(captured.size(), 32766u);
    EXPECT_EQ(captured.find('b'), std::string::npos);
    EXPECT_EQ(captured.back(), 'c');
}

TEST(AssignTrimmed, Cases) {
    struct Case {
        const char* source;
        const char* expected;  // null: target stays null
    };
    // Blanks and high bytes are cut at the ends only, so the é inside "aéz" stays. An empty or
    // all-blank source gives an allocated empty string, while a null source gives no string at
    // all.
    const Case cases[] = {
        {"  inner  text\t", "inner  text"},
        {"\t \n  \t", ""},
        {"", ""},
        {"plain", "plain"},
        {"\xC3\xA9t\xC3\xA9", "t"},  // bytes from 0x80 on are blank: accented letters at the ends go
        {" \xF0\x9F\x98\x80\t", ""},
        {"MYC\xC3\xA9", "MYC"},
        {"a\xC3\xA9z", "a\xC3\xA9z"},
        {nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // Starting from null in each round makes the helper provide the block, which is freed at
        // the end of the round.
        char* target = nullptr;
        VCL_AssignTrimmed(&target, c.source);
        if (c.expected == nullptr) {
            EXPECT_EQ(target, nullptr);
        } else {
            ASSERT_NE(target, nullptr) << c.source;
            EXPECT_STREQ(target, c.expected) << c.source;
        }
        MEM_FREE(target);
    }
}

TEST(AssignTrimmed, ReusesLargeEnoughTargetAndLeavesSourceAlone) {
    char* target = static_cast<char*>(MEM_ALLOC(32));
    char* before = target;
    const std::string source = "  kept ";
    VCL_AssignTrimmed(&target, source.c_str());
    // "kept" and its terminator need 5 of the 32 bytes, so the same block must come back.
    EXPECT_EQ(target, before);
    EXPECT_STREQ(target, "kept");
    EXPECT_EQ(source, "  kept ");
    // Trimming a text into itself.
    VCL_AssignTrimmed(&target, target);
    EXPECT_STREQ(target, "kept");
    MEM_FREE(target);
}

}  // namespace
