// The fixture of an instance's physics body, from its object's shape and
// properties and its image scale.
#include "world/instances/Instance_Physics.h"

#include <cmath>
#include <string>

#include "gamedata/Sprite_Main.h"
#include "script/Code_Error.h"
#include "world/instances/World_Instances.h"

// Turns an object's collision shape and physics properties into a fixture scaled for one instance,
// and hands it to the installed physics service, which makes the body. Without a physics object,
// an existing sprite and a room world, nothing is made. RecreatePhysicsBody drops the old body
// before building anew.
TService<IInstancePhysics> g_InstancePhysics;

void CGameInstance::CreatePhysicsBody(CGameRoom* room) {
    const CObjectType* o = Object();
    if (o == nullptr || !o->m_usesPhysics || !Sprite_Exists(i_spriteindex) || !g_InstancePhysics->HasWorld(room))
        return;
    const float s = g_InstancePhysics->PixelToMetre(room);
    const char* name = o->GetName() != nullptr ? o->GetName() : "";
    SPhysicsFixture f;
    f.shape = o->m_shape;
    const float* p = o->m_pPoints;
    if (o->m_shape == 0) {
        // Points are x, y pairs and a circle's radius is the third float, so one pair is not
        // enough.
        const bool corrupt = o->m_pointCount < 2;
        if (corrupt) Code_ReportRuntimeError((std::string("Corrupt shape data for ") + name + "\n").c_str(), false);
        float scale = i_imagescalex;
        if (std::fabs(i_imagescalex - i_imagescaley) >= 0.0001f) {
            Code_ReportRuntimeError(
                (std::string("Image scale for physics object using circle collision should not vary across axes: ") +
                 name + "\n")
                    .c_str(),
                false);
            // A circle cannot stretch on one axis, so scales such as 2 and 3 fall back to 1.
            scale = 1;
        }
        if (!corrupt) {
            f.radius = p[2] * s * scale;
            f.offsetX = -p[0] * scale;
            f.offsetY = -p[1] * scale;
        }
    } else {
        // Mirroring on one axis reverses the winding, so the points are taken backwards to restore
        // it: three points go in as 2, 1, 0. Mirroring on both axes is a half turn and keeps the
        // order.
        const bool reverse = i_imagescalex * i_imagescaley < 0;
        for (int32_t k = 0; k < o->m_pointCount; ++k) {
            const int32_t i = reverse ? o->m_pointCount - 1 - k : k;
            f.points.push_back(p[2 * i] * s * i_imagescalex);
            f.points.push_back(p[2 * i + 1] * s * i_imagescaley);
        }
    }
    f.angularDamping = o->m_angularDamping;
    f.linearDamping = o->m_linearDamping;
    f.sensor = o->m_sensor;
    f.group = o->m_group;
    f.density = o->m_density;
    f.restitution = o->m_restitution;
    f.friction = o->m_friction;
    f.awake = o->m_awake;
    f.kinematic = o->m_kinematic;
    g_InstancePhysics->BindFixture(room, this, f);
}

void CGameInstance::RecreatePhysicsBody(CGameRoom* room) {
    // Done before the object is checked, so an instance whose object no longer uses physics loses
    // its body too.
    g_InstancePhysics->DestroyBody(this);
    if (const CObjectType* o = Object(); o != nullptr && o->m_usesPhysics) CreatePhysicsBody(room);
}
