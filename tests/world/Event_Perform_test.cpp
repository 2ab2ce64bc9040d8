// The event performer: handlers along the parent chains, the current-event
// globals, the depth limit, the room-change filter, all-instance events,
// timeline moments, library initialisation code and event names.
#include <algorithm>
#include <cstdlib>
#include <initializer_list>

#include "Object_TestSupport.h"
#include "builtins/resources/Function_AssetResource.h"
#include "builtins/services/Function_Misc.h"
#include "gamedata/TimeLine_Class.h"
#include "gamedata/TimeLine_Main.h"
#include "script/Code_Interpret.h"
#include "script/Code_Main.h"
#include "script/VM_Exec.h"
#include "script/VM_Machine.h"
#include "world/events/Event_Class.h"
#include "world/events/Event_Names.h"
#include "world/objects/Object_EventLists.h"
#include "world/objects/Object_Main.h"
#include "world/variables/Variable_BuiltIn.h"

namespace {

// obj_parent (0) has create, user event 0 and a collision with obj_wall (2);
// obj_child (1) inherits them; obj_wall_child (3) is a child of obj_wall;
// obj_wall_child2 (4) a child of that; obj_deep (5) performs user event 1 on
// itself for ever; obj_clearer (6) clears its own user event 2 while it runs.
const char* kProject = R"({"name": "Events", "objects": [
    {"name": "obj_parent", "events": [
        {"type": "create", "code": "log(\"create\");"},
        {"type": "other", "subtype": 10, "code": "log(\"user0\");"},
        {"type": "collision", "subtype": "obj_wall", "code": "log(\"hit wall\");"}]},
    {"name": "obj_child", "parent": "obj_parent", "events": [
        {"type": "collision", "subtype": "obj_wall_child", "code": "log(\"hit wall child\");"}]},
    {"name": "obj_wall"},
    {"name": "obj_wall_child", "parent": "obj_wall"},
    {"name": "obj_wall_child2", "parent": "obj_wall_child"},
    {"name": "obj_deep", "events": [
        {"type": "other", "subtype": 11, "code": "log(\"deep\"); perform_user1();"}]},
    {"name": "obj_clearer", "events": [
        {"type": "other", "subtype": 12, "code": "log(\"before\"); object_event_clear(6, 7, 12); log(\"after\");"}]}
]})";

// perform_user1(): user event 1 of self's object, for self.
void PerformUser1(SValue* result, CInstance* self, CInstance*, int, SValue*) {
    PerformEvent(AsGameInstance(self), AsGameInstance(self), self->i_objindex, EVENT_OTHER, 11);
    *result = SValue_Real(0);
}

class EventTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        Code_Function_Add("perform_user1", PerformUser1, 0);
        Code_Function_Add("object_event_clear", F_ObjectEventClear, 3);
        ASSERT_TRUE(LoadGame(kProject));
    }
};

TEST_F(EventTest, AChildRunsItsParentsHandlerUnderTheParentsName) {
    CGameInstance* child = room.AddInstance(0, 0, 1);
    const SEventGlobals before = Game().event;
    EXPECT_EQ(PerformInstanceEvent(child, child, EVENT_OTHER, 10), 1);
    const std::vector<SLogLine> expected = {{"user0", child->i_id, 0, EVENT_OTHER, 10}};
    EXPECT_EQ(WorldLog(), expected);
    // The globals are restored afterwards.
    EXPECT_EQ(Game().event.type, before.type);
    EXPECT_EQ(Game().event.object, before.object);
    EXPECT_EQ(Game().eventDepth, 0);
    int foundIn = -1;
    EXPECT_NE(Event_FindHandler(1, EVENT_CREATE, 0, &foundIn), nullptr);
    EXPECT_EQ(foundIn, 0);
    EXPECT_EQ(Event_FindHandler(1, EVENT_DESTROY, 0, &foundIn), nullptr);
}

TEST_F(EventTest, CollisionsWithChildrenOfTheOtherObject) {
    struct Case {
        int self, other;
        const char* ran;  // "" when no handler
    };
    const Case cases[] = {
        {0, 2, "hit wall"},
        {0, 3, "hit wall"},        // a child of obj_wall
        {0, 4, "hit wall"},        // a grandchild
        {1, 3, "hit wall child"},  // the child's own event for it comes first
        {1, 4, "hit wall child"},  // nearest ancestor of the other object first
        {1, 2, "hit wall"},        // inherited
        {2, 0, ""},
        {0, 5, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.self) + " with " + std::to_string(c.other));
        WorldLog().clear();
        CGameInstance* self = room.AddInstance(0, 0, c.self);
        PerformEvent(self, self, c.self, EVENT_COLLISION, c.other);
        if (*c.ran == '\0') {
            EXPECT_TRUE(WorldLog().empty());
        } else {
            ASSERT_EQ(WorldLog().size(), 1u);
            EXPECT_EQ(WorldLog()[0].text, c.ran);
        }
    }
}

// object_event_clear removes the object's own event: the object then runs what
// it inherits, if anything, and the per-event lists and collision pairs no
// longer name it for that event.
TEST_F(EventTest, ClearedEventsNoLongerRunAndChildrenFallBackToTheirParent) {
    auto clear = [&](int object, int type, int subtype) {
        CallBuiltin(F_ObjectEventClear, nullptr, nullptr, {R(object), R(type), R(subtype)});
    };
    auto ran = [&](int object, int type, int subtype) {
        WorldLog().clear();
        CGameInstance* self = room.AddInstance(0, 0, object);
        PerformEvent(self, self, object, type, subtype);
        return WorldLog().empty() ? std::string() : WorldLog()[0].text;
    };
    ASSERT_EQ(ran(1, EVENT_COLLISION, 3), "hit wall child");
    clear(1, EVENT_COLLISION, 3);
    EXPECT_EQ(ran(1, EVENT_COLLISION, 3), "hit wall");  // the parent's, for a child of obj_wall
    // The child has no user event of its own: clearing it there keeps the inherited one.
    clear(1, EVENT_OTHER, 10);
    EXPECT_EQ(ran(1, EVENT_OTHER, 10), "user0");
    EXPECT_EQ(Object_EventList(EVENT_OTHER, 10), (std::vector<int32_t>{0, 1}));
    clear(0, EVENT_OTHER, 10);
    EXPECT_EQ(ran(0, EVENT_OTHER, 10), "");
    EXPECT_EQ(ran(1, EVENT_OTHER, 10), "");
    EXPECT_TRUE(Object_EventList(EVENT_OTHER, 10).empty());
    EXPECT_EQ(Object_Get(0)->GetEvent(EVENT_OTHER, 10), nullptr);
    clear(0, EVENT_COLLISION, 2);
    EXPECT_EQ(ran(1, EVENT_COLLISION, 3), "");
    EXPECT_TRUE(Object_CollisionPairs().empty());
    EXPECT_EQ(ran(0, EVENT_CREATE, 0), "create");
    EXPECT_EQ(errors.Output().find("ERROR"), std::string::npos) << errors.Output();
}

// A handler found once is found again only while the objects stay as they
// were: a parent given or taken, an object added or deleted each give what a
// fresh search along the chains gives.
TEST_F(EventTest, HandlersFollowChangesOfParentsAndObjects) {
    auto ran = [&](int object, int type, int subtype) {
        WorldLog().clear();
        CGameInstance* self = room.AddInstance(0, 0, object);
        PerformEvent(self, self, object, type, subtype);
        return WorldLog().empty() ? std::string() : WorldLog()[0].text;
    };
    EXPECT_EQ(ran(3, EVENT_OTHER, 10), "");  // obj_wall_child has no user event
    Object_SetParent(Object_Get(3), 0);
    EXPECT_EQ(ran(3, EVENT_OTHER, 10), "user0");
    EXPECT_EQ(ran(4, EVENT_OTHER, 10), "user0");  // and its child
    Object_SetParent(Object_Get(3), -1);
    EXPECT_EQ(ran(3, EVENT_OTHER, 10), "");
    EXPECT_EQ(ran(4, EVENT_OTHER, 10), "");
    // A collision with an object that becomes a child of obj_wall later.
    const int added = Object_Add();
    EXPECT_EQ(ran(0, EVENT_COLLISION, added), "");
    Object_SetParent(Object_Get(added), 2);
    EXPECT_EQ(ran(0, EVENT_COLLISION, added), "hit wall");
    // The parent deleted: its child has nothing to inherit.
    EXPECT_EQ(ran(1, EVENT_CREATE, 0), "create");
    Object_Delete(0);
    EXPECT_EQ(ran(1, EVENT_CREATE, 0), "");
    EXPECT_EQ(ran(1, EVENT_OTHER, 10), "");
    Object_FreeRetired();
    EXPECT_EQ(ran(1, EVENT_CREATE, 0), "");
    EXPECT_EQ(errors.Output().find("ERROR"), std::string::npos) << errors.Output();
}

// An event that clears itself finishes the code it is running; it does not
// run again.
TEST_F(EventTest, AnEventThatClearsItselfFinishesItsRun) {
    CGameInstance* self = room.AddInstance(0, 0, 6);
    EXPECT_EQ(PerformInstanceEvent(self, self, EVENT_OTHER, 12), 1);
    EXPECT_EQ(LogTexts(), (std::vector<std::string>{"before", "after"})) << errors.Output();
    EXPECT_EQ(PerformInstanceEvent(self, self, EVENT_OTHER, 12), 0);
    EXPECT_TRUE(LogTexts().empty());
}

// An event whose code performs an event of its own instance nests; the 33rd
// level is refused. (Run on the tree interpreter: it allows the machine stack
// that the sanitizer build of the virtual machine would use up first.)
class NestedEventTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        Code_Function_Add("perform_user1", PerformUser1, 0);
        Code_Function_Add("object_event_clear", F_ObjectEventClear, 3);
        Code_Interpret_Install();
        ASSERT_TRUE(LoadGame(kProject));
    }
    Restore<bool> m_vm{g_VMEnabled, false};
    Restore<CodeTreeExecutor> m_tree{Code_TreeExecutor()};
};

TEST_F(NestedEventTest, TheThirtyThirdNestedPerformIsRefused) {
    CGameInstance* deep = room.AddInstance(0, 0, 5);
    PerformInstanceEvent(deep, deep, EVENT_OTHER, 11);
    EXPECT_EQ(WorldLog().size(), 32u) << errors.Output();
    EXPECT_NE(errors.Output().find("PerformEvent recursion depth failure - check for infinite loops, check objects "
                                   "for parenting"),
              std::string::npos)
        << errors.Output();
    EXPECT_EQ(Game().eventDepth, 0);
}

// obj_base (0) <- obj_mid (1) <- obj_leaf (2), and obj_lone (3) with no
// parent. The parents' handlers keep their own locals, give the caller real 0
// whatever they return and stop alone on an error; user event 2 is skipped
// by obj_mid. (Inside a with: the game nested_events.)
const char* kInheritedProject = R"({"name": "Inherited", "objects": [
    {"name": "obj_base", "events": [
        {"type": "other", "subtype": 10,
         "code": "log(\"base\"); nest(); var b; b = \"base local\"; log(b); return \"a text nobody takes\";"},
        {"type": "other", "subtype": 11, "code": "log(\"base fails\"); var s; s = \"a\"; x = s - 1; log(\"never\");"},
        {"type": "other", "subtype": 12, "code": "log(\"base user2\"); nest();"}]},
    {"name": "obj_mid", "parent": "obj_base", "events": [
        {"type": "other", "subtype": 10, "code": "var m; m = \"mid local\"; log(\"mid\"); event_inherited(); log(m);"},
        {"type": "other", "subtype": 11, "code": "event_inherited(); log(\"mid goes on\");"}]},
    {"name": "obj_leaf", "parent": "obj_mid", "events": [
        {"type": "other", "subtype": 10,
         "code": "log(\"leaf\"); r = event_inherited(); if (r == 0) log(\"leaf got 0\"); exit; log(\"never\");"},
        {"type": "other", "subtype": 11, "code": "event_inherited(); log(\"leaf goes on\");"},
        {"type": "other", "subtype": 12, "code": "event_inherited(); log(\"leaf user2 after\");"}]},
    {"name": "obj_lone", "events": [
        {"type": "other", "subtype": 10, "code": "if (event_inherited() == 0) log(\"lone got 0\");"}]}
]})";

// nest(): notes how many runs of the machine are in progress.
std::vector<int>& Nestings() {
    static std::vector<int> nestings;
    return nestings;
}
void Nest(SValue* result, CInstance*, CInstance*, int, SValue*) {
    Nestings().push_back(g_pVM != nullptr ? g_pVM->nesting : -1);
    *result = SValue_Real(0);
}

// A perform of a user event: self, other and the subtype.
struct SUserPerform {
    CGameInstance* self;
    CGameInstance* other;
    int subtype;
};

class PerformOutcomeTest : public WorldTest {
protected:
    struct Outcome {
        std::vector<SLogLine> log;
        std::string errors;
        std::vector<int> nestings;
    };
    // Performs each, then the last with the depth one below its limit (the
    // handler's perform passes it: refused); what they logged, reported and
    // nested.
    Outcome Gather(std::initializer_list<SUserPerform> performs, SUserPerform atLimit) {
        return GatherEach(std::vector<SUserPerform>(performs), atLimit);
    }
    Outcome GatherEach(const std::vector<SUserPerform>& performs, SUserPerform atLimit) {
        WorldLog().clear();
        Nestings().clear();
        const size_t reported = errors.Output().size();
        for (const SUserPerform& p : performs) PerformInstanceEvent(p.self, p.other, EVENT_OTHER, p.subtype);
        errors.Rearm();
        {
            const Restore<int32_t> depth(Game().eventDepth, kEventDepthLimit - 1);
            PerformInstanceEvent(atLimit.self, atLimit.other, EVENT_OTHER, atLimit.subtype);
        }
        errors.Rearm();
        EXPECT_EQ(Game().eventDepth, 0);
        EXPECT_EQ(Game().event.object, -1);
        EXPECT_FALSE(Game().actionRelative);
        return {WorldLog(), errors.Output().substr(reported), Nestings()};
    }
};

class InheritedTest : public PerformOutcomeTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        Code_Function_Add("nest", Nest, 0);
        Code_Function_Add("event_inherited", F_EventInherited, 0);
        int id = -1;
        Code_Function_Find("event_inherited", &id);
        m_savedInherited = VM_SetInheritedFunction(id);
        ASSERT_TRUE(LoadGame(kInheritedProject));
        leaf = room.AddInstance(0, 0, 2);
        lone = room.AddInstance(0, 0, 3);
    }
    void TearDown() override {
        VM_SetInheritedFunction(m_savedInherited);
        WorldTest::TearDown();
    }

    // The same performs each time; the error reports each gave.
    Outcome Play() {
        return Gather({{leaf, lone, 10}, {lone, lone, 10}, {leaf, leaf, 12}, {leaf, leaf, 11}}, {leaf, leaf, 12});
    }

    CGameInstance* leaf = nullptr;
    CGameInstance* lone = nullptr;

private:
    int32_t m_savedInherited = -1;
};

// The machine runs a parent's handler as a frame of the running code (no run
// of its own), and every perform gives what the builtin's perform gives: the
// same lines under the same event globals, the same reports, the same
// refusal at the depth limit; and so does the tree interpreter.
TEST_F(InheritedTest, TheParentsHandlerRunsAsItsOwnPerformWould) {
    const int L = leaf->i_id, O = lone->i_id;
    const std::vector<SLogLine> expected = {
        {"leaf", L, 2, EVENT_OTHER, 10},
        {"mid", L, 1, EVENT_OTHER, 10},
        {"base", L, 0, EVENT_OTHER, 10},
        {"base local", L, 0, EVENT_OTHER, 10},
        {"mid local", L, 1, EVENT_OTHER, 10},
        {"leaf got 0", L, 2, EVENT_OTHER, 10},
        {"lone got 0", O, 3, EVENT_OTHER, 10},
        {"base user2", L, 0, EVENT_OTHER, 12},
        {"leaf user2 after", L, 2, EVENT_OTHER, 12},
        {"base fails", L, 0, EVENT_OTHER, 11},
        {"mid goes on", L, 1, EVENT_OTHER, 11},
        {"leaf goes on", L, 2, EVENT_OTHER, 11},
        {"leaf user2 after", L, 2, EVENT_OTHER, 12},
    };
    const Outcome entered = Play();
    EXPECT_EQ(entered.log, expected) << entered.errors;
    EXPECT_EQ(entered.nestings, (std::vector<int>{1, 1}));
    EXPECT_NE(entered.errors.find("at Object.obj_base.User_Defined_1.0 (line 1)"), std::string::npos) << entered.errors;
    EXPECT_NE(entered.errors.find("Cannot operate on string type"), std::string::npos) << entered.errors;
    EXPECT_NE(entered.errors.find("PerformEvent recursion depth failure"), std::string::npos) << entered.errors;

    // The builtin's own perform: a run of its own for each parent.
    VM_SetInheritedFunction(-1);
    const Outcome called = Play();
    EXPECT_EQ(called.log, expected);
    EXPECT_EQ(called.nestings, (std::vector<int>{3, 2}));
    EXPECT_EQ(called.errors, entered.errors);

    // The tree interpreter.
    const Restore<bool> vm(g_VMEnabled, false);
    const Restore<CodeTreeExecutor> tree(Code_TreeExecutor());
    Code_Interpret_Install();
    EXPECT_EQ(Play().log, expected);
}

// obj_base (0) has handlers that call no builtin but plain ones, which
// event_inherited, event_user and event_perform run in the caller's frame
// once they have kept them; obj_kid (1) calls them and notes what they did.
// Each needs its own frame at some point or not: a text returned, the
// caller's argument slots, an error, the event globals and argument count
// read, the message pump inside a long loop, exit, a call from a script, an
// argument the builtin rounds.
const char* kInlineInheritedProject = R"({"name": "InlineInherited",
  "scripts": [{"name": "scr_up", "source": "event_inherited();"}],
  "objects": [
    {"name": "obj_base", "events": [
        {"type": "other", "subtype": 10,
         "code": "var t; t = x + 1; x = t; got = argument0; if (x > 4) return label; if (x > 2) return t; y += 0.5;"},
        {"type": "other", "subtype": 11, "code": "var s; s = \"a\"; hit = 1; x = s - 1; hit = 2;"},
        {"type": "other", "subtype": 12,
         "code": "seen_object = event_object; seen_number = event_number; seen_count = argument_count;"},
        {"type": "other", "subtype": 13, "code": "var i; i = 0; repeat (5000) i += 1; x = i;"},
        {"type": "other", "subtype": 14, "code": "if (x >= 0) exit; x = -1;"},
        {"type": "other", "subtype": 15, "code": "x += 1;"},
        {"type": "other", "subtype": 18, "code": "var t; t = argument0 + 1; x += t;"},
        {"type": "other", "subtype": 19, "code": "seen_object = event_object; seen_number = event_number; x += 1;"}]},
    {"name": "obj_kid", "parent": "obj_base", "events": [
        {"type": "other", "subtype": 10, "code": "argument0 = 7; repeat (3) { r = event_inherited(); note(\"x\", x); note(\"y\", y); note(\"got\", got); note(\"r\", r); }"},
        {"type": "other", "subtype": 11, "code": "repeat (2) { event_inherited(); note(\"hit\", hit); }"},
        {"type": "other", "subtype": 12, "code": "repeat (2) { r = event_inherited(); note(\"r\", r); note(\"in\", seen_object); note(\"number\", seen_number); note(\"count\", seen_count); }"},
        {"type": "other", "subtype": 13, "code": "repeat (2) { event_inherited(); note(\"x\", x); }"},
        {"type": "other", "subtype": 14, "code": "repeat (2) if (event_inherited() == 0) note(\"x\", x);"},
        {"type": "other", "subtype": 15, "code": "repeat (2) { scr_up(); note(\"x\", x); }"},
        {"type": "other", "subtype": 16, "code": "x = 3;"},
        {"type": "other", "subtype": 20, "code": "argument0 = 2; repeat (3) { event_user(8); note(\"x\", x); event_perform(7, 19); note(\"in\", seen_object); note(\"number\", seen_number); event_user(1.5); }"},
        {"type": "other", "subtype": 17, "code": "x = 0; y = 0; label = \"a text nobody takes\";"}]}
]})";

// note(name, value): logs the name and the value, a number (the kind
// after it unless a real) or "a text".
void Note(SValue* result, CInstance* self, CInstance*, int argc, SValue* args) {
    std::string text = argc > 0 && args[0].Kind() == VALUE_STRING ? args[0].str : "?";
    if (argc > 1 && args[1].Kind() != VALUE_STRING && args[1].Kind() != VALUE_ARRAY)
        text += " " + std::to_string(SValue_ToReal(&args[1])) +
                (args[1].Kind() == VALUE_REAL ? "" : " kind " + std::to_string(args[1].Kind()));
    else
        text += " a text or an array";
    WorldLog().push_back(
        {text, self != nullptr ? self->i_id : -1, Game().event.object, Game().event.type, Game().event.number});
    *result = SValue_Real(0);
}

class InlineInheritedTest : public PerformOutcomeTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        Variable_BuiltIn_Init();  // cleared again by WorldTest::TearDown
        Code_Function_Add("note", Note, 2);
        Code_Function_Add("event_inherited", F_EventInherited, 0);
        Code_Function_Add("event_perform", F_EventPerform, 2);
        Code_Function_Add("event_user", F_EventUser, 1);
        Code_Function_Find("event_inherited", &m_id);
        Code_Function_Find("event_perform", &m_perform);
        Code_Function_Find("event_user", &m_user);
        m_savedInherited = VM_SetInheritedFunction(m_id);
        ASSERT_TRUE(LoadGame(kInlineInheritedProject));
    }
    void TearDown() override {
        VM_SetInheritedFunction(m_savedInherited);
        VM_SetPerformFunctions(-1, -1, -1, 0);
        WorldTest::TearDown();
    }
    // Each user event of a new obj_kid (each calls event_inherited two or
    // three times from one call entry: the later calls run what the first
    // kept), from x = 0 and from x = 3 (user events 7 and 6 set them); user
    // event 0 again at the depth limit. The kid is self 0 in the log.
    Outcome Play(bool entered) {
        VM_SetInheritedFunction(entered ? m_id : -1);
        VM_SetPerformFunctions(entered ? m_perform : -1, entered ? m_user : -1, EVENT_OTHER, OTHER_USER_0);
        CGameInstance* const kid = room.AddInstance(0, 0, 1);
        std::vector<SUserPerform> performs;
        for (int from : {17, 16}) {
            performs.push_back({kid, kid, from});
            for (int user : {0, 1, 2, 3, 4, 5, 10}) performs.push_back({kid, kid, 10 + user});
        }
        Outcome outcome = GatherEach(performs, {kid, kid, 10});
        for (SLogLine& line : outcome.log)
            if (line.self == kid->i_id) line.self = 0;
        return outcome;
    }

private:
    int32_t m_id = -1, m_perform = -1, m_user = -1, m_savedInherited = -1;
};

// A handler run in the caller's frame does what the builtin's own perform
// of it does: the same lines under the same event globals, the same reports
// (naming the handler), the caller's argument slots, real 0 for the call
// whatever the handler returns, and the globals put back.
TEST_F(InlineInheritedTest, AParentsHandlerRunInTheCallersFrameDoesWhatItsPerformDoes) {
    // Entered first: a run form made while event_inherited is not named
    // stores its result as any builtin's (VMK_CALL_STORE).
    const Outcome entered = Play(true);
    const Outcome called = Play(false);
    EXPECT_EQ(entered.log, called.log) << entered.errors;
    EXPECT_EQ(entered.errors, called.errors);
    constexpr int K = 0;
    // Spot checks of what both gave: user event 0 from x = 0, the event
    // globals the parent saw, the pump's loop.
    const std::vector<SLogLine> start = {{"x 1.000000", K, 1, EVENT_OTHER, 10},
                                         {"y 0.500000", K, 1, EVENT_OTHER, 10},
                                         {"got 7.000000", K, 1, EVENT_OTHER, 10}};
    ASSERT_GE(entered.log.size(), 3u);
    EXPECT_EQ(std::vector<SLogLine>(entered.log.begin(), entered.log.begin() + 3), start);
    for (const char* seen : {"in 0.000000", "number 12.000000", "count 0.000000"})
        EXPECT_NE(std::find(entered.log.begin(), entered.log.end(), SLogLine{seen, K, 1, EVENT_OTHER, 12}),
                  entered.log.end())
            << seen;
    for (const char* seen : {"in 0.000000", "number 19.000000"})
        EXPECT_NE(std::find(entered.log.begin(), entered.log.end(), SLogLine{seen, K, 1, EVENT_OTHER, 20}),
                  entered.log.end())
            << seen;
    EXPECT_NE(std::find(entered.log.begin(), entered.log.end(), SLogLine{"x 5000.000000", K, 1, EVENT_OTHER, 13}),
              entered.log.end());
    EXPECT_NE(entered.errors.find("at Object.obj_base.User_Defined_1.0 (line 1)"), std::string::npos) << entered.errors;
    EXPECT_NE(entered.errors.find("PerformEvent recursion depth failure"), std::string::npos) << entered.errors;
}

// event_user and event_perform of obj_kid (1, parent obj_base 0): handlers
// found in the parent, found anew for another object (obj_solo 2), locals of their
// own, a text returned, an error that stops the handler alone, a call from
// a script, a missing handler, arguments that are not whole reals.
const char* kPerformProject = R"({"name": "Perform",
  "scripts": [{"name": "scr_drive", "source": "event_user(4); log(\"drive\");"},
              {"name": "scr_user0", "source": "event_user(0);"}],
  "objects": [
    {"name": "obj_base", "events": [
        {"type": "other", "subtype": 10,
         "code": "log(\"base0\"); nest(); var t; t = \"base local\"; log(t); return \"a text nobody takes\";"},
        {"type": "other", "subtype": 11, "code": "log(\"base1\"); var s; s = \"a\"; x = s - 1; log(\"never\");"}]},
    {"name": "obj_kid", "parent": "obj_base", "events": [
        {"type": "other", "subtype": 12,
         "code": "var k; k = \"kid local\"; if (event_user(0) == 0) log(\"kid2 got 0\"); log(k);"},
        {"type": "other", "subtype": 14,
         "code": "log(\"kid4\");"},
        {"type": "other", "subtype": 15,
         "code": "log(\"go\"); event_user(0); event_user(2); event_perform(7, 10); event_user(1); log(\"after\"); event_user(9); scr_drive(7, 8); var q; q = event_user(0); if (q == 0) log(\"0\");"},
        {"type": "other", "subtype": 16,
         "code": "event_user(1.5); event_perform(7, 12.0); event_perform(7.5, 10); event_user(\"2\"); log(\"end\");"},
        {"type": "other", "subtype": 17, "code": "scr_user0(); with (2) scr_user0(); scr_user0();"}]},
    {"name": "obj_solo", "events": [{"type": "other", "subtype": 10, "code": "log(\"solo0\");"}]}
]})";

class PerformTest : public PerformOutcomeTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        Code_Function_Add("nest", Nest, 0);
        Code_Function_Add("event_perform", F_EventPerform, 2);
        Code_Function_Add("event_user", F_EventUser, 1);
        Code_Function_Find("event_perform", &m_perform);
        Code_Function_Find("event_user", &m_user);
        VM_SetPerformFunctions(m_perform, m_user, EVENT_OTHER, OTHER_USER_0);
        ASSERT_TRUE(LoadGame(kPerformProject));
        kid = room.AddInstance(0, 0, 1);
        solo = room.AddInstance(0, 0, 2);
    }
    void TearDown() override {
        VM_SetPerformFunctions(-1, -1, -1, 0);
        WorldTest::TearDown();
    }
    void Name(bool entered) {
        VM_SetPerformFunctions(entered ? m_perform : -1, entered ? m_user : -1, EVENT_OTHER, OTHER_USER_0);
    }

    Outcome Play() { return Gather({{kid, kid, 15}, {kid, kid, 16}, {kid, kid, 17}}, {kid, kid, 12}); }

    CGameInstance* kid = nullptr;
    CGameInstance* solo = nullptr;

private:
    int32_t m_perform = -1, m_user = -1;
};

// The machine runs the handler event_user and event_perform name as a frame
// of the running code (no run of its own), and every call gives what the
// builtin's perform gives: the same lines under the same event globals, the
// same reports, the same refusal at the depth limit.
TEST_F(PerformTest, TheNamedHandlerRunsAsTheBuiltinsPerformWould) {
    const int K = kid->i_id;
    const SLogLine base0{"base0", K, 0, EVENT_OTHER, 10}, local{"base local", K, 0, EVENT_OTHER, 10};
    const SLogLine kid2{"kid2 got 0", K, 1, EVENT_OTHER, 12}, kidLocal{"kid local", K, 1, EVENT_OTHER, 12};
    const std::vector<SLogLine> user0 = {base0, local}, user2 = {base0, local, kid2, kidLocal};
    // The lines of each call in turn.
    const std::vector<std::vector<SLogLine>> calls = {
        {{"go", K, 1, EVENT_OTHER, 15}},
        user0,                                                                // event_user(0)
        user2,                                                                // event_user(2)
        user0,                                                                // event_perform(7, 10)
        {{"base1", K, 0, EVENT_OTHER, 11}},                                   // event_user(1): stopped alone
        {{"after", K, 1, EVENT_OTHER, 15}},                                   // event_user(9): no handler
        {{"kid4", K, 1, EVENT_OTHER, 14}, {"drive", K, 1, EVENT_OTHER, 15}},  // from a script
        user0,                                                                // its result stored
        {{"0", K, 1, EVENT_OTHER, 15}},
        user2,  // event_user(1.5)
        user2,  // event_perform(7, 12.0)
        user0,  // event_perform(7.5, 10) and event_user("2") as the builtin reads them
        {{"end", K, 1, EVENT_OTHER, 16}},
        user0,  // one call entry of event_user(0) under two objects
        {{"solo0", solo->i_id, 2, EVENT_OTHER, 10}},
        user0,
        {kid2, kidLocal},  // at the depth limit
    };
    std::vector<SLogLine> expected;
    for (const std::vector<SLogLine>& lines : calls) expected.insert(expected.end(), lines.begin(), lines.end());
    Name(false);
    const Outcome called = Play();
    Name(true);
    const Outcome entered = Play();
    EXPECT_EQ(entered.log, called.log) << entered.errors;
    EXPECT_EQ(entered.errors, called.errors);
    EXPECT_NE(entered.errors.find("Cannot operate on string type"), std::string::npos) << entered.errors;
    EXPECT_NE(entered.errors.find("PerformEvent recursion depth failure"), std::string::npos) << entered.errors;
    // Only a call whose result is stored and calls with arguments other than
    // whole reals make a run of their own.
    EXPECT_EQ(called.nestings, (std::vector<int>{2, 3, 2, 2, 3, 3, 2, 2, 2}));
    EXPECT_EQ(entered.nestings, (std::vector<int>{1, 1, 1, 2, 2, 1, 2, 1, 1}));
    EXPECT_EQ(entered.log, expected);
}

// A call of event_inherited keeps the parent's handler it found for the
// event it ran in, and finds it anew whenever that could differ: under
// another event (one script called from the events of several objects), a
// parent changed or taken away, the parent's event cleared, a room change
// made pending, the depth at its limit, the builtin's routine replaced.
const char* kKeptProject = R"({"name": "Kept", "scripts": [{"name": "scr_up", "source": "event_inherited();"}],
  "objects": [
    {"name": "obj_a", "events": [
        {"type": "other", "subtype": 10, "code": "log(\"a0\");"},
        {"type": "other", "subtype": 11, "code": "log(\"a1\");"},
        {"type": "other", "subtype": 13, "code": "log(\"a3\");"}]},
    {"name": "obj_b", "events": [{"type": "other", "subtype": 10, "code": "log(\"b0\");"}]},
    {"name": "obj_x", "parent": "obj_a", "events": [
        {"type": "other", "subtype": 10, "code": "scr_up(); log(\"x0\");"},
        {"type": "other", "subtype": 11, "code": "scr_up();"}]},
    {"name": "obj_y", "parent": "obj_b", "events": [{"type": "other", "subtype": 10, "code": "scr_up();"}]},
    {"name": "obj_z", "parent": "obj_a", "events": [
        {"type": "other", "subtype": 13,
         "code": "if (global.hold) pend(); event_inherited(); log(\"z after\");"}]},
    {"name": "obj_driver", "events": [{"type": "other", "subtype": 14, "code": "log(\"-\"); with (2) event_user(0); with (3) event_user(0); with (2) event_user(1);\n log(\"-\"); with (2) event_user(0); with (3) event_user(0); with (2) event_user(1);\n log(\"-\"); object_set_parent(2, 1); with (2) event_user(0); with (2) event_user(1);\n log(\"-\"); object_set_parent(2, 0); with (2) event_user(0);\n log(\"-\"); object_event_clear(0, 7, 10); with (2) event_user(0); with (2) event_user(1);"},
        {"type": "other", "subtype": 15, "code": "global.hold = 0; with (4) event_user(3);"},
        {"type": "other", "subtype": 16, "code": "global.hold = 0; with (4) event_user(3); global.hold = 1; with (4) event_user(3);"},
        {"type": "other", "subtype": 17, "code": "global.hold = 0; with (4) event_user(3); event_user(5);"},
        {"type": "other", "subtype": 18,
         "code": "global.hold = 0; with (4) event_user(3); swap(); with (4) event_user(3); swap(); with (4) event_user(3);"}]}
]})";

// pend(): makes a room change pending (to PendRoom()).
int32_t& PendRoom() {
    static int32_t room = -1;
    return room;
}
void Pend(SValue* result, CInstance*, CInstance*, int, SValue*) {
    if (PendRoom() != -1) Game().newRoom = PendRoom();
    *result = SValue_Real(0);
}

// What event_inherited does while swap() has replaced its routine.
void Swapped(SValue* result, CInstance*, CInstance*, int, SValue*) {
    WorldLog().push_back({"swapped", -1, -1, -1, -1});
    *result = SValue_Real(0);
}
// swap(): replaces event_inherited's routine by Swapped, or puts it back.
void Swap(SValue* result, CInstance*, CInstance*, int, SValue*) {
    const SBuiltinFunction* f = nullptr;
    int id = -1;
    if (Code_Function_Find("event_inherited", &id)) f = Code_Function_Get(id);
    if (f != nullptr) Code_Function_Replace("event_inherited", f->routine == Swapped ? F_EventInherited : Swapped);
    *result = SValue_Real(0);
}

class KeptInheritedTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        Code_Function_Add("pend", Pend, 0);
        Code_Function_Add("swap", Swap, 0);
        Code_Function_Add("event_inherited", F_EventInherited, 0);
        Code_Function_Add("object_event_clear", F_ObjectEventClear, 3);
        Code_Function_Add("object_set_parent", F_ObjectSetParent, 2);
        Code_Function_Add("event_user", F_EventUser, 1);
        int id = -1;
        Code_Function_Find("event_inherited", &id);
        m_savedInherited = VM_SetInheritedFunction(id);
        ASSERT_TRUE(LoadGame(kKeptProject));
        PendRoom() = 3;
    }
    void TearDown() override {
        VM_SetInheritedFunction(m_savedInherited);
        WorldTest::TearDown();
    }
    // The lines a user event of a new instance of the object logs.
    std::vector<std::string> Ran(int object, int user) {
        WorldLog().clear();
        CGameInstance* self = room.AddInstance(0, 0, object);
        PerformInstanceEvent(self, self, EVENT_OTHER, 10 + user);
        std::vector<std::string> lines;
        for (const SLogLine& line : WorldLog()) lines.push_back(line.text);
        Game().newRoom = -1;
        return lines;
    }

private:
    int32_t m_savedInherited = -1;
    Restore<int32_t> m_pend{PendRoom(), -1};
};

TEST_F(KeptInheritedTest, AKeptParentHandlerIsFoundAnewWheneverItCouldDiffer) {
    using Lines = std::vector<std::string>;
    constexpr int X = 2, Y = 3, Z = 4, DRIVER = 5;
    // Each case in one run of the driver (obj_driver's user events), where
    // nothing else moves the run forms on: each call twice, the second from
    // what the first kept (one call of scr_up under three events), then a
    // parent given, taken back and its event cleared.
    for (int object : {X, Y, Z}) room.AddInstance(0, 0, object);
    EXPECT_EQ(Ran(DRIVER, 4), (Lines{"-", "a0", "x0", "b0", "a1", "-", "a0", "x0", "b0", "a1", "-", "b0", "x0", "-",
                                     "a0", "x0", "-", "x0", "a1"}))
        << errors.Output();
    // A room change made pending between two calls holds the parent's
    // user event back.
    EXPECT_EQ(Ran(DRIVER, 6), (Lines{"a3", "z after", "z after"}));
    EXPECT_EQ(Ran(DRIVER, 5), (Lines{"a3", "z after"}));  // each code taken once before
    // The builtin's routine replaced between two calls, and put back: the
    // call made after each runs the routine it names.
    EXPECT_EQ(Ran(DRIVER, 8), (Lines{"a3", "z after", "swapped", "z after", "a3", "z after"}));
    {
        // The second call is one perform deeper, where the parent's would
        // pass the depth limit: refused and reported.
        const Restore<int32_t> depth(Game().eventDepth, kEventDepthLimit - 3);
        EXPECT_EQ(Ran(DRIVER, 7), (Lines{"a3", "z after", "z after"}));
        EXPECT_NE(errors.Output().find("PerformEvent recursion depth failure"), std::string::npos) << errors.Output();
        errors.Rearm();
    }
    EXPECT_EQ(Game().eventDepth, 0);
    EXPECT_EQ(Game().event.object, -1);
}

TEST_F(EventTest, InvalidEventArgumentsAreFatal) {
    for (const auto& [type, subtype] : {std::pair{-1, 0}, {12, 0}, {3, -1}}) {
        errors.Rearm();
        int foundIn = -1;
        EXPECT_EQ(Event_FindHandler(0, type, subtype, &foundIn), nullptr);
        EXPECT_NE(errors.Output().find("Invalid event argument"), std::string::npos);
    }
}

TEST_F(EventTest, APendingRoomChangeLetsOnlyPersistentCreateAndDestroyRun) {
    CGameInstance* a = room.AddInstance(0, 0, 0);
    Restore<int32_t> change(Game().newRoom, 3);
    EXPECT_EQ(PerformInstanceEvent(a, a, EVENT_OTHER, 10), 0);
    EXPECT_EQ(PerformInstanceEvent(a, a, EVENT_CREATE, 0), 0);
    a->i_persistent = true;
    EXPECT_EQ(PerformInstanceEvent(a, a, EVENT_OTHER, 10), 0);
    EXPECT_EQ(PerformInstanceEvent(a, a, EVENT_CREATE, 0), 1);
    a->i_persistent = false;
    room.m_persistent = true;
    EXPECT_EQ(PerformInstanceEvent(a, a, EVENT_CREATE, 0), 1);
    EXPECT_EQ(PerformInstanceEvent(nullptr, a, EVENT_CREATE, 0), 0);
}

TEST_F(EventTest, AllInstancesInListOrderSkippingMarkedAndDeactivated) {
    CGameInstance* a = room.AddInstance(0, 0, 0);
    CGameInstance* b = room.AddInstance(0, 0, 1);
    CGameInstance* c = room.AddInstance(0, 0, 1);
    CGameInstance* d = room.AddInstance(0, 0, 2);  // no handler
    c->i_marked = true;
    d->i_deactivated = true;
    PerformEventAllInstances(EVENT_OTHER, 10);
    ASSERT_EQ(WorldLog().size(), 2u);
    EXPECT_EQ(WorldLog()[0].self, a->i_id);
    EXPECT_EQ(WorldLog()[1].self, b->i_id);
    WorldLog().clear();
    Restore<int32_t> change(Game().newRoom, 1);
    PerformEventAllInstances(EVENT_OTHER, 10);
    EXPECT_TRUE(WorldLog().empty());
}

TEST_F(WorldTest, TimelineMomentsRunUnderTheTimelinesName) {
    ASSERT_TRUE(LoadGame(R"({"name": "T", "scripts": [{"name": "scr_moment", "source": "log(\"script\");"}],
        "timelines": [null, {"name": "tl", "moments": [{"time": 0, "code": "log(\"moment\");"},
                                                       {"time": 20}]}],
        "objects": [{"name": "o"}]})"));
    CTimeLine* t = TimeLine_Get(1);
    ASSERT_NE(t, nullptr);
    t->AddScriptMoment(10, 0);
    CGameInstance* i = room.AddInstance(0, 0, 0);
    for (int m = 0; m < 4; ++m) TimeLine_PerformMoment(i, i, 1, m);
    TimeLine_PerformMoment(i, i, 0, 0);
    TimeLine_PerformMoment(i, i, 1, -1);
    const std::vector<SLogLine> expected = {{"moment", i->i_id, 1, kEventTypeTimeline, 0},
                                            {"script", i->i_id, 1, kEventTypeTimeline, 10}};
    EXPECT_EQ(WorldLog(), expected) << errors.Output();
    Restore<int32_t> change(Game().newRoom, 2);
    TimeLine_PerformMoment(i, i, 1, 0);
    EXPECT_EQ(WorldLog().size(), 2u);
}

TEST_F(WorldTest, LibraryInitialisationCodeRunsOnceEach) {
    EXPECT_FALSE(Event_RunLibraryInitCode());
    const char* texts[] = {"log(\"first\");", "", "log(\"third\");"};
    Event_SetLibraryInitCode(texts, 3);
    EXPECT_TRUE(Event_RunLibraryInitCode());
    ASSERT_EQ(WorldLog().size(), 2u);
    EXPECT_EQ(WorldLog()[0].text, "first");
    EXPECT_EQ(WorldLog()[0].self, 0);
    EXPECT_EQ(WorldLog()[1].text, "third");
    const char* broken[] = {"log(\"unclosed);"};
    Event_SetLibraryInitCode(broken, 1);
    Event_RunLibraryInitCode();
    EXPECT_NE(errors.Output().find("COMPILATION ERROR in library initialization code"), std::string::npos);
    Event_FreeLibraryInitCode();
    EXPECT_FALSE(Event_RunLibraryInitCode());
}

TEST_F(WorldTest, EventsCompileUnderTheirNamesAndAnErrorStopsThePreparation) {
    const std::vector<uint8_t> bytes = PackGame(R"({"name": "Bad", "objects": [
        {"name": "obj_good", "events": [{"type": "step", "subtype": 1, "code": "x = 1;"},
                                        {"type": "collision", "subtype": "obj_bad", "code": "x = 2;"}]},
        {"name": "obj_bad", "events": [{"type": "step", "subtype": 2, "code": "x = ;"}]}]})");
    ASSERT_TRUE(LoadGameBytes(bytes).load);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Object_Prepare());
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("Preparing 2 objects:\n\tObjects 0: obj_good\n\tObjects 1: obj_bad\n"), std::string::npos)
        << log;
    EXPECT_STREQ(Object_Get(0)->GetEvent(EVENT_STEP, 1)->m_pCode->m_pName, "Object.obj_good.BeginStep.0");
    EXPECT_STREQ(Object_Get(0)->GetEvent(EVENT_COLLISION, 1)->m_pCode->m_pName, "Object.obj_good.obj_bad.0");
    EXPECT_NE(errors.Output().find("COMPILATION ERROR in code action\nError in code at line 1"), std::string::npos)
        << errors.Output();
}

TEST(EventNames, ShortAndLongNames) {
    struct Case {
        int type, subtype;
        const char* name;
        const char* full;
    };
    const Case cases[] = {
        {0, 0, "Create", "Create Event"},
        {1, 0, "Destroy", "Destroy Event"},
        {2, 3, "Alarm 3", "Alarm Event for alarm 3"},
        {3, 0, "Step", " Step Event0"},
        {3, 1, "BeginStep", " Step Event1"},
        {3, 2, "EndStep", " Step Event2"},
        {5, 112, "F1", "Keyboard Event for F1 Key"},
        {5, 96, "Keypad-0", "Keyboard Event for Keypad-0 Key"},
        {5, 65, "A-key", "Keyboard Event for A-key Key"},
        {5, 13, "<Enter>", "Keyboard Event for <Enter> Key"},
        {5, 200, "<unknown>", "Keyboard Event for <unknown> Key"},
        {6, 10, "Mouse Enter", "Mouse Event for Mouse Enter"},
        {6, 28, "Joystick 1 Button 8", "Mouse Event for Joystick 1 Button 8"},
        {7, 25, "User Defined 15", "Other Event: User Defined 15"},
        {7, 47, "Outside View 7", "Other Event: Outside View 7"},
        {7, 62, "HTTP", "Async Event: HTTP"},
        {7, 64, "<unknown>", "Async Event: <unknown>"},
        {8, 0, "Draw", "Draw Event"},
        {9, 38, "press <Up>", "Key Press Event for <Up> Key"},
        {10, 32, "release <Space>", "Key Release Event for <Space> Key"},
        {11, 0, "<Unknown Event>", "<Unknown Event>"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Event_GetName(c.type, c.subtype), c.name);
        EXPECT_EQ(Event_GetFullName(c.type, c.subtype), c.full);
    }
}

}  // namespace

namespace {

// Sets an environment variable for the guard's lifetime.
class EnvGuard {
public:
    EnvGuard(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old, m_had = true;
        setenv(name, value, 1);
    }
    ~EnvGuard() { m_had ? (void)setenv(m_name, m_old.c_str(), 1) : (void)unsetenv(m_name); }

private:
    const char* m_name;
    std::string m_old;
    bool m_had = false;
};

TEST_F(WorldTest, BytecodeEventsRunTheirCodeEntries) {
    EnvGuard assembler("WF_VMASM", WF_BINARY_DIR "/tools/gamepack/gamepack-asm");
    ASSERT_TRUE(LoadGame(R"({"name": "Bytecode", "bytecode": true, "objects": [
        {"name": "obj_a", "events": [{"type": "alarm", "subtype": 2, "code": "log(\"alarm\");",
                                      "asm": "a.asm"}]},
        {"name": "obj_b", "parent": "obj_a"}]})",
                         {{"a.asm", ".pos 0\npush.s \"alarm\"\nconv.s.v\ncall.i log 1\npopz.v\n"}}));
    const CEvent* event = Object_Get(0)->GetEvent(EVENT_ALARM, 2);
    ASSERT_NE(event, nullptr);
    EXPECT_STREQ(event->m_pCodeText, "");
    EXPECT_STREQ(event->m_pCode->m_pName, "Object.obj_a.Alarm 2.0");
    CGameInstance* b = room.AddInstance(0, 0, 1);
    PerformInstanceEvent(b, b, EVENT_ALARM, 2);
    const std::vector<SLogLine> expected = {{"alarm", b->i_id, 0, EVENT_ALARM, 2}};
    EXPECT_EQ(WorldLog(), expected) << errors.Output();

    // An action naming a code entry past the table fails the load.
    std::vector<uint8_t> bytes = ReadBytes(dir.File("game.win"));
    const size_t entry = GetU32(bytes, size_t(FindChunk(bytes, "OBJT")) + 12);
    const size_t events = entry + 80;
    const uint32_t alarms = GetU32(bytes, events + 4 + 4 * EVENT_ALARM);
    const uint32_t action = GetU32(bytes, GetU32(bytes, alarms + 4) + 8);
    PutU32(bytes, action + 32, 5);
    Object_Shutdown();
    ResetGameData();
    const LoadResult r = LoadGameBytes(bytes);
    EXPECT_FALSE(r.load);
    EXPECT_NE(r.error.find("action names code entry 5 of 1"), std::string::npos) << r.error;
}

}  // namespace
