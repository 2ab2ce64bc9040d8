/*
 * Gives tests scratch folders, packs and runs game projects through shell commands, reads back
 * what the runs wrote, and puts changed process state back. RunGameInBothForms ties the helpers
 * together: it packs a project into the test's folder, runs the result, and hands exit data and
 * log text to the caller's check. The folder is the shared state: runs started with the same
 * TempDir use the same save and config folders. The two guards work by scope, changing state in
 * the constructor and resetting it in the destructor.
 */
#include "world/World_TestSupport.h"

#include "graphics/Image_Decode.h"
#include "support/Runner_Env.h"

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>

namespace wftest {

TempDir::TempDir() {
    std::random_device rd;
    // create_directory returns false without an error when the name is already taken, so a folder
    // that exists is never adopted; another number is drawn instead. After 100 misses path stays
    // empty, which the destructor checks before it removes anything.
    for (int i = 0; i < 100; ++i) {
        fs::path p = fs::temp_directory_path() / ("wf_world_" + std::to_string(rd()));
        std::error_code ec;
        if (fs::create_directory(p, ec)) {
            path = fs::canonical(p).string();
            return;
        }
    }
    ADD_FAILURE() << "cannot create a temporary folder";
}

TempDir::~TempDir() {
    std::error_code ec;
    if (!path.empty()) {
        // Read-only entries made by a test must not stop the removal.
        for (auto& entry : fs::recursive_directory_iterator(path, ec))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path, ec);
    }
}

// A final line end adds no empty line, but blank lines inside the text are kept: "a\n\nb\n" gives
// "a", "", "b", and an empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t from = 0;
    while (from < text.size()) {
        size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(from, end - from));
        from = end + 1;
    }
    return lines;
}

// A file that cannot be opened reads as "", the same as an empty one.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string GameProject(const std::string& name) { return std::string(WF_SOURCE_DIR) + "/tests/games/" + name; }

std::string Pack(const std::string& project, const std::string& out, bool bytecode) {
    const RunResult r = RunCommand(PackCommand(project, out, bytecode, false));
    return r.exitCode == 0 ? "" : r.output;
}

RunResult RunRunner(const TempDir& dir, const std::vector<std::string>& args, int maxFrames) {
    std::string command = RunnerTestEnvironment(dir.File("save"), dir.File("config"), maxFrames) + Quote(RunnerPath());
    for (const std::string& a : args) command += " " + Quote(a);
    return RunCommand(command);
}

void RunGameInBothForms(const TempDir& dir, const std::string& name, int maxFrames,
                        const std::vector<std::string>& extraArgs, const std::function<void(const GameRun&)>& check) {
    for (const bool bytecode : {false, true}) {
        const std::string game = dir.File(name + (bytecode ? "-bc.win" : ".win"));
        const std::string packed = Pack(GameProject(name), game, bytecode);
        if (!packed.empty()) {
            ADD_FAILURE() << name << " does not pack: " << packed;
            return;
        }
        const std::string output = game + ".out";
        std::vector<std::string> args = {"-game", game, "-output", output};
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        const RunResult r = RunRunner(dir, args, maxFrames);
        check(GameRun{bytecode, r, ReadText(output)});
    }
}

// With multiline, ^ matches at each line start, so "hp(12) = 5\n" is removed whole. The pattern
// needs the line end, so a last line without one stays.
std::string WithoutVariableIds(const std::string& log) {
    static const std::regex dumpLine(R"(^[A-Za-z_][A-Za-z0-9_]*\([0-9]+\) = .*\n)", std::regex::multiline);
    return std::regex_replace(log, dumpLine, "");
}

bool ReadDumpedFrame(const TempDir& dir, const std::string& name, SDecodedImage* image) {
    std::error_code error;
    // If the save folder does not exist, the iterator starts at its end and the result is false.
    for (const auto& entry : fs::recursive_directory_iterator(dir.File("save"), error)) {
        if (entry.path().filename() != name) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return Image_DecodePNG(bytes.data(), bytes.size(), *image);
    }
    return false;
}

EnvGuard::EnvGuard(const char* name, const char* value) : m_name(name) {
    const char* old = std::getenv(name);
    // m_had keeps a variable that was set to "" apart from one that was not set.
    m_had = old != nullptr;
    if (m_had) m_old = old;
    if (value != nullptr)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

EnvGuard::~EnvGuard() {
    if (m_had)
        setenv(m_name.c_str(), m_old.c_str(), 1);
    else
        unsetenv(m_name.c_str());
}

RunGuard::RunGuard() : m_newRoom(Game().newRoom), m_room(Game().room), m_commandLine(CommandLineOption()) {
    Run_InitGlobals();
    Room_LoadOrder(nullptr, 0);
}

RunGuard::~RunGuard() {
    Game().run.rooms.clear();
    Run_FreeGlobals();
    Run_InitGlobals();
    Run_FreeGlobals();
    Game().run.carry.Clear();
    Game().depthChanges.Clear();
    Room_LoadOrder(nullptr, 0);
    Timing_SetFakeClock(false);
    // Written back after the resets above, so nothing those calls do to these values lasts.
    Game().newRoom = m_newRoom;
    Game().room = m_room;
    CommandLineOption() = m_commandLine;
}

}  // namespace wftest
