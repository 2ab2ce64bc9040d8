// Compiled code: constant folding into constant codes, recompilation, names,
// the code list, and the entry points that run code.
#include "VM_TestSupport.h"
#include "foundation/MemoryManager.h"
#include "support/Restore.h"

#include <thread>

TEST_F(VMTest, ConstantExpressionsNeedNoBytecode) {
    std::unique_ptr<CCode> c(CCode::FromSource("2*3", true));
    ASSERT_TRUE(c->Compile("Expr"));
    EXPECT_EQ(c->m_kind, CODE_CONSTANT);
    EXPECT_EQ(c->m_pBytecode, nullptr);
    SValue r = SValue_Real(0);
    EXPECT_TRUE(Code_Execute(self, other, c.get(), &r));
    EXPECT_EQ(r.real, 6);
    {
        Restore<bool> treePath(g_VMEnabled, false);
        r = SValue_Real(0);
        EXPECT_TRUE(Code_Execute(self, other, c.get(), &r));
    }
    EXPECT_EQ(r.real, 6);
}

TEST_F(VMTest, RecompilingKeepsTheFirstResultButTakesTheName) {
    std::unique_ptr<CCode> c(CCode::FromSource("x = 1", false));
    ASSERT_TRUE(c->Compile("Object.my obj.Step.0"));
    EXPECT_STREQ(c->m_pName, "Object.my_obj.Step.0");
    VMBuffer* first = c->m_pBytecode;
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(c->Compile("Second name\twith tab"));
    EXPECT_STREQ(c->m_pName, "Second_name_with_tab");
    EXPECT_NE(std::string(Code_ErrorState().lastErrorText).find("Internal Error: Recompiling compiled code."),
              std::string::npos);
    EXPECT_EQ(c->m_pBytecode, first);
}

TEST_F(VMTest, ProgramsWithoutInstructionsLeaveTheResult) {
    std::unique_ptr<CCode> c(CCode::FromSource("var a, b;", false));
    ASSERT_TRUE(c->Compile("Empty"));
    EXPECT_EQ(c->m_pBytecode, nullptr);
    SValue r = SValue_Real(42);
    EXPECT_TRUE(Code_Execute(self, other, c.get(), &r));
    EXPECT_EQ(r.real, 42);
}

TEST_F(VMTest, CodeListWorksWithoutACodeTable) {
    // A game built from source: offsets into the loaded file name the texts.
    static const char file[] = "\0x = 3\0y = x + 1";
    Code_Table_Set(nullptr, 0, false);
    Code_List_SetFileBase(reinterpret_cast<const uint8_t*>(file), sizeof file);
    const int a = Code_List_Add(1, false);
    const int b = Code_List_Add(7, false);
    const int c = Code_List_Add(0, false);
    EXPECT_EQ(b, a + 1);
    ASSERT_NE(Code_List_Get(a), nullptr);
    ASSERT_TRUE(Code_List_Get(a)->Compile("Room.create"));
    ASSERT_TRUE(Code_List_Get(b)->Compile("Instance.create"));
    SValue r = SValue_Real(0);
    Code_Execute(self, other, Code_List_Get(a), &r);
    Code_Execute(self, other, Code_List_Get(b), &r);
    EXPECT_EQ(Var(self, "y"), 4);
    EXPECT_EQ(Code_List_Get(c)->m_pSource, nullptr);
    EXPECT_EQ(Code_List_Get(c + 1), nullptr);
    Code_List_Free();
    Code_List_SetFileBase(nullptr, 0);
}

TEST_F(VMTest, FailuresOfTheTreePathAreReported) {
    std::unique_ptr<CCode> c(CCode::FromSource("x = 1", false));
    ASSERT_TRUE(c->Compile("Old"));
    Restore<bool> treePath(g_VMEnabled, false);
    SValue r = SValue_Real(0);
    // Without a tree interpreter installed the run fails; the value form says so.
    EXPECT_FALSE(Code_ExecuteForValue(self, other, c.get(), &r));
    ASSERT_EQ(r.Kind(), VALUE_STRING);
    EXPECT_STREQ(r.str, "ERROR");
    SValue_Free(&r);
    r = SValue_Real(0);
    EXPECT_FALSE(Code_Execute(nullptr, other, c.get(), &r));
    EXPECT_NE(std::string(Code_ErrorState().lastErrorText).find("Executing code for nil instance."), std::string::npos);
    std::unique_ptr<CCode> raw(CCode::FromSource("x = 1", false));
    EXPECT_FALSE(Code_ExecuteAndReport(self, other, raw.get(), &r));
    EXPECT_NE(errors.Output().find("Internal Error: Executing non-compiled code->"), std::string::npos);
}

TEST_F(VMTest, TinyEventRunsRepeatedlyWithoutGrowth) {
    std::unique_ptr<CCode> c(CCode::FromSource("x += 1", false));
    ASSERT_TRUE(c->Compile("Object.o.Step"));
    SValue r = SValue_Real(0);
    Code_Execute(self, other, c.get(), &r);
    const int64_t blocks = MemoryManager::BlocksInUse();
    for (int i = 0; i < 1000; ++i) Code_Execute(self, other, c.get(), &r);
    EXPECT_EQ(MemoryManager::BlocksInUse(), blocks);
    EXPECT_EQ(Var(self, "x"), 1001);
}

TEST_F(VMTest, ExpressionCodesYieldTheirValue) {
    RunSource("a = 4");
    EXPECT_EQ(RunReal("a * 2 + 1", true), 9);
    EXPECT_EQ(RunReal("a > 3", true), 1);
    SValue v = RunSource("\"n\" + \"m\"", true);  // folds to a constant
    ASSERT_EQ(v.Kind(), VALUE_STRING);
    EXPECT_STREQ(v.str, "nm");
    SValue_Free(&v);
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/lsan_interface.h>
#define WF_TEST_LSAN 1
#endif
#endif

// The scratch that compiling and checking keep for the next time (the arena's
// block, the generator's write buffers, the checker's tables) stays reachable
// from the process, after compiling on this thread and on one that has
// ended: a leak check right afterwards finds nothing.
TEST_F(VMTest, ScratchKeptForTheNextCompilationIsNoLeak) {
#ifdef WF_TEST_LSAN
    auto compile = [] {
        std::unique_ptr<CCode> c(CCode::FromSource("var i; for (i = 0; i < 3; i += 1) { x = i * 2 }", false));
        EXPECT_TRUE(c->Compile("Scratch"));
        EXPECT_NE(c->m_pBytecode, nullptr);
    };
    compile();
    std::thread worker(compile);
    worker.join();
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#else
    GTEST_SKIP() << "needs the leak checker";
#endif
}
