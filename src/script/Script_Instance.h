// The part of an instance record that the script engine knows (`CInstance`):
// its variables, id and object index, whether it is still live, and the float
// fields that the virtual machine reads and writes in place of the builtin
// variables' routines, and the creation stamp by which an event pass that
// the machine walks itself passes over instances made during the pass. The
// world's record (CGameInstance) derives from it and holds everything else; only
// the world makes records.
#pragma once

#include <cstdint>

class CVariableList;

class CInstance {
public:
    // Neither marked for destruction nor deactivated.
    bool IsActive() const { return !i_marked && !i_deactivated; }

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
    CVariableList* i_variables = nullptr;  // the world record's own list unless set otherwise
    float i_x = 0, i_y = 0;
    float i_xprevious = 0, i_yprevious = 0;
    float i_imageindex = 0;
    float i_imagespeed = 1;
    float i_hspeed = 0, i_vspeed = 0;
    uint64_t i_stamp = 0;  // the world's event-pass counter when it was created
    int32_t i_objindex = 0;
    bool i_bboxdirty : 1 = true;     // a change of position or look makes the bounding box stale
    bool i_marked : 1 = false;       // marked for removal
    bool i_deactivated : 1 = false;  // lives in the room's deactivated list

protected:
    CInstance() = default;
    ~CInstance() = default;
    CInstance(const CInstance&) = default;
    CInstance& operator=(const CInstance&) = default;
};
