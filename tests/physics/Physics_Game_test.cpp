// Packed games with physics rooms, run end to end: a box falling under
// gravity, sub-steps of a faster update speed, collision partners, the
// physics variables, contact records and collision events, joints, and a
// table of calls the physics library would stop the process on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "world/World_TestSupport.h"

namespace {

using namespace wftest;

struct SPackedRun {
    RunResult result;
    std::vector<std::string> log;
};

SPackedRun RunPacked(const TempDir& dir, const std::string& name, const std::vector<std::string>& before = {},
                     int maxFrames = 400) {
    const std::string game = dir.File(name + ".win");
    const std::string packed = Pack(GameProject(name), game, false);
    EXPECT_EQ(packed, "") << name << " does not pack";
    const std::string output = game + ".out";
    std::vector<std::string> args = before;
    for (const char* a : {"-game", game.c_str(), "-output", output.c_str(), "-headless"}) args.emplace_back(a);
    SPackedRun run{RunRunner(dir, args, maxFrames), {}};
    run.log = Lines(ReadText(output));
    return run;
}

// The values of the lines "<tag> <step> <y>".
std::vector<double> Series(const std::vector<std::string>& log, const std::string& tag) {
    std::vector<double> ys;
    for (const std::string& line : log) {
        int step;
        double y;
        if (line.rfind(tag + " ", 0) == 0 && std::sscanf(line.c_str() + tag.size(), " %d %lf", &step, &y) == 2)
            ys.push_back(y);
    }
    return ys;
}

bool Has(const std::vector<std::string>& log, const std::string& line) {
    for (const std::string& l : log)
        if (l == line) return true;
    return false;
}

TEST(PhysicsGameTest, BoxesFallAsTheClosedFormSaysAndOnlyPartnersCollide) {
    TempDir dir;
    const SPackedRun run = RunPacked(dir, "physics_motion");
    ASSERT_EQ(run.result.exitCode, 0) << run.result.output;

    // Gravity 10 m/s² at 0.1 m a pixel, 30 steps a second, from y = 100 onto
    // a floor whose top is at 200 (the 16-pixel box rests at 184).
    const double g = 10, scale = 0.1, dt = 1.0 / 30, y0 = 100;
    const std::vector<double> fall = Series(run.log, "fall");
    ASSERT_EQ(fall.size(), 45u);
    int checked = 0;
    for (size_t k = 0; k < fall.size(); ++k) {
        const double n = double(k + 1), t = n * dt;
        // The library integrates velocity first: y(n) = y0 + g dt² n (n + 1) / 2,
        // within g dt t / 2 of the continuous fall y0 + g t² / 2.
        const double stepped = y0 + g * dt * dt * n * (n + 1) / 2 / scale;
        const double continuous = y0 + g * t * t / 2 / scale;
        if (stepped + 16 >= 199) {
            EXPECT_NEAR(fall[k], 183.5, 1.5) << "step " << n << ": resting on the floor";
            continue;
        }
        EXPECT_NEAR(fall[k], stepped, 1e-3) << "step " << n;
        EXPECT_LE(std::fabs(fall[k] - continuous), g * dt * t / 2 / scale + 1e-3) << "step " << n;
        ++checked;
    }
    EXPECT_GT(checked, 30);

    // Update speed 60 in a room of speed 30: two library steps of 1/60 s.
    const std::vector<double> fast = Series(run.log, "fast");
    ASSERT_EQ(fast.size(), 10u);
    for (size_t k = 0; k < fast.size(); ++k) {
        const double m = 2.0 * double(k + 1), h = 1.0 / 60;
        EXPECT_NEAR(fast[k], y0 + g * h * h * m * (m + 1) / 2 / scale, 1e-3) << "game step " << k + 1;
    }

    // A with a collision event lands on B; C without one falls through.
    EXPECT_TRUE(Has(run.log, "partner A y 183.9"));
    EXPECT_TRUE(Has(run.log, "loner C below the floor 1"));

    // The variables read back what was written.
    for (const char* line :
         {"position 50 60", "rotation 30", "velocity 30 -15", "speed per step 1 -0.50 1.12", "angular velocity 90",
          "damping 0.50 0.25", "flags 1 0 1", "kind 1 0 0", "mass 2.56 inertia 4.37", "speed_x 2 gives velocity 60",
          "no contact points 0", "after a step x 52.538 previous 50.000", "after a step image_angle -32.975 x 52.538"})
        EXPECT_TRUE(Has(run.log, line)) << line;
}

TEST(PhysicsGameTest, ContactRecordsRaiseOnePairOfEventsAStepAndForgetChangedBodies) {
    // Stacked boxes: one pair of events a step with the two points of their
    // one manifold, six points with three library steps a game step; a
    // sensor fires once on entry; instance_change inside a collision event
    // drops the pending records of the old body (run under the sanitizers).
    TempDir dir;
    const SPackedRun run = RunPacked(dir, "physics_contacts");
    ASSERT_EQ(run.result.exitCode, 0) << run.result.output;
    EXPECT_EQ(run.result.output.find("Sanitizer"), std::string::npos) << run.result.output;
    EXPECT_EQ(run.log, Lines(ReadText(GameProject("physics_contacts") + "/expected.log")));
}

TEST(PhysicsGameTest, JointsReadBackTheirSettingsAndGoWithTheirBodies) {
    TempDir dir;
    const SPackedRun run = RunPacked(dir, "physics_joints");
    ASSERT_EQ(run.result.exitCode, 0) << run.result.output;
    EXPECT_EQ(run.log, Lines(ReadText(GameProject("physics_joints") + "/expected.log")));
}

TEST(PhysicsGameTest, CallsTheLibraryWouldAbortOnLeaveTheRunnerRunning) {
    // Without and with debug mode (where each refused call is reported); the
    // game ends on the fatal error of its last room, a polygon of two points.
    for (const bool debug : {false, true}) {
        TempDir dir;
        const SPackedRun run =
            RunPacked(dir, "physics_abort", debug ? std::vector<std::string>{"-debug"} : std::vector<std::string>{});
        EXPECT_EQ(run.result.exitCode, 255) << run.result.output;
        EXPECT_EQ(run.result.output.find("Assertion"), std::string::npos) << run.result.output;
        for (const char* line :
             {"case polygons", "case chains", "case shapes", "case bodies", "case joints", "gear of static grounds -1",
              "gear of kinematic bodies -1", "gear of a ground and a kinematic body -1", "case gears", "table done",
              "stepped 10", "Too few vertices in polygon shape fixture for obj_few",
              "the event carries on after the fatal error"})
            EXPECT_TRUE(Has(run.log, line)) << line << (debug ? " (debug)" : "");
        for (const char* report :
             {"polygon of 3 or more distinct points with an area ", "lower <= upper ", "ratio > b2_epsilon ",
              "def->bodyA != def->bodyB ", "m_I > 0.0f ", "m_bodyA->m_type == b2_dynamicBody "})
            EXPECT_EQ(Has(run.log, report), debug) << report;
    }
}

TEST(PhysicsGameTest, ValuesBeyondSimulationAreRefusedAndTheStepStaysBounded) {
    // Masses, impulses, forces, velocities and gravity of 3e38 on a stack of
    // boxes: every position, angle and speed stays a number. Then an update
    // speed of 600 million steps a second is sliced into a bounded number of
    // library steps (reported) and the game runs on to its end.
    TempDir dir;
    const SPackedRun run = RunPacked(dir, "physics_limits");
    ASSERT_EQ(run.result.exitCode, 0) << run.result.output;
    int lines = 0;
    for (const std::string& line : run.log) {
        int step, id;
        double v[5];
        if (std::sscanf(line.c_str(), "at %d %d %lf %lf %lf %lf %lf", &step, &id, &v[0], &v[1], &v[2], &v[3], &v[4]) !=
            7)
            continue;
        ++lines;
        for (double x : v) EXPECT_TRUE(std::isfinite(x)) << line;
    }
    EXPECT_EQ(lines, 23 * 4);
    EXPECT_TRUE(Has(run.log, "stepped on 23"));
    bool sliced = false, iterations = false;
    for (const std::string& line : run.log) {
        sliced |= line.find(
                      "Physics update speed 600000000 asks for 20000000 steps a game step; the world takes at "
                      "most 100") != std::string::npos;
        iterations |=
            line.find("Physics update iterations 1000000000 are more than the 100 a step takes") != std::string::npos;
    }
    EXPECT_TRUE(sliced && iterations) << run.result.output;
}

}  // namespace
