// The runner opens the sound device on a worker early in start-up. Whatever
// way the run ends, the device is closed and the worker joined: OpenAL Soft
// warns at exit of a device left open (its warnings are asked for here),
// and a worker never joined aborts the process. A device that cannot open is
// reported where the sounds are prepared.
#include <sys/wait.h>

#include <cstring>

#include "../support/Runner_Env.h"
#include "Audio_TestSupport.h"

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

uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// The offset of the chunk's header (id, size, then its body of at least a
// list count), or 0 when the file has no such chunk.
size_t ChunkAt(const std::vector<uint8_t>& b, const char* id) {
    for (size_t at = 8; at + 12 <= b.size(); at += 8 + size_t(U32(b, at + 4)))
        if (std::memcmp(&b[at], id, 4) == 0) return at;
    return 0;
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
        const std::string command = PackCommand(dir.File("project"), game) + " >/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        if (damaged) {
            std::vector<uint8_t> bytes = ReadBytes(game);
            const size_t at = ChunkAt(bytes, "SCPT");
            EXPECT_NE(at, 0u) << "no script chunk";
            if (at != 0) bytes[at + 10] = 1;  // a count of 65536 entries
            std::ofstream out(game, std::ios::binary);
            out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
        return game;
    }
    SRun Run(const std::string& game, const std::string& drivers) {
        const std::string console = game + ".console", errors = game + ".errors";
        const std::string command = RunnerTestEnvironment(dir.File("save"), dir.File("config"), 1) +
                                    "ALSOFT_LOGLEVEL=2 ALSOFT_DRIVERS=" + drivers + " " + Quote(RunnerPath()) +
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
