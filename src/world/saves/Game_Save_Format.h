// The record layouts of a saved game, written once for both directions:
// each layout is a template over an "io" that either writes the fields
// (CSaveWriter) or reads them back into the same fields (CSaveReader).
// Values follow one another little-endian through the buffer's typed
// writes, with no padding of their own.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <type_traits>

#include "foundation/Buffer.h"
#include "script/Builtin_Args.h"
#include "value/SValue_SaveForm.h"
#include "world/instances/World_Instance.h"
#include "world/rooms/World_Room.h"

class CSaveWriter {
public:
    explicit CSaveWriter(IBuffer* buffer) : m_buffer(buffer) {}
    IBuffer* Buffer() const { return m_buffer; }

    void S32(const int32_t& v) { SaveForm::WriteS32(m_buffer, v); }
    void U32(const int32_t& v) { SaveForm::WriteNumber(m_buffer, eBuffer_U32, double(uint32_t(v))); }
    void Bool(const bool& v) { S32(v ? 1 : 0); }
    void F32(const float& v) { SaveForm::WriteNumber(m_buffer, eBuffer_F32, v); }
    void F64(const double& v) { SaveForm::WriteNumber(m_buffer, eBuffer_F64, v); }
    // A float stored as an s32, truncated toward zero.
    void Truncated(const float& v) { S32(Real_Trunc32(v)); }
    void Text(char* const& v) { m_buffer->WriteString(v); }

private:
    IBuffer* m_buffer;
};

// Reads fields until the first one that is missing; from then on `ok` is
// false and nothing more is read (fields keep what they held).
class CSaveReader {
public:
    explicit CSaveReader(IBuffer* buffer) : m_buffer(buffer) {}
    IBuffer* Buffer() const { return m_buffer; }
    bool ok = true;

    void S32(int32_t& v) { v = int32_t(Number(eBuffer_S32, v)); }
    void U32(int32_t& v) { v = int32_t(uint32_t(Number(eBuffer_U32, uint32_t(v)))); }
    void Bool(bool& v) {
        int32_t word = v ? 1 : 0;
        S32(word);
        v = word != 0;
    }
    void F32(float& v) { v = float(Number(eBuffer_F32, v)); }
    void F64(double& v) { v = Number(eBuffer_F64, v); }
    void Truncated(float& v) {
        int32_t word = Real_Trunc32(v);
        S32(word);
        v = float(word);
    }
    // v becomes a new memory-manager text (the caller frees it), or null for
    // a missing one; v is left alone after a failure.
    void Text(char*& v) {
        if (ok && !SaveForm::TextFollows(m_buffer)) ok = false;
        if (ok) v = m_buffer->ReadString();
    }
    // A count of items of at least minBytes each, within 0..limit and what
    // the buffer still holds; 0 once anything failed.
    int32_t Count(int64_t limit, int64_t minBytes) {
        int32_t count = 0;
        if (ok && !SaveForm::ReadCount(m_buffer, limit, minBytes, &count)) ok = false;
        return ok ? count : 0;
    }

private:
    double Number(int type, double old) {
        double d = old;
        if (ok && !SaveForm::ReadNumber(m_buffer, type, &d)) ok = false;
        return ok ? d : old;
    }
    IBuffer* m_buffer;
};

// The run state as it is saved.
struct SSavedRunState {
    int32_t gameId = 0, roomIndex = 0, newRoom = -1, transitionKind = 0, score = 0;
    bool showScore = false, captionChanged = false;
    char* captionScore = nullptr;  // memory-manager texts or null
    int32_t lives = 0;
    bool showLives = false;
    char* captionLives = nullptr;
    double health = 0;
    bool showHealth = false;
    char* captionHealth = nullptr;
    int32_t cursorSprite = -1, stepCounter = 0;
    bool drawEvents = true;
};

namespace SaveLayout {

// After the format number.
template <typename IO>
void RunState(IO& io, SSavedRunState& s) {
    io.S32(s.gameId);
    io.S32(s.roomIndex);
    io.S32(s.newRoom);
    io.S32(s.transitionKind);
    io.S32(s.score);
    io.Bool(s.showScore);
    io.Bool(s.captionChanged);
    io.Text(s.captionScore);
    io.S32(s.lives);
    io.Bool(s.showLives);
    io.Text(s.captionLives);
    io.F64(s.health);
    io.Bool(s.showHealth);
    io.Text(s.captionHealth);
    io.S32(s.cursorSprite);
    io.S32(s.stepCounter);
    io.Bool(s.drawEvents);
}

// The smallest sizes of the records, for checking counts against the bytes
// left: a tile is 14 four-byte fields; an instance 63 of them and its
// variable count.
constexpr int64_t kTileBytes = 14 * 4;
constexpr int64_t kInstanceBytes = 64 * 4;

template <typename IO>
void Background(IO& io, SRoomBackground& b) {
    io.Bool(b.visible);
    io.Bool(b.foreground);
    io.S32(b.index);
    io.F32(b.x);
    io.F32(b.y);
    io.Bool(b.htiled);
    io.Bool(b.vtiled);
    io.F32(b.hspeed);
    io.F32(b.vspeed);
    io.F32(b.xscale);
    io.F32(b.yscale);
    io.S32(b.blend);
    io.F32(b.alpha);
}

template <typename IO>
void View(IO& io, SRoomView& v) {
    io.Bool(v.visible);
    io.Truncated(v.x);
    io.Truncated(v.y);
    io.Truncated(v.width);
    io.Truncated(v.height);
    io.S32(v.portX);
    io.S32(v.portY);
    io.S32(v.portWidth);
    io.S32(v.portHeight);
    io.F32(v.angle);
    io.S32(v.hborder);
    io.S32(v.vborder);
    io.S32(v.hspeed);
    io.S32(v.vspeed);
    io.S32(v.object);
    io.S32(v.surface);
}

template <typename IO>
void Tile(IO& io, STile& t) {
    io.F32(t.x);
    io.F32(t.y);
    io.S32(t.background);
    io.S32(t.left);
    io.S32(t.top);
    io.S32(t.width);
    io.S32(t.height);
    io.F32(t.depth);
    io.S32(t.id);
    io.F32(t.xscale);
    io.F32(t.yscale);
    io.S32(t.blend);
    io.F32(t.alpha);
    io.Bool(t.visible);
}

// The fixed part of a room record between its caption and its creation code.
template <typename IO>
void RoomHead(IO& io, CGameRoom& r) {
    io.S32(r.m_width);
    io.S32(r.m_height);
    io.S32(r.m_speed);
    io.Bool(r.m_persistent);
    io.U32(r.m_colour);
    io.Bool(r.m_showColour);
}

// Backgrounds and views, after the creation code.
template <typename IO>
void RoomLayers(IO& io, CGameRoom& r) {
    for (SRoomBackground& b : r.m_backgrounds) Background(io, b);
    io.Bool(r.m_enableViews);
    for (SRoomView& v : r.m_views) View(io, v);
}

// A flag kept as one bit of the instance record goes through a copy: the
// value written, or the value read (what it held when nothing was read).
template <typename IO>
bool FlagBit(IO& io, bool value) {
    io.Bool(value);
    return value;
}

// The same bytes: a loaded -0 differs from a blank 0 (both structures have
// no padding).
template <typename T>
bool SameBits(const T& a, const T& b) {
    static_assert(sizeof(T) % sizeof(float) == 0 && std::is_trivially_copyable_v<T>);
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// An instance record after its id, deactivated flag and object index, up to
// its variables. The alarms, the path and the timeline go through copies too,
// so that saving an instance makes none of the blocks it does not have.
template <typename IO>
void InstanceFields(IO& io, CGameInstance& i) {
    io.S32(i.i_spriteindex);
    for (float* f :
         {&i.i_imageindex, &i.i_imagespeed, &i.i_imagescalex, &i.i_imagescaley, &i.i_imageangle, &i.i_imagealpha})
        io.F32(*f);
    io.U32(i.i_imageblend);
    io.S32(i.i_maskindex);
    io.F32(i.i_depth);
    i.i_precise = FlagBit(io, i.i_precise);
    SInstanceForces forces = i.Forces();
    for (float* f : {&i.i_x, &i.i_y, &i.i_xstart, &i.i_ystart, &i.i_xprevious, &i.i_yprevious, &i.i_direction,
                     &i.i_speed, &forces.friction, &forces.direction, &forces.gravity, &i.i_hspeed, &i.i_vspeed})
        io.F32(*f);
    if (!SameBits(forces, i.Forces())) i.EditForces() = forces;
    io.S32(i.i_bbox.left);
    io.S32(i.i_bbox.right);
    io.S32(i.i_bbox.top);
    io.S32(i.i_bbox.bottom);
    i.i_visible = FlagBit(io, i.i_visible);
    i.i_solid = FlagBit(io, i.i_solid);
    i.i_persistent = FlagBit(io, i.i_persistent);
    const CInstanceAlarms& alarms = i.i_timer;
    for (int a = 0; a < kInstanceAlarmCount; ++a) {
        int32_t alarm = alarms[a];
        io.S32(alarm);
        if (alarm != alarms[a]) i.i_timer[a] = alarm;
    }
    i.i_marked = FlagBit(io, i.i_marked);
    SInstancePath path = i.Path();
    io.S32(path.index);
    for (float* f : {&path.position, &path.positionprevious, &path.speed, &path.scale, &path.orientation}) io.F32(*f);
    io.S32(path.end);
    io.F32(path.xstart);
    io.F32(path.ystart);
    if (!SameBits(path, i.Path())) i.EditPath() = path;
    SInstanceTimeline timeline = i.Timeline();
    io.S32(timeline.index);
    io.F32(timeline.positionprevious);
    io.F32(timeline.position);
    io.F32(timeline.speed);
    i.i_timelinerunning = FlagBit(io, i.i_timelinerunning);
    io.Bool(timeline.loop);
    if (!(timeline == i.Timeline())) i.EditTimeline() = timeline;
    i.i_outside = FlagBit(io, i.i_outside);
}

}  // namespace SaveLayout
