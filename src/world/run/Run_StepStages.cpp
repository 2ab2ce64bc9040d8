// The world-moving stages of a step.
#include "world/run/Run_StepStages.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "gamedata/Sprite_Class.h"
#include "gamedata/Sprite_Main.h"
#include "gamedata/TimeLine_Class.h"
#include "gamedata/TimeLine_Main.h"
#include "world/events/Event_Class.h"
#include "world/events/Event_Perform.h"
#include "world/events/Event_Visit.h"
#include "world/instances/Instance_Physics.h"
#include "world/instances/Instance_Table.h"
#include "world/instances/World_Instances.h"
#include "world/objects/Object_EventLists.h"
#include "world/objects/Object_Main.h"

namespace {

// Walks the active list of the current room, the next instance taken before
// the visit.
template <typename Visit>
void ForEachActive(Visit visit) {
    if (Game().room == nullptr) return;
    for (CGameInstance* instance = Game().room->m_Active.first; instance != nullptr;) {
        CGameInstance* next = instance->i_next;
        visit(instance);
        instance = next;
    }
}

// ---- animation ----

// The image of an instance moved on to `index` (its index plus its speed)
// and wrapped by the image count `n`; whether it wrapped (an animation end).
bool WrapImage(CGameInstance* instance, float index, int64_t n) {
    const bool wraps = int64_t(index) >= n || index < 0;
    if (wraps) index = index >= 0 ? index - float(n) : index + float(n);
    instance->i_imageindex = index;
    return wraps;
}

// The image counts of a pass over the instances: the count of the sprite
// seen last is kept, as most rooms show a few sprites many times, and the
// list of the objects that react to the end of an animation is held (its
// place never changes; an event may change its contents, and it is read at
// every use). Sprites change only in game code: the count kept is dropped
// after every event the pass runs.
class CAnimationPass {
public:
    int64_t ImageCount(const CGameInstance* instance) {
        if (instance->i_spriteindex == m_sprite) [[likely]]
            return m_count;
        const CSprite* sprite = Sprite_Get(instance->i_spriteindex);
        // A skeleton's count depends on the instance's own state.
        if (sprite != nullptr && sprite->kind == eSpriteKind_Skeleton) return instance->GetImageNumber();
        m_sprite = instance->i_spriteindex;
        m_count = sprite != nullptr ? sprite->frameCount : 0;
        return m_count;
    }

    // Whether the instance's object reacts to the end of an animation (the
    // list holds the objects with the event, own or inherited, by index):
    // most do not, and their wrapping images need no handler search.
    bool HasAnimationEnd(const CGameInstance* instance) const {
        return !m_animationEnd.empty() &&
               std::binary_search(m_animationEnd.begin(), m_animationEnd.end(), instance->i_objindex);
    }

    // Whether any object reacts to the end of an animation. Only its events
    // run code in the pass, so while none does, none can come to.
    bool AnyAnimationEnd() const { return !m_animationEnd.empty(); }

    // The previous position and the image of one instance, and the
    // animation end where the instance's object reacts to it.
    void Animate(CGameInstance* instance) {
        instance->i_xprevious = instance->i_x;
        instance->i_yprevious = instance->i_y;
        // The count reads the record and writes none of it.
        const float index = instance->i_imageindex + instance->i_imagespeed;
        if (WrapImage(instance, index, ImageCount(instance)) && HasAnimationEnd(instance)) {
            PerformInstanceEvent(instance, instance, EVENT_OTHER, OTHER_ANIMATION_END);
            m_sprite = kNoSprite;
        }
    }

private:
    static constexpr int32_t kNoSprite = INT32_MIN;
    int32_t m_sprite = kNoSprite;
    int64_t m_count = 0;  // wide: kept in a register of its own
    const std::vector<int32_t>& m_animationEnd = Object_EventList(EVENT_OTHER, OTHER_ANIMATION_END);
};

// The animation pass while no object reacts to the end of an animation: no
// event runs, so the list is walked as it is, and an instance's rare block,
// previous position and image are one visit. The image count of the sprite
// seen last is kept as a float: below 2^24 images the float comparisons
// answer as the integer ones do, and the results are the same. Without
// kAnyRare no instance has a rare block (the room stands still: see
// SWalkHints), and none is looked at.
template <bool kAnyRare>
void AnimateWithoutEvents(CGameInstance* first, bool& timelines, bool& paths) {
    constexpr int64_t kExactFloat = int64_t(1) << 24;
    int32_t sprite = INT32_MIN;
    float count = 0;
    for (CGameInstance* instance = first; instance != nullptr; instance = instance->i_next) {
        if (kAnyRare && instance->HasRare()) [[unlikely]] {
            instance->KeepPathPosition();
            timelines |= instance->i_timelinerunning && instance->TimelineIndex() >= 0;
            paths |= instance->PathIndex() >= 0;
        }
        static_assert(offsetof(CInstance, i_y) == offsetof(CInstance, i_x) + sizeof(float));
        static_assert(offsetof(CInstance, i_yprevious) == offsetof(CInstance, i_xprevious) + sizeof(float));
        std::memcpy(&instance->i_xprevious, &instance->i_x, 2 * sizeof(float));
        const float index = instance->i_imageindex + instance->i_imagespeed;
        if (instance->i_spriteindex == sprite) [[likely]] {
            instance->i_imageindex = index >= count ? index - count : index < 0 ? index + count : index;
            continue;
        }
        const CSprite* s = Sprite_Get(instance->i_spriteindex);
        // A skeleton's count depends on the instance's own state.
        if (s != nullptr && s->kind == eSpriteKind_Skeleton) {
            WrapImage(instance, index, instance->GetImageNumber());
            continue;
        }
        const int64_t n = s != nullptr ? s->frameCount : 0;
        WrapImage(instance, index, n);
        if (n < kExactFloat) {
            sprite = instance->i_spriteindex;
            count = float(n);
        }
    }
}

// ---- timelines ----

void RunMoment(CGameInstance* instance, int timeline, int moment) {
    TimeLine_PerformMoment(instance, instance, timeline, moment);
}

void AdvanceTimeline(CGameInstance* instance) {
    const int index = instance->TimelineIndex();
    const CTimeLine* timeline = TimeLine_Get(index);
    if (timeline == nullptr || timeline->GetCount() == 0) return;
    const float pos = instance->Timeline().position;
    const float speed = instance->Timeline().speed;
    if (speed > 0) {
        const int end = timeline->FindMomentAtOrAfter(double(pos) + speed);
        for (int m = timeline->FindMomentAtOrAfter(pos); m < end; ++m) RunMoment(instance, index, m);
    } else if (speed < 0) {
        for (int m = timeline->FindMomentAtOrBefore(pos); m >= 0; --m) {
            // The timeline may have lost moments while one ran.
            const CTimeLine* now = TimeLine_Get(index);
            if (now == nullptr || m >= now->GetCount() || double(now->GetTime(m)) <= double(pos) + speed) break;
            RunMoment(instance, index, m);
        }
    } else {
        const int end = timeline->FindMomentAtOrAfter(pos);
        for (int m = timeline->FindMomentAtOrAfter(instance->Timeline().positionprevious); m < end; ++m)
            RunMoment(instance, index, m);
    }
    // The moments ran game code: the state is read again after them.
    SInstanceTimeline& state = instance->EditTimeline();
    if (state.position == pos) state.position = pos + speed;
    state.positionprevious = pos;
    if (!state.loop) return;
    const CTimeLine* now = TimeLine_Get(index);
    if (now == nullptr || now->GetCount() == 0) return;
    const float last = float(now->GetTime(now->GetCount() - 1));
    if (speed >= 0 && state.position > last)
        state.position = 0;
    else if (speed < 0 && state.position < 0)
        state.position = last;
}

// ---- boundaries ----

bool HasShape(const CGameInstance* instance) {
    return Sprite_Get(instance->i_spriteindex) != nullptr || Sprite_Get(instance->i_maskindex) != nullptr;
}

struct SArea {
    float left, top, right, bottom;
};

// Touches the area (inside) or lies wholly within it (entirely).
bool Inside(CGameInstance* instance, const SArea& a, bool entirely) {
    if (!HasShape(instance))
        return a.left <= instance->i_x && instance->i_x <= a.right && a.top <= instance->i_y &&
               instance->i_y <= a.bottom;
    const SInstanceBox& b = instance->GetBoundingBox();
    if (entirely) return b.left >= a.left && b.right <= a.right && b.top >= a.top && b.bottom <= a.bottom;
    return b.right >= a.left && b.left <= a.right && b.bottom >= a.top && b.top <= a.bottom;
}

// ---- collisions ----

// The inclusive boxes overlap (the first test of every instance collision).
bool BoxesMeet(const SInstanceBox& a, const SInstanceBox& b) {
    return int64_t(a.left) <= int64_t(b.right) && int64_t(b.left) <= int64_t(a.right) &&
           int64_t(a.top) <= int64_t(b.bottom) && int64_t(b.top) <= int64_t(a.bottom);
}

// The boxes of the second object's instances of a collision pair, by list
// index, and their indices ordered by left edge: the instances that may meet
// one box are found by a search instead of a walk over all of them. Taken
// again after every collision, whose events may move, create or remove
// instances; usually only the two that met have moved, and they alone are
// put back in order.
class CCollisionBoxes {
public:
    void Take(const SInstanceArray& instances, uint64_t stamp) {
        m_boxes.resize(size_t(instances.count));
        m_widest = 0;
        for (int j = 0; j < instances.count; ++j) {
            Read(instances.items[j], stamp, m_boxes[size_t(j)]);
            Widen(m_boxes[size_t(j)]);
        }
        m_order.resize(m_boxes.size());
        for (size_t j = 0; j < m_order.size(); ++j) m_order[j] = int(j);
        std::stable_sort(m_order.begin(), m_order.end(), [&](int a, int b) { return Left(a) < Left(b); });
    }

    void Retake(const SInstanceArray& instances, uint64_t stamp) {
        if (size_t(instances.count) != m_boxes.size()) return Take(instances, stamp);
        for (int j = 0; j < instances.count; ++j) {
            SEntry now;
            Read(instances.items[j], stamp, now);
            SEntry& was = m_boxes[size_t(j)];
            if (now.visitable == was.visitable && !(now.visitable && Differ(now.box, was.box))) continue;
            was = now;
            Widen(now);
            m_order.erase(std::find(m_order.begin(), m_order.end(), j));
            const auto at = std::upper_bound(m_order.begin(), m_order.end(), Left(j),
                                             [&](int64_t left, int k) { return left < Left(k); });
            m_order.insert(at, j);
        }
    }

    // The list indices, ascending, of the visitable instances whose boxes
    // meet the box and whose index is `from` or more.
    void Meeting(const SInstanceBox& box, size_t from, std::vector<int>& out) const {
        out.clear();
        auto k = std::lower_bound(m_order.begin(), m_order.end(), int64_t(box.left) - m_widest,
                                  [&](int j, int64_t left) { return Left(j) < left; });
        for (; k != m_order.end() && Left(*k) <= box.right; ++k) {
            const SEntry& e = m_boxes[size_t(*k)];
            if (size_t(*k) >= from && e.visitable && BoxesMeet(box, e.box)) out.push_back(*k);
        }
        std::sort(out.begin(), out.end());
    }

private:
    struct SEntry {
        SInstanceBox box;
        bool visitable = false;
    };
    static void Read(CGameInstance* r, uint64_t stamp, SEntry& e) {
        e.visitable = Event_Visitable(r, stamp);
        if (e.visitable) e.box = r->GetBoundingBox();
    }
    static bool Differ(const SInstanceBox& a, const SInstanceBox& b) {
        return a.left != b.left || a.top != b.top || a.right != b.right || a.bottom != b.bottom;
    }
    void Widen(const SEntry& e) {
        if (e.visitable) m_widest = std::max(m_widest, int64_t(e.box.right) - e.box.left);
    }
    // Instances that are not visited sort first and are never found.
    int64_t Left(int j) const {
        const SEntry& e = m_boxes[size_t(j)];
        return e.visitable ? e.box.left : INT64_MIN;
    }

    std::vector<SEntry> m_boxes;
    std::vector<int> m_order;
    int64_t m_widest = 0;
};

void PutBack(CGameInstance* instance) {
    instance->SetPosition(instance->i_xprevious, instance->i_yprevious);
    instance->StorePathPosition(instance->PathPositionPrevious());
}

void MoveOn(CGameInstance* instance) {
    instance->AdvancePath();
    instance->SetPosition(instance->i_x + instance->i_hspeed, instance->i_y + instance->i_vspeed);
}

void Collide(CGameInstance* q, CGameInstance* r) {
    if (q->i_solid || r->i_solid) {
        PutBack(q);
        PutBack(r);
    }
    PerformInstanceEvent(q, r, EVENT_COLLISION, r->i_objindex);
    PerformInstanceEvent(r, q, EVENT_COLLISION, q->i_objindex);
    if (q->i_solid || r->i_solid) {
        MoveOn(q);
        MoveOn(r);
        if (q->Collision_Instance(r, true)) {
            PutBack(q);
            PutBack(r);
        }
    }
}

}  // namespace

void Run_Animate(bool* anyTimeline, bool* anyPath) {
    bool timelines = false, paths = false;
    CAnimationPass pass;
    // The path and the timeline live in the rare block: an instance without
    // one has neither. An animation-end event may give the instance one.
    if (pass.AnyAnimationEnd())
        ForEachActive([&](CGameInstance* instance) {
            instance->KeepPathPosition();
            pass.Animate(instance);
            if (instance->HasRare()) [[unlikely]] {
                timelines |= instance->i_timelinerunning && instance->TimelineIndex() >= 0;
                paths |= instance->PathIndex() >= 0;
            }
        });
    else if (Game().room == Game().run.walks.still && Game().room != nullptr)
        AnimateWithoutEvents<false>(Game().room->m_Active.first, timelines, paths);
    else if (Game().room != nullptr)
        AnimateWithoutEvents<true>(Game().room->m_Active.first, timelines, paths);
    if (anyTimeline != nullptr) *anyTimeline = timelines;
    if (anyPath != nullptr) *anyPath = paths;
}

void HandleStep(int kind) { Event_RunListedWhere(EVENT_STEP, kind, SEveryInstance{}); }

void HandleAlarm() {
    const uint64_t stamp = Event_NewPassStamp();
    for (int a = 0; a < kInstanceAlarmCount; ++a) {
        Event_VisitListed(EVENT_ALARM, a, stamp, [&](CGameInstance* instance) {
            if (!instance->i_timer.Made()) return;
            int32_t& timer = instance->i_timer[a];
            if (timer < 0) return;
            --timer;
            if (timer == 0) PerformInstanceEvent(instance, instance, EVENT_ALARM, a);
        });
    }
}

void Run_TimeLines() {
    const uint64_t stamp = Event_NewPassStamp();
    ForEachActive([&](CGameInstance* instance) {
        if (Event_Visitable(instance, stamp) && instance->i_timelinerunning && instance->TimelineIndex() >= 0)
            AdvanceTimeline(instance);
    });
}

namespace {

// Moves an instance along its path, if it has one: reaching the end runs its
// event (not for an instance made after the pass began). False when it has
// no path.
bool FollowPath(CGameInstance* instance, uint64_t stamp) {
    if (instance->PathIndex() < 0) return false;
    if (instance->AdvancePath() && instance->i_stamp <= stamp)
        PerformInstanceEvent(instance, instance, EVENT_OTHER, OTHER_END_OF_PATH);
    return true;
}

// The motion of a room with a physics world: instances on paths move along
// them (taking bodies that are not dynamic with them), the world steps, and
// then what the step produced is applied here: the bodies' places written
// into their instances, and the collision events of the contacts run, each
// pair only while both of its instances are still there (not destroyed or
// deactivated by an event before).
void MovePhysicsRoom(CGameRoom* room, bool anyPath) {
    if (room->m_speed <= 0) return;
    if (anyPath) {
        const uint64_t stamp = Event_NewPassStamp();
        ForEachActive([&](CGameInstance* instance) {
            if (!instance->i_marked && FollowPath(instance, stamp)) g_InstancePhysics->PlaceBody(room, instance);
        });
    }
    SPhysicsStepResult result;
    g_InstancePhysics->Step(room, &result);
    for (const SPhysicsBodyMove& move : result.moved) {
        CGameInstance* instance = move.instance;
        instance->i_x = move.x;
        instance->i_y = move.y;
        instance->SetImageAngle(move.imageAngle);
        instance->i_bboxdirty = true;
    }
    const uint64_t stamp = Event_NewPassStamp();
    for (const SPhysicsCollision& c : result.collisions) {
        if (!Event_Visitable(c.a, stamp) || !Event_Visitable(c.b, stamp)) continue;
        if (!g_InstancePhysics->SelectContact(room, c.contact)) continue;
        PerformInstanceEvent(c.a, c.b, EVENT_COLLISION, c.b->i_objindex);
        PerformInstanceEvent(c.b, c.a, EVENT_COLLISION, c.a->i_objindex);
    }
    g_InstancePhysics->SelectContact(room, -1);
}

}  // namespace

bool HandleInstanceMovement(bool anyPath) {
    if (Game().room != nullptr && g_InstancePhysics->HasWorld(Game().room)) {
        MovePhysicsRoom(Game().room, anyPath);
        return true;
    }
    const uint64_t stamp = Event_NewPassStamp();
    // A room in which the last walk found every instance standing still
    // still does while nothing that may move one was written since.
    SWalkHints& walks = Game().run.walks;
    if (Game().room == nullptr || walks.still == Game().room) return false;
    bool moving = false;
    ForEachActive([&](CGameInstance* instance) {
        // Most instances have no forces and no path (no rare block) and
        // stand still: they cost a look at the block's link and at the
        // speeds' bits (zero or minus zero both stand still).
        if (instance->HasRare()) [[unlikely]] {
            moving = true;
            if (instance->HasForces()) instance->ApplyFrictionGravity();
            FollowPath(instance, stamp);
        }
        uint64_t speeds;
        static_assert(offsetof(CInstance, i_vspeed) == offsetof(CInstance, i_hspeed) + sizeof(float));
        std::memcpy(&speeds, &instance->i_hspeed, sizeof speeds);
        if ((speeds & 0x7fffffff7fffffffull) != 0) {
            moving = true;
            instance->SetPosition(instance->i_x + instance->i_hspeed, instance->i_y + instance->i_vspeed);
        }
    });
    // With none moving no event ran: the room is as the walk saw it.
    if (!moving) walks.still = Game().room;
    return false;
}

void HandleOther() {
    if (Game().room == nullptr) return;
    const SArea room{0, 0, float(Game().room->m_width), float(Game().room->m_height)};
    Event_RunListedWhere(EVENT_OTHER, OTHER_OUTSIDE_ROOM, [&](CGameInstance* instance) {
        if (Inside(instance, room, false)) {
            instance->i_outside = false;
            return false;
        }
        const bool fire = !instance->i_outside;
        instance->i_outside = true;
        return fire;
    });
    Event_RunListedWhere(EVENT_OTHER, OTHER_INTERSECT_BOUNDARY,
                         [&](CGameInstance* instance) { return !Inside(instance, room, true); });
    if (!Game().room->m_enableViews) return;
    for (int pass = 0; pass < 2; ++pass) {
        for (int v = 0; v < kRoomViewCount; ++v) {
            // A view may be switched off by an event of the pass before.
            if (Game().room == nullptr || !Game().room->m_views[v].visible) continue;
            const SRoomView& view = Game().room->m_views[v];
            const SArea area{std::nearbyint(view.x), std::nearbyint(view.y), std::nearbyint(view.x + view.width),
                             std::nearbyint(view.y + view.height)};
            const bool entirely = pass == 1;
            Event_RunListedWhere(EVENT_OTHER, (entirely ? 50 : 40) + v,
                                 [&](CGameInstance* instance) { return !Inside(instance, area, entirely); });
        }
    }
}

void HandleCollision() {
    // The stage's scratch: made once per step, reused for every pair.
    CCollisionBoxes boxes;
    std::vector<int> meeting;
    for (size_t p = 0;; ++p) {
        const std::vector<SCollisionPair>& pairs = Object_CollisionPairs();
        if (p >= pairs.size()) break;
        CObjectType* first = Object_Get(pairs[p].first);
        CObjectType* second = Object_Get(pairs[p].second);
        if (first == nullptr || second == nullptr || first->OwnInstances().count == 0) continue;
        const uint64_t stamp = Event_NewPassStamp();
        boxes.Take(second->OwnInstances(), stamp);
        for (int i = 0; i < first->OwnInstances().count; ++i) {
            CGameInstance* q = first->OwnInstances().items[i];
            size_t from = 0;
            while (Event_Visitable(q, stamp)) {
                boxes.Meeting(q->GetBoundingBox(), from, meeting);
                bool collided = false;
                for (const int j : meeting) {
                    CGameInstance* r = second->OwnInstances().items[j];
                    if (!q->Collision_Instance(r, true)) continue;
                    Collide(q, r);
                    boxes.Retake(second->OwnInstances(), stamp);
                    from = size_t(j) + 1;
                    collided = true;
                    break;
                }
                if (!collided) break;
            }
        }
    }
}
