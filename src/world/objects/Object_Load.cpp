// The OBJT chunk: one entry per object index with its sprite, flags, depth,
// parent, mask, physics properties (bytecode version 6 on) and its events.
// Nothing in an entry is trusted: every offset, count and string is checked
// against the file, and every entry together reads at most the chunk's
// bytes, so entries that share records cannot multiply the chunk.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/MemoryManager.h"
#include "gamedata/GameData_File.h"
#include "world/events/Event_Class.h"
#include "world/objects/Object_Main.h"
#include "world/run/Game.h"

namespace {

// The largest subtype an entry may name: keys and the other events stay
// below 256, collisions name an object index.
int32_t SubtypeLimit(uint32_t objectCount) { return objectCount > 256 ? int32_t(objectCount) : 256; }

// Fills one object at a time from its entry: the fixed part, then the physics part where the
// version has one, then the events. One reader has to serve the whole chunk, because m_read adds
// up over all entries. When Read answers false the object may be half filled, and the caller has
// to delete it.
class CObjectReader {
public:
    CObjectReader(CDataView& view, const SChunk& chunk, uint32_t objectCount)
        : m_view(view), m_chunk(chunk), m_subtypeLimit(SubtypeLimit(objectCount)) {
        const SGameDataFile& gd = GameData();
        m_version = gd.header.bytecodeVersion;
        m_hasBytecode = gd.codePresent;
    }

    bool Read(CObjectType* o, uint32_t entry);

private:
    bool Fail(uint64_t at, const CObjectType* o, const char* what) {
        char line[192];
        std::snprintf(line, sizeof line, "object %d (%s): %s", o->m_index, m_name ? m_name : "no name", what);
        return m_view.Fail(at, line);
    }
    bool U32(uint64_t at, uint32_t& v) { return m_view.U32(at, v); }
    bool I32(uint64_t at, int32_t& v) { return m_view.I32(at, v); }
    bool F32(uint64_t at, float& v) {
        uint32_t bits;
        if (!m_view.U32(at, bits)) return false;
        std::memcpy(&v, &bits, sizeof v);
        return true;
    }
    // Counts bytes read; false once the entries together read more than the chunk.
    bool Spend(uint64_t bytes) {
        m_read += bytes;
        return m_read <= m_chunk.size;
    }
    bool ReadPhysics(CObjectType* o, uint32_t entry, uint64_t& eventsAt);
    bool ReadEvents(CObjectType* o, uint64_t at);

    CDataView& m_view;
    SChunk m_chunk;
    int32_t m_subtypeLimit;
    int m_version = 0;
    bool m_hasBytecode = false;
    uint64_t m_read = 0;
    const char* m_name = nullptr;
};

// Reads the physics fields and shape points. Since the points vary in number, it hands back where
// the event table begins: in version 9 with 3 points that is entry + 80 + 24. The fixed fields lie
// within the size Read has already checked.
bool CObjectReader::ReadPhysics(CObjectType* o, uint32_t entry, uint64_t& eventsAt) {
    uint32_t uses, sensor, awake = 1, kinematic = 0;
    int32_t pointCount;
    // This friction, and awake and kinematic above, are the values for versions 6 to 8, whose
    // entries lack these fields.
    float friction = 0.2f;
    if (!U32(entry + 32, uses) || !U32(entry + 36, sensor) || !I32(entry + 40, o->m_shape) ||
        !F32(entry + 44, o->m_density) || !F32(entry + 48, o->m_restitution) || !I32(entry + 52, o->m_group) ||
        !F32(entry + 56, o->m_linearDamping) || !F32(entry + 60, o->m_angularDamping) || !I32(entry + 64, pointCount))
        return false;
    uint64_t pointsAt = uint64_t(entry) + 68;
    if (m_version >= 9) {
        if (!F32(entry + 68, friction) || !U32(entry + 72, awake) || !U32(entry + 76, kinematic)) return false;
        pointsAt = uint64_t(entry) + 80;
    }
    o->m_usesPhysics = uses != 0;
    o->m_sensor = sensor != 0;
    o->m_friction = friction;
    o->m_awake = awake != 0;
    o->m_kinematic = kinematic != 0;
    // The product is formed in 64 bits so it cannot overflow. A negative count turns into a huge
    // one here and is refused by the sign test below.
    const uint64_t pointBytes = uint64_t(uint32_t(pointCount)) * 8;
    if (pointCount < 0 || !m_view.InRange(pointsAt, pointBytes))
        return Fail(entry + 64, o, "shape points run past the end of the file");
    if (!Spend(pointBytes)) return Fail(entry + 64, o, "object entries overlap");
    if (pointCount > 0) {
        // Must be std::malloc, to match the std::free in the destructor of CObjectType.
        o->m_pPoints = static_cast<float*>(std::malloc(size_t(pointBytes)));
        if (o->m_pPoints == nullptr) return Fail(entry + 64, o, "out of memory for the shape points");
        // The results are ignored because the whole block was range-checked above. Each point is
        // two floats, hence twice the count.
        for (int32_t i = 0; i < pointCount * 2; ++i) F32(pointsAt + 4 * uint64_t(i), o->m_pPoints[i]);
    }
    o->m_pointCount = pointCount;
    eventsAt = pointsAt + pointBytes;
    return true;
}

bool CObjectReader::ReadEvents(CObjectType* o, uint64_t at) {
    uint32_t typeCount;
    if (!m_view.List(at, typeCount)) return false;
    if (typeCount > uint32_t(kEventTypeCount)) {
        char what[64];
        std::snprintf(what, sizeof what, "%u event types, at most %d", typeCount, kEventTypeCount);
        return Fail(at, o, what);
    }
    // Charges the count and one offset per type, so 12 types cost 52 bytes.
    if (!Spend(4 + 4 * uint64_t(typeCount))) return Fail(at, o, "object entries overlap");
    for (uint32_t type = 0; type < typeCount; ++type) {
        uint32_t listAt, eventCount;
        U32(at + 4 + 4 * uint64_t(type), listAt);
        // An offset of 0 marks a type without events.
        if (listAt == 0) continue;
        if (!m_view.List(listAt, eventCount)) return false;
        if (!Spend(4 + 4 * uint64_t(eventCount))) return Fail(listAt, o, "object entries overlap");
        for (uint32_t k = 0; k < eventCount; ++k) {
            uint32_t eventAt;
            int32_t subtype;
            U32(listAt + 4 + 4 * uint64_t(k), eventAt);
            if (!I32(eventAt, subtype)) return false;
            // EventSlot allocates subtype + 1 pointers, so this limit also bounds the memory a
            // single event can ask for.
            if (subtype < 0 || subtype > m_subtypeLimit) {
                char what[64];
                std::snprintf(what, sizeof what, "event subtype %d out of range", subtype);
                return Fail(eventAt, o, what);
            }
            // The subtype, the action count, the first action's offset and its record.
            if (!Spend(12 + 64)) return Fail(eventAt, o, "object entries overlap");
            CEvent*& slot = o->EventSlot(int(type), subtype);
            // The new event goes into the object's slot before it is loaded, so the object's
            // destructor frees it if loading fails. A subtype named twice loads into the event
            // already there.
            if (slot == nullptr) slot = new CEvent();
            if (!slot->LoadFromChunk(m_view, eventAt, m_hasBytecode)) return false;
        }
    }
    return true;
}

bool CObjectReader::Read(CObjectType* o, uint32_t entry) {
    // Otherwise an error early in this entry would be reported under the previous object's name.
    m_name = nullptr;
    uint32_t nameAt, visible, solid, persistent;
    int32_t sprite;
    // The size of the part before the shape points, which grew with the version. Checking it once
    // here covers the fixed offsets read below and in ReadPhysics.
    const uint32_t fixed = m_version >= 9 ? 80 : m_version >= 6 ? 68 : 32;
    if (uint64_t(entry) < m_chunk.offset || uint64_t(entry) + fixed > m_chunk.End())
        return m_view.Fail(entry, "object entry outside the OBJT chunk");
    if (!Spend(fixed)) return Fail(entry, o, "object entries overlap");
    if (!U32(entry, nameAt) || !m_view.String(nameAt, m_name)) return false;
    if (!I32(entry + 4, sprite) || !U32(entry + 8, visible) || !U32(entry + 12, solid) ||
        !I32(entry + 16, o->m_depth) || !U32(entry + 20, persistent) || !I32(entry + 24, o->m_parentIndex) ||
        !I32(entry + 28, o->m_maskIndex))
        return false;
    // Bit 31 of a sprite word without bits 28 to 30 is a flag of the debug overlay.
    if ((uint32_t(sprite) & 0x70000000u) == 0) {
        Game().objectTable.debugFlags |= uint32_t(sprite) & 0x80000000u;
        sprite = int32_t(uint32_t(sprite) & 0x7FFFFFFFu);
    }
    o->m_spriteIndex = sprite;
    o->m_flags = (solid ? 1u : 0u) | (visible ? 2u : 0u) | (persistent ? 4u : 0u);
    // Before version 6 the event table follows the fixed part directly; ReadPhysics moves this on
    // for later versions.
    uint64_t eventsAt = uint64_t(entry) + 32;
    if (m_version >= 6 && !ReadPhysics(o, entry, eventsAt)) return false;
    if (!ReadEvents(o, eventsAt)) return false;
    // An empty name leaves the one the object was constructed with.
    if (m_name != nullptr && m_name[0] != '\0') o->SetName(m_name);
    return true;
}

}  // namespace

// Replaces the whole object table. The old objects go as soon as the count has been read, so a
// failure in a later entry leaves the table with just the objects registered before it.
bool Object_Load(CDataView& view, const SChunk& chunk) {
    CChunkReader r(view, chunk);
    uint32_t count;
    if (!r.List(count)) return false;
    Object_Shutdown();
    Object_SetCount(int(count));
    CObjectReader reader(view, chunk, count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset;
        r.Entry(i, offset);
        // An offset of 0 leaves this index without an object, and the indices after it keep their
        // places.
        if (offset == 0) continue;
        CObjectType* object = new CObjectType(int32_t(i));
        if (!reader.Read(object, offset)) {
            // Not registered yet, so it still belongs to this function; its destructor frees the
            // points and events read so far.
            delete object;
            return false;
        }
        Object_Register(object);
    }
    // Has to wait for the last entry, because an object may name a parent with a higher index than
    // its own.
    Object_LinkParents();
    return true;
}
