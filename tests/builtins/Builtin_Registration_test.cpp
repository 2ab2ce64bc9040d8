// The registration pass: the whole builtin table against the checked-in list
// of every builtin (name, argument count, group, in order), the group lines
// on the debug console, the routine of a builtin not built yet, the
// release-mode switch and the absent-platform group.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "builtins/Builtin_Registrars.h"
#include "builtins/Builtin_TestSupport.h"
#include "foundation/Run_CommandLine.h"
#include "gamedata/GameData_File.h"
#include "gamedata/GameData_Services.h"
#include "script/Code_Error.h"
#include "script/Error_Capture.h"
#include "support/Restore.h"

namespace {

// Both the checked-in list and the table built at run time are turned into this form, so one
// comparison covers a builtin's name, argument count and group together.
struct SListedBuiltin {
    std::string name;
    int argumentCount;
    std::string group;
    bool operator==(const SListedBuiltin&) const = default;
};

// The test framework prints a mismatching entry through this operator, so a failure shows a
// readable row.
std::ostream& operator<<(std::ostream& out, const SListedBuiltin& b) {
    return out << b.name << " " << b.argumentCount << " " << b.group;
}

// The checked-in list: one "name count group" line per builtin, in order.
std::vector<SListedBuiltin> GoldenList() {
    // A file that can't be opened raises no error here: the first read fails and the list comes
    // back empty. Reading also stops at the first row whose count is not a number, which leaves a
    // shorter list.
    std::ifstream in(std::string(WF_SOURCE_DIR) + "/tests/builtins/data/builtin_table.txt");
    std::vector<SListedBuiltin> list;
    SListedBuiltin b;
    while (in >> b.name >> b.argumentCount >> b.group) list.push_back(b);
    return list;
}

// Runs the groups' registrars in the pass's order and names the group of
// each entry they add.
std::vector<SListedBuiltin> RegisteredTable() {
    std::vector<SListedBuiltin> table;
    int groups = 0;
    const SBuiltinGroup* group = Builtin_Groups(&groups);
    for (int g = 0; g < groups; ++g) {
        // New entries go on the end of the table, so the count before a registrar runs is the
        // first id it adds. With 100 entries before and 103 after, ids 100, 101 and 102 get this
        // group's name.
        const int before = Code_Function_GetCount();
        group[g].registrar();
        for (int id = before; id < Code_Function_GetCount(); ++id) {
            const SBuiltinFunction* f = Code_Function_Get(id);
            table.push_back({f->name, f->argumentCount, group[g].name});
        }
    }
    return table;
}

class BuiltinRegistration : public ::testing::Test {
protected:
    BuiltinSlotsInstalled m_slots;
    // The tests rely on starting with an empty table: ids are compared with positions in the list,
    // and rows added first are fetched as ids 0, 1 and 2.
    BuiltinTableEmpty m_table;
};

TEST_F(BuiltinRegistration, TableEqualsTheCheckedInList) {
    const std::vector<SListedBuiltin> golden = GoldenList();
    // Stops the test on a missing or cut-off list before any rows are compared.
    ASSERT_GT(golden.size(), 2000u);
    const std::vector<SListedBuiltin> table = RegisteredTable();
    // The first difference ends the test, because one added or dropped builtin shifts every id
    // after it. The loop covers only the shorter length, so the size check below catches extra
    // rows at the end of either side.
    for (size_t i = 0; i < golden.size() && i < table.size(); ++i) ASSERT_EQ(table[i], golden[i]) << "at id " << i;
    EXPECT_EQ(table.size(), golden.size());
}

TEST_F(BuiltinRegistration, PassWritesTheGroupLinesAndFillsTheTableThroughTheGameDataServices) {
    DebugConsoleCapture console;
    g_GameDataServices->InitWFLFunctions();
    EXPECT_EQ(console.Text(),
              "HighScore..Game..Math..Graphic..Action..File..Resource..Interaction..3D..Particle..Misc..DS..Sound.."
              "Physics..Gamepad..Buffers..Networking..Shaders..InitPushFunctions...\nZarn..Fini\n");
    EXPECT_EQ(static_cast<size_t>(Code_Function_GetCount()), GoldenList().size());
}

// -steam, and the game's header (its info flag, or a game started by
// another game), each leave the 21 library builtins out.
TEST_F(BuiltinRegistration, NoDllSwitchLeavesTheExternalBuiltinsOut) {
    for (const bool steam : {true, false}) {
        // Exactly one of the two switches is on in each round, so each is shown to be enough
        // alone. Both get their old values back when the round ends.
        Restore<bool> steamSwitch(CommandLineOption().steam, steam);
        Restore<bool> header(GameData().dllBuiltinsOff, !steam);
        // Without this the second round would add its builtins after those of the first, and the
        // count would be wrong.
        Code_Function_Clear();
        DebugConsoleCapture console;
        InitWFLFunctions();
        EXPECT_EQ(static_cast<size_t>(Code_Function_GetCount()), GoldenList().size() - 21) << steam;
        int id = -1;
        EXPECT_FALSE(Code_Function_Find("external_call", &id));
        EXPECT_FALSE(Code_Function_Find("external_define8", &id));
        EXPECT_TRUE(Code_Function_Find("window_handle", &id));
    }
}

TEST_F(BuiltinRegistration, EveryBuiltinIsBuiltAndARowWithoutItsRoutineFailsNamingItself) {
    DebugConsoleCapture console;
    InitWFLFunctions();
    for (int k = 0; k < Code_Function_GetCount(); ++k)
        EXPECT_NE(Code_Function_Get(k)->routine, &F_NotBuilt) << Code_Function_GetName(k) << " is not built";
    // A row registered without its routine fails at run time and the game goes on.
    static constexpr SBuiltinRow kRows[] = {{"row_without_routine", 2, nullptr}};
    Code_Function_AddRows(kRows);
    // The row was appended after the full table, so its id is the last one.
    const int id = Code_Function_GetCount() - 1;
    ASSERT_EQ(Code_Function_Get(id)->routine, &F_NotBuilt);
    const SBuiltinFunction* f = Code_Function_Get(id);
    const std::string name = Code_Function_GetName(id);
    ErrorCapture errors;
    // The routine is called directly here, not by the virtual machine, so the test itself sets the
    // current builtin. F_NotBuilt is shared by all rows without a routine, yet the message must
    // carry this row's name.
    Restore<const SBuiltinFunction*> current(g_CurrentBuiltin, f);
    SValue result = SValue_Real(0.0);
    SValue args[2] = {SValue_Real(1.0), SValue_Real(2.0)};
    f->routine(&result, nullptr, nullptr, 2, args);
    EXPECT_NE(errors.LastMessage().find(name + ": this builtin is not available in this build"), std::string::npos)
        << errors.LastMessage();
    // No exit code was recorded, so the error did not end the game.
    EXPECT_TRUE(errors.exitCodes.empty());
    EXPECT_EQ(result.Kind(), VALUE_REAL);
    EXPECT_EQ(result.real, 0.0);
}

// The two routines are compared by address and never run. Their different results keep the bodies
// distinct, so a linker that merges identical functions can't give both the same address.
void CheckedRoutine(SValue* result, CInstance*, CInstance*, int, SValue*) { *result = SValue_Real(1.0); }
void UncheckedRoutine(SValue* result, CInstance*, CInstance*, int, SValue*) { *result = SValue_Real(2.0); }

TEST_F(BuiltinRegistration, ReleaseModeSwapsTheCheckedAndUncheckedRoutines) {
    ASSERT_EQ(Main_GetReleaseMode(), 1);
    // The rows cover three cases: one routine for both modes, a separate routine for each mode,
    // and an unchecked routine with no checked one.
    static constexpr SBuiltinRow kRows[] = {
        {"plain_builtin", 1, &CheckedRoutine},
        {"switched_builtin", 2, &CheckedRoutine, &UncheckedRoutine},
        {"not_built_builtin", 0, nullptr, &UncheckedRoutine},
    };
    Code_Function_AddRows(kRows);
    // The mode outlives the test, so the destructor sets it back to 1 even if the test returns
    // early.
    struct ModeBack {
        ~ModeBack() { Main_SetReleaseMode(1); }
    } modeBack;

    // These pointers are fetched once and read again after each switch, so the mode change must
    // update the entries in place.
    const SBuiltinFunction* plain = Code_Function_Get(0);
    const SBuiltinFunction* switched = Code_Function_Get(1);
    const SBuiltinFunction* notBuilt = Code_Function_Get(2);
    EXPECT_EQ(switched->routine, &CheckedRoutine);  // registered checked
    EXPECT_EQ(switched->argumentCount, 2);
    Main_SetReleaseMode(0);
    EXPECT_EQ(Main_GetReleaseMode(), 0);
    EXPECT_EQ(switched->routine, &UncheckedRoutine);
    EXPECT_EQ(plain->routine, &CheckedRoutine);
    // A row without a checked routine stays not built in mode 0 too, although it names an
    // unchecked one.
    EXPECT_EQ(notBuilt->routine, &F_NotBuilt);
    Main_SetReleaseMode(1);
    EXPECT_EQ(switched->routine, &CheckedRoutine);
}

TEST_F(BuiltinRegistration, AbsentPlatformNamesAnswerZeroWithOneConsoleLine) {
    // Only this group is registered, so the table's count is the group's own.
    InitWin8Functions();
    ASSERT_EQ(Code_Function_GetCount(), 33);
    int id = -1;
    ASSERT_TRUE(Code_Function_Find("win8_share_text", &id));
    const SBuiltinFunction* f = Code_Function_Get(id);
    EXPECT_EQ(f->argumentCount, 3);
    DebugConsoleCapture console;
    // Starting from 5 rather than 0 proves that the routine itself wrote the zero checked below.
    SValue result = SValue_Real(5.0);
    SValue args[3] = {SValue_Real(0.0), SValue_Real(0.0), SValue_Real(0.0)};
    f->routine(&result, nullptr, nullptr, 3, args);
    EXPECT_EQ(result.Kind(), VALUE_REAL);
    EXPECT_EQ(result.real, 0.0);
    EXPECT_EQ(console.Text(), "Windows8 functionality not supported\n");
}

}  // namespace
