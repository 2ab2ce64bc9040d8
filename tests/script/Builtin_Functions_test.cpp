// The builtin-function table: registration, the order in which a name is
// resolved (script, extension function, script_execute, builtin), argument
// counts, replacement, and the typed argument readers with their messages.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Error_Capture.h"
#include "Host_TestSupport.h"
#include "script/Builtin_Functions.h"
#include "support/Restore.h"

namespace {

// Counts runs of RoutineB. It is a global that outlives a test, so a test must set it to 0 before
// it counts.
int g_calls = 0;
void RoutineA(SValue* result, CInstance*, CInstance*, int, SValue*) { SValue_SetReal(result, 1); }
void RoutineB(SValue* result, CInstance*, CInstance*, int, SValue*) {
    ++g_calls;
    SValue_SetReal(result, 2);
}

// Answers with a script index, or -1 for no such script. The table adds 100000 to the index, so 3
// for my_script comes back from Code_Function_Find as 100003.
int FindScript(const char* name) {
    if (std::strcmp(name, "my_script") == 0) return 3;
    if (std::strcmp(name, "abs") == 0) return 4;  // a script that hides a builtin
    return -1;
}
int FindExtension(const char* name) {
    if (std::strcmp(name, "ext_call") == 0) return 0;
    if (std::strcmp(name, "sqrt") == 0) return 9;
    return -1;
}
// Receives the id with the extension base already taken off: 500000 arrives as 0 and has 2
// arguments, 500001 arrives as 1 and gets -100, the answer for an id nobody knows.
int ExtensionArgs(int id) { return id == 0 ? 2 : -100; }

// The table is global, so it is emptied both before and after a test; ids then start at 0 in each
// one and nothing registered here leaks into other suites.
class BuiltinTable : public ::testing::Test {
protected:
    void SetUp() override {
        Code_Function_Clear();
        lookup_.scriptFind = FindScript;
        lookup_.extensionFind = FindExtension;
        lookup_.extensionArgCount = ExtensionArgs;
    }
    void TearDown() override { Code_Function_Clear(); }
    TestFunctionLookup lookup_;
    // Must stay declared after lookup_: it takes that member's address, and members are destroyed
    // in reverse order, so the guard goes while the lookup still exists.
    TServiceGuard<IFunctionLookup> installed_{g_FunctionLookup, &lookup_};
};

int Find(const char* name) {
    // Starts at -2, which is neither a valid id nor the miss value, so a failed search that left
    // the id unwritten would fail the check below.
    int id = -2;
    const bool found = Code_Function_Find(name, &id);
    EXPECT_EQ(found, id != -1) << (name ? name : "(null)");
    return id;
}

}  // namespace

TEST_F(BuiltinTable, NamesResolveScriptsExtensionsScriptExecuteThenBuiltins) {
    // Add returns the number of entries after the call, not the new id: the first entry returns 1
    // and has id 0.
    EXPECT_EQ(Code_Function_Add("abs", RoutineA, 1), 1);
    EXPECT_EQ(Code_Function_Add("sqrt", RoutineA, 1), 2);
    EXPECT_EQ(Code_Function_Add("script_execute", RoutineA, -1), 3);
    EXPECT_EQ(Code_Function_Add("floor", RoutineA, 1), 4);
    EXPECT_EQ(Code_Function_Add("floor", RoutineB, 1), 5);  // a second entry of one name

    // Ids fall into ranges: builtins count from 0, scripts from 100000, extension functions from
    // 500000. script_execute answers with the fixed 499999 although its entry sits in slot 2.
    const struct {
        const char* name;
        int id;
    } cases[] = {
        {"my_script", 100003},
        {"abs", 100004},  // the script hides the builtin
        {"ext_call", 500000},
        {"sqrt", 500009},  // the extension function hides the builtin
        {"script_execute", 499999},
        {"floor", 3},   // the first of two entries
        {"Floor", -1},  // names compare with case
        {"", -1},
        {nullptr, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(Find(c.name), c.id) << (c.name ? c.name : "(null)");

    // Without scripts and extensions the builtins answer.
    g_FunctionLookup.Install(nullptr);
    // The same names now give their slots, so the lookup is consulted on each search and not
    // remembered from registration.
    EXPECT_EQ(Find("abs"), 0);
    EXPECT_EQ(Find("sqrt"), 1);
    EXPECT_EQ(Find("script_execute"), 499999);
}

TEST_F(BuiltinTable, ArgumentCountsByKindOfCallee) {
    Code_Function_Add("any", RoutineA, -1);
    Code_Function_Add("two", RoutineA, 2);
    // A count of -1 means any number of arguments, which also holds for script ids and
    // script_execute. Ids 2 and -1 lie just outside the two entries and give -100.
    const struct {
        int id, count;
    } cases[] = {
        {0, -1}, {1, 2}, {2, -100}, {-1, -100}, {100000, -1}, {499999, -1}, {500000, 2}, {500001, -100},
    };
    for (const auto& c : cases) EXPECT_EQ(Code_Function_GetArgCount(c.id), c.count) << c.id;
    g_FunctionLookup.Install(nullptr);
    EXPECT_EQ(Code_Function_GetArgCount(500000), -100);
}

TEST_F(BuiltinTable, ReplacePointsTheSameIdAtAnotherRoutine) {
    Code_Function_Add("first", RoutineA, 0);
    Code_Function_Add("switchable", RoutineA, 0);
    // Taken before the replacement, so that the later comparison proves the entry kept its slot.
    const int id = Find("switchable");
    Code_Function_Replace("switchable", RoutineB);
    Code_Function_Replace("missing", RoutineB);  // nothing happens
    ASSERT_EQ(Find("switchable"), id);
    SValue result = SValue_Real(0);
    g_calls = 0;
    // Calls through the table entry as a caller would. Null instances and arguments will do
    // because RoutineB touches nothing but the result.
    Code_Function_Get(id)->routine(&result, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(result.real, 2);
    // The neighbouring entry keeps its routine, and its callCounter still has the value of an
    // entry that was merely registered.
    EXPECT_EQ(Code_Function_Get(0)->routine, RoutineA);
    EXPECT_EQ(Code_Function_Get(0)->callCounter, -1);
}

TEST_F(BuiltinTable, TheTableGrowsAndRefusesNamesThatDoNotFit) {
    // Each name is a temporary that dies at the end of the statement, so reading f1233 back below
    // also shows that the table holds its own copy.
    for (int i = 0; i < 1234; ++i) Code_Function_Add(("f" + std::to_string(i)).c_str(), RoutineA, i % 3);
    EXPECT_EQ(Code_Function_GetCount(), 1234);
    EXPECT_EQ(Find("f1233"), 1233);
    EXPECT_STREQ(Code_Function_GetName(1233), "f1233");
    EXPECT_EQ(Code_Function_GetArgCount(1233), 1233 % 3);
    EXPECT_EQ(Code_Function_GetName(1234), nullptr);

    // 63 characters is the longest name accepted. One more is refused, which a caller can tell
    // from the returned count staying at 1235.
    const std::string longest(63, 'n');
    EXPECT_EQ(Code_Function_Add(longest.c_str(), RoutineA, 0), 1235);
    EXPECT_EQ(Find(longest.c_str()), 1234);
    const std::string tooLong(64, 'n');
    EXPECT_EQ(Code_Function_Add(tooLong.c_str(), RoutineA, 0), 1235);
    EXPECT_EQ(Find(tooLong.c_str()), -1);

    Code_Function_Clear();
    EXPECT_EQ(Code_Function_GetCount(), 0);
    EXPECT_EQ(Find("f0"), -1);
}

TEST(BuiltinArguments, ReadersAcceptTheirKinds) {
    int target = 0;
    // Needs more than 32 bits, so a reader that cut pointers to an int would be noticed. It is
    // compared but never dereferenced.
    void* high = reinterpret_cast<void*>(0x7FEDCBA98765ull);
    SValue text = SValue_Undefined();
    SValue_SetString(&text, "words");
    const SValue args[] = {
        SValue_Real(-2.7),         SValue_Int64(int64_t{1} << 40), SValue_Int32(-5), SValue_Pointer(high), text,
        SValue_Real(4294967295.0), SValue_Pointer(&target)};
    EXPECT_EQ(Arg_GetReal(args, 0), -2.7);
    EXPECT_EQ(Arg_GetReal(args, 1), 1099511627776.0);
    EXPECT_EQ(Arg_GetReal(args, 2), -5.0);
    // Conversion drops the fraction towards zero: -2.7 becomes -2, not -3.
    EXPECT_EQ(Arg_GetInt32(args, 0), -2);
    EXPECT_EQ(Arg_GetInt32(args, 1), 0);   // the low 32 bits
    EXPECT_EQ(Arg_GetInt32(args, 5), -1);  // a colour-sized real keeps its bits
    EXPECT_EQ(Arg_GetIntOrPointer(args, 0), -2);
    EXPECT_EQ(Arg_GetIntOrPointer(args, 1), intptr_t{1} << 40);  // pointer-sized
    EXPECT_EQ(Arg_GetIntOrPointer(args, 3), reinterpret_cast<intptr_t>(high));
    EXPECT_STREQ(Arg_GetString(args, 4), "words");
    SValue_Free(&text);
}

TEST(BuiltinArguments, WrongKindsAreFatalWithTheBuiltinsNameAndPosition) {
    SBuiltinFunction entry{};
    std::strcpy(entry.name, "draw_text");
    // The message takes its function name from g_CurrentBuiltin, so this must be set before a
    // reader fails.
    Restore<const SBuiltinFunction*> running(g_CurrentBuiltin, &entry);
    SValue text = SValue_Undefined();
    SValue_SetString(&text, "t");
    const SValue args[] = {SValue_Real(5), SValue_Pointer(&entry), text, SValue_Undefined()};

    // Readers take an index from 0 while messages count from 1, so index 1 is reported as argument
    // 2. After the error a reader still returns a neutral value: 0, -1 for int or pointer, null
    // for a string.
    const struct {
        const char* reader;
        double (*call)(const SValue*);
        double neutral;
        const char* message;
    } cases[] = {
        {"real", [](const SValue* a) { return Arg_GetReal(a, 1); }, 0,
         "draw_text argument 2 incorrect type expecting a Number"},
        {"int32", [](const SValue* a) { return double(Arg_GetInt32(a, 1)); }, 0,
         "draw_text argument 2 incorrect type expecting a Number"},
        {"int or pointer", [](const SValue* a) { return double(Arg_GetIntOrPointer(a, 2)); }, -1,
         "draw_text argument 3 incorrect type expecting a Number or Pointer"},
        {"string", [](const SValue* a) { return Arg_GetString(a, 0) == nullptr ? 0.0 : 1.0; }, 0,
         "draw_text argument 1 incorrect type expecting a String"},
    };
    for (const auto& c : cases) {
        // Made anew for each case, so that the output and the single exit code belong to this
        // reader alone.
        ErrorCapture errors;
        EXPECT_EQ(c.call(args), c.neutral) << c.reader;
        const std::string output = errors.Output();
        EXPECT_NE(output.find(std::string("ERROR!!! :: ")), std::string::npos) << c.reader;
        EXPECT_NE(output.find(c.message), std::string::npos) << c.reader << "\n" << output;
        // Stops the test here if no exit was recorded, since the next check indexes the list.
        ASSERT_EQ(errors.exitCodes.size(), 1u) << c.reader;
        EXPECT_EQ(errors.exitCodes[0], -1);  // every fatal error ends the process with -1
    }
    SValue_Free(&text);
}
