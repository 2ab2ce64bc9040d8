// An event pass end to end: the walkers' step event runs for four instances
// a step through the pass's shared set-up, and each step is one case of what
// each instance's own perform guarantees: the event globals and other, an
// instance destroyed, deactivated, made or changed to another object during
// the pass, exit (also inside a with-loop), with-loops, nested events
// (event_inherited, event_perform), the relative flag, argument slots left
// by one run for the next, locals, a room change, a reported error that lets
// the pass go on and a fatal one that ends it. The log is compared with a
// golden file written by the runner that entered the machine once for every
// instance.
#include <gtest/gtest.h>

#include <regex>

#include "world/World_TestSupport.h"

namespace {

using namespace wftest;

TEST(EventPassGameTest, EveryInstanceRunsAsThoughPerformedAloneInBothForms) {
    TempDir dir;
    const std::string expected = ReadText(GameProject("event_pass") + "/expected.log");
    RunGameInBothForms(dir, "event_pass", 30, {"-headless"}, [&](const GameRun& run) {
        // The fatal error of the last case ends the process with -1.
        EXPECT_EQ(run.result.exitCode, 255) << run.result.output;
        EXPECT_EQ(WithoutVariableIds(run.log), expected) << run.Form();
    });
}

// The first ten frames (cases 1 to 10: the walkers' step runs 38 times)
// with more arguments: the log is the golden one's start.
void RunTenFrames(const TempDir& dir, const std::vector<std::string>& more) {
    const std::string game = dir.File("event_pass.win");
    ASSERT_EQ(Pack(GameProject("event_pass"), game, true), "");
    std::vector<std::string> args = {"-game", game, "-output", dir.File("out.log"), "-headless"};
    args.insert(args.end(), more.begin(), more.end());
    const RunResult r = RunRunner(dir, args, 10);
    ASSERT_EQ(r.exitCode, 0) << r.output;
    const std::string expected = ReadText(GameProject("event_pass") + "/expected.log");
    const std::string log = ReadText(dir.File("out.log"));
    EXPECT_EQ(log, expected.substr(0, log.size()));
    EXPECT_NE(log.find("c10 w3 locals 30 0"), std::string::npos) << log;
}

// With the profiler on, each instance's run is one call of the event's code
// (3.8 a frame over the first ten cases: 38 runs), and the log is the same.
TEST(EventPassGameTest, TheProfilerCountsEveryInstancesRun) {
    TempDir dir;
    const std::string profile = dir.File("profile.txt");
    RunTenFrames(dir, {"-profiledump", profile, "0"});
    const std::string table = ReadText(profile);
    const std::regex walkerStep(R"(\nObject\.obj_walker\.Step\.0 +[0-9.]+ +[0-9.]+ +3\.800\n)");
    EXPECT_TRUE(std::regex_search(table, walkerStep)) << table;
}

// With -trace, each instance's run names the code on the debug console.
TEST(EventPassGameTest, TheTraceNamesEveryInstancesRun) {
    TempDir dir;
    const std::string console = dir.File("console.txt");
    RunTenFrames(dir, {"-trace", "-debugoutput", console});
    const std::string text = ReadText(console);
    const std::regex walkerStep(R"(script = Object\.obj_walker\.Step\.0\n)");
    const auto runs = std::distance(std::sregex_iterator(text.begin(), text.end(), walkerStep), std::sregex_iterator());
    EXPECT_EQ(runs, 38) << text;
}

}  // namespace
