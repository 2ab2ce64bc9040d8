// Physics fed by arbitrary values, as game code may: fixtures of every
// shape kind with any points, densities and placings bound to bodies, then
// masses, forces, impulses, velocities and positions of any size, liquid
// particles and groups anywhere, and a few steps. The physics library stops
// the process on a failed check of its own, so any input that reaches one
// is found here; and no body or particle may come out of a step non-finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "physics/Physics_Fixture.h"
#include "physics/Physics_Guard.h"
#include "physics/Physics_Object.h"
#include "physics/Physics_World.h"
#include "world/instances/World_Instance.h"

namespace {

struct SReader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    uint8_t Byte() { return at < size ? data[at++] : 0; }
    // Mostly plain numbers, sometimes the extremes of a float.
    float Value() {
        const uint8_t kind = Byte();
        if (kind < 200) return float(int8_t(Byte())) * 0.5f;
        float v = 0;
        uint8_t bytes[4] = {Byte(), Byte(), Byte(), Byte()};
        std::memcpy(&v, bytes, sizeof v);
        return v;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SReader in{data, size};
    std::vector<std::unique_ptr<CGameInstance>> instances;
    {
        CPhysicsWorld world(0.1f, 30);
        world.SetGravity(in.Value(), in.Value());
        const int bodies = 1 + in.Byte() % 6;
        for (int b = 0; b < bodies; ++b) {
            instances.push_back(std::make_unique<CGameInstance>());
            CGameInstance* instance = instances.back().get();
            instance->i_x = in.Value() * 10;
            instance->i_y = in.Value() * 10;
            const int fixtures = 1 + in.Byte() % 3;
            for (int f = 0; f < fixtures; ++f) {
                CPhysicsFixture fixture(f);
                switch (in.Byte() % 5) {
                    case 0: fixture.SetCircleShape(in.Value()); break;
                    case 1: fixture.SetBoxShape(in.Value(), in.Value()); break;
                    case 2: fixture.SetEdgeShape(in.Value(), in.Value(), in.Value(), in.Value()); break;
                    case 3: fixture.SetPolygonShape(); break;
                    default: fixture.SetChainShape(in.Byte() & 1); break;
                }
                const int points = in.Byte() % 10;
                for (int p = 0; p < points; ++p) fixture.AddPoint(in.Value(), in.Value());
                fixture.m_density = in.Value();
                fixture.m_friction = in.Value();
                fixture.m_linearDamping = in.Value();
                fixture.m_kinematic = in.Byte() & 1;
                // A polygon of fewer than 3 points is the game's fatal error.
                if (fixture.m_shape.kind == EPhysicsShape::Polygon && fixture.m_shape.points.size() <= 2) continue;
                world.BindFixture(fixture, instance, in.Value(), in.Value());
            }
            CPhysicsObject* o = Physics_Body(instance);
            if (o == nullptr) continue;
            switch (in.Byte() % 6) {
                case 0: o->SetMassData(in.Value(), in.Value(), in.Value(), in.Value()); break;
                case 1: o->ApplyImpulse(in.Value(), in.Value(), in.Value(), in.Value()); break;
                case 2: o->ApplyForce(in.Value(), in.Value(), in.Value(), in.Value()); break;
                case 3: o->SetLinearVelocity(in.Value(), in.Value()); break;
                case 4: o->SetAngularVelocity(in.Value()); break;
                default: o->SetDensity(0, in.Value()); break;
            }
        }
        const int particles = in.Byte() % 24;
        for (int p = 0; p < particles; ++p)
            world.CreateParticle(uint32_t(in.Byte()) << 1, in.Value() * 10, in.Value() * 10, in.Value(), in.Value(), 0,
                                 1, 0);
        if (in.Byte() & 1) {
            world.BeginGroup(uint32_t(in.Byte()) << 1, in.Byte() & 3, in.Value() * 10, in.Value() * 10, in.Value(),
                             in.Value(), in.Value(), in.Value(), 0, 1, in.Value(), 0);
            world.SetGroupBox(float(in.Byte() % 16), float(in.Byte() % 16));
            world.EndGroup();
        }
        for (int step = 0; step < 4; ++step) {
            world.Library()->Step(1.0f / 30, 4, 4);
            world.ContainBrokenBodies();
            world.Liquid().Step(1.0f / 30);
            for (b2Body* b = world.Library()->GetBodyList(); b != nullptr; b = b->GetNext())
                if (!std::isfinite(b->GetPosition().x) || !std::isfinite(b->GetPosition().y) ||
                    !std::isfinite(b->GetAngle()))
                    __builtin_trap();
            for (const b2Vec2& p : world.Liquid().Positions())
                if (!std::isfinite(p.x) || !std::isfinite(p.y)) __builtin_trap();
        }
    }
    return 0;
}
