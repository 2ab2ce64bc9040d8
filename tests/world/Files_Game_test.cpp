// A packed game that writes text, binary, INI, JSON and secure-map files into
// its save area, reads them back, copies a file shipped beside it, searches
// both areas, and leaves a file and an INI document open when it ends.
#include <gtest/gtest.h>

#include <filesystem>

#include "world/World_TestSupport.h"

namespace {

using namespace wftest;

TEST(FilesGame, WritesReadsAndKeepsWhatThePlayerSaved) {
    TempDir dir;
    for (bool bytecode : {false, true}) {
        std::filesystem::remove_all(dir.File("save"));
        const std::string game = dir.File(bytecode ? "files-bc.win" : "files.win");
        ASSERT_EQ(Pack(GameProject("files"), game, bytecode), "");
        WriteText(dir.File("shipped.txt"), "from the game folder");
        WriteText(dir.File("both.txt"), "game copy");
        const std::string out = dir.File("files.out");
        std::remove(out.c_str());
        const RunResult r = RunRunner(dir, {"-game", game, "-headless", "-output", out});
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(ReadText(out),
                  "text:hello\n"
                  "bin:42,44\n"
                  "ini:0.75\n"
                  "json:{ \"hero\": \"Ada\" }\n"
                  "json back:Ada\n"
                  "secure:Ada\n"
                  "copy:01\n"
                  "found:both.txt\n"
                  "found:copied.txt\n"
                  "found:shipped.txt\n"
                  "done\n")
            << bytecode;
        const std::string save = dir.File("save") + "/FilesGame/";
        EXPECT_EQ(ReadText(save + "notes/today.txt"), "hello\r\n");
        EXPECT_EQ(ReadText(save + "copied.txt"), "from the game folder");
        EXPECT_EQ(ReadText(save + "cfg.ini"), "[sound]\r\nvolume=\"0.750000\"\r\n");
        // Still open when the game ended: written all the same.
        EXPECT_EQ(ReadText(save + "left_open.txt"), "kept");
        EXPECT_EQ(ReadText(save + "left_open.ini"), "[a]\r\nb=\"c\"\r\n");
        EXPECT_EQ(ReadText(dir.File("both.txt")), "game copy");
    }
}

}  // namespace
