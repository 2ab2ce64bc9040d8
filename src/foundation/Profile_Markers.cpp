#include "foundation/Profile_Markers.h"

TService<IProfilerMarkers> g_ProfilerMarkers;
bool g_ProfilerActive = false;

const char* Profile_SectionName(int id) {
    static const char* const kNames[PROFILE_SECTION_COUNT] = {
        "HandleCollision", "Collision_Instance", "Compute_BoundingBox", "PreciseCollision", "HandleStep",
        "HandleInstanceMovement", "PhysicsWorldUpdate", "UpdateActiveLists", "HandleAlarm", "HandleMouse",
        "HandleOther", "ParticleSystem_UpdateAll", "DrawRoom", "DrawTheRoom", "GraphicsFlush", "SpriteDraw",
        "SpriteDrawSimple", "SoundTick", "ProcessMessages", "Mainloop_Process", "RoomSpeedSync", "DoAStep",
        "RoundTrip", "ProfileCode", "TickDebugger", "Start_Frame", "End_Frame"};
    return id >= 0 && id < PROFILE_SECTION_COUNT ? kNames[id] : "<?>";
}
