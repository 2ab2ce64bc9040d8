// The room record: defaults, the ROOM entry, copies of definitions, stored
// records, run-time tiles and background scrolling.
#include <algorithm>
#include <climits>
#include <cstring>

#include "gamedata/Background_Main.h"
#include "gamedata/Code_Tables.h"
#include "gamedata/GameData_File.h"
#include "gamedata/GameData_View.h"
#include "script/Code_Main.h"
#include "world/instances/Instance_Physics.h"
#include "world/rooms/Room_Main.h"
#include "world/rooms/World_Room.h"

// Holds a room's settings and moves them between three forms: the ROOM entry in the game file, a
// definition with stored instance and tile records, and a room with live tiles and instances.
// LoadFromChunk reads an entry into a definition, and InitEmpty makes a blank one that owns its
// records. Assign copies a definition into another room and, when asked to create, turns the
// records into live tiles and instances. The record lists are held by shared pointer, and
// m_ownsRecords decides whether Assign copies or shares them. Loading, blanking and assigning each
// begin with Clear.
CGameRoom::CGameRoom() { Clear(); }

// Clear calls through g_InstancePhysics without a null check, so that object has to exist before
// the first room is built and outlive the last one.
CGameRoom::~CGameRoom() { Clear(); }

// Puts the settings back to their defaults and drops live tiles, instances and the physics world.
// It does not itself assign the two record lists or m_ownsRecords: callers replace the lists
// afterwards, and Assign still reads the ownership flag after calling it.
void CGameRoom::Clear() {
    FreeInstances();
    g_InstancePhysics->FreeWorld(this);
    m_lastTile = -1;
    m_caption.clear();
    m_speed = 30;
    m_width = 640;
    m_height = 480;
    m_persistent = false;
    m_colour = 0xC0C0C0;
    m_showColour = true;
    for (SRoomBackground& b : m_backgrounds) b = SRoomBackground{};
    m_enableViews = false;
    m_viewsClear = true;
    m_displayClear = true;
    for (SRoomView& v : m_views) v = SRoomView{};
    m_pCodeText = "";
    m_code.reset();
    m_physicsWorld = false;
    m_gravityX = m_gravityY = 0;
    m_pixelToMetre = 0;
    m_pendingCreation.clear();
    m_tiles.clear();
}

// ---- reading an entry ----

namespace {

// The fixed part of a ROOM entry: up to the list offsets (+0x38), then the
// physics block from bytecode version 6 on.
constexpr uint32_t kEntrySizeOld = 0x38;
// The physics block adds 0x20 bytes; its last field is read at 0x54 and ends exactly at 0x58.
constexpr uint32_t kEntrySize = 0x58;
// ReadRecordList checks a record's range with these sizes, so each must reach past the last field
// its reader touches: 36 + 4 = 40 here, 52 + 4 = 56 for views, 32 + 4 = 36 for instances and 44 +
// 4 = 48 for tiles. Reading a further field means raising the size.
constexpr uint32_t kBackgroundEntrySize = 40;
constexpr uint32_t kViewEntrySize = 56;
constexpr uint32_t kInstanceRecordSize = 36;
constexpr uint32_t kTileRecordSize = 48;

// Does no range check: the caller must already have checked that the four bytes lie in the file.
// memcpy is used because the offset need not be aligned for an int32.
int32_t I32At(const CDataView& view, uint64_t at) {
    int32_t v;
    std::memcpy(&v, view.Base() + at, 4);
    return v;
}

// Truncated toward zero into an int32, saturating; NaN gives 0 (a float from
// a file or from game code may lie outside the range).
int32_t TruncateToInt(double v) {
    if (!(v == v)) return 0;
    // The limits are tested before the cast because converting an out-of-range floating value to
    // an integer is undefined. 9.8 gives 9, -9.8 gives -9 and 1e12 gives INT32_MAX.
    if (v <= double(INT32_MIN)) return INT32_MIN;
    if (v >= double(INT32_MAX)) return INT32_MAX;
    return int32_t(v);
}

float F32At(const CDataView& view, uint64_t at) {
    float v;
    std::memcpy(&v, view.Base() + at, 4);
    return v;
}

// A list of `size`-byte records at a file offset: reads the count and
// checks every record's offset. The records are then read with readRecord
// (file offset of the record).
template <typename Read>
bool ReadRecordList(CDataView& view, uint32_t listOffset, uint32_t size, uint32_t limit, const char* what,
                    Read readRecord) {
    uint32_t count;
    if (!view.List(listOffset, count)) return false;
    // Backgrounds and views are written into fixed arrays by index, so an excessive count has to
    // be refused before any record is read.
    if (count > limit) return view.Fail(listOffset, what);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t at;
        // The offsets follow the count, four bytes each: for a list at 0x100, entry 2 is at 0x10C.
        // The sum is done in 64 bits so that a large index or offset cannot wrap round.
        view.U32(uint64_t(listOffset) + 4 + uint64_t(i) * 4, at);
        // Covers the whole record at once, which is what lets the readers use I32At and F32At
        // unchecked.
        if (!view.InRange(at, size))
            return view.Fail(uint64_t(listOffset) + 4 + uint64_t(i) * 4, "room record lies outside the file");
        // A reader that returns false ends the walk; records read before it stay where they were
        // stored.
        if (!readRecord(i, at)) return false;
    }
    return true;
}

// The code field of a room or an instance record: a CODE index (-1 none)
// for a game with bytecode, else the offset of the source text (0 none).
// `text` gets the source (null for none or for bytecode).
bool CheckCodeField(CDataView& view, uint64_t at, int32_t value, bool bytecode, const char*& text) {
    // Set first so that the caller has a defined value on the bytecode paths, which do not touch
    // it again.
    text = nullptr;
    if (bytecode) {
        if (value != -1 && (value < 0 || value >= Code_Count()))
            return view.Fail(at, "creation code names no code entry");
        return true;
    }
    return view.String(uint32_t(value), text);
}

}  // namespace

bool CGameRoom::LoadFromChunk(CDataView& view, uint32_t entryOffset) {
    // A failure further down returns false and leaves the fields read so far mixed with these
    // defaults, so a room that failed to load must not be used as a definition.
    Clear();
    const bool newLayout = GameData().header.bytecodeVersion >= 6;
    // This one check covers the fixed-offset reads below; the longer size is demanded only where
    // the physics block is read as well.
    if (!view.InRange(entryOffset, newLayout ? kEntrySize : kEntrySizeOld))
        return view.Fail(entryOffset, "room entry runs past the end of the file");
    const uint64_t e = entryOffset;
    const char* name = nullptr;
    const char* caption = nullptr;
    if (!view.String(uint32_t(I32At(view, e)), name, false) || !view.String(uint32_t(I32At(view, e + 4)), caption))
        return false;
    SetName(name);
    // The caption may come back null, and a string cannot be assigned from a null pointer.
    m_caption = caption ? caption : "";
    m_width = I32At(view, e + 0x08);
    m_height = I32At(view, e + 0x0C);
    m_speed = I32At(view, e + 0x10);
    m_persistent = I32At(view, e + 0x14) != 0;
    m_colour = I32At(view, e + 0x18);
    m_showColour = I32At(view, e + 0x1C) != 0;

    const bool bytecode = GameData().codePresent;
    const char* text;
    const int32_t code = I32At(view, e + 0x20);
    if (!CheckCodeField(view, e + 0x20, code, bytecode, text)) return false;
    if (bytecode) {
        // With index -1 the room keeps the empty code left by Clear; otherwise m_code takes
        // ownership of the new object.
        if (code != -1) m_code.reset(CCode::FromCodeIndex(code, false));
    } else if (text != nullptr && text[0] != '\0') {
        m_pCodeText = text;
        m_code.reset(CCode::FromSource(text, false));
    }

    const uint32_t flags = uint32_t(I32At(view, e + 0x24));
    m_enableViews = (flags & 1) != 0;
    m_viewsClear = (flags & 2) != 0;
    // This bit works the other way round from the two above: set means off. Flags of 1 give views
    // on, m_viewsClear false and m_displayClear true; flags of 7 give true, true and false.
    m_displayClear = (flags & 4) == 0;

    if (newLayout) {
        m_physicsWorld = I32At(view, e + 0x38) != 0;
        // Gravity loses its fraction here, so 9.8 in the file becomes 9, while m_pixelToMetre
        // below is stored without truncation.
        m_gravityX = TruncateToInt(F32At(view, e + 0x4C));
        m_gravityY = TruncateToInt(F32At(view, e + 0x50));
        m_pixelToMetre = F32At(view, e + 0x54);
    }

    bool ok = ReadRecordList(view, uint32_t(I32At(view, e + 0x28)), kBackgroundEntrySize, kRoomBackgroundCount,
                             "room lists more than 8 backgrounds", [&](uint32_t i, uint64_t at) {
                                 SRoomBackground& b = m_backgrounds[i];
                                 b.visible = I32At(view, at) != 0;
                                 b.foreground = I32At(view, at + 4) != 0;
                                 b.index = I32At(view, at + 8);
                                 b.x = float(I32At(view, at + 12));
                                 b.y = float(I32At(view, at + 16));
                                 b.htiled = I32At(view, at + 20) != 0;
                                 b.vtiled = I32At(view, at + 24) != 0;
                                 b.hspeed = float(I32At(view, at + 28));
                                 b.vspeed = float(I32At(view, at + 32));
                                 // Stretching needs the picture's size, so backgrounds have to be
                                 // loaded before rooms; with no picture the default scales stay.
                                 const CBackground* picture = Background_Get(b.index);
                                 if (I32At(view, at + 36) != 0 && picture != nullptr) {
                                     // The scale makes the picture span the room: 640 over a
                                     // picture 320 wide gives 2. It uses the room size read
                                     // earlier in this method, and a zero dimension is skipped to
                                     // avoid dividing by it.
                                     if (picture->GetWidth() > 0)
                                         b.xscale = float(m_width) / float(picture->GetWidth());
                                     if (picture->GetHeight() > 0)
                                         b.yscale = float(m_height) / float(picture->GetHeight());
                                 }
                                 return true;
                             });
    // The test of ok skips this list once the backgrounds have failed, so reading stops at the
    // first error.
    ok = ok && ReadRecordList(view, uint32_t(I32At(view, e + 0x2C)), kViewEntrySize, kRoomViewCount,
                              "room lists more than 8 views", [&](uint32_t i, uint64_t at) {
                                  SRoomView& v = m_views[i];
                                  v.visible = I32At(view, at) != 0;
                                  v.x = float(I32At(view, at + 4));
                                  v.y = float(I32At(view, at + 8));
                                  v.width = float(I32At(view, at + 12));
                                  v.height = float(I32At(view, at + 16));
                                  v.portX = I32At(view, at + 20);
                                  v.portY = I32At(view, at + 24);
                                  v.portWidth = I32At(view, at + 28);
                                  v.portHeight = I32At(view, at + 32);
                                  v.hborder = I32At(view, at + 36);
                                  v.vborder = I32At(view, at + 40);
                                  v.hspeed = I32At(view, at + 44);
                                  v.vspeed = I32At(view, at + 48);
                                  v.object = I32At(view, at + 52);
                                  return true;
                              });
    if (!ok) return false;

    // New lists are made instead of emptying the old ones, because other rooms may share those
    // through Assign.
    m_instanceRecords = std::make_shared<SRoomInstanceRecords>();
    m_tileRecords = std::make_shared<SRoomTileRecords>();
    // No 32-bit count can exceed this limit, so the empty message is not used; these records go
    // into growing lists and need no fixed bound.
    ok = ReadRecordList(view, uint32_t(I32At(view, e + 0x30)), kInstanceRecordSize, UINT32_MAX, "",
                        [&](uint32_t, uint64_t at) {
                            SRoomInstanceRecord r;
                            r.x = I32At(view, at);
                            r.y = I32At(view, at + 4);
                            r.object = I32At(view, at + 8);
                            r.id = I32At(view, at + 12);
                            const int32_t field = I32At(view, at + 16);
                            const char* source;
                            if (!CheckCodeField(view, at + 16, field, bytecode, source)) return false;
                            // The raw field is handed on in both cases: a code index with
                            // bytecode, a text offset without. Empty source text counts as no
                            // creation code.
                            if (bytecode ? field != -1 : source != nullptr && source[0] != '\0')
                                r.creationCode = Code_List_Add(field, false);
                            r.xscale = F32At(view, at + 20);
                            r.yscale = F32At(view, at + 24);
                            r.colour = uint32_t(I32At(view, at + 28));
                            r.rotation = F32At(view, at + 32);
                            m_instanceRecords->push_back(r);
                            return true;
                        });
    ok = ok && ReadRecordList(view, uint32_t(I32At(view, e + 0x34)), kTileRecordSize, UINT32_MAX, "",
                              [&](uint32_t, uint64_t at) {
                                  SRoomTileRecord t;
                                  t.x = I32At(view, at);
                                  t.y = I32At(view, at + 4);
                                  t.background = I32At(view, at + 8);
                                  t.left = I32At(view, at + 12);
                                  t.top = I32At(view, at + 16);
                                  t.width = I32At(view, at + 20);
                                  t.height = I32At(view, at + 24);
                                  t.depth = I32At(view, at + 28);
                                  t.id = I32At(view, at + 32);
                                  t.xscale = F32At(view, at + 36);
                                  t.yscale = F32At(view, at + 40);
                                  t.colour = uint32_t(I32At(view, at + 44));
                                  m_tileRecords->push_back(t);
                                  return true;
                              });
    return ok;
}

void CGameRoom::InitEmpty() {
    Clear();
    m_instanceRecords = std::make_shared<SRoomInstanceRecords>();
    m_tileRecords = std::make_shared<SRoomTileRecords>();
    // Makes a later Assign into this room copy the source's records, so that adding records here
    // leaves the source alone.
    m_ownsRecords = true;
}

// ---- copies ----

void CGameRoom::Assign(const CGameRoom& source, bool create) {
    // Clear would otherwise wipe the source before anything was copied from it.
    if (&source == this) return;
    Clear();
    m_caption = source.m_caption;
    m_width = source.m_width;
    m_height = source.m_height;
    m_speed = source.m_speed;
    m_persistent = source.m_persistent;
    m_colour = source.m_colour;
    m_showColour = source.m_showColour;
    m_pCodeText = source.m_pCodeText;
    // The code object is shared, not duplicated; clearing one room drops just its own reference.
    m_code = source.m_code;
    m_physicsWorld = source.m_physicsWorld;
    m_gravityX = source.m_gravityX;
    m_gravityY = source.m_gravityY;
    m_pixelToMetre = source.m_pixelToMetre;
    std::copy(std::begin(source.m_backgrounds), std::end(source.m_backgrounds), m_backgrounds);
    std::copy(std::begin(source.m_views), std::end(source.m_views), m_views);
    m_enableViews = source.m_enableViews;
    m_viewsClear = source.m_viewsClear;
    m_displayClear = source.m_displayClear;
    // Runs once Clear has freed the old world and the physics settings above have been copied.
    g_InstancePhysics->MakeWorld(this, source);

    // An owner gets its own copies, so records added to it later do not appear in the source.
    // Other rooms share the source's lists, and a record added through either room is then seen by
    // both.
    if (m_ownsRecords) {
        m_instanceRecords =
            source.m_instanceRecords ? std::make_shared<SRoomInstanceRecords>(*source.m_instanceRecords) : nullptr;
        m_tileRecords = source.m_tileRecords ? std::make_shared<SRoomTileRecords>(*source.m_tileRecords) : nullptr;
    } else {
        m_instanceRecords = source.m_instanceRecords;
        m_tileRecords = source.m_tileRecords;
    }

    // Three outcomes: creating builds tiles from the records, a plain copy into a sharing room
    // takes the source's live tiles, and a plain copy into an owner leaves the tile list empty
    // after Clear.
    if (create) {
        BuildTilesFromRecords();
    } else if (!m_ownsRecords) {
        m_tiles = source.m_tiles;
    }
    // The list is null when the source had none. Recorded instances are made before CopyInstances
    // deals with the source's own.
    if (create && m_instanceRecords) CreateRecordedInstances();
    CopyInstances(source);
}

// Appends without emptying m_tiles first, so it relies on the Clear in Assign; a second call would
// double the tiles.
void CGameRoom::BuildTilesFromRecords() {
    if (!m_tileRecords) return;
    for (const SRoomTileRecord& r : *m_tileRecords) {
        STile t;
        t.x = float(r.x);
        t.y = float(r.y);
        t.background = r.background;
        t.left = r.left;
        t.top = r.top;
        t.width = r.width;
        t.height = r.height;
        t.depth = float(r.depth);
        // The tile keeps its record's id, so the id returned by AddTileRecord also names the live
        // tile.
        t.id = r.id;
        t.xscale = r.xscale;
        t.yscale = r.yscale;
        // The record packs blend and alpha into one colour word; the live tile holds them apart.
        t.blend = Room_RecordBlend(r.colour);
        t.alpha = Room_RecordAlpha(r.colour);
        t.visible = true;
        m_tiles.push_back(t);
    }
}

// ---- stored records ----

int32_t CGameRoom::AddInstanceRecord(float x, float y, int32_t object) {
    if (!m_instanceRecords) m_instanceRecords = std::make_shared<SRoomInstanceRecords>();
    SRoomInstanceRecord r;
    // Positions are stored as whole numbers, cut toward zero: 10.9 becomes 10 and -10.9 becomes
    // -10.
    r.x = TruncateToInt(x);
    r.y = TruncateToInt(y);
    r.object = object;
    r.id = Room_NextInstanceId();
    m_instanceRecords->push_back(r);
    return r.id;
}

int32_t CGameRoom::AddTileRecord(int32_t background, int32_t left, int32_t top, int32_t width, int32_t height,
                                 int32_t x, int32_t y, int32_t depth, float xscale, float yscale, uint32_t colour) {
    // The list may be missing, for instance in a room that has been neither loaded nor
    // initialised, so it is made on first use.
    if (!m_tileRecords) m_tileRecords = std::make_shared<SRoomTileRecords>();
    SRoomTileRecord r;
    r.x = x;
    r.y = y;
    r.background = background;
    r.left = left;
    r.top = top;
    r.width = width;
    r.height = height;
    r.depth = depth;
    r.id = Room_NextTileId();
    r.xscale = xscale;
    r.yscale = yscale;
    r.colour = colour;
    m_tileRecords->push_back(r);
    return r.id;
}

// Replaces the list instead of emptying it, so rooms that share the old one keep their records.
// The same holds for the tiles below.
void CGameRoom::ClearInstanceRecords() { m_instanceRecords = std::make_shared<SRoomInstanceRecords>(); }
void CGameRoom::ClearTileRecords() { m_tileRecords = std::make_shared<SRoomTileRecords>(); }

// ---- backgrounds ----

void CGameRoom::ScrollBackgrounds() {
    // Hidden backgrounds move too, so one shown later appears where its speed has carried it.
    // Positions are not wrapped: an hspeed of 2 adds 60 to x over 30 calls.
    for (SRoomBackground& b : m_backgrounds) {
        b.x += b.hspeed;
        b.y += b.vspeed;
    }
}
