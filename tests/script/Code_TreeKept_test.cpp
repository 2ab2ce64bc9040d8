// What a compilation keeps: the syntax tree only where the tree interpreter
// may walk it (made again from the source when it turns out to be needed),
// and names looked up once within a name scope without changing the code.
#include <memory>
#include <string>
#include <vector>

#include "VM_TestSupport.h"
#include "script/Code_Compiler.h"
#include "script/Code_Interpret.h"
#include "script/Code_Resolve.h"
#include "support/Restore.h"

namespace {

std::string Bytes(const VMBuffer* buffer) {
    if (buffer == nullptr) return "<none>";
    return std::string(reinterpret_cast<const char*>(buffer->m_pBuffer), size_t(buffer->m_size));
}

std::string TreeOf(const char* source) {
    SCodeSource code;
    code.text = source;
    SCodeNode root;
    const bool ok = Code_CompileTree(&code, &root);
    std::string printed = ok ? Code_Tree_Print(&root) : "<error>";
    Code_Tree_Free(&root, false);
    return printed;
}

}  // namespace

// Compiled for the machine with no tree interpreter around, a code (and the
// codes sharing its compilation) still runs on the interpreter when the
// machine is turned off afterwards.
TEST_F(VMTest, CodeCompiledForTheMachineRunsOnTheTreeInterpreterLater) {
    Restore<CodeTreeExecutor> executor(Code_TreeExecutor(), nullptr);
    Restore<bool> machine(g_VMEnabled, true);
    const char* source = "var k; k = 4; x = k * 2; if (x > 5) { y = x + 1 } else y = 0";
    std::unique_ptr<CCode> first(CCode::FromSource(source, false));
    ASSERT_TRUE(first->Compile("Object.o.Step"));
    EXPECT_TRUE(first->m_treeDropped);
    EXPECT_EQ(first->m_tree.count, 0);
    std::unique_ptr<CCode> second(CCode::ShareCompiled(first.get(), "Script.again"));
    std::unique_ptr<CCode> third(CCode::ShareCompiled(first.get(), "Script.third"));

    SValue r = SValue_Real(0);
    EXPECT_TRUE(Code_Execute(self, other, second.get(), &r));
    EXPECT_EQ(Var(self, "y"), 9);

    Code_Interpret_Install();
    Restore<bool> tree(g_VMEnabled, false);
    for (CCode* code : {second.get(), first.get(), third.get()}) {
        SCOPED_TRACE(code->m_pName);
        SValue zero = SValue_Real(0);
        self->i_variables->Set(Code_Variable_Find("y"), kArrayNoIndex, &zero);
        EXPECT_TRUE(Code_ExecuteAndReport(self, other, code, &r));
        EXPECT_EQ(Var(self, "y"), 9);
        EXPECT_FALSE(code->m_treeDropped);
        EXPECT_EQ(Code_Tree_Print(&code->m_tree), TreeOf(source));
    }
    // The shared compilation holds one tree for all three.
    EXPECT_EQ(first->m_tree.children, third->m_tree.children);
    SValue_Free(&r);
}

// Where the interpreter may run the code (it is installed, or the machine is
// off) the tree is kept as the front end made it; a constant expression
// keeps its value either way.
TEST_F(VMTest, TreeIsKeptWhereTheInterpreterMayWalkIt) {
    Restore<CodeTreeExecutor> executor(Code_TreeExecutor(), nullptr);
    Code_Interpret_Install();
    Restore<bool> machine(g_VMEnabled, true);
    const char* source = "a = 1; b[2, a] = a + 3";
    std::unique_ptr<CCode> kept(CCode::FromSource(source, false));
    ASSERT_TRUE(kept->Compile("Kept"));
    EXPECT_FALSE(kept->m_treeDropped);
    EXPECT_EQ(Code_Tree_Print(&kept->m_tree), TreeOf(source));

    Code_TreeExecutor() = nullptr;
    std::unique_ptr<CCode> constant(CCode::FromSource("\"ab\" + \"cd\"", true));
    ASSERT_TRUE(constant->Compile("Constant"));
    EXPECT_EQ(constant->m_kind, CODE_CONSTANT);
    ASSERT_EQ(constant->m_constant.Kind(), VALUE_STRING);
    EXPECT_STREQ(constant->m_constant.str, "abcd");
}

// Codes compiled within one name scope (as the game's scripts are at
// start-up) come out as they do one by one, a name meaning a function before
// "(" and a variable or constant elsewhere in the same scope.
TEST_F(VMTest, NameScopeLeavesTheCodeAsItWas) {
    const std::vector<std::string> sources = {
        "t_sum = t_sum(1, 2) + c_red; t_arg = \"t_sum\"",
        "var t_sum; t_sum = 3; r = t_sum + t_arg(c_red)",
        "r = c_red + t_sum(4, t_sum); s = t_str(\"x\") + t_arg",
        "r = fresh_name; fresh_name = vk_left + c_red",
    };
    auto compileAll = [&](std::vector<std::string>* out) {
        std::vector<std::unique_ptr<CCode>> made;
        for (const std::string& text : sources) {
            made.emplace_back(CCode::FromSource(text.c_str(), false));
            ASSERT_TRUE(made.back()->Compile("Scoped")) << text << ": " << Code_ErrorState().lastErrorText;
            out->push_back(Bytes(made.back()->m_pBytecode));
        }
    };
    std::vector<std::string> alone, scoped;
    compileAll(&alone);
    {
        CCodeNameScope names;
        compileAll(&scoped);
        CCodeNameScope inner;  // scopes nest
        compileAll(&scoped);
    }
    ASSERT_EQ(scoped.size(), 2 * alone.size());
    for (size_t i = 0; i < scoped.size(); ++i)
        EXPECT_EQ(scoped[i], alone[i % alone.size()]) << sources[i % alone.size()];
}
