// The named-constant table: the builtin constants' count and values, the
// resolution order, game constants with value texts, and names ignoring case.
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Compiler_Fixture.h"
#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "platform/os/OS_MessageBox.h"
#include "script/Code_Constants_Table.h"
#include "script/Code_Fold.h"
#include "script/Code_Main.h"
#include "script/Code_Operators.h"
#include "script/Code_ResourceFinders.h"
#include "script/VM_Exec.h"

namespace {

class Constants : public CompilerTest {
protected:
    void SetUp() override {
        CompilerTest::SetUp();
        OS_SetHeadless(true);
    }
    void TearDown() override {
        Code_Constant_SetEvaluator(nullptr);
        Code_Constant_SetResourceFinder(CODE_RESOURCE_SPRITE, nullptr);
        CompilerTest::TearDown();
    }

    static double Real(const char* name) {
        SValue v;
        EXPECT_TRUE(Code_Constant_Resolve(name, &v)) << name;
        EXPECT_EQ(v.kind, static_cast<uint32_t>(VALUE_REAL)) << name;
        double d = v.real;
        SValue_Free(&v);
        return d;
    }
    static bool Known(const char* name) {
        SValue v;
        bool found = Code_Constant_Resolve(name, &v);
        SValue_Free(&v);
        return found;
    }
};

TEST_F(Constants, BuiltinCountAndValues) {
    // 435 of the script engine (433 without the two calling conventions) and
    // the platform-service group's 82.
    EXPECT_EQ(Code_Constant_Count(), 435 + 82);
    Code_Constant_Free();
    EXPECT_EQ(Code_Constant_Count(), 0);
    Code_Constant_RegisterBuiltins(false);
    EXPECT_EQ(Code_Constant_Count(), 433 + 82);
    EXPECT_FALSE(Known("dll_stdcall"));
    EXPECT_FALSE(Known("dll_cdecl"));
    Code_Constant_Free();
    Code_Constant_RegisterBuiltins(true);
    EXPECT_EQ(Real("dll_stdcall"), 1);
    // Taken out again (a game that leaves the library builtins out), the
    // others keep their values.
    Code_Constant_RemoveExternalCalls();
    EXPECT_EQ(Code_Constant_Count(), 433 + 82);
    EXPECT_FALSE(Known("dll_stdcall"));
    EXPECT_FALSE(Known("dll_cdecl"));
    EXPECT_EQ(Real("c_red"), 255);
    EXPECT_EQ(Real("self"), -1);
    Code_Constant_Free();
    Code_Constant_RegisterBuiltins(true);

    struct Expect {
        const char* name;
        double value;
    };
    const Expect values[] = {
        {"self", -1},
        {"other", -2},
        {"all", -3},
        {"noone", -4},
        {"global", -5},
        {"local", -7},
        {"true", 1},
        {"false", 0},
        {"pr_pointlist", 1},
        {"pr_trianglefan", 6},
        {"c_aqua", 16776960},
        {"c_red", 255},
        {"c_orange", 4235519},
        {"c_white", 16777215},
        {"bm_subtract", 3},
        {"bm_zero", 1},
        {"bm_inv_dest_colour", 10},
        {"bm_src_alpha_sat", 11},
        {"se_equalizer", 64},
        {"fa_right", 2},
        {"fa_bottom", 2},
        {"mb_any", -1},
        {"mb_middle", 3},
        {"vk_return", 13},
        {"vk_alt", 18},
        {"vk_escape", 27},
        {"vk_f1", 112},
        {"vk_f12", 123},
        {"vk_numpad9", 105},
        {"vk_ralt", 165},
        {"gp_face1", 32769},
        {"gp_axisrv", 32788},
        {"ev_step", 3},
        {"ev_keyrelease", 10},
        {"ev_global_release", 13},
        {"ev_joystick1_down", 19},
        {"ev_joystick1_button8", 28},
        {"ev_joystick2_left", 31},
        {"ev_joystick2_button8", 43},
        {"ev_global_middle_release", 58},
        {"ev_mouse_wheel_down", 61},
        {"ev_user0", 10},
        {"ev_user15", 25},
        {"ev_close_button", 30},
        {"ev_step_end", 2},
        {"ev_gui", 64},
        {"ty_string", 1},
        {"buffer_grow", 1},
        {"buffer_vbuffer", 4},
        {"buffer_u8", 1},
        {"buffer_s16", 4},
        {"buffer_f64", 9},
        {"buffer_text", 13},
        {"buffer_seek_end", 2},
        {"fa_archive", 32},
        {"cr_default", 0},
        {"cr_beam", -4},
        {"cr_size_nesw", -6},
        {"cr_size_all", -22},
        {"pt_shape_snow", 13},
        {"ps_shape_line", 3},
        {"ps_change_motion", 2},
        {"ef_snow", 11},
        {"display_portrait_flipped", 3},
        {"phy_joint_reaction_torque", 6},
        {"phy_joint_angle", 8},
        {"phy_joint_motor_speed", 7},
        {"phy_joint_frequency", 18},
        {"phy_debug_render_collision_pairs", 64},
        {"audio_falloff_exponent_distance_clamped", 6},
        {"audio_3d", 2},
        {"ov_achievements", 5},
        {"lb_disp_time_ms", 3},
        {"ugc_visiblity_private", 2},
        {"ugc_query_RankedByTextSearch", 11},
        {"ugc_sortorder_ForModeration", 6},
        {"ugc_list_Followed", 8},
        {"ugc_match_ControllerBindings", 11},
        {"timezone_utc", 1},
        {"os_unknown", -1},
        {"os_linux", 6},
        {"os_llvm_winphone", 65543},
        {"device_emulator", 256},
        {"browser_ie_mobile", 10},
        {"achievement_challenge_launched", 1011},
        {"of_challenge_tie", 2},
        {"asset_timeline", 8},
        {"ds_type_priority", 6},
        {"fb_login_forcing_safari", 5},
    };
    for (const Expect& e : values) EXPECT_EQ(Real(e.name), e.value) << e.name;

    // pi is the single-precision value widened, so it is not the double pi.
    EXPECT_EQ(Real("pi"), static_cast<double>(static_cast<float>(M_PI)));
    EXPECT_NE(Real("pi"), 3.141592653589793);
    // Names that do not exist, spelled as some might expect them.
    for (const char* name : {"bm_inv_dest_color", "ugc_visibility_public", "cr_size", "os_type", "vk_f13"}) {
        EXPECT_FALSE(Known(name)) << name;
    }
}

TEST_F(Constants, EveryBuiltinNameIsAnIdentifierAndRunsStartWithAValue) {
    ASSERT_GT(g_BuiltinConstantCount, 0);
    EXPECT_EQ(g_BuiltinConstants[0].step, CONSTANT_VALUE);
    for (int i = 0; i < g_BuiltinConstantCount; ++i) {
        EXPECT_TRUE(Code_Constant_IsIdentifier(g_BuiltinConstants[i].name)) << g_BuiltinConstants[i].name;
    }
}

TEST_F(Constants, ResolutionOrder) {
    // A resource named like a constant hides it; a game constant hides a builtin one.
    Code_Constant_SetResourceFinder(CODE_RESOURCE_SPRITE,
                                    [](const char* n) -> int32_t { return strcmp(n, "c_red") == 0 ? 4 : -1; });
    EXPECT_EQ(Real("c_red"), 4);
    Code_Constant_SetResourceFinder(CODE_RESOURCE_SPRITE, nullptr);
    EXPECT_EQ(Real("c_red"), 255);
    EXPECT_TRUE(Code_Constant_AddUser("c_red"));
    EXPECT_EQ(Real("c_red"), 0);

    // Case: resolution is exact, the key-name lookup ignores case.
    SValue v;
    EXPECT_FALSE(Code_Constant_Resolve("VK_ESCAPE", &v));
    EXPECT_EQ(v.kind, static_cast<uint32_t>(VALUE_REAL));
    EXPECT_EQ(v.real, -1);
    const SValue* key = Code_Constant_FindNoCase("VK_ESCAPE");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->real, 27);
    EXPECT_EQ(Code_Constant_FindNoCase("no_such_key"), nullptr);
}

TEST_F(Constants, GameConstantNames) {
    EXPECT_TRUE(Code_Constant_AddUser("  spaced_name \t"));
    EXPECT_EQ(Real("spaced_name"), 0);
    EXPECT_FALSE(Known("  spaced_name \t"));
    // Bytes from 0x80 on are blank at either end: a UTF-8 letter there goes.
    EXPECT_TRUE(Code_Constant_AddUser("MYC\xc3\xa9"));
    EXPECT_EQ(Real("MYC"), 0);

    const char* valid[] = {"a", "_", "_a1", "Z9_"};
    for (const char* name : valid) EXPECT_TRUE(Code_Constant_IsIdentifier(name)) << name;
    const char* invalid[] = {"", "1a", "a-b", "a b", "\xc3\xa9"};
    for (const char* name : invalid) EXPECT_FALSE(Code_Constant_IsIdentifier(name)) << name;

    int before = Code_Constant_Count();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Code_Constant_AddUser(" 9lives "));
    EXPECT_FALSE(Code_Constant_AddUser(""));
    std::string shown = testing::internal::GetCapturedStderr();
    EXPECT_NE(shown.find("Constant name 9lives  is not valid."), std::string::npos) << shown;
    EXPECT_NE(shown.find("Constant name   is not valid."), std::string::npos) << shown;
    EXPECT_EQ(Code_Constant_Count(), before);
}

TEST_F(Constants, GameConstantsTakeTheValueOfTheirText) {
    TErrStreamConsole log;
    tagIConsole* saved = DebugConsole;
    DebugConsole = &log;
    const char* names[] = {"WIDTH", "HALF", "TINT", "TITLE", "BROKEN", "RUNTIME", "AFTER"};
    const char* texts[] = {"320", "WIDTH / 2", "c_red | $ff00", "'Game' + ' One'", "1 +", "sqr(2)", "HALF + 1"};
    EXPECT_TRUE(Code_Constant_Prepare(names, texts, 7));
    DebugConsole = saved;

    EXPECT_EQ(Real("WIDTH"), 320);
    EXPECT_EQ(Real("HALF"), 160);  // a later constant uses an earlier one
    EXPECT_EQ(Real("TINT"), 65535);
    SValue title;
    ASSERT_TRUE(Code_Constant_Resolve("TITLE", &title));
    ASSERT_EQ(title.kind, static_cast<uint32_t>(VALUE_STRING));
    EXPECT_STREQ(title.str, "Game One");
    SValue_Free(&title);
    EXPECT_EQ(Real("BROKEN"), 0);   // does not compile: 0, and a line naming it
    EXPECT_EQ(Real("RUNTIME"), 0);  // needs running code and nothing can run it
    EXPECT_EQ(Real("AFTER"), 161);
    std::string text = log.Text();
    EXPECT_NE(text.find("BROKEN"), std::string::npos) << text;
    EXPECT_NE(text.find("RUNTIME"), std::string::npos) << text;
    EXPECT_EQ(text.find("WIDTH"), std::string::npos) << text;
    // A failed text leaves no pending compile error behind.
    EXPECT_FALSE(Code_ErrorState().pending);

    // The execution layer's evaluator computes what folding cannot.
    Code_Constant_SetEvaluator([](const char* text, SValue* result) {
        *result = SValue_Real(strcmp(text, "sqr(3)") == 0 ? 9.0 : -1.0);
        return true;
    });
    EXPECT_TRUE(Code_Constant_AddUserValue("NINE", "sqr(3)"));
    EXPECT_EQ(Real("NINE"), 9);
}

TEST_F(Constants, PrepareStopsAtTheFirstInvalidName) {
    const char* names[] = {"ONE", "2bad", "THREE"};
    const char* texts[] = {"1", "2", "3"};
    testing::internal::CaptureStderr();
    EXPECT_FALSE(Code_Constant_Prepare(names, texts, 3));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(Real("ONE"), 1);
    EXPECT_FALSE(Known("THREE"));
}

TEST_F(Constants, GameConstantDefinedFromAnotherInCompiledCode) {
    const char* names[] = {"SPEED", "FAST"};
    const char* texts[] = {"4", "SPEED * 2"};
    ASSERT_TRUE(Code_Constant_Prepare(names, texts, 2));
    EXPECT_EQ(Compile("a = FAST + SPEED"), "{(= a@-6 12)}");
}

// Game constants that repeat one long name and one long value text: the table
// keeps one entry whose value shares the computed text, so memory follows
// the file's texts and not the number of declarations; the last value wins,
// for the exact name and for the name ignoring case alike.
TEST_F(Constants, ARepeatedNameReplacesItsConstantAndValuesShareOneText) {
    const std::string name = "N" + std::string(64 * 1024, 'n');
    const std::string text = "\"" + std::string(64 * 1024, 'v') + "\"";
    constexpr int kCount = 8000;
    std::vector<const char*> names(kCount, name.c_str()), texts(kCount, text.c_str());
    const int before = Code_Constant_Count();
    const int64_t bytes = MemoryManager::BytesInUse();
    ASSERT_TRUE(Code_Constant_Prepare(names.data(), texts.data(), kCount));
    EXPECT_EQ(Code_Constant_Count(), before + 1);
    EXPECT_LT(MemoryManager::BytesInUse() - bytes, 4 * 64 * 1024);
    SValue v;
    ASSERT_TRUE(Code_Constant_Resolve(name.c_str(), &v));
    ASSERT_EQ(v.Kind(), VALUE_STRING);
    EXPECT_EQ(std::strlen(v.str), 64u * 1024u);
    SValue_Free(&v);

    // Set again and again under names that differ in case only.
    Code_Constant_AddReal("Mixed", 1);
    Code_Constant_AddReal("MIXED", 2);
    Code_Constant_AddReal("Mixed", 3);
    EXPECT_EQ(Code_Constant_Count(), before + 3);
    EXPECT_EQ(Real("Mixed"), 3);
    EXPECT_EQ(Real("MIXED"), 2);
    ASSERT_NE(Code_Constant_FindNoCase("mixed"), nullptr);
    EXPECT_EQ(Code_Constant_FindNoCase("mixed")->real, 3);
    Code_Constant_AddReal("MIXED", 4);
    EXPECT_EQ(Code_Constant_FindNoCase("mixed")->real, 4);
}

// Folding has a budget for the whole game: constants whose texts differ (so
// none shares another's value) fold into strings until the budget is spent;
// the rest fail with a clear message and are 0, and memory stays within it.
TEST_F(Constants, FoldedStringsShareOneBudgetPerGame) {
    Code_Fold_ResetBudget();
    EXPECT_EQ(Code_Fold_BudgetLeft(), int64_t{1} << 28);
    constexpr int64_t kBudget = int64_t{4} << 20;
    Code_Fold_ResetBudget(kBudget);
    struct BudgetBack {
        ~BudgetBack() { Code_Fold_ResetBudget(); }
    } budgetBack;

    constexpr int kCount = 8;
    std::vector<std::string> nameTexts, valueTexts;
    for (int i = 0; i < kCount; ++i) {
        nameTexts.push_back("BIG" + std::to_string(i));
        valueTexts.push_back("1048576*\"x\"" + std::string(static_cast<size_t>(i), ' '));
    }
    std::vector<const char*> names, texts;
    for (int i = 0; i < kCount; ++i) {
        names.push_back(nameTexts[i].c_str());
        texts.push_back(valueTexts[i].c_str());
    }
    TErrStreamConsole log;
    tagIConsole* saved = DebugConsole;
    DebugConsole = &log;
    const int64_t bytes = MemoryManager::BytesInUse();
    MemoryManager::ResetThreadPeak();
    const bool ok = Code_Constant_Prepare(names.data(), texts.data(), kCount);
    const int64_t peak = MemoryManager::ThreadPeakBytes();
    DebugConsole = saved;
    ASSERT_TRUE(ok);
    EXPECT_LE(MemoryManager::BytesInUse() - bytes, kBudget + (int64_t{64} << 10));
    // The folded texts are made once each, in their final blocks: the peak
    // stays near the budget, whatever the way a text takes to its constant.
    EXPECT_LE(peak, kBudget + (int64_t{64} << 10));
    for (int i = 0; i < kCount; ++i) {
        SValue v;
        ASSERT_TRUE(Code_Constant_Resolve(names[i], &v));
        if (i < 4) {
            ASSERT_EQ(v.Kind(), VALUE_STRING) << names[i];
            EXPECT_EQ(std::strlen(v.str), size_t{1} << 20);
        } else {
            EXPECT_EQ(v.Kind(), VALUE_REAL) << names[i];
            EXPECT_EQ(v.real, 0) << names[i];
            EXPECT_NE(std::string(log.Text()).find("Constant " + nameTexts[i] + ":"), std::string::npos) << log.Text();
        }
        SValue_Free(&v);
    }
    EXPECT_EQ(Code_Fold_BudgetLeft(), 0);
    // Code that uses them takes the constants' own blocks into its string
    // table: compiling it copies none of the texts.
    MemoryManager::ResetThreadPeak();
    {
        const CVMStringTableScope table(0, nullptr);  // the strings go with it
        std::unique_ptr<CCode> uses(CCode::FromSource("a = BIG0; b = BIG1; c = BIG0 == BIG1; d = BIG0", false));
        EXPECT_TRUE(uses->Compile("Test.uses"));
    }
    EXPECT_LE(MemoryManager::ThreadPeakBytes(), int64_t{256} << 10);
    // Folding in code is charged alike, with the message of a spent budget.
    std::unique_ptr<CCode> code(CCode::FromSource("a = \"xy\" + \"z\"", false));
    EXPECT_FALSE(code->Compile("Test.code"));
    EXPECT_NE(
        std::string(Code_ErrorState().lastErrorText ? Code_ErrorState().lastErrorText : "").find(kCodeFoldBudgetSpent),
        std::string::npos);
}

}  // namespace
