// Test helper: the environment a test gives the runner it starts. The runner
// draws offscreen with a fake clock, keeps its save, config and state areas
// (the error log) in the test's folder (its temporary folder too, so a runner that is killed
// leaves nothing behind the test), and leaves out what makes the sanitizer's exit-time leak
// check unreliable:
// - llvmpipe rasterises on the drawing thread (its worker threads, still
//   alive at exit, can crash the leak check in a drawn game);
// - the joystick layer does not load the device-manager library, and the
//   leak check does not scan thread-local storage, which this toolchain's
//   check sometimes misreads at exit for libraries loaded at run time.
#pragma once

#include <cstdlib>
#include <string>

#include "support/Shell.h"

// The runner the end-to-end tests start: the one named by WF_TEST_RUNNER
// (`make test` sets it to the shipped build for a second pass of the game
// tests), else the runner built with the tests.
inline std::string RunnerPath() {
    const char* shipped = std::getenv("WF_TEST_RUNNER");
    return shipped != nullptr && *shipped != '\0' ? std::string(shipped) : std::string(WF_RUNNER_PATH);
}

inline std::string RunnerTestEnvironment(const std::string& saveDir, const std::string& configDir, int maxFrames) {
    const std::string testFolder = saveDir.substr(0, saveDir.find_last_of('/'));
    return "env XDG_DATA_HOME=" + Quote(saveDir) + " XDG_CONFIG_HOME=" + Quote(configDir) +
           " XDG_STATE_HOME=" + Quote(testFolder + "/state") +
           " TMPDIR=" + Quote(testFolder.empty() ? std::string("/") : testFolder) +
           " SDL_VIDEODRIVER=offscreen WF_TEST_FAKE_CLOCK=1 LP_NUM_THREADS=0 SDL_JOYSTICK_DISABLE_UDEV=1" +
           " LSAN_OPTIONS=use_tls=0:print_suppressions=0:suppressions=" +
           Quote(WF_SOURCE_DIR "/tests/support/lsan.supp") + " WF_TEST_MAX_FRAMES=" + std::to_string(maxFrames) + " ";
}

// The command that packs a project folder into a game file with the tools
// built beside the tests: the source form, or bytecode; `check` runs the
// pack's code check (compiling every code as the runner does).
inline std::string PackCommand(const std::string& project, const std::string& out, bool bytecode = false,
                               bool check = true) {
    std::string command = "python3 " + Quote(std::string(WF_SOURCE_DIR) + "/tools/gamepack/gamepack") + " " +
                          Quote(project) + " -o " + Quote(out) + " --assembler " +
                          Quote(std::string(WF_BINARY_DIR) + "/tools/gamepack/gamepack-asm");
    if (bytecode) command += " --bytecode";
    if (!check) command += " --no-check";
    return command;
}
