// Test helper: the environment a test gives the runner it starts. The runner
// draws offscreen with a fake clock, keeps its save and config areas in the
// test's folder, and leaves out what makes the sanitizer's exit-time leak
// check unreliable:
// - llvmpipe rasterises on the drawing thread (its worker threads, still
//   alive at exit, can crash the leak check in a drawn game);
// - the joystick layer does not load the device-manager library, whose
//   thread-local storage the leak check of this toolchain misreads at exit.
#pragma once

#include <string>

inline std::string RunnerTestEnvironment(const std::string& saveDir, const std::string& configDir, int maxFrames) {
    auto quote = [](const std::string& s) {
        std::string q = "'";
        for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return q + "'";
    };
    return "env XDG_DATA_HOME=" + quote(saveDir) + " XDG_CONFIG_HOME=" + quote(configDir) +
           " SDL_VIDEODRIVER=offscreen WF_TEST_FAKE_CLOCK=1 LP_NUM_THREADS=0 SDL_JOYSTICK_DISABLE_UDEV=1" +
           " WF_TEST_MAX_FRAMES=" + std::to_string(maxFrames) + " ";
}
