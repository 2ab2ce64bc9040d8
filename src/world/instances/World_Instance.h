// The instance record (`CGameInstance`), the room's doubly linked instance
// list and the growable instance array. The record derives from the script
// engine's part of an instance (CInstance: variables, id, object index and
// the fields the engine reads in place); the rest, and every operation, is
// the world's (src/world/instances/Instance_*.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "script/Script_Instance.h"
#include "script/Variable_Main.h"

class CObjectType;
class CGameRoom;
class CCode;
class CGameInstance;
class CInstanceBody;
class CSkeletonInstance;

// What an array keeps, once asked, about its entries, so that counting and
// finding the active ones need not walk it: how often each instance is in
// it, how many entries are active (an entry counts as often as it is
// there), and an index before which no entry is active. The array's own
// changes keep it (a bulk removal or clearing drops it); a change of an
// instance's activity reaches it through the object table (Object_Main.h).
struct SInstanceTally {
    std::unordered_map<const CGameInstance*, int> entries;
    int active = 0;
    int first = 0;
    int count = 0;  // the array's count it agrees with
    // The entry an ordinal search stopped at last (-1: none) and how many
    // active entries come before it, so that asking for the next ordinals
    // walks on from there; any change but an append forgets it.
    int found = -1;
    int foundOrdinal = 0;
};

// The array's tally, owned; a copy of the array starts without one.
class CTallySlot {
public:
    CTallySlot() = default;
    CTallySlot(const CTallySlot&) {}
    CTallySlot& operator=(const CTallySlot&) {
        held.reset();
        return *this;
    }
    SInstanceTally* operator->() const { return held.get(); }
    bool operator==(std::nullptr_t) const { return held == nullptr; }
    bool operator!=(std::nullptr_t) const { return held != nullptr; }
    void reset() { held.reset(); }
    void Make() { held = std::make_unique<SInstanceTally>(); }
    SInstanceTally& operator*() const { return *held; }

private:
    std::unique_ptr<SInstanceTally> held;
};

// A growable array of instance pointers with a count.
struct SInstanceArray {
    CGameInstance** items = nullptr;
    int count = 0;
    int capacity = 0;
    CTallySlot tally;  // none until asked for

    void Add(CGameInstance* instance);
    // Appends the instance unless it is already there.
    void AddUnique(CGameInstance* instance);
    // Removes every entry of the instance, keeping the order of the rest.
    void Remove(CGameInstance* instance);
    // Removes every entry for which leaving(instance) holds, in one pass,
    // keeping the order of the rest.
    template <typename Leaving>
    void RemoveAll(const Leaving& leaving) {
        int kept = 0;
        for (int i = 0; i < count; ++i)
            if (!leaving(items[i])) items[kept++] = items[i];
        count = kept;
        tally.reset();
    }
    bool Contains(const CGameInstance* instance) const;
    void Clear();

    // The tally, made (one walk) when missing or out of step with the array;
    // `made` tells whether it was.
    SInstanceTally& Tally(bool* made = nullptr);
    // The instance became active or stopped being so: the tally follows.
    void ActivityChanged(const CGameInstance* instance, bool active);
};

// A room's instance list, linked through i_next / i_prev. The active list is
// sorted by depth ascending, a new instance going after all of equal depth.
// A member knows the list (i_list), so the list keeps how many members are
// active (neither marked nor deactivated) through its own changes and,
// through the object table (Object_InstanceActivityChanged), through every
// change of a member's mark or activation.
struct SInstanceList {
    CGameInstance* first = nullptr;
    CGameInstance* last = nullptr;
    int count = 0;
    int active = 0;  // members for which IsActive() holds
    // No member up to and including it is active (null: none known). Only
    // a walk for the first active member moves it on; a member becoming
    // active, or an active one inserted before the end, forgets it.
    CGameInstance* inactiveThrough = nullptr;

    void Append(CGameInstance* instance);
    // Before the first instance whose sorted depth is greater than the new
    // one's depth (so after all of equal depth); records the sorted depth.
    void InsertByDepth(CGameInstance* instance);
    // Each instance as InsertByDepth places it, in their order, all at once:
    // the list is walked once (the vector is sorted by depth).
    void InsertAllByDepth(std::vector<CGameInstance*>& instances);
    // Takes the instance out (it must be in this list); its links become null.
    void Unlink(CGameInstance* instance);
    // The first active member, null when there is none; `looked` grows by
    // the members looked at on the way past inactive ones.
    CGameInstance* FirstActive(uint64_t& looked);
    // A member became active or stopped being so: the count follows.
    void ActivityChanged(bool nowActive);
    // The member at a position from the first (null outside the list),
    // walked to from the nearest of the first, the last and the member found
    // last, so that a walk through the positions in either order looks at
    // each member once; `looked` grows by the steps taken.
    CGameInstance* At(int position, uint64_t& looked);

    // The member At found last and its position (null: none); any change of
    // the list forgets it.
    CGameInstance* atMember = nullptr;
    int atPosition = 0;

private:
    void InsertBefore(CGameInstance* at, CGameInstance* instance);
};

// A bounding box, inclusive on all four sides.
struct SInstanceBox {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

constexpr int kInstanceAlarmCount = 12;

// An instance's alarm counters, every one -1 until one is written: an
// instance that never sets an alarm holds a null pointer instead of the
// counters. Reading through a const record never makes them.
class CInstanceAlarms {
public:
    CInstanceAlarms() = default;
    ~CInstanceAlarms() { delete[] m_timers; }
    CInstanceAlarms(const CInstanceAlarms&) = delete;
    CInstanceAlarms& operator=(const CInstanceAlarms& other) {
        if (this == &other) return *this;
        if (other.m_timers == nullptr) {
            delete[] m_timers;
            m_timers = nullptr;
        } else {
            for (int a = 0; a < kInstanceAlarmCount; ++a) Timers()[a] = other.m_timers[a];
        }
        return *this;
    }

    int32_t operator[](int index) const { return m_timers != nullptr ? m_timers[index] : -1; }
    int32_t& operator[](int index) { return Timers()[index]; }
    int32_t* begin() { return Timers(); }
    int32_t* end() { return Timers() + kInstanceAlarmCount; }
    // Some counter was ever written (the others may all be -1).
    bool Made() const { return m_timers != nullptr; }

private:
    int32_t* Timers() {
        if (m_timers == nullptr) {
            m_timers = new int32_t[kInstanceAlarmCount];
            for (int a = 0; a < kInstanceAlarmCount; ++a) m_timers[a] = -1;
        }
        return m_timers;
    }

    int32_t* m_timers = nullptr;
};

// The step's walks over the current room's active list pass over what an
// earlier walk found (SWalkHints, world/run/Game.h) only while nothing that
// may change it was written since: every write that may make an instance
// move by the world (its speeds, a new rare block) calls the first; every
// write that may make one drawn or not (its visibility, its mark or its
// activation) the second; every change of a room's lists, and of the current
// room, both.
void Instance_MotionChanged();
void Instance_DrawnChanged();

// The path an instance follows (index -1: none) and how it follows it.
struct SInstancePath {
    int32_t index = -1;
    float position = 0;
    float positionprevious = 0;
    float speed = 0;
    float scale = 1;
    float orientation = 0;
    int32_t end = 0;  // 0 stop, 1 restart, 2 continue, 3 reverse
    float xstart = 0, ystart = 0;

    bool operator==(const SInstancePath&) const = default;
};

// The timeline an instance runs (index -1: none) and where it is in it,
// beyond the running flag.
struct SInstanceTimeline {
    int32_t index = -1;
    float positionprevious = 0;
    float position = 0;
    float speed = 1;
    bool loop = false;

    bool operator==(const SInstanceTimeline&) const = default;
};

// Friction and gravity, applied to an instance's motion at every step.
struct SInstanceForces {
    float friction = 0;
    float gravity = 0;
    float direction = 270;  // of the gravity

    bool operator==(const SInstanceForces&) const = default;
};

// What most instances never have, held out of the record in a block made on
// the first write of something other than the blank state (reads of an
// instance without the block give the blank state and make nothing).
struct SInstanceRare {
    SInstancePath path;
    SInstanceTimeline timeline;
    SInstanceForces forces;
    CInstanceBody* physicsobject = nullptr;  // its body, owned by the room's physics world
    CSkeletonInstance* skeleton = nullptr;   // owned
    CCode* creationcode = nullptr;           // borrowed from the room
    CObjectType* previousobject = nullptr;   // before a pending object change
};

// The fields of one live copy of an object type. A default-constructed record
// is blank: no object, sprite and mask -1, no variable list; the world's
// constructor fills it as a new instance.
class CGameInstance : public CInstance {
public:
    CGameInstance() = default;
    // A new instance: the defaults, a new empty variable list, the event-pass
    // counter as its stamp, then SetObjectIndex (object, link).
    CGameInstance(float x, float y, int32_t id, int32_t object, bool link);
    // Unlinks from the object's lists, frees the physics body, the variable
    // list and the skeleton state.
    ~CGameInstance();
    CGameInstance(const CGameInstance&) = delete;
    CGameInstance& operator=(const CGameInstance&) = delete;

    // Records made with `new` come from the world's instance pool
    // (Instance_Pool.cpp): records made one after another lie one after
    // another, without a block header between them.
    static void* operator new(size_t size);
    static void operator delete(void* record, size_t size);

    // Object and sprite.
    void SetObjectIndex(int32_t object, bool link);
    void ChangeObject(int32_t object);
    void RelinkObject();
    void SetSpriteIndex(int32_t sprite);
    void SetMaskIndex(int32_t mask);
    int GetImageNumber() const;

    // Motion and image setters: each stores only a changed value.
    void SetPosition(float x, float y);
    void SetImageXScale(float value);
    void SetImageYScale(float value);
    void SetImageAngle(float value);
    void SetVisible(bool visible);
    void SetSpeed(float value);
    void SetDirection(float value);
    void SetHSpeed(float value);
    void SetVSpeed(float value);
    void AddMotion(float direction, float length);
    void ComputeSpeedDirection();
    void ComputeHVSpeed();
    void ApplyFrictionGravity();
    int32_t GetAlarm(int index) const;
    void SetAlarm(int index, int32_t value);

    // Paths.
    void SetPathPosition(float value);
    void SetPathPositionPrevious(float value);
    void SetPathSpeed(float value);
    void StartPath(int32_t path, float speed, float scale, float orientation, bool relative, int32_t endAction);
    // True when an end of the path was reached with a non-zero path speed.
    bool AdvancePath();

    // The bounding box, recomputed first when it is dirty.
    const SInstanceBox& GetBoundingBox();
    void Compute_BoundingBox();

    // Collision tests (Instance_Collision.cpp): the bounding box first, then
    // the collision sprite's mask when `precise` is asked and it is precise.
    bool CollisionPoint(float x, float y, bool precise);
    bool CollisionRectangle(float x1, float y1, float x2, float y2, bool precise);
    bool CollisionEllipse(float x1, float y1, float x2, float y2, bool precise);
    bool CollisionLine(float x1, float y1, float x2, float y2, bool precise);
    bool Collision_Instance(CGameInstance* other, bool precise);

    // Physics bodies (through the physics subsystem when it is there).
    void CreatePhysicsBody(CGameRoom* room);
    void RecreatePhysicsBody(CGameRoom* room);

    // Makes this instance a copy of another.
    void Assign(const CGameInstance* other, bool link);

    // After the script engine's part (variables, position, motion and look,
    // id, object index, the live flags), the list links and what the passes
    // over the instances read next, so that a pass touches the record's
    // first two cache lines. The flags come first: they fill the bytes the
    // script engine's part leaves free at its end.
    // Flags, one bit each.
    bool i_visible : 1 = true;
    bool i_solid : 1 = false;
    bool i_persistent : 1 = false;
    bool i_destroyed : 1 = false;    // its destroy event has run
    bool i_carriedover : 1 = false;  // carried into this room as a persistent instance
    bool i_created : 1 = false;      // its create event has run
    bool i_precise : 1 = false;
    bool i_timelinerunning : 1 = false;
    bool i_outside : 1 = false;
    bool i_objectless : 1 = true;     // no object: none had its index, or the object went (see Object)
    uint8_t i_mousestate = 2;         // the mouse-enter/leave bits of the input stage
    CGameInstance* i_next = nullptr;  // links of the room list that holds it
    CGameInstance* i_prev = nullptr;

private:
    // The rare block (owned), which the animation and motion passes look at
    // for every instance: beside the links they follow.
    SInstanceRare* i_rare = nullptr;

public:
    int32_t i_spriteindex = -1;
    float i_depthsorted = 0;
    CVariableList i_ownvariables;
    SInstanceBox i_bbox;
    int32_t i_imageblend = 0xFFFFFF;
    int32_t i_maskindex = -1;
    CInstanceAlarms i_timer;
    // The room list that holds it (null: none). Only the list's changes and
    // a change of its mark or activation read it: past the fields the passes
    // read.
    SInstanceList* i_list = nullptr;

    // The object type, null when the index named none when it was set or
    // the object went since: looked up from the object index, not held (the
    // record is smaller without the pointer).
    CObjectType* Object() const;
    // Loses its object when that is `object` (compared by index: the object
    // table may have let go of the object already).
    void ForgetObject(const CObjectType* object);

    // The path, the timeline beyond its running flag, friction and gravity,
    // and the rare links (SInstanceRare). Edit* and the setters of anything
    // but the blank value make the block.
    int32_t PathIndex() const { return Rare().path.index; }
    void SetPathIndex(int32_t path) {
        StoreRare(
            path, [](auto& r) -> auto& { return r.path.index; });
    }
    float PathPosition() const { return Rare().path.position; }
    float PathPositionPrevious() const { return Rare().path.positionprevious; }
    // The position and the previous position as they are given (the Set*
    // above clamp them to 0..1).
    void StorePathPosition(float value) {
        StoreRare(
            value, [](auto& r) -> auto& { return r.path.position; });
    }
    void StorePathPositionPrevious(float value) {
        StoreRare(
            value, [](auto& r) -> auto& { return r.path.positionprevious; });
    }
    // The previous path position becomes the current one (each step).
    void KeepPathPosition() {
        if (i_rare != nullptr) i_rare->path.positionprevious = i_rare->path.position;
    }
    int32_t TimelineIndex() const { return Rare().timeline.index; }
    void SetTimelineIndex(int32_t timeline) {
        StoreRare(
            timeline, [](auto& r) -> auto& { return r.timeline.index; });
    }
    float Friction() const { return Rare().forces.friction; }
    float Gravity() const { return Rare().forces.gravity; }
    float GravityDirection() const { return Rare().forces.direction; }
    void SetFriction(float value) {
        StoreRare(
            value, [](auto& r) -> auto& { return r.forces.friction; });
    }
    void SetGravity(float value) {
        StoreRare(
            value, [](auto& r) -> auto& { return r.forces.gravity; });
    }
    void SetGravityDirection(float value) {
        StoreRare(
            value, [](auto& r) -> auto& { return r.forces.direction; });
    }
    // Friction or gravity acts on the motion.
    bool HasForces() const {
        return i_rare != nullptr && (i_rare->forces.friction != 0 || i_rare->forces.gravity != 0);
    }
    const SInstancePath& Path() const { return Rare().path; }
    SInstancePath& EditPath() { return EditRare().path; }
    const SInstanceTimeline& Timeline() const { return Rare().timeline; }
    SInstanceTimeline& EditTimeline() { return EditRare().timeline; }
    const SInstanceForces& Forces() const { return Rare().forces; }
    SInstanceForces& EditForces() { return EditRare().forces; }
    CInstanceBody* PhysicsObject() const { return Rare().physicsobject; }
    void SetPhysicsObject(CInstanceBody* object) {
        if (object != nullptr || i_rare != nullptr) EditRare().physicsobject = object;
    }
    CSkeletonInstance* Skeleton() const { return Rare().skeleton; }
    // Takes the skeleton state over (the one it held is the caller's to free).
    void SetSkeleton(CSkeletonInstance* skeleton) {
        if (skeleton != nullptr || i_rare != nullptr) EditRare().skeleton = skeleton;
    }
    CCode* CreationCode() const { return Rare().creationcode; }
    void SetCreationCode(CCode* code) {
        if (code != nullptr || i_rare != nullptr) EditRare().creationcode = code;
    }
    CObjectType* PreviousObject() const { return Rare().previousobject; }
    void SetPreviousObject(CObjectType* object) {
        if (object != nullptr || i_rare != nullptr) EditRare().previousobject = object;
    }
    // The rare block was made (some rare state was written).
    bool HasRare() const { return i_rare != nullptr; }

private:
    const SInstanceRare& Rare() const { return i_rare != nullptr ? *i_rare : s_blankRare; }
    // A new block may give the instance a path or forces: it may move.
    SInstanceRare& EditRare() {
        if (i_rare == nullptr) [[unlikely]] {
            i_rare = new SInstanceRare;
            Instance_MotionChanged();
        }
        return *i_rare;
    }

    // Stores a field of the rare block, making the block only for a value
    // whose bits differ from the blank state's (-0 is kept as -0).
    template <typename T, typename Field>
    void StoreRare(T value, Field field) {
        if (i_rare == nullptr && std::memcmp(&value, &field(s_blankRare), sizeof(T)) == 0) return;
        field(EditRare()) = value;
    }

    static inline const SInstanceRare s_blankRare{};

    void TakeFromObject(CObjectType* object);
    void UnlinkFromObject();
};

// The world's record of an instance the script engine hands back: the world
// makes every instance, so each is one (null stays null).
inline CGameInstance* AsGameInstance(CInstance* instance) { return static_cast<CGameInstance*>(instance); }
inline const CGameInstance* AsGameInstance(const CInstance* instance) {
    return static_cast<const CGameInstance*>(instance);
}
