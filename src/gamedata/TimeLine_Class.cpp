// The timeline record: its moments, their lookups and edits, and the TMLN entry.
#include "gamedata/TimeLine_Class.h"

#include <algorithm>

#include "gamedata/GameData_View.h"

// Keeps a timeline's moments in a vector of strictly ascending times, so lookups by time are
// binary searches and the edits find their place through the same searches. Loading refuses times
// that do not ascend, which lets the searches rely on the order. Events are raw pointers made and
// destroyed through g_TimeLineEvents, so a moment that is dropped or given other code goes through
// ReleaseCode first.
TService<ITimeLineEvents> g_TimeLineEvents;

CTimeLine::~CTimeLine() { Clear(); }

// Leaves the moment in the list with neither event nor script; the caller then erases it or gives
// it new code.
void CTimeLine::ReleaseCode(SMoment& moment) {
    if (moment.event != nullptr) g_TimeLineEvents->Destroy(moment.event);
    moment.event = nullptr;
    moment.script = -1;
}

void CTimeLine::Clear() {
    for (SMoment& m : m_moments) ReleaseCode(m);
    m_moments.clear();
}

int32_t CTimeLine::GetTime(int index) const {
    return index >= 0 && index < GetCount() ? m_moments[size_t(index)].time : 0;
}

CMomentCode* CTimeLine::GetEvent(int index) const {
    return index >= 0 && index < GetCount() ? m_moments[size_t(index)].event : nullptr;
}

int32_t CTimeLine::GetScript(int index) const {
    return index >= 0 && index < GetCount() ? m_moments[size_t(index)].script : -1;
}

// With times 0, 10 and 20, time 10 finds index 1; time 15 lands on index 2, whose time is 20, and
// so gives -1.
int CTimeLine::FindMoment(int32_t time) const {
    const int i = FindMomentAtOrAfter(time);
    return i < GetCount() && m_moments[size_t(i)].time == time ? i : -1;
}

int CTimeLine::FindMomentAtOrAfter(double position) const {
    const auto it = std::lower_bound(m_moments.begin(), m_moments.end(), position,
                                     [](const SMoment& m, double p) { return double(m.time) < p; });
    return int(it - m_moments.begin());
}

// One before the first later moment: with times 0, 10 and 20, position 15 gives 2 - 1 = 1, and
// position -1 gives 0 - 1 = -1.
int CTimeLine::FindMomentAtOrBefore(double position) const {
    const auto it = std::upper_bound(m_moments.begin(), m_moments.end(), position,
                                     [](double p, const SMoment& m) { return p < double(m.time); });
    return int(it - m_moments.begin()) - 1;
}

void CTimeLine::AddScriptMoment(int32_t time, int32_t script) {
    // After the last moment whose time is at most the new one.
    const int before = FindMomentAtOrBefore(time);
    if (before >= 0 && m_moments[size_t(before)].time == time) return;
    SMoment moment;
    moment.time = time;
    moment.script = script;
    // When no earlier moment exists, before is -1 and the insert goes to the front.
    m_moments.insert(m_moments.begin() + (before + 1), moment);
}

void CTimeLine::SetMomentScript(int32_t time, int32_t script) {
    const int i = FindMoment(time);
    if (i < 0) return;
    ReleaseCode(m_moments[size_t(i)]);
    m_moments[size_t(i)].script = script;
}

void CTimeLine::DeleteMoment(int32_t time) {
    const int i = FindMoment(time);
    if (i < 0) return;
    ReleaseCode(m_moments[size_t(i)]);
    m_moments.erase(m_moments.begin() + i);
}

bool CTimeLine::LoadFromChunk(CDataView& view, uint32_t entryOffset) {
    Clear();
    uint32_t count;
    if (!view.U32(uint64_t(entryOffset) + 4, count)) return false;
    const uint64_t first = uint64_t(entryOffset) + 8;
    // This also bounds the count before memory is reserved for it, and covers the reads of time
    // and offset in the loop, whose results are not checked.
    if (!view.InRange(first, uint64_t(count) * 8))
        return view.Fail(first, "timeline moments run past the end of the file");
    m_moments.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t time, eventOffset;
        view.U32(first + uint64_t(i) * 8, time);
        view.U32(first + uint64_t(i) * 8 + 4, eventOffset);
        if (!m_moments.empty() && int32_t(time) <= m_moments.back().time)
            return view.Fail(first + uint64_t(i) * 8, "timeline moment times are not ascending");
        if (!view.InRange(eventOffset, 8))
            return view.Fail(first + uint64_t(i) * 8 + 4, "timeline moment's event lies outside the file");
        SMoment moment;
        moment.time = int32_t(time);
        // Stored before its event is read, so the list already owns whatever Load makes. After a
        // failure the moments read so far stay until Clear or the destructor releases them.
        m_moments.push_back(moment);
        if (!g_TimeLineEvents->Load(view, eventOffset, m_moments.back().event)) return false;
    }
    return true;
}

bool CTimeLine::Compile(int timelineIndex) {
    for (SMoment& m : m_moments)
        if (m.event != nullptr && !g_TimeLineEvents->Compile(m.event, timelineIndex, m.time)) return false;
    return true;
}
