// The virtual machine's run form: which sequences it fuses, and that fused
// and plain runs give the same results, the same errors and the same error
// positions.
#include <algorithm>
#include <cmath>

#include "VM_TestSupport.h"
#include "foundation/MemoryManager.h"
#include "script/Builtin_Args.h"
#include "script/Builtin_Variables.h"
#include "script/Code_Error.h"
#include "script/VM_Decode.h"
#include "script/VM_Internal.h"
#include "script/VM_Machine.h"
#include "support/Restore.h"

namespace {

// tf_int(n): n as an int32 value; tf_same(v): v itself (a real, a text, an
// array).
void RegisterFastBuiltins() {
    if (vmtest::FunctionId("tf_int") >= 0) return;
    Code_Function_Add(
        "tf_int",
        [](SValue* r, CInstance*, CInstance*, int, SValue* args) { *r = SValue_Int32(Arg_GetInt32(args, 0)); }, 1);
    Code_Function_Add(
        "tf_same", [](SValue* r, CInstance*, CInstance*, int, SValue* args) { SValue_Copy(r, &args[0]); }, 1);
}

}  // namespace

class VMFastPathTest : public VMTest {
protected:
    void SetUp() override {
        VMTest::SetUp();
        RegisterFastBuiltins();
        // argument0 and argument1 read the argument slots, as in the world.
        Variable_BuiltIn_Clear();
        Variable_BuiltIn_Add("argument0", GetArgument<0>, nullptr);
        Variable_BuiltIn_Add("argument1", GetArgument<1>, nullptr);
        // A writable builtin variable, and one that holds a text.
        Variable_BuiltIn_Add("tf_speed", GetHeld<0>, SetHeld<0>);
        Variable_BuiltIn_Add("tf_text", GetHeld<1>, SetHeld<1>);
        // One whose routines refuse: reading fails, or writing does.
        Variable_BuiltIn_Add(
            "tf_noread", [](CInstance*, int, SValue*) { return false; }, SetHeld<0>);
        Variable_BuiltIn_Add("tf_nowrite", GetHeld<0>, [](CInstance*, int, const SValue*) { return false; });
        SValue_SetReal(&s_held[0], 1.5);
        SValue_SetString(&s_held[1], "t");
    }
    void TearDown() override {
        VMTest::TearDown();
        Variable_BuiltIn_Clear();
        for (SValue& v : s_held) SValue_Free(&v);
    }
    static inline SValue s_held[2] = {SValue_Real(0), SValue_Real(0)};
    template <int N>
    static bool GetHeld(CInstance*, int, SValue* result) {
        SValue_Release(result);
        SValue_Copy(result, &s_held[N]);
        return true;
    }
    template <int N>
    static bool SetHeld(CInstance*, int, const SValue* value) {
        SValue copy;
        SValue_Copy(&copy, value);
        SValue_Free(&s_held[N]);
        s_held[N] = copy;
        return true;
    }
    template <int N>
    static bool GetArgument(CInstance*, int, SValue* result) {
        SValue_Copy(result, &g_pVM->arguments[N]);
        return true;
    }
    // argument2 ... argument15 and argument_count, as the world has them.
    template <int... N>
    static void AddArguments(std::integer_sequence<int, N...>) {
        (Variable_BuiltIn_Add(("argument" + std::to_string(N + 2)).c_str(), GetArgument<N + 2>, nullptr), ...);
        Variable_BuiltIn_Add(
            "argument_count",
            [](CInstance*, int, SValue* r) {
                *r = SValue_Real(g_pVM->argumentCount);
                return true;
            },
            nullptr);
    }
    // Assembles a listing and decodes it.
    const VMDecoded* Decode(const std::string& listing) { return listing_.Decode(listing); }
    // A program's result and what it reported, with fusion on or off.
    std::string Outcome(const std::string& source, bool fuse) {
        FuseSetting setting(fuse);
        errors.Rearm();
        const size_t before = errors.Output().size();
        SValue v = RunSource(source);
        std::string out = vmtest::Describe(v) + " | " + errors.Output().substr(before);
        SValue_Free(&v);
        return out;
    }
    // Drops a code's run form and makes it again.
    static const VMDecoded* Redecode(VMBuffer* b) {
        VM_FreeDecoded(b->m_decoded);
        b->m_decoded = nullptr;
        return VM_Decoded(b);
    }
    vmtest::DecodedListing listing_;
    std::vector<uint32_t>& words = listing_.words;
    std::unique_ptr<VMBuffer>& buffer = listing_.buffer;
};

// A real made a whole number as conv.d.i makes it: truncated, and INT32_MIN
// for NaN and for anything outside int32's range (an id such a number
// gives names no instance).
TEST(VMTruncation, RealsTruncateAsConvTakesThem) {
    const double nan = std::nan(""), inf = INFINITY;
    const struct {
        double d;
        int32_t whole;
    } cases[] = {{0.0, 0},
                 {-0.5, 0},
                 {2.99, 2},
                 {-2.99, -2},
                 {100003.75, 100003},
                 {2147483647.9, INT32_MAX},
                 {2147483648.0, INT32_MIN},
                 {-2147483648.9, INT32_MIN},
                 {-2147483649.0, INT32_MIN},
                 {1e300, INT32_MIN},
                 {-1e300, INT32_MIN},
                 {inf, INT32_MIN},
                 {-inf, INT32_MIN},
                 {nan, INT32_MIN}};
    for (const auto& c : cases) EXPECT_EQ(VM_TruncI32(c.d), c.whole) << c.d;
}

TEST_F(VMFastPathTest, DecoderFusesTheCommonSequences) {
    struct Case {
        const char* listing;
        EVMOpKind kind;  // of the entry
        int next;        // the entry after it
        int entry = 0;
    };
    const Case cases[] = {
        {"push.v -7.100000\npush.e 2\nslt.i.v\nbf end\npush.e 1\npopz.i\nend:\nexit.i\n", VMK_LK_LT, 4},
        {"push.v -1.100000\npush.e 2\nslt.i.v\nbf end\npush.e 1\npopz.i\nend:\nexit.i\n", VMK_VK_LT, 4},
        {"push.v -7.100000\npush.v -7.100001\nseq.v.v\nbt end\nend:\nexit.i\n", VMK_VV_EQ, 4},
        {"push.v -7.100000\npush.d 2.5\nsge.d.v\nbt end\nend:\nexit.i\n", VMK_LK_GE, 4},
        {"push.v -6.100000\npush.d 2.5\nsge.d.v\nbt end\nend:\nexit.i\n", VMK_VK_GE, 4},
        {"push.v -7.0\npush.d 2.5\nsge.d.v\nbt end\nend:\nexit.i\n", VMK_VK_GE, 4},  // a builtin's id
        // The constant first: the variable's comparison the other way round
        // (2 > A is A < 2), equality as it is.
        {"push.e 2\npush.v -7.100000\nsgt.v.i\nbf end\nend:\nexit.i\n", VMK_LK_LT, 4},
        {"push.d 2.5\npush.v -6.100000\nsle.v.d\nbt end\nend:\nexit.i\n", VMK_VK_GE, 4},
        {"push.e 2\npush.v -1.0\nseq.v.i\nbf end\nend:\nexit.i\n", VMK_AK_EQ, 4},
        {"push.e 2\npush.v -7.100000\nsne.v.i\nbf end\nend:\nexit.i\n", VMK_LK_NE, 4},
        // Comparisons kept as booleans, the constant on either side, and two
        // booleans combined then branched on (a < 0 || a > 768); a value
        // dropped.
        {"push.e 2\npush.v -7.100000\nsgt.v.i\npopz.b\nexit.i\n", VMK_VK_CMP, 3},
        {"push.v -1.100000\npush.d 2.5\nsle.d.v\npopz.b\nexit.i\n", VMK_VK_CMP, 3},
        {"push.v -7.100000\npush.v -6.0\nsne.v.v\npopz.b\nexit.i\n", VMK_VV_CMP, 3},
        {"push.v -6.0\npush.e 0\nslt.i.v\npush.v -6.0\npush.e 768\nsgt.i.v\nor.b.b\nbf end\nend:\nexit.i\n",
         VMK_LOGIC_BRANCH, 8, 6},
        // Two comparisons kept and combined are decided together from the first.
        {"push.v -6.0\npush.e 0\nslt.i.v\npush.v -6.0\npush.e 768\nsgt.i.v\nor.b.b\nbf end\nend:\nexit.i\n",
         VMK_COMPOUND_BRANCH, 3},
        {"push.v -7.100000\npush.v -7.100001\nslt.v.v\npush.e 2\npush.v -7.100001\nsgt.v.i\nand.b.b\nbt end\nend:\n"
         "exit.i\n",
         VMK_COMPOUND_BRANCH, 3},
        {"push.d 1.5\npush.e 2\nslt.i.d\npush.d 1.5\npush.e 1\nsgt.i.d\nand.b.b\nbt end\nend:\nexit.i\n",
         VMK_LOGIC_BRANCH, 8, 6},
        // A variable's truth branched on (if (a)) or kept, and two truths, or
        // a truth and a comparison, combined and branched on (if (a || b)).
        {"push.v -7.100000\nconv.v.b\nbf end\npush.e 1\npopz.i\nend:\nexit.i\n", VMK_TRUTH_BRANCH, 3},
        {"push.v -1.100000\nconv.v.b\nbt end\nend:\nexit.i\n", VMK_TRUTH_BRANCH, 3},
        {"push.v -7.100000\nconv.v.b\npopz.b\nexit.i\n", VMK_TRUTH, 2},
        {"push.v -7.100000\nconv.v.b\npush.v -7.100001\nconv.v.b\nor.b.b\nbf end\nend:\nexit.i\n", VMK_COMPOUND_BRANCH,
         2},
        {"push.v -7.100000\nconv.v.b\npush.v -7.100001\nconv.v.b\nor.b.b\nbf end\nend:\nexit.i\n", VMK_TRUTH, 4, 2},
        {"push.v -6.0\npush.e 0\nslt.i.v\npush.v -7.100001\nconv.v.b\nand.b.b\nbt end\nend:\nexit.i\n",
         VMK_COMPOUND_BRANCH, 3},
        {"push.v -7.100001\nconv.v.b\npush.v -6.0\npush.e 0\nslt.i.v\nxor.b.b\nbt end\nend:\nexit.i\n",
         VMK_COMPOUND_BRANCH, 2},
        // ... but not a truth of another type, nor of an element.
        {"push.d 1.5\nconv.d.b\nbf end\nend:\nexit.i\n", VMK_PUSH8, 1},
        {"push.e -7\npush.e 0\npush.v stack.100000[]\nconv.v.b\nbf end\nend:\nexit.i\n", VMK_ELEM_PUSH, 3},
        // A repeat loop's counter moved on and branched on; not with a real.
        {"push.e 3\nL0:\npush.i 1\nsub.i.i\ndup.i 0\nconv.i.b\nbt L0\npopz.i\nexit.i\n", VMK_COUNT_BRANCH, 6, 1},
        {"push.e 3\nL0:\npush.e -2\nadd.i.i\ndup.i 0\nconv.i.b\nbt L0\npopz.i\nexit.i\n", VMK_COUNT_BRANCH, 6, 1},
        {"push.e 3\nL0:\npush.i 1\nsub.i.i\ndup.i 0\nconv.i.b\nbf L0\npopz.i\nexit.i\n", VMK_PUSH4, 2, 1},
        {"push.d 3\nL0:\npush.d 1\nsub.d.d\ndup.d 0\nconv.d.b\nbt L0\npopz.d\nexit.i\n", VMK_PUSH8, 2, 1},
        // The constant cases of a switch on a .v, two or more in a row, from the first.
        {"push.v -7.100000\ndup.v 0\npush.e 1\nseq.i.v\nbt L0\ndup.v 0\npush.d 2.5\nseq.d.v\nbt L0\nb L0\nL0:\n"
         "popz.v\nexit.i\n",
         VMK_SWITCH, 9, 1},
        {"push.v -7.100000\ndup.v 0\npush.e 1\nseq.i.v\nbt L0\ndup.v 0\npush.d 2.5\nseq.d.v\nbt L0\nb L0\nL0:\n"
         "popz.v\nexit.i\n",
         VMK_GENERIC, 6, 5},
        {"push.v -7.100000\ndup.v 0\npush.e 1\nseq.i.v\nbt L0\nb L0\nL0:\npopz.v\nexit.i\n", VMK_GENERIC, 2, 1},
        {"push.v -7.100000\ndup.v 0\npush.e 1\nsne.i.v\nbt L0\ndup.v 0\npush.e 2\nseq.i.v\nbt L0\nL0:\n"
         "popz.v\nexit.i\n",
         VMK_GENERIC, 2, 1},
        {"push.e 1\npopz.i\nexit.i\n", VMK_POPZ, 2, 1},
        {"push.s 0\nconv.s.v\npopz.v\nexit.i\n", VMK_POPZ, 3, 2},
        // Reals stored into a variable of any class: D = A op B, D = A.
        {"push.v -7.100000\npush.v -1.100001\nadd.v.v\npop.v.v -7.100002\nexit.i\n", VMK_VV_STORE, 4},
        {"push.v -1.100000\npush.v -1.100001\ndiv.v.v\npop.v.v -1.100000\nexit.i\n", VMK_VV_STORE, 4},
        {"push.v -7.100000\npop.v.v -1.100001\nexit.i\n", VMK_MOVE, 2},
        {"push.v -7.100000\npop.v.v -7.100000\n", VMK_MOVE, 2},  // the code's last statement
        // An argument slot (argument0 is builtin 0) against a constant.
        {"push.v -1.0\npush.e 2\nslt.i.v\nbf end\nend:\nexit.i\n", VMK_AK_LT, 4},
        {"push.v -6.1\npush.e 1\nsub.i.v\nret.v\n", VMK_AK_SUB, 3},
        {"push.v -7.0\npush.e 1\nsub.i.v\nret.v\n", VMK_VK_SUB, 3},  // a local of that id
        // Two argument slots added, an argument and a local: a sum of any classes.
        {"push.v -1.0\npush.v -6.1\nadd.v.v\nret.v\n", VMK_VV_ADD, 3},
        {"push.v -1.0\npush.v -7.100000\nadd.v.v\nret.v\n", VMK_VV_ADD, 3},
        {"push.v -1.0\npush.v -1.1\nsub.v.v\nret.v\n", VMK_VV_SUB, 3},
        {"push.v -7.100000\npush.v -7.100001\nsne.v.v\nbf end\nend:\nexit.i\n", VMK_VV_NE, 4},
        {"push.v -7.100000\npush.e 1\nadd.i.v\npop.v.v -7.100001\nexit.i\n", VMK_VK_STORE_ADD, 4},
        // A variable combined with the item below (a chain: a + b + c, 2.5 * a), the result pushed or stored.
        {"push.v -7.100000\npush.v -7.100001\nadd.v.v\npush.v -1.0\nsub.v.v\npopz.v\nexit.i\n", VMK_XV_ARITH, 5, 3},
        {"push.d 2.5\npush.v -7.100000\nmul.v.d\npop.v.v -6.100001\nexit.i\n", VMK_XV_ARITH, 4, 1},
        {"push.e 2\npush.v -7.100000\ndiv.v.i\nret.v\n", VMK_XV_ARITH, 3, 1},
        // Not inside a fused sequence, which runs the push alone only when its values are not reals.
        {"push.v -1.100000\npush.v -1.100001\nadd.v.v\npop.v.v -1.100002\nexit.i\n", VMK_PUSHVAR, 2, 1},
        // A variable updated with a constant: add and sub (as + -K) have a
        // kind of their own, other operators share one.
        {"push.v -7.100000\npush.e 1\nadd.i.v\npop.v.v -7.100000\nexit.i\n", VMK_LK_UPDATE_ADD, 4},
        {"push.v -1.100000\npush.d 2.5\nsub.d.v\npop.v.v -1.100000\nexit.i\n", VMK_SK_UPDATE_ADD, 4},  // of self
        {"push.v -1.100000\npush.d 2.5\nmul.d.v\npop.v.v -1.100000\nexit.i\n", VMK_VK_UPDATE, 4},
        // The remainder of a local by a constant, into itself or another.
        {"push.v -7.100000\npush.e 3\nmod.i.v\npop.v.v -7.100000\nexit.i\n", VMK_VK_UPDATE, 4},
        {"push.v -7.100000\npush.e -3\nmod.i.v\npop.v.v -7.100001\nexit.i\n", VMK_VK_ARITH_STORE, 4},
        {"push.v -7.100000\npush.d 2.5\nmod.d.v\npop.v.v -7.100001\nexit.i\n", VMK_VK_ARITH_STORE, 4},
        {"push.v -7.100000\npush.d 0.5\nmod.d.v\npop.v.v -7.100000\nexit.i\n", VMK_VK_UPDATE, 4},
        {"push.v -7.100000\npush.e 0\nmod.i.v\npop.v.v -7.100001\nexit.i\n", VMK_VK_ARITH_STORE, 4},
        {"push.v -7.100000\npush.d 9007199254740992\nmod.d.v\npop.v.v -7.100001\nexit.i\n", VMK_VK_ARITH_STORE, 4},
        {"push.v -7.100000\npush.e 3\nmod.i.v\npop.v.v -1.100001\nexit.i\n", VMK_VK_ARITH_STORE, 4},
        {"push.v -1.100000\npush.e 3\nmod.i.v\npop.v.v -7.100001\nexit.i\n", VMK_VK_ARITH_STORE, 4},
        {"push.v -7.100000\npush.e 3\nrem.i.v\npop.v.v -7.100001\nexit.i\n", VMK_VK_ARITH_STORE, 4},
        {"push.v -1.100000\npush.e 1\nadd.i.v\npop.v.v -6.100000\nexit.i\n", VMK_VK_STORE_ADD, 4},
        {"push.v -7.100000\npush.d 0.5\nmul.d.v\npopz.v\nexit.i\n", VMK_VK_MUL, 3},
        {"push.v -7.100000\npush.i 70000\nmod.i.v\npopz.v\nexit.i\n", VMK_VK_ARITH, 3},  // any operator
        {"push.v -7.100000\npush.v -1.100001\nsub.v.v\npopz.v\nexit.i\n", VMK_VV_SUB, 3},
        {"push.v -7.100000\npush.v -1.100001\ndiv.v.v\npopz.v\nexit.i\n", VMK_VV_ARITH, 3},
        {"push.d 1.5\npush.e 1\nadd.i.d\npop.v.d -7.100000\nexit.i\n", VMK_PUSH8, 1},
        // Not fused: a constant of another type, an index, a with-scope
        // from the stack, integer-only operands.
        {"push.v -7.100000\npush.l 2\nadd.l.v\npopz.v\nexit.i\n", VMK_PUSHLOCAL, 1},
        // A plain local alone is looked for in the local list alone; a local
        // reference with a builtin variable's id, and a self variable, take
        // the entries that try the argument slots and fields first.
        {"push.v -7.100000\npopz.v\nexit.i\n", VMK_PUSHLOCAL, 1},
        {"push.e 1\npop.v.i -7.100000\nexit.i\n", VMK_POPLOCAL, 2, 1},
        {"push.v -7.0\npopz.v\nexit.i\n", VMK_PUSHVAR, 1},
        {"push.e 1\npop.v.i -7.499\nexit.i\n", VMK_POPVAR, 2, 1},
        // A comparison's boolean stored (b = a < 1, b = a >= c, b = 1 > a) is
        // one entry; the store alone takes the store entries.
        {"push.v -7.100000\npush.e 1\nslt.i.v\npop.v.b -7.100001\nexit.i\n", VMK_CMP_STORE, 4},
        {"push.v -7.100000\npush.v -1.100002\nsge.v.v\npop.v.b -1.100001\nexit.i\n", VMK_CMP_STORE, 4},
        {"push.e 1\npush.v -7.100000\nsgt.v.i\npop.v.b -7.100001\nexit.i\n", VMK_CMP_STORE, 4},
        {"push.v -7.100000\npush.e 1\nslt.i.v\npop.v.b -7.100001\nexit.i\n", VMK_POPLOCAL, 4, 3},
        {"push.v -7.100000\npush.e 1\nslt.i.v\npop.v.b -1.100001\nexit.i\n", VMK_POPVAR, 4, 3},
        {"push.v -7.100000\nconv.v.b\npop.v.b -7.100001\nexit.i\n", VMK_TRUTH, 2},
        {"push.v -1.100000\npopz.v\nexit.i\n", VMK_PUSHVAR, 1},
        // An element of an array at a variable's or a constant's index, or
        // at a row and a column of either, read, written and updated with a
        // constant or a variable; not with an index of another form or a
        // scope of the word's own.
        {"push.e -7\npush.v -7.100001\nconv.v.i\npush.v stack.100000[]\npopz.v\nexit.i\n", VMK_ELEM_PUSH, 4},
        {"push.e 1\npush.e -1\npush.v -7.100001\nconv.v.i\npop.v.i stack.100000[]\nexit.i\n", VMK_ELEM_POP, 5, 1},
        {"push.d 1.5\npush.e -7\npush.v -7.100001\nconv.v.i\npop.v.d stack.100000[]\nexit.i\n", VMK_ELEM_POP, 5, 1},
        {"push.e -7\npush.e 3\npush.v stack.100000[]\npopz.v\nexit.i\n", VMK_ELEM_PUSH, 3},
        {"push.e -6\npush.i 70000\npush.v stack.100000[]\npopz.v\nexit.i\n", VMK_ELEM_PUSH, 3},
        {"push.e -6\npush.v -7.100001\nconv.v.i\npush.i 32000\nmul.i.i\npush.e 2\nadd.i.i\n"
         "push.v stack.100000[]\npopz.v\nexit.i\n",
         VMK_ELEM_PUSH, 8},
        {"push.e -7\npush.v -7.100001\nconv.v.i\ndup.i 1\npush.v stack.100000[]\npush.e 1\nadd.i.v\n"
         "pop.i.v stack.100000[]\nexit.i\n",
         VMK_ELEM_UPDATE, 8},
        {"push.e -6\npush.v -7.100001\nconv.v.i\npush.i 32000\nmul.i.i\npush.v -7.100002\nconv.v.i\nadd.i.i\n"
         "dup.i 1\npush.v stack.100000[]\npush.v -7.100003\nmul.v.v\npop.i.v stack.100000[]\nexit.i\n",
         VMK_ELEM_UPDATE, 13},
        {"push.e -7\npush.e 0\ndup.i 1\npush.v stack.100000[]\npush.d 0.5\nsub.d.v\npop.i.v stack.100000[]\n"
         "exit.i\n",
         VMK_ELEM_UPDATE, 7},
        // An element combined with the value below it and stored into a
        // plain variable (s += a[i], x = x * grid[i, j]), any operator of reals.
        {"push.v -7.100000\npush.e -7\npush.v -7.100001\nconv.v.i\npush.v stack.100002[]\nadd.v.v\n"
         "pop.v.v -7.100000\nexit.i\n",
         VMK_ELEM_ARITH_STORE, 7, 1},
        {"push.v -1.100000\npush.e -6\npush.e 0\npush.v stack.100002[]\ndiv.v.v\npop.v.v -1.100003\nexit.i\n",
         VMK_ELEM_ARITH_STORE, 6, 1},
        // ... but not one whose sum is left on the stack or stored into an element.
        {"push.v -7.100000\npush.e -7\npush.e 0\npush.v stack.100002[]\nadd.v.v\npopz.v\nexit.i\n", VMK_ELEM_PUSH, 4,
         1},
        // ... but not a text joined, nor a store into another array.
        {"push.e -7\npush.e 0\ndup.i 1\npush.v stack.100000[]\npush.s 0\nadd.s.v\npop.i.v stack.100000[]\n"
         "exit.i\n",
         VMK_PUSH4, 1},
        {"push.e -7\npush.e 0\ndup.i 1\npush.v stack.100000[]\npush.e 1\nadd.i.v\npop.i.v stack.100001[]\n"
         "exit.i\n",
         VMK_PUSH4, 1},
        {"push.e -7\npush.v -7.100001\nconv.v.i\npush.i 31999\nmul.i.i\npush.e 2\nadd.i.i\n"
         "push.v stack.100000[]\npopz.v\nexit.i\n",
         VMK_PUSH4, 1},
        {"push.e -7\npush.v -7.100001\nconv.v.i\npush.v -7.100000[]\npopz.v\nexit.i\n", VMK_PUSH4, 1},
        {"push.e 0\npush.v -7.100000[]\npush.e 1\nadd.i.v\npopz.v\nexit.i\n", VMK_PUSH4, 1},
        {"push.e -1\npush.v stack.100000\npush.e 1\nadd.i.v\npopz.v\nexit.i\n", VMK_PUSH4, 1},
        {"push.e 1\npush.e 2\nadd.i.i\npop.v.i -7.100000\nexit.i\n", VMK_PUSH4, 1},
        {"push.s 0\npopz.s\nexit.i\n", VMK_GENERIC, 1},
        // A variable of the instance whose id a variable holds (or the stack
        // top gives) read, stored, updated with a constant, a variable or a
        // variable of the same instance, and compared with a constant.
        {"push.v -7.100001\nconv.v.i\npush.v stack.100000\npopz.v\nexit.i\n", VMK_ID_PUSH, 3},
        {"push.v -1.100001\nconv.v.i\npush.v stack.2\npopz.v\nexit.i\n", VMK_ID_PUSH, 3},
        {"push.e 5\npush.v -7.100001\nconv.v.i\npop.v.i stack.100000\nexit.i\n", VMK_ID_POP, 4, 1},
        {"push.v -7.100001\nconv.v.i\ndup.i 0\npush.v stack.100000\npush.e 1\nadd.i.v\npop.i.v stack.100000\n"
         "exit.i\n",
         VMK_ID_HELD_UPDATE, 7},
        {"push.v -7.100001\nconv.v.i\ndup.i 0\npush.v stack.100000\npush.v -1.100003\nmul.v.v\n"
         "pop.i.v stack.100000\nexit.i\n",
         VMK_ID_HELD_UPDATE, 7},
        {"push.v -7.100001\nconv.v.i\ndup.i 0\npush.v stack.100000\npush.v -7.100001\nconv.v.i\n"
         "push.v stack.100002\nadd.v.v\npop.i.v stack.100000\nexit.i\n",
         VMK_ID_HELD_UPDATE, 9},
        {"push.e -1\npush.e 0\npush.v stack.100000[]\nconv.v.i\ndup.i 0\npush.v stack.100001\npush.e 1\nadd.i.v\n"
         "pop.i.v stack.100001\nexit.i\n",
         VMK_ID_UPDATE, 9, 3},
        {"push.v -7.100001\nconv.v.i\npush.v stack.100000\npush.e 768\nsgt.i.v\nbf end\nend:\nexit.i\n",
         VMK_ID_CMP_BRANCH, 6},
        {"push.v -7.100001\nconv.v.i\npush.v stack.100000\npush.d 0.5\nslt.d.v\npopz.b\nexit.i\n", VMK_ID_CMP, 5},
        // A with's loop end goes on at the body by its own entry; the popenv
        // that leaves the loop early is the general path's.
        {"push.e -2\npushenv L1\nL0:\npush.e 1\npop.v.i -1.100000\nL1:\npopenv L0\nexit.i\n", VMK_WITH_NEXT, 5, 4},
        {"push.e -2\npushenv L1\nL0:\nb L2\nL1:\npopenv L0\nb L3\nL2:\npopenv exit\nL3:\nexit.i\n", VMK_GENERIC, 6, 5},
        {"push.e -1\npush.e 0\npush.v stack.100000[]\nconv.v.i\npush.v stack.100001\npopz.v\nexit.i\n", VMK_ID_PUSH, 5,
         3},
        // An element of an array of the instance whose id a variable holds.
        {"push.v -7.100001\nconv.v.i\npush.e 0\npush.v stack.100000[]\npopz.v\nexit.i\n", VMK_ELEM_PUSH, 4},
        // An element stored into a plain variable, of any scope and index.
        {"push.e -7\npush.v -7.100001\nconv.v.i\npush.v stack.100000[]\npop.v.v -7.100002\nexit.i\n", VMK_ELEM_MOVE, 5},
        {"push.v -7.100001\nconv.v.i\npush.e 0\npush.v stack.100000[]\npop.v.v -1.100002\nexit.i\n", VMK_ELEM_MOVE, 5},
        {"push.v -1.100001\nconv.v.i\npush.v -7.100002\nconv.v.i\ndup.i 1\npush.v stack.100000[]\npush.e 1\n"
         "add.i.v\npop.i.v stack.100000[]\nexit.i\n",
         VMK_ELEM_UPDATE, 9},
        // An element combined with a variable pushed just before it and
        // stored: from that push.v on, or from the element's scope.
        {"push.v -7.100001\npush.e -7\npush.e 0\npush.v stack.100000[]\nadd.v.v\npop.v.v -7.100002\nexit.i\n",
         VMK_ELEM_ARITH_STORE, 6},
        {"push.v -7.100001\npush.e -7\npush.e 0\npush.v stack.100000[]\nadd.v.v\npop.v.v -7.100002\nexit.i\n",
         VMK_ELEM_ARITH_STORE, 6, 1},
        // ... but not a store into another variable, a value of another id's
        // instance, an index or a scope of the word's own.
        {"push.v -7.100001\nconv.v.i\ndup.i 0\npush.v stack.100000\npush.e 1\nadd.i.v\npop.i.v stack.100002\n"
         "exit.i\n",
         VMK_PUSHLOCAL, 1},
        {"push.v -7.100001\nconv.v.i\ndup.i 0\npush.v stack.100000\npush.v -7.100004\nconv.v.i\n"
         "push.v stack.100002\nadd.v.v\npop.i.v stack.100000\nexit.i\n",
         VMK_PUSHLOCAL, 1},
        {"push.v -7.100001\nconv.v.i\npush.v -1.100000\npopz.v\nexit.i\n", VMK_PUSHLOCAL, 1},
        // Texts: compared with a constant, appended to the same variable.
        {"push.v -7.100000\npush.s 0\nsne.s.v\nbf end\nend:\nexit.i\n", VMK_VS_CMP_BRANCH, 4},
        {"push.v -7.100000\npush.s 0\nadd.s.v\npop.v.v -7.100000\nexit.i\n", VMK_APPEND_S, 4},
        {"push.v -7.100000\npush.v -1.100001\nadd.v.v\npop.v.v -7.100000\nexit.i\n", VMK_APPEND_V, 4},
        {"push.v -7.100000\npush.v -7.100001\nadd.v.v\npop.v.v -7.100000\nexit.i\n", VMK_LL_ADD, 4},
        // A variable negated runs by the general path; a constant stored (of
        // the pop's type) is one step.
        {"push.v -1.100000\nneg.v\npop.v.v -1.100000\nexit.i\n", VMK_PUSHVAR, 1},
        {"push.e 768\npop.v.i -1.100000\nexit.i\n", VMK_CONST_STORE, 2},
        {"push.d 2.5\npop.v.d -7.100000\nexit.i\n", VMK_CONST_STORE, 2},
        // ... but not to another one: there the text and the constant are
        // joined, in either order.
        {"push.v -7.100000\npush.s 0\nadd.s.v\npop.v.v -7.100001\nexit.i\n", VMK_VS_JOIN, 3},
        {"push.s 0\npush.v -7.100000\nadd.v.s\npopz.v\nexit.i\n", VMK_SV_JOIN, 3},
        {"push.s 0\npush.v -7.100000\nseq.v.s\npopz.b\nexit.i\n", VMK_GENERIC, 1},
        {"push.v -7.100000\npush.v -7.100001\nadd.v.v\npop.v.v -7.100001\nexit.i\n", VMK_VV_STORE, 4},
        // Single instructions with entries of their own.
        {"push.d 1.5\npush.d 2.5\nsub.d.d\npopz.d\nexit.i\n", VMK_ARITH_SUB, 3, 2},
        {"push.d 1.5\npush.d 2.5\ndiv.d.d\npopz.d\nexit.i\n", VMK_ARITH, 3, 2},
        {"push.d 1.5\npush.e 2\nslt.i.d\npopz.b\nexit.i\n", VMK_CMP, 3, 2},
        {"push.e 1\npush.e 2\nadd.i.i\npopz.i\nexit.i\n", VMK_GENERIC, 3, 2},    // int32 rules
        {"push.e 7\npush.d 2.5\nrem.d.i\npopz.d\nexit.i\n", VMK_GENERIC, 3, 2},  // 32-bit rem
        {"call.i 100000 0\npopz.v\nexit.i\n", VMK_CALL, 1},
        // A builtin's result stored into a plain variable; not a script's.
        {"push.e 1\nconv.i.v\ncall.i 0 1\npop.v.v -7.100000\nexit.i\n", VMK_CALL_STORE, 4, 2},
        {"call.i 0 0\npop.v.v -1.100000\nexit.i\n", VMK_CALL_STORE, 2},
        {"call.i 100000 0\npop.v.v -7.100000\nexit.i\n", VMK_CALL, 1},
        {"push.e -7\npush.e 0\ncall.i 0 0\npop.i.v stack.100000[]\nexit.i\n", VMK_CALL_BUILTIN, 3, 2},
        // Any other call of a builtin has an entry of its own.
        {"call.i 0 0\npopz.v\nexit.i\n", VMK_CALL_BUILTIN, 1},
        {"push.e 1\nconv.i.v\ncall.i 499999 1\npopz.v\nexit.i\n", VMK_GENERIC, 3, 2},  // script_execute
        {"push.e 1\nconv.i.v\nret.v\n", VMK_RET, 3, 2},
        // A constant made a value (an argument, a returned constant).
        {"push.e 1\nconv.i.v\nret.v\n", VMK_PUSH_REAL, 2},
        {"push.d 2.5\nconv.d.v\npopz.v\nexit.i\n", VMK_PUSH_REAL, 2},
        {"push.i 70000\nconv.i.v\ncall.i 100000 1\npopz.v\nexit.i\n", VMK_PUSH_REAL, 2},
        {"push.e 1\nconv.i.d\npopz.d\nexit.i\n", VMK_PUSH4, 1},
        {"push.d 2.5\npop.v.d -1.100000\nexit.i\n", VMK_POPVAR, 2, 1},
        {"push.s 0\npop.v.s -1.100000\nexit.i\n", VMK_GENERIC, 2, 1},
        // A string left below the returned value: released by the general path.
        {"push.s 0\npush.e 1\nconv.i.v\nret.v\n", VMK_GENERIC, 4, 3},
        // A variable returned at once, but not over a string left below it.
        {"push.v -7.100000\nret.v\n", VMK_PUSHVAR_RET, 2},
        {"push.v -1.100000\nret.v\n", VMK_PUSHVAR_RET, 2},
        {"push.s 0\npush.v -7.100000\nret.v\n", VMK_PUSHLOCAL, 2, 1},
        // A sum of two values returned: the sum's entry, then the return's.
        {"push.d 1.5\nconv.d.v\npush.d 2.5\nconv.d.v\nadd.v.v\nret.v\n", VMK_ARITH_ADD, 5, 4},
        {"push.e 1\nconv.i.v\npush.d 2.5\nadd.d.v\nret.v\n", VMK_ARITH_ADD, 4, 3},
        {"push.d 1.5\nconv.d.v\npush.d 2.5\nconv.d.v\nsub.v.v\nret.v\n", VMK_ARITH_SUB, 5, 4},
    };
    VM_Strings_Clear();
    VM_Strings_Add("text");
    for (const Case& c : cases) {
        const VMDecoded* d = Decode(c.listing);
        ASSERT_GT(d->ops.size(), 1u);
        EXPECT_EQ(d->ops[c.entry].kind, c.kind) << c.listing;
        EXPECT_EQ(d->ops[c.entry].next, c.next) << c.listing;
        EXPECT_EQ(d->ops.back().kind, VMK_END);
        EXPECT_EQ(d->ops.back().at, buffer->m_size);
    }
    // An element combined into a variable takes the step made for the
    // classes of its array and its variable: not for an index of two parts
    // or an array of another instance.
    const std::pair<const char*, int> steps[] = {
        {"push.v -7.100000\npush.e -7\npush.v -7.100001\nconv.v.i\npush.v stack.100002[]\nadd.v.v\n"
         "pop.v.v -7.100000\nexit.i\n",
         VM_ElemArithStep(VMV_LOCAL, VMV_LOCAL, false)},
        {"push.v -7.100000\npush.e -1\npush.e 0\npush.v stack.100002[]\nmul.v.v\npop.v.v -7.100000\nexit.i\n",
         VM_ElemArithStep(VMV_SELF, VMV_LOCAL, false)},
        {"push.v -7.100000\npush.e -7\npush.e 0\npush.i 32000\nmul.i.i\npush.e 1\nadd.i.i\n"
         "push.v stack.100002[]\nadd.v.v\npop.v.v -7.100000\nexit.i\n",
         0},
        {"push.v -7.100000\npush.e -2\npush.e 0\npush.v stack.100002[]\nadd.v.v\npop.v.v -7.100000\nexit.i\n", 0},
    };
    EXPECT_NE(VM_ElemArithStep(VMV_LOCAL, VMV_LOCAL, false), 0);
    EXPECT_NE(VM_ElemArithStep(VMV_SELF, VMV_LOCAL, false), 0);
    for (const auto& [listing, step] : steps) {
        const VMDecoded* const decoded = Decode(listing);
        ASSERT_EQ(decoded->ops[1].kind, VMK_ELEM_ARITH_STORE) << listing;
        EXPECT_EQ(decoded->ops[1].step, step) << listing;
    }
    // event_inherited's call keeps an entry of its own, its result stored or not.
    const int32_t inherited = VM_SetInheritedFunction(0);
    EXPECT_EQ(Decode("call.i 0 0\npop.v.v -7.100000\nexit.i\n")->ops[0].kind, VMK_CALL);
    EXPECT_EQ(Decode("call.i 0 0\npopz.v\nexit.i\n")->ops[0].kind, VMK_CALL);
    VM_SetInheritedFunction(inherited);
    // Storing a stack result: only into a plain variable.
    const VMDecoded* d = Decode("push.d 1.5\npush.e 1\nadd.i.d\npop.v.d -7.100000\nexit.i\n");
    EXPECT_EQ(d->ops[2].kind, VMK_STORE_ADD);
    EXPECT_EQ(d->ops[2].next, 4);
    // An argument and a constant follow the classes: a builtin table without
    // argument0 gives the same entry the general kind back, in place.
    d = Decode("push.v -1.0\npush.e 1\nadd.i.v\npopz.v\nexit.i\n");
    EXPECT_EQ(d->ops[0].kind, VMK_AK_ADD);
    Variable_BuiltIn_Clear();
    Variable_BuiltIn_Add("tf_speed", GetHeld<0>, SetHeld<0>);
    EXPECT_EQ(VM_Decoded(buffer.get()), d);
    EXPECT_EQ(d->ops[0].kind, VMK_VK_ADD);
}

// A code that stores each local whole before it reads it, on every path
// from its start, and names locals no other way, is known as one: an event
// pass's runs of it then share their local list without emptying it.
TEST_F(VMFastPathTest, CodesThatStoreTheirLocalsFirstAreKnown) {
    const struct {
        const char* listing;
        bool storesFirst;
    } cases[] = {
        {"push.e 1\npop.v.i -7.100000\npush.v -7.100000\npopz.v\nexit.i\n", true},
        {"push.v -7.100000\npopz.v\nexit.i\n", false},
        {"push.e 1\npop.v.i -7.100000\npush.v -7.100001\npopz.v\nexit.i\n", false},  // another local
        // Stored on one path, on both, or only later round a loop.
        {"push.v -1.100001\npush.e 0\nsgt.i.v\nbf skip\npush.e 1\npop.v.i -7.100000\nskip:\n"
         "push.v -7.100000\npopz.v\nexit.i\n",
         false},
        {"push.v -1.100001\npush.e 0\nsgt.i.v\nbf other\npush.e 1\npop.v.i -7.100000\nb join\nother:\n"
         "push.e 2\npop.v.i -7.100000\njoin:\npush.v -7.100000\npopz.v\nexit.i\n",
         true},
        {"top:\npush.v -7.100000\npush.e 3\nslt.i.v\nbf out\npush.e 5\npop.v.i -7.100000\nb top\nout:\nexit.i\n",
         false},
        {"push.e 5\npop.v.i -7.100000\ntop:\npush.v -7.100000\npush.e 3\nslt.i.v\nbf out\npush.e 5\n"
         "pop.v.i -7.100000\nb top\nout:\nexit.i\n",
         true},
        // A read after the code left (exit) needs no store before it.
        {"push.e 1\npop.v.i -7.100000\nexit.i\npush.v -7.100001\npopz.v\nexit.i\n", true},
        // An element written, a scope from the stack, local then self.
        {"push.e 1\npush.e -7\npush.e 0\npop.v.i stack.100000[]\nexit.i\n", false},
        // ... and one of a local array stored whole before, the local's
        // scope pushed just before its index.
        {"push.e 1\npop.v.i -7.100000\npush.e -7\npush.v -7.100001\nconv.v.i\npush.v stack.100000[]\npopz.v\n"
         "exit.i\n",
         false},
        {"push.e 1\npop.v.i -7.100000\npush.e 0\npop.v.i -7.100001\npush.e -7\npush.v -7.100001\nconv.v.i\n"
         "push.v stack.100000[]\npopz.v\nexit.i\n",
         true},
        {"push.e 1\npop.v.i -8.100000\npush.v -8.100000\npopz.v\nexit.i\n", false},
    };
    for (const auto& c : cases) {
        const VMDecoded* d = Decode(c.listing);
        EXPECT_TRUE(d->usesLocals) << c.listing;
        EXPECT_EQ(d->storesLocalsFirst, c.storesFirst) << c.listing;
    }
}

TEST_F(VMFastPathTest, EveryInstructionKeepsItsEntryAndBranchesFindTheirTargets) {
    const VMDecoded* d = Decode(
        "top:\npush.v -7.100000\npush.i 100\nslt.i.v\nbf out\n"
        "push.v -7.100000\npush.d 2.5\nadd.d.v\npop.v.v -7.100000\nb top\nout:\nexit.i\n");
    // Offsets of the instructions: 0, 8, 16, 20, 24, 32, 44, 48, 56, 60.
    const int32_t offsets[] = {0, 8, 16, 20, 24, 32, 44, 48, 56, 60};
    ASSERT_EQ(d->ops.size(), 11u);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(d->ops[i].at, offsets[i]);
        EXPECT_EQ(d->IndexAt(offsets[i]), i);
    }
    EXPECT_EQ(d->ops[0].kind, VMK_LK_LT);
    EXPECT_EQ(d->ops[0].target, 9);  // out
    EXPECT_EQ(d->ops[3].kind, VMK_BF);
    EXPECT_EQ(d->ops[3].target, 9);
    EXPECT_EQ(d->ops[8].kind, VMK_B);
    EXPECT_EQ(d->ops[8].target, 0);  // top
    EXPECT_EQ(d->ops[4].kind, VMK_LK_UPDATE_ADD);
    EXPECT_EQ(d->ops[5].kind, VMK_PUSH8);  // still runnable on its own
    // Operand words and offsets past the end lead to the end entry.
    EXPECT_EQ(d->IndexAt(12), 10);
    EXPECT_EQ(d->IndexAt(64), 10);
    EXPECT_EQ(d->IndexAt(-4), 10);
    EXPECT_EQ(d->IndexAt(2), 10);

    FuseSetting off(false);
    const VMDecoded* plain = Redecode(buffer.get());
    EXPECT_EQ(plain->ops[0].kind, VMK_PUSHVAR);
    EXPECT_EQ(plain->ops[4].kind, VMK_PUSHVAR);

    // Code whose bytes moved (a buffer written further) is decoded again.
    std::vector<uint32_t> moved(words.begin(), words.end() - 1);  // without the exit
    buffer->m_pBuffer = reinterpret_cast<uint8_t*>(moved.data());
    buffer->m_size = static_cast<int32_t>(moved.size() * 4);
    const VMDecoded* again = VM_Decoded(buffer.get());
    EXPECT_EQ(again->ops.size(), 10u);
    EXPECT_EQ(again->ops.back().at, 60);
    EXPECT_EQ(again->IndexAt(60), 9);  // the end entry now
    buffer->m_pBuffer = reinterpret_cast<uint8_t*>(words.data());
    buffer->m_size = static_cast<int32_t>(words.size() * 4);
}

// The machine's remainder takes the integer remainder for whole numbers and
// must give fmod's number bit for bit: the sign of a zero, values at and past
// 2^53 (where not every whole number is exact), infinities and NaN.
TEST(VMRealMod, GivesFmodsNumber) {
    const double big = 9007199254740992.0;  // 2^53
    const double inf = INFINITY;
    const double cases[][2] = {
        {7, 3},       {-7, 3},         {7, -3},  {-7, -3},     {6, 3},
        {-6, 3},      {-6, -3},        {0, 5},   {-0.0, 5},    {3, 7},
        {-3, 7},      {9, 0.25},       {7.5, 2}, {-7.5, 2},    {7, 2.5},
        {big - 1, 7}, {-(big - 1), 7}, {big, 7}, {big + 2, 7}, {big - 1, big - 2},
        {1e300, 7},   {7, 1e300},      {7, big}, {inf, 3},     {3, inf},
        {-3, -inf},   {NAN, 3},        {3, NAN}, {1e-12, 3},   {4611686018427387904.0, 3},
    };
    for (const auto& c : cases) {
        const double want = std::fmod(c[0], c[1]), got = VM_RealMod(c[0], c[1]);
        if (std::isnan(want)) {
            EXPECT_TRUE(std::isnan(got)) << c[0] << " mod " << c[1];
        } else {
            EXPECT_EQ(got, want) << c[0] << " mod " << c[1];
            EXPECT_EQ(std::signbit(got), std::signbit(want)) << c[0] << " mod " << c[1];
        }
    }
}

TEST_F(VMFastPathTest, FusedAndPlainRunsAgree) {
    const char* programs[] = {
        // Reals in locals: every fused form.
        "var i, s; s = 0; i = 0; while (i < 300) { s = s + i * 0.5 - i / 3; i += 1; } return s",
        "var i, s; s = 0; for (i = 0; i < 100; i += 1) { if (i mod 3 == 0) s += i div 3; else if (i mod 5 == 1) s -= 1;"
        " else s += 1; } return s",
        "var a, b, c; a = 7.5; b = 2; c = 0; if (a > b) c += 1; if (a >= b) c += 10; if (a <= b) c += 100;"
        " if (a != b) c += 1000; if (a == b) c += 10000; return c + a * b + a - b + a mod b + a div b",
        "var a, n; a = -7.5; n = 0; if (a < -7) n += 1; if (a < 2) n += 2; return n * 100 + a mod 2 + a div 2",
        // The comparison epsilon.
        "var a; a = 1.000001; if (a == 1) return 1; return 0",
        "var a, b; a = 1.000001; b = 1; if (a != b) return 1; return 0",
        // int32 values from a builtin take the general path.
        "var a, b; a = tf_int(7); b = a / 2; return b",
        "var a, b; a = tf_int(7); b = a + 0.5; return b",
        "var a, b; a = tf_int(7); b = tf_int(2); return a div b + a mod b * 10 + a * b * 100",
        "var a; a = tf_int(-7); if (a < 2) return a * 2; return 0",
        "var a, b; a = tf_int(7); b = 0.5; if (a > b) return a - b; return 0",
        // Strings: joined, compared, replaced by reals.
        "var a, b, c; a = \"ab\"; b = \"cd\"; c = a + b; if (a < b) c += \"!\"; return c",
        "var s, i; s = \"text\"; i = 2; s = i + 1; return s",
        "var s, i; s = \"text\"; i = 2; s = i * 1.5 + 2; return s",
        "var a; a = 3 * \"ab\"; return a",
        // Texts appended in place keep copies apart: a variable copied
        // before, an array element, an argument, the text added to itself.
        "var a, b; a = \"x\"; b = a; a += \"y\"; a = a + b; return a + \"|\" + b",
        "var a, b; a = \"ab\"; b = a; b += \"c\"; b = b + a; return a + \"|\" + b",
        "var s, l, i; s = \"\"; for (i = 0; i < 40; i += 1) { l[i] = s; s += \"q\"; } return l[3] + \"|\" + l[39] + "
        "\"|\" + s",
        "var s; s = \"ab\"; s = s + s; s += s; return s",
        "x = \"self\"; x += \"!\"; x = x + x; return x",
        "var a, b; a = 2; b = 3; a = a + b; return a",
        "var a, b; a = \"t\"; b = 3; a = a + b; return a",
        "var a, b; a = 3; b = \"t\"; a = a + b; return a",
        // Texts joined with constants in either order, in chains, from a
        // variable never set, from a builtin variable, with a number.
        "var a, b, k; a = \"enemy\"; b = \"_hp\"; k = a + \"_\" + \"orc\" + b; return k + \"|\" + a + \"|\" + b",
        "var a, m; a = \"orc\"; m = \"hit \" + a; m = m + \"!\"; return m + \"|\" + a",
        "var a, m; m = \"x\" + a; return m",
        "var a, m; m = a + \"x\"; return m",
        "tf_text = \"t\"; var m; m = \"<\" + tf_text + \">\"; return m + tf_text",
        "var a, m; a = 5; m = \"x\" + a; return m",
        "var a, m; a = \"\"; m = a + \"\" + a; if (m == \"\") return \"empty\"; return m",
        // Texts compared in place, with each other and with constants.
        "var a, b, c; a = \"apple\"; b = \"apples\"; c = 0; if (a < b) c += 1; if (a == b) c += 2; if (a != b) c += 4;"
        " if (a >= \"apple\") c += 8; if (b > \"b\") c += 16; if (a == \"apple\") c += 32; if (a != \"\") c += 64; "
        "return c",
        "var a, b; a = \"\"; b = \"\"; if (a == b) return 1; return 0",
        "var a, b; a = 1; b = \"1\"; if (a == b) return 1; return 0",
        "var a; a = 1; if (a == \"1\") return 1; return 0",
        // rem by -1 and by a fraction, mod by small numbers.
        "var a, b; a = -9; b = -1; return a div b + a div -1 + a div 2.5",
        "var a; a = 9; return a mod 0.25 + a mod 2.5",
        // mod of whole numbers (the integer remainder) beside fractions,
        // negative sides, a zero remainder, and numbers past 2^53.
        "var i, s; s = 0; for (i = -40; i < 40; i += 1) { s = s * 3 + i mod 7 + i mod -5 + (i + 0.5) mod 3; } return s",
        "var a, b; a = 9007199254740993; b = 10; return a mod b + (a - 10) mod b * 100 + (a * a * a) mod 7 * 10000",
        "var a, b; a = -6; b = 3; return (a mod b) + 1",
        // Array elements at a variable's index: read and written, local and
        // self arrays, made by the first write and grown, fractional and
        // argument indices, texts replaced by reals and back, a copy made
        // on write, elements that are arrays, a global array (the general
        // path), and an index in the second row of the block.
        "var a, i, s; s = 0; for (i = 0; i < 50; i += 1) a[i] = i * 2; for (i = 0; i < 50; i += 1) s += a[i]; "
        "return s",
        "var i, s; s = 0; for (i = 0; i < 20; i += 1) q[i] = i + 0.5; for (i = 19; i >= 0; i -= 1) s = s * 2 + q[i]; "
        "return s",
        "var a, i, j; i = 2.75; a[i] = 5; j = 1.5; a[j] += 3; return a[2] * 10 + a[1] + a[i]",
        "var a, i; i = 3; a[i] = \"t\"; a[i] = a[i] + \"u\"; i = 2; a[i] = \"v\"; return a[2] + a[3]",
        "var a, i; i = 3; a[i] = \"t\"; a[i] = 4; a[i] += 1; return a[i]",
        "var a, b, i; i = 1; a[0] = 1; a[1] = 2; b = a; b[i] = 9; return a[i] * 10 + b[i]",
        "var a, b, i; i = 0; b[0] = 7; a[i] = b; b = a[i]; return b[0]",
        "var i; i = 4; global.ga[i] = 3; return global.ga[i]",
        "var a, i; a[0] = 1; i = \"x\"; return a[i]",
        "var a, i; i = 32005; a[i] = 6; i = 31999; a[i] = 2; return a[32005] + a[i]",
        // Self variables and globals beside locals.
        "x = 3; x += 1; x *= 2; y = x - 1; return x * 10 + y",
        "global.g = 4; var t; t = global.g * 2; global.g = t + 1; return global.g",
        // Globals updated and read where their entries last found them, the
        // global list grown between two runs of the same entries.
        "global.g = 1; global.g += 2; global.g *= 3; var t; t = 0; repeat (3) { global.g += 1; t += global.g; }"
        " return t * 100 + global.g",
        "var k; k = 0; global.g = 0; repeat (2) { global.g += 1; k += global.g; if (global.g < 2) { global.a1 = 1;"
        " global.a2 = 2; global.a3 = 3; global.a4 = 4; global.a5 = 5; global.a6 = 6; global.a7 = 7; global.a8 = 8;"
        " global.a9 = 9; } } return k * 100 + global.g + global.a9",
        "global.gs = \"a\"; global.gs += \"b\"; var t; t = \"\"; t += global.gs; global.gs += 1; return t",
        "global.ga[0] = 1; global.ga += 1; return 1",
        "var t; t = 1; t += global.missing; return t",
        "global.missing2 += 1; return 1",
        "x = 1; var l; l = 5; with (self) { l += x; } return l",
        // A variable never set reads 0.
        "var a, b; b = a + 1; return b",
        // Builtin variables updated in place (x += 1), a text one, a read-only one.
        "tf_speed = 1.5; tf_speed += 2; tf_speed *= 3; tf_speed -= 0.5; tf_speed /= 2; return tf_speed",
        "tf_speed = tf_int(4); tf_speed += 1; return tf_speed",
        "tf_speed /= 0; return tf_speed",
        "tf_text = \"t\"; tf_text += 1; return tf_text",
        "tf_text = 7; tf_text -= 2; return tf_text",
        "argument0 += 1; return 5",
        "after = 0; tf_noread += 1; after = 1; return 5",
        "after = 0; tf_nowrite += 1; after = 1; return 5",
        "after = 0; tf_nowrite *= 2; after = 1; return 5",
        // The same variable through another instance is no update of self.
        "tf_speed = 2; with (other) tf_speed += 1; return tf_speed",
        // Arrays elements beside plain locals.
        "var a, i, s; for (i = 0; i < 5; i += 1) a[i] = i * 2; s = 0; for (i = 0; i < 5; i += 1) s += a[i]; return s",
        // Plain locals pushed and popped one by one: a copy of a text, of an
        // array (which the local push leaves to the general path), a value
        // popped over a text and over an array, a local never set, a local
        // beside a self variable of the same name.
        "var a, b; a = \"ab\"; b = a; a = 1; return tf_int(b == \"ab\") + a",
        "var a, b; a[2] = 5; b = a; b[0] = 1; return a[0] * 100 + b[0] * 10 + b[2]",
        "var a, b; a = \"text\"; b = 4; a = b; b = a; return a + b",
        "var a, b; a[1] = 2; b = 3; a = b; return a",
        "var a, b; b = a; return b",
        "x = 7; var y; y = x; x = y * 2; return x + y",
        "var a, b, c; a = 1; b = 2; c = a; a = b; b = c; return a * 10 + b",
        // Comparisons kept as booleans and combined: reals of every class,
        // the constant first, texts, a variable never set, an int32.
        "var a, n; a = -3; n = 0; if (a < 0 || a > 768) n += 1; if (0 > a && a != -3) n += 10; "
        "if (a <= -3 xor a >= 5) n += 100; return n",
        "x = 800; var n; n = 0; if (x < 0 || x > 768) n += 1; if (x < 0 && x > 768) n += 10; return n",
        "var a, b; a = 2; b = 3; if (a < b || b < a) return 1; return 0",
        "var a, b; a = \"a\"; b = \"b\"; if (a < b || a == b) return 1; return 0",
        "var a, b; a = \"a\"; b = 1; if (a < 0 || b > 0) return 1; return 0",
        "var a, n; n = 0; if (a < 0 || n > 0) return 1; return 2",
        "var a; a = tf_int(5); if (a < 0 || a > 4) return 1; return 0",
        "argument0 = 2; var a; a = 1; if (argument0 > a || a > 3) return 1; return 0",
        // Reals stored: into locals, self variables, fields, arguments; over
        // a text and an array; texts, arrays and int32s moved; a missing
        // self variable; a divisor of zero.
        "var a, b, c; a = 2; b = 3; c = a * b; a = c - b; b = a / c; return a * 100 + b * 10 + c",
        "x = 4; y = 2; var d; d = x + y; x = d; d = y; return d * 10 + x",
        "var a, b; a = 1; b = 2; tf_speed = a + b; argument1 = a; return tf_speed * 10 + argument1",
        "var a, b, c; a = \"t\"; b = 1; c = 2; a = b + c; return a",
        "var a, b, c; a[0] = 5; b = 1; c = 2; a = b + c; return a",
        "var a, b, c; a = \"t\"; b = \"u\"; c = a + b; b = c; return b + a",
        "var a, b; a[1] = 3; b = a; return b[1]",
        "var a, b; a = tf_int(6); b = a; return b + tf_int(1) * 0",
        "var a; a = missing_self + 1; return a",
        "var a, b, c; a = 1; b = 0; c = a / b; return c",
        // A builtin's result stored into every class: a local (absent, over
        // a text, over an array), fields, self variables (missing, then
        // there), a global, a builtin variable (and one that refuses), an
        // argument slot; texts, arrays and int32s as results; in a repeat
        // loop, whose counter leaves the arguments misaligned.
        "var a; a = tf_same(2.5); return a",
        "var a; a = \"t\"; a = tf_same(2.5); return a",
        "var a; a[0] = 1; a = tf_same(2.5); return a",
        "x = tf_same(4.5); y = tf_same(x + 1); return x * 10 + y",
        "hits = tf_same(3); hits = tf_same(hits + 1); return hits",
        "global.g = tf_same(2); global.g = tf_same(global.g * 3); return global.g",
        "tf_speed = tf_same(7); return tf_speed",
        "tf_nowrite = tf_same(7); return tf_nowrite",
        "argument1 = tf_same(3); return argument1 + 1",
        "var a; a = tf_same(\"text\"); a = tf_same(a + \"!\"); return a",
        "var a, b; b[1] = 2; a = tf_same(b); return a[1]",
        "var a; a = tf_int(7); return a / 2",
        "x = tf_int(7); return x / 2",
        "var a, s; s = 0; repeat (3) { a = tf_same(s + 1); s += a; x = tf_same(s); } return s * 100 + x",
        // Chained arithmetic (a variable combined with the item below, the
        // result pushed or stored): variables of every class on either
        // side, items of every stack type below, every operator; texts,
        // arrays and int32s on either side, a variable never set, a
        // missing self variable, a divisor of zero, a store over a text and
        // over an array, into a builtin variable that refuses.
        "var a, b, c, d; a = 1.5; b = 2; c = 4; d = a + b + c; return d * 10 + (a - b - c) + a * b * c",
        "x = 2; y = 3; var a, d; a = 4; d = a * x + y; x = a + y - x; return d * 100 + x",
        "global.g = 2; var a; a = 3; global.h = a + a * global.g; return global.h + 1 + global.g",
        "argument0 = 2; argument1 = 5; var a; a = 1; argument1 = a + argument0 * argument1; return argument1 * 3 + "
        "argument0",
        "tf_speed = 2; var a; a = 1; x = a + a + tf_speed; tf_speed = x - a - tf_speed; return tf_speed * 10 + x",
        "hits = 3; var a; a = 2; hits = a * 2 + hits; return 0.5 * hits + 2 * a - 1 * hits",
        "var a, i; a = 7; i = 3; return a * 2 div i + a * 3 mod i + (a + 1) / i + tf_int(5) * a + a * tf_int(2)",
        "other.z = 4; var a, b; a = 2; b = a + a * other.z; other.z = b - 1 - other.z; return other.z * 100 + b",
        "var a, b, c; a = \"ab\"; b = \"cd\"; c = a + b + a; return c",
        "var a, b, c; a = 1; b = \"t\"; c = a + 1 + b; return c",
        "var a, b, c; a = \"t\"; b = 1; c = a + \"u\" + b; return c",
        "var a, b, c; b[0] = 1; a = 2; c = a + 1 + b; return c",
        "var a, b, c; a = 1; c = a + 1 + b; return c",
        "var a, b, c; a = tf_int(3); b = tf_int(4); c = a * 2 + b; return c",
        "var a, c; a = 1; c = a * 2 + missing_self; return c",
        "var a, b, c; a = 1; b = 0; c = a * 2 / b; return c",
        "var a, b, c; a = 1; b = 2; c = \"t\"; c = a + b + b; return c",
        "var a, b, c; a = 1; b = 2; c[0] = 1; c = a + b + b; return c",
        "var a; a = 1; tf_nowrite = a + a + a; return tf_nowrite",
        "var a, s; s = 0; for (a = 0; a < 10; a += 1) s = s * 0.5 + a + a * a; return s",
    };
    for (const char* p : programs) {
        const std::string fused = Outcome(p, true);
        const std::string plain = Outcome(p, false);
        EXPECT_EQ(fused, plain) << p;
        EXPECT_EQ(fused.find("real -999999"), std::string::npos) << p;
    }
}

// The element entries against the general path: each program's result,
// and that the fused run gives the plain run's result and errors. Elements
// of local, self and 2D arrays updated in place with constants and
// variables, at indexes of variables, constants and fields of both; arrays
// grown by a store past their end; a block shared by two variables written
// through each; the values and indexes the entries leave to the general
// path, and its errors (a negative index, an element never written).
TEST_F(VMFastPathTest, ElementEntriesAgreeWithThePlainPath) {
    struct Case {
        const char* program;
        const char* result;        // the start of the outcome
        const char* message = "";  // a part of it
    };
    const Case cases[] = {
        {"var a, i; for (i = 0; i < 5; i += 1) a[i] = i; i = 2; a[i] += 10; a[i] -= 0.5; a[i] *= 2; a[i] /= 4; "
         "return a[2] * 100 + a[1]",
         "real 576 |"},
        {"var k, v; q[3] = 1; k = 3; v = 2.5; q[k] += 2; q[k] += v; q[3] -= k; return q[3]", "real 2.5 |"},
        {"var i, j; g[1, 2] = 5; i = 1; j = 2; g[i, j] += 3; g[i, 2] *= 2; g[1, j] -= 1; return g[1, 2] + g[i, j]",
         "real 30 |"},
        {"var a, i, j, s; for (i = 0; i < 3; i += 1) for (j = 0; j < 4; j += 1) a[i, j] = i * 10 + j; s = 0; "
         "for (i = 0; i < 3; i += 1) for (j = 0; j < 4; j += 1) { a[i, j] += 0.5; s += a[i, j] + a[2, j] + a[i, 3]; } "
         "return s",
         "real 561.5 |"},
        // An element combined with a value and stored into a variable of
        // any class (s += a[i], a field, a self variable, a global), every
        // operator; a missing variable, a text, an
        // array or an int32 on either side, a store over a text or an array
        // and a divisor of zero take the general path.
        {"var a, i, s; for (i = 0; i < 4; i += 1) a[i] = i + 0.5; s = 1; for (i = 0; i < 4; i += 1) { s += a[i]; "
         "s *= a[3]; s -= a[i]; s /= a[1]; } return s",
         "real 69.395"},
        {"var i, j; g[1, 2] = 4; i = 1; j = 2; x = 1; x += g[i, j]; sv = 3; sv -= g[1, j]; global.gv = 5; "
         "global.gv *= g[i, 2]; tf_speed = 1; tf_speed += g[1, 2]; return x * 10000 + sv * 1000 + global.gv + "
         "tf_speed * 10",
         "real 49070 |"},
        {"var a, i, s; a[0] = 2; i = 0; s = 7; s = s mod a[i]; return s", "real 1 |"},
        {"var a, i, s; a[0] = 2; i = 0; s = 7; s += a[0] div 1; return s", "real 9 |"},
        {"var a, i, s; a[0] = 2; i = 0; s = 7; s = s div a[i]; return s", "real 3 |"},
        {"var a, s; a[0] = 2; s = 1; s += a[0]; s = s - a[0]; return s", "real 1 |"},
        {"var a, s; a[0] = \"t\"; s = \"s\"; s += a[0]; return s", "string 'st' |"},
        {"var a, s; a[0] = 1; s = \"s\"; s += a[0]; return s", ""},
        {"var a, b, s; b[0] = 1; a[0] = b; s = 1; s += a[0]; return s", ""},
        {"var a, s; a[0] = tf_int(3); s = 1; s += a[0]; return s", "real 4 |"},
        {"var a, s; a[0] = 3; s = tf_int(1); s += a[0]; return s", "real 4 |"},
        {"var a, s; a[0] = 3; s[0] = 1; s = s[0] + a[0]; return s", "real 4 |"},
        {"var a, s; a[0] = 0; s = 1; s /= a[0]; return s", ""},
        {"var a, i, r; a[0] = 3; i = 0; fresh_v += a[i]; r = fresh_v; fresh_v = 0; return r", "real 3 |"},
        // The value a variable other than the one stored into, the index
        // itself, or a local never set.
        {"var a, i, s, t; a[0] = 2; i = 0; s = 3; t = s * a[i]; sv = t - a[0]; return t * 10 + sv", "real 64 |"},
        {"var a, i; a[0] = 2; a[1] = 5; i = 0; i += a[i]; i += a[i - 1]; return i", "real 7 |"},
        {"var a, s, t; a[0] = 1; t = s + a[0]; return t", "real 1 |"},
        {"var a, i; a[0] = 3; i = 5; s = 1; s += a[i]; return s", "real 0 | ERROR", "out of range"},
        // ... and for an array of self or a local at a constant or a local's
        // index into a local or a variable of self (the entry's own step):
        // a self array, a self index, an index past the first row or
        // fractional, an array never made, a variable that holds the array
        // itself or a text, a block two variables share.
        {"var s, i; q[0] = 1; q[1] = 2.5; s = 10; for (i = 0; i < 2; i += 1) { s += q[i]; s -= q[0]; s *= q[1]; } "
         "sv = 1; sv += q[1]; return s + sv * 1000",
         "real 3566.25 |"},
        {"var s; k = 1; q[0] = 1; q[1] = 4; s = 1; s += q[k]; k = 0; s *= q[k]; return s", "real 5 |"},
        {"var a, i, s; i = 32001; a[i] = 4; a[0] = 1; s = 1; s += a[i]; s += a[32001]; return s", "real 9 |"},
        {"var a, i, s; a[0] = 1; a[1] = 4; i = 1.75; s = 1; s += a[i]; i = -0.5; s += a[i]; return s", "real 6 |"},
        {"var a, s; s = 1; s += a[0]; return s", ""},
        {"var s; s = 1; s += never_made[0]; return s", ""},
        {"var a, i; a[0] = 1; i = 0; a += a[i]; return a", ""},
        {"var a, i, s; a[0] = 1; i = 0; s = \"t\"; s += a[i]; return s", ""},
        {"var a, i; a[0] = 1; i = 0; sv = \"t\"; sv += a[i]; return sv", ""},
        {"var a, b, i, s; a[0] = 1; a[1] = 2; b = a; i = 1; s = 0; s += b[i]; a[i] = 5; s += b[i] * 10; s += a[i]; "
         "return s",
         "real 57 |"},
        {"var a, i, s; a[0] = 1; i = 4; s = 0; s += a[i]; return s", "real 0 | ERROR", "out of range"},
        // An element stored into a plain variable (b = ids[i]): a real into
        // a local, a variable of self, a field and a global; a text shared
        // into a local and a variable of self, over a real, a text and a
        // local never set; over an array; an array, an int32, an element
        // past the end, of two parts, of a self array at a self index, of
        // no array, into an argument slot.
        {"var a, i, b, t; for (i = 0; i < 3; i += 1) a[i] = i + 0.5; t = 0; for (i = 0; i < 3; i += 1) { b = a[i]; "
         "t += b; sv = a[i]; t += sv * 10; x = a[i]; t += x * 100; global.gv = a[2]; t += global.gv * 1000; } "
         "return t",
         "real 7999.5 |"},
        {"var a, i, s; a[0] = \"p\"; a[1] = \"q\"; s = 1; i = 0; s = a[i]; i = 1; s = a[i]; sv = 2; sv = a[i]; "
         "sv = a[0]; return s + sv",
         "string 'qp' |"},
        {"var a, s; a[0] = \"t\"; s = a[0]; a[0] = \"u\"; return s + a[0]", "string 'tu' |"},
        {"var a, i, s; a[0] = 1; i = 0; s[0] = 2; s = a[i]; return s", ""},
        {"var a, i; a[0] = \"t\"; i = 0; sv[0] = 2; sv = a[i]; return sv", ""},
        {"var a, b, i, s; b[0] = 1; a[0] = b; i = 0; s = a[i]; return s[0]", ""},
        {"var a, i, s; a[0] = tf_int(3); i = 0; s = a[i]; return s + 1", ""},
        {"var a, i, s; a[0] = 1; i = 4; s = a[i]; return s", "real 0 | ERROR", "out of range"},
        {"var g, i, j, s; g[1, 2] = 4.5; i = 1; j = 2; s = g[i, j]; return s", "real 4.5 |"},
        {"var s; k = 1; q[0] = 1; q[1] = 4; s = q[k]; k = 0; sv = q[k]; return s * 10 + sv", "real 41 |"},
        {"var s; s = never_made[0]; return s", ""},
        {"var a; a[0] = 2; argument0 = a[0]; return argument0", ""},
        {"var a; a[0] = 2; tf_speed = a[0]; return tf_speed", ""},
        // A store past the end grows the row, and a 2D store the rows.
        {"var a, i; a[0] = 1; i = 5; a[i] = 2; return a[4] * 100 + a[i] * 10 + a[0]", "real 21 |"},
        {"var a, i, j; a[0, 0] = 1; i = 3; j = 2; a[i, j] = 4; a[i, j] += 1; return a[i, j] + a[3, 0] + a[3, 1] * 10",
         "real 5 |"},
        {"var a, i, j; i = 0; j = 32005; a[i, j] = 3; return a[1, 5]", "real 3 |"},
        // A block two variables share: the one written through copies it,
        // whichever it is, or writes in place if it owns it.
        {"var a, b, i; i = 1; a[0] = 1; a[1] = 2; b = a; b[i] += 5; return a[i] * 100 + b[i]", "real 207 |"},
        {"var a, b, i; i = 1; a[0] = 1; a[1] = 2; b = a; a[i] += 5; return a[i] * 100 + b[i]", ""},
        {"var a, b, i; i = 1; a[0] = 1; a[1] = 2; b = a; a[i] = 5; b[i] = 6; return a[i] * 100 + b[i]", ""},
        {"var i; i = 1; r[0] = 1; r[1] = 2; s = r; s[i] *= 3; return r[i] * 100 + s[i]", "real 206 |"},
        // Values and indexes the entries leave to the general path.
        {"var a, i; i = 0; a[i] = \"t\"; a[i] += \"u\"; return a[i]", "string 'tu' |"},
        {"var a, i, v; i = 0; a[i] = 1; v = \"u\"; a[i] += v; return a[i]", ""},
        {"var a, b, i; i = 0; b[0] = 2; a[i] = b; a[i] += 1; return 0", ""},
        {"var a, i; a[0] = 1; i = tf_int(0); a[i] += 1; return a[i]", "real 2 |"},
        {"var a, i; a[0] = 1; a[1] = 4; i = 1.75; a[i] += 1; return a[i]", "real 5 |"},
        {"var a, i; a[0] = 1; i = \"0\"; a[i] += 1; return a[0]", ""},
        {"var a, i; a[0] = 1; i = 2; a[i] /= 0; return a[0]", ""},
        {"var a, i; a[0] = 1; i = 0; a[i] /= 0; return a[0]", ""},
        // An index out of range: negative, or an element never written (the
        // variable's id depends on the names other tests made before).
        {"var a, i; a[0] = 1; i = -1; a[i] += 1; return 0", "real 0 | ERROR",
         "Push :: Execution Error - Variable Index [0,-1] out of range [1,1] - -7.a("},
        {"var a, i; a[0] = 1; i = -1; return a[i]", "real 0 | ERROR",
         "Push :: Execution Error - Variable Index [0,-1] out of range [1,1] - -7.a("},
        {"var a, i; a[0] = 1; i = -1; a[i] = 2; return 0", "real 0 | ERROR", "out of range"},
        {"var a, i, j; a[0, 0] = 1; i = -1; j = 0; a[i, j] += 1; return 0", "real 0 | ERROR", "out of range"},
        {"var a, i; a[0] = 1; i = 3; a[i] += 1; return 0", "real 0 | ERROR",
         "Push :: Execution Error - Variable Index [0,3] out of range [1,1] - -7.a("},
        {"var i; i = 2; t[0] = 1; t[i] -= 1; return 0", "real 0 | ERROR", "Variable Index [0,2] out of range"},
    };
    for (const Case& c : cases) {
        const std::string fused = Outcome(c.program, true);
        EXPECT_EQ(fused, Outcome(c.program, false)) << c.program;
        EXPECT_EQ(fused.rfind(c.result, 0), 0u) << c.program << ": " << fused;
        EXPECT_NE(fused.find(c.message), std::string::npos) << c.program << ": " << fused;
    }
}

// Two variables compared where either holds no real: two texts are
// compared by the comparison's own step (locals and self variables; equal
// texts, orders both ways, the empty text; kept as a boolean and combined
// with another comparison), anything else by the general path.
TEST_F(VMFastPathTest, TextComparisonsOfVariablesAgreeWithThePlainPath) {
    struct Case {
        const char* program;
        const char* result;
    };
    const Case cases[] = {
        {"var p, r, n; p = \"apple pie\"; r = \"apple\" + \" pie\"; n = 0; if (p == r) n += 1; if (p != r) n += 10; "
         "if (p < r) n += 100; if (p <= r) n += 1000; if (p >= r) n += 10000; if (p > r) n += 100000; return n",
         "real 11001 |"},
        {"var p, q, n; p = \"apple pie\"; q = \"apple tart\"; n = 0; if (p == q) n += 1; if (p != q) n += 10; "
         "if (p < q) n += 100; if (p <= q) n += 1000; if (p >= q) n += 10000; if (p > q) n += 100000; "
         "if (q > p) n += 1000000; return n",
         "real 1001110 |"},
        {"var n; sa = \"b\"; sb = \"\"; n = 0; if (sa > sb) n += 1; if (sb < sa) n += 10; if (sb == sb) n += 100; "
         "return n",
         "real 111 |"},
        {"var p, r, b; p = \"x\"; r = \"x\"; b = p == r; return b", "real 1 |"},
        {"var p, r, k; p = \"x\"; r = \"y\"; k = 0; if (p < r || k > 0) return 1; return 0", "real 1 |"},
        {"var p, r; p = \"x\"; r = 2; if (p == r) return 1; return 0", ""},
        {"var p, r; p = 2; r = \"2\"; if (p < r) return 1; return 0", ""},
        {"var p, r; p[0] = 1; r = \"x\"; if (p == r) return 1; return 0", ""},
    };
    for (const Case& c : cases) {
        const std::string fused = Outcome(c.program, true);
        EXPECT_EQ(fused, Outcome(c.program, false)) << c.program;
        EXPECT_EQ(fused.rfind(c.result, 0), 0u) << c.program << ": " << fused;
    }
}

// The kinds of plain locals (a local against a constant, a local added to
// by a constant or by another local, a local's remainder by a whole constant
// into a local) on the values their fast paths leave to the general path and
// on the edges of their numbers: each program gives the plain run's result
// and errors.
TEST_F(VMFastPathTest, LocalKindsAgreeWithThePlainPath) {
    const char* programs[] = {
        // The remainder by whole constants of whole, fractional and negative
        // numbers, into another local and into the same one.
        "var i, m, s; s = 0; for (i = -20; i < 20; i += 1) { m = i mod 7; s = s * 2 + m; m = i mod -3; s += m; } "
        "return s",
        "var a; a = 17; a = a mod 5; return a",
        "var a, m; a = 7.5; m = a mod 2; return m",
        "var a, m; a = -7.25; m = a mod -2; return m",
        // A zero remainder keeps the sign of the number divided.
        "var a, m; a = -6; m = a mod 3; return m",
        "var a, m; a = 0; a = -a; m = a mod 5; return m",
        // Past 2^53, infinities and NaN, and divisors the kind does not take.
        "var a, m; a = 9007199254740993; m = a mod 10; return m",
        "var a, m; a = -9007199254740992; m = a mod 7; return m",
        "var a, i, m, n; a = 1; for (i = 0; i < 330; i += 1) a *= 10; m = a mod 7; return m",
        "var a, i, m, n; a = 1; for (i = 0; i < 330; i += 1) a *= 10; a = a - a; m = a mod 7; return m",
        "var a, m; a = 5; m = a mod 9007199254740992; return m",
        "var a, m; a = 5; m = a mod 0; return m",
        "var a, m; a = 5; m = a mod 0.5; return m",
        // Values that are not reals: a text, an array, an int32 from a
        // builtin, a local never set; a remainder stored over a text and over
        // an array.
        "var a, m; a = \"t\"; m = a mod 7; return m",
        "var a, m; a[0] = 8; m = a mod 3; return m",
        "var a, m; a = tf_int(-8); m = a mod 3; return m",
        "var a, m; m = a mod 3; return m",
        "var a, m; a = 8; m = \"s\"; m = a mod 3; return m",
        "var a, m; a = 8; m[0] = 1; m = a mod 3; return m",
        // A constant added: signed zeros, infinities, texts, an int32, an
        // array, a local never set.
        "var a; a = 0; a = -a; a += 0; return a",
        "var a; a = 0; a = -a; a -= 0; return a",
        "var a, i, m, n; a = 1; for (i = 0; i < 330; i += 1) a *= 10; a -= 1000; return a",
        "var a; a = \"t\"; a += 1; return a",
        "var a; a = tf_int(3); a += 0.5; return a",
        "var a; a[0] = 1; a += 1; return a",
        "var a; a += 1; return a",
        // Another local added: reals, a text on either side, two texts, an
        // int32, an array, a local never set, the local added to itself.
        "var a, b; a = 0; a = -a; b = 0; b = -b; a += b; return a",
        "var a, b; a = 1; b = \"y\"; a += b; return a",
        "var a, b; a = \"x\"; b = 2; a += b; return a",
        "var a, b; a = \"x\"; b = \"y\"; a += b; return a + b",
        "var a, b; a = tf_int(2); b = 0.5; a += b; return a",
        "var a, b; a = 2; b = tf_int(5); a += b; return a",
        "var a, b; a[0] = 1; b = 2; a += b; return a",
        "var a, b; b = 2; a += b; return a",
        "var a, b; a = 2; a += b; return a",
        "var a; a = 3; a += a; return a",
        // A local compared with a constant: a text, an int32, an array, NaN,
        // infinity, a local never set.
        "var a; a = \"t\"; if (a < 3) return 1; return 0",
        "var a; a = tf_int(2); if (a < 3) return 1; return 0",
        "var a; a[0] = 1; if (a == 1) return 1; return 0",
        "var a, i, m, n; a = 1; for (i = 0; i < 330; i += 1) a *= 10; a = a - a; n = 0; if (a < 3) n += 1; if (a >= 3) "
        "n += 2; if (a != 3) n += 4; "
        "if (a == 3) n += 8; return n",
        "var a, i, m, n; a = 1; for (i = 0; i < 330; i += 1) a *= 10; n = 0; if (a > 1000) n += 1; if (a <= 0) n += 2; "
        "return n + a",
        "var a; if (a < 3) return 1; return 0",
        // Comparisons stored as booleans (real 1 or 0): into locals, over a
        // text and over an array, into a variable of self, a builtin
        // variable and an element; from a local never set; then combined.
        "var a, b, c; a = 3; b = a < 5; c = a > 5; if (b || c) return b * 10 + c; return -1",
        "var a, b; a = \"t\"; b = 2; a = b >= 2; return a",
        "var a, b; a[0] = 1; b = 2; a = b == 2; return a",
        "var a; a = 1; z = a != 1; return z",
        "var a, s; s = \"t\"; a = s == \"t\"; return a + (s != \"t\") * 2",
        "var a, b; a = 2; b[1] = a > 1; return b[1] + b[0]",
        "tf_speed = 2 > 1; return tf_speed",
        "var a, b; b = a < 3; return b",
        "var a, b, c; a = 2; b = 3; c = \"t\"; c = a < b; z = b <= a; return c * 10 + z",
        "var a, b, c; a = 2; b = \"t\"; c[0] = 1; c = a < b; return c",
        "var a, c; a = 2; c[0] = 1; c = 3 > a; return c",
        "var a; a = 2; tf_speed = a > 1; tf_text = 1 > a; return tf_speed * 10 + tf_text",
        "var a, b; a = 0.1; b = a != 0.1; a = a == 0.1000001; return a * 10 + b",
        // Truths branched on and combined: reals about one half (the
        // comparison epsilon plays no part), NaN, a text, an array, an int32,
        // a local never set, a variable of self and a builtin variable.
        "var a, b, n; n = 0; a = 0.5; b = 0.50001; if (a) n += 1; if (b) n += 2; if (a || b) n += 4; if (a && b) n += "
        "8;"
        " if (b && a > 0) n += 16; if (a > 0 || b) n += 32; return n",
        "var i, n, s; s = 0; for (i = -3; i < 4; i += 0.25) { n = i; if (n) s += 1; if (n || i > 2) s += 10;"
        " if (i < 0 xor n) s += 100; } return s",
        "var a, i; a = 1; for (i = 0; i < 330; i += 1) a *= 10; a = a - a; if (a) return 1; if (a || a) return 2; "
        "return 0",
        "var a; a = \"t\"; if (a) return 1; return 0",
        "var a, b; a = 0; b = \"t\"; if (a || b) return 1; return 0",
        "var a; a[0] = 1; if (a) return 1; return 0",
        "var a; a = tf_int(1); if (a) return 1; return 0",
        "var a; if (a) return 1; return 0",
        "var a, b; a = 1; if (b || a) return 1; return 0",
        "z = 1; tf_speed = 0.75; if (z && tf_speed) return 1; return 0",
        // Locals whose slots move: more locals made between two loops over
        // the same ones.
        "var a, s; s = 0; for (a = 0; a < 10; a += 1) s += a; var b, c, d, e, f, g, h, k, l, m, n; b = 1; c = 2; "
        "d = 3; e = 4; f = 5; g = 6; h = 7; k = 8; l = 9; m = 10; n = 11; for (a = 0; a < 10; a += 1) { "
        "b = a mod 3; s += b; } return s + n",
    };
    for (const char* p : programs) {
        const std::string fused = Outcome(p, true);
        const std::string plain = Outcome(p, false);
        EXPECT_EQ(fused, plain) << p;
        EXPECT_EQ(fused.find("real -999999"), std::string::npos) << p;
    }
    // The signs the programs above must keep, spelled out.
    EXPECT_EQ(Outcome("var a, m; a = -6; m = a mod 3; return m", true), "real -0 | ");
    EXPECT_EQ(Outcome("var a; a = 0; a = -a; a -= 0; return a", true), "real -0 | ");
    EXPECT_EQ(Outcome("var a, b; a = 0; a = -a; b = 0; b = -b; a += b; return a", true), "real -0 | ");
    EXPECT_EQ(Outcome("var a, b; a = \"t\"; b = 2; a = b >= 2; return a", true), "real 1 | ");
    EXPECT_EQ(Outcome("var a, b; a[0] = 1; b = 2; a = b == 2; return a", true), "real 1 | ");
}

// Every comparison of reals, with a constant and with another variable, on
// operands below, above, equal within the comparison epsilon and just
// outside it: the fused compare-and-branch decides as the plain path and as
// the rule (equal when the difference is at most the epsilon, 0.00001).
TEST_F(VMFastPathTest, EachComparisonOfRealsBranchesAsThePlainPath) {
    struct Op {
        const char* text;
        bool (*holds)(double d);
    };
    const double eps = 0.00001;
    static const Op ops[] = {
        {"<", [](double d) { return d < -0.00001; }},
        {"<=", [](double d) { return d <= 0.00001; }},
        {"==", [](double d) { return std::fabs(d) <= 0.00001; }},
        {"!=", [](double d) { return std::fabs(d) > 0.00001; }},
        {">=", [](double d) { return d >= -0.00001; }},
        {">", [](double d) { return d > 0.00001; }},
    };
    const std::pair<const char*, const char*> operands[] = {
        {"1", "2"},        {"2", "1"},      {"-0.5", "-0.5"}, {"1.000001", "1"},
        {"1", "1.000001"}, {"1.0001", "1"}, {"1", "1.0001"},
    };
    ASSERT_EQ(g_ValueState.realEpsilon, eps);
    for (const Op& op : ops)
        for (const auto& [a, b] : operands) {
            const std::string want = std::string("real ") + (op.holds(std::stod(a) - std::stod(b)) ? "1" : "0") + " | ";
            const std::string withConstant =
                std::string("var a; a = ") + a + "; if (a " + op.text + " " + b + ") return 1; return 0";
            const std::string withVariable =
                std::string("var a, b; a = ") + a + "; b = " + b + "; if (a " + op.text + " b) return 1; return 0";
            // The constant first: the variable compared the other way round.
            const std::string constantFirst =
                std::string("var b; b = ") + b + "; if (" + a + " " + op.text + " b) return 1; return 0";
            for (const std::string& p : {withConstant, withVariable, constantFirst}) {
                EXPECT_EQ(Outcome(p, true), want) << p;
                EXPECT_EQ(Outcome(p, false), want) << p;
            }
        }
}

// Joined texts are the texts' bytes whatever shares them: a join that grows
// its left text in place never touches a text a variable, a constant or
// another join holds, and the run leaves no block behind.
TEST_F(VMFastPathTest, JoinedTextsKeepTheirSourcesApart) {
    const struct {
        const char* source;
        const char* result;
    } cases[] = {
        // A chain grows its first join in place; the constants it started
        // from read the same on every pass.
        {"var i, s, k; for (i = 0; i < 4; i += 1) { s = \"ab\"; k = s + \"c\" + \"d\" + s; s += \"e\"; } "
         "return k + \"|\" + s + \"|\" + \"ab\"",
         "string 'abcdab|abe|ab'"},
        // The left text is a variable's: copied, not grown.
        {"var a, b; a = \"x\"; b = a + \"y\" + \"z\"; return a + \"|\" + b", "string 'x|xyz'"},
        // The same text on both sides, and a join past the first block's room.
        {"var a, b; a = \"q\"; b = a + a + a; b = b + b + b + b + b + b + b + b + b + b; return b",
         "string 'qqqqqqqqqqqqqqqqqqqqqqqqqqqqqq'"},
        {"var t, i; t = \"\"; for (i = 0; i < 5; i += 1) t = \"<\" + t + \">\"; return t", "string '<<<<<>>>>>'"},
        // Keys built and compared as games do; the old key's block is reused.
        {"var i, c, p, k, last; c = 0; p = \"key_\"; last = \"\"; for (i = 0; i < 9; i += 1) { "
         "if (i mod 3 == 0) k = p + \"a\"; else k = p + \"bb\"; if (k == \"key_a\") c += 1; if (k != last) c += 10; "
         "if (k < last) c += 100; last = k; } return c",
         "real 263"},
    };
    for (bool fuse : {true, false})
        for (const auto& c : cases)
            EXPECT_EQ(Outcome(c.source, fuse), std::string(c.result) + " | ") << c.source << " fuse " << fuse;
}

// A key rebuilt in a loop takes the block of the key it replaces (the run
// loop's spare), and the spare goes when the run ends: once the variables
// let go of their texts, the blocks in use are what they were.
TEST_F(VMFastPathTest, TheSpareTextBlockEndsWithTheRun) {
    VM_Strings_Clear();
    VM_Strings_Add("key_");
    VM_Strings_Add("a");
    std::string join = "push.v -1.100000\npush.s 1\nadd.s.v\npop.v.v -1.100001\n";
    const std::string build = "push.s 0\npop.v.s -1.100000\n" + join + join + join + "push.v -1.100001\nret.v\n";
    const std::string drop = "push.e 0\npop.v.i -1.100000\npush.e 0\npop.v.i -1.100001\npush.e 1\nconv.i.v\nret.v\n";
    for (bool fuse : {true, false}) {
        FuseSetting setting(fuse);
        const int64_t blocks = MemoryManager::BlocksInUse();
        SValue r = RunAsm(build);
        ASSERT_EQ(r.Kind(), VALUE_STRING) << fuse;
        EXPECT_STREQ(r.str, "key_a") << fuse;
        SValue_Free(&r);
        r = RunAsm(drop);
        SValue_Free(&r);
        EXPECT_EQ(MemoryManager::BlocksInUse(), blocks) << fuse;
        EXPECT_EQ(errors.LastMessage(), "") << fuse;
    }
    VM_Strings_Clear();
}

// Stores into elements past the end grow the array in place, as the general
// store does: gaps and new rows read 0, a copy keeps its own elements, texts
// and nested arrays survive the block moving.
TEST_F(VMFastPathTest, ElementStoresGrowArrays) {
    struct Case {
        const char* source;
        const char* expected;
    } cases[] = {
        {"var a, i, s; a = 0; for (i = 0; i < 300; i += 1) a[i] = i; s = 0; for (i = 0; i < 300; i += 1) s += a[i];"
         " return s",
         "real 44850"},
        {"var a; a[0] = 1; a[5] = 2; return a[3] * 10 + a[5]", "real 2"},
        {"var a; a[0] = 1; a[2, 3] = 5; return a[2, 3] + a[2, 0] + a[0]", "real 6"},
        {"var a, b; a[0] = 1; b = a; b[3] = 7; a[2] = 4; return a[2] + b[3] * 10 + b[0] * 100", "real 174"},
        {"var a; a[0] = \"x\"; a[2] = \"y\"; a[0] = a[2]; a[1] = \"z\"; return a[0] + a[1] + a[2]", "string 'yzy'"},
        {"arr[0] = 1; arr[9] = 2; return arr[9] + arr[5]", "real 2"},
        {"var a, b, c; b[0] = 3; a[0] = b; a[100] = 1; c = a[0]; return c[0] + a[100]", "real 4"},
        {"var a, k; for (k = 0; k < 3; k += 1) { a = 0; a[k + 40] = k; } return a[42] + a[0]", "real 2"},
    };
    for (const Case& c : cases) {
        for (const bool fuse : {true, false}) {
            EXPECT_EQ(Outcome(c.source, fuse), std::string(c.expected) + " | ") << c.source << " fuse " << fuse;
        }
    }
    // A negative position still fails as before.
    EXPECT_NE(Outcome("var a; a[0] = 1; a[-1] = 2; return a[0]", true).find("out of range"), std::string::npos);
}

TEST_F(VMFastPathTest, ScriptsWithArgumentsAgree) {
    AddScript("fib", "if (argument0 < 2) return argument0;\nreturn fib(argument0 - 1) + fib(argument0 - 2);");
    AddScript("twice", "var r; r = argument0 * 2; if (argument1 > r) return argument1; return r");
    // Returns that leave a switch value or a with-loop behind them.
    AddScript("shout", "var r; r = argument0; r += \"!\"; r = r + \"!\"; return r");
    AddScript("pick",
              "switch (argument0) { case 1: return \"one\"; case 2: with (self) return \"two\"; }"
              " return \"many\"");
    // Scripts that run off their end (a real 0 back), with a local and
    // a text argument, called for their result and as statements.
    AddScript("bump", "x += argument0; if (x > 10) x = 0;");
    AddScript("note", "var t; t = argument0 + \"!\"; with (self) t += \"?\";");
    CompileScripts();
    const int32_t count = g_pVM->argumentCount;  // the calls restore it
    for (bool fuse : {true, false}) {
        FuseSetting setting(fuse);
        for (auto& s : host.scripts) Redecode(s.code->m_pBytecode);
        EXPECT_EQ(RunReal("return fib(15)"), 610) << fuse;
        EXPECT_EQ(RunReal("return twice(4, 3) + twice(1, 9) * 100"), 908) << fuse;
        SValue v = RunSource("return pick(1) + pick(2) + pick(3) + pick(1)");
        EXPECT_EQ(vmtest::Describe(v), "string 'onetwomanyone'") << fuse;
        SValue_Free(&v);
        // Appending to a copy of an argument leaves the caller's text alone.
        v = RunSource("var t; t = \"ab\"; return shout(t) + \"|\" + t");
        EXPECT_EQ(vmtest::Describe(v), "string 'ab!!|ab'") << fuse;
        SValue_Free(&v);
        EXPECT_EQ(RunReal("x = 5; bump(3); bump(1); return x * 10 + bump(4) + note(\"a\") + note(\"b\")"), 90) << fuse;
        EXPECT_EQ(RunReal("x = 1; var i; for (i = 0; i < 3; i += 1) { note(\"a\"); bump(i); } return x"), 4) << fuse;
        EXPECT_EQ(g_pVM->argumentCount, count);
    }
}

// A script that returns a variable or a sum straight away: arguments, locals
// and self variables of every kind of value, sums of reals and of texts, and
// the places where the return needs the general path (a with-loop, the
// outermost code, an array, a builtin, a missing variable, a sum that
// fails). Fused, plain and one instruction at a time
// (the debugger's checks on) give the same, and leave the slots, the local
// lists and the texts as they found them.
TEST_F(VMFastPathTest, ReturningAVariableAgreesWithThePlainPath) {
    AddScript("arg0", "return argument0");
    AddScript("arg1", "return argument1");
    AddScript("loc", "var l; l = argument0; return l");
    AddScript("mine", "mv = argument0; return mv");
    AddScript("within", "with (self) { var w; w = argument0; return w; }");
    AddScript("speed", "return tf_speed");
    AddScript("missing", "return nosuchvar");
    AddScript("arr", "var a; a[0] = argument0; return a");
    AddScript("down", "if (argument0 <= 0) return argument1; return down(argument0 - 1, argument1)");
    AddScript("both", "return arg0(argument0) + arg0(argument1)");
    AddScript("withboth", "with (self) return arg0(argument0) + arg0(argument1)");
    AddScript("tri", "if (argument0 <= 0) return argument1; return arg0(argument0) + tri(argument0 - 1, argument1)");
    AddScript("sum", "return argument0 + argument1");
    CompileScripts();
    const struct {
        const char* source;
        const char* result;
    } cases[] = {
        {"return arg0(2.5) + arg1(1, 4)", "real 6.5 | "},
        {"return arg1(1)", "real 0 | "},
        {"var t; t = \"ab\"; t = arg0(t) + \"|\" + loc(t) + \"|\" + mine(t) + \"|\" + t; return t",
         "string 'ab|ab|ab|ab' | "},
        {"return loc(7) * 10 + mine(3)", "real 73 | "},
        {"return within(\"w\") + within(\"x\")", "string 'wx' | "},
        {"return speed() + 1", "real 2.5 | "},
        {"var r; r = arr(\"e\"); return r[0]", "string 'e' | "},
        {"return down(300, \"deep\")", "string 'deep' | "},
        {"return down(3, 5) + down(0, 1)", "real 6 | "},
        {"var q; q = \"top\"; return q", "string 'top' | "},
        {"return both(2, 3.5) + withboth(1, 2)", "real 8.5 | "},
        {"var t; t = \"b\"; t = both(\"a\", t) + t; return t", "string 'abb' | "},
        {"return tri(300, 0.5)", "real 45150.5 | "},
        {"return 1 + both(1, 2)", "real 4 | "},
        {"return 1 + both(2, 3)", "real 6 | "},
        // Two arguments added: reals, one not given, texts (joined).
        {"return sum(2.5, 4) * 10 + sum(1)", "real 66 | "},
        {"return sum(\"a\", \"b\") + sum(\"c\", \"\")", "string 'abc' | "},
    };
    const int32_t count = g_pVM->argumentCount;
    const int32_t lists = g_pVM->localsCount;
    const bool savedChecks = g_pVM->debugChecks;
    std::string failures[2];
    for (int mode = 0; mode < 3; ++mode) {
        FuseSetting setting(mode != 1);
        g_pVM->debugChecks = mode == 2;
        for (auto& s : host.scripts) Redecode(s.code->m_pBytecode);
        for (const auto& c : cases) {
            EXPECT_EQ(Outcome(c.source, mode != 1), c.result) << c.source << " mode " << mode;
            EXPECT_EQ(g_pVM->argumentCount, count) << c.source << " mode " << mode;
            EXPECT_EQ(g_pVM->localsCount, lists) << c.source << " mode " << mode;
            for (const SValue& a : g_pVM->arguments) EXPECT_TRUE(a.Kind() == VALUE_REAL && a.real == 0) << c.source;
        }
        // A variable that does not exist reads as 0; a sum of a real and a
        // text is reported from the script's line; each as the plain path
        // does.
        for (int k = 0; k < 2; ++k) {
            const std::string out = Outcome(k == 0 ? "return missing() + 1" : "return both(1, \"b\")", mode != 1);
            if (mode == 0) failures[k] = out;
            EXPECT_EQ(out, failures[k]) << " mode " << mode;
            if (k == 0) EXPECT_EQ(out, "real 1 | ");
            if (k == 1)
                EXPECT_NE(out.find("DoAdd :: Execution Error\n at Script.both (line 1)"), std::string::npos) << out;
            EXPECT_EQ(g_pVM->localsCount, lists) << out;
        }
    }
    g_pVM->debugChecks = savedChecks;
}

TEST_F(VMFastPathTest, ErrorsInsideFusedSequencesNameTheirLine) {
    const struct {
        const char* source;
        const char* message;
        const char* where;
    } cases[] = {
        {"var a, z;\na = 5;\nz = 0;\na = a / z;\n", "DoDiv :: Divide by zero", "(line 4) - a = a / z;"},
        {"var a;\na = 5;\na = a mod 0;\n", "DoMod :: Divide by zero", "(line 3) - a = a mod 0;"},
        {"var a;\na = \"s\";\nif (a < 3)\n  a = 1;\n", "DoSet :: Invalid comparison type", "(line 3) - if (a < 3)"},
        {"var a, b;\na = 1;\nb[0] = 1;\na = a - b;\n", "illegal array use", "(line 4) - a = a - b;"},
        {"var a;\na = \"s\";\n\na = a * 2;\n", "DoMul :: Execution Error", "(line 4) - a = a * 2;"},
        // An element read out of range, at a negative index, written at one.
        {"var a, i;\na[0] = 1;\ni = 3;\nreturn a[i];\n", "", "(line 4) - return a[i];"},
        {"var a, i;\na[0] = 1;\ni = -1;\nreturn a[i];\n", "", "(line 4) - return a[i];"},
        {"var a, i;\ni = -2;\na[i] = 1;\n", "", "(line 3) - a[i] = 1;"},
    };
    for (const auto& c : cases) {
        for (bool fuse : {true, false}) {
            const std::string out = Outcome(c.source, fuse);
            EXPECT_NE(out.find(c.message), std::string::npos) << c.source << out;
            EXPECT_NE(out.find(c.where), std::string::npos) << c.source << " => " << out;
        }
    }
}

TEST_F(VMFastPathTest, FusedLoopsCountBranchesAndPump) {
    // The loop's test of a local, and of a field and a variable of the
    // instance (self) whose id a local holds, with a range check of it in
    // the body (both of its comparisons fail: two branches more a pass).
    const struct {
        const char* program;
        uint64_t branchesAPass;
    } loops[] = {
        {"var i; i = 0; while (i < 10000) i += 1; return i", 2},
        {"var o; o = 100001; x = 0; while (o.x < 10000) o.x += 1; return o.x", 2},
        {"var o; o = 100001; v = 0; while (o.v < 10000) o.v += 1; return o.v", 2},
        {"var o, k; o = 100001; x = 0; while (o.x < 10000) { if (o.x > 20000) k = 1; else if (o.x < -1) k = 2;"
         " o.x += 1; } return o.x",
         4},
    };
    for (const auto& loop : loops) {
        for (bool fuse : {true, false}) {
            FuseSetting setting(fuse);
            host.pumps = 0;
            const uint64_t before = g_pVM->BranchCount();
            EXPECT_EQ(RunReal(loop.program), 10000) << loop.program;
            // Each pass runs bf and b; the last bf leaves the loop. Every
            // 4096th branch counted pumps.
            EXPECT_EQ(g_pVM->BranchCount() - before, loop.branchesAPass * 10000 + 1) << loop.program;
            EXPECT_EQ(host.pumps, static_cast<int>(g_pVM->BranchCount() / 4096 - before / 4096)) << loop.program;
        }
    }
}

TEST_F(VMFastPathTest, AStopWhileMessagesArePumpedEndsTheLoop) {
    // The window's message pump may stop the run in progress (as the error
    // reporter does while the debugger evaluates a watch): an endless loop
    // then ends at its next branch.
    struct StoppingHost : TestScripts {
        void PumpMessages() override {
            ++pumps;
            SVMContext* ctx = g_pVM->current;
            ctx->stopped = true;
            ctx->pc = ctx->codeSize;
        }
    } stopper;
    for (bool fuse : {true, false}) {
        FuseSetting setting(fuse);
        VM_SetHost(&stopper);
        stopper.pumps = 0;
        RunSource("var i; i = 0; while (true) i += 1; x = 5");
        VM_SetHost(&host);
        EXPECT_EQ(stopper.pumps, 1) << fuse;
        EXPECT_EQ(Var(self, "x"), 0) << fuse;  // never reached
    }
}

TEST_F(VMFastPathTest, CallsKeepTheSlotsTheirRunStartedWith) {
    // A host may set any of the 16 slots before it runs code (as running a
    // script from a builtin does); calls inside save and restore those past
    // their own arguments too, and nested calls clear what the caller used.
    Variable_BuiltIn_Add("argument5", GetArgument<5>, nullptr);
    AddScript("first", "return argument0 + argument5");
    AddScript("outer", "return first(argument0 * 2) + argument5");
    CompileScripts();
    struct SlotGuard {
        ~SlotGuard() {
            for (SValue& a : g_pVM->arguments) SValue_Free(&a);
            for (SValue& a : g_pVM->arguments) a = SValue_Real(0);
        }
    } guard;
    g_pVM->arguments[0] = SValue_Real(3);
    g_pVM->arguments[5] = SValue_Real(7);
    for (bool fuse : {true, false}) {
        FuseSetting setting(fuse);
        for (auto& s : host.scripts) Redecode(s.code->m_pBytecode);
        EXPECT_EQ(RunReal("var a; a = first(1); return argument5 * 100 + argument0 * 10 + a"), 731) << fuse;
        EXPECT_EQ(RunReal("return outer(4) + argument5 * 1000"), 7008) << fuse;
        EXPECT_EQ(g_pVM->arguments[5].real, 7);
        EXPECT_EQ(g_pVM->arguments[0].real, 3);
    }
}

// Small scripts without locals run inline: in their caller's frame until
// something needs a frame of their own (the general path's handlers, an
// error, the message pump), which is then made as a full call makes it.
// Scripts that always need it (a builtin's call, exit) take full calls.
// Fused runs (inline), plain runs (full calls) and runs one instruction at
// a time (the debugger's checks) give the same results and the same
// reports, and leave the slots, counts and local lists as they found them.
TEST_F(VMFastPathTest, ScriptsRunInlineAsFullCallsDo) {
    vmtest::RegisterSetArg();
    AddArguments(std::make_integer_sequence<int, 14>());
    // Each of these runs inline whole, or up to the point it needs its frame
    // (the last four never run inline).
    const char* const inlined[][2] = {
        {"bounce",
         "if (x > argument0) { vx = -vx; x = argument0; } else if (x < 0) { vx = -vx; x = 0; }\n"
         "if (y > argument1) { vy = -vy; y = argument1; } else if (y < 0) { vy = -vy; y = 0; }"},
        {"double", "return argument0 * 2"},
        {"one", "return 1"},
        {"none", "y = 3;"},
        {"tag", "if (argument0 == \"a\") y = argument1; else y = argument0;"},
        {"count", "return argument_count * 10 + t_argc()"},
        {"join", "return argument0 + t_str(2)"},
        {"ratio", "y = 1;\nreturn argument0 / argument1"},
        {"mix", "return argument0 + argument1 * 2"},
        {"spin", "y = 0; while (y < argument0) y += 1;"},
        {"leave", "if (argument0 > 0) exit; y = 2;"},
        {"setarg", "t_setarg(0, argument0 + 5); return argument0"},
        {"halve", "var h; h = t_half(argument0); return h + t_half(argument1) * 10"},
        {"remake", "var h; h = t_remake(argument0); return h * 2 + argument1"},
        {"least", "var m;\nm = t_least(argument0, argument1);\nreturn m"},
        // Read where the caller pushed them: a script naming a slot past a
        // call's arguments (real 0 there) takes a full call; many arguments.
        {"third", "return argument0 + argument2 * 10"},
        {"nine", "return argument0 + argument8 * 10"},
        {"spin5", "y = 0; while (y < argument4) y += argument0;"},
    };
    // A plain builtin (it reads only its arguments) is called from a script
    // that stays inline; t_str, t_argc and t_setarg are not plain.
    const SBuiltinRow plain[] = {{"t_half", 1,
                                  [](SValue* r, CInstance*, CInstance*, int argc, SValue* args) {
                                      *r = SValue_Real(Arg_Real(argc, args, 0) / 2);
                                  },
                                  nullptr, BUILTIN_PLAIN},
                                 // Marked plain, yet it moves the run forms' value on for a
                                 // negative argument: the call ends with the script's frame
                                 // made and the run finding its place again.
                                 {"t_remake", 1,
                                  [](SValue* r, CInstance*, CInstance*, int argc, SValue* args) {
                                      if (Arg_Real(argc, args, 0) < 0) VM_FormsChanged();
                                      *r = SValue_Real(Arg_Real(argc, args, 0));
                                  },
                                  nullptr, BUILTIN_PLAIN},
                                 // Plain on reals: it reports an error for an argument that is
                                 // not a real, and is then called with the script's frame made.
                                 {"t_least", 2,
                                  [](SValue* r, CInstance*, CInstance*, int, SValue* args) {
                                      if (args[0].kind != VALUE_REAL || args[1].kind != VALUE_REAL)
                                          Code_ReportRuntimeError("t_least: reals only", false);
                                      else
                                          *r = SValue_Real(std::min(args[0].real, args[1].real));
                                  },
                                  nullptr, BUILTIN_PLAIN_ON_REALS}};
    Code_Function_AddRows(plain);
    int plainId = -1;
    ASSERT_TRUE(Code_Function_Find("t_half", &plainId));
    for (const auto& script : inlined) AddScript(script[0], script[1]);
    // Callers with arguments of their own.
    AddScript("outer", "return double(argument1) * 100 + argument0 * 10 + argument1");
    AddScript("caller", "var t; t = argument0; none(); return t + one()");
    // Each case runs three times in one run (a call entry remembers its
    // script from its first call on: the others run it inline).
    const struct {
        const char* source;
        const char* result;
    } cases[] = {
        {"x = 800; y = -5; vx = 2; vy = 3; bounce(768, 568); return x * 1000 + y + vx * 10 + vy", "real 767977 | "},
        {"x = 10; y = 600; vx = 2; vy = 3; bounce(768, 568); return y + vx + vy", "real 567 | "},
        {"return double(4) + double(2.5) * 10 + 1 + one()", "real 60 | "},
        {"none(); none(); return y + one()", "real 4 | "},
        {"return none() + 7", "real 7 | "},
        {"tag(\"a\", 9); var r; r = y; tag(\"b\", 9); return y + t_str(r - 8)", "string 'bx' | "},
        {"return count(1, 2) + count() * 100", "real 22 | "},
        {"return join(\"a\") + join(t_str(1))", "string 'axxxxx' | "},
        {"return outer(1, 2)", "real 412 | "},
        {"return caller(5) * 10 + caller(1) + double(3)", "real 68 | "},
        {"with (self) { none(); y += double(1); } return y", "real 5 | "},
        {"spin(5000); return y", "real 5000 | "},
        {"y = 1; leave(1); var a; a = y; leave(0); return a * 10 + y", "real 12 | "},
        {"return setarg(1) + setarg(2) * 10", "real 76 | "},
        {"return ratio(6, 4)", "real 1.5 | "},
        {"return mix(1, 2) * 10 + mix(0.5, 0)", "real 50.5 | "},
        {"return halve(2, 4) + halve(1, 0) + halve(\"s\", t_str(1)) * 100", "real 21.5 | "},
        {"var a; a = halve(6, 1); return a + halve(a, -a)", "real -28 | "},
        {"var i, s; s = 0; for (i = 3; i >= -1; i -= 1) s += remake(i, 1); return s", "real 15 | "},
        {"return least(3, 2) * 10 + least(-1, 4)", "real 19 | "},
        {"return mix(third(1, 2), 100) + third(1, 2, 3) * 1000", "real 31201 | "},
        // Inside a repeat loop, whose counter leaves the arguments off a
        // value's alignment; texts among them; a frame made with five.
        {"var s; s = 0; repeat (2) s += mix(s, 1) + nine(1, 2, 3, 4, 5, 6, 7, 8, s); return s", "real 39 | "},
        {"var r; r = 0; repeat (2) { tag(\"a\", 9); r += y; tag(t_str(1), 4); } return r", "real 18 | "},
        {"repeat (2) spin5(2, 0, 0, 0, 7); return y", "real 8 | "},
    };
    for (size_t k = 0; k < std::size(cases); ++k) AddScript("case" + std::to_string(k), cases[k].source);
    CompileScripts();
    for (auto& s : host.scripts)
        for (const char* name : {"bounce", "double", "one", "none", "tag", "ratio", "spin", "mix", "count", "join",
                                 "leave", "setarg", "halve", "third", "nine", "spin5"})
            if (s.name == name)
                EXPECT_EQ(VM_Decoded(s.code->m_pBytecode)->inlineCalls,
                          std::string("count join leave setarg").find(name) == std::string::npos)
                    << name;
    const int32_t count = g_pVM->argumentCount;
    const int32_t lists = g_pVM->localsCount;
    const bool savedChecks = g_pVM->debugChecks;
    std::string failure, leastFailure;
    for (int mode = 0; mode < 3; ++mode) {
        FuseSetting setting(mode != 1);
        g_pVM->debugChecks = mode == 2;
        for (auto& s : host.scripts) Redecode(s.code->m_pBytecode);
        for (size_t k = 0; k < std::size(cases); ++k) {
            // A for loop keeps the calls' arguments at a value's alignment.
            const std::string run =
                "var r, i; for (i = 0; i < 3; i += 1) r = case" + std::to_string(k) + "(); return r";
            EXPECT_EQ(Outcome(run, mode != 1), cases[k].result) << cases[k].source << " mode " << mode;
            EXPECT_EQ(g_pVM->argumentCount, count) << cases[k].source << " mode " << mode;
            EXPECT_EQ(g_pVM->localsCount, lists) << cases[k].source << " mode " << mode;
            for (const SValue& a : g_pVM->arguments)
                EXPECT_TRUE(a.Kind() == VALUE_REAL && a.real == 0) << cases[k].source;
        }
        // An error inside (from the third call on, inline) names the script,
        // its line and its caller, and stops the run, as from a full call.
        const std::string out = Outcome("var i;\nfor (i = 2; i >= 0; i -= 1)\nx = ratio(1, i);\n", mode != 1);
        if (mode == 0) failure = out;
        EXPECT_EQ(out, failure) << " mode " << mode;
        EXPECT_NE(out.find("DoDiv :: Divide by zero\n at Script.ratio (line 2) - return argument0 / argument1"),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find("called from - Test.code (line 3) - x = ratio(1, i);"), std::string::npos) << out;
        EXPECT_EQ(Var(self, "x"), 1);
        // The same with an item of the script's on the stack when its frame
        // is made (argument0, pushed before the multiplication fails).
        const std::string mixed =
            Outcome("var a, i;\na[0] = 1;\na[1] = 2;\na[2] = \"s\";\nfor (i = 0; i < 3; i += 1)\nx = mix(i, a[i]);\n",
                    mode != 1);
        EXPECT_NE(mixed.find(" at Script.mix (line 1) - return argument0 + argument1 * 2"), std::string::npos) << mixed;
        EXPECT_NE(mixed.find("called from - Test.code (line 6) - x = mix(i, a[i]);"), std::string::npos) << mixed;
        EXPECT_EQ(Var(self, "x"), 5);
        // A report of a builtin plain on reals only (given a text) names the
        // script and its caller as from a full call.
        const std::string least = Outcome(
            "var a, i;\na[0] = 5;\na[1] = 5;\na[2] = 5;\na[3] = \"s\";\nfor (i = 0; i < 4; i += 1)\nx = least(i, "
            "a[i]);\n",
            mode != 1);
        if (mode == 0) leastFailure = least;
        EXPECT_EQ(least, leastFailure) << " mode " << mode;
        EXPECT_NE(least.find("t_least: reals only"), std::string::npos) << least;
        EXPECT_NE(least.find(" at Script.least (line 2) - m = t_least(argument0, argument1);"), std::string::npos)
            << least;
        EXPECT_NE(least.find("called from - Test.code (line 7) - x = least(i, a[i]);"), std::string::npos) << least;
        EXPECT_EQ(Var(self, "x"), 0);  // the report goes on with the result real 0
    }
    g_pVM->debugChecks = savedChecks;
    // A routine put in a builtin's place afterwards is not known to be plain.
    Code_Function_Replace("t_half", Code_Function_Get(plainId)->routine);
    for (auto& s : host.scripts)
        if (s.name == "halve") {
            Redecode(s.code->m_pBytecode);
            EXPECT_FALSE(VM_Decoded(s.code->m_pBytecode)->inlineCalls);
        }
}

// A builtin's call entry runs the builtin as the general path's call does,
// whatever the builtin: plain ones (given reals, texts or arrays), one plain
// on reals only given a text (its report names the line), ones that are not
// plain (a text or an int32 result, a report), 16 arguments, arguments below
// a repeat loop's counter (not aligned for values), results stored into
// every class of variable (one that refuses the write), and a routine
// replaced between two runs of the same code; fused, plain and one
// instruction at a time alike.
TEST_F(VMFastPathTest, BuiltinCallEntriesRunAsTheGeneralCall) {
    const SBuiltinRow rows[] = {
        {"t_mid", 3,
         [](SValue* r, CInstance*, CInstance*, int argc, SValue* args) {
             *r = SValue_Real(std::clamp(Arg_Real(argc, args, 0), Arg_Real(argc, args, 1), Arg_Real(argc, args, 2)));
         },
         nullptr, BUILTIN_PLAIN},
        {"t_low", 2,
         [](SValue* r, CInstance*, CInstance*, int, SValue* args) {
             if (args[0].kind != VALUE_REAL || args[1].kind != VALUE_REAL)
                 Code_ReportRuntimeError((std::string(Code_CurrentBuiltinName()) + ": reals only").c_str(), false);
             else
                 *r = SValue_Real(std::min(args[0].real, args[1].real));
         },
         nullptr, BUILTIN_PLAIN_ON_REALS},
        {"t_word", 1,
         [](SValue* r, CInstance*, CInstance*, int, SValue* args) {
             SValue_SetString(r, ("w" + std::to_string(Arg_GetInt32(args, 0))).c_str());
         }},
        {"t_fail", 0, [](SValue*, CInstance*, CInstance*, int, SValue*) { VM_Error("t_fail: refused"); }},
        {"t_count", -1, [](SValue* r, CInstance*, CInstance*, int argc, SValue*) { *r = SValue_Real(argc); }},
    };
    Code_Function_AddRows(rows);
    const std::string sixteen = "1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16";
    const struct {
        std::string source;
        const char* result;
    } cases[] = {
        {"var a; a = t_mid(5, 0, 3); x = t_mid(-2, 0, 3); return a * 10 + x", "real 30 | "},
        {"var s; s = 0; repeat (4) { s += t_mid(s + 1, 0, 5); } return s", "real 12 | "},
        {"var s; s = 0; repeat (2) { s = t_mid(s + 1, 0, 5); s = s + t_mid(1, 0, 1); } return s", "real 4 | "},
        {"var t; t = \"ab\"; return t_mid(t, t + \"c\", 4) + t_mid(1, \"x\", 0.5)", "real 0.5 | "},
        {"var a; a[0] = 1; a[1] = 2; return t_mid(a, 0, 1) + t_mid(1, a, 2)", "real 1 | "},
        {"var m; m = t_low(3, 2) * 10; m += t_low(-1, 4); return m", "real 19 | "},
        {"var w; w = t_word(2); x = t_word(3); return w + x", "string 'w2w3' | "},
        {"var s; s = \"\"; repeat (3) { s = tf_same(s + \"a\"); } return s", "string 'aaa' | "},
        {"var a; a = tf_int(7.9); x = tf_int(2); return a * 10 + x", "int32 72 | "},
        {"global.g = t_mid(7, 0, 10); y = t_mid(1, 2, 3); tf_speed = t_mid(9, 0, 5); return global.g * 100 + y * 10 + "
         "tf_speed",
         "real 725 | "},
        {"return t_count(" + sixteen + ") + t_count(1, 2)", "real 18 | "},
        {"var s; s = 0; repeat (2) { s += t_count(" + sixteen + "); } return s", "real 32 | "},
        {"with (other) { y = t_mid(4, 0, 10); } return other.y", "real 4 | "},
    };
    const bool savedChecks = g_pVM->debugChecks;
    std::string low, fail, refused;
    for (int mode = 0; mode < 3; ++mode) {
        g_pVM->debugChecks = mode == 2;
        for (const auto& c : cases) EXPECT_EQ(Outcome(c.source, mode != 1), c.result) << c.source << " mode " << mode;
        // Reports name the call's line, and the run goes on as the general
        // path's goes on.
        const std::string lowOut =
            Outcome("var a, m;\na = \"s\";\nm = t_low(3, 2);\nm += t_low(a, 1);\nreturn m", mode != 1);
        const std::string failOut = Outcome("var a;\na = 1;\na += t_fail();\nreturn a", mode != 1);
        const std::string refusedOut = Outcome("tf_nowrite = t_mid(9, 0, 5);\nreturn 1", mode != 1);
        if (mode == 0) low = lowOut, fail = failOut, refused = refusedOut;
        EXPECT_EQ(lowOut, low) << " mode " << mode;
        EXPECT_EQ(failOut, fail) << " mode " << mode;
        EXPECT_EQ(refusedOut, refused) << " mode " << mode;
        EXPECT_NE(lowOut.find("t_low: reals only"), std::string::npos) << lowOut;
        EXPECT_NE(lowOut.find("(line 4)"), std::string::npos) << lowOut;
        EXPECT_NE(failOut.find("t_fail: refused"), std::string::npos) << failOut;
        EXPECT_NE(failOut.find("(line 3)"), std::string::npos) << failOut;
    }
    g_pVM->debugChecks = savedChecks;
    // A routine put in a builtin's place runs from the next call on, and is
    // not known to be plain.
    int mid = -1;
    ASSERT_TRUE(Code_Function_Find("t_mid", &mid));
    const BuiltinFn routine = Code_Function_Get(mid)->routine;
    const std::unique_ptr<CCode> code(CCode::FromSource("x = t_mid(9, 0, 3); return x", false));
    ASSERT_TRUE(code->Compile("Test.code"));
    for (int run = 0; run < 3; ++run) {
        if (run == 1)
            Code_Function_Replace("t_mid",
                                  [](SValue* r, CInstance*, CInstance*, int, SValue*) { *r = SValue_Real(42); });
        if (run == 2) Code_Function_Replace("t_mid", routine);
        SValue r = SValue_Real(0);
        Code_Execute(self, other, code.get(), &r);
        EXPECT_EQ(vmtest::Describe(r), run == 1 ? "real 42" : "real 3") << run;
        SValue_Free(&r);
    }
    EXPECT_EQ(Code_Function_Get(mid)->plain, BUILTIN_NOT_PLAIN);
}

// Scripts of 0 to 16 arguments, without locals and with, called from
// callers that use 0 to 16 argument slots: each sees its arguments, real 0
// past them and its argument count, and each caller finds its own slots and
// count again, whether the call runs inline, moves a block of slots or moves
// them one by one; fused, plain and one instruction at a time alike, with
// the slots, counts, local lists and frames left as they were found.
TEST_F(VMFastPathTest, ScriptsOfAnyArgumentCountKeepEachSidesSlots) {
    AddArguments(std::make_integer_sequence<int, 14>{});
    const auto arg = [](int i) { return "argument" + std::to_string(i); };
    // a<k> and l<k> (with locals): argument_count * 100000 plus each of its
    // k arguments times its place (from 1), plus the first slot not passed
    // times 1000000 (real 0).
    for (int k = 0; k <= 16; ++k) {
        std::string sum = "argument_count * 100000";
        std::string locals = "var s, t; s = argument_count * 100000; t = 0;";
        for (int i = 0; i < k; ++i) {
            sum += " + " + arg(i) + " * " + std::to_string(i + 1);
            locals += " t += " + arg(i) + " * " + std::to_string(i + 1) + ";";
        }
        if (k < 16) {
            sum += " + " + arg(k) + " * 1000000";
            locals += " t += " + arg(k) + " * 1000000;";
        }
        AddScript("a" + std::to_string(k), "return " + sum);
        AddScript("l" + std::to_string(k), locals + " s += t; return s");
    }
    // w<c>_<callee>: a caller of c arguments (its slots in use) that calls the
    // callee with 1 ... k, then gives the result times 100000 plus its own
    // count times 1000, its arguments and its first slot not passed times 10^9.
    struct Case {
        std::string caller;
        int c, k;
    };
    std::vector<Case> cases;
    const auto list = [](int from, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += (i > 0 ? ", " : "") + std::to_string(from + i);
        return s;
    };
    for (const int c : {0, 1, 2, 3, 4, 5, 16}) {
        for (int k = 0; k <= 16; ++k) {
            for (const char* kind : {"a", "l"}) {
                std::string own = "argument_count * 1000";
                for (int j = 0; j < c; ++j) own += " + " + arg(j);
                if (c < 16) own += " + " + arg(c) + " * 1000000000";
                const std::string name = "w" + std::to_string(c) + "_" + kind + std::to_string(k);
                AddScript(name, "var r; r = " + std::string(kind) + std::to_string(k) + "(" + list(1, k) +
                                    "); return r * 100000 + " + own);
                cases.push_back({name, c, k});
            }
        }
    }
    CompileScripts();
    const int32_t count = g_pVM->argumentCount;
    const int32_t lists = g_pVM->localsCount;
    const int32_t frames = g_pVM->framesCount;
    const bool savedChecks = g_pVM->debugChecks;
    for (int mode = 0; mode < 3; ++mode) {
        FuseSetting setting(mode != 1);
        g_pVM->debugChecks = mode == 2;
        for (auto& s : host.scripts) Redecode(s.code->m_pBytecode);
        for (const Case& c : cases) {
            double callee = c.k * 100000.0;
            for (int i = 0; i < c.k; ++i) callee += (i + 1.0) * (i + 1.0);
            const double want = callee * 100000 + c.c * 1000 + c.c * (c.c + 1) / 2;
            // Three calls in a run: a call entry remembers its script from
            // the first on (the others may run it inline).
            const std::string run = "var q; repeat (3) q = " + c.caller + "(" + list(1, c.c) + "); return q";
            EXPECT_EQ(RunReal(run), want) << c.caller << " mode " << mode;
            EXPECT_EQ(g_pVM->argumentCount, count) << c.caller << " mode " << mode;
            EXPECT_EQ(g_pVM->localsCount, lists) << c.caller << " mode " << mode;
            EXPECT_EQ(g_pVM->framesCount, frames) << c.caller << " mode " << mode;
            for (const SValue& a : g_pVM->arguments)
                EXPECT_TRUE(a.Kind() == VALUE_REAL && a.real == 0) << c.caller << " mode " << mode;
        }
    }
    g_pVM->debugChecks = savedChecks;
}

// Script calls with locals and with three to eight arguments: recursion,
// locals that hold texts and arrays (released at the return: the leak
// checker sees them otherwise), a frame taken again by another script that
// shows nothing of what the last one left (a local read before it is set
// reads and reports as in a fresh run), texts in the slots of a call run
// inline, and an error or the message pump inside such a call, which then
// gets its frame. Fused, plain and one instruction at a time give the same.
TEST_F(VMFastPathTest, ScriptFramesStartEmptyAndGoWhole) {
    AddArguments(std::make_integer_sequence<int, 14>{});
    AddScript("fibl",
              "var a, b; if (argument0 < 2) return argument0 + argument1 * 0;\n"
              "a = fibl(argument0 - 1, argument1, argument2); b = fibl(argument0 - 2, argument1, argument2);\n"
              "return a + b");
    AddScript("hold", "var arr, s; arr[0] = argument0; arr[2] = argument1; s = argument1 + \"!\"; return arr[2] + s");
    AddScript("keep", "var arr; arr[1] = argument0; return arr");
    AddScript("late", "var v, w; w = 1; if (argument0) v = 5; return v");
    // Codes of one, two and three locals taking the same frame by turns:
    // each finds its own locals there, absent until stored.
    AddScript("one", "var a; a = argument0; return a");
    AddScript("wide", "var p, q, r; p = 1; q = 2; if (argument0) r = t_str(3); return r");
    AddScript("join3", "return argument0 + argument1 + argument2");
    // Booleans kept in locals: the sign of the speed that leaves [0, limit].
    AddScript("edge",
              "var lo, hi; lo = argument0 < 0; hi = argument0 > argument2; if (lo || hi) return -argument1;\n"
              "return argument1");
    AddScript("sign", "var t; t = argument0 < 0; if (t) return \"neg\"; return \"pos\"");
    AddScript("flip", "var t; t = argument0; t = t == \"a\"; return t");
    AddScript("ratio3", "y = 1;\nreturn argument0 / argument2");
    AddScript("spin4", "y = 0; while (y < argument3) y += 1;");
    AddScript("count4", "return argument_count * 10 + argument3");
    AddScript(
        "mid3",
        "var n; n = count4(1, 2, 3, argument_count); return join3(argument0, argument1, argument2) + t_str(n - 40)");
    // Five to eight arguments (the caller's first eight slots kept).
    AddScript("join6", "return argument0 + argument1 + argument2 + argument3 + argument4 + argument5");
    AddScript("ratio6", "y = 1;\nreturn argument0 / argument5");
    AddScript("spin7", "var s; s = argument6; y = 0; while (y < s) y += 1;");
    AddScript("count8", "var c; c = argument_count * 10 + argument7; return c");
    // Called with five: its calls of eight and six keep its slots, its call
    // of four finds more slots in use than such a call may keep.
    AddScript("mid5",
              "var n; n = count8(1, 1, 1, 1, 1, 1, 1, 2) + count4(1, 2, 3, argument_count);\n"
              "return join6(argument0, argument1, argument2, argument3, argument4, t_str(n - 120))");
    CompileScripts();
    const struct {
        const char* source;
        const char* result;
    } cases[] = {
        {"return fibl(15, 1, 2)", "real 610 | "},
        {"var r, i; for (i = 0; i < 3; i += 1) r = hold(\"x\", t_str(i + 1)); return r", "string 'xxxxxx!' | "},
        {"var r; r = keep(\"k\"); return r[1]", "string 'k' | "},
        // The frame the texts and the array were in is the next call's.
        {"var r; repeat (3) { hold(\"x\", \"y\"); keep(\"z\"); r = late(1); } return r", "real 5 | "},
        {"var r, i; for (i = 0; i < 3; i += 1) r = join3(\"a\", t_str(i), \"c\"); return r", "string 'axxc' | "},
        {"var r; repeat (3) r = mid3(\"a\", \"b\", \"c\"); return r", "string 'abcxxx' | "},
        {"var r; repeat (3) r = count4(1, 2, 3, 4) + count4(); return r", "real 44 | "},
        {"spin4(0, 0, 0, 5000); return y", "real 5000 | "},
        {"var r, i; r = 0; for (i = -2; i <= 12; i += 1) r = r * 3 + edge(i, 1, 10); return r", "real -5580139 | "},
        {"var r; repeat (3) r = sign(-1) + sign(2) + sign(edge(-1, 1, 1)); return r", "string 'negposneg' | "},
        // A local that held a text given a boolean.
        {"var r; repeat (3) r = flip(\"a\") + flip(\"b\") * 2; return r", "real 1 | "},
        {"var r; repeat (3) { spin4(0, 0, 0, 3); r = y; } return r", "real 3 | "},
        {"var s; s = \"\"; repeat (3) s += one(\"o\") + t_str(late(0) + 2) + wide(1) + t_str(wide(0) + 1); return s",
         "string 'oxxxxxxoxxxxxxoxxxxxx' | "},
        {"var r, i; for (i = 0; i < 3; i += 1) r = join6(\"a\", \"b\", t_str(i), \"c\", \"d\", t_str(1)); return r",
         "string 'abxxcdx' | "},
        {"var r; repeat (3) r = count8(1, 2, 3, 4, 5, 6, 7, 8) + count8(1, 2, 3, 4, 5); return r", "real 138 | "},
        {"spin7(0, 0, 0, 0, 0, 0, 5000); return y", "real 5000 | "},
        {"var r; repeat (3) { spin7(\"a\", \"b\", 0, 0, 0, 0, 3); r = y; } return r", "real 3 | "},
        {"var r; repeat (3) r = mid5(\"a\", \"b\", \"c\", \"d\", \"e\"); return r", "string 'abcdexxxxxxx' | "},
    };
    const int32_t count = g_pVM->argumentCount;
    const int32_t lists = g_pVM->localsCount;
    const int32_t frames = g_pVM->framesCount;
    const bool savedChecks = g_pVM->debugChecks;
    std::string seen[2];
    for (int mode = 0; mode < 3; ++mode) {
        FuseSetting setting(mode != 1);
        g_pVM->debugChecks = mode == 2;
        for (auto& s : host.scripts) Redecode(s.code->m_pBytecode);
        const auto clean = [&](const std::string& what) {
            EXPECT_EQ(g_pVM->argumentCount, count) << what << " mode " << mode;
            EXPECT_EQ(g_pVM->localsCount, lists) << what << " mode " << mode;
            EXPECT_EQ(g_pVM->framesCount, frames) << what << " mode " << mode;
            for (const SValue& a : g_pVM->arguments)
                EXPECT_TRUE(a.Kind() == VALUE_REAL && a.real == 0) << what << " mode " << mode;
        };
        for (const auto& c : cases) {
            EXPECT_EQ(Outcome(c.source, mode != 1), c.result) << c.source << " mode " << mode;
            clean(c.source);
        }
        // A local read before it is set, in a frame an array and a text were
        // in: what a run of the script alone gives, reading unset locals as
        // real 0 or as an error.
        for (const bool unsetFails : {false, true}) {
            Restore<bool> fails(g_Variables.unsetReadFails, unsetFails);
            // The reports' caller lines aside.
            const auto report = [&](const std::string& source) {
                std::string out = Outcome(source, mode != 1);
                const size_t at = out.find("called from - ");
                if (at != std::string::npos) out.erase(at, out.find('\n', at) - at);
                return out;
            };
            // The third call of a call entry (inline, when it may) reads it.
            const char* const loop = "var i, r;\nfor (i = 2; i >= 0; i -= 1)\nr = late(i);\nreturn r";
            const std::string alone = report(loop);
            const std::string after = report(std::string("hold(\"x\", \"y\"); keep(\"z\");\n") + loop);
            EXPECT_EQ(after, alone) << "mode " << mode;
            if (mode == 0) seen[unsetFails] = alone;
            EXPECT_EQ(alone, seen[unsetFails]) << "mode " << mode;
            clean("late(0)");
        }
        // A division by zero inside a call of three arguments (run inline
        // from its third call on) names the script, its line and its caller.
        const std::string out = Outcome("var i, z;\nfor (i = 2; i >= 0; i -= 1)\nz = ratio3(1, 0, i);\n", mode != 1);
        EXPECT_NE(out.find("DoDiv :: Divide by zero\n at Script.ratio3 (line 2) - return argument0 / argument2"),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find("called from - Test.code (line 3) - z = ratio3(1, 0, i);"), std::string::npos) << out;
        clean("ratio3");
        // The same in a call of six.
        const std::string six =
            Outcome("var i, z;\nfor (i = 2; i >= 0; i -= 1)\nz = ratio6(1, \"a\", 0, 0, 0, i);\n", mode != 1);
        EXPECT_NE(six.find("DoDiv :: Divide by zero\n at Script.ratio6 (line 2) - return argument0 / argument5"),
                  std::string::npos)
            << six;
        EXPECT_NE(six.find("called from - Test.code (line 3) - z = ratio6(1, \"a\", 0, 0, 0, i);"), std::string::npos)
            << six;
        clean("ratio6");
    }
    EXPECT_EQ(seen[0], "real 0 | ");
    EXPECT_NE(seen[1].find("late"), std::string::npos) << seen[1];  // reported in the script
    g_pVM->debugChecks = savedChecks;
}

// Reading a text variable shares its text, by the fused path and the plain
// one alike: a copy stored elsewhere holds the same block, and changing one
// leaves the other as it was.
TEST_F(VMFastPathTest, TextsReadFromVariablesAreShared) {
    for (bool fuse : {true, false}) {
        EXPECT_EQ(Outcome("s = \"shared text\"; t = s; var l; l = t; u = l; return 0", fuse), "real 0 | ");
        const SVariableSlot* s = self->i_variables->Find(Code_Variable_Find("s"));
        const SVariableSlot* u = self->i_variables->Find(Code_Variable_Find("u"));
        ASSERT_TRUE(s != nullptr && u != nullptr);
        EXPECT_EQ(u->value.str, s->value.str) << fuse;
        EXPECT_EQ(Outcome("u += \"!\"; return s + \"|\" + u", fuse), "string 'shared text|shared text!' | ") << fuse;
    }
}

// Codes that name no local variable run without a local list; the lists that
// the others take go back to the pool however their runs end: by returning,
// running off the end, an error inside a call, or a run inside a builtin.
TEST_F(VMFastPathTest, LocalListsGoBackToThePool) {
    AddScript("plain", "return argument0 + 1");
    AddScript("withlocal", "var t; t = argument0 * 2; return plain(t)");
    AddScript("failing", "var t; t = 1; return t / (argument0 - argument0)");
    AddScript("nolocalfails", "return plain(argument0) + failing(1)");
    CompileScripts();
    const int32_t before = g_pVM->localsCount, framesBefore = g_pVM->framesCount;
    const struct {
        const char* source;
        double value;  // -1: the run fails
    } cases[] = {
        {"return plain(1)", 2},
        {"return withlocal(3) + plain(1)", 9},
        {"var a; a = withlocal(1); return a", 3},
        {"x = 1; with (self) { var l; l = plain(x); } return l", 2},
        {"return nolocalfails(1)", -1},
        {"var a; a = 5; return failing(a)", -1},
    };
    for (bool fuse : {true, false}) {
        FuseSetting setting(fuse);
        for (auto& s : host.scripts) Redecode(s.code->m_pBytecode);
        for (const auto& c : cases) {
            errors.Rearm();
            const size_t reported = errors.Output().size();
            SValue v = RunSource(c.source);
            if (c.value >= 0) {
                EXPECT_EQ(v.Kind(), VALUE_REAL) << c.source;
                EXPECT_EQ(v.real, c.value) << c.source;
                EXPECT_EQ(errors.Output().size(), reported) << c.source << errors.Output();
            } else {
                EXPECT_NE(errors.Output().find("Divide by zero", reported), std::string::npos) << c.source;
            }
            SValue_Free(&v);
            EXPECT_EQ(g_pVM->localsCount, before) << c.source << " fuse " << fuse;
            EXPECT_EQ(g_pVM->framesCount, framesBefore) << c.source << " fuse " << fuse;
        }
    }
    // Which codes take a list at all.
    EXPECT_FALSE(Decode("push.v -6.0\npush.e 1\nadd.i.v\npop.v.v -1.100000\nexit.i\n")->usesLocals);
    EXPECT_TRUE(Decode("push.e 0\npush.v -7.100000[]\npopz.v\nexit.i\n")->usesLocals);
    EXPECT_TRUE(Decode("push.v -7.100000\npopz.v\nexit.i\n")->usesLocals);
    EXPECT_TRUE(Decode("push.e 1\npop.v.i -8.100000\nexit.i\n")->usesLocals);
    EXPECT_TRUE(Decode("push.e -7\npush.v stack.100000\npopz.v\nexit.i\n")->usesLocals);  // scope from the stack
    // ... but an element's scope pushed as a constant just before its index
    // (read, stored, updated) is that scope's, unless a branch lands between.
    EXPECT_FALSE(Decode("push.e -6\npush.e 0\npush.v stack.100000[]\npopz.v\nexit.i\n")->usesLocals);
    EXPECT_FALSE(
        Decode("push.e 1\npush.e -1\npush.v -1.100001\nconv.v.i\npop.v.i stack.100000[]\nexit.i\n")->usesLocals);
    EXPECT_FALSE(Decode("push.e -6\npush.e 0\ndup.i 1\npush.v stack.100000[]\npush.e 1\nadd.i.v\n"
                        "pop.i.v stack.100000[]\nexit.i\n")
                     ->usesLocals);
    EXPECT_TRUE(Decode("push.e -7\npush.e 0\npush.v stack.100000[]\npopz.v\nexit.i\n")->usesLocals);
    EXPECT_TRUE(Decode("push.e -7\npush.e 0\nb in\npush.e -6\npush.e 0\nin:\npush.v stack.100000[]\npopz.v\nexit.i\n")
                    ->usesLocals);
    EXPECT_TRUE(Decode("push.e -7\npush.e 0\nb in\npush.e -6\nin:\npush.e 0\npush.v stack.100000[]\npopz.v\nexit.i\n")
                    ->usesLocals);
    EXPECT_FALSE(Decode("push.e 1\npop.v.i 100001.100000\nexit.i\n")->usesLocals);  // an instance id
    // Which keep their locals in a frame, and its slots: every local any
    // reference names, in the order first named; past the frame's size, none.
    const VMDecoded* framed = Decode(
        "push.e -7\npush.v stack.100002\npopz.v\npush.v -7.100001\npop.v.v -8.100002\npush.e 1\n"
        "pop.v.i -7.5\nexit.i\n");
    EXPECT_TRUE(framed->framed);
    EXPECT_EQ(framed->frameIds, (std::vector<int32_t>{100002, 100001, 5}));
    std::string many;
    for (int k = 0; k <= kVMFrameLocals; ++k) many += "push.e 1\npop.v.i -7." + std::to_string(100000 + k) + "\n";
    const VMDecoded* unframed = Decode(many + "exit.i\n");
    EXPECT_TRUE(unframed->usesLocals);
    EXPECT_FALSE(unframed->framed);
    EXPECT_TRUE(unframed->frameIds.empty());
}

// A code may end in any instruction the check lets through, a boolean
// operator among them: the decoder looks past the end for none.
TEST_F(VMFastPathTest, ACodeEndingInABooleanOperatorDecodes) {
    for (const char* op : {"and.b.b", "or.b.b", "xor.b.b"}) {
        const VMDecoded* d =
            Decode(std::string("push.e 1\npush.e 2\nslt.i.i\npush.e 3\npush.e 4\nslt.i.i\n") + op + "\n");
        ASSERT_NE(d, nullptr) << op;
        EXPECT_EQ(d->ops.back().kind, VMK_END) << op;
    }
}

// Comparisons of reals: the epsilon on both sides, and nothing holds for an
// unordered difference.
TEST(VMRealCompare, EveryComparisonOnEveryClassOfDifference) {
    struct EpsilonGuard {
        double saved = g_ValueState.realEpsilon;
        ~EpsilonGuard() { g_ValueState.realEpsilon = saved; }
    } guard;
    g_ValueState.realEpsilon = 0.25;
    const double nan = std::nan("");
    const struct {
        double d;
        const char* holds;  // SLT SLE SEQ SNE SGE SGT
    } cases[] = {
        {-1.0, "110100"},      {-0.26, "110100"}, {-0.25, "011010"},     {0.0, "011010"},      {0.25, "011010"},
        {0.2500001, "000111"}, {7.0, "000111"},   {-INFINITY, "110100"}, {INFINITY, "000111"}, {nan, "000000"},
    };
    const uint32_t ops[] = {VM_SLT, VM_SLE, VM_SEQ, VM_SNE, VM_SGE, VM_SGT};
    using Holds = bool (*)(double);
    const Holds known[] = {VM_RealHolds<VM_SLT>, VM_RealHolds<VM_SLE>, VM_RealHolds<VM_SEQ>,
                           VM_RealHolds<VM_SNE>, VM_RealHolds<VM_SGE>, VM_RealHolds<VM_SGT>};
    for (const auto& c : cases)
        for (int k = 0; k < 6; ++k) {
            EXPECT_EQ(VM_RealCompare(ops[k], c.d), c.holds[k] == '1') << "difference " << c.d << ", comparison " << k;
            EXPECT_EQ(known[k](c.d), c.holds[k] == '1') << "difference " << c.d << ", comparison " << k;
            EXPECT_EQ(VM_KnownCompare(ops[k], c.d), c.holds[k] == '1') << "difference " << c.d << ", comparison " << k;
        }
    // Epsilon 0: only an exact zero is equal.
    g_ValueState.realEpsilon = 0;
    EXPECT_TRUE(VM_RealCompare(VM_SEQ, 0.0));
    EXPECT_FALSE(VM_RealCompare(VM_SEQ, 1e-300));
    EXPECT_TRUE(VM_RealCompare(VM_SLT, -1e-300));
    for (const double d : {0.0, -1e-300, 1e-300, std::nan("")})
        for (const uint32_t op : ops) EXPECT_EQ(VM_KnownCompare(op, d), VM_RealCompare(op, d)) << d << " " << op;
}

// The event entry (which drops the value a code leaves) against the general
// one: the same effects on self, the same errors, for codes that end with
// nothing left, leave a value at their end, return one from the top level,
// from inside a with-loop, exit, stop on an error, or name locals. Values
// dropped by the event entry are released (the sanitizer build sees leaks).
TEST_F(VMFastPathTest, TheEventEntryRunsAsTheGeneralEntry) {
    struct Case {
        const char* source;
        bool expression;
    };
    const Case cases[] = {
        {"out = 1; x += 2; out = x", false},
        {"out = \"t\"; return \"left\" + out", false},
        {"out = 2; exit; out = 3", false},
        {"out = 0; with (other) { out = 5; return \"inside\" + \"with\" } out = 9", false},
        {"out = 0; with (self) { out += 1; exit } out = 9", false},
        {"var s; s = \"a\"; out = 1; out = 1 / s; out = 3", false},
        {"var l; l = \"s\"; l += \"t\"; out = l + l", false},
        {"out = 4; while (out < 100) { out *= 2; if (out > 50) break; }", false},
        {"\"a\" + \"b\"", true},
        {"5", true},
        {"out", true},
    };
    auto read = [&](CGameInstance* inst) {
        SValue v = SValue_Real(0);
        inst->i_variables->Get(Code_Variable_Find("out"), kArrayNoIndex, &v);
        std::string text = vmtest::Describe(v);
        SValue_Free(&v);
        return text;
    };
    for (const Case& c : cases) {
        sources.push_back(c.source);
        codes.emplace_back(CCode::FromSource(sources.back().c_str(), c.expression));
        CCode* code = codes.back().get();
        ASSERT_TRUE(code->Compile("Test.event")) << c.source;
        std::string outcome[2];
        for (int entry = 0; entry < 2; ++entry) {
            CGameInstance* inst = NewInstance(200000 + static_cast<int>(instances.size()), 0);
            errors.Rearm();
            const size_t before = errors.Output().size();
            bool ok;
            if (entry == 0) {
                SValue result = SValue_Undefined();
                ok = Code_ExecuteAndReport(inst, other, code, &result);
                SValue_Release(&result);
            } else {
                ok = Code_ExecuteEvent(inst, other, code);
            }
            outcome[entry] = std::string(ok ? "ok " : "failed ") + read(inst) + " " + read(other) + " | " +
                             errors.Output().substr(before);
            // The machine is left as it was: a plain code runs after it.
            EXPECT_EQ(RunReal("return 7"), 7) << c.source;
        }
        EXPECT_EQ(outcome[1], outcome[0]) << c.source;
    }
    // An expression that leaves its value still gives it to the general
    // entry; a code that leaves nothing gives none.
    SValue v = RunSource("\"a\" + \"b\"", true);
    ASSERT_EQ(v.Kind(), VALUE_STRING);
    EXPECT_STREQ(v.str, "ab");
    SValue_Free(&v);
    SValue none = RunSource("out = 1");
    EXPECT_EQ(none.Kind(), VALUE_REAL);
    EXPECT_EQ(none.real, 0);
}
