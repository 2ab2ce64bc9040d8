// The part of an instance record that the script engine knows (`CInstance`):
// its variables, id and object index, whether it is still live, and the float
// fields that the virtual machine reads and writes in place of the builtin
// variables' routines, and the creation stamp by which an event pass that
// the machine walks itself passes over instances made during the pass. The
// world's record (CGameInstance) derives from it and holds everything else; only
// the world makes records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

class CVariableList;

// The empty list that stands for an instance's variables when it has no list
// of its own: never written (what writes a variable asks for the own list).
CVariableList* Instance_NoVariables();

// An instance's variable list. Read as a pointer it is the instance's own
// list, or null when it has none, as ever; Any() gives a list always, the
// empty one for none, so that the run loop reads a variable of any
// instance without a test for the list.
class CInstanceVariables {
public:
    CInstanceVariables& operator=(CVariableList* own) {
        m_list = own != nullptr ? own : Instance_NoVariables();
        return *this;
    }
    operator CVariableList*() const { return m_list != Instance_NoVariables() ? m_list : nullptr; }
    CVariableList* operator->() const { return *this; }
    const CVariableList* Any() const { return m_list; }

private:
    CVariableList* m_list = Instance_NoVariables();
};

class CInstance {
public:
    // Neither marked for destruction nor deactivated.
    bool IsActive() const { return !i_marked && !i_deactivated; }
    // Marked for destruction or deactivated: the two flags in one test.
    bool Inactive() const;

    // What the passes over every instance of a step do not read comes
    // first, so that what they read lies together with the world record's
    // links after it: fewer of the record's cache lines are fetched.
    float i_speed = 0;
    float i_direction = 0;
    float i_depth = 0;
    float i_imagescalex = 1;
    float i_imagescaley = 1;
    float i_imageangle = 0;
    float i_imagealpha = 1;
    float i_xstart = 0, i_ystart = 0;
    int32_t i_id = 0;
    CInstanceVariables i_variables;  // the world record's own list unless set otherwise
    float i_x = 0, i_y = 0;
    float i_xprevious = 0, i_yprevious = 0;
    float i_imageindex = 0;
    float i_imagespeed = 1;
    float i_hspeed = 0, i_vspeed = 0;
    uint64_t i_stamp = 0;  // the world's event-pass counter when it was created
    int32_t i_objindex = 0;
    // One byte, right after i_objindex (kInstanceFlagsAt), lowest bit
    // first, as the compilers this is built with lay bit fields out (a test
    // checks): a walk over a list tests marked and deactivated at once.
    bool i_bboxdirty : 1 = true;     // a change of position or look makes the bounding box stale
    bool i_marked : 1 = false;       // marked for removal
    bool i_deactivated : 1 = false;  // lives in the room's deactivated list

protected:
    CInstance() = default;
    ~CInstance() = default;
    CInstance(const CInstance&) = default;
    CInstance& operator=(const CInstance&) = default;
};

// The byte of the instance flags, and i_marked and i_deactivated in it.
constexpr size_t kInstanceFlagsAt = offsetof(CInstance, i_objindex) + sizeof(int32_t);
constexpr uint8_t kInstanceInactiveBits = 0x6;

inline bool CInstance::Inactive() const {
    uint8_t flags;
    std::memcpy(&flags, reinterpret_cast<const char*>(this) + kInstanceFlagsAt, sizeof flags);
    return (flags & kInstanceInactiveBits) != 0;
}
