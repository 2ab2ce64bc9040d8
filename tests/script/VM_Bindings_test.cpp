// How the run form reaches plain variables: each variable's class (a local,
// a variable of self, a field of self, or the general search), found when the
// code is decoded and found again when a globalvar or the builtin-variable
// table changes what a name means; the slot a variable was last found in;
// and the updates with a constant (v += k). Every program runs the same with
// fusion on and off, edges included.
#include <cmath>
#include <cstring>
#include <limits>

#include "VM_TestSupport.h"
#include "script/Builtin_Variables.h"
#include "script/VM_Decode.h"
#include "script/VM_Machine.h"

namespace {

// tb_nan(), tb_inf(): the reals; tb_eps(e): sets the real epsilon; tb_declare(name, on): sets or clears the
// globalvar flag of a name, as a code compiled or a game loaded mid-run does.
void RegisterBindingBuiltins() {
    if (vmtest::FunctionId("tb_nan") >= 0) return;
    Code_Function_Add(
        "tb_nan",
        [](SValue* r, CInstance*, CInstance*, int, SValue*) {
            *r = SValue_Real(std::numeric_limits<double>::quiet_NaN());
        },
        0);
    Code_Function_Add(
        "tb_inf",
        [](SValue* r, CInstance*, CInstance*, int, SValue*) {
            *r = SValue_Real(std::numeric_limits<double>::infinity());
        },
        0);
    // tb_clean(): self's bounding box up to date again.
    Code_Function_Add(
        "tb_clean",
        [](SValue* r, CInstance* self, CInstance*, int, SValue*) {
            if (self != nullptr) self->i_bboxdirty = false;
            *r = SValue_Real(0);
        },
        0);
    // tb_eps(e): the real epsilon set to e mid-run (the tests restore it).
    Code_Function_Add(
        "tb_eps",
        [](SValue* r, CInstance*, CInstance*, int, SValue* args) {
            g_ValueState.realEpsilon = Arg_GetReal(args, 0);
            *r = SValue_Real(0);
        },
        1);
    Code_Function_Add(
        "tb_declare",
        [](SValue* r, CInstance*, CInstance*, int, SValue* args) {
            const int id = Code_Variable_Find(args[0].Kind() == VALUE_STRING ? args[0].str : "");
            if (Arg_GetReal(args, 1) != 0)
                Variable_Global_Declare(id);
            else
                Variable_Global_SetDeclared(id, false);
            *r = SValue_Real(0);
        },
        2);
}

}  // namespace

class VMBindingsTest : public VMTest {
protected:
    void SetUp() override {
        VMTest::SetUp();
        RegisterBindingBuiltins();
        // tb_fields(on): the builtin table made again, tb_x a field or only
        // its routines, as a code may see it change while it runs.
        if (vmtest::FunctionId("tb_fields") < 0)
            Code_Function_Add(
                "tb_fields",
                [](SValue* r, CInstance*, CInstance*, int, SValue* args) {
                    MakeBuiltins(Arg_GetReal(args, 0) != 0);
                    *r = SValue_Real(0);
                },
                1);
        MakeBuiltins(true);
        s_held = 1.5;
    }
    static void MakeBuiltins(bool xIsField) {
        Variable_BuiltIn_Clear();
        Variable_BuiltIn_Add("argument0", GetArgument0, nullptr);
        // A field that moves the box (x), a read-only field (y) and a
        // variable kept elsewhere.
        Variable_BuiltIn_Add("tb_x", GetX, SetX);
        Variable_BuiltIn_Add("tb_ro", GetY, nullptr);
        Variable_BuiltIn_Add("tb_held", GetHeld, SetHeld);
        // A stored field that moves nothing (its routines are never called).
        Variable_BuiltIn_Add("tb_depth", GetHeld, SetHeld);
        Variable_BuiltIn_SetField(Variable_BuiltIn_Find("tb_depth"), &CInstance::i_depth, BUILTIN_FIELD_STORE);
        if (xIsField) Variable_BuiltIn_SetField(Variable_BuiltIn_Find("tb_x"), &CInstance::i_x, BUILTIN_FIELD_MOVE);
        Variable_BuiltIn_SetField(Variable_BuiltIn_Find("tb_ro"), &CInstance::i_y, BUILTIN_FIELD_READ);
    }
    void TearDown() override {
        VMTest::TearDown();
        Variable_BuiltIn_Clear();
    }
    static bool GetArgument0(CInstance*, int, SValue* result) {
        SValue_Copy(result, &g_pVM->arguments[0]);
        return true;
    }
    static bool GetX(CInstance* self, int, SValue* result) {
        SValue_Release(result);
        *result = SValue_Real(self->i_x);
        return true;
    }
    static bool SetX(CInstance* self, int, const SValue* value) {
        if (value->Kind() != VALUE_REAL) return false;
        const float f = static_cast<float>(value->real);
        if (!(f == self->i_x)) {
            self->i_x = f;
            self->i_bboxdirty = true;
        }
        return true;
    }
    static bool GetY(CInstance* self, int, SValue* result) {
        SValue_Release(result);
        *result = SValue_Real(self->i_y);
        return true;
    }
    static inline double s_held = 0;
    static bool GetHeld(CInstance*, int, SValue* result) {
        SValue_Release(result);
        *result = SValue_Real(s_held);
        return true;
    }
    static bool SetHeld(CInstance*, int, const SValue* value) {
        if (value->Kind() != VALUE_REAL) return false;
        s_held = value->real;
        return true;
    }

    // An instance's state: its variables in order, its x, y and box flag.
    static std::string State(const CGameInstance* inst) {
        std::string out;
        inst->i_variables->ForEachInOrder([&](const SVariableSlot& slot) {
            out += std::string(Code_Variable_GetName(slot.id)) + "=" + vmtest::Describe(slot.value) + " ";
        });
        char buf[128];
        std::snprintf(buf, sizeof buf, "x=%a y=%a depth=%a%s", double(inst->i_x), double(inst->i_y),
                      double(inst->i_depth), inst->i_bboxdirty ? " stale" : "");
        return out + buf;
    }
    // Clean globals and flags, empty variable lists, fields at 2.5.
    void Reset() {
        Variable_Global_Init();
        for (auto& inst : instances) {
            inst->i_variables->Clear();
            inst->i_x = inst->i_y = 2.5f;
            inst->i_depth = -4;
            inst->i_bboxdirty = false;
        }
        s_held = 1.5;
        // tb_x a field again, whatever a program before left it.
        MakeBuiltins(true);
    }
    // A program's result, reports and the instances' states afterwards.
    std::string Outcome(const std::string& source, bool fuse) {
        FuseSetting setting(fuse);
        Reset();
        errors.Rearm();
        const size_t before = errors.Output().size();
        SValue v = RunSource(source);
        std::string out = vmtest::Describe(v) + " | " + errors.Output().substr(before);
        for (auto& inst : instances) out += " | " + State(inst.get());
        SValue_Free(&v);
        return out;
    }
    // Assembles a listing and decodes it.
    const VMDecoded* Decode(const std::string& listing) { return listing_.Decode(listing); }
    vmtest::DecodedListing listing_;
    std::vector<uint32_t>& words = listing_.words;
    std::unique_ptr<VMBuffer>& buffer = listing_.buffer;
};

// The class of each variable, and how it follows the bindings: a globalvar
// takes a not-specified name off self (the same run form, found again in
// place), clearing the flag gives it back, a new builtin table changes the
// fields, and a code decoded with fusion off searches everything.
TEST_F(VMBindingsTest, EachVariableHasTheClassOfItsPlace) {
    const int x = Variable_BuiltIn_Find("tb_x"), ro = Variable_BuiltIn_Find("tb_ro");
    const int held = Variable_BuiltIn_Find("tb_held"), arg = Variable_BuiltIn_Find("argument0");
    const int user = Code_Variable_Find("tb_user");
    struct Case {
        int scope, id;
        EVMVarClass cls;
    };
    const Case cases[] = {
        {-7, user, VMV_LOCAL},   {-1, user, VMV_SELF},    {-6, user, VMV_SELF},    {-2, user, VMV_GENERAL},
        {-5, user, VMV_GENERAL}, {-8, user, VMV_GENERAL}, {0, user, VMV_GENERAL},  {-1, x, VMV_FIELD_MOVE},
        {-6, x, VMV_FIELD_MOVE}, {-7, x, VMV_GENERAL},    {-2, x, VMV_GENERAL},    {-6, ro, VMV_FIELD_READ},
        {-6, held, VMV_GENERAL}, {-6, arg, VMV_ARGUMENT}, {-1, arg, VMV_ARGUMENT}, {-7, arg, VMV_GENERAL},
        {-2, arg, VMV_GENERAL},
    };
    for (const Case& c : cases) {
        // push.v A; pop.v.v B: A and B are the same variable.
        const std::string ref = std::to_string(c.scope) + "." + std::to_string(c.id);
        const VMDecoded* d = Decode("push.v " + ref + "\npop.v.v " + ref + "\nexit.i\n");
        EXPECT_EQ(d->ops[0].classA, c.cls) << ref;
        EXPECT_EQ(d->ops[1].classB, c.cls) << ref;
        if (c.cls >= VMV_FIELD_READ)
            EXPECT_EQ(static_cast<size_t>(d->ops[0].placeA),
                      c.id == x ? offsetof(CInstance, i_x) : offsetof(CInstance, i_y));
    }

    const VMDecoded* d = Decode("push.v -6." + std::to_string(user) + "\npush.v -1." + std::to_string(user) +
                                "\npush.v -6." + std::to_string(x) + "\npopz.v\npopz.v\npopz.v\nexit.i\n");
    ASSERT_EQ(d->ops[0].classA, VMV_SELF);
    Variable_Global_Declare(user);
    EXPECT_EQ(VM_Decoded(buffer.get()), d);  // the same run form
    EXPECT_EQ(d->ops[0].classA, VMV_GENERAL);
    EXPECT_EQ(d->ops[1].classA, VMV_SELF);  // self.name stays on self
    Variable_Global_SetDeclared(user, false);
    EXPECT_EQ(VM_Decoded(buffer.get()), d);
    EXPECT_EQ(d->ops[0].classA, VMV_SELF);
    // The builtin table made again without the field.
    Variable_BuiltIn_Clear();
    Variable_BuiltIn_Add("argument0", GetArgument0, nullptr);
    Variable_BuiltIn_Add("tb_x", GetX, SetX);
    EXPECT_EQ(VM_Decoded(buffer.get()), d);
    EXPECT_EQ(d->ops[2].classA, VMV_GENERAL);
    Variable_BuiltIn_SetField(x, &CInstance::i_x, BUILTIN_FIELD_STORE);
    EXPECT_EQ(VM_Decoded(buffer.get()), d);
    EXPECT_EQ(d->ops[2].classA, VMV_FIELD);

    FuseSetting off(false);
    VM_FreeDecoded(buffer->m_decoded);
    buffer->m_decoded = nullptr;
    d = VM_Decoded(buffer.get());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(d->ops[i].classA, VMV_GENERAL);
}

// A comparison of a field of self with a constant has a kind of its own
// (the field read with no class looked at) exactly while the variable is a
// field: a new builtin table without the field gives the same entry its
// general kind back, in place, and a field again its own.
TEST_F(VMBindingsTest, AFieldComparedWithAConstantHasItsKindWhileItIsAField) {
    const std::string x = std::to_string(Variable_BuiltIn_Find("tb_x"));
    const std::string ro = std::to_string(Variable_BuiltIn_Find("tb_ro"));
    const std::string user = std::to_string(Code_Variable_Find("tb_user"));
    const char* compares[] = {"slt", "sle", "seq", "sne", "sge", "sgt"};
    for (int c = 0; c < 6; ++c) {
        auto listing = [&](const std::string& ref) {
            return "push.v " + ref + "\npush.e 3\n" + compares[c] + ".i.v\nbf end\npush.e 1\npopz.i\nend:\nexit.i\n";
        };
        const auto own = static_cast<uint8_t>(VMK_FK_LT + c), general = static_cast<uint8_t>(VMK_VK_LT + c);
        EXPECT_EQ(Decode(listing("-6." + ro))->ops[0].kind, own) << compares[c];
        EXPECT_EQ(Decode(listing("-1." + user))->ops[0].kind, general) << compares[c];
        const VMDecoded* d = Decode(listing("-1." + x));
        EXPECT_EQ(d->ops[0].kind, own) << compares[c];
        MakeBuiltins(false);
        EXPECT_EQ(VM_Decoded(buffer.get()), d);
        EXPECT_EQ(d->ops[0].kind, general) << compares[c];
        MakeBuiltins(true);
        EXPECT_EQ(VM_Decoded(buffer.get()), d);
        EXPECT_EQ(d->ops[0].kind, own) << compares[c];
    }
}

// A field of self compared with an argument slot has a kind of its own (both
// read with no class looked at) exactly while the one is a field and the
// other an argument, the slot first read as the field's comparison the
// other way round; with another class on either side, the comparison keeps
// the kind of two variables. The kind follows a
// new builtin table in place, as the field kinds do.
TEST_F(VMBindingsTest, AFieldComparedWithAnArgumentHasItsKindWhileTheClassesHold) {
    const std::string x = std::to_string(Variable_BuiltIn_Find("tb_x"));
    const std::string ro = std::to_string(Variable_BuiltIn_Find("tb_ro"));
    const std::string arg = std::to_string(Variable_BuiltIn_Find("argument0"));
    const std::string user = std::to_string(Code_Variable_Find("tb_user"));
    const char* compares[] = {"slt", "sle", "seq", "sne", "sge", "sgt"};
    for (int c = 0; c < 6; ++c) {
        auto listing = [&](const std::string& a, const std::string& b) {
            return "push.v " + a + "\npush.v " + b + "\n" + compares[c] +
                   ".v.v\nbf end\npush.e 1\npopz.i\nend:\nexit.i\n";
        };
        const auto own = static_cast<uint8_t>(VMK_FA_LT + c), general = static_cast<uint8_t>(VMK_VV_LT + c);
        EXPECT_EQ(Decode(listing("-6." + ro, "-1." + arg))->ops[0].kind, own) << compares[c];
        // The slot first: the field's comparison the other way round.
        const int mirrored = c == 2 || c == 3 ? c : 5 - c;
        EXPECT_EQ(Decode(listing("-1." + arg, "-1." + x))->ops[0].kind, VMK_FA_LT + mirrored) << compares[c];
        EXPECT_EQ(Decode(listing("-1." + x, "-1." + user))->ops[0].kind, general) << compares[c];
        EXPECT_EQ(Decode(listing("-1." + user, "-1." + arg))->ops[0].kind, general) << compares[c];
        const VMDecoded* d = Decode(listing("-1." + x, "-1." + arg));
        EXPECT_EQ(d->ops[0].kind, own) << compares[c];
        MakeBuiltins(false);
        EXPECT_EQ(VM_Decoded(buffer.get()), d);
        EXPECT_EQ(d->ops[0].kind, general) << compares[c];
        EXPECT_EQ(d->ops[0].step, VM_CompareStep(VMV_GENERAL, VMV_ARGUMENT, c)) << compares[c];
        MakeBuiltins(true);
        EXPECT_EQ(VM_Decoded(buffer.get()), d);
        EXPECT_EQ(d->ops[0].kind, own) << compares[c];
    }
}

// An argument slot compared with a constant, or added to, taken from or
// multiplied by one, has a kind of its own (the slot read with no class
// looked at) exactly while the variable is an argument: a builtin table that
// gives its id to another variable gives the same entry its general kind
// back, in place, and the argument again its own.
TEST_F(VMBindingsTest, AnArgumentWithAConstantHasItsKindWhileItIsAnArgument) {
    const std::string arg = std::to_string(Variable_BuiltIn_Find("argument0"));
    const std::string user = std::to_string(Code_Variable_Find("tb_user"));
    const std::string stored = std::to_string(Code_Variable_Find("tb_stored"));
    const struct {
        const char* tail;  // after push.v A; push.e 3
        EVMOpKind own, general;
    } cases[] = {
        {"slt.i.v\nbf end\n", VMK_AK_LT, VMK_VK_LT},
        {"sle.i.v\nbt end\n", VMK_AK_LE, VMK_VK_LE},
        {"seq.i.v\nbf end\n", VMK_AK_EQ, VMK_VK_EQ},
        {"sne.i.v\nbf end\n", VMK_AK_NE, VMK_VK_NE},
        {"sge.i.v\nbt end\n", VMK_AK_GE, VMK_VK_GE},
        {"sgt.i.v\nbf end\n", VMK_AK_GT, VMK_VK_GT},
        {"add.i.v\npopz.v\n", VMK_AK_ADD, VMK_VK_ADD},
        {"sub.i.v\npopz.v\n", VMK_AK_SUB, VMK_VK_SUB},
        {"mul.i.v\npopz.v\n", VMK_AK_MUL, VMK_VK_MUL},
        // Other operators, and a stored result, keep their kinds.
        {"div.i.v\npopz.v\n", VMK_VK_ARITH, VMK_VK_ARITH},
        {"add.i.v\npop.v.v -1.", VMK_VK_STORE_ADD, VMK_VK_STORE_ADD},
    };
    for (const auto& c : cases) {
        auto listing = [&](const std::string& ref) {
            std::string tail = c.tail;
            if (tail.back() == '.') tail += stored + "\n";
            return "push.v " + ref + "\npush.e 3\n" + tail + "push.e 1\npopz.i\nend:\nexit.i\n";
        };
        EXPECT_EQ(Decode(listing("-1." + user))->ops[0].kind, c.general) << c.tail;
        EXPECT_EQ(Decode(listing("-7." + arg))->ops[0].kind, c.general) << c.tail;  // a local
        EXPECT_EQ(Decode(listing("-1." + arg))->ops[0].kind, c.own) << c.tail;
        const VMDecoded* d = Decode(listing("-6." + arg));
        EXPECT_EQ(d->ops[0].kind, c.own) << c.tail;
        // The id names another builtin, then the argument again.
        Variable_BuiltIn_Clear();
        Variable_BuiltIn_Add("tb_held", GetHeld, SetHeld);
        EXPECT_EQ(VM_Decoded(buffer.get()), d);
        EXPECT_EQ(d->ops[0].kind, c.general) << c.tail;
        MakeBuiltins(true);
        EXPECT_EQ(VM_Decoded(buffer.get()), d);
        EXPECT_EQ(d->ops[0].kind, c.own) << c.tail;
    }
}

// Scripts that compare their argument with constants and compute with it,
// given values at the edges (within the real epsilon of the constant and
// just outside it, NaN, infinities, a text, an array, no argument at all)
// and under another epsilon: fused, plain and one instruction at a time (the
// debugger's checks on) give the same results and reports.
TEST_F(VMBindingsTest, ArgumentsWithConstantsRunAsThePlainPath) {
    AddScript("cmp",
              "var t; t = 0; if (argument0 < 3) t += 1; if (argument0 <= 3) t += 2; "
              "if (argument0 == 3) t += 4; if (argument0 != 3) t += 8; if (argument0 >= 3) t += 16; "
              "if (argument0 > 3) t += 32; return t");
    AddScript("ops",
              "var r; r[0] = argument0 + 1; r[1] = argument0 - 0.5; r[2] = argument0 * 3; "
              "if (r[0] != r[0]) return \"nan\"; return r[0] * 10000 + r[1] * 100 + r[2]");
    AddScript("down", "if (argument0 < 1) return 0; return down(argument0 - 1) + 1");
    // Fields against the argument, the range checks' way too (then against
    // a constant, both outcomes of which the values reach).
    AddScript("field",
              "var t; t = 0; tb_x = 3; if (tb_x < argument0) t += 1; if (tb_x <= argument0) t += 2; "
              "if (tb_x == argument0) t += 4; if (tb_x != argument0) t += 8; if (tb_x >= argument0) t += 16; "
              "if (tb_x > argument0) t += 32; if (tb_x > argument0) t += 64; else if (tb_x < 3.001) t += 128; "
              "if (tb_ro < argument0) t += 256; else if (tb_ro >= 2.5) t += 512; "
              "if (argument0 < tb_x) t += 1024; else if (tb_x <= 3) t += 2048; "
              "if (tb_x < argument0) t += 4096; else if (tb_x > 2.999) t += 8192; return t");
    // The same in a script small enough to run inline in its caller.
    AddScript("clamp", "if (tb_x > argument0) tb_x = argument0; else if (tb_x < -1) tb_x = -1;");
    AddScript("clamps",
              "tb_x = 5; clamp(argument0); var r; r = tb_x; tb_x = 1; clamp(argument0); r += tb_x * 10; "
              "tb_x = -7; clamp(argument0); return r + tb_x * 100");
    CompileScripts();
    const char* values[] = {"2",    "3",        "3.000001", "2.999999",  "3.001", "2.99", "-3", "0",
                            "-0.0", "tb_nan()", "tb_inf()", "-tb_inf()", "\"3\"", "a",    ""};
    const double epsilons[] = {g_ValueState.realEpsilon, 0.01, 0};
    const double savedEpsilon = g_ValueState.realEpsilon;
    const bool savedChecks = g_pVM->debugChecks;
    std::vector<std::string> plain;
    for (int mode : {1, 0, 2}) {  // plain first, then fused, then fused with the checks
        FuseSetting setting(mode != 1);
        g_pVM->debugChecks = mode == 2;
        for (auto& s : host.scripts) {
            VM_FreeDecoded(s.code->m_pBytecode->m_decoded);
            s.code->m_pBytecode->m_decoded = nullptr;
        }
        size_t k = 0;
        for (const double eps : epsilons) {
            g_ValueState.realEpsilon = eps;
            for (const char* v : values)
                for (const char* script : {"cmp", "ops", "field", "clamps"}) {
                    const std::string p = std::string("var a; a[0] = 3; return ") + script + "(" + v + ")";
                    const std::string out = Outcome(p, mode != 1);
                    if (mode == 1)
                        plain.push_back(out);
                    else
                        EXPECT_EQ(out, plain[k]) << p << " epsilon " << eps << " mode " << mode;
                    ++k;
                }
            const std::string out = Outcome("return down(300.5) + down(2.00001)", mode != 1);
            if (mode == 1)
                plain.push_back(out);
            else
                EXPECT_EQ(out, plain[k]) << " epsilon " << eps << " mode " << mode;
            ++k;
        }
        g_ValueState.realEpsilon = savedEpsilon;
    }
    g_pVM->debugChecks = savedChecks;
    // What the plain path gives, for a few: 2 is below 3, 3.000001 within
    // the epsilon, NaN holds no comparison.
    // The field's: 3 against 2, against 3, and against NaN (where only the
    // range checks' second comparisons hold); the clamps to 2 (2, 1, -1).
    for (const auto& [k, want] : {std::pair{0, "real 11 | "},
                                  {4, "real 22 | "},
                                  {8, "real 22 | "},
                                  {36, "real 0 | "},
                                  {2, "real 9848 | "},
                                  {6, "real 10646 | "},
                                  {38, "real 10880 | "},
                                  {3, "real -88 | "}})
        EXPECT_EQ(plain[k].substr(0, std::strlen(want)), want) << k;
    // Fused, clamp runs inline, its first comparison of the field's kind.
    for (auto& s : host.scripts)
        if (s.name == "clamp") {
            const VMDecoded* d = VM_Decoded(s.code->m_pBytecode);
            EXPECT_TRUE(d->inlineCalls);
            EXPECT_EQ(d->ops[0].kind, VMK_FA_GT);
            EXPECT_EQ(d->ops[0].failComparesSame, 1);
        }
}

// Variables of every class read, written, compared and updated with
// constants, with the values at the edges: texts, arrays, variables never
// set, NaN and infinities, a read-only field, a `with` that changes self,
// and globalvar flags set and cleared while the code runs. Fused and plain
// runs end with the same result, reports and instances.
TEST_F(VMBindingsTest, EveryClassRunsAsThePlainPath) {
    const char* programs[] = {
        // Updates with constants: self, local, not-specified scope.
        "self.u = 1.5; u += 2; u -= 0.25; u *= 3; u /= 2; u = u mod 2; self.u += 1; return u",
        "var l; l = 1; l += 2; l -= 1; l *= 4; l = l div 3; l -= -0.5; return l",
        "var l; l = 7; l /= 0; return l",
        "u = 7; u = u mod 0; return u",
        "u = -0.0; u -= 0; return 1 / (u - 1)",
        // Texts, arrays and variables never set take the general path.
        "u = \"a\"; u += 1; return u",
        "u = \"a\"; u -= 1; return u",
        "var l; l = \"a\"; l *= 2; return l",
        "u[0] = 1; u += 1; return u",
        "var l; l[0] = 1; l -= 1; return l[0]",
        "u += 1; return u",
        "var l; l += 1; return l",
        "u = 1; w = \"t\"; u += w; return u",
        "u = \"t\"; w = 2; u += w; return u",
        "u = 2; w[0] = 1; u += w; return u",
        "u = 2; u += v; return u",
        // Texts of self and local variables compared and joined.
        "u = \"ab\"; w = \"b\"; if (u < w) u += w; if (u == \"abb\") return u + \"!\"; return \"no\"",
        "var l; l = \"q\"; u = l + \"r\"; l += u; return l + \"|\" + u",
        // NaN and infinities in updates and compares.
        "u = tb_nan(); u += 1; if (u > 0) return 1; if (u < 0) return 2; if (u == u) return 3; return 4",
        "u = tb_nan(); if (u != u) return 1; return 0",
        "u = tb_nan(); w = 1; if (u >= w) return 1; if (u <= w) return 2; return 3",
        "u = tb_inf(); u -= 1; if (u > 1000000) return u; return 0",
        "u = tb_inf(); w = u; u -= w; if (u != u) return \"nan\"; return u",
        "var l; l = -tb_inf(); l *= 2; if (l < -1000000) return l; return 0",
        "u = tb_inf(); u *= 0; if (u == 0) return 1; return 2",
        // Fields: in place, with the box flag; a read-only one; the fields
        // given NaN and infinities.
        "tb_x = 2; tb_x += 0.5; tb_x -= 1; tb_x *= 4; w = 0.25; tb_x += w; if (tb_x > 6) return tb_x; return -1",
        "tb_x += 0; tb_x -= 0; tb_x *= 1; return tb_x",
        "tb_x /= 0; return tb_x",
        "tb_x = tb_nan(); tb_x += 1; if (tb_x == tb_x) return 1; if (tb_x > 0) return 2; return 3",
        "tb_x = tb_inf(); tb_x -= 1; w = 5; tb_x += w; if (tb_x > 1000000) return tb_x; return 0",
        "w = tb_nan(); tb_x += w; return tb_x",
        "tb_ro += 1; return tb_ro",
        "w = tb_ro; w += 1; if (tb_ro < w) return w; return 0",
        "tb_ro = 3; return tb_ro",
        "tb_held += 2; tb_held *= 2; return tb_held",
        // An argument slot read in place; written through its routine.
        "w = argument0; argument0 += 1; if (argument0 < 1) return w; u = argument0 + w; return u",
        "u = 1; u += argument0; if (argument0 == 0) u *= 3; return u",
        "w = \"t\"; tb_x += w; return tb_x",
        // A field moved by a variable of self (x += hspeed): a move of 0, a
        // variable never set, an array, a text; the same entry as self
        // changes (with) and as the field or the variable's globalvar flag
        // changes under it.
        "w = 0; tb_x += w; w = -0.0; tb_x += w; return tb_x",
        "tb_x += nothere; return tb_x",
        "w[0] = 1; tb_x += w; return tb_x",
        "var i; w = 0.5; for (i = 0; i < 3; i += 1) { tb_x += w; w += 0.25; } return tb_x",
        "w = 1; other.w = 3; with (all) tb_x += w; return tb_x + other.tb_x * 100",
        "w = 1; other.w = \"t\"; with (all) tb_x += w; return tb_x",
        "var i; w = 2; for (i = 0; i < 4; i += 1) { tb_x += w; tb_fields(i mod 2); } return tb_x",
        ("var i; w = 2; global.w = 5; for (i = 0; i < 4; i += 1) { tb_x += w; w += 1; "
         "tb_declare(\"w\", (i + 1) mod 2); } return tb_x * 100 + w + self.w * 10000"),
        "self.w = 1; var w; w = 4; tb_x += w; return tb_x",
        // Two moves in a row (x += hspeed; y += vspeed, one step): -0, a
        // move of 0, rounding to the field's float, NaN, the first or the
        // second variable never set, a text, an array; the same entries as
        // self changes and as the field changes under them.
        "w = 1.5; v = -0.0; tb_x += w; tb_x += v; return tb_x",
        "w = 0; v = 0; tb_x += w; tb_x += v; return tb_x",
        "var i; w = 0; v = 1.5; for (i = 0; i < 3; i += 1) { tb_clean(); tb_x += w; tb_x += v; } return tb_x",
        "var i; w = 1.5; v = 0; for (i = 0; i < 3; i += 1) { tb_clean(); tb_x += w; tb_x += v; } return tb_x",
        "var i; w = 0; v = 0; for (i = 0; i < 3; i += 1) { tb_clean(); tb_x += w; tb_x += v; } return tb_x",
        "w = 0.1; v = 16777216; tb_x += v; tb_x += w; return tb_x",
        "w = tb_nan(); v = 1; tb_x += v; tb_x += w; if (tb_x == tb_x) return 1; return 0",
        "w = 1; tb_x += w; tb_x += nothere; return tb_x",
        ("var i; w = 1; v = 2; for (i = 0; i < 4; i += 1) { tb_x += w; tb_x += v; if (i == 1) v = \"t\"; "
         "if (i == 2) w = tb_nan(); } return tb_x"),
        "w = 1; tb_x += nothere; tb_x += w; return tb_x",
        "w = 1; v = \"t\"; tb_x += w; tb_x += v; return tb_x",
        "w[0] = 1; v = 2; tb_x += w; tb_x += v; return tb_x",
        "w = 1; v = 2; other.w = 3; other.v = \"t\"; with (all) { tb_x += w; tb_x += v; } return tb_x + other.tb_x * "
        "100",
        "var i; w = 2; v = 1; for (i = 0; i < 4; i += 1) { tb_x += w; tb_x += v; tb_fields(i mod 2); } return tb_x",
        "var i; w = 2; v = 0.5; for (i = 0; i < 3; i += 1) { tb_x += w; tb_x += v; tb_x += v; w = -w; } return tb_x",
        // Two moves, then the second's variable updated (x += hspeed; y +=
        // vspeed; vspeed += gravity, one step): the update's variable a
        // text, never set, NaN or changing under the same entries, and
        // another variable updated.
        ("var i; w = 1; v = -2; for (i = 0; i < 5; i += 1) { tb_clean(); tb_x += w; tb_x += v; v += 0.5; } "
         "return tb_x * 100 + v"),
        ("var i; w = 1; v = 0; for (i = 0; i < 5; i += 1) { tb_clean(); tb_x += w; tb_x += v; v -= 0.5; if (i == 2) "
         "v = \"t\"; } return v"),
        ("var i; w = 1; v = 2; for (i = 0; i < 4; i += 1) { tb_x += w; tb_x += v; u += 0.5; if (i == 1) u = 0; "
         "if (i == 2) u = tb_nan(); } return u"),
        ("var i; w = 1; v = 2; u = 0; for (i = 0; i < 4; i += 1) { tb_x += w; tb_x += v; w += 0.25; } "
         "return tb_x * 100 + w"),
        ("w = 1; v = 2; other.w = 3; other.v = 4; with (all) { tb_x += w; tb_x += v; v += 1; } "
         "return tb_x + other.tb_x * 100 + other.v * 10000 + v * 1000000"),
        // `with` changes self under the same entries.
        "u = 1; with (other) { u = 10; u += 1; tb_x += 1; } u += 5; tb_x -= 1; return u * 100 + other.u",
        "u = 2; with (other) u = \"t\"; with (all) { u += 1; } return u",
        "u = 3; other.u = 4; with (all) { u *= 2; if (u > 7) tb_x = u; } return u + other.u",
        // globalvar flags that change while the code runs: the entries that
        // follow read the global, then self again.
        "u = 1; tb_declare(\"u\", 1); u = 10; u += 5; return u + self.u * 100",
        "tb_declare(\"u\", 1); u = 3; tb_declare(\"u\", 0); u = 7; u += 1; return u * 10 + global.u",
        ("var i, t; t = 0; u = 1; global.u = 100; for (i = 0; i < 4; i += 1) { u += 1; t += u; if (i == 1) "
         "tb_declare(\"u\", 1); } return t * 1000 + self.u"),
        ("var i; u = 0; global.u = 50; for (i = 0; i < 3; i += 1) { if (u > 10) return u; u += 1; "
         "tb_declare(\"u\", 1); } return -1"),
        "u = 1; with (other) { tb_declare(\"u\", 1); u = 5; u += 1; } u += 1; return u + self.u * 100",
        // Fields compared with constants, each comparison (a bit each) below,
        // at, within the real epsilon of and above the constant; NaN, a
        // read-only field, constants of other types, `with` changing self.
        ("var t, i, v; v[0] = 2; v[1] = 3; v[2] = 3.000001; v[3] = 2.999999; v[4] = 3.001; v[5] = -3; t = 0; "
         "for (i = 0; i < 6; i += 1) { tb_x = v[i]; "
         "if (tb_x < 3) t += 1; if (tb_x <= 3) t += 2; if (tb_x == 3) t += 4; "
         "if (tb_x != 3) t += 8; if (tb_x >= 3) t += 16; if (tb_x > 3) t += 32; t *= 64; } return t"),
        ("tb_x = tb_nan(); if (tb_x < 0) return 1; if (tb_x <= 0) return 2; if (tb_x == 0) return 3; "
         "if (tb_x >= 0) return 4; if (tb_x > 0) return 5; if (tb_x != 0) return 6; return 7"),
        ("tb_x = tb_inf(); if (tb_x > 1000000) { tb_x = -tb_inf(); if (tb_x < -1000000) return tb_x; } return 0"),
        ("var t; t = 0; if (tb_ro == 2.5) t += 1; if (tb_ro < 3) t += 2; if (tb_ro >= 2) t += 4; "
         "if (tb_ro != 2.5) t += 8; if (tb_ro > 2.5) t += 16; if (tb_ro <= 2) t += 32; return t"),
        ("var t; t = 0; tb_x = 5; if (tb_x > 4) t += 1; if (tb_x < 3000000000) t += 2; if (tb_x == true) t += 4; "
         "if (tb_x >= 5.000001) t += 8; if (tb_x == \"5\") t += 16; return t"),
        "var t; t = 0; tb_x = 1; with (other) { tb_x = 7; if (tb_x > 4) t += 1; } if (tb_x > 4) t += 2; return t",
        // The builtin table changing while the code runs: tb_x a field, then
        // only its routines, then a field again, under the same entries.
        ("var t, i; t = 0; for (i = 0; i < 6; i += 1) { tb_x = i; if (tb_x > 2) t += 1; if (tb_x <= 1) t += 10; "
         "if (tb_x == 3) t += 100; tb_fields(i mod 2); } return t"),
        ("var t; t = 0; tb_x = 4; tb_fields(0); if (tb_x > 3) t += 1; tb_fields(1); if (tb_x > 3) t += 2; "
         "tb_fields(0); tb_x += 1; if (tb_x != 5) t += 4; return t"),
        // The turns of a bounce: a variable negated in place (a field with
        // its box flag, zeros, NaN, a read-only field, a variable kept
        // elsewhere, an argument, texts, arrays, variables never set) and a
        // constant stored (into a field, rounded to its float, a read-only
        // field, over a text and an array, into a global).
        "tb_x = 3; tb_x = -tb_x; return tb_x",
        "tb_x = 0; tb_x = -tb_x; return tb_x",
        "tb_x = tb_nan(); tb_x = -tb_x; if (tb_x == tb_x) return 1; return 0",
        "tb_ro = -tb_ro; return tb_ro",
        "tb_held = 2; tb_held = -tb_held; return tb_held",
        "argument0 = -argument0; return argument0",
        "u = 2.5; u = -u; w = 0; w = -w; return u * 10 + w",
        "var l; l = 4; l = -l; return l",
        "u = \"t\"; u = -u; return u",
        "var l; l = \"t\"; l = -l; return l",
        "u[0] = 1; u = -u; return u[0]",
        "u = -u; return u",
        "u = \"t\"; u = !u; return u",
        "u[0] = 1; u = !u; return u[0]",
        "var l; l[0] = 1; l = -l; return l",
        "u = tb_inf(); u = -u; if (u < -1000000) return 1; return 0",
        "tb_x = 768; tb_x = 768; return tb_x",
        "tb_x = 0.1; return tb_x",
        "tb_x = 3000000000.5; return tb_x",
        "tb_ro = 5; return tb_ro",
        "tb_held = 0.5; return tb_held",
        "argument0 = 3; return argument0",
        "u = \"t\"; u = 5; return u",
        "u[0] = 1; u = 5; return u",
        "var l; l[0] = 1; l = 2.5; return l",
        "global.g = 1; global.g = 2.5; return global.g",
        // A local moved into a field (x = nx): rounded to the float, the same
        // value again (the box left alone), -0 and NaN, a local declared and
        // never set, a text, an array; self and the field's class changing
        // under the same entry.
        "var l; l = 0.1; tb_clean(); tb_x = l; return tb_x",
        "var l; l = 0.1; tb_x = l; tb_clean(); tb_x = l; return tb_x",
        "var l; l = -0.0; tb_x = l; l = tb_nan(); tb_depth = l; return 1 / (tb_x - 1)",
        "var l; tb_x = l; return tb_x",
        "var l; l = \"t\"; tb_x = l; return tb_x",
        "var l; l[0] = 1; tb_depth = l; return tb_depth",
        "var l; l = 3; other.tb_x = 5; with (all) { tb_x = l; l += 1; } return tb_x + other.tb_x * 100",
        "var l, i; for (i = 0; i < 4; i += 1) { l = i * 1.5; tb_x = l; tb_fields(i mod 2); } return tb_x",
        // Range checks: a field compared with a constant and, when that
        // fails, with another (a bounce off two walls), for values below,
        // inside, above and within the real epsilon of either wall; NaN; a
        // second comparison of another field or of a variable; the field
        // changing under the same entries.
        ("var t, i, v, w; v[0] = -5; v[1] = 0; v[2] = -0.000001; v[3] = 400; v[4] = 768.000001; v[5] = 769; "
         "v[6] = 768; v[7] = 0.5; t = 0; w = 7; for (i = 0; i < 8; i += 1) { tb_x = v[i]; w = -w; "
         "if (tb_x > 768) { w = -w; tb_x = 768; t += 1; } else if (tb_x < 0) { w = -w; tb_x = 0; t += 10; } "
         "if (tb_x >= 768) t += 100; else if (tb_x <= 0) t += 1000; else if (tb_x == 400) t += 10000; "
         "if (tb_x < 1) t += 100000; else if (tb_x != 768) t += 1000000; t *= 2; } return t + w"),
        ("var t; t = 0; tb_x = tb_nan(); if (tb_x > 768) t += 1; else if (tb_x < 0) t += 2; else if (tb_x != 0) "
         "t += 4; return t"),
        ("var t; t = 0; tb_x = 5; if (tb_x > 768) t += 1; else if (tb_ro < 0) t += 2; else if (tb_x < 6) t += 4; "
         "u = 3; if (tb_x > 6) t += 8; else if (u < 4) t += 16; return t"),
        ("var t, i; t = 0; for (i = 0; i < 6; i += 1) { tb_x = i * 300 - 300; if (tb_x > 768) t += 1; "
         "else if (tb_x < 0) t += 10; tb_fields(i mod 2); } return t"),
        // The same in the other order (below, then above), a third wall
        // after the second (the second entry a range check of its own), -0
        // and NaN, a read-only field, and a range check whose first
        // comparison holds.
        ("var t, i, v; v[0] = -5; v[1] = -0.0; v[2] = -0.000001; v[3] = 0.000001; v[4] = 767.999999; "
         "v[5] = 768.000001; v[6] = 900; v[7] = tb_nan(); t = 0; for (i = 0; i < 8; i += 1) { tb_x = v[i]; "
         "if (tb_x < 0) { tb_x = 0; t += 1; } else if (tb_x > 768) { tb_x = 768; t += 10; } "
         "if (tb_x > 500) t += 100; else if (tb_x < 1) t += 1000; else if (tb_x > 0) t += 10000; "
         "t *= 3; } return t * 10 + tb_x"),
        ("var t; t = 0; tb_x = -0.0; if (tb_x > 0) t += 1; else if (tb_x < 0) t += 2; if (tb_x < 0) t += 4; "
         "else if (tb_x > -0.0) t += 8; return t * 10 + 1 / (tb_x - 1)"),
        ("var t; t = 0; if (tb_ro > 3) t += 1; else if (tb_ro < 2) t += 2; if (tb_ro < 3) t += 4; "
         "else if (tb_ro > 2) t += 8; return t"),
        ("var t, i; t = 0; for (i = 0; i < 8; i += 1) { tb_x = i * 200 - 300; if (tb_x < 0) t += 1; "
         "else if (tb_x > 768) t += 10; if (tb_x > 768) t += 100; else if (tb_x < 0) t += 1000; "
         "tb_fields(i mod 2); t *= 2; } return t"),
    };
    for (const char* p : programs) {
        const std::string fused = Outcome(p, true);
        EXPECT_EQ(fused, Outcome(p, false)) << p;
        EXPECT_EQ(fused.find("real -999999"), std::string::npos) << p;
    }
}

// An instance without a list of its own: its variables read as missing on
// every path (the run loop reads the shared empty list that stands for it,
// without a test), a store into one changes nothing, and that list stays
// empty.
TEST_F(VMBindingsTest, AnInstanceWithoutAListOfItsOwnRunsAsThePlainPath) {
    const char* programs[] = {
        "u = 1; return u",
        "u += 1; u -= 2; return u",
        "tb_x = 1; tb_x += u; return tb_x",
        "w = u; return w",
        "var l; l = tb_x + u; tb_x = l; return l",
        "var l; l = 2; l += u; if (u > 1) return 1; else if (u < -1) return 2; return l",
        "if (u == 0) return tb_x; return -1",
        "u = -u; return u",
    };
    CVariableList* const own = self->i_variables;
    for (const char* p : programs) {
        std::string outcome[2];
        for (int fuse = 0; fuse < 2; ++fuse) {
            FuseSetting setting(fuse != 0);
            Reset();
            self->i_variables = nullptr;
            EXPECT_EQ(static_cast<CVariableList*>(self->i_variables), nullptr);
            errors.Rearm();
            const size_t before = errors.Output().size();
            SValue v = RunSource(p);
            outcome[fuse] = vmtest::Describe(v) + " | " + errors.Output().substr(before);
            SValue_Free(&v);
            self->i_variables = own;
            EXPECT_EQ(Instance_NoVariables()->Count(), 0) << p;
        }
        EXPECT_EQ(outcome[1], outcome[0]) << p;
    }
}

// Stores (of a constant and of a negation too) and comparisons of reals
// between variables of every pair (and triple) of classes run as the plain
// path: a local, a variable of self, an argument slot, a read-only field, a
// stored field, a field that moves the box, a builtin kept elsewhere and a
// global; each also holding a text, so that every routine's way back to the
// general path is taken.
TEST_F(VMBindingsTest, EveryCombinationOfClassesStoresAndComparesAsThePlainPath) {
    const char* names[] = {"l", "u", "argument0", "tb_ro", "tb_depth", "tb_x", "tb_held", "global.g", "other.o"};
    const std::string setup = "var l, t; l = 2.5; u = -1.25; global.g = 3; other.o = 0.75; t = 0; ";
    std::vector<std::string> programs;
    for (const char* a : names) {
        for (const char* d : names) programs.push_back(setup + d + " = " + a + "; return t");
        programs.push_back(setup + a + " = 0.1; return " + a);
        programs.push_back(setup + a + " = -" + a + "; " + a + " = -" + a + "; " + a + " = -" + a + "; return " + a);
        programs.push_back(setup + a + " = \"s\"; " + a + " = 7; return " + a);
        for (const char* b : names) {
            // A sum stored back into its first variable (a += b).
            programs.push_back(setup + a + " += " + b + "; " + a + " += " + b + "; return " + a);
            for (const char* op : {" - ", " / "})
                for (const char* d : names) programs.push_back(setup + d + " = " + a + op + b + "; return t");
            for (const char* cmp : {" < ", " <= ", " == ", " != ", " >= ", " > "})
                programs.push_back(setup + "if (" + a + cmp + b + ") t = 1; return t");
            // Kept and combined (each comparison's own test is above).
            for (const char* cmp : {" <= ", " != ", " > "}) {
                const std::string test = std::string(a) + cmp + b;
                programs.push_back(setup + "t = " + test + "; return t");
                programs.push_back(setup + "if (" + test + " || " + a + cmp + "2.5) t = 1; return t");
                programs.push_back(setup + "if (" + b + cmp + "-1.25 && " + test + ") t = 1; return t");
                programs.push_back(setup + "if (" + test + " ^^ " + b + cmp + "2.5) t = 1; return t");
            }
        }
        for (const char* cmp : {" < ", " == ", " > "}) {
            programs.push_back(setup + "if (" + a + cmp + "2.5) t = 1; return t");
            programs.push_back(setup + "if (0" + cmp + a + ") t = 1; return t");
        }
        // The same variable holding a text: each routine hands it to the
        // general path.
        const std::string text = setup + a + " = \"s\"; ";
        programs.push_back(text + "u = " + a + " - 1; return u");
        programs.push_back(text + "l = 1 - " + a + "; return l");
        programs.push_back(text + "if (" + a + " < u) t = 1; return t");
        programs.push_back(text + "if (u != " + a + ") t = 1; return t");
        programs.push_back(text + "l = u * " + a + "; return l");
        programs.push_back(text + "t = " + a + " == \"s\"; return t");
        programs.push_back(text + "l = " + a + "; return l");
        programs.push_back(text + "tb_x = " + a + "; return tb_x");
        programs.push_back(text + a + " = -" + a + "; return " + a);
        programs.push_back(text + a + " += tb_x; return " + a);
        programs.push_back(text + "tb_x += " + a + "; return tb_x");
        programs.push_back(text + a + " += " + a + "; return " + a);
        programs.push_back(setup + "l = \"s\"; " + a + " = u * 2; return " + a);
        // A text or an array where the result goes: the store frees the
        // text, or hands the array to the general path.
        for (const char* held : {" = \"s\"; ", "[0] = 1; "}) {
            const std::string over = setup + a + held;
            programs.push_back(over + a + " = l - u; return " + a);
            programs.push_back(over + a + " = l; return " + a);
        }
    }
    // Locals beyond their home slots (more of them than a small table
    // holds, so that some share a home), read and stored each way.
    programs.push_back(
        "var a, b, c, d, e, f, g; a = 1; b = 2; c = 3; d = 4; e = 5; f = 6; g = 7; u = 0.5; "
        "a = b + c; b = c - d; c = d * e; d = e + f; e = f - g; f = g + u; g = u - a; a = g; b = f; "
        "if (a < b) u += 1; if (c > d) u += 2; if (e == f) u += 4; if (g != a) u += 8; "
        "return a + b * 10 + c * 100 + d * 1000 + e * 10000 + f * 100000 + g * 1000000 + u");
    // Variables of other inside a with (other is then the instance that
    // ran it), one it lacks, and one that holds a text.
    const std::string inWith = setup + "with (other) { o += 1; u = other.u + o; other.u += o * 2; } return u";
    programs.push_back(inWith);
    programs.push_back(setup + "with (other) { other.o = o * 2; } return o");
    programs.push_back(setup + "t = other.missing; return t");
    programs.push_back(setup + "other.o = \"s\"; other.o += \"t\"; other.o = other.o + \"u\"; return other.o");
    for (const std::string& p : programs) {
        const std::string fused = Outcome(p, true);
        EXPECT_EQ(fused, Outcome(p, false)) << p;
    }
    // Other's variables are other's: self's u moved by other's o (1.75 * 2).
    EXPECT_EQ(Outcome(inWith, true).substr(0, 12), "real 2.25 | ");
    EXPECT_EQ(Outcome(setup + "t = other.o; return t", true).substr(0, 9), "real 0.75");
    // Globals are the global list's: read, updated and appended to in place.
    EXPECT_EQ(Outcome(setup + "global.g += 2; t = global.g * 10; return t", true).substr(0, 10), "real 50 | ");
    EXPECT_EQ(Outcome(setup + "global.s = \"a\"; global.s += \"b\"; global.s = global.s + \"c\"; return global.s", true)
                  .substr(0, 15),
              "string 'abc' | ");
}

// A switch's constant cases are decided by a search of the constants: the
// case the plain path's comparisons take, for values at, within the real
// epsilon of, between and beyond the constants, NaN, infinities, -0, a
// text, an array and nothing at all; with cases repeated (the first in
// order wins), falling through, of whole numbers and reals in any order, a
// default anywhere, after a case that is no constant, and with a text case;
// whole numbers close together (found by an index while the epsilon is
// below one half) at, near and half-way between them and past either end.
TEST_F(VMBindingsTest, ASwitchOnConstantsTakesTheCaseOfThePlainPath) {
    const char* values[] = {"0",
                            "-0.0",
                            "1",
                            "2.5",
                            "3",
                            "3.0000001",
                            "2.99999",
                            "-7",
                            "7",
                            "100",
                            "123456789012",
                            "-123456789012",
                            "tb_nan()",
                            "tb_inf()",
                            "-tb_inf()",
                            "\"3\"",
                            "a",
                            "noone_set",
                            "4.5",
                            "3.5000001",
                            "-3.4",
                            "-3.5",
                            "8.9999999",
                            "9.4",
                            "10"};
    const char* switches[] = {
        "switch (v) { case 3: t = 1; break; case 1: t = 2; break; case 2.5: t = 3; case -7: t += 4; default: t += 5; }",
        "switch (v) { case 1: t = 1; case 1: t += 2; break; case 1.0000001: t = 3; break; case 0: t = 4; }",
        "switch (v) { default: t = 9; break; case 7: t = 1; break; case 0: t = 2; break; case 100: t = 3; }",
        "switch (v) { case u: t = 1; break; case 3: t = 2; break; case 0: t = 3; break; case 1: t = 4; break; }",
        "switch (v) { case \"3\": t = 1; break; case 3: t = 2; break; case 0: t = 3; case -0.5: t += 4; }",
        "switch (v) { case 123456789012: t = 1; break; case -123456789012: t = 2; break; case 2.99999: t = 3; }",
        "switch (v) { case 0: t = 1; break; case 1: t = 2; break; }",
        ("switch (v) { case 2: t = 1; break; case 0: t = 2; break; case 4: t = 3; break; case -3: t = 4; case 2: t += "
         "10; break; case 9: t = 5; case 5: t += 6; }"),
    };
    const double epsilons[] = {g_ValueState.realEpsilon, 0.01, 0, 0.6, 0.49, 0.5};
    const double savedEpsilon = g_ValueState.realEpsilon;
    for (const double eps : epsilons)
        for (const char* sw : switches)
            for (const char* v : values) {
                const std::string p = std::string("var a, t, v; a[0] = 3; t = 0; u = 0.5; tb_eps(") +
                                      std::to_string(eps) + "); v = " + v + "; " + sw + " return t";
                const std::string fused = Outcome(p, true);
                EXPECT_EQ(fused, Outcome(p, false)) << p;
                g_ValueState.realEpsilon = savedEpsilon;
            }
    // The cases are taken as the plain path takes them: 3 within the
    // epsilon of 3.0000001, the first of two equal cases.
    EXPECT_EQ(Outcome("var t, v; t = 0; v = 3.0000001; " + std::string(switches[0]) + " return t", true).substr(0, 9),
              "real 1 | ");
    EXPECT_EQ(Outcome("var t, v; t = 0; v = 1; " + std::string(switches[1]) + " return t", true).substr(0, 9),
              "real 3 | ");
}

// A repeat loop runs its body as many times as the plain path does: counts
// of none, one, a fraction, a negative, NaN, a text; with break, continue,
// exit and a loop inside, and in a script run inline.
TEST_F(VMBindingsTest, ARepeatLoopCountsAsThePlainPath) {
    AddScript("twice", "var n; n = 0; repeat (argument0) n += 2; return n");
    AddScript("few", "repeat (argument0) tb_x += 1;");
    CompileScripts();
    const char* counts[] = {"0", "1", "3", "3.5", "2.7", "-2", "tb_nan()", "\"4\"", "100000"};
    for (const char* c : counts) {
        const std::string n = c;
        for (const std::string& body :
             {"repeat (" + n + ") t += 1;", "repeat (" + n + ") { t += 1; if (t > 5) break; }",
              "repeat (" + n + ") { t += 1; if (t mod 2 == 0) continue; t += 10; }",
              "repeat (" + n + ") { repeat (3) t += 1; t += 100; }", "repeat (" + n + ") { t += 1; if (t == 2) exit; }",
              "t = twice(" + n + ");", "tb_x = 0; few(" + n + "); t = tb_x;"}) {
            const std::string p = "var t; t = 0; " + body + " return t";
            EXPECT_EQ(Outcome(p, true), Outcome(p, false)) << p;
        }
    }
    EXPECT_EQ(Outcome("var t; t = 0; repeat (100000) t += 1; return t", true).substr(0, 14), "real 100000 | ");
}

// The run form a code keeps follows a globalvar declared after the code was
// decoded (by another code, a loaded game): the not-specified name means the
// global from then on, and self's variable again once the flag is cleared.
TEST_F(VMBindingsTest, ACodeDecodedBeforeAGlobalvarFollowsIt) {
    for (bool fuse : {true, false}) {
        FuseSetting setting(fuse);
        Reset();
        CCode* code = CCode::FromSource("u += 1; return u", false);
        ASSERT_TRUE(code->Compile("Test.u"));
        auto run = [&]() {
            SValue r = SValue_Real(0);
            Code_Execute(self, other, code, &r);
            const double d = r.Kind() == VALUE_REAL ? r.real : -1;
            SValue_Free(&r);
            return d;
        };
        EXPECT_EQ(RunReal("u = 5; return u"), 5);
        EXPECT_EQ(run(), 6) << fuse;
        EXPECT_EQ(RunReal("globalvar u; u = 100; return u"), 100);
        EXPECT_EQ(run(), 101) << fuse;
        EXPECT_EQ(run(), 102) << fuse;
        EXPECT_EQ(Var(self, "u"), 6) << fuse;
        Variable_Global_SetDeclared(Code_Variable_Find("u"), false);  // as a loaded game may
        EXPECT_EQ(run(), 7) << fuse;
        delete code;
    }
}

// One code run for instances whose variables sit in different slots of
// lists of different sizes (the slot the last instance had it in is only
// tried first): each instance's own variables are read and updated.
TEST_F(VMBindingsTest, InstancesWithVariablesInOtherSlotsKeepTheirOwn) {
    // Instances with one to nine variables, set in different orders; c's
    // first value.
    const struct {
        const char* layout;
        double c;
    } layouts[] = {
        {"c = 1;", 1},
        {"b = 2; c = 3;", 3},
        {"c = 4; b = 5; a = 6;", 4},
        {"a = 7; b = 8; c = 9;", 9},
        {"p1 = 1; p2 = 2; p3 = 3; p4 = 4; p5 = 5; p6 = 6; b = 0; a = 1; c = 10;", 10},
        {"c = 11; p1 = 1; p2 = 2; p3 = 3; p4 = 4; p5 = 5; p6 = 6; a = 0; b = 12;", 11},
        {"a = 1; c = 13;", 13},
        {"p1 = 1; p2 = 2; p3 = 3; p4 = 4; p5 = 5; p6 = 6; p7 = 7; p8 = 8; p9 = 9; c = 14;", 14},
        {"c = 15; b = 1;", 15},
    };
    while (instances.size() < std::size(layouts)) NewInstance(100100 + static_cast<int>(instances.size()), 1);
    auto step = [](double c) {
        c = (c + 1) * 2;
        return c > 30 ? c - 30 : c;
    };
    std::string results[2];
    for (bool fuse : {true, false}) {
        FuseSetting setting(fuse);
        Reset();
        for (size_t k = 0; k < std::size(layouts); ++k) {
            sources.push_back(layouts[k].layout);
            codes.emplace_back(CCode::FromSource(sources.back().c_str(), false));
            ASSERT_TRUE(codes.back()->Compile("Test.layout"));
            SValue r = SValue_Real(0);
            Code_Execute(instances[k].get(), instances[k].get(), codes.back().get(), &r);
            SValue_Free(&r);
        }
        // Twice over every instance.
        SValue r = RunSource(
            "var i; for (i = 0; i < 2; i += 1) with (all) { c += 1; c *= 2; if (c > 30) c -= 30; b = c; b += c; "
            "tb_x += c; tb_x += b; }");
        SValue_Free(&r);
        std::string& out = results[fuse ? 0 : 1];
        for (size_t k = 0; k < std::size(layouts); ++k) {
            CGameInstance* inst = instances[k].get();
            out += State(inst) + "\n";
            EXPECT_EQ(Var(inst, "c"), step(step(layouts[k].c))) << k << " fuse " << fuse;
            EXPECT_EQ(Var(inst, "b"), 2 * step(step(layouts[k].c))) << k << " fuse " << fuse;
        }
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(errors.LastMessage(), "");
}

// The slot an entry remembers is checked before it is used: one past the
// end of the list the entry meets next, or one holding another variable,
// only sends the search on.
TEST_F(VMBindingsTest, AWrongSlotHintIsOnlyTried) {
    const std::string c = "-1." + std::to_string(Code_Variable_Find("c"));
    const VMDecoded* d = Decode("push.v " + c + "\npush.e 1\nadd.i.v\npop.v.v " + c + "\nexit.i\n");
    ASSERT_EQ(d->ops[0].kind, VMK_SK_UPDATE_ADD);
    ASSERT_EQ(d->ops[0].classA, VMV_SELF);
    EXPECT_EQ(RunReal("c = 1; d = 2; return c"), 1);
    const uint16_t hints[] = {60000, 1000, 4, 1, 0};
    for (const uint16_t hint : hints) {
        const_cast<VMOp&>(d->ops[0]).placeA = hint;
        SValue r = SValue_Real(0);
        VM_Execute("Test.hint", self, other, buffer.get(), &r, nullptr, nullptr);
        SValue_Free(&r);
    }
    EXPECT_EQ(Var(self, "c"), 6);
    EXPECT_EQ(Var(self, "d"), 2);
    // The variable that moves a field, likewise.
    const std::string x = "-1." + std::to_string(Variable_BuiltIn_Find("tb_x"));
    d = Decode("push.v " + x + "\npush.v " + c + "\nadd.v.v\npop.v.v " + x + "\nexit.i\n");
    ASSERT_EQ(d->ops[0].kind, VMK_FS_ADD);
    ASSERT_EQ(d->ops[0].classB, VMV_SELF);
    self->i_x = 0;
    for (const uint16_t hint : hints) {
        const_cast<VMOp&>(d->ops[0]).placeB = hint;
        SValue r = SValue_Real(0);
        VM_Execute("Test.hint", self, other, buffer.get(), &r, nullptr, nullptr);
        SValue_Free(&r);
    }
    EXPECT_EQ(self->i_x, 30);
    // Two moves in a row: each hint tried, then found again.
    const std::string dd = "-1." + std::to_string(Code_Variable_Find("d"));
    d = Decode("push.v " + x + "\npush.v " + c + "\nadd.v.v\npop.v.v " + x + "\npush.v " + x + "\npush.v " + dd +
               "\nadd.v.v\npop.v.v " + x + "\nexit.i\n");
    ASSERT_EQ(d->ops[0].kind, VMK_FS_ADD);
    ASSERT_EQ(d->ops[4].kind, VMK_FS_ADD);
    self->i_x = 0;
    for (const uint16_t first : hints)
        for (const uint16_t second : hints) {
            const_cast<VMOp&>(d->ops[0]).placeB = first;
            const_cast<VMOp&>(d->ops[4]).placeB = second;
            SValue r = SValue_Real(0);
            VM_Execute("Test.hint", self, other, buffer.get(), &r, nullptr, nullptr);
            SValue_Free(&r);
        }
    EXPECT_EQ(self->i_x, 25 * 8);
    // Two moves and an update: the update's hint tried too.
    d = Decode("push.v " + x + "\npush.v " + c + "\nadd.v.v\npop.v.v " + x + "\npush.v " + x + "\npush.v " + dd +
               "\nadd.v.v\npop.v.v " + x + "\npush.v " + dd + "\npush.e 1\nadd.i.v\npop.v.v " + dd + "\nexit.i\n");
    ASSERT_EQ(d->ops[8].kind, VMK_SK_UPDATE_ADD);
    self->i_x = 0;
    for (const uint16_t hint : hints) {
        const_cast<VMOp&>(d->ops[8]).placeA = hint;
        SValue r = SValue_Real(0);
        VM_Execute("Test.hint", self, other, buffer.get(), &r, nullptr, nullptr);
        SValue_Free(&r);
    }
    EXPECT_EQ(self->i_x, 5 * 6 + 2 + 3 + 4 + 5 + 6);
    EXPECT_EQ(Var(self, "d"), 7);
    EXPECT_EQ(errors.LastMessage(), "");
}

// The moves of an instance have kinds of their own while their variables
// have the classes they need: a field that is stored moved by a user
// variable of self (x += vx), a user variable of self updated with a
// constant (vy += 0.5), and a sum into a field or of a field (x += hspeed)
// a store of reals. Any other class gives the general kind, and the same
// entry follows a new builtin table and a globalvar flag in place.
TEST_F(VMBindingsTest, TheMovesOfAnInstanceHaveTheirKindsWhileTheClassesHold) {
    const std::string x = std::to_string(Variable_BuiltIn_Find("tb_x"));
    const std::string ro = std::to_string(Variable_BuiltIn_Find("tb_ro"));
    const std::string held = std::to_string(Variable_BuiltIn_Find("tb_held"));
    const std::string user = std::to_string(Code_Variable_Find("tb_user"));
    const std::string by = std::to_string(Code_Variable_Find("tb_by"));
    auto move = [](const std::string& a, const std::string& b) {
        return "push.v " + a + "\npush.v " + b + "\nadd.v.v\npop.v.v " + a + "\nexit.i\n";
    };
    auto store = [](const std::string& a, const std::string& d) {
        return "push.v " + a + "\npop.v.v " + d + "\nexit.i\n";
    };
    auto update = [](const std::string& a, const char* op) {
        return "push.v " + a + "\npush.d 0.5\n" + op + ".d.v\npop.v.v " + a + "\nexit.i\n";
    };
    const struct {
        std::string listing;
        EVMOpKind kind;
    } cases[] = {
        {move("-1." + x, "-1." + by), VMK_FS_ADD},
        {move("-6." + x, "-6." + by), VMK_FS_ADD},
        {move("-6." + ro, "-6." + by), VMK_VV_STORE},    // a field read only
        {move("-6." + held, "-6." + by), VMK_APPEND_V},  // no field
        {move("-6." + x, "-7." + by), VMK_VV_STORE},     // by a local
        {move("-6." + x, "-6." + ro), VMK_VV_STORE},     // by a field
        {move("-7." + by, "-1." + ro), VMK_VV_STORE},    // a local by a field
        {move("-6." + user, "-6." + x), VMK_VV_STORE},   // a user variable by a field
        {move("-6." + held, "-6." + x), VMK_VV_STORE},   // no field, by a field
        {move("-6." + user, "-6." + by), VMK_APPEND_V},  // a user variable moved
        {update("-6." + user, "add"), VMK_SK_UPDATE_ADD},
        {update("-1." + user, "sub"), VMK_SK_UPDATE_ADD},
        {update("-7." + user, "add"), VMK_LK_UPDATE_ADD},
        {update("-6." + x, "add"), VMK_VK_UPDATE_ADD},
        {update("-6." + user, "mul"), VMK_VK_UPDATE},
        // A local moved into a stored field (x = nx).
        {store("-7." + user, "-6." + x), VMK_MOVE},
        {store("-7." + user, "-1." + x), VMK_MOVE},
        {store("-7." + user, "-6." + ro), VMK_MOVE},
        {store("-7." + user, "-6." + held), VMK_MOVE},
        {store("-7." + user, "-6." + by), VMK_MOVE},
        {store("-6." + user, "-6." + x), VMK_MOVE},
        {store("-6." + x, "-7." + user), VMK_MOVE},
    };
    for (const auto& c : cases) EXPECT_EQ(Decode(c.listing)->ops[0].kind, c.kind) << c.listing;
    // Two moves in a row are each their own step.
    const auto twoMoves = [&](const std::string& a, const std::string& b) {
        std::string first = move(a, "-6." + by), second = move(b, "-6." + by);
        return first.substr(0, first.size() - 7) + second;
    };
    const struct {
        std::string listing;
        EVMOpKind first, second;
    } pairs[] = {
        {twoMoves("-6." + x, "-1." + x), VMK_FS_ADD, VMK_FS_ADD},
        {twoMoves("-6." + ro, "-6." + x), VMK_VV_STORE, VMK_FS_ADD},
        {twoMoves("-6." + x, "-6." + held), VMK_FS_ADD, VMK_APPEND_V},
        {move("-6." + x, "-6." + by).substr(0, move("-6." + x, "-6." + by).size() - 7) + update("-6." + user, "add"),
         VMK_FS_ADD, VMK_SK_UPDATE_ADD},
    };
    for (const auto& c : pairs) {
        const VMDecoded* two = Decode(c.listing);
        EXPECT_EQ(two->ops[0].kind, c.first) << c.listing;
        EXPECT_EQ(two->ops[4].kind, c.second) << c.listing;
    }
    const VMDecoded* both = Decode(pairs[0].listing);
    MakeBuiltins(false);
    EXPECT_EQ(VM_Decoded(buffer.get()), both);
    EXPECT_EQ(both->ops[0].kind, VMK_APPEND_V);
    EXPECT_EQ(both->ops[4].kind, VMK_APPEND_V);
    MakeBuiltins(true);
    EXPECT_EQ(VM_Decoded(buffer.get()), both);
    EXPECT_EQ(both->ops[0].kind, VMK_FS_ADD);

    // An entry's kind follows tb_x's class both ways, in place.
    const auto followsTheField = [&](const std::string& listing, EVMOpKind routines, EVMOpKind field) {
        const VMDecoded* decoded = Decode(listing);
        MakeBuiltins(false);
        EXPECT_EQ(VM_Decoded(buffer.get()), decoded);
        EXPECT_EQ(decoded->ops[0].kind, routines) << listing;
        MakeBuiltins(true);
        EXPECT_EQ(VM_Decoded(buffer.get()), decoded);
        EXPECT_EQ(decoded->ops[0].kind, field) << listing;
        return decoded;
    };
    followsTheField(move("-6." + user, "-6." + x), VMK_APPEND_V, VMK_VV_STORE);
    followsTheField(move("-6." + x, "-7." + by), VMK_APPEND_V, VMK_VV_STORE);
    const VMDecoded* d = followsTheField(move("-6." + x, "-6." + by), VMK_APPEND_V, VMK_FS_ADD);
    // tb_by a global: a field moved by a variable of the general class.
    Variable_Global_Declare(Code_Variable_Find("tb_by"));
    EXPECT_EQ(VM_Decoded(buffer.get()), d);
    EXPECT_EQ(d->ops[0].kind, VMK_VV_STORE);
    Variable_Global_SetDeclared(Code_Variable_Find("tb_by"), false);
    EXPECT_EQ(VM_Decoded(buffer.get()), d);
    EXPECT_EQ(d->ops[0].kind, VMK_FS_ADD);

    d = Decode(update("-6." + user, "add"));
    Variable_Global_Declare(Code_Variable_Find("tb_user"));
    EXPECT_EQ(VM_Decoded(buffer.get()), d);
    EXPECT_EQ(d->ops[0].kind, VMK_VK_UPDATE_ADD);
    Variable_Global_SetDeclared(Code_Variable_Find("tb_user"), false);
    EXPECT_EQ(VM_Decoded(buffer.get()), d);
    EXPECT_EQ(d->ops[0].kind, VMK_SK_UPDATE_ADD);
}

// A field compared with a constant whose failing branch leads straight to
// another comparison of the same field (if (x > 768) ... else if (x < 0))
// is a range check, which the run loop decides at once: the decoder marks it
// while both are field comparisons of that field, and only then.
TEST_F(VMBindingsTest, ARangeCheckIsMarkedWhileBothComparisonsAreOfTheSameFieldOrLocal) {
    const std::string x = std::to_string(Variable_BuiltIn_Find("tb_x"));
    const std::string ro = std::to_string(Variable_BuiltIn_Find("tb_ro"));
    const std::string arg = "-1." + std::to_string(Variable_BuiltIn_Find("argument0"));
    // The first comparison is with 768, or with an argument slot when one is given.
    auto range = [](const std::string& a, const std::string& b, const char* jump, const char* first = "sgt",
                    const char* second = "slt", const std::string& bound = "") {
        return "push.v " + a +
               (bound.empty() ? "\npush.e 768\n" + std::string(first) + ".i.v\n"
                              : "\npush.v " + bound + "\n" + first + ".v.v\n") +
               jump + " other\npush.e 1\npopz.i\nb end\nother:\npush.v " + b + "\npush.e 0\n" + second +
               ".i.v\nbf end\npush.e 2\npopz.i\nend:\nexit.i\n";
    };
    // Any pair is marked on its first entry's own kind.
    const struct {
        std::string listing;
        uint8_t marked;
        uint8_t kind;
    } cases[] = {
        {range("-1." + x, "-1." + x, "bf"), 1, VMK_FK_GT},
        {range("-6." + ro, "-6." + ro, "bf"), 1, VMK_FK_GT},
        {range("-1." + x, "-1." + x, "bf", "slt", "sgt"), 1, VMK_FK_LT},
        {range("-1." + x, "-1." + x, "bf", "sge", "slt"), 1, VMK_FK_GE},
        {range("-1." + x, "-1." + x, "bf", "sgt", "sle"), 1, VMK_FK_GT},
        {range("-1." + x, "-1." + x, "bf", "slt", "slt"), 1, VMK_FK_LT},
        {range("-1." + x, "-6." + ro, "bf"), 0, VMK_FK_GT},  // another field
        {range("-1." + x, "-1." + x, "bt"), 0, VMK_FK_GT},   // the second comparison where the first holds
        // A field against an argument slot, then against a constant.
        {range("-1." + x, "-1." + x, "bf", "sgt", "slt", arg), 1, VMK_FA_GT},
        {range("-1." + x, "-1." + x, "bf", "slt", "sgt", arg), 1, VMK_FA_LT},
        {range("-6." + ro, "-6." + ro, "bf", "slt", "sge", arg), 1, VMK_FA_LT},
        {range("-1." + x, "-6." + ro, "bf", "sgt", "slt", arg), 0, VMK_FA_GT},
        {range("-1." + x, "-1." + x, "bt", "sgt", "slt", arg), 0, VMK_FA_GT},
        // A local's range check is marked on its own kinds; another local,
        // a field or the second comparison where the first holds is not.
        {range("-7.100000", "-7.100000", "bf"), 1, VMK_LK_GT},
        {range("-7.100000", "-7.100000", "bf", "slt", "sgt"), 1, VMK_LK_LT},
        {range("-7.100000", "-7.100000", "bf", "sle", "sne"), 1, VMK_LK_LE},
        {range("-7.100000", "-7.100001", "bf"), 0, VMK_LK_GT},
        {range("-7.100000", "-1." + x, "bf"), 0, VMK_LK_GT},
        {range("-7.100000", "-7.100000", "bt"), 0, VMK_LK_GT},
    };
    for (const auto& c : cases) {
        const VMDecoded* d = Decode(c.listing);
        EXPECT_EQ(d->ops[0].kind, c.kind) << c.listing;
        EXPECT_EQ(d->ops[0].failComparesSame, c.marked) << c.listing;
        EXPECT_EQ(d->ops[7].failComparesSame, 0) << c.listing;
        const bool local = d->ops[7].kind >= VMK_LK_LT && d->ops[7].kind <= VMK_LK_GT;
        EXPECT_TRUE(local || (d->ops[7].kind >= VMK_FK_LT && d->ops[7].kind <= VMK_FK_GT)) << c.listing;
    }
    // tb_x no longer a field: neither comparison is a field's, nor marked;
    // the first compares by the routine for a variable of the general class
    // (with a constant, or with the argument slot).
    for (const std::string& bound : {std::string(), arg})
        for (const char* order : {"sgt", "slt"}) {
            const bool above = order[1] == 'g';
            const VMDecoded* d = Decode(range("-1." + x, "-1." + x, "bf", order, above ? "slt" : "sgt", bound));
            MakeBuiltins(false);
            EXPECT_EQ(VM_Decoded(buffer.get()), d);
            const int comparison = above ? VM_SGT - VM_SLT : 0;
            EXPECT_EQ(d->ops[0].kind, (bound.empty() ? VMK_VK_LT : VMK_VV_LT) + comparison) << bound;
            EXPECT_EQ(d->ops[0].step,
                      VM_CompareStep(VMV_GENERAL, bound.empty() ? kVMCompareConstant : VMV_ARGUMENT, comparison));
            MakeBuiltins(true);
            EXPECT_EQ(VM_Decoded(buffer.get()), d);
            EXPECT_EQ(d->ops[0].kind, (bound.empty() ? VMK_FK_LT : VMK_FA_LT) + comparison) << bound;
            EXPECT_EQ(d->ops[0].failComparesSame, 1);
        }
}

// A range check decided at once gives the plain comparisons' results on the
// floats at and around each wall plus and minus the real epsilon, for every
// epsilon, including one changed between runs of the same code and in the
// middle of a run (the bounds found again).
TEST_F(VMBindingsTest, RangeChecksFollowTheEpsilonAsThePlainPath) {
    const double savedEpsilon = g_ValueState.realEpsilon;
    // The walls: the usual ones, a fraction, a negative and a huge one, zero
    // on both sides, and infinities and NaN.
    const std::pair<const char*, const char*> walls[] = {
        {"0", "768"},  {"-0.5", "0.3"},           {"-1000000", "16777216"},
        {"-0.0", "0"}, {"-tb_inf()", "tb_inf()"}, {"0", "tb_nan()"},
    };
    const double epsilons[] = {0.00001, 0, 0.01, 0.5, 0.999999};
    // A field's range checks and a local's (written as the field's, then
    // renamed).
    const auto ofLocal = [](std::string source) {
        for (size_t at; (at = source.find("tb_x")) != std::string::npos;) source.replace(at, 4, "l");
        return "var l; " + source;
    };
    for (const auto& [low, high] : walls) {
        // For each epsilon (set in the run), each wall plus each offset,
        // stepped to the float around it; both orders of the range check.
        const std::string source =
            std::string("var t, i, j, k, m, e, d, f, w; e[0] = 0.00001; e[1] = 0; e[2] = 0.01; e[3] = 0.5; ") +
            "e[4] = 0.999999; d[0] = 0; d[1] = 1; d[2] = -1; d[3] = 1.0000001; d[4] = 0.9999999; d[5] = 2; d[6] = 0; "
            "d[7] = 0; f[0] = 0; f[1] = 0; f[2] = 0; f[3] = 0; f[4] = 0; f[5] = 0; f[6] = 2; f[7] = 0.0000001; "
            "w[0] = " +
            low + "; w[1] = " + high + "; t = \"\"; " +
            "for (k = 0; k < 5; k += 1) { tb_eps(e[k]); for (j = 0; j < 2; j += 1) for (i = 0; i < 16; i += 1) { "
            "m = i mod 8; tb_x = w[j] + (d[m] * e[k] + f[m]) * (1 - 2 * (i div 8)); "
            "if (tb_x > " +
            high + ") t += \"a\"; else if (tb_x < " + low +
            ") t += \"b\"; else t += \"c\"; "
            "if (tb_x < " +
            low + ") t += \"d\"; else if (tb_x > " + high +
            ") t += \"e\"; else t += \"f\"; } } "
            "tb_x = tb_nan(); if (tb_x > " +
            high + ") t += \"g\"; else if (tb_x < " + low +
            ") t += \"h\"; "
            "tb_x = -tb_inf(); if (tb_x > " +
            high + ") t += \"i\"; else if (tb_x < " + low +
            ") t += \"j\"; "
            "tb_x = tb_inf(); if (tb_x < " +
            low + ") t += \"k\"; else if (tb_x > " + high +
            ") t += \"l\"; "
            "return t";
        for (const double eps : epsilons)
            for (const std::string& code : {source, ofLocal(source)}) {
                // The same code under another epsilon set between runs.
                g_ValueState.realEpsilon = eps;
                const std::string fused = Outcome(code, true);
                EXPECT_EQ(fused, Outcome(code, false)) << low << " " << high << " " << eps << "\n" << code;
            }
    }
    g_ValueState.realEpsilon = savedEpsilon;
}

// A range check decided at once counts both of its branches, and the
// messages are pumped at every 4096th branch as in a plain run, whichever of
// the two it falls on.
TEST_F(VMBindingsTest, RangeChecksCountTheirBranchesAndPumpAsThePlainPath) {
    const uint32_t savedToPump = g_pVM->branchesToPump;
    // A field against the wall an argument gives, in a script: a loop of
    // global.k turns first moves the pump across the loop's branches.
    AddScript("walls",
              "var i, t; t = 0; tb_x = 400; for (i = 0; i < global.k; i += 1) {} "
              "for (i = 0; i < global.n; i += 1) { if (tb_x > argument0) t += 1; else if (tb_x < 0) t += 2; } "
              "return t");
    CompileScripts();
    for (int n = 4090; n < 4100; ++n) {
        // Both usual orders, and a pair of comparisons without a kind of its
        // own, of a field and of a local.
        for (const char* check :
             {"if (tb_x > 768) t += 1; else if (tb_x < 0) t += 2;",
              "if (tb_x < 0) t += 1; else if (tb_x > 768) t += 2;",
              "if (tb_x >= 768) t += 1; else if (tb_x <= 0) t += 2;", "if (l > 768) t += 1; else if (l < 0) t += 2;",
              "if (l != 400) t += 1; else if (l >= 768) t += 2;", "walls"}) {
            uint64_t counted[2];
            int pumped[2];
            for (bool fuse : {true, false}) {
                FuseSetting setting(fuse);
                // Start each run at the same place in the count.
                g_pVM->branchesToPump = kVMBranchesPerPump;
                host.pumps = 0;
                const uint64_t before = g_pVM->BranchCount();
                const std::string source =
                    std::strcmp(check, "walls") == 0
                        ? "global.n = 4096; global.k = " + std::to_string(n - 4090) + "; return walls(768)"
                        : "var i, t, l; t = 0; tb_x = 400; l = 400; for (i = 0; i < " + std::to_string(n) +
                              "; i += 1) { " + check + " } return t";
                EXPECT_EQ(Outcome(source, fuse).substr(0, 9), "real 0 | ") << n << check;
                counted[fuse] = g_pVM->BranchCount() - before;
                pumped[fuse] = host.pumps;
            }
            EXPECT_EQ(counted[1], counted[0]) << n << check;
            EXPECT_EQ(pumped[1], pumped[0]) << n << check;
            EXPECT_GE(pumped[1], 1) << n << check;
        }
    }
    g_pVM->branchesToPump = savedToPump;
}
