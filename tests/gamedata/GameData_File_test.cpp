// The game data file end to end: files written by the gamepack writer are
// loaded by the runner (log sequence, exit codes) and in-process (both passes
// over damaged files).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

#include "GameData_TestSupport.h"
#include "gamedata/GameData_File.h"
#include "gamedata/Script_Main.h"
#include "support/Runner_Env.h"

namespace {

// Packs small JSON projects into game data files and checks what each reader makes of them. The
// runner is started as a separate process and judged by its output and exit code, while LoadBytes
// runs the preload and load passes in-process and returns their results, log and error. Damage is
// done by finding a chunk with FindChunk and overwriting a 32-bit field at a fixed distance from
// it. The remaining tests compare the file with a Python dumper, feed the writer projects it must
// refuse, and check how the paths of companion files are derived.
const char* kSmallProject = R"({
  "name": "Demo", "display_name": "Demo Game", "game_id": 7, "room_order": [0],
  "options": {"constants": [["VersionMajor", "3"]]},
  "scripts": [{"name": "scr_one", "source": "return 1;"}, null, {"name": "scr_two", "source": "return 2;"}]
})";

// Splits on newlines and keeps empty lines; a last line without a newline still counts as one.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// In-process loads leave their result in global state, such as the count Script_Count() reports,
// so it is reset on both sides of a test. Each test gets its own fixture object and with it its
// own directory.
class GameDataFileTest : public testing::Test {
protected:
    void SetUp() override { ResetGameData(); }
    void TearDown() override { ResetGameData(); }
    TempDir dir;
};

TEST_F(GameDataFileTest, RunnerLogsBothPassesInOrder) {
    const std::string game = Pack(dir, kSmallProject);
    ASSERT_FALSE(game.empty());
    const RunResult r = RunRunner(dir, {"-game", game});
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // The chunk sizes follow from kSmallProject and change with it. GEN8 has its room count at
    // 0x80, so 128 + 4 for the count + 4 for one room is 136. OPTN has its constant count at 0x3C,
    // so 60 + 4 + 8 for one constant is 72. SCPT is 4 for the count + 12 for three entries + 16
    // for two scripts, which is 32. The size of STRG is read back from the file, 4 bytes after the
    // chunk's name.
    const std::vector<std::string> expected = {
        "RunnerLoadGame: " + game,
        "RunnerLoadGame() - " + game,
        "Checking if INIFile " + dir.path + "/options.ini Exists",
        "!!!!No INI File " + dir.path + "/options.ini",
        "Reading File " + game,
        "Loaded File " + game + "(" + std::to_string(ReadBytes(game).size()) + ")",
        "IFF wad found",
        "Get Header Information",
        "SavePrePend = " + dir.path + "/save/Demo/",
        "InitWFLFunctions",
        "HighScore..Game..Math..Graphic..Action..File..Resource..Interaction..3D..Particle..Misc..DS..Sound..Physics.."
        "Gamepad..Buffers..Networking..Shaders..InitPushFunctions...",
        "Zarn..Fini",
        "ID_STRG",
        "GR_D3D_Init()",
        "Background_InitTextures()",
        "Sprite_InitTextures()",
        "Font_InitTextures()",
        "LoadGameData()",
        "initialise everything!",
        "Process Chunk: GEN8   136",
        "Process Chunk: OPTN   72",
        "Process Chunk: SCPT   32",
        "Process Chunk: STRG   " +
            std::to_string(GetU32(ReadBytes(game), size_t(FindChunk(ReadBytes(game), "STRG")) + 4)),
        "Extension_Prepare() ",
        "Code_Constant_Prepare() ",
        "Script_Prepare() ",
        "TimeLine_Prepare() ",
        "Object_Prepare() ",
        "Preparing 0 objects:",
        "Room_Prepare() ",
        "Sound_Prepare() ",
        "InitGraphics() ",
        "Finished PrepareGame() ",
    };
    // The loader's lines stand in this order among the start-up's own.
    const std::vector<std::string> lines = Lines(r.output);
    size_t at = 0;
    // The position only moves forward, and other lines in between are skipped. A line that comes
    // too early is therefore not found again: the search runs to the end and the assertion names
    // it.
    for (const std::string& line : expected) {
        while (at < lines.size() && lines[at] != line) ++at;
        ASSERT_LT(at, lines.size()) << "missing or out of order: " << line << "\n" << r.output;
    }

    // Head-less with a debug log: nothing on the terminal, all in the file.
    const RunResult quiet = RunRunner(dir, {"-game", game, "-headless", "-debugoutput", dir.File("debug.log")});
    // The exit code must stay 0 and the loader's lines must be absent here, then present in the
    // log file, which shows that they were redirected and not just dropped.
    EXPECT_EQ(quiet.exitCode, 0) << quiet.output;
    EXPECT_EQ(quiet.output.find("RunnerLoadGame"), std::string::npos) << quiet.output;
    const std::vector<uint8_t> logged = ReadBytes(dir.File("debug.log"));
    EXPECT_NE(std::string(logged.begin(), logged.end()).find("Finished PrepareGame() \n"), std::string::npos);
}

TEST_F(GameDataFileTest, MissingOrDamagedGameFileExitsWithCodeOne) {
    RunResult r = RunRunner(dir, {"-game", dir.File("nothing.win")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("Unable to find game!!: " + dir.File("nothing.win")), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("No game to run: -game names a game data file that does not exist"), std::string::npos)
        << r.output;

    const std::string game = Pack(dir, kSmallProject);
    std::vector<uint8_t> bytes = ReadBytes(game);
    // Cuts the tail but leaves the size field alone, so the field promises 3 bytes more than the
    // file has. The error names offset 4 because that is where the field stands.
    bytes.resize(bytes.size() - 3);
    WriteBytes(game, bytes);
    r = RunRunner(dir, {"-game", game});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("Failed to load the game\nat offset 4: size field"), std::string::npos) << r.output;

    // "-game" at the end of the line names no game: none is found.
    r = RunRunner(dir, {"-game"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("Unable to find game!!"), std::string::npos) << r.output;
}

// Without -game the runner takes data.win beside its executable; without
// that file (and with no display for a dialog) it says so and exits with 1.
TEST_F(GameDataFileTest, GameBesideTheExecutable) {
    // A hard link puts the program beside the game without copying its 100 MB.
    const std::string runner = dir.File("runner");
    // A hard link cannot cross file systems, so a copy is the fallback; a freshly written file
    // lacks the execute permission and needs the chmod.
    if (::link(RunnerPath().c_str(), runner.c_str()) != 0) {
        WriteBytes(runner, ReadBytes(RunnerPath()));
        ASSERT_EQ(RunCommand("chmod +x '" + runner + "'").exitCode, 0);
    }
    // The command line is built by hand because the program to start is the one in the test's
    // directory, and it must get no -game argument.
    const std::string env =
        RunnerTestEnvironment(dir.File("save"), dir.File("config"), 1) + "DISPLAY= WAYLAND_DISPLAY= ";
    RunResult r = RunCommand(env + "'" + runner + "'");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.output.find("Unable to find game!!: "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("No game to run: name its data file with -game <file>"), std::string::npos) << r.output;

    Pack(dir, kSmallProject, {}, "data.win");
    r = RunCommand(env + "'" + runner + "'");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("RunnerLoadGame: " + dir.File("data.win")), std::string::npos) << r.output;
}

TEST_F(GameDataFileTest, ContainerEdgeCases) {
    // "FORM" with size 0: nothing to walk, both passes succeed.
    LoadResult r = LoadBytes({'F', 'O', 'R', 'M', 0, 0, 0, 0});
    EXPECT_TRUE(r.preload && r.load) << r.error;

    // A chunk of size 0 is logged and skipped; the next starts 8 bytes on.
    // Chunks are added at the end, so no offset inside the file moves.
    const std::vector<uint8_t> game = ReadBytes(Pack(dir, kSmallProject));
    const long scpt = FindChunk(game, "SCPT");
    // Takes the whole chunk, 4 bytes of name, 4 of size and the payload, so it can be added to
    // another file as it is.
    const std::vector<uint8_t> scptChunk(game.begin() + scpt,
                                         game.begin() + scpt + 8 + long(GetU32(game, size_t(scpt) + 4)));
    // Works on its own copy of the file. The chunk's size is first written as four zero bytes and
    // then filled in at the remembered place, and the size field at offset 4 becomes the new
    // length less the 8 bytes of "FORM" and the field itself.
    auto append = [](std::vector<uint8_t> b, const std::string& id, const std::vector<uint8_t>& payload) {
        for (char c : id) b.push_back(uint8_t(c));
        const size_t at = b.size();
        b.insert(b.end(), 4, 0);
        PutU32(b, at, uint32_t(payload.size()));
        b.insert(b.end(), payload.begin(), payload.end());
        PutU32(b, 4, uint32_t(b.size() - 8));
        return b;
    };
    std::vector<uint8_t> withEmpty = append(game, "HELP", {});
    withEmpty.insert(withEmpty.end(), scptChunk.begin(), scptChunk.end());
    // append() counted only the chunk it added, so the size field has to be set again after the
    // raw insert; otherwise the file would fail on its size.
    PutU32(withEmpty, 4, uint32_t(withEmpty.size() - 8));
    r = LoadBytes(withEmpty);
    EXPECT_TRUE(r.preload && r.load) << r.error;
    // The two log lines must be adjacent: a walk that moved on by anything but the 8 header bytes
    // would not land on the SCPT name.
    EXPECT_NE(r.log.find("Process Chunk: HELP   0\nProcess Chunk: SCPT"), std::string::npos) << r.log;

    // An unknown chunk between two known ones: both are read, the load fails.
    std::vector<uint8_t> withUnknown = append(game, "ZZZZ", {1, 2, 3, 4});
    withUnknown.insert(withUnknown.end(), scptChunk.begin(), scptChunk.end());
    PutU32(withUnknown, 4, uint32_t(withUnknown.size() - 8));
    r = LoadBytes(withUnknown);
    // Only the second pass objects to an unknown chunk, so the first must still succeed.
    EXPECT_TRUE(r.preload);
    EXPECT_FALSE(r.load);
    // The number is the chunk's name read as a 32-bit integer: 'Z' is 0x5A, and 0x5A5A5A5A is
    // 1515870810.
    EXPECT_NE(r.log.find("unknown Chunk ZZZZ:1515870810\nProcess Chunk: SCPT"), std::string::npos) << r.log;
    // The null script keeps its slot, hence 3 and not 2. The file now holds SCPT twice, so 3 and
    // not 6 also shows that the second reading does not add to the first.
    EXPECT_EQ(Script_Count(), 3);
    EXPECT_NE(r.error.find("chunk ZZZZ"), std::string::npos);
}

// Damaged files: every one fails both cleanly and with a line that names
// where, never reading outside the file (the sanitizers watch).
TEST_F(GameDataFileTest, DamagedFilesFailCleanly) {
    const std::vector<uint8_t> game = ReadBytes(Pack(dir, kSmallProject));
    const size_t gen8 = size_t(FindChunk(game, "GEN8"));
    const size_t optn = size_t(FindChunk(game, "OPTN"));
    const size_t scpt = size_t(FindChunk(game, "SCPT"));
    const size_t strg = size_t(FindChunk(game, "STRG"));
    // One 32-bit overwrite per case: `at` counts from the start of the file, and a field inside a
    // chunk lies at the chunk's offset + 8 for its header + the field's own offset.
    struct SCase {
        const char* what;
        size_t at;
        uint32_t value;
        const char* expect;  // part of the error line
    };
    // The right size field is the file's length less 8, so less 9 and less 7 miss it by one on
    // either side. Some counts are chosen where 32-bit arithmetic wraps: 0x40000000 rooms of 4
    // bytes come to exactly 2 to the power 32, which wraps to 0 and would slip past a check that
    // multiplies first. In the last case the first string's length follows the string count and
    // one 4-byte offset per string, hence 4 + 4 times the count.
    const SCase cases[] = {
        {"signature", 0, 0x4D524F46 ^ 0x01010101, "no FORM signature"},
        {"size field one short", 4, uint32_t(game.size() - 9), "size field"},
        {"size field one long", 4, uint32_t(game.size() - 7), "size field"},
        {"chunk size past the end", optn + 4, 0x7FFFFFF0, "chunk OPTN at offset"},
        {"header string offset outside", gen8 + 8 + 0x08, 0xFFFFFF00, "chunk GEN8"},
        {"header string offset 2", gen8 + 8 + 0x28, 2, "chunk GEN8"},
        {"room order count huge", gen8 + 8 + 0x80, 0x40000000, "room order"},
        {"option constants count huge", optn + 8 + 0x3C, 0x10000000, "constant count"},
        {"script list count huge", scpt + 8, 0xFFFFFFFF, "list count"},
        {"script entry outside", scpt + 12, uint32_t(game.size() + 100), "chunk SCPT"},
        {"script name not terminated", scpt + 12, uint32_t(strg + 12), "chunk SCPT"},
        {"string list count huge", strg + 8, 0x3FFFFFFF, "chunk STRG"},
        {"string length huge", strg + 8 + 4 + 4 * GetU32(game, strg + 8), 0x7FFFFFFF, "chunk"},
    };
    for (const SCase& c : cases) {
        std::vector<uint8_t> bytes = game;
        PutU32(bytes, c.at, c.value);
        const LoadResult r = LoadBytes(bytes);
        // Either pass may be the one that refuses, since some damage only shows when the chunks
        // are read in full; the error text then has to point at the right place.
        EXPECT_FALSE(r.preload && r.load) << c.what;
        EXPECT_NE(r.error.find(c.expect), std::string::npos) << c.what << ": " << r.error;
    }
    // Truncated at every offset (the size field kept right, so the walk
    // itself meets the cut), and with the size field left as it was.
    for (size_t cut = 0; cut < game.size(); ++cut) {
        std::vector<uint8_t> bytes(game.begin(), game.begin() + long(cut));
        if (cut >= 8) PutU32(bytes, 4, uint32_t(cut - 8));
        const LoadResult fixed = LoadBytes(bytes);
        // A cut at 8 leaves "FORM" with size 0, which is a valid empty file, as ContainerEdgeCases
        // checks.
        if (cut != 8) {
            EXPECT_FALSE(fixed.preload && fixed.load) << "cut at " << cut;
            EXPECT_FALSE(fixed.error.empty()) << "cut at " << cut;
        }
        // Puts back the size of the uncut file. As every cut is shorter than that, the first pass
        // must already refuse it. Below 8 bytes there is no complete size field to write, so both
        // loads see the same bytes.
        if (cut >= 8) PutU32(bytes, 4, uint32_t(game.size() - 8));
        const LoadResult stale = LoadBytes(bytes);
        EXPECT_FALSE(stale.preload) << "cut at " << cut;
    }
}

// The writer's file, as the independent dumper reads it.
TEST_F(GameDataFileTest, DumperAgreesWithTheWriter) {
    const std::string game = Pack(dir, kSmallProject);
    const RunResult r = RunCommand("python3 '" WF_SOURCE_DIR "/tools/wfdump.py' '" + game + "'");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    // The first chunk stands at 8, right behind the signature and size field, and "return 1;" is 9
    // characters long. The null script is listed as empty and does not shift the ones after it.
    for (const char* expected : {"GEN8 at 8, 136 bytes", "  project 'Demo'", "  display name 'Demo Game'",
                                 "  room order [0]", "  constant 'VersionMajor' = '3'",
                                 "  [0] 'scr_one' source 9 bytes", "  [1] empty", "  [2] 'scr_two' source 9 bytes"})
        EXPECT_NE(r.output.find(expected), std::string::npos) << expected << "\n" << r.output;

    std::vector<uint8_t> bytes = ReadBytes(game);
    // A size of 1 cannot match a file of this length, so the dumper has to check the field itself
    // and exit with 1.
    PutU32(bytes, 4, 1);
    WriteBytes(game, bytes);
    const RunResult bad = RunCommand("python3 '" WF_SOURCE_DIR "/tools/wfdump.py' '" + game + "'");
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.output.find("size field 1 does not match"), std::string::npos) << bad.output;
}

// The writer refuses a project it cannot write.
TEST_F(GameDataFileTest, WriterRefusesBadProjects) {
    struct SCase {
        const char* json;
        const char* message;
    };
    const SCase cases[] = {
        {R"({"scripts": []})", "non-empty \"name\""},
        {R"({"name": ""})", "non-empty \"name\""},
        {R"({"name": "P", "scripts": [{"name": "s", "file": "../../outside.txt"}]})", "outside the project folder"},
        {R"({"name": "P", "options": {"layout": "sideways"}})", "options.layout"},
        // The assembler is found in the build without being named.
        {R"({"name": "P", "bytecode": true, "scripts": [{"name": "s", "source": "x"}]})", "compiling Script.s failed"},
        {"{not json", "not valid JSON"},
    };
    // A value inherited from the environment would name an assembler and bypass the lookup that
    // the bytecode case relies on.
    unsetenv("WF_VMASM");
    for (const SCase& c : cases) {
        std::string error;
        // A refusal shows as an empty path, with the reason in `error`.
        EXPECT_EQ(Pack(dir, c.json, {}, "bad.win", &error), "") << c.json;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.json << ": " << error;
    }
}

TEST(GameDataPaths, IniAndDebugInfoPaths) {
    struct SCase {
        const char* game;
        const char* ini;
        const char* debug;
    };
    // The ini path keeps everything before the last separator, '/' or '\', and joins options.ini
    // with '/', hence the mixed "C:\games/options.ini"; without a folder it is empty. The debug
    // path swaps the text after the last dot of the file name, so "game.tar.win" becomes
    // "game.tar.zrdebug". A dot in a folder does not count: "/games/v1.2/game" has no extension
    // and gives an empty path.
    const SCase cases[] = {
        {"/games/a/data.win", "/games/a/options.ini", "/games/a/data.zrdebug"},
        {"C:\\games\\data.win", "C:\\games/options.ini", "C:\\games\\data.zrdebug"},
        {"data.win", "", "data.zrdebug"},
        {"/games/v1.2/game", "/games/v1.2/options.ini", ""},
        {"/games/x.y/game.tar.win", "/games/x.y/options.ini", "/games/x.y/game.tar.zrdebug"},
    };
    for (const SCase& c : cases) {
        EXPECT_EQ(GameData_IniPath(c.game), c.ini) << c.game;
        EXPECT_EQ(GameData_DebugInfoPath(c.game), c.debug) << c.game;
    }
}

}  // namespace
