// The defined native functions against the test library: where a library
// name is looked for and which names are refused, the definitions refused,
// calls with strings and 16 reals, freeing and loading again, native calls
// switched off, and the callbacks handed to a library.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "extensions/DLL_Functions.h"
#include "foundation/LoadSave.h"
#include "foundation/Run_CommandLine.h"
#include "script/Error_Capture.h"
#include "support/Restore.h"
#include "world/World_TestSupport.h"

namespace {

namespace fs = std::filesystem;
using wftest::TempDir;

// A game folder holding copies of the test library under several names; the
// table of defined functions starts and ends empty.
class DLLFunctionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_savedGame = LoadSave_GetGameDirectory();
        LoadSave_SetGameDirectory(m_dir.path.c_str());
        DLL_Reset();
    }
    void TearDown() override {
        DLL_Reset();
        if (m_savedGame.empty())
            LoadSave_Reset();
        else
            LoadSave_SetGameDirectory(m_savedGame.c_str());
    }
    void Place(const std::string& relative) {
        const fs::path target = fs::path(m_dir.path) / relative;
        fs::create_directories(target.parent_path());
        fs::copy_file(WF_TEST_EXTENSION, target, fs::copy_options::overwrite_existing);
    }
    int DefineConcat(const char* file, const std::vector<std::string>& folders = {}) {
        const bool strings[2] = {true, true};
        return DLL_Define(file, "wf_concat", 2, strings, true, folders);
    }
    std::string CallConcat(int index, const char* a, const char* b) {
        SValue args[2] = {SValue_Real(0), SValue_Real(0)};
        SValue_SetString(&args[0], a);
        SValue_SetString(&args[1], b);
        SValue result = SValue_Real(0);
        DLL_Call(index, 2, args, &result);
        std::string text = result.Kind() == VALUE_STRING ? (result.str ? result.str : "<null>") : "<real>";
        for (SValue& a : args) SValue_Free(&a);
        SValue_Free(&result);
        return text;
    }

    TempDir m_dir;
    std::string m_savedGame;
    ErrorCapture m_output;  // the output console's lines
};

TEST_F(DLLFunctionsTest, NamesAreLookedForOnlyInsideTheGameFolder) {
    Place("plain.dll");
    Place("swapped.so");
    Place("libprefixed.so");
    Place("pkg/libpackaged.so");
    struct Case {
        const char* name;
        std::vector<std::string> folders;
        std::string found;  // relative to the game folder; "" when refused
        const char* reason;
    };
    const Case cases[] = {
        {"plain.dll", {}, "plain.dll", nullptr},
        {"swapped.dll", {}, "swapped.so", nullptr},
        {"prefixed.dll", {}, "libprefixed.so", nullptr},
        {"PREFIXED.DLL", {}, "", "not found"},  // names are case-sensitive here
        {"packaged.dll", {"pkg"}, "pkg/libpackaged.so", nullptr},
        {"packaged.dll", {}, "", "not found"},
        {"packaged.dll", {"../elsewhere"}, "", "not found"},
        {"pkg\\libpackaged.so", {}, "pkg/libpackaged.so", nullptr},
        {"../plain.dll", {}, "", "the name holds a \"..\" part"},
        {"pkg/../plain.dll", {}, "", "the name holds a \"..\" part"},
        {"/usr/lib/x86_64-linux-gnu/libc.so.6", {}, "", "an absolute path outside the game folder"},
        {"libc.so.6", {}, "", "not found"},  // never the system's search path
        {"", {}, "", "no library name"},
    };
    for (const Case& c : cases) {
        std::string why;
        const std::string path = DLL_ResolvePath(c.name, c.folders, &why);
        if (c.found.empty()) {
            EXPECT_EQ(path, "") << c.name;
            EXPECT_EQ(why.rfind(c.reason, 0), 0u) << c.name << ": " << why;
        } else {
            EXPECT_EQ(path, m_dir.path + "/" + c.found) << c.name << ": " << why;
        }
    }
    // An absolute path inside the game folder is taken as it is.
    std::string why;
    EXPECT_EQ(DLL_ResolvePath((m_dir.path + "/plain.dll").c_str(), {}, &why), m_dir.path + "/plain.dll") << why;
    // The reason lists every candidate looked at.
    DLL_ResolvePath("gone.dll", {"pkg"}, &why);
    EXPECT_EQ(why, "not found (looked for " + m_dir.path + "/gone.dll, " + m_dir.path + "/gone.so, " + m_dir.path +
                       "/libgone.so, " + m_dir.path + "/pkg/gone.dll, " + m_dir.path + "/pkg/gone.so, " + m_dir.path +
                       "/pkg/libgone.so)");
}

TEST_F(DLLFunctionsTest, RefusedDefinitionsAnswerMinusOneAndLogWhy) {
    Place("libwf.so");
    bool noStrings[17] = {};
    bool oneString[5] = {false, false, true, false, false};
    EXPECT_EQ(DLL_Define("wf.dll", "wf_sum16", 17, noStrings, false), -1);
    EXPECT_EQ(DLL_Define("wf.dll", "wf_sum16", 5, oneString, false), -1);
    EXPECT_EQ(DLL_Define("wf.dll", "wf_no_such_export", 0, noStrings, false), -1);
    EXPECT_EQ(DLL_Define("wf.dll", "", 0, noStrings, false), -1);
    EXPECT_EQ(DefineConcat("../wf.dll"), -1);
    EXPECT_EQ(DefineConcat("missing.dll"), -1);
    const std::string log = m_output.Output();
    EXPECT_NE(log.find("Native library \"../wf.dll\" not loaded: the name holds a \"..\" part\n"
                       "LoadLibraryA failed with error code 126\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Native library \"missing.dll\" not loaded: not found"), std::string::npos) << log;

    // A file that is not a library: found, but the loader refuses it.
    wftest::WriteText(m_dir.File("libbroken.so"), "not a library");
    EXPECT_EQ(DefineConcat("broken.dll"), -1);
    EXPECT_NE(m_output.Output().find("LoadLibraryA failed with error code 193"), std::string::npos);

    // Sixteen reals, and four arguments with strings anywhere, are accepted.
    const int sum = DLL_Define("wf.dll", "wf_sum16", 16, noStrings, false);
    EXPECT_GE(sum, 0);
    bool strings4[4] = {true, false, true, true};
    EXPECT_GE(DLL_Define("wf.dll", "wf_concat", 4, strings4, true), 0);
}

TEST_F(DLLFunctionsTest, CallsPassStringsAndRealsAndCopyTheResult) {
    Place("libwf.so");
    const int concat = DefineConcat("wf.dll");
    ASSERT_GE(concat, 0);
    EXPECT_EQ(CallConcat(concat, "ab", "cd"), "abcd");
    EXPECT_EQ(CallConcat(concat, "", "x"), "x");

    bool noStrings[16] = {};
    const int sum = DLL_Define("wf.dll", "wf_sum16", 16, noStrings, false);
    SValue args[16];
    for (int i = 0; i < 16; ++i) args[i] = SValue_Real(i + 1);
    args[3] = SValue_Int32(4);  // whole-number kinds count as reals
    SValue result = SValue_Real(0);
    DLL_Call(sum, 16, args, &result);
    EXPECT_EQ(result.Kind(), unsigned(VALUE_REAL));
    EXPECT_EQ(result.real, 136.0);

    // One argument fewer than defined: nothing is called.
    DLL_Call(sum, 15, args, &result);
    EXPECT_EQ(result.real, 0.0);
    // An unknown index.
    DLL_Call(99, 0, nullptr, &result);
    EXPECT_EQ(result.real, 0.0);

    // A real where the definition says string is passed as the empty text.
    bool mixed[2] = {true, false};
    const int scale = DLL_Define("wf.dll", "wf_scale_length", 2, mixed, false);
    SValue pair[2] = {SValue_Real(1234), SValue_Real(3)};
    DLL_Call(scale, 2, pair, &result);
    EXPECT_EQ(result.real, 0.0);
    SValue_SetString(&pair[0], "four");
    DLL_Call(scale, 2, pair, &result);
    EXPECT_EQ(result.real, 12.0);
    SValue_Free(&pair[0]);

    // A null text result is a string without text.
    const int null = DLL_Define("wf.dll", "wf_null_text", 0, noStrings, true);
    DLL_Call(null, 0, nullptr, &result);
    EXPECT_EQ(result.Kind(), unsigned(VALUE_STRING));
    EXPECT_EQ(result.str, nullptr);
    SValue_Free(&result);
}

TEST_F(DLLFunctionsTest, FreeingUnloadsUntilTheNextDefinition) {
    Place("libwf.so");
    const int first = DefineConcat("wf.dll");
    const int second = DefineConcat("wf.dll");  // shares the loaded library
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    DLL_Free("nothing.dll");  // matches nothing: no effect
    EXPECT_EQ(CallConcat(first, "a", "b"), "ab");
    DLL_Free("wf.dll");
    EXPECT_EQ(CallConcat(first, "a", "b"), "<real>");
    EXPECT_EQ(CallConcat(second, "a", "b"), "<real>");
    const int again = DefineConcat("wf.dll");
    EXPECT_EQ(CallConcat(again, "a", "b"), "ab");
    // Freed by the path it was loaded from.
    DLL_Free((m_dir.path + "/libwf.so").c_str());
    EXPECT_EQ(CallConcat(again, "a", "b"), "<real>");
}

TEST_F(DLLFunctionsTest, TheCurrentFolderIsKeptAcrossLoads) {
    Place("libwf.so");
    char before[PATH_MAX];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    EXPECT_GE(DefineConcat("wf.dll"), 0);
    EXPECT_EQ(DefineConcat("missing.dll"), -1);
    char after[PATH_MAX];
    ASSERT_NE(getcwd(after, sizeof after), nullptr);
    EXPECT_STREQ(before, after);
}

TEST_F(DLLFunctionsTest, WithNativeCallsOffDefinitionsLoadButCallsAnswerZero) {
    Place("libwf.so");
    Restore<bool> off(CommandLineOption().externalCallsOff, true);
    const int concat = DefineConcat("wf.dll");
    EXPECT_GE(concat, 0);
    EXPECT_EQ(CallConcat(concat, "ab", "cd"), "<real>");
}

}  // namespace
