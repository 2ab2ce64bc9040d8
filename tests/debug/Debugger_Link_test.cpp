// The debugger link end to end: a small debugger client written in Python
// (Debugger_client.py) drives a packed game over 127.0.0.1 with the token,
// and is refused without it or for damaged requests while the game goes on.
#include <gtest/gtest.h>

#include "Debug_TestSupport.h"

namespace {

using namespace debugtest;

TEST(DebuggerLinkTest, APythonClientReadsSetsBreaksStepsAndIsRefusedWithoutTheToken) {
    TempFolder folder;
    const std::string client = std::string(WF_SOURCE_DIR) + "/tests/debug/Debugger_client.py";
    const RunResult r =
        RunCommand("env LSAN_OPTIONS=use_tls=0:print_suppressions=0:suppressions=" +
                   Quote(std::string(WF_SOURCE_DIR) + "/tests/support/lsan.supp") + " python3 " + Quote(client) + " " +
                   Quote(RunnerPath()) + " " + Quote(Gamepack()) + " " + Quote(Assembler()) + " " + Quote(folder.path));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_NE(r.output.find("all debugger link checks passed"), std::string::npos) << r.output;
}

}  // namespace
