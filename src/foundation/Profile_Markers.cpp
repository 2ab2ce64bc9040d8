/*
 * Holds the profiler's shared marker state and turns numeric ids into readable names. Engine
 * sections come from a fixed table, while other code gets an id the first time its name is asked
 * for. That id can then be turned back into the name, as both directions share one registry that
 * only grows.
 */
#include "foundation/Profile_Markers.h"

#include <string>
#include <unordered_map>
#include <vector>

TService<IProfilerMarkers> g_ProfilerMarkers;
// Starts false, so markers skip the sink until the flag is set.
bool g_ProfilerActive = false;

const char* Profile_SectionName(int id) {
    // The order must follow EProfileSection, since the id is the index; a section added there
    // without a name here would leave a null entry.
    static const char* const kNames[PROFILE_SECTION_COUNT] = {"HandleCollision",
                                                              "Collision_Instance",
                                                              "Compute_BoundingBox",
                                                              "PreciseCollision",
                                                              "HandleStep",
                                                              "HandleInstanceMovement",
                                                              "PhysicsWorldUpdate",
                                                              "UpdateActiveLists",
                                                              "HandleAlarm",
                                                              "HandleMouse",
                                                              "HandleOther",
                                                              "ParticleSystem_UpdateAll",
                                                              "DrawRoom",
                                                              "DrawTheRoom",
                                                              "GraphicsFlush",
                                                              "SpriteDraw",
                                                              "SpriteDrawSimple",
                                                              "SoundTick",
                                                              "ProcessMessages",
                                                              "Mainloop_Process",
                                                              "RoomSpeedSync",
                                                              "DoAStep",
                                                              "RoundTrip",
                                                              "ProfileCode",
                                                              "TickDebugger",
                                                              "Start_Frame",
                                                              "End_Frame"};
    return id >= 0 && id < PROFILE_SECTION_COUNT ? kNames[id] : "<?>";
}

namespace {

// The names of code the profiler has seen and their ids, an id per name for
// the process's life (the profiler's reports name them).
struct SNamedCodes {
    // A name's place here is its id less kProfileNamedCodeBase, so entries must never be removed
    // or reordered.
    std::vector<std::string> names;
    std::unordered_map<std::string, int> ids;
};

// Made on first use, so it also works when called while other statics are still being built.
SNamedCodes& Named() {
    static SNamedCodes named;
    return named;
}

std::vector<std::string>& NamedCodes() { return Named().names; }

}  // namespace

int Profile_NamedCodeId(const char* name) {
    SNamedCodes& named = Named();
    // Codes without a name all share the single id of "<?>".
    const std::string key = name != nullptr ? name : "<?>";
    auto it = named.ids.find(key);
    if (it != named.ids.end()) return it->second;
    // The id is taken before the name is appended, so it matches the index the name is about to
    // get: the first is 0x08000000, the second 0x08000001.
    const int id = kProfileNamedCodeBase + static_cast<int>(named.names.size());
    named.names.push_back(key);
    named.ids.emplace(key, id);
    return id;
}

const char* Profile_NamedCode(int id) {
    const int n = id - kProfileNamedCodeBase;
    // Ids below the base, such as a plain code index of 5, turn negative here and answer null.
    if (n < 0 || n >= static_cast<int>(NamedCodes().size())) return nullptr;
    // The text belongs to the registry; registering another name may move the strings, so callers
    // should not hold the pointer past that.
    return NamedCodes()[static_cast<size_t>(n)].c_str();
}
