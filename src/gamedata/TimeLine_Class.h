// A timeline (`CTimeLine`): moments, each a piece of code to run when an
// instance running the timeline reaches the moment's time in steps. A
// moment's code is an event (made by the world, read and compiled like an
// object's event) or a script. Moments stand in ascending order of time, no
// two at one time.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/Service.h"

class CDataView;

// The code of an event moment as the timeline holds it: the world's event
// class derives from it, makes, compiles and frees it (g_TimeLineEvents).
class CMomentCode {
public:
    virtual ~CMomentCode() = default;
};

// The world's events as timelines hold them: the world installs its
// implementation at start-up. The null one keeps no code (a moment read
// without the world has none) and compiles nothing.
class ITimeLineEvents {
public:
    virtual ~ITimeLineEvents() = default;
    // Reads the event entry at a file offset into a new event (null for
    // none); false (failure recorded in the view) when the entry is damaged.
    virtual bool Load(CDataView& view, uint32_t entryOffset, CMomentCode*& out) {
        out = nullptr;
        return true;
    }
    // Compiles the moment at `time` of timeline `timeline`; false (reported)
    // on a compile error.
    virtual bool Compile(CMomentCode* event, int timeline, int32_t time) { return true; }
    virtual void Destroy(CMomentCode* event) {}
};
extern TService<ITimeLineEvents> g_TimeLineEvents;

class CTimeLine {
public:
    CTimeLine() = default;
    virtual ~CTimeLine();
    CTimeLine(const CTimeLine&) = delete;
    CTimeLine& operator=(const CTimeLine&) = delete;

    int GetCount() const { return int(m_moments.size()); }
    // The moment's time; 0 out of range.
    int32_t GetTime(int index) const;
    // The moment's event, or null (a script moment, or out of range).
    CMomentCode* GetEvent(int index) const;
    // The moment's script index, or -1 (an event moment, or out of range).
    int32_t GetScript(int index) const;

    // The moment at exactly that time; -1 when none.
    int FindMoment(int32_t time) const;
    // The first moment whose time is at least the position (the count when none).
    int FindMomentAtOrAfter(double position) const;
    // The last moment whose time is at most the position (-1 when none).
    int FindMomentAtOrBefore(double position) const;

    // A new script moment in time order; nothing when a moment at that time
    // exists (SetMomentScript replaces that one's code).
    void AddScriptMoment(int32_t time, int32_t script);
    void SetMomentScript(int32_t time, int32_t script);
    // Removes the moment at exactly that time, if any.
    void DeleteMoment(int32_t time);
    void Clear();

    // Reads a TMLN entry at a file offset (times as stored, each moment's
    // event through g_TimeLineEvents); false (failure recorded in the view)
    // when the entry is damaged or its times are not ascending.
    bool LoadFromChunk(CDataView& view, uint32_t entryOffset);
    // Compiles every moment's event in order; false at the first failure.
    bool Compile(int timelineIndex);

private:
    struct SMoment {
        int32_t time = 0;
        CMomentCode* event = nullptr;  // owned (through g_TimeLineEvents)
        int32_t script = -1;           // a script moment's index
    };
    static void ReleaseCode(SMoment& moment);

    std::vector<SMoment> m_moments;
};
