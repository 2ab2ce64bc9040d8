// Helpers of the object, event and instance tests: a world with a current
// room, games packed by gamepack and loaded in-process, and a logging
// builtin that records where each call ran.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "foundation/Service.h"
#include "gamedata/GameData_TestSupport.h"
#include "gamedata/TimeLine_Class.h"
#include "script/Builtin_Functions.h"
#include "script/Code_Error.h"
#include "script/Error_Capture.h"
#include "support/Restore.h"
#include "world/events/Event_Perform.h"
#include "world/instances/Instance_Table.h"
#include "world/instances/World_Instances.h"

// One call of the test's builtin `log(text)`: the text, self's id and the
// current event's object, type and number.
struct SLogLine {
    std::string text;
    int self;
    int object, type, number;
    bool operator==(const SLogLine&) const = default;
    // As a failed comparison prints it.
    friend void PrintTo(const SLogLine& line, std::ostream* out) {
        *out << "{\"" << line.text << "\" self " << line.self << " in " << line.object << " " << line.type << "/"
             << line.number << "}";
    }
};
std::vector<SLogLine>& WorldLog();

class WorldTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Packs the project and loads and prepares it; false (with a test
    // failure) when any of it fails.
    bool LoadGame(const std::string& projectJson, const std::map<std::string, std::string>& files = {});
    // Packs the project; the bytes of the data file.
    std::vector<uint8_t> PackGame(const std::string& projectJson, const std::map<std::string, std::string>& files = {});
    // Loads bytes (no preparation); the result of the passes.
    LoadResult LoadGameBytes(const std::vector<uint8_t>& bytes);

    // Calls a builtin routine as game code would, with self and other; its
    // result as a number (NaN when it is not one).
    static double CallBuiltin(BuiltinFn f, CGameInstance* self, CGameInstance* other, std::vector<SValue> args);
    // Argument values: a real, and a string borrowing the text.
    static SValue R(double v) { return SValue_Real(v); }
    static SValue S(const char* text) {
        SValue v;
        v.kind = VALUE_STRING;
        v.str = const_cast<char*>(text);
        return v;
    }
    // The texts logged since the last call.
    static std::vector<std::string> LogTexts();

    TempDir dir;
    ErrorCapture errors;
    CGameRoom room;

private:
    TServiceGuard<IWorldAccess> m_access{g_WorldAccess, World_Access()};
    TServiceGuard<IFunctionLookup> m_lookup{g_FunctionLookup};
    TServiceGuard<ITimeLineEvents> m_timeLineEvents{g_TimeLineEvents};
    Restore<int32_t> m_newRoom{Game().newRoom, -1};
    Restore<CGameRoom*> m_room{Game().room, &room};
    Restore<int32_t> m_lastId{Game().lastInstanceId, 100000};
    Restore<uint64_t> m_pass{Game().eventPassCounter, 0};
};
