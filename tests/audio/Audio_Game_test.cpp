// A packed game with sounds: gamepack writes its sound chunks, audio-group
// file and streamed file; the runner plays it with a device (OpenAL Soft's
// null output in tests) and silently under -noaudio.
#include <unistd.h>

#include "../support/Runner_Env.h"
#include "Audio_TestSupport.h"

using namespace audiotest;

namespace {

struct GameRun {
    int exitCode;
    std::string output;
    std::string log;
};

std::string ReadText(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// Copies the project of tests/games/audio into the folder with its sounds
// made there, packs it into the folder beside them and runs it.
class AudioGame : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveOggenc()) GTEST_SKIP() << "oggenc is not installed";
        fs::create_directories(dir.File("project/sounds"));
        fs::create_directories(dir.File("out"));
        fs::copy_file(WF_SOURCE_DIR "/tests/games/audio/project.json", dir.File("project/project.json"));
        MakeTone(dir, "project/sounds/tone.wav", "wav", 1, 0.25, 440, 8000);
        MakeTone(dir, "project/sounds/theme.ogg", "ogg", 2, 0.5, 330, 8000);
    }
    std::string Pack(bool bytecode) {
        const std::string game = dir.File(bytecode ? "out/game-bc.win" : "out/game.win");
        const std::string command = PackCommand(dir.File("project"), game, bytecode);
        EXPECT_EQ(std::system((command + " >/dev/null").c_str()), 0) << command;
        return game;
    }
    GameRun RunGame(const std::string& game, const std::vector<std::string>& extra, int frames = 30) {
        const std::string log = game + ".out";
        std::string command = RunnerTestEnvironment(dir.File("save"), dir.File("config"), frames) +
                              Quote(RunnerPath()) + " -game " + Quote(game) + " -output " + Quote(log);
        for (const std::string& e : extra) command += " " + Quote(e);
        command += " >" + Quote(game + ".console") + " 2>&1";
        const int rc = std::system(command.c_str());
        return GameRun{WEXITSTATUS(rc), ReadText(game + ".console"), ReadText(log)};
    }
    TempDir dir;
};

TEST_F(AudioGame, PlaysItsSoundsAndLoadsItsGroup) {
    const std::string game = Pack(false);
    EXPECT_TRUE(fs::exists(dir.File("out/audiogroup1.dat")));
    EXPECT_TRUE(fs::exists(dir.File("out/music/theme.ogg")));
    // The game ends itself once its group is loaded (on a thread of its own);
    // under the fake clock frames do not wait, so the limit is a safety net.
    const GameRun r = RunGame(game, {}, 200000);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.log,
              "system 1\n"
              "asset 2 1 3\n"
              "tone 1 1 0.25\n"
              "theme 1 1 mus_theme\n"
              "packed 0.50 1\n"
              "grouped -1 music_group 1\n"
              "loaded audiogroup_load 1 1\n"
              "grouped plays 1\n")
        << r.output;
    EXPECT_NE(r.output.find("snd_grouped: Audio Group 1 is not loaded"), std::string::npos);
}

TEST_F(AudioGame, RunsSilentlyWithoutAudio) {
    for (const bool bytecode : {false, true}) {
        if (bytecode && access(WF_BINARY_DIR "/tools/gamepack/gamepack-asm", X_OK) != 0) continue;
        const std::string game = Pack(bytecode);
        const GameRun r = RunGame(game, {"-noaudio"}, 3);
        EXPECT_EQ(r.exitCode, 0) << r.output;
        EXPECT_EQ(r.log,
                  "system 0\n"
                  "asset 2 1 3\n"
                  "tone 0 0 -1\n"
                  "theme 0 -1 <undefined>\n"
                  "packed 0 0\n"
                  "grouped -1 music_group 0\n")
            << (bytecode ? "bytecode " : "source ") << r.output;
    }
}

}  // namespace
