// The bytecode format: operand sizes, debug positions and source lines, the
// assembler and disassembler, and the load-time check of bytecode.
#include <cstring>

#include "VM_TestSupport.h"
#include "script/VM_Bytecode.h"

TEST(VMFormat, OperandAndStackSizes) {
    const int operand[16] = {8, 4, 4, 8, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // The type field is four bits wide, so the loop covers each value it can hold; codes without
    // an operand must give 0.
    for (uint32_t t = 0; t < 16; ++t) EXPECT_EQ(VM_GetOperandSize(t), operand[t]) << t;
    // Type 5 (.v) has a 4-byte operand in the code but takes 16 bytes on the stack, so the two
    // sizes cannot stand in for each other.
    EXPECT_EQ(VM_GetStackSize(VMT_VAR), 16);
    EXPECT_EQ(VM_GetStackSize(VMT_ERROR), 4);
    // pop .v .i: 5 in bits 16-19, 2 in bits 20-23.
    EXPECT_EQ(VM_Make(VM_POP, VMT_VAR, VMT_INT), 0x41250000u);
    // The offset shares its word with the opcode, so a backward branch stays negative only if the
    // sign is extended from the narrower field.
    EXPECT_EQ(VM_BranchOffset(VM_MakeBranch(VM_B, -3)), -3);
}

TEST(VMFormat, SourceLinesAndMarkers) {
    const char* text = "a\n#line Foo 10\nb\nc";
    const int32_t c = static_cast<int32_t>(std::strchr(text, 'c') - text);
    SVMDebugEntry e{0, c};
    char* name = nullptr;
    EXPECT_EQ(VM_GetSourceLine(&e, text, &name), 11);
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "Foo");
    // The name is handed over to the caller, who releases it with VM_Free.
    VM_Free(name);
    EXPECT_EQ(VM_GetSourceLine(&e, "a\nb\nc", nullptr), 3);
    EXPECT_EQ(VM_GetSourceLineText(&e, text), "c");
    // Beyond the end: the last character.
    SVMDebugEntry far{0, 1000};
    EXPECT_EQ(VM_GetSourceLine(&far, "a\nb\nc", nullptr), 3);
    EXPECT_EQ(VM_GetSourceLineText(&far, "one\r\ntwo"), "two");
    EXPECT_EQ(VM_GetSourceLine(nullptr, text, nullptr), -1);
    EXPECT_EQ(VM_GetSourceLineText(nullptr, text), "<unknown source line>");
    SVMDebugEntry past{0, 5};
    // Empty text has no last character to fall back on, so there is no line to give.
    EXPECT_EQ(VM_GetSourceLine(&past, "", nullptr), -1);
}

TEST(VMFormat, FindDebugEntry) {
    // Pairs of code offset and source position, in rising order of offset: (4, 10), (12, 20), (40,
    // 30).
    uint32_t words[] = {4, 10, 12, 20, 40, 30};
    VMBuffer debug(reinterpret_cast<uint8_t*>(words), sizeof words, false);
    // Offset 0 lies before the first entry, so nothing covers it.
    EXPECT_EQ(VM_FindDebugEntry(&debug, 0), nullptr);
    EXPECT_EQ(VM_FindDebugEntry(&debug, 4)->position, 10);
    // The last entry at or before the offset counts: 39 is still short of 40, so the entry at 12
    // answers.
    EXPECT_EQ(VM_FindDebugEntry(&debug, 39)->position, 20);
    EXPECT_EQ(VM_FindDebugEntry(&debug, 400)->position, 30);
    EXPECT_EQ(VM_FindDebugEntry(nullptr, 4), nullptr);
}

TEST(VMAsm, RoundTripsEveryForm) {
    // The comparison is of text, so a form added here must be spelled just as the disassembler
    // prints it, with labels numbered L0, L1, L2 in order of address.
    const std::string listing =
        "L0:\n"
        "push.e -5\npush.i 70000\npush.l -5000000000\npush.d 1.5\npush.f 0.25\npush.b 1\npush.s 3\npush.t7 2\n"
        "push.v -6.100000\npush.v -1.100001[]\npush.v stack.100002[]\npush.v 100005.100003\n"
        "pop.v.i -6.100000\npop.i.v stack.100002[]\npop.e.v 4 0\n"
        "call.i 100002 2\ndup.i 1\ndup.v 0\nbreak.e 0xffff\n"
        "conv.i.v\nadd.i.d\nneg.i\nnot.b\nseq.s.s\nret.v\nexit.i\npopz.v\n"
        "bt L1\nbf L0\npushenv L1\nL1:\npopenv L0\npopenv exit\nL2:\nb L2\n.word 0x12345678\n";
    std::vector<uint32_t> words;
    std::string err;
    ASSERT_TRUE(VM_Assemble(listing, words, &err)) << err;
    EXPECT_EQ(VM_Disassemble(words.data(), words.size()), listing);
}

TEST(VMAsm, ReportsBadListings) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"pushx.i 1", "line 1: unknown mnemonic 'pushx'"},
        {"push.e 1\nb nowhere", "line 2: unknown label 'nowhere'"},
        {"push.e 70000", "push.e takes a 16-bit value"},
        {"add.i", "takes 2 type suffix(es)"},
        {"push.v x.y", "unknown variable 'y'"},
        {"a:\na:", "label 'a' defined twice"},
    };
    for (const auto& c : cases) {
        std::vector<uint32_t> words;
        std::string err;
        EXPECT_FALSE(VM_Assemble(c.text, words, &err)) << c.text;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
    // Words that form no instruction come back as raw words.
    const uint32_t junk[] = {0x01000000u, 0xc0000000u};
    EXPECT_EQ(VM_Disassemble(junk, 2), ".word 0x01000000\n.word 0xc0000000\n");
}

namespace {

class VerifyTest : public VMTest {
protected:
    // Gives the verifier's message, or an empty string when the code is accepted. The buffer only
    // borrows the words, and its size is in bytes, hence the factor 4.
    std::string Check(const std::string& listing) {
        std::vector<uint32_t> words;
        std::string err;
        EXPECT_TRUE(VM_Assemble(listing, words, &err)) << err;
        VMBuffer buf(reinterpret_cast<uint8_t*>(words.data()), static_cast<int32_t>(words.size() * 4), false);
        char msg[256];
        return VM_Verify(&buf, msg, sizeof msg) ? "" : msg;
    }
};

}  // namespace

TEST_F(VerifyTest, RefusesMalformedCode) {
    // The listings assemble; it is the verifier that must refuse them. For example, push.d fills
    // three words, so b -1 after it lands inside the operand. In the bt case, L is reached with an
    // empty stack by the branch but with one integer by falling through.
    const struct {
        const char* listing;
        const char* message;
    } cases[] = {
        {".word 0x01000000", "unknown opcode 0x01"},
        {"push.e 1\n.word 0xc0000000", "operand runs past the end"},
        {"push.d 1\nb -1", "not an instruction"},
        {"b +100", "not an instruction"},
        {"popz.v", "stack underflow"},
        {"push.e 1\npopz.v", "expected .v"},
        {"push.s 999999", "string index 999999 outside the table"},
        {"call.i 99999 0\npopz.v", "function id 99999 does not exist"},
        {"popenv +0", "popenv without a with-record"},
        {"push.e 1\npushenv +1\npush.e 1", "pushenv does not lead to a popenv"},
        {"push.e 0\nbt L\npush.e 1\nL:\nexit.i", "the stack differs"},
        {"push.e 1\nconv.i.t7", "conversion between types"},
        {"push.e 1\nconv.i.v\npush.e 2\nconv.i.v\npop.e.v 3 0", "unsupported stack swap"},
        {"push.e 1\nret.i", "ret of type"},
        {"push.e 1\nconv.i.v\npop.b.v -6.100000", "pop with destination type"},
    };
    for (const auto& c : cases)
        EXPECT_NE(Check(c.listing).find(c.message), std::string::npos) << c.listing << ": " << Check(c.listing);
    // Returning takes a .v, so the integer has to be converted first; the ret.i case above is
    // refused for lacking this.
    EXPECT_EQ(Check("push.e 1\nconv.i.v\nret.v"), "");
    EXPECT_EQ(Check(""), "");
}

TEST_F(VerifyTest, TableCodeIsCheckedWhenLoaded) {
    std::vector<uint32_t> good, bad;
    ASSERT_TRUE(VM_Assemble("push.e 4\nconv.i.v\nret.v", good, nullptr));
    // Without conv.i.v the stack holds an integer where ret.v expects a .v.
    ASSERT_TRUE(VM_Assemble("push.e 4\nret.v", bad, nullptr));
    SCodeTableEntry entries[2] = {
        {"code_good", reinterpret_cast<uint8_t*>(good.data()), static_cast<int32_t>(good.size() * 4), nullptr, nullptr,
         0},
        {"code_bad", reinterpret_cast<uint8_t*>(bad.data()), static_cast<int32_t>(bad.size() * 4), nullptr, nullptr, 0},
    };
    Code_Table_Set(entries, 2, true);
    std::unique_ptr<CCode> g(CCode::FromCodeIndex(0, false));
    std::unique_ptr<CCode> b(CCode::FromCodeIndex(1, false));
    // A refused entry still yields a listed CCode object, only without bytecode.
    EXPECT_EQ(Code_Table_ListCount(), 2);
    EXPECT_NE(g->m_pBytecode, nullptr);
    EXPECT_EQ(b->m_pBytecode, nullptr);  // refused: it never runs
    EXPECT_NE(errors.Output().find("Error on load\nMalformed code code_bad (entry 1)"), std::string::npos)
        << errors.Output();
    // Starts at 0 so that the 4 can only come from the code having run.
    SValue r = SValue_Real(0);
    EXPECT_TRUE(Code_Execute(self, other, g.get(), &r));
    EXPECT_EQ(r.real, 4);
    b.reset();
    g.reset();
    EXPECT_EQ(Code_Table_ListCount(), 0);
    // The entries point at the bytes of good and bad, which end with this test, so the global
    // table must not keep them.
    Code_Table_Set(nullptr, 0, false);
}
