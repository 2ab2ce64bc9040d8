// The liquid particle builtins of the "Physics.." group: particles, groups,
// particle data in buffers, the settings of the particle system and the
// drawing of particles with a sprite.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "builtins/files/Function_Buffer.h"
#include "ds/DS_List.h"
#include "ds/DS_Pools.h"
#include "physics/Function_Physics_Routines.h"
#include "physics/Physics_Guard.h"
#include "physics/Physics_World.h"
#include "script/Code_Error.h"

using namespace physics_args;

namespace {

constexpr float kPi = 3.1415927410125732f;

// The current room's world, else "<name>() The current room does not have a
// physics world representation" and null.
CPhysicsWorld* WorldFor(const char* name) {
    CPhysicsWorld* w = Physics_CurrentWorld();
    // The builtin's name is put before the shared message. A missing world is thus already
    // reported when null comes back, and callers simply do nothing more.
    if (w == nullptr) Physics_Error((std::string(name) + "() " + kPhysicsNoWorld).c_str());
    return w;
}

// Bit masks are truncated toward zero.
uint32_t Bits(int argc, const SValue* args, int i) { return uint32_t(Arg_Trunc(argc, args, i)); }

// The buffer of argument i, reporting "Illegal Buffer Index" when there is
// none (or no such argument).
IBuffer* BufferAt(int argc, SValue* args, int i) {
    // The bounds test comes first because reading args[i] at or past argc would run off the
    // arguments; a builtin registered for any number of them can be called with too few.
    if (i < argc) return BufferArg_Get(args, i);
    Code_ReportRuntimeError("Illegal Buffer Index", false);
    return nullptr;
}

using EReading = CPhysicsWorld::EGroupReading;

// Shared body of the ten group readings further down, which differ only in the name used for error
// messages and in the reading asked for. Without a world, the -1 set first remains.
void GroupReading(SValue* result, int argc, SValue* args, const char* name, EReading reading) {
    SValue_SetReal(result, -1);
    if (CPhysicsWorld* w = WorldFor(name)) SValue_SetReal(result, w->GetGroupReading(I(argc, args, 0), reading));
}

}  // namespace

// ---- particles ----

WF_BUILTIN(F_PhysicsParticleCreate) {
    // Starts at -1 for the case without a world; otherwise what CreateParticle returns replaces
    // it. The float arguments are passed on as they are: no conversion from pixels to metres is
    // done at this level.
    SValue_SetReal(result, -1);
    if (CPhysicsWorld* w = WorldFor("physics_particle_create"))
        SValue_SetReal(result,
                       w->CreateParticle(Bits(argc, args, 0), F(argc, args, 1), F(argc, args, 2), F(argc, args, 3),
                                         F(argc, args, 4), I(argc, args, 5), F(argc, args, 6), I(argc, args, 7)));
}

WF_BUILTIN(F_PhysicsParticleDelete) {
    if (CPhysicsWorld* w = WorldFor("physics_particle_delete")) w->DeleteParticle(I(argc, args, 0));
}

WF_BUILTIN(F_PhysicsParticleDeleteRegionCircle) {
    if (CPhysicsWorld* w = WorldFor("physics_particle_delete_region_circle"))
        w->DeleteParticlesInCircle(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2));
}

WF_BUILTIN(F_PhysicsParticleDeleteRegionBox) {
    if (CPhysicsWorld* w = WorldFor("physics_particle_delete_region_box"))
        w->DeleteParticlesInBox(F(argc, args, 0), F(argc, args, 1), F(argc, args, 2), F(argc, args, 3));
}

WF_BUILTIN(F_PhysicsParticleDeleteRegionPoly) {
    CPhysicsWorld* w = WorldFor("physics_particle_delete_region_poly");
    if (w == nullptr) return;
    const CDS_List* list = DS_GetList(I(argc, args, 0));
    // An unknown list is a runtime error, while a list too short for one point, tested below, is
    // silently ignored.
    if (list == nullptr) return Code_ReportRuntimeError(kDSNoSuchIndex, false);
    // The list holds x and y in turn, so two entries make a point. At most 8 points are used and
    // an odd last entry is dropped: 7 entries give 3 points, 20 give 8 rather than 10.
    const int points = std::min(list->Size() / 2, 8);
    // An empty list or a single entry gives 0 points. Returning here also keeps the vector below
    // from being empty when its data is passed on.
    if (points <= 0) return;
    std::vector<float> xy(size_t(points) * 2);
    for (int k = 0; k < points * 2; ++k) xy[size_t(k)] = float(SValue_ToReal(list->GetItem(k)));
    w->DeleteParticlesInPolygon(xy.data(), points);
}

WF_BUILTIN(F_PhysicsParticleSetFlags) {
    // The index is rounded but the mask is truncated, so 2.7 means particle 3 as the first
    // argument and mask 2 as the second.
    if (CPhysicsWorld* w = WorldFor("physics_particle_set_flags"))
        w->SetParticleFlags(I(argc, args, 0), Bits(argc, args, 1));
}

WF_BUILTIN(F_PhysicsParticleSetCategoryFlags) {
    if (CPhysicsWorld* w = WorldFor("physics_particle_set_category_flags"))
        w->SetCategoryFlags(I(argc, args, 0), Bits(argc, args, 1));
}

WF_BUILTIN(F_PhysicsParticleCount) {
    // Lets a script tell a room without a world, -1, from a world that holds no particles, 0.
    SValue_SetReal(result, -1);
    if (CPhysicsWorld* w = WorldFor("physics_particle_count")) SValue_SetReal(result, w->Liquid().Count());
}

WF_BUILTIN(F_PhysicsParticleGetData) {
    SValue_SetReal(result, -1);
    CPhysicsWorld* w = WorldFor("physics_particle_data");
    if (w == nullptr) return;
    // The range is half open, from 0 up to but not including the count, so it covers the particles
    // present at this moment. The result stays -1; the data itself goes into the buffer.
    if (IBuffer* buffer = BufferAt(argc, args, 0))
        w->WriteParticleData(buffer, Bits(argc, args, 1), 0, w->Liquid().Count());
}

// Registered for any number of arguments: index, buffer and flags, as its
// use needs; a call without flags writes nothing.
WF_BUILTIN(F_PhysicsParticleGetDataParticle) {
    SValue_SetReal(result, -1);
    CPhysicsWorld* w = WorldFor("physics_particle_get_data_particle");
    if (w == nullptr) return;
    const int index = I(argc, args, 0);
    // One particle is written as the range from index to index + 1. With 10 particles the highest
    // index accepted is 9; 10 is turned away without a report. The buffer is looked up first, so a
    // call without a buffer argument is reported even when the index is too high.
    if (IBuffer* buffer = BufferAt(argc, args, 1))
        if (index < w->Liquid().Count()) w->WriteParticleData(buffer, Bits(argc, args, 2), index, index + 1);
}

// ---- groups ----

WF_BUILTIN(F_PhysicsParticleGroupBegin) {
    // A group is described over several calls that carry no id: this one gives the settings, a
    // shape builtin and the points of a polygon follow, and F_PhysicsParticleGroupEnd answers with
    // the value of EndGroup. What is gathered in between is held by the world, so all of these
    // calls must meet the same current world.
    if (CPhysicsWorld* w = WorldFor("physics_particle_group_begin"))
        w->BeginGroup(Bits(argc, args, 0), Bits(argc, args, 1), F(argc, args, 2), F(argc, args, 3), F(argc, args, 4),
                      F(argc, args, 5), F(argc, args, 6), F(argc, args, 7), I(argc, args, 8), F(argc, args, 9),
                      F(argc, args, 10), I(argc, args, 11));
}

WF_BUILTIN(F_PhysicsParticleGroupCircle) {
    if (CPhysicsWorld* w = WorldFor("physics_particle_group_circle")) w->SetGroupCircle(F(argc, args, 0));
}

WF_BUILTIN(F_PhysicsParticleGroupBox) {
    if (CPhysicsWorld* w = WorldFor("physics_particle_group_box")) w->SetGroupBox(F(argc, args, 0), F(argc, args, 1));
}

WF_BUILTIN(F_PhysicsParticleGroupPolygon) {
    if (CPhysicsWorld* w = WorldFor("physics_particle_group_polygon")) w->SetGroupPolygon();
}

WF_BUILTIN(F_PhysicsParticleGroupAddPoint) {
    if (CPhysicsWorld* w = WorldFor("physics_particle_group_add_point"))
        w->AddGroupPoint(F(argc, args, 0), F(argc, args, 1));
}

WF_BUILTIN(F_PhysicsParticleGroupEnd) {
    SValue_SetReal(result, -1);
    if (CPhysicsWorld* w = WorldFor("physics_particle_group_end")) SValue_SetReal(result, w->EndGroup());
}

WF_BUILTIN(F_PhysicsParticleGroupJoin) {
    if (CPhysicsWorld* w = WorldFor("physics_particle_group_join")) w->JoinGroups(I(argc, args, 0), I(argc, args, 1));
}

WF_BUILTIN(F_PhysicsParticleGroupDelete) {
    if (CPhysicsWorld* w = WorldFor("physics_particle_group_delete")) w->DeleteGroup(I(argc, args, 0));
}

WF_BUILTIN(F_PhysicsParticleGroupCount) {
    SValue_SetReal(result, -1);
    if (CPhysicsWorld* w = WorldFor("physics_particle_group_count"))
        SValue_SetReal(result, w->GetGroupCount(I(argc, args, 0)));
}

WF_BUILTIN(F_PhysicsParticleGroupGetData) {
    SValue_SetReal(result, -1);
    CPhysicsWorld* w = WorldFor("physics_particle_group_get_data");
    if (w == nullptr) return;
    IBuffer* buffer = BufferAt(argc, args, 1);
    int first, end;
    // The variables first and end are read only once GroupRange has returned true; the && sees to
    // that, and it skips the lookup when there is no buffer.
    if (buffer != nullptr && w->GroupRange(I(argc, args, 0), &first, &end))
        w->WriteParticleData(buffer, Bits(argc, args, 2), first, end);
}

WF_BUILTIN(F_PhysicsParticleGroupGetMass) {
    GroupReading(result, argc, args, "physics_particle_group_get_mass", EReading::Mass);
}
WF_BUILTIN(F_PhysicsParticleGroupGetInertia) {
    GroupReading(result, argc, args, "physics_particle_group_get_inertia", EReading::Inertia);
}
WF_BUILTIN(F_PhysicsParticleGroupGetCentreX) {
    GroupReading(result, argc, args, "physics_particle_group_get_centre_x", EReading::CentreX);
}
WF_BUILTIN(F_PhysicsParticleGroupGetCentreY) {
    GroupReading(result, argc, args, "physics_particle_group_get_centre_y", EReading::CentreY);
}
WF_BUILTIN(F_PhysicsParticleGroupGetVelX) {
    GroupReading(result, argc, args, "physics_particle_group_get_vel_x", EReading::VelocityX);
}
WF_BUILTIN(F_PhysicsParticleGroupGetVelY) {
    GroupReading(result, argc, args, "physics_particle_group_get_vel_y", EReading::VelocityY);
}
WF_BUILTIN(F_PhysicsParticleGroupGetAngVel) {
    GroupReading(result, argc, args, "physics_particle_group_get_ang_vel", EReading::AngularVelocity);
}
WF_BUILTIN(F_PhysicsParticleGroupGetX) {
    GroupReading(result, argc, args, "physics_particle_group_get_x", EReading::X);
}
WF_BUILTIN(F_PhysicsParticleGroupGetY) {
    GroupReading(result, argc, args, "physics_particle_group_get_y", EReading::Y);
}
WF_BUILTIN(F_PhysicsParticleGroupGetAngle) {
    GroupReading(result, argc, args, "physics_particle_group_get_angle", EReading::Angle);
}

WF_BUILTIN(F_PhysicsParticleSetGroupFlags) {
    if (CPhysicsWorld* w = WorldFor("physics_particle_set_group_flags"))
        w->SetGroupFlags(I(argc, args, 0), Bits(argc, args, 1));
}

WF_BUILTIN(F_PhysicsParticleGetGroupFlags) {
    SValue_SetReal(result, -1);
    if (CPhysicsWorld* w = WorldFor("physics_particle_get_group_flags"))
        SValue_SetReal(result, w->GetGroupFlags(I(argc, args, 0)));
}

// ---- settings ----

WF_BUILTIN(F_PhysicsParticleGetMaxCount) {
    SValue_SetReal(result, -1);
    // The setting is returned as stored, and 0 is a real answer: CLiquidSystem::Capacity then uses
    // kLiquidMaxCount.
    if (CPhysicsWorld* w = WorldFor("physics_particle_max_count"))
        SValue_SetReal(result, w->Liquid().Settings().maxCount);
}
WF_BUILTIN(F_PhysicsParticleGetRadius) {
    SValue_SetReal(result, -1);
    if (CPhysicsWorld* w = WorldFor("physics_particle_radius"))
        SValue_SetReal(result, w->Liquid().Settings().radius * (1.0f / w->Scale()));
}
WF_BUILTIN(F_PhysicsParticleGetDensity) {
    SValue_SetReal(result, -1);
    if (CPhysicsWorld* w = WorldFor("physics_particle_density")) SValue_SetReal(result, w->Liquid().Settings().density);
}
WF_BUILTIN(F_PhysicsParticleGetDamping) {
    SValue_SetReal(result, -1);
    if (CPhysicsWorld* w = WorldFor("physics_particle_damping")) SValue_SetReal(result, w->Liquid().Settings().damping);
}
WF_BUILTIN(F_PhysicsParticleGetGravityScale) {
    SValue_SetReal(result, -1);
    if (CPhysicsWorld* w = WorldFor("physics_particle_gravity_scale"))
        SValue_SetReal(result, w->Liquid().Settings().gravityScale);
}

WF_BUILTIN(F_PhysicsParticleSetMaxCount) {
    CPhysicsWorld* w = WorldFor("physics_particle_set_max_count");
    if (w == nullptr) return;
    const int count = I(argc, args, 0);
    // A count above the limit is reported and then cut to kLiquidMaxCount, so the call still takes
    // effect. This is tested before the plain SetMaxCount call, which would refuse the value and
    // keep the old setting, as it does for a negative count.
    if (count > kLiquidMaxCount) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "physics_particle_set_max_count: %d is more than the %d particles a world holds", count,
                      kLiquidMaxCount);
        Physics_Error(text);
        w->Liquid().SetMaxCount(kLiquidMaxCount);
        return;
    }
    if (!w->Liquid().SetMaxCount(count)) Physics_GuardReport("maximum particle count >= 0");
}
WF_BUILTIN(F_PhysicsParticleSetRadius) {
    // The scale is applied first, so the value that is checked and stored is in metres. Zero,
    // negative and non-finite radii are refused and the old radius stays.
    if (CPhysicsWorld* w = WorldFor("physics_particle_set_radius"))
        if (!w->Liquid().SetRadius(F(argc, args, 0) * w->Scale())) Physics_GuardReport("particle radius > 0");
}
WF_BUILTIN(F_PhysicsParticleSetDensity) {
    // From here on the setters take the value as given, without the world's scale. CLiquidSystem
    // returns false for a value it refuses and leaves the setting alone, which is what the guard
    // report goes by.
    if (CPhysicsWorld* w = WorldFor("physics_particle_set_density"))
        if (!w->Liquid().SetDensity(F(argc, args, 0))) Physics_GuardReport("particle density > 0");
}
WF_BUILTIN(F_PhysicsParticleSetDamping) {
    if (CPhysicsWorld* w = WorldFor("physics_particle_set_damping"))
        if (!w->Liquid().SetDamping(F(argc, args, 0))) Physics_GuardReport("particle damping >= 0");
}
WF_BUILTIN(F_PhysicsParticleSetGravityScale) {
    if (CPhysicsWorld* w = WorldFor("physics_particle_set_gravity_scale"))
        if (!w->Liquid().SetGravityScale(F(argc, args, 0))) Physics_GuardReport("particle gravity scale is finite");
}

// ---- drawing ----

WF_BUILTIN(F_PhysicsParticleDraw) {
    if (CPhysicsWorld* w = WorldFor("physics_particles_draw"))
        w->DrawParticles(Bits(argc, args, 0), I(argc, args, 1), I(argc, args, 2), I(argc, args, 3));
}

WF_BUILTIN(F_PhysicsParticleDrawExt) {
    // Argument 6 is an angle in degrees and reaches DrawParticlesExt in radians: 90 becomes about
    // 1.5708. The first four arguments are read as in F_PhysicsParticleDraw.
    if (CPhysicsWorld* w = WorldFor("physics_particles_draw"))
        w->DrawParticlesExt(Bits(argc, args, 0), I(argc, args, 1), I(argc, args, 2), I(argc, args, 3), F(argc, args, 4),
                            F(argc, args, 5), F(argc, args, 6) * kPi / 180.0f, I(argc, args, 7), F(argc, args, 8));
}
