// Variables of other instances as game code reaches them: through an id in
// a variable, ids kept in an array, an object index, other, all and noone,
// a scope the reference takes from the stack; with an instance marked for
// removal or deactivated, and an object without instances. Each program's
// result and report are pinned: they are what the machine's general path
// gives, which its fast paths for these references keep.
#include <algorithm>
#include <regex>
#include <string>

#include "VM_TestSupport.h"
#include "script/Builtin_Variables.h"

namespace {

// What is done to the older instance of object 1 before a program runs.
enum class EState { Live, Marked, Deactivated, UnsetReadsFail };

class VMInstancesTest : public VMTest {
protected:
    void SetUp() override {
        VMTest::SetUp();
        // Object 1 has two instances (a1 the older), object 2 none; self
        // (100001) and other (100002) are the room's first two.
        CObjectType* object = NewObject(1);
        NewObject(2);
        a1 = NewInstance(100003, 1);
        a2 = NewInstance(100004, 1);
        object->m_Instances.Add(a1);
        object->m_Instances.Add(a2);
    }
    void TearDown() override {
        g_Variables.unsetReadFails = false;
        VMTest::TearDown();
    }

    // The program's result and the line of its report that names the fault
    // ("" when it reported nothing), a variable's id in it shown as "id" (ids
    // follow the order in which names were first seen).
    std::string Outcome(const std::string& source) {
        Code_Error_Reset();
        errors.Rearm();
        SValue v = RunSource(source);
        std::string out = vmtest::Describe(v) + " | " + FaultLine(errors.LastMessage());
        SValue_Free(&v);
        return out;
    }
    static std::string FaultLine(const std::string& message) {
        size_t at = 0;
        while (at < message.size()) {
            const size_t end = std::min(message.find('\n', at), message.size());
            const std::string line = message.substr(at, end - at);
            if (line.find("Error -") != std::string::npos || line.find("Unable to") != std::string::npos)
                return std::regex_replace(line, std::regex(R"(\((\d+), ?)"), "(id,");
            at = end + 1;
        }
        return message.empty() ? "" : "(no fault line)";
    }

    CGameInstance* a1 = nullptr;
    CGameInstance* a2 = nullptr;
};

TEST_F(VMInstancesTest, ReadsAndWritesThroughEveryScopeKeepTheGeneralPathsOutcome) {
    struct Case {
        EState state;
        const char* program;
        const char* outcome;
    };
    const Case cases[] = {
        // An id in a local, ids in an array (variables made by the first
        // store, updated, read back), the id as a constant.
        {EState::Live, "var o; o = 100003; o.v = 2; o.v += 1.5; o.v *= 2; return o.v + (100003).v", "real 14 | "},
        {EState::Live, "ids[1] = 100004; ids[1].v = 4; ids[1].v -= 1; return ids[1].v + a2v()", "real 6 | "},
        // An object index reads its oldest instance and writes every one.
        {EState::Live, "(100003).v = 1; (100004).v = 2; (1).v += 10; return (1).v * 100 + (100004).v", "real 1111 | "},
        // other, all (the room's first instance: self), noone.
        {EState::Live, "other.w = 1; other.w += 2; (100002).w *= 5; return other.w", "real 15 | "},
        {EState::Live, "v = 6; (100003).v = 3; return (-3).v", "real 6 | "},
        {EState::Live, "return (-4).v",
         "real 0 | Unable to find any instance for object index '-4' name '<undefined>'"},
        {EState::Live, "(-4).v = 1; return 1",
         "real 0 | Pop :: Execution Error - Variable references invalid object (-4).v"},
        // An object without instances, an id no instance has.
        {EState::Live, "return (2).v", "real 0 | Unable to find any instance for object index '2' name '<undefined>'"},
        {EState::Live, "(2).v = 1; return 1", "real 0 | Unable to find any instance for object index '2'"},
        {EState::Live, "var o; o = 100099; return o.v",
         "real 0 | Unable to find any instance for object index '100099' name '<undefined>'"},
        {EState::Live, "var o; o = 100099; o.v = 1; return 1",
         "real 0 | Unable to find any instance for object index '100099'"},
        // Marked for removal: not found by id, passed over by the object.
        {EState::Marked, "var o; o = 100003; return o.v",
         "real 0 | Unable to find any instance for object index '100003' name '<undefined>'"},
        {EState::Marked, "var o; o = 100003; o.v += 1; return 1",
         "real 0 | Unable to find any instance for object index '100003' name '<undefined>'"},
        {EState::Marked, "(100004).v = 5; return (1).v", "real 5 | "},
        // Deactivated: found by id, passed over by the object.
        {EState::Deactivated, "var o; o = 100003; o.v = 7; o.v += 1; return o.v", "real 8 | "},
        {EState::Deactivated, "(100003).v = 7; (100004).v = 5; return (1).v", "real 5 | "},
        // A variable the instance lacks: 0, or the error the game option asks for.
        {EState::Live, "var o; o = 100003; return o.missing", "real 0 | "},
        {EState::UnsetReadsFail, "var o; o = 100003; return o.missing",
         "real 0 | Push :: Execution Error - Variable Get 100003.missing(id,-2147483648)"},
        // Elements of another instance's arrays, in and out of range; texts.
        {EState::Live,
         "var o; o = 100004; o.arr[2] = 5; o.arr[2] += 1; o.grid[1, 2] = 3; o.grid[1, 2] *= 2;"
         " return o.arr[2] * 10 + o.grid[1, 2] + (1).arr[0]",
         "real 66 | "},
        {EState::Live, "var o; o = 100004; o.arr[1] = 5; return o.arr[7]",
         "real 0 | Push :: Execution Error - Variable Index [0,7] out of range [1,2] - 100004.arr(id,7)"},
        {EState::Live,
         "var o, k; o = 100004; k = 0; o.arr[k] = \"t\"; o.arr[k] += \"u\"; o.s = \"a\"; o.s += \"b\";"
         " return o.s + o.arr[k]",
         "string 'abtu' | "},
        // A whole array read and replaced through an instance.
        {EState::Live, "var o, c; o = 100004; o.arr[1] = 5; c = o.arr; o.arr = 2; return c[1] + o.arr", "real 7 | "},
        // The scope a reference takes from the stack may name self, other,
        // global or a local, as the general path reads it.
        {EState::Live, "var s, v; v = 3; x2 = 4; other.x2 = 5; global.x2 = 6; s = -7; return s.v", "real 3 | "},
        {EState::Live,
         "var s, t; x2 = 4; other.x2 = 5; global.x2 = 6; s = -1; t = -2; return s.x2 * 100 + t.x2 * 10"
         " + (-5).x2",
         "real 456 | "},
    };
    AddScript("a2v", "return (100004).v;");
    CompileScripts();
    for (const Case& c : cases) {
        a1->i_marked = c.state == EState::Marked;
        a1->i_deactivated = c.state == EState::Deactivated;
        g_Variables.unsetReadFails = c.state == EState::UnsetReadsFail;
        a1->i_variables->Clear();
        a2->i_variables->Clear();
        other->i_variables->Clear();
        EXPECT_EQ(Outcome(c.program), c.outcome) << c.program;
    }
}

// The machine's entries for a variable of the instance whose id a variable
// holds (a local, a variable of self) or an expression gives (an element):
// read, stored, updated with a constant, a variable or a variable of the
// same instance, and compared, builtin fields and user variables alike; and
// everything they leave to the general path (an instance marked, missing or
// deactivated, noone, all, an object index, a text or a fraction as the id,
// a missing variable, texts and arrays where a real is wanted, a builtin
// that is no field, a division by zero). Each program gives the same
// result, report and instance afterwards fused as run one instruction at a
// time by the general path.
// A builtin variable kept in a float field of the instance, as the world
// has them: read and written by its routines on the general path, in place
// by the machine's; a moving field marks the bounding box stale when it
// changes, as the world's position setter does.
template <float CInstance::*F, bool Moves>
void AddFieldBuiltin(const char* name, EBuiltinFieldAccess access) {
    Variable_BuiltIn_Add(
        name,
        [](CInstance* i, int, SValue* r) {
            SValue_Release(r);
            *r = SValue_Real(i->*F);
            return true;
        },
        access == BUILTIN_FIELD_READ ? nullptr : +[](CInstance* i, int, const SValue* v) {
            if (v->Kind() != VALUE_REAL) return false;
            const float f = static_cast<float>(v->real);
            if (Moves && !(f == i->*F)) i->i_bboxdirty = true;
            i->*F = f;
            return true;
        });
    Variable_BuiltIn_SetField(Variable_BuiltIn_Find(name), F, access);
}

TEST_F(VMInstancesTest, HeldIdEntriesAgreeWithTheGeneralPath) {
    // x and y move the box, xstart is stored as it is, ro is read only.
    Variable_BuiltIn_Clear();
    AddFieldBuiltin<&CInstance::i_x, true>("x", BUILTIN_FIELD_MOVE);
    AddFieldBuiltin<&CInstance::i_y, true>("y", BUILTIN_FIELD_MOVE);
    AddFieldBuiltin<&CInstance::i_xstart, false>("xstart", BUILTIN_FIELD_STORE);
    AddFieldBuiltin<&CInstance::i_depth, false>("ro", BUILTIN_FIELD_READ);
    struct ClearBuiltins {
        ~ClearBuiltins() { Variable_BuiltIn_Clear(); }
    } clear;
    const char* const programs[] = {
        "var o; o = 100003; o.x = 5; o.x += 2.5; o.x *= 2; o.y = o.x; if (o.x > 14) return o.x + o.y; return -1",
        "var o, d; o = 100003; d = 0.25; o.x = 1; o.v = 2; o.x += o.v; o.v += o.x; o.v -= d; o.v /= 2;"
        " return o.x * 10 + o.v",
        "var o; o = 100003; o.v = 1; o.v = -o.v; o.x = 768; if (o.x >= 768) o.x = o.v; return o.x",
        "h = 100004; h.v = 1; h.v += 2; if (h.v < 4) h.v = -h.v; return h.v + h.x",
        "ids[0] = 100003; ids[0].x = 2; ids[0].x += 1; ids[0].v = ids[0].x; if (ids[0].x < 4) return ids[0].x"
        " + ids[0].v; return 0",
        "var o; o = 100003.75; o.v = 2; o.v += 1; return (100003).v + o.v",
        "var o; o = 100003; o.v = 1; if (o.v > 0) return 1; return 2",
        "var o; o = 100003; o.x = 1; o.x += 2; return o.x == 3",
        "var o; o = -4; return o.x",
        "var o; o = -4; o.v += 1; return 1",
        "var o; o = -4; if (o.x > 1) return 1; return 0",
        "var o; o = -3; o.x = 5; o.v = 1; return (100003).x + (100004).x",
        "var o; o = 1; o.v = 3; o.v += 1; o.x = 2; return o.v + o.x",
        "var o; o = -1; o.v = 3; o.v += 1; return o.v + v",
        "var o; o = \"100003\"; return o.v",
        "var o; o = \"100003\"; o.v = 1; return 1",
        "var o; o = 100003; o.s = \"a\"; o.s += \"b\"; return o.s",
        "var o; o = 100003; o.s = \"a\"; if (o.s > 1) return 1; return o.s",
        "var o; o = 100003; o.s = \"a\"; o.s += 1; return o.s",
        "var o; o = 100003; return o.missing + 1",
        "var o; o = 100003; o.missing += 1; return 1",
        "var o; o = 100003; if (o.missing < 1) return 1; return 2",
        "var o; o = 100003; o.arr[0] = 1; o.arr += 1; return 1",
        "var o; o = 100003; o.arr[0] = 1; o.c = o.arr; return o.c[0]",
        "var o; o = 100003; o.v = 1; o.v /= 0; return o.v",
        "var o; o = 100003; o.x = \"t\"; return o.x",
        "var o; o = 100003; o.x += \"t\"; return o.x",
        "var o; o = 100003; o.id = 5; return o.id + o.object_index",
        "var o; o = 100099; if (o.x > 1) return 1; return 0",
        "var o; o = 100099; o.x += 1; return 0",
        // Updates of each class of variable by each form of value: a stored
        // field, a moving field and a user variable; a field or a user
        // variable of the same instance, a variable of self or global, a
        // text, a missing variable, a field read only.
        "var o; o = 100003; o.x += 1.5; return o.x",
        "var o; o = 100003; o.y -= 0; o.xstart += o.y; return o.y + o.xstart",
        "var o; o = 100003; o.xstart = 1; o.xstart += o.x; o.xstart *= 3; o.x -= o.xstart; return o.xstart + o.x",
        "var o; o = 100003; o.x = 2; o.y = 3; o.x += o.y; o.y -= o.x; o.x *= o.x; return o.x * 10 + o.y",
        "var o; w = 1.5; o = 100003; o.v = 1; o.v += w; o.x += w; o.xstart -= w; return o.v + o.x + o.xstart",
        "var o; global.g = 2; o = 100003; o.v = 1.5; o.v *= global.g; o.y *= global.g; return o.v + o.y",
        "var o, d; o = 100003; d = \"t\"; o.v = 1; o.v += d; return o.v",
        "var o, d; o = 100003; d = \"t\"; o.x += d; return o.x",
        "var o; o = 100003; o.s = \"a\"; o.v = 1; o.v += o.s; return o.v",
        "var o; o = 100003; o.s = \"a\"; o.x += o.s; return o.x",
        "var o; o = 100003; o.v = 1; o.v += o.missing; return o.v",
        "var o; o = 100003; o.x += o.missing; return o.x",
        "var o; o = 100003; o.v = 1; o.v += o.ro; o.xstart -= o.ro; o.ro += 1; return o.v + o.xstart",
        "var o; o = 100003; o.x = 1; o.x /= 0; return o.x",
        "var o; o = 100003; o.v = 2; o.v -= o.v; o.v = \"t\"; o.v += 1; return o.v",
        // Range checks: a comparison whose branch leads to another of the
        // same variable, of a field and of a user variable, and of another.
        "var o, k; o = 100003; k = 0; o.x = -5; o.v = 12; if (o.x > 10) k = 1; else if (o.x < 0) k = 2; else k = 3;"
        " if (o.v > 10) k += 10; else if (o.v < 0) k += 20; if (o.v < 0) k += 100; else if (o.x < 0) k += 200;"
        " else if (o.v >= 12) k += 400; return k",
        "var o, p; o = 100003; p = 100004; o.x = 5; p.x = -5; if (o.x > 10) return 1; else if (p.x < 0) return 2;"
        " return 3",
        // One step through two instances whose variables lie in different
        // slots, so that the hints the usual run tries miss in turn; every
        // comparison, near its constant by less than the epsilon too, of a
        // user variable and of a field; operators the usual run leaves to
        // the full form.
        "var o, k, n; n = 0; (100003).m = 3; (100003).p = 2; (100004).q = 0; (100004).r = 0; (100004).p = 5;"
        " (100004).m = -1; for (k = 0; k < 4; k += 1) { o = 100003 + k mod 2; o.p += o.m; o.m -= 0.5; o.p *= 1.5;"
        " o.x += o.p; if (o.p > 6) n += 1; else if (o.p < 0) n += 10; if (o.x < 3) n += 100; } return n",
        "var o, k, n; o = 100003; n = 0; o.v = 766.5; o.x = 766.5; for (k = 0; k < 6; k += 1) {"
        " if (o.v <= 768) n += 1; if (o.v != 768.0000001) n += 10; if (o.v == 768) n += 100; if (o.x >= 768)"
        " n += 1000; if (o.x < 767) n += 10000; else if (o.x > 767.5) n += 100000; o.v += 0.5; o.x += 0.5; }"
        " return n",
        "var o; o = 100003; o.v = 7; o.x = 7; o.v /= 2; o.x /= 4; return o.v * 10 + o.x",
        // Ids beyond the whole numbers an instance id may be.
        "var o; o = 2147483648; if (o.x > 1) return 1; o.v += 1; return o.x",
        "var o; o = -2147483649; o.x += 1; return o.x",
        "var o; o = 100003; repeat (6) o *= o; o.v += 1; return o.v",
        // Elements of the arrays of the instance whose id a variable holds.
        "var o, k; o = 100003; k = 1; o.arr[k] = 2; o.arr[k] += 0.5; o.grid[k, 2] = 3; o.grid[k, 2] -= 1;"
        " return o.arr[k] + o.grid[k, 2]",
        "var o; o = 100003; o.arr[1] = 2; return o.arr[5]",
        "var o, k, s; o = 100003; k = 1; o.arr[k] = 2.5; o.arr[0] = \"t\"; s = o.arr[k]; v = o.arr[0]; if (s > 2)"
        " return v; return s",
        "var o; o = 100003; o.arr[1] = \"t\"; o.arr[1] += 1; return o.arr[1]",
        "var o; o = -4; o.arr[1] = 2; return o.arr[1]",
        "h = 100004; h.arr[0] = 1; h.arr[0] *= 3; return h.arr[0] + h.arr[1]",
    };
    auto state = [](const CGameInstance* i) {
        char text[128];
        std::snprintf(text, sizeof text, " | %a %a %a %s", double(i->i_x), double(i->i_y), double(i->i_xstart),
                      i->i_bboxdirty ? "stale" : "kept");
        return std::string(text);
    };
    for (EState s : {EState::Live, EState::Marked, EState::Deactivated, EState::UnsetReadsFail}) {
        for (const char* program : programs) {
            std::string outcome[2];
            for (int fuse = 0; fuse < 2; ++fuse) {
                FuseSetting setting(fuse != 0);
                a1->i_marked = s == EState::Marked;
                a1->i_deactivated = s == EState::Deactivated;
                g_Variables.unsetReadFails = s == EState::UnsetReadsFail;
                for (CGameInstance* i : {a1, a2, self}) {
                    i->i_variables->Clear();
                    i->i_x = i->i_y = i->i_xstart = 0.5f;
                    i->i_depth = 2;
                    i->i_bboxdirty = false;
                }
                outcome[fuse] = Outcome(program) + state(a1) + state(a2);
            }
            EXPECT_EQ(outcome[1], outcome[0]) << program << " (state " << static_cast<int>(s) << ")";
        }
    }
}

// Variables of other (other.name) in the fused stores and comparisons: tried
// where the entry last found them, looked for when not there. The two
// instances of object 1 hold their variables in different slots (made in
// another order, one list larger), so that a nested with, whose other is
// each of them in turn, finds a variable away from where the other left its
// hint. Each program gives the same result, report and variables fused as
// run by the general path: with variables missing, texts and arrays where a
// real is wanted, builtin fields of other, globals, and the older instance
// marked or deactivated.
TEST_F(VMInstancesTest, VariablesOfOtherAgreeWithTheGeneralPath) {
    const char* const layout =
        "(100003).m = 3; (100003).p = 2; (100004).q = 0; (100004).r = 0; (100004).p = 5;"
        " (100004).m = -1; ";
    const char* const programs[] = {
        "var k; k = 0; with (1) with (1) { if (x < other.m) k += other.m; v = other.m + other.p; } return k",
        "var k; k = 0; with (1) with (1) { if (other.p >= other.m) k += 1; other.n = other.p * 2; } return k",
        "var k; k = 0; with (1) with (1) { n = other.m; other.t = n - other.p; k += other.t; } return k",
        "var k; k = 0; with (1) with (1) { if (other.missing > 0) k += 1; v = other.missing + 1; } return k",
        "var k; k = 0; with (1) with (1) { other.s = \"t\"; if (other.s < other.m) k += 1; } return k",
        "var k; k = 0; with (1) with (1) { other.s = \"t\"; v = other.s + other.m; } return v",
        "var k; k = 0; with (1) with (1) { other.s = \"t\"; other.s = other.m + 1; k += other.s; } return k",
        "var k; k = 0; with (1) with (1) { other.a[0] = 1; if (other.a > 0) k += 1; v = other.a + 1; } return k",
        "var k; k = 0; with (1) with (1) { other.x = 4; if (x < other.x) k += other.x; } return k",
        "var k; k = 0; global.g = 2; with (1) with (1) { other.g = 9; if (global.g > other.m) k += g; } return k",
        "var k; k = 0; with (1) { if (other.m > 0) k += 1; other.m = 5; v = other.m * 2; } return k + v",
        "var k; k = 0; if (other.m < 1) k = 1; other.m = other.m + 1; if (other.m < 2) k += 10; return k",
        // Sums into a local or a variable of self (A += other.name) and the
        // other entries that read other's variable by the general path.
        "var k; k = 0; with (1) with (1) { k += other.m; v = 1; v += other.p; n += other.x; } return k",
        "var k; k = 0; with (1) with (1) { k += other.missing; } return k",
        "var k; k = 0; with (1) with (1) { other.s = \"t\"; s = \"a\"; s += other.s; k += other.s; } return k",
        "var k; k = \"\"; with (1) with (1) { other.s = \"t\"; k += other.s; if (other.s == \"t\") v = 2; } return k",
        "var k; k = 0; with (1) with (1) { other.a[0] = 1; k += other.a; } return k",
        "var k; k = 0; with (1) with (1) { other.s = \"t\"; t = other.s + \"u\"; n = \"u\" + other.s; } return k",
        "var k; k = 0; with (1) with (1) { k = other.m; if (other.m) k += 1; } return other.p",
        "var k; k = 0; with (1) with (1) { other.m += 1; other.p *= 2; other.missing += 1; } return k",
        "var k; k = 0; with (1) with (1) { other.s = \"t\"; other.s += 1; other.x += 1; k += other.x; } return k",
        "var k; k = 0; with (1) with (1) { other.a[0] = 1; other.a += 1; other.v = 1; other.v -= 0.5; } return k",
    };
    auto state = [](const CGameInstance* i) {
        std::string text = " |";
        for (const char* name : {"m", "n", "p", "s", "t", "v"}) {
            const SVariableSlot* slot = i->i_variables->Find(Code_Variable_Find(name));
            SValue value = slot != nullptr ? slot->value : SValue_Real(-99);
            text += " " + vmtest::Describe(value);
        }
        return text;
    };
    for (EState s : {EState::Live, EState::Marked, EState::Deactivated, EState::UnsetReadsFail}) {
        for (const char* program : programs) {
            std::string outcome[2];
            for (int fuse = 0; fuse < 2; ++fuse) {
                FuseSetting setting(fuse != 0);
                for (CGameInstance* i : {a1, a2, self, other}) i->i_variables->Clear();
                RunSource(layout);
                a1->i_marked = s == EState::Marked;
                a1->i_deactivated = s == EState::Deactivated;
                g_Variables.unsetReadFails = s == EState::UnsetReadsFail;
                outcome[fuse] = Outcome(program) + state(a1) + state(a2) + state(other);
                a1->i_marked = a1->i_deactivated = false;
                g_Variables.unsetReadFails = false;
            }
            EXPECT_EQ(outcome[1], outcome[0]) << program << " (state " << static_cast<int>(s) << ")";
        }
    }
}

// The instance an id names is found afresh after anything that changes what
// the id reaches, though the same holder reached it just before: t_drop(h)
// marks the older instance (h 0), takes it out of the id table (1),
// deactivates it (2) or puts another record under its id (3); and a holder
// given another id reaches the other instance. Fused and unfused alike.
TEST_F(VMInstancesTest, AnIdReachesItsInstanceAfreshAfterEveryChange) {
    static CGameInstance* older;
    static CGameInstance* stand;
    CGameInstance replacement;
    replacement.i_id = a1->i_id;
    replacement.i_objindex = 1;
    replacement.i_variables = new CVariableList();  // the record deletes it
    older = a1;
    stand = &replacement;
    if (vmtest::FunctionId("t_drop") < 0)
        Code_Function_Add(
            "t_drop",
            [](SValue* r, CInstance*, CInstance*, int, SValue* args) {
                switch (Arg_GetInt32(args, 0)) {
                    case 0: older->i_marked = true; break;
                    case 1: Instance_Unregister(older); break;
                    case 2: older->i_deactivated = true; break;
                    default: Instance_Register(stand);
                }
                *r = SValue_Real(0);
            },
            1);
    struct Case {
        const char* program;
        double older, replaced, younger;  // v afterwards (-1: none)
    };
    const Case cases[] = {
        {"var o; o = 100003; o.v = 1; o.v += 1; t_drop(0); o.v = 5; o.v += 1; return 0", 2, -1, -1},
        {"var o; o = 100003; o.v = 1; o.v += 1; t_drop(1); o.v = 5; o.v += 1; return 0", 2, -1, -1},
        {"var o; o = 100003; o.v = 1; o.v += 1; t_drop(2); o.v = 5; o.v += 1; return 0", 6, -1, -1},
        {"var o; o = 100003; o.v = 1; o.v += 1; t_drop(3); o.v = 5; o.v += 1; return 0", 2, 6, -1},
        {"var o; o = 100003; o.v = 1; o.v += 1; if (o.v > 1) t_drop(3); o.v = 5; return 0", 2, 5, -1},
        {"var o; o = 100003; o.v = 1; o.v += 1; o = 100004; o.v = 7; o.v += 1; return 0", 2, -1, 8},
    };
    auto v = [](CGameInstance* i) {
        const SVariableSlot* slot = i->i_variables->Find(Code_Variable_Find("v"));
        return slot != nullptr && slot->value.Kind() == VALUE_REAL ? slot->value.real : -1.0;
    };
    for (const Case& c : cases) {
        for (int fuse = 0; fuse < 2; ++fuse) {
            FuseSetting setting(fuse != 0);
            for (CGameInstance* i : {a1, a2, &replacement}) i->i_variables->Clear();
            const std::string outcome = Outcome(c.program);
            EXPECT_EQ(v(a1), c.older) << c.program << " " << fuse << " " << outcome;
            EXPECT_EQ(v(&replacement), c.replaced) << c.program << " " << fuse;
            EXPECT_EQ(v(a2), c.younger) << c.program << " " << fuse;
            a1->i_marked = a1->i_deactivated = false;
            Instance_Register(a1);
        }
    }
}

}  // namespace
