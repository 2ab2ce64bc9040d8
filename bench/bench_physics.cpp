// 2,000 boxes falling into a pile on a static ground, stepped through the
// runner (its world update: sub-steps, contact records, collision events and
// the copy of every body into its instance) against the same scene stepped
// directly on the physics library. Prints RATIO physics.step_vs_box2d
// <ours / library>.
#include <box2d/box2d.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_game.h"
#include "bench_timing.h"
#include "extensions/Builtin_Install.h"
#include "foundation/Console.h"
#include "foundation/LoadSave.h"
#include "gamedata/GameData_File.h"
#include "platform/os/OS_Files.h"
#include "platform/os/OS_MessageBox.h"
#include "script/Code_Error.h"
#include "script/VM_Exec.h"
#include "script/Variable_Main.h"
#include "world/instances/World_Instances.h"
#include "world/objects/Object_EventLists.h"
#include "world/rooms/Room_Main.h"
#include "world/run/Main_Entry.h"
#include "world/run/Run_Startup.h"
#include "world/run/Run_StepStages.h"

namespace {

// Times the same fall two ways in each of five rounds, first through the runner's room update and
// then on the bare library. Both scenes are built afresh outside the timed part, and the best time
// of each side goes into the ratio. When the benchmark's game does not load, the program ends with
// 1 and prints no ratio.
constexpr int kSteps = 75;

// The scene of physics_project.py, built directly on the library.
double LibraryRun() {
    // Gravity is positive because y grows downwards here. The factor s scales the scene's lengths
    // for the library, so a box side of 8 becomes 0.8.
    b2World world(b2Vec2(0, 10));
    const float s = 0.1f;
    b2BodyDef groundDef;
    groundDef.position.Set(0, 1200 * s);
    b2Body* ground = world.CreateBody(&groundDef);
    const b2Vec2 groundPoints[4] = {{0, 0}, {1600 * s, 0}, {1600 * s, 16 * s}, {0, 16 * s}};
    b2PolygonShape groundShape;
    groundShape.Set(groundPoints, 4);
    b2FixtureDef groundFixture;
    groundFixture.shape = &groundShape;
    groundFixture.friction = 0.3f;
    groundFixture.restitution = 0.1f;
    ground->CreateFixture(&groundFixture);
    const b2Vec2 boxPoints[4] = {{0, 0}, {8 * s, 0}, {8 * s, 8 * s}, {0, 8 * s}};
    b2PolygonShape boxShape;
    boxShape.Set(boxPoints, 4);
    b2FixtureDef boxFixture;
    boxFixture.shape = &boxShape;
    boxFixture.density = 1;
    boxFixture.friction = 0.3f;
    boxFixture.restitution = 0.1f;
    // Boxes 8 wide stand 12 apart, so none touch at the start. The lowest row ends at 600 + 39 *
    // 12 + 8 = 1076, which is 124 above the ground: a fall of about 1.6 s out of the 2.5 s
    // stepped.
    for (int row = 0; row < 40; ++row)
        for (int column = 0; column < 50; ++column) {
            b2BodyDef def;
            def.type = b2_dynamicBody;
            def.position.Set(float(500 + column * 12) * s, float(600 + row * 12) * s);
            // CreateFixture clones the shape, so one definition serves every box.
            world.CreateBody(&def)->CreateFixture(&boxFixture);
        }
    // Timed once only: a second run would step boxes that have already fallen.
    return Bench_Fastest(1, [&] {
        for (int k = 0; k < kSteps; ++k) {
            world.Step(1.0f / 30.0f, 10, 10);
            world.ClearForces();
        }
    });
}

}  // namespace

int main() {
    if (!BenchGame_Load("bench_physics", BenchGame_Script("physics_project.py"))) return 1;

    double ours = 0, library = 1e30;
    for (int round = 0; round < 5; ++round) {
        CGameRoom* room = new CGameRoom();
        Game().room = room;
        room->Assign(*Room_Get(0), true);
        const double run = Bench_Fastest(1, [] {
            for (int k = 0; k < kSteps; ++k) HandleInstanceMovement(false);
        });
        ours = round == 0 ? run : std::min(ours, run);
        // Cleared before the delete, so that Game() is not left pointing at a freed room.
        Game().room = nullptr;
        delete room;
        library = std::min(library, LibraryRun());
    }
    std::printf("2,000 falling boxes, %d steps: runner %.1f ms, library %.1f ms\n", kSteps, ours * 1e3, library * 1e3);
    std::printf("RATIO physics.step_vs_box2d %.3f\n", ours / library);
    return 0;
}
