// The locals an error report lists are those the failing run stored: an
// event pass keeps a code's frame from one instance's run to the next, and
// a run that fails before its own stores must not list what the last run
// left. Three instances of each case, in the begin step, step and end step
// passes, with one local or two, a text or a real, a local stored on some
// paths only, reports the game goes on after and one that ends it. The log,
// with the variables' ids left out of the dumps, is compared with a golden
// file.
#include <gtest/gtest.h>

#include <regex>

#include "world/World_TestSupport.h"

namespace {

using namespace wftest;

std::string WithoutIds(const std::string& log) {
    static const std::regex id(R"(^([A-Za-z_][A-Za-z0-9_]*)\([0-9]+\) = )", std::regex::multiline);
    return std::regex_replace(log, id, "$1 = ");
}

TEST(ErrorLocalsGameTest, AReportListsOnlyWhatTheFailingRunStoredInBothForms) {
    TempDir dir;
    const std::string expected = ReadText(GameProject("error_locals") + "/expected.log");
    RunGameInBothForms(dir, "error_locals", 30, {"-headless"}, [&](const GameRun& run) {
        EXPECT_EQ(run.result.exitCode, 255) << run.result.output;
        EXPECT_EQ(WithoutIds(run.log), expected) << run.Form();
    });
}

}  // namespace
