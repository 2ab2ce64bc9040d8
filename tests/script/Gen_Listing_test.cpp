// The bytecode generator's output for a table of statements, compared as
// disassembled listings (variables and builtins shown by name).
#include "VM_TestSupport.h"

namespace {

// Fixture that turns source text into a listing. The texts and compiled codes go into containers
// inherited from VMTest, so they outlive the call that made them.
class GenTest : public VMTest {
protected:
    SVMAsmNames names;
    void SetUp() override {
        VMTest::SetUp();
        names.variableName = [](int32_t id) { return std::string(Code_Variable_GetName(id)); };
        names.functionName = [](int32_t id) {
            // A null name has to become "" here, because constructing a std::string from a null
            // pointer is undefined.
            const char* n = Code_Function_GetName(id);
            return std::string(n ? n : "");
        };
    }
    // Compiles the text and disassembles the result. A failed compile returns the error text
    // instead of a listing, so a mismatch in the caller's comparison shows the reason. With
    // expression set, the text is compiled as one value rather than as statements.
    std::string Listing(const std::string& source, bool expression = false) {
        sources.push_back(source);
        // The code is built from the stored copy, so its text does not depend on how long the
        // caller's string lives.
        codes.emplace_back(CCode::FromSource(sources.back().c_str(), expression));
        CCode* code = codes.back().get();
        if (!code->Compile("Gen")) return std::string("compile error: ") + Code_ErrorState().lastErrorText;
        // No bytecode buffer counts as an empty listing, not as an error.
        if (!code->m_pBytecode) return "";
        // m_size counts bytes and the disassembler takes 32-bit words, hence the division by 4.
        return VM_Disassemble(reinterpret_cast<const uint32_t*>(code->m_pBytecode->m_pBuffer),
                              code->m_pBytecode->m_size / 4, 0, &names);
    }
};

struct Case {
    const char* source;
    const char* listing;
};

// Labels are numbered by their position in the listing, not by first use: in the while around a
// switch, bf L3 comes before L1 is mentioned. Arguments are pushed last to first, so t_sum(a, b)
// pushes b, then a. A two-dimensional index is folded into one integer, i * 32000 + j, so a[1, 3]
// would use 32003. A continue that leaves a switch first drops the switch value with popz.v, which
// keeps the stack level for the loop.
const Case kCases[] = {
    {"x = 5", "push.e 5\npop.v.i -6.x\n"},
    {"y = 1.5", "push.d 1.5\npop.v.d -6.y\n"},
    {"z = 70000", "push.i 70000\npop.v.i -6.z\n"},
    {"w = 5000000000", "push.l 5000000000\npop.v.l -6.w\n"},
    {"s = \"hi\"", "push.s 0\npop.v.s -6.s\n"},
    {"other.x = 1", "push.e 1\npop.v.i -2.x\n"},
    {"(100005).x = 1", "push.e 1\npop.v.i 100005.x\n"},
    {"var v; v = 2", "push.e 2\npop.v.i -7.v\n"},
    {"a[i, j] = 0",
     "push.e 0\npush.e -6\npush.v -6.i\nconv.v.i\npush.i 32000\nmul.i.i\npush.v -6.j\nconv.v.i\nadd.i.i\n"
     "pop.v.i stack.a[]\n"},
    {"t_sum(a, b)", "push.v -6.b\npush.v -6.a\ncall.i t_sum 2\npopz.v\n"},
    {"t_sum(1, true)", "push.e 1\nconv.i.v\npush.e 1\nconv.i.v\ncall.i t_sum 2\npopz.v\n"},
    {"if a && b { }", "push.v -6.a\nconv.v.b\npush.v -6.b\nconv.v.b\nand.b.b\nbf L0\nL0:\n"},
    {"if a x = 1 else x = 2",
     "push.v -6.a\nconv.v.b\nbf L0\npush.e 1\npop.v.i -6.x\nb L1\nL0:\npush.e 2\npop.v.i -6.x\nL1:\n"},
    {"while (x < 3) x += 1",
     "L0:\npush.v -6.x\npush.e 3\nslt.i.v\nbf L1\npush.v -6.x\npush.e 1\nadd.i.v\npop.v.v -6.x\nb L0\nL1:\n"},
    {"do x -= 1 until x <= 0",
     "L0:\npush.v -6.x\npush.e 1\nsub.i.v\npop.v.v -6.x\npush.v -6.x\npush.e 0\nsle.i.v\nbf L0\n"},
    {"for (i = 0; i < 2; i += 1) { }",
     "push.e 0\npop.v.i -6.i\nL0:\npush.v -6.i\npush.e 2\nslt.i.v\nbf L1\npush.v -6.i\npush.e 1\nadd.i.v\n"
     "pop.v.v -6.i\nb L0\nL1:\n"},
    {"repeat (3) { }",
     "push.e 3\ndup.i 0\npush.i 0\nsle.i.i\nbt L1\nL0:\npush.i 1\nsub.i.i\ndup.i 0\nconv.i.b\nbt L0\nL1:\npopz.i\n"},
    {"with (other) x = 1", "push.e -2\npushenv L1\nL0:\npush.e 1\npop.v.i -6.x\nL1:\npopenv L0\n"},
    {"with (other) break", "push.e -2\npushenv L1\nL0:\nb L2\nL1:\npopenv L0\nb L3\nL2:\npopenv exit\nL3:\n"},
    {"switch (x) { case 1: case 2: }",
     "push.v -6.x\ndup.v 0\npush.e 1\nseq.i.v\nbt L0\ndup.v 0\npush.e 2\nseq.i.v\nbt L0\nb L0\nL0:\npopz.v\n"},
    {"switch (x) { case 1: y = 1; break; default: y = 2 }",
     "push.v -6.x\ndup.v 0\npush.e 1\nseq.i.v\nbt L0\nb L1\nb L2\nL0:\npush.e 1\npop.v.i -6.y\nb L2\nL1:\n"
     "push.e 2\npop.v.i -6.y\nL2:\npopz.v\n"},
    {"while (a) { switch (x) { case 1: continue } }",
     "L0:\npush.v -6.a\nconv.v.b\nbf L3\npush.v -6.x\ndup.v 0\npush.e 1\nseq.i.v\nbt L1\nb L2\nL1:\npopz.v\nb L0\n"
     "L2:\npopz.v\nb L0\nL3:\n"},
    {"return 1", "push.e 1\nconv.i.v\nret.v\n"},
    {"exit", "exit.i\n"},
    {"x = -y + ~z", "push.v -6.y\nneg.v\npush.v -6.z\nconv.v.i\nnot.i\nadd.i.v\npop.v.v -6.x\n"},
    {"x = !y", "push.v -6.y\nconv.v.b\nnot.b\npop.v.b -6.x\n"},
    {"x = a div b mod 2", "push.v -6.a\npush.v -6.b\nrem.v.v\npush.e 2\nmod.i.v\npop.v.v -6.x\n"},
    {"x = a | 1", "push.v -6.a\nconv.v.i\npush.e 1\nor.i.i\npop.v.i -6.x\n"},
    // The target's instance and index are computed once for a compound assignment.
    {"a[t_argc()] += 1",
     "push.e -6\ncall.i t_argc 0\nconv.v.i\ndup.i 1\npush.v stack.a[]\npush.e 1\nadd.i.v\npop.i.v stack.a[]\n"},
    {"other.x |= 2", "push.v -2.x\npush.e 2\nor.i.v\npop.v.v -2.x\n"},
    // Nothing at all.
    {"break; continue; var q; globalvar g;", ""},
};

}  // namespace

TEST_F(GenTest, ListingsOfStatements) {
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the source text
    // identifies the failing row.
    for (const Case& c : kCases) EXPECT_EQ(Listing(c.source), c.listing) << c.source;
}

// An expression leaves its result on the stack, so no popz follows. The sum is already of type v,
// while the comparison yields b and needs conv.b.v.
TEST_F(GenTest, ExpressionsEndAsValues) {
    EXPECT_EQ(Listing("a + 1", true), "push.v -6.a\npush.e 1\nadd.i.v\n");
    EXPECT_EQ(Listing("a < 1", true), "push.v -6.a\npush.e 1\nslt.i.v\nconv.b.v\n");
}

// Compiles directly instead of through Listing, since it needs the code's debug buffer.
TEST_F(GenTest, EveryStatementHasADebugPosition) {
    std::string src = "a = 1;\nb = 2;\nif (a) {\n  c = 3;\n}\n";
    sources.push_back(src);
    codes.emplace_back(CCode::FromSource(sources.back().c_str(), false));
    ASSERT_TRUE(codes.back()->Compile("Gen"));
    const VMBuffer* debug = codes.back()->m_pDebug;
    ASSERT_NE(debug, nullptr);
    std::vector<int> lines;
    const SVMDebugEntry* e = reinterpret_cast<const SVMDebugEntry*>(debug->m_pBuffer);
    // The buffer size is in bytes and an entry takes 8, so the four statements give 32 bytes.
    for (int i = 0; i < debug->m_size / 8; ++i) lines.push_back(VM_GetSourceLine(&e[i], src.c_str(), nullptr));
    EXPECT_EQ(lines, (std::vector<int>{1, 2, 3, 4}));
}
