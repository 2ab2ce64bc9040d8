// An instance's construction, destruction, object and sprite, and copying.
#include <cmath>
#include <cstring>

#include "gamedata/Skeleton_Sprite.h"
#include "gamedata/Sprite_Class.h"
#include "gamedata/Sprite_Main.h"
#include "script/VM_Exec.h"
#include "script/Variable_Main.h"
#include "script/World_Access.h"
#include "world/instances/Instance_Physics.h"
#include "world/instances/Instance_Table.h"
#include "world/instances/World_Instances.h"
#include "world/objects/Object_Main.h"

// Builds and destroys an instance and keeps it in step with its object type, sprite and the room's
// lists. SetObjectIndex links to an object at once, while ChangeObject only queues the move: it
// remembers the object whose lists still hold the instance, and RelinkObject later takes it out of
// those and into the new ones. Both take mask, depth, flags and sprite from the object through
// TakeFromObject. Assign copies another instance's state into this one, including its id, but not
// its place in a room list.
CGameInstance::CGameInstance(float x, float y, int32_t id, int32_t object, bool link) {
    i_stamp = Game().eventPassCounter;
    i_id = id;
    i_x = i_xstart = i_xprevious = x;
    i_y = i_ystart = i_yprevious = y;
    i_variables = &i_ownvariables;
    SetObjectIndex(object, link);
}

void CGameInstance::UnlinkFromObject() {
    if (CObjectType* object = Object()) object->RemoveInstance(this);
}

CGameInstance::~CGameInstance() {
    // With an object change pending, the lists it is in are still the
    // previous object's.
    if (PreviousObject() != nullptr) PreviousObject()->RemoveInstance(this);
    UnlinkFromObject();
    if (PhysicsObject() != nullptr) g_InstancePhysics->DestroyBody(this);
    // The variables may be the instance's own member, which must not be deleted.
    if (i_variables != &i_ownvariables) delete i_variables;
    delete Skeleton();
    delete i_rare;
    // A walk's finding may hold the record.
    Instance_DrawnChanged();
}

// i_objindex alone does not tell whether there is an object, since an instance without one may
// hold index 0; the flag decides.
CObjectType* CGameInstance::Object() const { return i_objectless ? nullptr : Object_Get(i_objindex); }

// Keeps the index but stops Object() from looking it up, so a type with the same index found later
// is not taken for this one.
void CGameInstance::ForgetObject(const CObjectType* object) {
    if (object != nullptr && i_objindex == object->m_index) i_objectless = true;
}

void CGameInstance::TakeFromObject(CObjectType* object) {
    i_maskindex = object->m_maskIndex;
    i_depth = float(object->m_depth);
    i_solid = object->IsSolid();
    SetVisible(object->IsVisible());
    i_persistent = object->IsPersistent();
    // Goes through the setter so that the skeleton state, image index and box follow the new
    // sprite.
    SetSpriteIndex(object->m_spriteIndex);
}

void CGameInstance::SetObjectIndex(int32_t object, bool link) {
    UnlinkFromObject();
    // The look-up below still uses the value passed in, so -1 stored as 0 does not attach the
    // instance to object 0 when nothing is found.
    i_objindex = object == -1 ? 0 : object;
    CObjectType* type = Object_Get(object);
    i_objectless = type == nullptr;
    if (type != nullptr) {
        if (link) type->AddInstance(this);
        TakeFromObject(type);
    }
    i_bboxdirty = true;
}

void CGameInstance::ChangeObject(int32_t object) {
    // Queued once however often it changes before the lists are updated;
    // event passes in progress then look at each instance's object.
    Game().objectChanges.AddUnique(this);
    VM_PassListsMoved();
    // Must come before i_objindex is written, as Object() reads it. Only the first change is
    // remembered: going from A to B to C before relinking keeps A, whose lists still hold the
    // instance.
    if (PreviousObject() == nullptr) SetPreviousObject(Object());
    i_objindex = object;
    CObjectType* type = Object_Get(object);
    i_objectless = type == nullptr;
    // An index that names no object leaves mask, depth, sprite and physics body as they were.
    if (type == nullptr) return;
    TakeFromObject(type);
    Game().depthChanges.AddUnique(this);
    // The body made for the earlier object goes first; a new one follows only when the new object
    // uses physics.
    if (PhysicsObject() != nullptr) g_InstancePhysics->DestroyBody(this);
    if (type->m_usesPhysics) CreatePhysicsBody(Game().room);
    i_bboxdirty = true;
}

void CGameInstance::RelinkObject() {
    if (PreviousObject() != nullptr) {
        PreviousObject()->RemoveInstance(this);
        SetPreviousObject(nullptr);
    }
    if (CObjectType* object = Object()) object->AddInstance(this);
    // Only from the room's active list: one activated in this stage still
    // sits in the deactivated list, and takes its place by depth when the
    // activation changes are applied.
    if (!i_deactivated && Game().room != nullptr && i_list == &Game().room->m_Active) {
        // The depth may have changed with the object, so the instance is taken out and placed
        // again, behind members of equal depth.
        Game().room->m_Active.Unlink(this);
        Game().room->m_Active.InsertByDepth(this);
    }
}

void CGameInstance::SetSpriteIndex(int32_t sprite) {
    i_spriteindex = sprite;
    const CSprite* s = Sprite_Get(sprite);
    if (s != nullptr) {
        // A skeleton sprite's state is made anew on first use.
        delete Skeleton();
        SetSkeleton(nullptr);
    }
    const int frames = s != nullptr ? s->frameCount : 0;
    // With 4 frames, 3.9 truncates to 3 and stays, while 4.0 goes back to 0. Without a sprite
    // there are 0 frames, so an index of 0 or more becomes 0.
    if (!(std::trunc(i_imageindex) < float(frames))) i_imageindex = 0;  // NaN too
    i_bboxdirty = true;
}

void CGameInstance::SetVisible(bool visible) {
    // An unchanged value returns early, so the remembered result of the drawing walk is not
    // dropped for nothing.
    if (visible == i_visible) return;
    i_visible = visible;
    Instance_DrawnChanged();
}

void CGameInstance::SetMaskIndex(int32_t mask) {
    if (mask == i_maskindex) return;
    i_maskindex = mask;
    i_bboxdirty = true;
}

int CGameInstance::GetImageNumber() const {
    const CSprite* s = Sprite_Get(i_spriteindex);
    if (s != nullptr && s->kind == eSpriteKind_Skeleton) {
        // The animation's length in frames at the room speed.
        const CSkeletonSprite* skeleton = Skeleton_OfSprite(i_spriteindex);
        if (skeleton == nullptr) return 0;
        const CSkeletonInstance* state = Skeleton();
        // The instance's own state counts only while it is over this sprite's current data;
        // otherwise the sprite's first duration stands in.
        const float d =
            state != nullptr && skeleton->Owns(*state) ? state->CurrentDuration() : skeleton->FirstDuration();
        // Rounds to the nearest frame: 1.26 at room speed 30 is 37.8, and adding 0.5 and
        // truncating gives 38.
        const double n = std::trunc(double(d) * g_SkeletonWorld->RoomSpeed() + 0.5);
        // NaN fails the comparison too and gives the largest int, so the conversion never
        // overflows.
        return n < 2e9 ? int(n) : 0x7FFFFFFF;
    }
    return s != nullptr ? s->frameCount : 0;
}

void CGameInstance::Assign(const CGameInstance* o, bool link) {
    // Must run before i_objindex is overwritten, since the object to leave is found through it.
    UnlinkFromObject();
    i_carriedover = false;
    i_id = o->i_id;
    i_spriteindex = o->i_spriteindex;
    i_imageindex = o->i_imageindex;
    i_imagespeed = o->i_imagespeed;
    i_imagescalex = o->i_imagescalex;
    i_imagescaley = o->i_imagescaley;
    i_imageangle = o->i_imageangle;
    i_imagealpha = o->i_imagealpha;
    i_imageblend = o->i_imageblend;
    i_maskindex = o->i_maskindex;
    i_depth = o->i_depth;
    i_precise = o->i_precise;
    i_x = o->i_x, i_y = o->i_y;
    i_xstart = o->i_xstart, i_ystart = o->i_ystart;
    i_xprevious = o->i_xprevious, i_yprevious = o->i_yprevious;
    i_direction = o->i_direction;
    i_speed = o->i_speed;
    i_hspeed = o->i_hspeed, i_vspeed = o->i_vspeed;
    // The flag travels with the box: a fresh box is reused, and a stale one is recomputed on first
    // use.
    i_bboxdirty = o->i_bboxdirty;
    i_bbox = o->i_bbox;
    i_visible = o->i_visible;
    i_solid = o->i_solid;
    i_persistent = o->i_persistent;
    i_objindex = o->i_objindex;
    i_objectless = o->i_objectless;
    // Without link the copy knows its object but is not added to that object's instances.
    if (CObjectType* object = Object(); link && object != nullptr) object->AddInstance(this);
    i_timer = o->i_timer;
    if (o->i_variables != nullptr) {
        if (i_variables == nullptr) i_variables = &i_ownvariables;
        i_variables->Assign(o->i_variables);
    } else if (i_variables != nullptr) {
        i_variables->Clear();
    }
    // Read before the two flags below change, because the activity notice needs the state from
    // before the copy.
    const bool wasActive = IsActive();
    i_marked = o->i_marked;
    i_deactivated = o->i_deactivated;
    Object_InstanceActivityChanged(this, wasActive);
    i_timelinerunning = o->i_timelinerunning;
    // Also runs when only this instance has the rare part, so that its old path, timeline, forces
    // and creation code do not outlive the copy.
    if (o->i_rare != nullptr || i_rare != nullptr) {
        EditPath() = o->Path();
        EditTimeline() = o->Timeline();
        EditForces() = o->Forces();
        SetCreationCode(o->CreationCode());
    }
    i_outside = o->i_outside;
    // The copy may move and be drawn where the record did neither.
    Instance_MotionChanged();
    Instance_DrawnChanged();
    // The other's skeleton state, when it is over its sprite's current data.
    const CSkeletonSprite* skeleton = Skeleton_OfSprite(o->i_spriteindex);
    const CSkeletonInstance* theirs = o->Skeleton();
    // Comparing the pointers keeps a state from being copied onto itself when both instances are
    // the same.
    if (theirs != nullptr && theirs != Skeleton() && skeleton != nullptr && skeleton->Owns(*theirs)) {
        if (Skeleton() == nullptr) SetSkeleton(new CSkeletonInstance(theirs->Data()));
        Skeleton()->CopyFrom(*theirs);
    }
}
