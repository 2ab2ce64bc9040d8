// The run commands: instances, rooms, the game, and collision queries and
// movement over the current room.
#include "world/run/Run_Commands.h"

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "gamedata/Sprite_Class.h"
#include "gamedata/Sprite_Main.h"
#include "script/Code_Error.h"
#include "world/events/Event_Class.h"
#include "world/events/Event_Perform.h"
#include "world/instances/Collision_Tests.h"
#include "world/instances/World_Instances.h"
#include "world/motion/Motion_Contact.h"
#include "world/objects/Object_Main.h"
#include "world/rooms/Room_Main.h"
#include "world/run/Run_State.h"

namespace {

constexpr double kDegToRad = 3.14159265358979323846 / 180.0;

void NonFatal(const char* message, int32_t number) {
    Code_ReportRuntimeError((std::string(message) + std::to_string(number)).c_str(), false);
}

void Fatal(const std::string& message) {
    Code_ReportRuntimeError(message.c_str(), true);
    Game_SetRoomChange(ROOM_CHANGE_QUIT);
}

// Visits every instance of the room's active list in order until visit
// answers true; the instance it stopped at, or null. An instance deactivated
// during the current stage is still in the list until the activation changes
// are applied, and is visited.
template <typename Visit>
CGameInstance* FindInActiveList(Visit visit) {
    if (Game().room == nullptr) return nullptr;
    for (CGameInstance* i = Game().room->m_Active.first; i != nullptr; i = i->i_next)
        if (visit(i)) return i;
    return nullptr;
}

// Visits the active instances of the room's active list in order until
// visit answers true; the instance it stopped at, or null. The walk starts
// at the first active one, which the list finds past the inactive ones it
// passed before.
template <typename Visit>
CGameInstance* FindActiveInList(Visit visit) {
    if (Game().room == nullptr) return nullptr;
    uint64_t looked = 0;
    CGameInstance* i = Game().room->m_Active.FirstActive(looked);
    for (; i != nullptr; i = i->i_next) {
        ++looked;
        if (i->IsActive() && visit(i)) break;
    }
    Game().run.allVisits += looked;
    return i;
}

// Visits the selected instances in selection order until visit answers
// true; the instance it stopped at, or null. Marked and deactivated
// instances are skipped.
template <typename Visit>
CGameInstance* FindSelected(int32_t selection, Visit visit) {
    if (selection == kSelectAll) return FindActiveInList(visit);
    if (selection > 99999) {
        CGameInstance* i = Instance_Find(selection);
        return i != nullptr && i->IsActive() && visit(i) ? i : nullptr;
    }
    CObjectType* object = Object_Get(selection);
    if (object == nullptr) return nullptr;
    for (int n = 0; n < object->m_Instances.count; ++n) {
        CGameInstance* i = object->m_Instances.items[n];
        if (i->IsActive() && visit(i)) return i;
    }
    return nullptr;
}

// Every active instance of the room.
template <typename Visit>
CGameInstance* FindInRoom(Visit visit) {
    return FindSelected(kSelectAll, visit);
}

// Self moved to (x, y) for the test, then put back.
template <typename Test>
auto AtPlace(CGameInstance* self, float x, float y, Test test) {
    const float ox = self->i_x, oy = self->i_y;
    self->SetPosition(x, y);
    auto result = test();
    self->SetPosition(ox, oy);
    return result;
}

bool FreeAt(CGameInstance* self, float x, float y, bool all) {
    return all ? Command_PlaceEmpty(self, x, y) : Command_PlaceFree(self, x, y);
}

// The same coordinate: equal, or both not a number.
bool SamePosition(float a, float b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// round(maximum) steps, or 1000 for none (0, below, or not a number);
// within the int range.
int StepCount(float maximum) {
    if (!(maximum > 0)) return 1000;
    return maximum >= 2147483647.0f ? 2147483647 : int(std::lround(maximum));
}

void Destroy(CGameInstance* instance) {
    if (instance->i_destroyed) return;
    instance->i_destroyed = true;
    PerformInstanceEvent(instance, instance, EVENT_DESTROY, 0);
    const bool wasActive = instance->IsActive();
    instance->i_marked = true;
    Object_InstanceActivityChanged(instance, wasActive);
    Game().run.removalsPending = true;
    Instance_DrawnChanged();
}

}  // namespace

// ---- instances ----

CGameInstance* Command_CreateInstance(int32_t object, float x, float y) {
    return Command_CreateInstanceMoving(object, x, y, nullptr);
}

CGameInstance* Command_CreateInstanceMoving(int32_t object, float x, float y, const SInstanceMotion* motion) {
    if (!Object_Exists(object)) {
        NonFatal("Creating instance for non-existing object: ", object);
        return nullptr;
    }
    if (Game().room == nullptr) return nullptr;
    CGameInstance* instance = Game().room->AddInstance(x, y, object);
    if (motion != nullptr) {
        instance->SetSpeed(motion->speed);
        instance->SetDirection(motion->direction);
    }
    PerformInstanceEvent(instance, instance, EVENT_CREATE, 0);
    instance->i_created = true;
    return instance;
}

void Command_DestroyInstance(CGameInstance* instance) {
    if (instance != nullptr) Destroy(instance);
}

void Command_ChangeInstance(CGameInstance* instance, int32_t object, bool perform) {
    if (!Object_Exists(object)) {
        NonFatal("Asking to change into non-existing object: ", object);
        return;
    }
    if (instance == nullptr || instance->i_objindex == object) return;
    if (perform && !instance->i_destroyed) PerformInstanceEvent(instance, instance, EVENT_DESTROY, 0);
    instance->ChangeObject(object);
    if (perform) PerformInstanceEvent(instance, instance, EVENT_CREATE, 0);
}

CGameInstance* Command_CopyInstance(CGameInstance* instance, bool perform) {
    // Only an instance of the room (not the stand-in that runs room code).
    if (instance == nullptr || Game().room == nullptr || Instance_Find(instance->i_id) != instance) return nullptr;
    CGameInstance* copy = Game().room->AddInstance(instance->i_x, instance->i_y, instance->i_objindex);
    // The id table reads each record's id: the copy leaves it while it
    // carries the original's id for a moment.
    const int32_t id = copy->i_id;
    Instance_Unregister(copy);
    copy->Assign(instance, true);
    copy->i_id = id;
    Instance_Register(copy);
    // It took its place by the object's depth; the copied depth may differ.
    Game().depthChanges.AddUnique(copy);
    if (perform) {
        PerformInstanceEvent(copy, copy, EVENT_CREATE, 0);
        copy->i_created = true;
    }
    return copy;
}

void Command_SetSprite(CGameInstance* instance, int32_t sprite) {
    if (Sprite_Get(sprite) == nullptr) {
        NonFatal("Setting instance to non-existing sprite: ", sprite);
        return;
    }
    if (instance != nullptr) instance->SetSpriteIndex(sprite);
}

// ---- rooms and the game ----

void Command_GotoRoom(int32_t room) {
    Game_SetRoomChange(room);
    Game().run.transitionKind = 0;
    if (!Room_Exists(room)) Fatal("Unexisting room number: " + std::to_string(room));
}

void Command_GotoPreviousRoom() {
    const int32_t previous = Room_Previous(Game().run.currentRoomIndex);
    if (Game().run.currentRoomIndex == Room_First() || previous < 0) {
        Fatal("Moving to previous room before the first room.");
        return;
    }
    Command_GotoRoom(previous);
}

void Command_GotoNextRoom() {
    const int32_t next = Room_Next(Game().run.currentRoomIndex);
    if (Game().run.currentRoomIndex == Room_Last() || next < 0) {
        Fatal("Moving to next room after the last room.");
        return;
    }
    Command_GotoRoom(next);
}

void Command_RestartRoom() { Command_GotoRoom(Game().run.currentRoomIndex); }
void Command_EndGame() { Game_SetRoomChange(ROOM_CHANGE_END_GAME); }
void Command_RestartGame() { Game_SetRoomChange(ROOM_CHANGE_RESTART); }

// ---- placing and moving ----

void Command_Snap(CGameInstance* instance, float hcell, float vcell) {
    float x = instance->i_x, y = instance->i_y;
    if (hcell > 0) x = float(std::nearbyint(x / hcell) * hcell);
    if (vcell > 0) y = float(std::nearbyint(y / vcell) * vcell);
    instance->SetPosition(x, y);
}

void Command_Wrap(CGameInstance* instance, bool horizontal, bool vertical) {
    if (Game().room == nullptr) return;
    const CSprite* sprite = Sprite_Get(instance->i_spriteindex);
    const float w = sprite != nullptr ? float(sprite->width) * instance->i_imagescalex : 0;
    const float h = sprite != nullptr ? float(sprite->height) * instance->i_imagescaley : 0;
    const float rw = float(Game().room->m_width), rh = float(Game().room->m_height);
    float x = instance->i_x, y = instance->i_y;
    if (horizontal) {
        if (instance->i_hspeed < 0 && x < 0)
            x = rw + x + w;
        else if (instance->i_hspeed > 0 && x >= rw)
            x = x - rw - w;
    }
    if (vertical) {
        if (instance->i_vspeed < 0 && y < 0)
            y = rh + y + h;
        else if (instance->i_vspeed > 0 && y >= rh)
            y = y - rh - h;
    }
    instance->SetPosition(x, y);
}

void Command_MoveTowardsPoint(CGameInstance* instance, float x, float y, float speed) {
    instance->SetHSpeed(x - instance->i_x);
    instance->SetVSpeed(y - instance->i_y);
    instance->SetSpeed(speed);
}

// ---- collision queries ----

namespace {

template <typename Shape>
CGameInstance* CollisionQuery(CGameInstance* self, int32_t selection, bool notMe, Shape meets) {
    if (notMe && self != nullptr && selection == self->i_id) return nullptr;
    return FindSelected(selection, [&](CGameInstance* i) { return !(notMe && i == self) && meets(i); });
}

}  // namespace

CGameInstance* Command_CollisionPoint(CGameInstance* self, float x, float y, int32_t selection, bool precise,
                                      bool notMe) {
    return CollisionQuery(self, selection, notMe, [&](CGameInstance* i) { return i->CollisionPoint(x, y, precise); });
}

CGameInstance* Command_CollisionRectangle(CGameInstance* self, float x1, float y1, float x2, float y2,
                                          int32_t selection, bool precise, bool notMe) {
    return CollisionQuery(self, selection, notMe,
                          [&](CGameInstance* i) { return i->CollisionRectangle(x1, y1, x2, y2, precise); });
}

CGameInstance* Command_CollisionEllipse(CGameInstance* self, float x1, float y1, float x2, float y2, int32_t selection,
                                        bool precise, bool notMe) {
    return CollisionQuery(self, selection, notMe,
                          [&](CGameInstance* i) { return i->CollisionEllipse(x1, y1, x2, y2, precise); });
}

CGameInstance* Command_CollisionLine(CGameInstance* self, float x1, float y1, float x2, float y2, int32_t selection,
                                     bool precise, bool notMe) {
    return CollisionQuery(self, selection, notMe,
                          [&](CGameInstance* i) { return i->CollisionLine(x1, y1, x2, y2, precise); });
}

namespace {

constexpr float kFarAway = 1000000;

// The distance between the bounding boxes of two instances; far away when
// the other is missing, is the instance itself, or is marked or deactivated.
float BoxDistance(CGameInstance* self, CGameInstance* other) {
    if (other == nullptr || other == self || !other->IsActive()) return kFarAway;
    const SInstanceBox a = self->GetBoundingBox();
    const SInstanceBox& b = other->GetBoundingBox();
    int64_t dx = 0, dy = 0;
    if (a.right < b.left)
        dx = int64_t(a.right) - b.left;
    else if (b.right < a.left)
        dx = int64_t(a.left) - b.right;
    if (a.bottom < b.top)
        dy = int64_t(a.bottom) - b.top;
    else if (b.bottom < a.top)
        dy = int64_t(a.top) - b.bottom;
    return std::sqrt(float(double(dx) * double(dx) + double(dy) * double(dy)));
}

}  // namespace

double Command_DistanceToObject(CGameInstance* self, int32_t selection) {
    float best = kFarAway;
    FindSelected(selection, [&](CGameInstance* i) {
        const float d = BoxDistance(self, i);
        if (d <= best) best = d;
        return false;
    });
    return best;
}

int Command_InstanceNumber(int32_t selection) {
    // The room's active list counts its active members.
    if (selection == kSelectAll) return Game().room != nullptr ? Game().room->m_Active.active : 0;
    int count = 0;
    if (selection < 0 || selection > 99999) {
        FindSelected(selection, [&](CGameInstance*) {
            ++count;
            return false;
        });
    } else {
        CObjectType* object = Object_Get(selection);
        if (object == nullptr) return 0;
        count = Object_InstanceTally(object).active;
        // Instances changed into the object whose list move is still pending.
        for (int n = 0; n < Game().objectChanges.count; ++n) {
            const CGameInstance* i = Game().objectChanges.items[n];
            if (i->i_objindex == selection && i->IsActive() && i->Object() != nullptr &&
                !i->Object()->m_Instances.Contains(i))
                ++count;
        }
    }
    return count;
}

bool Command_InstanceExists(CGameInstance* self, CGameInstance* other, int32_t selection) {
    if (selection == -1 || selection == -2) {
        const CGameInstance* i = selection == -1 ? self : other;
        return i != nullptr && i->IsActive();
    }
    if (selection < 0 && selection != kSelectAll) return false;
    if (FindSelected(selection, [](CGameInstance*) { return true; }) != nullptr) return true;
    if (selection == kSelectAll || selection > 99999 || !Object_Exists(selection)) return false;
    // Activated in this stage: not in the object's list until the stage ends.
    for (int n = 0; n < Game().activationChanges.count; ++n) {
        const CGameInstance* i = Game().activationChanges.items[n];
        if (i->i_objindex == selection && i->IsActive()) return true;
    }
    return false;
}

CGameInstance* Command_InstanceFind(int32_t selection, int32_t n) {
    if (selection < 0 && selection != kSelectAll) return nullptr;
    if (selection > 99999 && n != 0) return nullptr;
    int counter = -1;
    if (selection < 0 || selection > 99999)
        return FindSelected(selection, [&](CGameInstance*) { return ++counter == n; });
    CObjectType* object = Object_Get(selection);
    if (object == nullptr) return nullptr;
    // The walk starts at the first active entry, moving the tally's index
    // up to it for the next walk, or at the entry the last search found
    // when it asked for this ordinal or an earlier one.
    SInstanceArray& list = object->m_Instances;
    SInstanceTally& tally = Object_InstanceTally(object);
    if (n < 0 || n >= tally.active) return nullptr;
    uint64_t& visits = Game().objectTable.tallyVisits;
    while (tally.first < list.count && !list.items[tally.first]->IsActive()) {
        ++tally.first;
        ++visits;
    }
    int k = tally.first;
    if (tally.found >= 0 && tally.foundOrdinal <= n) {
        k = tally.found;
        counter = tally.foundOrdinal - 1;
    }
    for (; k < list.count; ++k) {
        ++visits;
        if (list.items[k]->IsActive() && ++counter == n) {
            tally.found = k;
            tally.foundOrdinal = n;
            return list.items[k];
        }
    }
    return nullptr;
}

CGameInstance* Command_InstancePosition(float x, float y, int32_t selection) {
    return FindSelected(selection, [&](CGameInstance* i) { return i->CollisionPoint(x, y, true); });
}

bool Command_PositionMeeting(float x, float y, int32_t selection) {
    return Command_InstancePosition(x, y, selection) != nullptr;
}

namespace {

CGameInstance* Extreme(float x, float y, int32_t selection, bool nearest) {
    if (selection > 99999) return nullptr;
    CGameInstance* best = nullptr;
    double bestDistance = nearest ? double(FLT_MAX) : -1;
    FindSelected(selection, [&](CGameInstance* i) {
        const double dx = double(i->i_x) - x, dy = double(i->i_y) - y;
        const double d = dx * dx + dy * dy;
        const bool better = nearest ? d < bestDistance : d > bestDistance;
        if (better) {
            best = i;
            bestDistance = d;
        }
        return false;
    });
    return best;
}

}  // namespace

CGameInstance* Command_InstanceNearest(float x, float y, int32_t selection) { return Extreme(x, y, selection, true); }
CGameInstance* Command_InstanceFurthest(float x, float y, int32_t selection) { return Extreme(x, y, selection, false); }

CGameInstance* Command_InstancePlace(CGameInstance* self, float x, float y, int32_t selection) {
    return AtPlace(self, x, y, [&] {
        return FindSelected(selection,
                            [&](CGameInstance* i) { return i != self && self->Collision_Instance(i, true); });
    });
}

bool Command_PlaceMeeting(CGameInstance* self, int32_t selection, float x, float y) {
    return Command_InstancePlace(self, x, y, selection) != nullptr;
}

// The instance test never meets self nor a marked instance; a deactivated
// one still in the active list is met.
bool Command_PlaceEmpty(CGameInstance* self, float x, float y) {
    return AtPlace(self, x, y, [&] {
        return FindInActiveList([&](CGameInstance* i) { return self->Collision_Instance(i, true); }) == nullptr;
    });
}

bool Command_PlaceFree(CGameInstance* self, float x, float y) {
    return AtPlace(self, x, y, [&] {
        return FindInActiveList([&](CGameInstance* i) { return i->i_solid && self->Collision_Instance(i, true); }) ==
               nullptr;
    });
}

int64_t Command_MoveContact(CGameInstance* self, float direction, float maximum, bool all) {
    const double a = double(direction) * kDegToRad;
    const float dx = float(std::cos(a)), dy = float(-std::sin(a));
    if (!FreeAt(self, self->i_x, self->i_y, all)) return 1;
    int64_t tests = 1;
    // The boxes of everything the place tests could meet: steps that keep
    // self's box clear of them all are free without a test.
    std::vector<SRect> others;
    FindInActiveList([&](CGameInstance* i) {
        if (i != self && (all || i->i_solid)) others.push_back(Collision_PoseOf(*i).box);
        return false;
    });
    CMotionClearance clearance(Collision_PoseOf(*self).box, self->i_x, self->i_y, others);
    float x = self->i_x, y = self->i_y;
    for (int64_t n = StepCount(maximum); n > 0;) {
        const float nx = x + dx, ny = y + dy;
        // A step that no longer moves self finds what the last one found.
        if (SamePosition(nx, x) && SamePosition(ny, y)) break;
        if (const int64_t clear = clearance.ClearSteps(x, y, dx, dy, n); clear > 0) {
            x = Motion_StepsAlong(x, dx, clear);
            y = Motion_StepsAlong(y, dy, clear);
            n -= clear;
            continue;
        }
        ++tests;
        if (!FreeAt(self, nx, ny, all)) break;
        x = nx, y = ny;
        --n;
    }
    self->SetPosition(x, y);
    return tests;
}

bool Command_MoveOutside(CGameInstance* self, float direction, float maximum, bool all) {
    const double a = double(direction) * kDegToRad;
    const float dx = float(std::cos(a)), dy = float(-std::sin(a));
    for (int n = StepCount(maximum); n > 0 && !FreeAt(self, self->i_x, self->i_y, all); --n) {
        const float nx = self->i_x + dx, ny = self->i_y + dy;
        // Where a step no longer moves self, it stays as it is.
        if (SamePosition(nx, self->i_x) && SamePosition(ny, self->i_y)) break;
        self->SetPosition(nx, ny);
    }
    return FreeAt(self, self->i_x, self->i_y, all);
}

void Command_MoveBounce(CGameInstance* self, bool precise, bool all) {
    bool blocked = false;
    if (!FreeAt(self, self->i_x, self->i_y, all)) {
        self->SetPosition(self->i_xprevious, self->i_yprevious);
        blocked = true;
    }
    const float x = self->i_x, y = self->i_y;
    if (!precise) {
        const float hs = self->i_hspeed, vs = self->i_vspeed;
        const bool fx = FreeAt(self, x + hs, y, all);
        const bool fy = FreeAt(self, x, y + vs, all);
        const bool fxy = FreeAt(self, x + hs, y + vs, all);
        if (!fx) {
            self->SetHSpeed(-hs);
            if (!fy) self->SetVSpeed(-vs);
        } else if (!fy) {
            self->SetVSpeed(-vs);
        } else if (!fxy) {
            self->SetHSpeed(-hs);
            self->SetVSpeed(-vs);
        }
        return;
    }
    const double speed = self->i_speed;
    const double base = std::nearbyint(double(self->i_direction) / 10) * 10;
    auto freeToward = [&](double angle) {
        const double r = angle * kDegToRad;
        return FreeAt(self, float(x + speed * std::cos(r)), float(y - speed * std::sin(r)), all);
    };
    double a1 = base - 350;
    for (int k = 1; k <= 35; ++k) {
        if (freeToward(base - 10 * k)) {
            a1 = base - 10 * k;
            break;
        }
        blocked = true;
    }
    double a2 = base + 350;
    for (int k = 1; k <= 35; ++k) {
        if (freeToward(base + 10 * k)) {
            if (!blocked) return;
            a2 = base + 10 * k;
            break;
        }
        blocked = true;
    }
    self->SetDirection(float(a1 + a2 + 180 - base));
}

void Command_PositionDestroy(float x, float y) {
    FindInRoom([&](CGameInstance* i) {
        if (i->CollisionPoint(x, y, true)) Destroy(i);
        return false;
    });
}

void Command_PositionChange(float x, float y, int32_t object, bool perform) {
    if (!Object_Exists(object)) {
        NonFatal("Asking to change into non-existing object: ", object);
        return;
    }
    FindInRoom([&](CGameInstance* i) {
        if (i->CollisionPoint(x, y, true)) Command_ChangeInstance(i, object, perform);
        return false;
    });
}
