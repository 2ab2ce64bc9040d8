// An event's code: reading it from an event entry, compiling it and running it.
#include "world/events/Event_Class.h"

#include <cstdio>
#include <string>

#include "gamedata/GameData_File.h"
#include "gamedata/GameData_View.h"
#include "gamedata/TimeLine_Class.h"
#include "script/Code_Error.h"
#include "script/Code_Main.h"
#include "value/SValue.h"
#include "world/events/Event_Names.h"
#include "world/events/Event_Perform.h"
#include "world/objects/Object_Main.h"
#include "world/run/Game.h"

namespace {

// The events of timeline moments.
class CTimeLineEvents : public ITimeLineEvents {
public:
    bool Load(CDataView& view, uint32_t entryOffset, CMomentCode*& out) override {
        CEvent* event = new CEvent();
        // Stays null until the load succeeds, so a failed load hands the caller no half-read
        // event.
        out = nullptr;
        if (!event->LoadFromChunk(view, entryOffset, GameData().codePresent)) {
            delete event;
            return false;
        }
        out = event;
        return true;
    }
    // Under the timeline's index, event type 100000 and the moment's time.
    bool Compile(CMomentCode* moment, int timeline, int32_t time) override {
        CEvent* event = Event_OfMoment(moment);
        // CEvent::Compile builds the code's name from the current-event globals, so they describe
        // the moment during the call and are put back whether or not it compiles.
        const SEventGlobals saved = Game().event;
        Game().event = {timeline, kEventTypeTimeline, time};
        const bool ok = event->Compile();
        Game().event = saved;
        return ok;
    }
    // The destructor is virtual, so deleting through the base class also frees the event's code.
    void Destroy(CMomentCode* moment) override { delete moment; }
};
CTimeLineEvents g_timeLineEvents;

}  // namespace

void Event_Install() { g_TimeLineEvents.Install(&g_timeLineEvents); }

namespace {
// Fields of a 64-byte action record.
constexpr uint32_t kActionRecordSize = 64;
constexpr uint32_t kActionCodeIndex = 32;
constexpr uint32_t kActionCodeText = 60;
}  // namespace

CEvent::~CEvent() { delete m_pCode; }

void CEvent::Clear() {
    m_pCodeText = nullptr;
    // Handlers kept from earlier searches may point to this event, so they must be looked up anew.
    Object_EventsChanged();
}

bool CEvent::LoadFromChunk(CDataView& view, uint32_t entryOffset, bool hasBytecode) {
    Object_EventsChanged();  // it may become present or absent
    uint32_t actionCount, actionAt;
    // Widened to 64 bits before the addition, so an offset near the top of the 32-bit range cannot
    // wrap round to the start of the file.
    const uint64_t listAt = uint64_t(entryOffset) + 4;
    if (!view.List(listAt, actionCount)) return false;
    if (actionCount == 0) return true;  // no action: no code
    view.U32(listAt + 4, actionAt);
    // One check covers the whole record, so the reads below need none: the code index takes bytes
    // 32 to 35, the text offset bytes 60 to 63.
    if (!view.InRange(actionAt, kActionRecordSize)) return view.Fail(listAt + 4, "action record outside the file");
    // The old code goes only once the new record is known to lie in the file. With both pointers
    // null, a failure further down leaves the event absent instead of pointing at freed code.
    delete m_pCode;
    m_pCode = nullptr;
    m_pCodeText = nullptr;
    if (hasBytecode) {
        int32_t index;
        view.I32(uint64_t(actionAt) + kActionCodeIndex, index);
        // -1 is accepted as well as the table's indices: with 3 entries, -1 to 2 pass and 3 fails.
        if (index < -1 || index >= Code_Table_Count()) {
            char what[64];
            std::snprintf(what, sizeof what, "action names code entry %d of %d", index, Code_Table_Count());
            return view.Fail(uint64_t(actionAt) + kActionCodeIndex, what);
        }
        m_pCodeText = "";
        m_pCode = CCode::FromCodeIndex(index, false);
        return true;
    }
    uint32_t textAt;
    view.U32(uint64_t(actionAt) + kActionCodeText, textAt);
    if (!view.String(textAt, m_pCodeText)) return false;
    // A null text still counts as a successful load; the event then has no code and is absent.
    if (m_pCodeText != nullptr) m_pCode = CCode::FromSource(m_pCodeText, false);
    return true;
}

bool CEvent::Compile() {
    if (m_pCode == nullptr || m_pCode->m_compiled) return true;  // bytecode: nothing to compile
    char name[1024];
    std::snprintf(name, sizeof name, "Object.%s.%s.%d", Object_GetName(Game().event.object),
                  Event_GetName(Game().event.type, Game().event.number).c_str(), 0);
    if (m_pCode->Compile(name)) return true;
    // Appending a null pointer to a std::string is undefined, hence the empty fallback.
    const char* error = Code_ErrorState().lastErrorText != nullptr ? Code_ErrorState().lastErrorText : "";
    Code_ReportRuntimeError((std::string("COMPILATION ERROR in code action\n") + error).c_str(), true);
    return false;
}

bool CEvent::Execute(CGameInstance* self, CGameInstance* other) {
    CGame& game = Game();
    // Kept in a local, so events performed from within this one each restore the flag their caller
    // had.
    const bool relative = game.actionRelative;
    game.actionRelative = false;
    const bool ok = Code_ExecuteEvent(self, other, m_pCode);
    game.actionRelative = relative;
    return ok;
}
