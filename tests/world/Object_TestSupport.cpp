// Helpers of the object, event and instance tests.
#include "Object_TestSupport.h"

#include <cmath>

#include "gamedata/GameData_File.h"
#include "script/Builtin_Variables.h"
#include "script/Code_Main.h"
#include "script/VM_Exec.h"
#include "script/Variable_Main.h"
#include "value/SValue.h"
#include "world/events/Event_Class.h"
#include "world/instances/Instance_Table.h"
#include "world/objects/Object_EventLists.h"
#include "world/objects/Object_Main.h"
#include "world/rooms/Room_Main.h"
#include "world/run/Run_Startup.h"

// The list is made on first use and shared by the log builtin and the tests. SetUp, TearDown and
// LogTexts empty it, so lines do not pass from one test to the next.
std::vector<SLogLine>& WorldLog() {
    static std::vector<SLogLine> log;
    return log;
}

namespace {

void Log(SValue* result, CInstance* self, CInstance*, int argc, SValue* args) {
    std::string text;
    // A missing argument, a value of another kind or a null string is logged as empty text, so the
    // call itself still shows up in the log.
    if (argc > 0 && args[0].Kind() == VALUE_STRING && args[0].str != nullptr) text = args[0].str;
    WorldLog().push_back(
        {text, self != nullptr ? self->i_id : -1, Game().event.object, Game().event.type, Game().event.number});
    *result = SValue_Real(0);
}

}  // namespace

void WorldTest::SetUp() {
    ResetGameData();
    Code_Function_Clear();
    Variable_BuiltIn_Clear();
    // This has to come after Code_Function_Clear, which empties the table it registers in.
    Code_Function_Add("log", Log, -1);
    GameData_Init();
    Object_Install();
    Room_Install();
    Event_Install();
    VM_Init();
    Variable_Global_Init();
    WorldLog().clear();
}

void WorldTest::TearDown() {
    // The room goes first, because clearing it is what takes its instances out of the id table
    // counted next.
    room.Clear();
    // Every instance the test made left the id table with its room: a record
    // still there was freed without leaving it, or its id changed while in
    // it, and the next test's instances would meet it there. The table is
    // emptied either way.
    EXPECT_EQ(Instance_TableCount(), 0) << "instances left in the id table";
    Instance_ClearTable(false);
    Game().objectChanges.Clear();
    Game().depthChanges.Clear();
    Game().activationChanges.Clear();
    Object_FreeEventLists();
    Object_Shutdown();
    ResetGameData();
    Code_Function_Clear();
    Variable_BuiltIn_Clear();
    Variable_FreeGlobals();
    VM_Shutdown();
    WorldLog().clear();
}

std::vector<uint8_t> WorldTest::PackGame(const std::string& projectJson,
                                         const std::map<std::string, std::string>& files) {
    std::string error;
    const std::string path = Pack(dir, projectJson, files, "game.win", &error);
    EXPECT_FALSE(path.empty()) << error;
    // The failure is already reported above; the empty result only tells callers to stop.
    return path.empty() ? std::vector<uint8_t>() : ReadBytes(path);
}

LoadResult WorldTest::LoadGameBytes(const std::vector<uint8_t>& bytes) { return LoadBytes(bytes); }

bool WorldTest::LoadGame(const std::string& projectJson, const std::map<std::string, std::string>& files) {
    const std::vector<uint8_t> bytes = PackGame(projectJson, files);
    if (bytes.empty()) return false;
    const LoadResult r = LoadBytes(bytes);
    EXPECT_TRUE(r.preload && r.load) << r.error << "\n" << r.log;
    if (!r.preload || !r.load) return false;
    testing::internal::CaptureStdout();
    // Output is captured so that it shows only when preparation fails. The capture must be ended
    // before any return, or it would run on into later code.
    const bool prepared = Runner_PrepareResources();
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(prepared) << log << errors.Output();
    return prepared;
}

double WorldTest::CallBuiltin(BuiltinFn f, CGameInstance* self, CGameInstance* other, std::vector<SValue> args) {
    SValue result = SValue_Real(0);
    f(&result, self, other, int(args.size()), args.data());
    // The number is read before the result is freed. Any other kind gives NaN, which equals
    // nothing, so a comparison with an expected number fails. The arguments are not freed here,
    // since S only borrows its text.
    const double answer = result.Kind() == VALUE_REAL ? result.real : NAN;
    SValue_Free(&result);
    return answer;
}

std::vector<std::string> WorldTest::LogTexts() {
    std::vector<std::string> texts;
    for (const SLogLine& l : WorldLog()) texts.push_back(l.text);
    // Emptying the log here makes each call answer only what was logged since the one before.
    WorldLog().clear();
    return texts;
}
