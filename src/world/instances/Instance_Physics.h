// Physics worlds of rooms and bodies of instances. The physics subsystem
// installs its own implementation; until then no room has a physics world,
// no body is made and every physics variable fails.
#pragma once

#include <vector>

#include "foundation/Service.h"
#include "value/SValue.h"

class CGameInstance;
class CGameRoom;

// What the physics subsystem keeps for an instance (its body) and for a room
// (its world). The world only stores them and hands them back: the physics
// subsystem derives its body and world classes from these, makes and frees them.
class CInstanceBody {
protected:
    CInstanceBody() = default;
    ~CInstanceBody() = default;
};
class CRoomPhysics {
protected:
    CRoomPhysics() = default;
    ~CRoomPhysics() = default;
};

// The fixture an instance's body is made from: its shape in metres, the
// offset it is bound at and the object's physics properties.
struct SPhysicsFixture {
    int shape = 0;              // 0 circle, 1 box, 2 polygon
    float radius = 0;           // circle
    std::vector<float> points;  // box and polygon: (x, y) pairs, in order
    float offsetX = 0, offsetY = 0;
    float angularDamping = 0, linearDamping = 0;
    bool sensor = false;
    int group = 0;
    float density = 0, restitution = 0, friction = 0;
    bool awake = false, kinematic = false;
};

// What one step of a room's physics world produced, for the world's motion
// stage to apply: the instances of the bodies it moved with their new
// places, then the contacts that call for collision events, in the order
// their events run. No event runs inside the physics step.
struct SPhysicsBodyMove {
    CGameInstance* instance = nullptr;
    float x = 0, y = 0;    // pixels
    float imageAngle = 0;  // degrees
};
struct SPhysicsCollision {
    CGameInstance* a = nullptr;
    CGameInstance* b = nullptr;
    int contact = -1;  // the world's record of the contact (SelectContact)
};
struct SPhysicsStepResult {
    std::vector<SPhysicsBodyMove> moved;
    std::vector<SPhysicsCollision> collisions;
    void Clear() {
        moved.clear();
        collisions.clear();
    }
};

class IInstancePhysics {
public:
    virtual ~IInstancePhysics() = default;
    virtual bool HasWorld(CGameRoom* room) { return false; }
    // The room world's pixel-to-metre scale.
    virtual float PixelToMetre(CGameRoom* room) { return 1; }
    // Makes the instance's body in the room's world from the fixture
    // (CPhysicsWorld::BindFixture) and sets the instance's physics object.
    virtual void BindFixture(CGameRoom* room, CGameInstance* instance, const SPhysicsFixture& fixture) {}
    // Destroys the instance's body, if any, and clears the instance's physics object.
    virtual void DestroyBody(CGameInstance* instance) {}
    // A room copy gets its world: a copy of the source's world settings when
    // the source has a world, else a new world when its physics setting is on.
    virtual void MakeWorld(CGameRoom* room, const CGameRoom& source) {}
    // Frees the room's world (its instances are freed first).
    virtual void FreeWorld(CGameRoom* room) {}
    // The motion stage of a room with a physics world: steps the world and
    // puts what the step produced into the result (cleared first); false
    // when the room has no world. Nothing of the room's instances is written
    // and no event runs here.
    virtual bool Step(CGameRoom* room, SPhysicsStepResult* result) { return false; }
    // An instance that followed its path takes its body along when the body
    // is not dynamic.
    virtual void PlaceBody(CGameRoom* room, CGameInstance* instance) {}
    // Makes a contact of the last step's result the one the collision
    // variables read, while its collision events run; false when it no
    // longer counts (a fixture of it was removed or its body destroyed by an
    // event before). -1 ends it.
    virtual bool SelectContact(CGameRoom* room, int contact) { return false; }
    // The phy_* builtin variables by name: false when the read or write fails.
    virtual bool GetVariable(const char* name, CGameInstance* instance, int index, SValue* result) { return false; }
    virtual bool SetVariable(const char* name, CGameInstance* instance, double value) { return false; }
};
extern TService<IInstancePhysics> g_InstancePhysics;
