// The liquid particle system on its own, over a library world: water poured
// into a container stays in it, groups fill their shapes on the lattice,
// deletions wait for the next step, groups stay contiguous through deletes
// and joins, group statistics are sums over the particles, and liquid
// pushes the dynamic bodies it lands on.
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "physics/Liquid_System.h"

namespace {

// A static U: a floor whose top is y = 5 and two walls whose inner faces
// are x = -5 and x = 5, up to y = -5 (y grows downwards, gravity +10).
b2Body* MakeContainer(b2World& world) {
    b2BodyDef def;
    b2Body* body = world.CreateBody(&def);
    b2PolygonShape shape;
    shape.SetAsBox(6, 0.5f, b2Vec2(0, 5.5f), 0);
    body->CreateFixture(&shape, 0);
    shape.SetAsBox(0.5f, 5.5f, b2Vec2(-5.5f, 0), 0);
    body->CreateFixture(&shape, 0);
    shape.SetAsBox(0.5f, 5.5f, b2Vec2(5.5f, 0), 0);
    body->CreateFixture(&shape, 0);
    return body;
}

// Lattice points k * stride inside |x| <= hw, |y| <= hh, counted apart from
// the system's own fill.
int LatticeCount(float stride, float hw, float hh) {
    auto along = [stride](float h) {
        int n = 0;
        for (int k = -1000; k <= 1000; ++k)
            if (std::fabs(float(k) * stride) <= h) ++n;
        return n;
    };
    return along(hw) * along(hh);
}

CLiquidGroup* MakeBox(CLiquidSystem& s, b2Vec2 at, float hw, float hh, int32_t category = 0, uint32_t flags = 0) {
    b2PolygonShape box;
    box.SetAsBox(hw, hh);
    SLiquidGroupDef def;
    def.position = at;
    def.shape = &box;
    def.userData = category;
    def.flags = flags;
    return s.CreateGroup(def);
}

TEST(LiquidSystemTest, WaterPouredIntoAContainerStaysInItAndSettles) {
    b2World world(b2Vec2(0, 10));
    MakeContainer(world);
    CLiquidSystem s(&world);
    ASSERT_TRUE(s.SetRadius(0.15f));
    const CLiquidGroup* g = MakeBox(s, b2Vec2(-1, -2), 2.0f, 1.55f);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Count(), LatticeCount(0.225f, 2.0f, 1.55f));
    EXPECT_EQ(s.Count(), 17 * 13);
    for (int step = 0; step < 600; ++step) s.Step(1.0f / 60);
    ASSERT_EQ(s.Count(), 17 * 13);
    float top = 5, speed = 0;
    for (int i = 0; i < s.Count(); ++i) {
        const b2Vec2 p = s.Positions()[size_t(i)];
        ASSERT_TRUE(p.x >= -5 && p.x <= 5 && p.y <= 5 && p.y >= -5) << "particle " << i << " at " << p.x << ", " << p.y;
        top = std::min(top, p.y);
        speed += s.Velocities()[size_t(i)].Length() / float(s.Count());
    }
    // 221 particles of 0.225 m squares cover 11.2 m², a layer of about 1.1 m
    // over the 10 m floor: spread out, not heaped and not squashed flat.
    EXPECT_GT(top, 5 - 2.0f);
    EXPECT_LT(top, 5 - 0.7f);
    EXPECT_LT(speed, 0.3f) << "mean speed: still sloshing hard after 10 seconds";
    EXPECT_GT(s.ContactCount(), size_t(s.Count()));
}

TEST(LiquidSystemTest, GroupsFillTheirShapesOnTheLatticeOfThreeQuarterDiameters) {
    CLiquidSystem s(nullptr);  // default radius 0.5: stride 0.75
    b2CircleShape circle;
    circle.m_radius = 2;
    SLiquidGroupDef def;
    def.shape = &circle;
    def.position.Set(10, 20);
    def.angle = 0.5f;
    def.linearVelocity.Set(1, 0);
    def.angularVelocity = 2;
    def.userData = 7;
    const CLiquidGroup* g = s.CreateGroup(def);
    ASSERT_NE(g, nullptr);
    int expected = 0;
    for (int ky = -3; ky <= 3; ++ky)
        for (int kx = -3; kx <= 3; ++kx)
            if (float(kx * kx + ky * ky) * 0.5625f <= 4) ++expected;
    EXPECT_EQ(g->Count(), expected);
    for (int i = g->First(); i < g->First() + g->Count(); ++i) {
        const b2Vec2 r = s.Positions()[size_t(i)] - def.position;
        EXPECT_LE(r.Length(), 2.0f + 1e-4f);
        // Velocity of the rotating group at that point.
        const b2Vec2 v = s.Velocities()[size_t(i)];
        EXPECT_NEAR(v.x, 1 - 2 * r.y, 1e-4f);
        EXPECT_NEAR(v.y, 2 * r.x, 1e-4f);
        EXPECT_EQ(s.UserData()[size_t(i)], 7);
    }
    // A shape whose lattice would not fit in memory is refused.
    b2PolygonShape huge;
    huge.SetAsBox(1e6f, 1e6f);
    def.shape = &huge;
    EXPECT_EQ(s.CreateGroup(def), nullptr);
    // The maximum count stops a group part-way.
    ASSERT_TRUE(s.SetMaxCount(s.Count() + 5));
    def.shape = &circle;
    const CLiquidGroup* cut = s.CreateGroup(def);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(cut->Count(), 5);
    EXPECT_EQ(s.CreateParticle(SLiquidParticleDef{}), -1);
}

TEST(LiquidSystemTest, DeletionsWaitForTheNextStepAndGroupsStayContiguous) {
    CLiquidSystem s(nullptr);
    s.SetRadius(0.5f);
    CLiquidGroup* a = MakeBox(s, b2Vec2(0, 0), 1, 1, 1);      // 3 x 3
    CLiquidGroup* b = MakeBox(s, b2Vec2(20, 0), 1, 1, 2);     // 3 x 3
    CLiquidGroup* c = MakeBox(s, b2Vec2(40, 0), 1.5f, 1, 3);  // 5 x 3
    ASSERT_EQ(a->Count(), 9);
    ASSERT_EQ(b->Count(), 9);
    ASSERT_EQ(c->Count(), 15);
    s.CreateParticle(SLiquidParticleDef{});
    ASSERT_EQ(s.Count(), 34);

    // Out-of-range indices are ignored; marked particles keep their places.
    s.DestroyParticle(-1);
    s.DestroyParticle(34);
    s.DestroyParticle(0);
    s.DestroyParticle(10);
    b2CircleShape around;
    around.m_radius = 0.1f;
    EXPECT_EQ(s.DestroyInShape(around, b2Transform(b2Vec2(40, 0), b2Rot(0))), 1);
    EXPECT_EQ(s.Count(), 34);
    s.Step(1.0f / 60);
    EXPECT_EQ(s.Count(), 31);
    EXPECT_EQ(a->First(), 0);
    EXPECT_EQ(a->Count(), 8);
    EXPECT_EQ(b->First(), 8);
    EXPECT_EQ(b->Count(), 8);
    EXPECT_EQ(c->First(), 16);
    EXPECT_EQ(c->Count(), 14);

    // Joining c into a moves c's particles right behind a's.
    s.JoinGroups(a, c);
    EXPECT_TRUE(c->Dropped());
    EXPECT_EQ(a->First(), 0);
    EXPECT_EQ(a->Count(), 22);
    EXPECT_EQ(b->First(), 22);
    EXPECT_EQ(b->Count(), 8);
    for (int i = 0; i < s.Count(); ++i) {
        const int32_t category = s.UserData()[size_t(i)];
        const int32_t want = i < 8 ? 1 : i < 22 ? 3 : i < 30 ? 2 : 0;
        EXPECT_EQ(category, want) << "index " << i;
    }
    s.FreeDroppedGroups();

    // A destroyed group's particles go at the next step, and it is dropped.
    s.DestroyGroup(b);
    EXPECT_TRUE(b->Dropped());
    EXPECT_EQ(s.Count(), 31);
    s.FreeDroppedGroups();
    s.Step(1.0f / 60);
    EXPECT_EQ(s.Count(), 23);
    EXPECT_EQ(a->Count(), 22);
    // A group emptied one particle at a time is dropped by itself.
    for (int i = 0; i < 22; ++i) s.DestroyParticle(i);
    s.Step(1.0f / 60);
    EXPECT_TRUE(a->Dropped());
    EXPECT_EQ(s.Count(), 1);
}

TEST(LiquidSystemTest, GroupStatisticsAreSumsOverTheParticles) {
    CLiquidSystem s(nullptr);
    s.SetRadius(0.25f);
    s.SetDensity(2);
    b2PolygonShape box;
    box.SetAsBox(1, 0.6f);
    SLiquidGroupDef def;
    def.shape = &box;
    def.position.Set(3, 4);
    def.angle = 0.3f;
    def.linearVelocity.Set(2, -1);
    def.angularVelocity = 0.7f;
    const CLiquidGroup* g = s.CreateGroup(def);
    ASSERT_NE(g, nullptr);
    const SLiquidGroupStats st = s.GroupStats(*g);
    const double m = 2.0 * (0.75 * 0.5) * (0.75 * 0.5);
    double cx = 0, cy = 0, vx = 0, vy = 0;
    for (int i = g->First(); i < g->First() + g->Count(); ++i) {
        cx += s.Positions()[size_t(i)].x, cy += s.Positions()[size_t(i)].y;
        vx += s.Velocities()[size_t(i)].x, vy += s.Velocities()[size_t(i)].y;
    }
    const double n = g->Count();
    cx /= n, cy /= n, vx /= n, vy /= n;
    double inertia = 0;
    for (int i = g->First(); i < g->First() + g->Count(); ++i) {
        const double rx = s.Positions()[size_t(i)].x - cx, ry = s.Positions()[size_t(i)].y - cy;
        inertia += m * (rx * rx + ry * ry);
    }
    EXPECT_NEAR(st.mass, m * n, 1e-4);
    EXPECT_NEAR(st.centre.x, cx, 1e-4);
    EXPECT_NEAR(st.centre.y, cy, 1e-4);
    EXPECT_NEAR(st.velocity.x, vx, 1e-4);
    EXPECT_NEAR(st.velocity.y, vy, 1e-4);
    EXPECT_NEAR(st.inertia, inertia, 1e-3);
    // Every particle moves with the group's turn, so the turn comes back.
    EXPECT_NEAR(st.angularVelocity, 0.7f, 1e-3);
    EXPECT_NEAR(g->Angle(), 0.3f, 1e-6);
}

TEST(LiquidSystemTest, RigidGroupsKeepTheirShapeAndLiquidPushesBodies) {
    b2World world(b2Vec2(0, 10));
    MakeContainer(world);
    // A dynamic plank lying on the floor.
    b2BodyDef plankDef;
    plankDef.type = b2_dynamicBody;
    plankDef.position.Set(0, 4.8f);
    b2Body* plank = world.CreateBody(&plankDef);
    b2PolygonShape plankShape;
    plankShape.SetAsBox(2, 0.2f);
    plank->CreateFixture(&plankShape, 1);

    CLiquidSystem s(&world);
    s.SetRadius(0.1f);
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f);
    SLiquidGroupDef def;
    def.shape = &box;
    def.position.Set(0, 2);
    def.groupFlags = kLiquidGroupRigid;
    def.angularVelocity = 1;
    CLiquidGroup* g = s.CreateGroup(def);
    ASSERT_NE(g, nullptr);
    const int first = g->First();
    const float before = (s.Positions()[size_t(first)] - s.Positions()[size_t(first + g->Count() - 1)]).Length();
    for (int step = 0; step < 30; ++step) {
        world.Step(1.0f / 60, 8, 3);
        s.Step(1.0f / 60);
    }
    const float after = (s.Positions()[size_t(first)] - s.Positions()[size_t(first + g->Count() - 1)]).Length();
    EXPECT_NEAR(after, before, 0.02f * before) << "the rigid block's diagonal";
    EXPECT_GT(g->Angle(), 0.3f) << "it turned at about 1 rad/s for half a second";

    // Everything lands on the plank: it is pressed down onto the floor and
    // the particles rest on it, above its top face.
    for (int step = 0; step < 120; ++step) {
        world.Step(1.0f / 60, 8, 3);
        s.Step(1.0f / 60);
    }
    for (int i = 0; i < s.Count(); ++i) EXPECT_LT(s.Positions()[size_t(i)].y, 4.6f + 0.01f) << i;
    EXPECT_NEAR(plank->GetPosition().y, 4.8f, 0.05f);
}

TEST(LiquidSystemTest, SpringParticlesHoldTheirShapeWhereWaterSpreads) {
    // The same block dropped twice: as water it spreads over the floor, as
    // spring particles it stays in one piece.
    auto widthAfterLanding = [](uint32_t flags, size_t* springs) {
        b2World world(b2Vec2(0, 10));
        MakeContainer(world);
        CLiquidSystem s(&world);
        s.SetRadius(0.15f);
        MakeBox(s, b2Vec2(0, 3), 1, 1, 0, flags);
        *springs = s.SpringCount();
        for (int step = 0; step < 180; ++step) s.Step(1.0f / 60);
        float left = 5, right = -5;
        for (const b2Vec2& p : s.Positions()) left = std::min(left, p.x), right = std::max(right, p.x);
        return right - left;
    };
    size_t springs = 0;
    const float water = widthAfterLanding(kLiquidWater, &springs);
    EXPECT_EQ(springs, 0u);
    const float springy = widthAfterLanding(kLiquidSpring, &springs);
    // A 9 x 9 lattice: 8 neighbours along each row and column of 9.
    EXPECT_EQ(springs, 2u * 9 * 8);
    // Water runs over the whole 10 m floor; the springs shear (a square
    // lattice has no diagonals) but never part: the block is at most one
    // row and one column laid end to end, 16 strides.
    EXPECT_GT(water, 8.0f);
    EXPECT_LT(springy, 16 * 0.225f);

    // Springs follow their particles: a deleted particle takes its four
    // with it, and a join ties the touching edges of the two groups.
    CLiquidSystem s(nullptr);
    s.SetRadius(0.15f);
    CLiquidGroup* a = MakeBox(s, b2Vec2(0, 0), 1, 1, 0, kLiquidSpring);
    CLiquidGroup* water2 = MakeBox(s, b2Vec2(10, 0), 0.5f, 0.5f);
    CLiquidGroup* b = MakeBox(s, b2Vec2(0.9f + 0.225f, 0), 0.01f, 1, 0, kLiquidSpring);  // a column of 9
    ASSERT_EQ(s.SpringCount(), 144u + 8u);
    s.DestroyParticle(40);
    s.Step(1e-6f);
    EXPECT_EQ(s.SpringCount(), 148u);
    s.JoinGroups(a, b);
    EXPECT_EQ(a->Count(), 89);
    EXPECT_EQ(water2->First(), 89);
    EXPECT_EQ(s.SpringCount(), 148u + 9u) << "the column against the block's right edge";
    s.Step(1e-6f);
    EXPECT_EQ(s.SpringCount(), 157u);
}

TEST(LiquidSystemTest, WallParticlesStayPutAndHoldWater) {
    b2World world(b2Vec2(0, 10));  // gravity, no bodies
    CLiquidSystem s(&world);
    s.SetRadius(0.15f);
    const CLiquidGroup* wall = MakeBox(s, b2Vec2(0, 2), 2, 0.3f, 0, kLiquidWall);  // 17 x 3
    const CLiquidGroup* water = MakeBox(s, b2Vec2(0, -4), 0.5f, 0.5f);
    ASSERT_EQ(wall->Count(), 17 * 3);
    const std::vector<b2Vec2> start(s.Positions().begin(), s.Positions().begin() + wall->Count());
    for (int step = 0; step < 120; ++step) s.Step(1.0f / 60);
    for (int i = 0; i < wall->Count(); ++i) {
        EXPECT_EQ(s.Positions()[size_t(i)].x, start[size_t(i)].x);
        EXPECT_EQ(s.Positions()[size_t(i)].y, start[size_t(i)].y);
    }
    // Dropped from 6 m, the water lies on the wall's top row (y = 1.775),
    // never in or under it (what runs off the ends falls past them).
    int onTop = 0;
    for (int i = water->First(); i < water->First() + water->Count(); ++i) {
        const b2Vec2 p = s.Positions()[size_t(i)];
        if (std::fabs(p.x) < 1.6f) EXPECT_LT(p.y, 1.775f - 0.1f) << i;
        onTop += p.y < 1.775f ? 1 : 0;
    }
    EXPECT_GT(onTop, water->Count() / 2);
}

TEST(LiquidSystemTest, ShapeDistancesAreSignedWithOutwardNormals) {
    b2PolygonShape box;
    box.SetAsBox(1, 1);
    box.m_radius = 0;
    b2CircleShape circle;
    circle.m_radius = 1;
    b2EdgeShape edge;
    edge.SetTwoSided(b2Vec2(-1, 0), b2Vec2(1, 0));
    edge.m_radius = 0;
    const b2Transform xf(b2Vec2(10, 0), b2Rot(0));
    struct SCase {
        const b2Shape* shape;
        b2Vec2 point;
        float distance;
        b2Vec2 normal;
    };
    const SCase cases[] = {
        {&box, {12, 0}, 1, {1, 0}},
        {&box, {10, 0.5f}, -0.5f, {0, 1}},
        {&box, {12, 2}, std::sqrt(2.0f), {0.70710677f, 0.70710677f}},
        {&circle, {10, -3}, 2, {0, -1}},
        {&circle, {10.5f, 0}, -0.5f, {1, 0}},
        {&edge, {10, -0.5f}, 0.5f, {0, -1}},
        {&edge, {10, 0.25f}, 0.25f, {0, 1}},
        {&edge, {13, 0}, 2, {1, 0}},
    };
    for (const SCase& c : cases) {
        float d;
        b2Vec2 n;
        ASSERT_TRUE(Liquid_ShapeDistance(*c.shape, xf, 0, c.point, &d, &n));
        EXPECT_NEAR(d, c.distance, 1e-5f) << c.point.x << ", " << c.point.y;
        EXPECT_NEAR(n.x, c.normal.x, 1e-5f);
        EXPECT_NEAR(n.y, c.normal.y, 1e-5f);
    }
}

}  // namespace

// ---- flags that change how particles move, and the bounds of the system ----

namespace {

struct SExtent {
    float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
    float Width() const { return right - left; }
    float Height() const { return bottom - top; }
};

SExtent ExtentOf(const CLiquidSystem& s, int first, int end) {
    SExtent e;
    for (int i = first; i < end; ++i) {
        const b2Vec2 p = s.Positions()[size_t(i)];
        e.left = std::min(e.left, p.x), e.right = std::max(e.right, p.x);
        e.top = std::min(e.top, p.y), e.bottom = std::max(e.bottom, p.y);
    }
    return e;
}

// A 2 m block dropped from y = 2 into the container, stepped for `seconds`.
SExtent DropBlock(uint32_t flags, uint32_t groupFlags, float seconds, float* worstStretch = nullptr) {
    b2World world(b2Vec2(0, 10));
    MakeContainer(world);
    CLiquidSystem s(&world);
    s.SetRadius(0.1f);
    b2PolygonShape box;
    box.SetAsBox(1, 1);
    SLiquidGroupDef def;
    def.shape = &box;
    def.position.Set(0, 2);
    def.flags = flags;
    def.groupFlags = groupFlags;
    const CLiquidGroup* g = s.CreateGroup(def);
    EXPECT_NE(g, nullptr);
    const std::vector<b2Vec2> start = s.Positions();
    for (int step = 0; step < int(seconds * 60); ++step) {
        world.Step(1.0f / 60, 8, 3);
        s.Step(1.0f / 60);
    }
    if (worstStretch != nullptr) {
        // The largest change of a distance between two particles.
        *worstStretch = 0;
        for (size_t a = 0; a < start.size(); a += 7)
            for (size_t b = a + 1; b < start.size(); b += 5)
                *worstStretch = std::max(*worstStretch, std::fabs(b2Distance(s.Positions()[a], s.Positions()[b]) -
                                                                  b2Distance(start[a], start[b])));
    }
    return ExtentOf(s, 0, s.Count());
}

}  // namespace

TEST(LiquidSystemTest, RigidElasticAndTensileParticlesMoveAsTheirFlagsSay) {
    // Dropped blocks: water flattens over the floor. A rigid block lands
    // whole on it: no distance between two of its particles changes. An
    // elastic block is pulled back into its shape as it lands.
    const SExtent water = DropBlock(kLiquidWater, 0, 4);
    float stretch = 1;
    const SExtent rigid = DropBlock(kLiquidWater, kLiquidGroupRigid, 4, &stretch);
    const SExtent elastic = DropBlock(kLiquidElastic, 0, 4);
    EXPECT_GT(water.Width(), 8.0f);
    EXPECT_LT(water.Height(), 0.8f);
    EXPECT_LT(stretch, 0.01f);
    EXPECT_NEAR(rigid.Width(), 1.8f, 0.01f);
    EXPECT_NEAR(rigid.bottom, 5.0f - 0.01f, 0.01f) << "resting on the floor (centres stop at its surface)";
    EXPECT_GT(elastic.Height(), 1.6f);
    EXPECT_LT(elastic.Width(), 2.2f);
    // It falls like the others (bouncing once) and comes to rest on the
    // floor: its bottom row reaches it.
    EXPECT_GT(elastic.bottom, 5 - 0.05f);
    EXPECT_LE(elastic.bottom, 5.0f);

    // A spinning disc without gravity: water flies apart, tensile liquid
    // holds together.
    auto spread = [](uint32_t flags) {
        CLiquidSystem s(nullptr);
        s.SetRadius(0.1f);
        b2CircleShape disc;
        disc.m_radius = 1;
        SLiquidGroupDef def;
        def.shape = &disc;
        def.flags = flags;
        def.angularVelocity = 1;
        s.CreateGroup(def);
        for (int step = 0; step < 120; ++step) s.Step(1.0f / 60);
        float radius = 0;
        for (const b2Vec2& p : s.Positions()) radius = std::max(radius, p.Length());
        return radius;
    };
    EXPECT_GT(spread(kLiquidWater), 1.8f);
    EXPECT_LT(spread(kLiquidTensile), 1.2f);
}

TEST(LiquidSystemTest, ASolidGroupKeepsOtherGroupsOut) {
    // Two blocks thrown at each other without gravity: water blocks run
    // into each other, a solid one keeps the other out.
    auto mixed = [](uint32_t groupFlags) {
        CLiquidSystem s(nullptr);
        s.SetRadius(0.1f);
        b2PolygonShape box;
        box.SetAsBox(0.5f, 0.5f);
        SLiquidGroupDef def;
        def.shape = &box;
        def.position.Set(-1, 0);
        def.linearVelocity.Set(3, 0);
        def.groupFlags = groupFlags;
        const CLiquidGroup* a = s.CreateGroup(def);
        def.position.Set(1, 0);
        def.linearVelocity.Set(-3, 0);
        def.groupFlags = 0;
        const CLiquidGroup* b = s.CreateGroup(def);
        int worst = 0;
        for (int step = 0; step < 60; ++step) {
            s.Step(1.0f / 60);
            // Particles of b closer to a particle of a than the lattice stride.
            int inside = 0;
            for (int j = b->First(); j < b->First() + b->Count(); ++j) {
                for (int i = a->First(); i < a->First() + a->Count(); ++i)
                    if (b2Distance(s.Positions()[size_t(i)], s.Positions()[size_t(j)]) < 0.1f) {
                        ++inside;
                        break;
                    }
            }
            worst = std::max(worst, inside);
        }
        return worst;
    };
    EXPECT_GT(mixed(0), 3);
    EXPECT_EQ(mixed(kLiquidGroupSolid), 0);
}

TEST(LiquidSystemTest, CountsContactsAndBadBodiesStayBounded) {
    // 2000 particles made on one point: each looks at a bounded number of
    // the others (before, all 2 million pairs became contacts).
    {
        CLiquidSystem s(nullptr);
        for (int k = 0; k < 2000; ++k) ASSERT_EQ(s.CreateParticle(SLiquidParticleDef{}), k);
        s.Step(1.0f / 60);
        EXPECT_LE(s.ContactCount(), size_t(2000) * 5 * kLiquidMaxCandidates);
        EXPECT_GT(s.ContactCount(), size_t(2000));
        for (const b2Vec2& p : s.Positions()) ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    }
    // A system holds kLiquidDefaultMaxCount particles unless told otherwise,
    // and kLiquidMaxCount at most; each refusal is reported once.
    {
        CLiquidSystem s(nullptr);
        EXPECT_EQ(s.Settings().maxCount, kLiquidDefaultMaxCount);
        b2PolygonShape box;
        box.SetAsBox(100, 100);  // 267 x 267 lattice points of 0.75 m
        SLiquidGroupDef def;
        def.shape = &box;
        const CLiquidGroup* g = s.CreateGroup(def);
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->Count(), kLiquidDefaultMaxCount);
        EXPECT_TRUE(s.TakeRefusedForCapacity());
        EXPECT_FALSE(s.TakeRefusedForCapacity());
        EXPECT_FALSE(s.SetMaxCount(kLiquidMaxCount + 1));
        EXPECT_TRUE(s.SetMaxCount(0));
        EXPECT_EQ(s.Capacity(), kLiquidMaxCount);
    }
    // A body whose transform is not a number: the particles near it never
    // take it on (and no NaN is converted to a cell number).
    {
        b2World world(b2Vec2(0, 10));
        b2BodyDef def;
        b2Body* body = world.CreateBody(&def);
        b2PolygonShape box;
        box.SetAsBox(1, 1);
        body->CreateFixture(&box, 0);
        const float nan = std::numeric_limits<float>::quiet_NaN();
        body->SetTransform(b2Vec2(nan, nan), nan);
        CLiquidSystem s(&world);
        MakeBox(s, b2Vec2(0, 0), 1, 1);
        for (int step = 0; step < 10; ++step) s.Step(1.0f / 60);
        for (const b2Vec2& p : s.Positions()) ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    }
}

TEST(LiquidSystemTest, GroupsThrownWithoutGravityKeepTheirSpeed) {
    // Thrown without gravity, a group keeps its speed whatever its flags:
    // the elastic pull aims at where the group is going, not where it was.
    struct Case {
        const char* what;
        uint32_t flags;
        uint32_t groupFlags;
    };
    const Case cases[] = {
        {"water", kLiquidWater, 0},
        {"elastic", kLiquidElastic, 0},
        {"elastic spring", kLiquidElastic | kLiquidSpring, 0},
        {"rigid", kLiquidWater, kLiquidGroupRigid},
    };
    for (const Case& c : cases) {
        CLiquidSystem s(nullptr);
        s.SetRadius(0.1f);
        b2PolygonShape box;
        box.SetAsBox(0.5f, 0.5f);
        SLiquidGroupDef def;
        def.shape = &box;
        def.flags = c.flags;
        def.groupFlags = c.groupFlags;
        def.linearVelocity.Set(2, -1);
        const CLiquidGroup* g = s.CreateGroup(def);
        ASSERT_NE(g, nullptr);
        for (int step = 0; step < 60; ++step) s.Step(1.0f / 60);
        const SLiquidGroupStats st = s.GroupStats(*g);
        EXPECT_NEAR(st.centre.x, 2, 0.02f) << c.what;
        EXPECT_NEAR(st.centre.y, -1, 0.02f) << c.what;
        EXPECT_NEAR(st.velocity.x, 2, 0.02f) << c.what;
        EXPECT_NEAR(st.velocity.y, -1, 0.02f) << c.what;
    }
}

TEST(LiquidSystemTest, NoParticleCentreMovesThroughAFixture) {
    // A rigid, solid block on the floor and water poured onto it: the water
    // presses the block down, and no particle of either ends below the
    // floor's surface, whether the block turns or not.
    struct Case {
        const char* what;
        uint32_t groupFlags;
        float angle;
        b2Vec2 at;
    };
    const Case cases[] = {
        {"rigid solid", kLiquidGroupRigid | kLiquidGroupSolid, 0, b2Vec2(0, 4.6f)},
        {"rigid", kLiquidGroupRigid, 0, b2Vec2(0, 4.6f)},
        {"rigid solid turned, near a wall", kLiquidGroupRigid | kLiquidGroupSolid, 0.3f, b2Vec2(3.5f, 4.3f)},
    };
    for (const Case& c : cases) {
        b2World world(b2Vec2(0, 10));
        MakeContainer(world);
        CLiquidSystem s(&world);
        s.SetRadius(0.1f);
        b2PolygonShape box;
        box.SetAsBox(1, 0.3f);
        SLiquidGroupDef def;
        def.shape = &box;
        def.position = c.at;
        def.angle = c.angle;
        def.groupFlags = c.groupFlags;
        const CLiquidGroup* block = s.CreateGroup(def);
        ASSERT_NE(block, nullptr);
        const int blockFirst = block->First(), blockEnd = block->First() + block->Count();
        box.SetAsBox(1.4f, 1.5f);
        def.position.Set(c.at.x, 1.5f);
        def.angle = 0;
        def.groupFlags = 0;
        def.linearVelocity.Set(0, 4);
        ASSERT_NE(s.CreateGroup(def), nullptr);
        float deepest = -1e9f, blockDeepest = -1e9f, outermost = 0;
        for (int step = 0; step < 120; ++step) {
            world.Step(1.0f / 60, 8, 3);
            s.Step(1.0f / 60);
            for (int i = 0; i < s.Count(); ++i) {
                const b2Vec2 p = s.Positions()[size_t(i)];
                deepest = std::max(deepest, p.y);
                outermost = std::max(outermost, std::fabs(p.x));
                if (i >= blockFirst && i < blockEnd) blockDeepest = std::max(blockDeepest, p.y);
            }
        }
        EXPECT_LE(blockDeepest, 5.0f) << c.what << ": the block's lowest particle";
        EXPECT_LE(deepest, 5.0f) << c.what << ": the lowest particle";
        EXPECT_LE(outermost, 5.0f) << c.what << ": the particle nearest a wall";
        EXPECT_GT(blockDeepest, 5 - 0.05f) << c.what << ": the block rests on the floor";
    }
}
