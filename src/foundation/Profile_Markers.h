// The profiler's markers as the lower layers place them. Code that wants its
// time measured brackets itself with a marker; the markers cost one test of
// g_ProfilerActive while the profiler is not measuring a frame. The profiler
// (debug/Profiler.h) installs the real marker sink and sets the flag for the
// frames it measures.
#pragma once

#include "foundation/Service.h"

// Marker types: a builtin function (id: its index in the builtin table), a
// script or other code (id: its code index), an engine section (below).
enum EProfileType { PROFILE_BUILTIN = 0, PROFILE_CODE = 1, PROFILE_SECTION = 6 };

// Engine sections (names in Profile_SectionName).
enum EProfileSection {
    PROFILE_HANDLE_COLLISION = 0,
    PROFILE_COLLISION_INSTANCE = 1,
    PROFILE_COMPUTE_BOUNDING_BOX = 2,
    PROFILE_PRECISE_COLLISION = 3,
    PROFILE_HANDLE_STEP = 4,
    PROFILE_HANDLE_INSTANCE_MOVEMENT = 5,
    PROFILE_PHYSICS_WORLD_UPDATE = 6,
    PROFILE_UPDATE_ACTIVE_LISTS = 7,
    PROFILE_HANDLE_ALARM = 8,
    PROFILE_HANDLE_MOUSE = 9,
    PROFILE_HANDLE_OTHER = 10,
    PROFILE_PARTICLE_UPDATE_ALL = 11,
    PROFILE_DRAW_ROOM = 12,
    PROFILE_DRAW_THE_ROOM = 13,
    PROFILE_GRAPHICS_FLUSH = 14,
    PROFILE_SPRITE_DRAW = 15,
    PROFILE_SPRITE_DRAW_SIMPLE = 16,
    PROFILE_SOUND_TICK = 17,
    PROFILE_PROCESS_MESSAGES = 18,
    PROFILE_MAINLOOP_PROCESS = 19,
    PROFILE_ROOM_SPEED_SYNC = 20,
    PROFILE_DO_A_STEP = 21,
    PROFILE_ROUND_TRIP = 22,
    PROFILE_PROFILE_CODE = 23,
    PROFILE_TICK_DEBUGGER = 24,
    PROFILE_START_FRAME = 25,
    PROFILE_END_FRAME = 26,
    PROFILE_SECTION_COUNT = 27
};

// Codes without a code-table index are profiled under ids from this base,
// one per distinct name (Profile_NamedCodeId); Profile_NamedCode gives the
// name back (null for an id that was never handed out).
constexpr int kProfileNamedCodeBase = 0x08000000;
int Profile_NamedCodeId(const char* name);
const char* Profile_NamedCode(int id);

// The section's name; "<?>" outside the table.
const char* Profile_SectionName(int id);

class IProfilerMarkers {
public:
    virtual ~IProfilerMarkers() = default;
    virtual void Begin(int type, int id) {}
    virtual void End() {}
};
extern TService<IProfilerMarkers> g_ProfilerMarkers;

// Set by the profiler for the frames it measures; every marker tests it first.
// Only the profiler sets it, and tells the machine when it changes (event
// passes in progress look at it again then, not at every instance).
extern bool g_ProfilerActive;

inline void Profile_Begin(int type, int id) {
    if (g_ProfilerActive) [[unlikely]]
        g_ProfilerMarkers->Begin(type, id);
}
inline void Profile_End() {
    if (g_ProfilerActive) [[unlikely]]
        g_ProfilerMarkers->End();
}

// A marker from construction to destruction: an engine section, or a call
// (a builtin, type PROFILE_BUILTIN). It tests the flag once, at its start; a
// marker begun while measuring is ended even when measuring stopped inside it.
class CProfileScope {
public:
    explicit CProfileScope(int section) : CProfileScope(PROFILE_SECTION, section) {}
    CProfileScope(int type, int id) : m_on(g_ProfilerActive) {
        if (m_on) [[unlikely]]
            g_ProfilerMarkers->Begin(type, id);
    }
    ~CProfileScope() {
        if (m_on) [[unlikely]]
            g_ProfilerMarkers->End();
    }
    CProfileScope(const CProfileScope&) = delete;
    CProfileScope& operator=(const CProfileScope&) = delete;

private:
    bool m_on;
};
