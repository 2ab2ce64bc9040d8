// Packed games with liquid particles, run end to end: a box of water poured
// into a static container, and the particle builtins' calls read back
// through their results, buffers and messages.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "world/World_TestSupport.h"

namespace {

using namespace wftest;

std::vector<std::string> RunLog(const TempDir& dir, const std::string& name, int maxFrames) {
    const std::string game = dir.File(name + ".win");
    EXPECT_EQ(Pack(GameProject(name), game, false), "") << name << " does not pack";
    const std::string output = game + ".out";
    const RunResult r = RunRunner(dir, {"-game", game, "-output", output, "-headless"}, maxFrames);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output.find("Sanitizer"), std::string::npos) << r.output;
    return Lines(ReadText(output));
}

bool Has(const std::vector<std::string>& log, const std::string& line) {
    for (const std::string& l : log)
        if (l == line) return true;
    return false;
}

TEST(LiquidGameTest, WaterPouredIntoAStaticContainerStaysInIt) {
    // The lattice of the group's box, counted here: 0.75 diameters of a
    // 3-pixel radius at 0.1 m a pixel, over half extents of 4 m and 2.5 m.
    const float stride = 0.75f * 2 * (3 * 0.1f);
    auto along = [stride](float h) {
        int n = 0;
        for (int k = -100; k <= 100; ++k)
            if (std::fabs(float(k) * stride) <= h) ++n;
        return n;
    };
    const int lattice = along(40 * 0.1f) * along(25 * 0.1f);
    ASSERT_EQ(lattice, 17 * 11);

    TempDir dir;
    const std::vector<std::string> log = RunLog(dir, "liquid_pour", 700);
    const std::string count = std::to_string(lattice);
    for (const std::string& line :
         {"group 0 count " + count, "after 600 steps count " + count + " outside 0", "group count " + count,
          std::string("mass agrees 1"), std::string("centre agrees 1"), std::string("velocity agrees 1"),
          std::string("level 1")})
        EXPECT_TRUE(Has(log, line)) << line << "\n" << ReadText(dir.File("liquid_pour.win.out"));
}

TEST(LiquidGameTest, ParticleBuiltinsReadBackWhatTheySet) {
    TempDir dir;
    const std::vector<std::string> log = RunLog(dir, "liquid_calls", 40);
    EXPECT_EQ(log, Lines(ReadText(GameProject("liquid_calls") + "/expected.log")));
}

}  // namespace
