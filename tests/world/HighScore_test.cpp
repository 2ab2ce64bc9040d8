// The high-score table and its file: insertion order, the file's layout as a
// Python reader sees it, and damaged files read without passing their end.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "foundation/FileTestHelpers.h"
#include "world/saves/HighScore.h"

namespace {

// The table and the nobody name, fresh for each test and reset after it.
class HighScores : public ::testing::Test {
protected:
    HighScores() {
        HighScore_SetNobody("<nobody>");
        HighScore_Init();
    }
    ~HighScores() override {
        HighScore_SetNobody("<nobody>");
        HighScore_Init();
        HighScore_WriteFile((tmp / "discard.dat").c_str());  // clears the changed flag
    }
    static std::string Name(int rank) {
        const char* n = HighScore_GetName(rank);
        return n != nullptr ? n : "<null>";
    }
    std::string PythonReads(const std::string& path) {
        const std::string out = tmp / "python.txt";
        const std::string command =
            "python3 " WF_SOURCE_DIR "/tests/world/data/read_hiscore.py '" + path + "' > '" + out + "' 2>&1";
        const int rc = std::system(command.c_str());
        return (rc == 0 ? "" : "FAILED ") + wftest::ReadFileText(out);
    }
    wftest::TempDir tmp;
};

TEST_F(HighScores, InsertionKeepsTheOlderOfEqualScoresAbove) {
    HighScore_Add(nullptr, 0);  // all 0: nothing is strictly below
    EXPECT_FALSE(HighScore_Changed());
    HighScore_Add("a", 100);
    HighScore_Add("b", 80);
    HighScore_Add("c", 50);
    HighScore_Add("d", 50);
    EXPECT_EQ(HighScore_LastRank(), 3);
    EXPECT_EQ(Name(3), "c");
    EXPECT_EQ(Name(4), "d");
    EXPECT_EQ(HighScore_GetValue(4), 50);
    EXPECT_EQ(Name(5), "<nobody>");
    EXPECT_EQ(HighScore_GetValue(0), 0);
    EXPECT_EQ(HighScore_GetName(11), nullptr);
    EXPECT_TRUE(HighScore_Changed());
    HighScore_SetNobody("---");
    HighScore_Clear();
    EXPECT_EQ(Name(1), "---");
    EXPECT_EQ(HighScore_GetValue(1), 0);
}

TEST_F(HighScores, FileLayoutAsPythonReadsIt) {
    HighScore_Add("Alice", 300);     // 5 bytes: 3 bytes of padding
    HighScore_Add("Bobby!!!", 200);  // a multiple of 4: none
    HighScore_Add(nullptr, 100);     // a null name: length 0
    HighScore_Add("Zoë", -5);        // below the zeros: not added
    const std::string path = tmp / "hiscore.dat";
    HighScore_WriteFile(path.c_str());
    EXPECT_FALSE(HighScore_Changed());
    EXPECT_EQ(PythonReads(path),
              "1 Alice 300\n2 Bobby!!! 200\n3 <null> 100\n4 <nobody> 0\n5 <nobody> 0\n6 <nobody> 0\n"
              "7 <nobody> 0\n8 <nobody> 0\n9 <nobody> 0\n10 <nobody> 0\n");

    // Read back into a cleared table.
    HighScore_Clear();
    HighScore_ReadFile(path.c_str());
    EXPECT_EQ(Name(1), "Alice");
    EXPECT_EQ(HighScore_GetValue(2), 200);
    EXPECT_EQ(Name(3), "<null>");
    EXPECT_EQ(Name(4), "<nobody>");
}

TEST_F(HighScores, DamagedFilesKeepWhatWasReadAndNeverReadPastTheEnd) {
    HighScore_Add("Alice", 300);
    HighScore_Add("Bob", 200);
    const std::string good = tmp / "good.dat";
    HighScore_WriteFile(good.c_str());
    const std::string bytes = wftest::ReadFileText(good);

    auto readBack = [&](const std::string& content) {
        const std::string path = tmp.WriteFile("damaged.dat", content);
        HighScore_Clear();
        HighScore_ReadFile(path.c_str());
    };
    auto withSize = [](std::string b) {
        const uint32_t n = static_cast<uint32_t>(b.size());
        for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<char>(n >> (8 * i));
        return b;
    };
    // Cut inside the second entry's name, the stored size made to match.
    readBack(withSize(bytes.substr(0, 8 + 16 + 6)));
    EXPECT_EQ(Name(1), "Alice");
    EXPECT_EQ(HighScore_GetValue(1), 300);
    EXPECT_EQ(Name(2), "<nobody>");
    // A huge name length in the first entry.
    std::string huge = bytes;
    huge[8] = '\xff';
    huge[9] = '\xff';
    readBack(huge);
    EXPECT_EQ(Name(1), "<null>");
    EXPECT_EQ(Name(2), "<nobody>");
    // A stored size beyond the file, a foreign magic, an empty file: nothing.
    readBack(bytes.substr(0, bytes.size() - 1));
    EXPECT_EQ(Name(1), "<nobody>");
    readBack("XXXX" + bytes.substr(4));
    EXPECT_EQ(Name(1), "<nobody>");
    readBack("");
    EXPECT_EQ(Name(1), "<nobody>");
    // A stored size below the header's own eight bytes.
    std::string tiny = bytes;
    tiny[4] = 4;
    tiny[5] = tiny[6] = tiny[7] = 0;
    readBack(tiny);
    EXPECT_EQ(Name(1), "<nobody>");
    EXPECT_FALSE(HighScore_Changed());
}

}  // namespace
