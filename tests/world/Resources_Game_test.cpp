// A packed game that inspects and changes its resources while it runs:
// scripts run by index with many arguments, paths edited and transformed,
// a timeline built from script moments and run, object types re-parented
// (their instances following), a room built from nothing and entered, and
// names looked up as assets. Its log is compared with a golden file in both
// forms of the game; the variable lines of the error reports are left out
// (the two forms number the variables differently).
#include <gtest/gtest.h>

#include <regex>

#include "world/World_TestSupport.h"

namespace {

using namespace wftest;

std::string WithoutVariableLines(const std::string& log) {
    static const std::regex kVariableLine("^[A-Za-z_]+\\([0-9]+\\) = .*");
    std::string kept;
    for (const std::string& line : Lines(log))
        if (!std::regex_match(line, kVariableLine)) kept += line + "\n";
    return kept;
}

TEST(ResourcesGame, TheLogEqualsTheGoldenFileInBothForms) {
    TempDir dir;
    const std::string expected = ReadText(GameProject("resources") + "/expected.log");
    RunGameInBothForms(dir, "resources", 12, {}, [&](const GameRun& run) {
        EXPECT_EQ(run.result.exitCode, 0) << run.result.output;
        EXPECT_EQ(WithoutVariableLines(run.log), expected) << run.Form() << "\n" << run.result.output;
    });
}

// object_delete from the deleted object's own event, from an event a child
// inherits from it, and inside a with-loop over its instances: the running
// code goes on to its end (the object's events are freed only at the next
// frame's start), and the object is gone for everything asked after.
TEST(ResourcesGame, AnObjectDeletedByItsOwnRunningCodeFinishesTheRun) {
    TempDir dir;
    const std::string expected = ReadText(GameProject("object_delete") + "/expected.log");
    RunGameInBothForms(dir, "object_delete", 10, {"-headless"}, [&](const GameRun& run) {
        EXPECT_EQ(run.result.exitCode, 0) << run.result.output;
        EXPECT_EQ(run.log, expected) << run.Form() << "\n" << run.result.output;
    });
}

}  // namespace
