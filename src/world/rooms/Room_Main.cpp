// The room table, the room order and the preparation of creation code.
#include "world/rooms/Room_Main.h"
#include "world/instances/Instance_Table.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "gamedata/GameData_File.h"
#include "gamedata/GameData_Services.h"
#include "gamedata/Resource_List.h"
#include "script/Code_Error.h"
#include "script/Code_Main.h"
#include "world/rooms/World_Room.h"

namespace {

// Append is given this prefix, and the finished name, such as "__newroom12" for index 12, is then
// read back from the table.
constexpr const char* kNewRoomPrefix = "__newroom";

SRoomTable& Table() { return Game().roomTable; }

}  // namespace

void Room_Install() {
    GameData_SetChunkReader(ChunkId("ROOM"), Room_Load);
    GameData_SetReset(RESET_ROOMS, Room_Init);
    GameData_SetPrepare(PREPARE_ROOMS, Room_Prepare);
}

void Room_Init() {
    Table().rooms.Clear();
    Table().order.clear();
    // The global code list holds the creation code of the rooms' instance
    // records; it goes with them.
    Code_List_Free();
}

void Room_Free() { Room_Init(); }

// Fills slots in file order, so a room's index is its position in the chunk's list. A damaged list
// or room stops the load with false, and the rooms read before it stay in the table.
bool Room_Load(CDataView& view, const SChunk& chunk) {
    CChunkReader r(view, chunk);
    uint32_t count;
    if (!r.List(count)) return false;
    Table().rooms.Reset(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset;
        r.Entry(i, offset);
        // A zero offset marks an index without a room. The slot stays empty, so the later rooms
        // keep their indices and lookups must expect null.
        if (offset == 0) continue;
        CGameRoom* room = new CGameRoom();
        // The table holds the room before it is read, so the early return on a failed read leaves
        // no stray pointer. The name is known only after reading, hence the second Set.
        Table().rooms.Set(i, room, nullptr);
        if (!room->LoadFromChunk(view, offset)) return false;
        Table().rooms.Set(i, room, room->m_name.c_str());
    }
    return true;
}

void Room_LoadOrder(const int32_t* rooms, uint32_t count) { Table().order.assign(rooms, rooms + count); }

int Room_Count() { return Table().rooms.Count(); }
bool Room_Exists(int index) { return Table().rooms.Get(index) != nullptr; }
CGameRoom* Room_Get(int index) { return Table().rooms.Get(index); }
const char* Room_GetName(int index) { return Table().rooms.Name(index); }
int Room_Find(const char* name) { return Table().rooms.Find(name); }

int Room_First() { return Table().order.empty() ? -1 : Table().order.front(); }
int Room_Last() { return Table().order.empty() ? -1 : Table().order.back(); }

// With the order 4, 2, 7 the room before 2 is 4, and 4 itself gives -1. The search takes the first
// occurrence, and testing for begin() keeps the iterator from stepping in front of the vector.
int Room_Previous(int room) {
    const std::vector<int32_t>& order = Table().order;
    const auto it = std::find(order.begin(), order.end(), room);
    return it == order.end() || it == order.begin() ? -1 : *(it - 1);
}

int Room_Next(int room) {
    const std::vector<int32_t>& order = Table().order;
    const auto it = std::find(order.begin(), order.end(), room);
    return it == order.end() || it + 1 == order.end() ? -1 : *(it + 1);
}

int Room_Add() {
    CGameRoom* room = new CGameRoom();
    room->InitEmpty();
    const int index = Table().rooms.Append(room, kNewRoomPrefix);
    room->SetName(Table().rooms.Name(index));
    return index;
}

// The flag is set before Assign, so that Assign can see this copy is to own its records. The new
// name is set after it, once Append has settled the index, and replaces whatever name the room had
// until then.
int Room_Duplicate(int index) {
    const CGameRoom* source = Room_Get(index);
    if (source == nullptr) return -1;
    CGameRoom* room = new CGameRoom();
    room->m_ownsRecords = true;
    room->Assign(*source, false);
    const int copy = Table().rooms.Append(room, kNewRoomPrefix);
    room->SetName(Table().rooms.Name(copy));
    return copy;
}

bool Room_Assign(int index, int source) {
    if (!Room_Exists(index) || !Room_Exists(source)) return false;
    // The copy is made before the slot's room goes: a room may be assigned
    // from itself. A definition holds no live instances: they are made from
    // the records when the room is entered.
    CGameRoom* room = new CGameRoom();
    // Both indices passed Room_Exists above, so the dereference cannot meet null.
    room->Assign(*Room_Get(source), false);
    room->BuildTilesFromRecords();
    // The slot keeps its own name, not the source's. It has to be read before Set below replaces
    // the room and its name. Pointers to the slot's former room should not be used after that.
    room->SetName(Room_GetName(index));
    Table().rooms.Set(size_t(index), room, room->m_name.c_str());
    return true;
}

// Instances and records draw their ids from one counter.
void Room_SetInstanceIdCounter(int32_t id) { Game().lastInstanceId = id; }
void Room_SetTileIdCounter(int32_t id) { Table().lastTileId = id; }
int32_t Room_NextInstanceId() { return Instance_NewId(); }
// Increments before returning, so the counter always holds the last id given: after
// Room_SetTileIdCounter(100) the next tile gets 101.
int32_t Room_NextTileId() { return ++Table().lastTileId; }
int32_t Room_LastInstanceId() { return Game().lastInstanceId; }
int32_t Room_LastTileId() { return Table().lastTileId; }

// ---- creation code ----

namespace {

// Compiles one creation code; a failure is shown (not fatal) with the
// compiler's message.
bool CompileCreationCode(CCode* code, const char* name) {
    // No code counts as success, so callers may pass a room or record without compiled code.
    if (code == nullptr || code->Compile(name)) return true;
    const std::string text = std::string("COMPILATION ERROR in room script\n") +
                             (Code_ErrorState().lastErrorText ? Code_ErrorState().lastErrorText : "");
    Code_ShowError(text.c_str(), false);
    return false;
}

}  // namespace

// The two kinds of failure differ: a room's own code that does not compile ends the preparation at
// once, while a failing instance record only skips the rest of its room, and later rooms are still
// compiled.
bool Room_Prepare() {
    if (GameData().codePresent) return true;
    bool ok = true;
    for (int i = 0; i < Room_Count(); ++i) {
        CGameRoom* room = Room_Get(i);
        if (room == nullptr) continue;
        if (room->m_pCodeText[0] != '\0' && !CompileCreationCode(room->m_code.get(), ("Room." + room->m_name).c_str()))
            return false;
        if (!room->m_instanceRecords) continue;
        const SRoomInstanceRecords& records = *room->m_instanceRecords;
        for (size_t k = 0; k < records.size(); ++k) {
            if (records[k].creationCode < 0) continue;
            // The name given to the compiler carries the record's position, not its instance id:
            // record 3 of room "rm_a" becomes "Instance.rm_a.3".
            const std::string name = "Instance." + room->m_name + "." + std::to_string(k);
            if (!CompileCreationCode(Code_List_Get(records[k].creationCode), name.c_str())) {
                ok = false;  // the room's other records are skipped
                break;
            }
        }
    }
    return ok;
}

void Room_SetCreationCode(CGameRoom* room, const char* text) {
    std::set<std::string>& texts = Table().creationTexts;
    // The room keeps a bare pointer, so the text must outlive the caller's buffer. Set nodes do
    // not move when others are inserted, which keeps the pointer valid, and setting the same text
    // twice stores it once.
    room->m_pCodeText = text != nullptr && text[0] != '\0' ? texts.insert(text).first->c_str() : "";
    // Drops only this room's share; a run-time copy that shares the old code keeps it alive.
    room->m_code.reset();
    if (room->m_pCodeText[0] == '\0') return;
    room->m_code.reset(CCode::FromSource(room->m_pCodeText, false));
    // After a failure the text stays but the code is null, which CompileCreationCode accepts as
    // nothing to compile.
    if (!CompileCreationCode(room->m_code.get(), ("Room." + room->m_name).c_str())) room->m_code.reset();
}
