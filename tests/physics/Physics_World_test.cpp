// The physics world on its own, with instances made here: binding bodies
// costs the same for the thousandth as for the first, a body that still
// turns non-finite in a library step is taken out of the simulation, and a
// step hands back where the bodies went without writing any instance.
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "physics/Physics_Fixture.h"
#include "physics/Physics_World.h"
#include "world/instances/World_Instance.h"

namespace {

// Instances outlive the world that holds their bodies.
struct SWorldWithInstances {
    std::vector<std::unique_ptr<CGameInstance>> instances;
    std::unique_ptr<CPhysicsWorld> world = std::make_unique<CPhysicsWorld>(0.1f, 30);
    ~SWorldWithInstances() { world.reset(); }

    CGameInstance* Bind(float x, float y, float density) {
        CPhysicsFixture fixture(0);
        fixture.SetBoxShape(0.5f, 0.5f);
        fixture.m_density = density;
        instances.push_back(std::make_unique<CGameInstance>());
        CGameInstance* i = instances.back().get();
        i->i_x = x;
        i->i_y = y;
        EXPECT_GE(world->BindFixture(fixture, i, 0, 0), 0);
        return i;
    }
};

TEST(PhysicsWorldTest, BindingABodyDoesNotLookAtEveryOtherBody) {
    // Before, every new body filtered all bodies again: 3000 bodies cost
    // 4.5 million visits.
    SWorldWithInstances w;
    for (int k = 0; k < 3000; ++k) w.Bind(float(k % 100) * 20, float(k / 100) * 20, k % 2 == 0 ? 1.0f : 0.0f);
    EXPECT_EQ(w.world->Library()->GetBodyCount(), 3000);
    EXPECT_LE(w.world->RefilterVisits(), 3000);
}

TEST(PhysicsWorldTest, ABodyGoneNonFiniteStopsWhereTheStepBeganAndLeavesTheSimulation) {
    SWorldWithInstances w;
    CGameInstance* broken = w.Bind(100, 100, 1);
    CGameInstance* fine = w.Bind(300, 100, 1);
    b2Body* body = Physics_Body(broken)->Body();
    const b2Vec2 start = body->GetPosition();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    body->SetLinearVelocity(b2Vec2(nan, 1));
    w.world->Library()->Step(1.0f / 30, 10, 10);
    ASSERT_FALSE(std::isfinite(body->GetPosition().x)) << "the library carries NaN on";
    w.world->ContainBrokenBodies();
    EXPECT_FALSE(body->IsEnabled());
    EXPECT_EQ(body->GetPosition().x, start.x);
    EXPECT_EQ(body->GetPosition().y, start.y);
    EXPECT_EQ(body->GetLinearVelocity().x, 0.0f);
    EXPECT_TRUE(Physics_Body(broken)->m_brokenReported);
    // The other body falls on untouched.
    EXPECT_TRUE(Physics_Body(fine)->Body()->IsEnabled());
    EXPECT_FALSE(Physics_Body(fine)->m_brokenReported);
    for (int k = 0; k < 5; ++k) {
        w.world->Library()->Step(1.0f / 30, 10, 10);
        w.world->ContainBrokenBodies();
    }
    EXPECT_GT(Physics_Body(fine)->Body()->GetPosition().y, start.y);
    EXPECT_EQ(body->GetPosition().y, start.y);
}

TEST(PhysicsWorldTest, AStepReturnsWhereBodiesWentAndWritesNoInstance) {
    SWorldWithInstances w;
    CGameInstance* ground = w.Bind(100, 300, 0);
    CGameInstance* box = w.Bind(100, 100, 1);
    SPhysicsStepResult result;
    result.moved.push_back(SPhysicsBodyMove{});  // cleared by the step
    w.world->Step(30, &result);
    // The instances keep their places: the world's motion stage writes them.
    EXPECT_EQ(box->i_y, 100.0f);
    EXPECT_EQ(ground->i_y, 300.0f);
    ASSERT_EQ(result.moved.size(), 2u);
    const SPhysicsBodyMove* fell = nullptr;
    for (const SPhysicsBodyMove& m : result.moved) {
        if (m.instance == box) fell = &m;
        if (m.instance == ground) EXPECT_EQ(m.y, 300.0f);
    }
    ASSERT_NE(fell, nullptr);
    // One library step of 1/30 s under 10 m/s² at 0.1 m a pixel.
    EXPECT_NEAR(fell->y, 100 + 10.0 / 30 / 30 / 0.1, 1e-3);
    EXPECT_EQ(fell->x, 100.0f);
    EXPECT_TRUE(result.collisions.empty());
    EXPECT_FALSE(w.world->SelectContact(0));

    // Paused, or in a room of no speed, the world does not move and reports nothing.
    for (const bool paused : {true, false}) {
        w.world->m_paused = paused;
        const float before = Physics_Body(box)->Body()->GetPosition().y;
        w.world->Step(paused ? 30 : 0, &result);
        EXPECT_TRUE(result.moved.empty());
        EXPECT_EQ(Physics_Body(box)->Body()->GetPosition().y, before);
    }
}

}  // namespace
