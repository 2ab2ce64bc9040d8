// Builtins that walk nested values as game code calls them: a list or an
// array that holds one child twice at each level is refused past the bound
// of one walk with a clear, non-fatal error, the builtin answers its empty
// value, and the game goes on; within the bound each writes the whole.
#include <gtest/gtest.h>

#include "builtins/Script_Builtins_Fixture.h"
#include "foundation/FileTestHelpers.h"
#include "foundation/LoadSave.h"
#include "support/Walk_Fixture.h"

namespace {

class WalkBuiltins : public ScriptBuiltins {
protected:
    void SetUp() override {
        ScriptBuiltins::SetUp();
        if (vmtest::FunctionId("string") < 0) InitMathFunctions();
        if (vmtest::FunctionId("json_encode") < 0) File_RegisterFunctions();
        if (vmtest::FunctionId("show_debug_message") < 0) InitMiscFunctions();
        LoadSave_Reset();
        LoadSave_SetGameDirectory(tmp.MakeDir("game").c_str());
        LoadSave_SetSaveArea("WalkGame", false);
    }
    void TearDown() override {
        LoadSave_Reset();
        ScriptBuiltins::TearDown();
    }
    wftest::TempDir tmp;
    wftest::ScopedEnv xdg{"XDG_DATA_HOME", (tmp / "data").c_str()};
};

// Game code that leaves in `c` an array of `levels` levels, each holding the
// one below twice, and in `l` a ds_list built the same way.
std::string SharedChildren(int levels) {
    const std::string n = std::to_string(levels);
    return "c = \"leaf\"; for (i = 0; i < " + n +
           "; i += 1) { var n; n = 0; n[1] = c; n[0] = c; c = n; }"
           "l = ds_list_create(); ds_list_add(l, \"leaf\");"
           "for (i = 0; i < " +
           n +
           "; i += 1) { k = ds_list_create(); ds_list_add(k, l); ds_list_add(k, l);"
           " ds_list_mark_as_list(k, 0); ds_list_mark_as_list(k, 1); l = k; }"
           "m = ds_map_create(); ds_map_add_list(m, \"top\", l);"
           "a = ds_map_create(); ds_map_add(a, \"top\", c);"
           "w = ds_list_create(); ds_list_add(w, c);";
}

TEST_F(WalkBuiltins, SharedChildrenPastTheBoundAreRefusedAndTheGameGoesOn) {
    const walktest::CWalkLimit limit(1 << 14);
    const struct {
        const char* call;
        const char* builtin;
    } cases[] = {
        {"r = string(c);", "string"},
        {"show_debug_message(c); r = \"\";", "show_debug_message"},
        {"r = ds_list_write(w);", "ds_list_write"},
        {"r = json_encode(m);", "json_encode"},
        {"r = json_encode(a);", "json_encode"},
    };
    for (const auto& c : cases) {
        for (const int levels : {4, 16}) {
            Clean();
            Code_Error_Reset();
            errors.Rearm();
            const size_t before = errors.Output().size();
            const std::string text = RunText(SharedChildren(levels) + c.call + " after = 1; return r;");
            const std::string out = errors.Output().substr(before);
            EXPECT_EQ(Var(self, "after"), 1) << c.call;
            EXPECT_EQ(out.find("FATAL"), std::string::npos) << c.call << "\n" << out;
            const std::string refusal = std::string(c.builtin) + ": refused: the nested values take more than";
            if (levels == 4) {
                EXPECT_EQ(out.find("refused"), std::string::npos) << c.call << "\n" << out;
                if (std::string(c.builtin) != "show_debug_message") EXPECT_GT(text.size(), 16u * 4) << c.call;
            } else {
                EXPECT_EQ(text, "") << c.call;
                EXPECT_NE(out.find(refusal), std::string::npos) << c.call << "\n" << out;
            }
        }
    }
    Code_Error_Reset();
    errors.Rearm();
}

// A secure map that cannot be written leaves the file saved before it as it
// was: nothing the player saved is lost.
TEST_F(WalkBuiltins, ARefusedSecureSaveKeepsTheOlderFile) {
    const walktest::CWalkLimit limit(1 << 14);
    RunSource("s = ds_map_create(); ds_map_add(s, \"gold\", 12); ds_map_secure_save(s, \"save.dat\");");
    const std::string path = tmp / "data/WalkGame/save.dat";
    const std::string saved = wftest::ReadFileText(path);
    ASSERT_FALSE(saved.empty());
    Clean();
    RunSource(SharedChildren(16) + "ds_map_secure_save(m, \"save.dat\");");
    EXPECT_EQ(wftest::ReadFileText(path), saved);
    EXPECT_NE(errors.Output().find("refused"), std::string::npos);
    Code_Error_Reset();
    errors.Rearm();
}

}  // namespace
