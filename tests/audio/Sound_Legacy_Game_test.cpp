// A packed game for the older sound system (new-audio option off): its
// sounds come from SOND and AUDO, music files from the game folder, sounds
// added at run time from the game folder and the save area; the runner
// plays it with OpenAL Soft's null output and answers every query.
#include <unistd.h>

#include "../support/Runner_Env.h"
#include "Audio_TestSupport.h"

using namespace audiotest;

namespace {

std::string ReadText(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

class SoundLegacyGame : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir.File("project/sounds"));
        fs::create_directories(dir.File("out"));
        fs::create_directories(dir.File("save/SoundLegacy"));
        fs::copy_file(WF_SOURCE_DIR "/tests/games/sound_legacy/project.json", dir.File("project/project.json"));
        MakeTone(dir, "project/sounds/tone.wav", "wav", 1, 0.25, 440, 8000);
        fs::copy_file(WF_SOURCE_DIR "/tests/audio/data/tone440.mp3", dir.File("project/sounds/theme.mp3"));
        WriteBytes(dir.File("project/sounds/theme.mid"), {'M', 'T', 'h', 'd', 0, 0, 0, 6});
        // Files the game adds while it runs: one in its folder, one in its save area.
        MakeTone(dir, "out/added.wav", "wav", 1, 0.25, 660, 8000);
        MakeTone(dir, "save/SoundLegacy/saved.wav", "wav", 2, 0.25, 550, 8000);
    }
    std::string Pack(bool bytecode) {
        const std::string game = dir.File(bytecode ? "out/game-bc.win" : "out/game.win");
        const std::string command = PackCommand(dir.File("project"), game, bytecode);
        EXPECT_EQ(std::system((command + " >/dev/null").c_str()), 0) << command;
        return game;
    }
    // Runs the game; answers its log, the console output in *output.
    std::string RunGame(const std::string& game, const std::vector<std::string>& extra, std::string* output) {
        const std::string log = game + ".out";
        std::string command = RunnerTestEnvironment(dir.File("save"), dir.File("config"), 5) + Quote(RunnerPath()) +
                              " -game " + Quote(game) + " -output " + Quote(log);
        for (const std::string& e : extra) command += " " + Quote(e);
        command += " >" + Quote(game + ".console") + " 2>&1";
        const int rc = std::system(command.c_str());
        *output = ReadText(game + ".console");
        EXPECT_EQ(WEXITSTATUS(rc), 0) << *output;
        return ReadText(log);
    }
    TempDir dir;
};

// The lines of the log that the game wrote itself (error reports are
// several lines each; their messages are looked for separately).
std::vector<std::string> GameLines(const std::string& log, const std::vector<std::string>& prefixes) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < log.size()) {
        size_t end = log.find('\n', at);
        if (end == std::string::npos) end = log.size();
        const std::string line = log.substr(at, end - at);
        for (const std::string& p : prefixes)
            if (line.compare(0, p.size() + 1, p + " ") == 0) out.push_back(line);
        at = end + 1;
    }
    return out;
}

const std::vector<std::string> kPrefixes = {"system", "tone", "play",     "stop",  "loop",      "missing",  "all",
                                            "music",  "add",  "hostile",  "added", "discarded", "restored", "replace",
                                            "delete", "act",  "replaced", "cd",    "mci",       "flags"};

TEST_F(SoundLegacyGame, PlaysQueriesAddsAndReplacesItsSounds) {
    const std::string game = Pack(false);
    EXPECT_TRUE(fs::exists(dir.File("out/theme.mid")));
    EXPECT_TRUE(fs::exists(dir.File("out/theme.mp3")));
    std::string output;
    const std::string log = RunGame(game, {}, &output);
    const std::vector<std::string> expected = {
        "system 0 2 0 1",
        "tone snd_tone 0 1 1 0",
        "play 1",
        "stop 0",
        "loop 1",
        "missing 0",
        "all 0",
        "music 1 1",  // theme.mid plays theme.mp3
        "music stopped 0",
        "add 3 4 -1 added.wav 2 0 1 missing.wav",
        "hostile -1 -1 -1",
        "added play 1 1",
        "discarded 0",
        "restored 1",
        "replace 1 added.wav 0 0",
        "delete 1 0 <undefined> 0",
        "act 1",
        "act end 0",
        "replaced snd_tone 0",
        "cd 0 0 0 0 0 0 0 0 0 0 0",
        "mci false | There is no disc in the CD drive (no media). | The file cannot be found or is not an MP3 file.",
        "flags 0 1 1",  // sound_add's preload flag at 0.49, 0.5 and 0.51
    };
    EXPECT_EQ(GameLines(log, kPrefixes), expected) << log << output;
    for (const char* error :
         {"Sound does not exist.", "Trying to replace non-existing sound.", "Trying to delete non-existing sound.",
          "Trying to play non-existing sound.", "File does not exist."})
        EXPECT_NE(log.find(error), std::string::npos) << error;
    EXPECT_EQ(output.find("not available in this build"), std::string::npos) << output;
}

// Without sound the older system's builtins do nothing; the resource
// builtins still read and add files.
TEST_F(SoundLegacyGame, RunsSilentlyWithoutAudio) {
    const std::string game = Pack(false);
    std::string output;
    const std::vector<std::string> lines = GameLines(RunGame(game, {"-noaudio"}, &output), kPrefixes);
    const std::vector<std::string> expected = {
        "system 0 2 0 1",
        "tone snd_tone 0 1 1 0",
        "play 0",
        "stop 0",
        "loop 0",
        "missing 0",
        "all 0",
        "music 0 1",
        "music stopped 0",
        "add 3 4 -1 added.wav 2 0 1 missing.wav",
        "hostile -1 -1 -1",
        "added play 0 0",
        "discarded 0",
        "restored 0",
        "replace 1 added.wav 0 0",
        "delete 1 0 <undefined> 0",
        "act 0",
        "act end 0",
        "replaced snd_tone 0",
        "cd 0 0 0 0 0 0 0 0 0 0 0",
    };
    ASSERT_GE(lines.size(), expected.size()) << output;
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + long(expected.size())), expected) << output;
}

}  // namespace
