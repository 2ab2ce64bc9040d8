// A packed game reads the operating-system variables (this is Linux, on no
// device and in no browser, the browser size the back buffer's) and a
// measured fps_real, and the window colour of its options, in both forms.
#include <gtest/gtest.h>

#include "world/World_TestSupport.h"

namespace {

using namespace wftest;

TEST(OsVariablesGame, LinuxValuesAndAMeasuredFrameRate) {
    TempDir dir;
    const std::vector<std::string> expected = {"os 6 -1 -1 1", "browser 96x64", "fps_real measured 1",
                                               "window colour 65280"};
    RunGameInBothForms(dir, "os_variables", 10, {}, [&](const GameRun& run) {
        EXPECT_EQ(run.result.exitCode, 0) << run.result.output;
        EXPECT_EQ(Lines(run.log), expected) << run.Form();
    });
}

}  // namespace
