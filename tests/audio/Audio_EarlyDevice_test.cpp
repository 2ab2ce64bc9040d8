// The runner opens the sound device on a worker early in start-up. Whatever
// way the run ends, the device is closed and the worker joined: OpenAL Soft
// warns at exit of a device left open (its warnings are asked for here),
// and a worker never joined aborts the process. A device that cannot open is
// reported where the sounds are prepared.
#include <sys/wait.h>

#include "Audio_TestSupport.h"
#include "../support/Runner_Env.h"

using namespace audiotest;

namespace {

struct SRun {
    int exitCode;
    std::string output;  // the console
    std::string errors;  // stderr: OpenAL Soft's own lines
};

std::string ReadText(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

class AudioEarlyDevice : public ::testing::Test {
protected:
    // A game of one script, packed; with its script list damaged when asked
    // (the file's first pass reads no scripts: loading fails later, after
    // the device's worker started).
    std::string Pack(bool damaged) {
        fs::create_directories(dir.File("project"));
        std::ofstream(dir.File("project/project.json"))
            << R"({"name": "Early", "display_name": "Early", "game_id": 9, "room_order": [0],
                   "scripts": [{"name": "scr_one", "source": "return 1;"}]})";
        const std::string game = dir.File(damaged ? "damaged.win" : "game.win");
        const std::string command = "python3 " + Quote(WF_SOURCE_DIR "/tools/gamepack/gamepack") + " " +
                                    Quote(dir.File("project")) + " -o " + Quote(game) + " >/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        if (damaged) {
            std::vector<uint8_t> bytes = ReadBytes(game);
            // The chunks after the container's 8 bytes: id, size, body.
            size_t at = 8;
            while (at + 12 <= bytes.size() && std::string(bytes.begin() + long(at), bytes.begin() + long(at) + 4) != "SCPT")
                at += 8 + (uint32_t(bytes[at + 4]) | uint32_t(bytes[at + 5]) << 8 | uint32_t(bytes[at + 6]) << 16 |
                           uint32_t(bytes[at + 7]) << 24);
            EXPECT_LE(at + 12, bytes.size()) << "no script chunk";
            if (at + 12 <= bytes.size()) bytes[at + 10] = 1;  // a count of 65536 entries
            std::ofstream(game, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
        }
        return game;
    }
    SRun Run(const std::string& game, const std::string& drivers) {
        const std::string console = game + ".console", errors = game + ".errors";
        const std::string command = RunnerTestEnvironment(dir.File("save"), dir.File("config"), 1) +
                                    "ALSOFT_LOGLEVEL=2 ALSOFT_DRIVERS=" + drivers + " " + Quote(WF_RUNNER_PATH) +
                                    " -game " + Quote(game) + " >" + Quote(console) + " 2>" + Quote(errors);
        const int rc = std::system(command.c_str());
        return SRun{WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, ReadText(console), ReadText(errors)};
    }
    TempDir dir;
};

TEST_F(AudioEarlyDevice, EveryEndClosesTheDevice) {
    const struct {
        const char* name;
        bool damaged;
        const char* drivers;
        int exitCode;
        const char* line;  // a line of the console, in its place
    } cases[] = {
        {"plays", false, "null", 0, "Sound_Prepare() \nInitGraphics() \n"},
        {"fails to load", true, "null", 1, "Failed to load the game\nchunk SCPT"},
        {"no device", false, "nosuch", 0,
         "Sound_Prepare() \nNo audio device (no audio output device could be opened): the game runs without sound\n"
         "InitGraphics() \n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SRun r = Run(Pack(c.damaged), c.drivers);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.output << r.errors;
        EXPECT_NE(r.output.find(c.line), std::string::npos) << r.output;
        EXPECT_EQ(r.errors.find("not closed"), std::string::npos) << r.errors;
        EXPECT_EQ(r.errors.find("terminate"), std::string::npos) << r.errors;
    }
}

}  // namespace
