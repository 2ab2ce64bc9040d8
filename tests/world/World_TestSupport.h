// Helpers of the world's tests: temporary folders, packing projects of
// tests/games (in source and bytecode form), running the runner, a room
// table and step stages that record what the run loop asks of them, and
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
#include "world/rooms/Room_Main.h"
#include "world/rooms/Room_Table.h"
#include "world/run/Run_Stages.h"
#include "world/run/Run_State.h"
#include "world/instances/World_Instances.h"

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

struct RunResult {
    int exitCode;
    std::string output;  // standard output and standard error
};
// Runs a shell command (its words already quoted) and collects what it wrote.
RunResult RunCommand(const std::string& command);
std::string Quote(const std::string& text);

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

// The run state, the room order, the test clock and the services the world
// installs, as they were.
class RunGuard {
public:
    RunGuard();
    ~RunGuard();

private:
    TServiceGuard<IRunStages> m_stages{g_RunStages};
    TServiceGuard<IRoomTable> m_rooms{g_RoomTable};
    int32_t m_newRoom;
    CGameRoom* m_room;
    SCommandLine m_commandLine;
};

// A room as the test table keeps it.
class CTestRoom : public CGameRoom {
public:
    int index = 0;
    int speed = 60;
    bool persistent = false;
};

// Rooms with a speed each; what is done to them is written to the log.
class CTestRoomTable : public IRoomTable {
public:
    std::vector<int> speeds;              // one room per entry
    std::vector<bool> persistent;         // by index, default false
    std::map<int, bool> creationCode;     // rooms with creation code
    std::map<int, int> creationSetsRoom;  // New_Room set by that code
    std::vector<std::string>* log = nullptr;

    int Count() override { return int(speeds.size()); }
    CGameRoom* Create(int index) override;
    void Destroy(CGameRoom* room) override;
    bool IsPersistent(CGameRoom* room) override { return static_cast<CTestRoom*>(room)->persistent; }
    int Speed(CGameRoom* room) override { return static_cast<CTestRoom*>(room)->speed; }
    void SetSpeed(CGameRoom* room, int speed) override { static_cast<CTestRoom*>(room)->speed = speed; }
    void Rejoin(CGameRoom* room) override { Note("rejoin", room); }
    void Keep(CGameRoom* room) override { Note("keep", room); }
    void RunCreatedInstances(CGameRoom* room) override { Note("instances", room); }
    bool RunCreationCode(CGameRoom* room) override;
    void Draw(CGameRoom* room) override { Note("draw", room); }
    ~CTestRoomTable() override;

private:
    void Note(const char* what, CGameRoom* room);
    std::vector<CTestRoom*> m_live;
};

// Step stages that write their names to the log; a stage named in
// `roomChangeAt` sets New_Room to `roomChange` when it runs.
class CRecordingStages : public IRunStages {
public:
    std::vector<std::string> log;
    std::string roomChangeAt;
    int32_t roomChange = ROOM_CHANGE_NONE;

    void PerformEventAll(int type, int subtype) override;
    void RunLibraryInit() override { Note("library init"); }
    void BeginStep() override { Note("begin step"); }
    void NetworkPoll() override { Note("network"); }
    void Timelines() override { Note("timelines"); }
    void Alarms() override { Note("alarms"); }
    void Keyboard() override { Note("keyboard"); }
    void Joystick() override { Note("joystick"); }
    void Mouse() override { Note("mouse"); }
    void Step() override { Note("step"); }
    bool Motion(bool) override {
        Note("motion");
        return false;
    }
    void OtherEvents() override { Note("other"); }
    void AsyncEvents() override { Note("async"); }
    void Collisions() override { Note("collisions"); }
    void EndStep() override { Note("end step"); }
    void Particles() override { Note("particles"); }

protected:
    virtual void Note(const std::string& what);
};

}  // namespace wftest
