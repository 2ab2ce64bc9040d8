// Helpers of the world's tests: temporary folders, packing projects of
// tests/games (in source and bytecode form), running the runner, and
// guards that put the run state back.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "foundation/Run_CommandLine.h"
#include "foundation/Service.h"
#include "foundation/Timing.h"
#include "support/Shell.h"
#include "world/instances/World_Instances.h"
#include "world/rooms/Room_Main.h"
#include "world/run/Run_State.h"

struct SDecodedImage;

namespace wftest {

namespace fs = std::filesystem;

class TempDir {
public:
    TempDir();
    ~TempDir();
    std::string path;  // canonical, no "/" at its end
    std::string File(const std::string& name) const { return path + "/" + name; }
};

std::string ReadText(const std::string& path);
// The lines of a text, without their line ends.
std::vector<std::string> Lines(const std::string& text);
void WriteText(const std::string& path, const std::string& text);

// Packs the project folder into `out`; bytecode: the game's code compiled by
// the helper. "" on success, else the writer's message.
std::string Pack(const std::string& project, const std::string& out, bool bytecode);
// The folder of a project of tests/games.
std::string GameProject(const std::string& name);

// Runs the runner with the test environment (offscreen video, the frame limit
// and the test clock) and the arguments.
RunResult RunRunner(const TempDir& dir, const std::vector<std::string>& args, int maxFrames = 3);

// One run of a game of tests/games in one of its forms.
struct GameRun {
    bool bytecode;
    RunResult result;
    std::string log;  // what the game wrote to its -output file
    const char* Form() const { return bytecode ? "bytecode" : "source"; }
};
// Packs the game in its source form and then its bytecode form and runs each
// for up to maxFrames frames with -output (and the extra arguments); check
// looks at each run. A game that does not pack is a failure.
void RunGameInBothForms(const TempDir& dir, const std::string& name, int maxFrames,
                        const std::vector<std::string>& extraArgs, const std::function<void(const GameRun&)>& check);

// A game's log without the variable dump lines of its error reports, whose
// numbers are the variables' ids (they differ between the two forms).
std::string WithoutVariableIds(const std::string& log);

// The frame that WF_TEST_DUMP_FRAME wrote under the name into the save area
// of a runner run in `dir`, decoded (its pixels a MemoryManager block the
// caller frees); false when no such file was written or it does not decode.
bool ReadDumpedFrame(const TempDir& dir, const std::string& name, SDecodedImage* image);

// Sets an environment variable for the guard's lifetime.
class EnvGuard {
public:
    EnvGuard(const char* name, const char* value);
    ~EnvGuard();

private:
    std::string m_name, m_old;
    bool m_had;
};

// The run state, the room order, the test clock and the command line, as
// they were.
class RunGuard {
public:
    RunGuard();
    ~RunGuard();

private:
    int32_t m_newRoom;
    CGameRoom* m_room;
    SCommandLine m_commandLine;
};

}  // namespace wftest
