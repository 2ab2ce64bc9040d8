// The check of a shader source before any compiler sees it: its work (steps,
// and the bytes it holds at once) grows with its input and no faster, a call
// left open is refused in one pass, a stop request ends it at once, and the
// checks of one load share a budget.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/Shader_Translate.h"
#include "platform/os/OS_Signals.h"

namespace {

// n defines, each naming the one before, the last used in code.
std::string Chain(int n) {
    std::string s = "#define M0 1.0\n";
    for (int i = 1; i <= n; ++i) s += "#define M" + std::to_string(i) + " M" + std::to_string(i - 1) + "\n";
    return s + "float4 main() : COLOR0 { return M" + std::to_string(n) + "; }\n";
}

// n uses of a function-like macro, each opened with `use` and never closed in code.
std::string Open(int n, const std::string& use) {
    std::string s = "#define F(x) x\n";
    for (int i = 0; i < n; ++i) s += use;
    return s + "float4 main() : COLOR0 { return 1; }\n";
}

// A pixel shader's main returning the expression.
std::string Main(const std::string& value) { return "float4 main() : COLOR0 { return " + value + "; }\n"; }

// depth defines, each naming the one before twice (`form`: "%" stands for it).
std::string Doubling(int depth, const std::string& form) {
    std::string s = "#define M0 1.0\n";
    for (int i = 1; i <= depth; ++i) {
        std::string body = form;
        for (size_t at; (at = body.find('%')) != std::string::npos;) body.replace(at, 1, "M" + std::to_string(i - 1));
        s += "#define M" + std::to_string(i) + " " + body + "\n";
    }
    return s;
}

// n uses of an ordinary macro.
std::string Uses(int n) {
    std::string s = "#define SQ(v) ((v) * (v))\nfloat4 main() : COLOR0 { float x = 1;";
    for (int i = 0; i < n; ++i) s += " x = SQ(x + " + std::to_string(i) + ");";
    return s + " return x; }\n";
}

// A body of n parameters made nothing, used n times.
std::string EmptyUses(int n) {
    std::string s = "#define F(x)";
    for (int i = 0; i < n; ++i) s += " x";
    s += "\n";
    for (int i = 0; i < n; ++i) s += "F()\n";
    return s + "float4 main() : COLOR0 { return 1; }\n";
}

// A token pasted together n times.
std::string Pasted(int n) {
    std::string s = "#define A x";
    for (int i = 0; i < n; ++i) s += "##x";
    return s + "\nfloat4 main() : COLOR0 { return A; }\n";
}

// Checks the source: it passes when `wanted` is null, else it is refused
// with an error holding `wanted`.
SShaderCheckWork Check(const std::string& source, const char* wanted) {
    SShaderCheckWork work;
    std::string error;
    const bool passed = Shader_CheckSource(source.data(), source.size(), &error, &work);
    EXPECT_EQ(passed, wanted == nullptr) << source.substr(0, 80) << ": " << error;
    if (wanted != nullptr) {
        EXPECT_NE(error.find(wanted), std::string::npos) << error;
    }
    return work;
}

// Each case at a size and twice that size: the second costs at most a little
// over twice the steps and the bytes held of the first, and neither more than
// the check's limit, whatever the verdict.
TEST(ShaderSource, WorkGrowsWithTheInputAndNoFaster) {
    const struct {
        const char* what;
        std::string (*make)(int);
        int n;
        const char* error;  // nullptr: passes
    } cases[] = {
        {"a chain of defines", [](int n) { return Chain(n); }, 12000, nullptr},
        {"calls left open, closed in directives", [](int n) { return Open(n, "F(\n#if )\n#endif\n"); }, 32000,
         "left open"},
        {"uses of an ordinary macro", Uses, 10000, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const SShaderCheckWork once = Check(c.make(c.n), c.error);
        const SShaderCheckWork twice = Check(c.make(2 * c.n), c.error);
        EXPECT_LE(double(twice.steps), 2.5 * double(once.steps));
        EXPECT_LE(double(twice.peakBytes), 2.5 * double(once.peakBytes));
        EXPECT_LE(twice.steps, kShaderMaxCheckSteps + kShaderMaxSourceBytes);
    }
}

// Sources at the size limit that would cost the check far more than its
// limit: each is refused within it, holding a few megabytes at most.
TEST(ShaderSource, TheCheckStopsAtItsLimits) {
    const struct {
        const char* what;
        std::string source;
        const char* error;
    } cases[] = {
        {"a chain of defines to the size limit", Chain(48000), nullptr},
        {"a body that makes nothing, used over and over", EmptyUses(100000), "expands too far"},
        {"a token pasted to a great length", Pasted(100000), "expands too far"},
        {"doubling, 18 deep", Doubling(18, "(%+%)") + Main("M18"), "expands too far"},
        {"doubling, 40 deep", Doubling(40, "% %") + Main("M40"), "expands too far"},
        {"an argument that is never used still expands", "#define F(x) 1\n" + Doubling(40, "% %") + Main("F(M40)"),
         "expands too far"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_LE(c.source.size(), kShaderMaxSourceBytes);
        const SShaderCheckWork work = Check(c.source, c.error);
        EXPECT_LE(work.steps, kShaderMaxCheckSteps + kShaderMaxSourceBytes);
        EXPECT_LE(work.peakBytes, uint64_t(64) << 20);
    }
}

// A call of a function-like macro that is never closed is refused, and so
// are openers closed by brackets of another kind; brackets that close their
// own kind, in code or through macros, pass.
TEST(ShaderSource, CallsLeftOpenAndStrayClosersAreRefused) {
    const struct {
        std::string source;
        const char* error;  // nullptr: passes
    } cases[] = {
        {Open(64000, "F(]\n"), "nests brackets"},
        {Open(64000, "F(}\n"), "nests brackets"},
        {Open(64000, "F(\n#if )\n#endif\n"), "left open"},
        {Open(1, "F(1"), "left open"},
        {"#define F(x) x\n#define G(x) x\n#if G(F()\n#endif\nfloat4 main() : COLOR0 { return 1; }\n", "left open"},
        {"#define F(x) x\n#define G(x) x\nfloat4 main() : COLOR0 { return G(F(1)) + F({1, 2}); }\n", nullptr},
        {"#define BEGIN {\n#define END }\nfloat4 main() : COLOR0 BEGIN return 1; END\n", nullptr},
        {"#define F(x) x\nfloat4 main() : COLOR0 { return F; }\n", nullptr},
    };
    for (const auto& c : cases) Check(c.source, c.error);
}

class ShaderSourceStop : public ::testing::Test {
protected:
    void SetUp() override { OS_SetStopRequested(false); }
    void TearDown() override { OS_SetStopRequested(false); }
};

// A stop request ends a check within its first thousand steps, whatever the
// source would have cost.
TEST_F(ShaderSourceStop, AStopEndsTheCheck) {
    OS_SetStopRequested(true);
    for (const std::string& source : {Chain(16000), Doubling(18, "(%+%)") + Main("M18"), EmptyUses(100000)}) {
        const SShaderCheckWork work = Check(source, "stopped");
        EXPECT_TRUE(work.stopped);
        EXPECT_LE(work.steps, 1024u);
    }
}

// The checks of one load share a budget: 300 sources that each pass on their
// own (17-deep doubling, after a stray "}" that ends the compiler's reading
// at once) are checked until the budget is spent, and the rest are not
// tried, with the reason. A stop before the checks leaves every source
// untried and starts no helper.
TEST_F(ShaderSourceStop, TheChecksOfALoadShareABudgetAndStop) {
    const std::string source = Doubling(17, "(%+%)") + "}\n" + Main("M17");
    const SShaderCheckWork one = Check(source, nullptr);
    const size_t withinBudget = size_t(kShaderMaxLoadMacroTokens / one.madeTokens) + 1;
    std::vector<SShaderJob> jobs(300, SShaderJob{source.data(), source.size(), true});
    std::vector<SShaderTranslation> results;
    std::vector<bool> ok;
    EXPECT_EQ(Shader_TranslateAll(jobs, &results, &ok), "the macros of this load's sources expand too far");
    for (size_t i = 0; i < jobs.size(); ++i) {
        EXPECT_FALSE(ok[i]);
        EXPECT_EQ(results[i].notTried, i >= withinBudget) << i << ": " << results[i].error;
    }

    OS_SetStopRequested(true);
    const int runs = Shader_HelperRuns();
    EXPECT_EQ(Shader_TranslateAll(jobs, &results, &ok), "the load was stopped");
    for (size_t i = 0; i < jobs.size(); ++i) EXPECT_TRUE(results[i].notTried) << i;
    EXPECT_EQ(Shader_HelperRuns(), runs);
}

}  // namespace
