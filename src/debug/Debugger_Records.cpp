/*
 * Writes the game's state into debugger replies, and sets single container elements on request.
 * Debug_WriteGameStructure sends the fixed description (code, objects, scripts, names, rooms,
 * timelines); Debug_WriteGlobalState and Debug_WriteStoppedState send the live state of a running
 * and of a paused game, built from the smaller writers for values, variable lists, instances and
 * containers. The records carry no field names or section lengths, so the order and width of each
 * write is the format itself. Where the number of entries is known only after the walk, a count
 * word is reserved first and patched afterwards. Code is named by its index and by the reference
 * that breakpoints use.
 */
#include "debug/Debugger_Records.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "debug/Debug_Capture.h"
#include "debug/Debugger_Data.h"
#include "debug/Debugger_Link.h"
#include "ds/DS_Grid.h"
#include "ds/DS_List.h"
#include "ds/DS_Map.h"
#include "ds/DS_Pools.h"
#include "ds/DS_Priority.h"
#include "ds/DS_Queue.h"
#include "ds/DS_Stack.h"
#include "foundation/Console.h"
#include "foundation/MemoryManager.h"
#include "gamedata/Code_Tables.h"
#include "gamedata/Script_Main.h"
#include "gamedata/Sprite_Class.h"
#include "gamedata/Sprite_Main.h"
#include "gamedata/TimeLine_Class.h"
#include "gamedata/TimeLine_Main.h"
#include "graphics/Draw_Colour.h"
#include "graphics/RenderState_Cache.h"
#include "graphics/State3D_Main.h"
#include "graphics/Surface_Main.h"
#include "physics/Physics_BodyState.h"
#include "script/Builtin_Functions.h"
#include "script/Builtin_Variables.h"
#include "script/Code_Main.h"
#include "script/VM_Exec.h"
#include "script/VM_Locals.h"
#include "script/VM_Machine.h"
#include "script/Variable_Main.h"
#include "world/events/Event_Class.h"
#include "world/instances/Instance_Physics.h"
#include "world/instances/World_Instance.h"
#include "world/instances/World_Instances.h"
#include "world/objects/Object_Main.h"
#include "world/objects/World_Object.h"
#include "world/rooms/Room_Main.h"
#include "world/rooms/World_Room.h"

namespace {

// Stands where a count or an index would: for a container that does not exist, a call stack that
// was not asked for, and a room without creation code. It differs from 0, which means present but
// empty.
constexpr uint32_t kMissing = 0xFFFFFFFFu;
// The most elements of a list, map, stack, queue or priority queue that one request gets; grids
// have a rule of their own in Debug_WriteContainer.
constexpr int kRangeLimit = 50;

// The code index of a code, -1 for one outside the code table.
int CodeIndexOf(const CCode* code) { return code != nullptr ? code->m_index : -1; }

// u32 total and u32 k; first is moved to 0 when negative.
int WriteRange(CDebugWriter* out, int32_t total, int32_t* first) {
    const int32_t k = Debug_PageRange(total, first, kRangeLimit);
    out->U32(static_cast<uint32_t>(total));
    out->U32(static_cast<uint32_t>(k));
    return k;
}

}  // namespace

// Gives how many elements to send from *first on. A negative start means everything, but only if
// it fits the limit; otherwise it yields 0, and the client sees the total and can ask page by
// page. With total 120 and limit 50, first -1 gives 0 elements, first 0 gives 50, first 100 gives
// 20 and first 130 gives 0. *first is changed only when negative.
int32_t Debug_PageRange(int32_t total, int32_t* first, int32_t limit) {
    if (*first < 0) {
        *first = 0;
        return total <= limit ? total : 0;
    }
    const int32_t k = total - *first;
    return k < 0 ? 0 : (k > limit ? limit : k);
}

// The kind word goes out as stored, while Kind() selects the payload. A kind without a case here
// is sent as its kind word alone, so a reader must know which kinds carry a payload and how wide
// each is: 8 bytes for a real, 4 for an int32.
void Debug_WriteValue(CDebugWriter* out, const SValue* value) {
    out->U32(value->kind);
    switch (value->Kind()) {
        case VALUE_REAL: out->F64(value->real); break;
        case VALUE_STRING: out->String(value->str != nullptr ? value->str : ""); break;
        // An opaque reference that command 11 takes back (Debugger_Data.h).
        case VALUE_ARRAY: out->U64(Debug_ArrayReference(value->arr)); break;
        case VALUE_INT64: out->U64(static_cast<uint64_t>(value->i64)); break;
        case VALUE_INT32: out->S32(value->i32); break;
        // Pointers are not handed out either.
        case VALUE_PTR: out->U64(0); break;
        default: break;
    }
}

// Each entry is the slot's id and its value. A list that is null or not wanted is sent as a count
// of 0, so the fields after it keep their place in the record.
void Debug_WriteVariableList(CDebugWriter* out, const CVariableList* list, bool wanted) {
    if (!wanted || list == nullptr) {
        out->U32(0);
        return;
    }
    // ForEachInOrder tells the number of slots only by visiting them, so the count is filled in
    // after the walk.
    const size_t at = out->Reserve32();
    uint32_t count = 0;
    list->ForEachInOrder([out, &count](const SVariableSlot& slot) {
        out->U32(static_cast<uint32_t>(slot.id));
        Debug_WriteValue(out, &slot.value);
        ++count;
    });
    out->Patch32(at, count);
}

namespace {

// The physics block of an instance record: 18 words, all 0 without a body.
void WritePhysicsBlock(CDebugWriter* out, CGameInstance* inst) {
    SPhysicsBodyState body;
    if (!Physics_BodyState(inst, &body)) {
        // The zeros must match the number of words written below, since the instance's timeline
        // fields follow directly. A zero word reads as 0.0 too, so it serves the float fields as
        // well.
        for (int k = 0; k < 18; ++k) out->U32(0);
        return;
    }
    // The builtin variables' values, 0 where a variable gives none.
    auto variable = [&](const char* name) {
        // The value starts out zeroed because SValue_Free runs on it even when GetVariable gives
        // nothing. Freeing it each time also covers a result that is not a real, which is reported
        // as 0.
        SValue value{};
        float f = 0;
        if (g_InstancePhysics->GetVariable(name, inst, 0, &value) && value.Kind() == VALUE_REAL) f = float(value.real);
        SValue_Free(&value);
        return f;
    };
    out->U32(body.active ? 1 : 0);
    out->U32(body.fixedRotation ? 1 : 0);
    out->F32(body.angularVelocity);
    out->F32(variable("phy_linear_velocity_x"));
    out->F32(variable("phy_linear_velocity_y"));
    out->F32(variable("phy_speed_x"));
    out->F32(variable("phy_speed_y"));
    out->F32(variable("phy_position_x"));
    out->F32(variable("phy_position_y"));
    out->F32(body.angle);
    out->U32(body.bullet ? 1 : 0);
    out->F32(variable("phy_com_x"));
    out->F32(variable("phy_com_y"));
    out->U32(body.dynamic ? 1 : 0);
    out->U32(body.kinematic ? 1 : 0);
    out->F32(body.inertia);
    out->F32(body.mass);
    out->U32(body.sleeping ? 1 : 0);
}

}  // namespace

// Writes one instance as a run of fixed fields, then its own variables as a counted list. Fields
// without a source, such as those of a missing sprite or physics body, are sent as zeros and not
// left out, so the offsets up to the variable list are the same for all instances.
void Debug_WriteInstance(CDebugWriter* out, CGameInstance* inst) {
    out->S32(inst->i_id);
    out->S32(inst->i_objindex);
    out->F32(inst->i_x);
    out->F32(inst->i_y);
    out->F32(inst->i_direction);
    out->F32(inst->Friction());
    out->F32(inst->Gravity());
    out->F32(inst->GravityDirection());
    out->F32(inst->i_hspeed);
    out->F32(inst->i_vspeed);
    out->F32(inst->i_speed);
    out->F32(inst->i_xprevious);
    out->F32(inst->i_yprevious);
    out->S32(inst->i_spriteindex);
    out->F32(inst->i_imagealpha);
    out->F32(inst->i_imageangle);
    out->S32(inst->i_imageblend);
    out->F32(inst->i_imageindex);
    // The index is tested first because an instance may have no sprite; sprite is then null, and
    // the frame count here and the four sizes further down are 0.
    CSprite* sprite = Sprite_Exists(inst->i_spriteindex) ? Sprite_Get(inst->i_spriteindex) : nullptr;
    out->S32(sprite != nullptr ? sprite->frameCount : 0);
    out->F32(inst->i_imagespeed);
    out->F32(inst->i_imagescalex);
    out->F32(inst->i_imagescaley);
    const CInstanceAlarms& alarms = inst->i_timer;  // reading makes no counters
    for (int a = 0; a < kInstanceAlarmCount; ++a) out->S32(alarms[a]);
    out->S32(inst->PathIndex());
    out->F32(inst->PathPosition());
    out->F32(inst->PathPositionPrevious());
    out->S32(inst->Path().end);
    out->F32(inst->Path().scale);
    out->F32(inst->Path().speed);
    out->F32(inst->Path().orientation);
    out->F32(inst->i_xstart);
    out->F32(inst->i_ystart);
    out->U32(inst->i_persistent ? 1 : 0);
    out->F32(inst->i_depth);
    out->U32(inst->i_visible ? 1 : 0);
    out->S32(inst->i_maskindex);
    out->U32(inst->i_solid ? 1 : 0);
    // The order is top, bottom, left, right.
    const SInstanceBox& box = inst->GetBoundingBox();
    out->S32(box.top);
    out->S32(box.bottom);
    out->S32(box.left);
    out->S32(box.right);
    if (sprite != nullptr) {
        // Size and origin are scaled by the image scale with its sign kept: a sprite 32 wide at a
        // horizontal scale of -2 is sent as -64.
        out->F32(float(sprite->width) * inst->i_imagescalex);
        out->F32(float(sprite->height) * inst->i_imagescaley);
        out->F32(float(sprite->xOrigin) * inst->i_imagescalex);
        out->F32(float(sprite->yOrigin) * inst->i_imagescaley);
    } else {
        for (int k = 0; k < 4; ++k) out->F32(0);
    }
    WritePhysicsBlock(out, inst);
    out->S32(inst->TimelineIndex());
    out->U32(inst->i_timelinerunning ? 1 : 0);
    out->F32(inst->Timeline().speed);
    out->F32(inst->Timeline().position);
    out->U32(inst->Timeline().loop ? 1 : 0);
    Debug_WriteVariableList(out, inst->i_variables, true);
}

// Lists the id and object index of the instances on the current room's active list. Marked
// instances are not filtered out here, while command 7 answers a marked one with 0, so a client
// may be given an id here and then get no record for it.
void Debug_WriteInstanceList(CDebugWriter* out, bool wanted) {
    if (!wanted) {
        out->U32(0);
        return;
    }
    const size_t at = out->Reserve32();
    uint32_t count = 0;
    // Without a room the loop is skipped and the reserved word is patched to 0, the same as for a
    // list that was not wanted.
    if (Game().room != nullptr) {
        for (CGameInstance* inst = Game().room->m_Active.first; inst != nullptr; inst = inst->i_next) {
            out->S32(inst->i_id);
            out->S32(inst->i_objindex);
            ++count;
        }
    }
    out->Patch32(at, count);
}

// Sends six counts in the order list, stack, map, queue, priority, grid. This is not the numbering
// of Debug_WriteContainer, where 1 is a map and 2 a stack.
void Debug_WriteDSCounts(CDebugWriter* out) {
    int32_t n = 0;
    DS_GetListPool(&n);
    out->U32(static_cast<uint32_t>(n));
    DS_GetStackPool(&n);
    out->U32(static_cast<uint32_t>(n));
    DS_GetMapPool(&n);
    out->U32(static_cast<uint32_t>(n));
    DS_GetQueuePool(&n);
    out->U32(static_cast<uint32_t>(n));
    DS_GetPriorityPool(&n);
    out->U32(static_cast<uint32_t>(n));
    DS_GetGridPool(&n);
    out->U32(static_cast<uint32_t>(n));
}

// Writes one page of a container, found by kind and index. A container that does not exist leaves
// the switch by break and is answered with kMissing in place of its total or width; an unknown
// kind returns with nothing written.
void Debug_WriteContainer(CDebugWriter* out, uint32_t kind, int32_t index, int32_t first) {
    switch (kind) {
        case 0: {
            CDS_List* list = DS_GetList(index);
            if (list == nullptr) break;
            const int k = WriteRange(out, list->Size(), &first);
            for (int i = 0; i < k; ++i) Debug_WriteValue(out, list->GetItem(first + i));
            return;
        }
        case 1: {
            CDS_Map* map = DS_GetMap(index);
            if (map == nullptr) break;
            const int k = WriteRange(out, map->Size(), &first);
            CDS_MapEntry* e = map->FindFirst();
            // A map has no access by position, so the page is reached by stepping from the first
            // entry. Positions therefore mean the map's own order of iteration, and
            // Debug_SetContainerElement counts in the same way.
            for (int i = 0; i < first && e != nullptr; ++i) e = map->Next(e);
            for (int i = 0; i < k; ++i) {
                if (e == nullptr) {
                    DebugConsole->Output("GetDSMap ERROR: mapSize=%d startIndex=%d count=%d\n", map->Size(), first, k);
                    continue;
                }
                Debug_WriteValue(out, &e->key);
                Debug_WriteValue(out, &e->value);
                e = map->Next(e);
            }
            return;
        }
        case 2: {
            CDS_Stack* stack = DS_GetStack(index);
            if (stack == nullptr) break;
            const int k = WriteRange(out, stack->Size(), &first);
            // Position 0 is the top of the stack: with 5 elements and first 0, the page begins at
            // slot 4 and goes down to slot 0.
            for (int i = 0; i < k; ++i) Debug_WriteValue(out, &stack->Slots()[stack->Size() - 1 - (first + i)]);
            return;
        }
        case 3: {
            CDS_Queue* queue = DS_GetQueue(index);
            if (queue == nullptr) break;
            const int k = WriteRange(out, queue->Size(), &first);
            // Position 0 is the head of the queue, which need not be slot 0: with the head at 3,
            // position 2 is slot 5.
            for (int i = 0; i < k; ++i) Debug_WriteValue(out, &queue->Slots()[queue->HeadIndex() + first + i]);
            return;
        }
        case 4: {
            CDS_Priority* priority = DS_GetPriority(index);
            if (priority == nullptr) break;
            const int k = WriteRange(out, priority->Size(), &first);
            for (int i = 0; i < k; ++i) {
                Debug_WriteValue(out, &priority->Values()[first + i]);
                const SValue& p = priority->Priorities()[first + i];
                // The priority follows its value as a bare 8-byte real without a kind word; one
                // that is not a real is sent as 0.
                out->F64(p.Kind() == VALUE_REAL ? p.real : 0.0);
            }
            return;
        }
        case 5: {
            CDS_Grid* grid = DS_GetGrid(index);
            if (grid == nullptr) break;
            const int32_t w = grid->Width(), h = grid->Height();
            out->U32(static_cast<uint32_t>(w));
            out->U32(static_cast<uint32_t>(h));
            // For a grid, first is a column. A negative start asks for the whole grid, granted up
            // to 400 cells: 20 by 20 sends all 20 columns, 21 by 20 sends none and the client then
            // asks for single columns. A column at or past the width also gives 0 columns.
            int32_t from = 0, columns = 0;
            if (first < 0) {
                // The product is taken in 64 bits, as width times height of a large grid could
                // overflow 32.
                columns = int64_t(w) * h <= 400 ? w : 0;
            } else if (first < w) {
                from = first;
                columns = 1;
            }
            out->U32(static_cast<uint32_t>(columns));
            // Cells go out column by column, h values each, so the reader has to split them by the
            // height sent above.
            for (int32_t x = from; x < from + columns; ++x)
                for (int32_t y = 0; y < h; ++y) Debug_WriteValue(out, grid->GetCell(x, y));
            return;
        }
        default: return;
    }
    out->U32(kMissing);
}

// Replaces one element and tells whether it did. Positions count as in Debug_WriteContainer, so a
// place read there can be written here: the top of a stack and the head of a queue are 0. For a
// map only the entry's value changes, not its key, and for a priority queue the priority stays.
// Row matters for grids alone, where position is the column.
bool Debug_SetContainerElement(uint32_t kind, int32_t index, int32_t position, int32_t row, const SValue* value) {
    if (position < 0) return false;
    SValue* slot = nullptr;
    switch (kind) {
        case 0: {
            CDS_List* list = DS_GetList(index);
            if (list != nullptr && position < list->Size()) slot = list->GetItem(position);
            break;
        }
        case 1: {
            CDS_Map* map = DS_GetMap(index);
            if (map == nullptr || position >= map->Size()) break;
            CDS_MapEntry* e = map->FindFirst();
            for (int i = 0; i < position && e != nullptr; ++i) e = map->Next(e);
            if (e != nullptr) slot = &e->value;
            break;
        }
        case 2: {
            CDS_Stack* stack = DS_GetStack(index);
            if (stack != nullptr && position < stack->Size())
                slot = const_cast<SValue*>(&stack->Slots()[stack->Size() - 1 - position]);
            break;
        }
        case 3: {
            CDS_Queue* queue = DS_GetQueue(index);
            if (queue != nullptr && position < queue->Size())
                slot = const_cast<SValue*>(&queue->Slots()[queue->HeadIndex() + position]);
            break;
        }
        case 4: {
            CDS_Priority* priority = DS_GetPriority(index);
            if (priority != nullptr && position < priority->Size())
                slot = const_cast<SValue*>(&priority->Values()[position]);
            break;
        }
        case 5: {
            CDS_Grid* grid = DS_GetGrid(index);
            // The grid does its own store, so this case returns without using slot; limits on
            // column and row beyond the negative checks are left to SetCell.
            return grid != nullptr && row >= 0 && grid->SetCell(position, row, value);
        }
        default: break;
    }
    if (slot == nullptr) return false;
    // The copy is made before the old content is released, so a value that shares storage with the
    // slot is still intact when it is read. The slot then takes over the copy, which is why copy
    // is not freed.
    SValue copy;
    SValue_Copy(&copy, value);
    SValue_Release(slot);
    *slot = copy;
    return true;
}

namespace {

// Packs four characters into a word with the first in the highest byte: CODE becomes 0x434F4445.
// The array type accepts only literals of exactly four characters and the zero, and the step
// through uint8_t keeps a negative char from spreading its sign over the other bytes.
uint32_t Tag(const char (&name)[5]) {
    return uint32_t(uint8_t(name[0])) << 24 | uint32_t(uint8_t(name[1])) << 16 | uint32_t(uint8_t(name[2])) << 8 |
           uint32_t(uint8_t(name[3]));
}

// Writes the index and the reference side by side. Code that is null or outside the table has
// index -1, and (-1 + 1) << 32 makes its reference 0; index 0 gives 0x100000000, so a reference of
// 0 stands for no code. The low 32 bits stay free for a byte offset.
void WriteCodeRef(CDebugWriter* out, const CCode* code) {
    const int index = CodeIndexOf(code);
    out->S32(index);
    out->U64(Debug_CodeReference(index));
}

void WriteCodeSection(CDebugWriter* out) {
    out->U32(Tag("CODE"));
    const int n = Code_Count();
    out->U32(static_cast<uint32_t>(n));
    for (int i = 0; i < n; ++i) {
        const char* name = nullptr;
        uint8_t* bytes = nullptr;
        uint32_t length = 0;
        Code_GetEntry(i, &name, &bytes, &length);
        out->U32(static_cast<uint32_t>(i));
        out->String(name);
        // An entry without bytecode is sent with length 0, whatever length was reported, so no
        // bytes are read through a null pointer.
        out->Bytes(bytes, bytes != nullptr ? length : 0);
    }
}

void WriteObjectSection(CDebugWriter* out) {
    out->U32(Tag("OBJ_"));
    const size_t at = out->Reserve32();
    uint32_t count = 0;
    for (int i = 0; i < Object_Count(); ++i) {
        CObjectType* o = Object_Get(i);
        // Unused object slots are skipped, so the place in this list is not the object's index;
        // that is why the index is written with each object and the count is patched in.
        if (o == nullptr) continue;
        out->S32(o->m_index);
        out->U32(o->m_flags & 7);
        out->S32(o->m_spriteIndex);
        out->S32(o->m_maskIndex);
        out->S32(o->m_depth);
        out->S32(o->m_parentIndex);
        out->String(o->GetName());
        // Eleven groups follow, one for each type from 0 to 10, and a group without events is
        // still sent as a count of 0. The reader takes the type from the group's place, as it is
        // not written; within a group each event names its subtype.
        for (int type = 0; type <= 10; ++type) {
            const size_t eventsAt = out->Reserve32();
            uint32_t events = 0;
            for (int subtype = 0; subtype < 256; ++subtype) {
                CEvent* e = o->OwnEvent(type, subtype);
                if (e == nullptr || !e->IsPresent()) continue;
                out->U32(static_cast<uint32_t>(subtype));
                WriteCodeRef(out, e->m_pCode);
                out->String(e->m_pCode != nullptr ? e->m_pCode->m_pName : nullptr);
                ++events;
            }
            out->Patch32(eventsAt, events);
        }
        ++count;
    }
    out->Patch32(at, count);
}

void WriteScriptSection(CDebugWriter* out) {
    out->U32(Tag("SCRT"));
    const size_t at = out->Reserve32();
    uint32_t count = 0;
    for (int i = 0; i < Script_Count(); ++i) {
        CScript* s = Script_Exists(i) ? Script_Get(i) : nullptr;
        // Scripts without code have nothing to break on or browse and are left out. The entries
        // carry the code index, not the script's own, so neither can be taken from the place in
        // the list.
        if (s == nullptr || s->GetCodeIndex() < 0) continue;
        out->S32(s->GetCodeIndex());
        out->U64(Debug_CodeReference(s->GetCodeIndex()));
        out->String(s->GetName());
        ++count;
    }
    out->Patch32(at, count);
}

// One tag covers four lists in a row: function names, builtin variable names, user variable names
// with their ids, and the string table. Functions and strings keep their index as their place.
void WriteNamesSection(CDebugWriter* out) {
    out->U32(Tag("FUNC"));
    const int functions = Code_Function_GetCount();
    out->U32(static_cast<uint32_t>(functions));
    for (int i = 0; i < functions; ++i) out->String(Code_Function_GetName(i));
    const size_t at = out->Reserve32();
    uint32_t named = 0;
    for (int i = 0; i < Variable_BuiltIn_GetCount(); ++i) {
        const SBuiltinVariable* v = Variable_BuiltIn_Get(i);
        // Nameless entries are dropped, so a name's place in this list can be lower than its index
        // in the builtin table.
        if (v == nullptr || v->name == nullptr) continue;
        out->String(v->name);
        ++named;
    }
    out->Patch32(at, named);
    const int users = Code_Variable_GetUserCount();
    out->U32(static_cast<uint32_t>(users));
    for (int i = 0; i < users; ++i) {
        const char* name = Code_Variable_GetUserName(i);
        // The id is looked up by name and sent with it, so the reader need not take the place in
        // the list for the id.
        out->S32(Code_Variable_FindUser(name != nullptr ? name : ""));
        out->String(name);
    }
    // The string table's reference: a tag of its own (it is never browsed by address).
    out->U64(uint64_t(1) << 63);
    const int strings = String_Count();
    out->U32(static_cast<uint32_t>(strings));
    for (int i = 0; i < strings; ++i) out->String(String_Get(i));
}

void WriteRoomSection(CDebugWriter* out) {
    out->U32(Tag("CCOD"));
    const int rooms = Room_Count();
    out->U32(static_cast<uint32_t>(rooms));
    int labelled = 0;
    for (int i = 0; i < rooms; ++i) {
        // A room number that is not in use still gets an entry, with an empty name, no code and no
        // instances, so the place in the list remains the room's number.
        CGameRoom* room = Room_Exists(i) ? Room_Get(i) : nullptr;
        out->String(room != nullptr ? room->m_name.c_str() : "");
        const CCode* code = room != nullptr ? room->m_code.get() : nullptr;
        if (CodeIndexOf(code) >= 0) {
            out->S32(CodeIndexOf(code));
            out->U64(Debug_CodeReference(CodeIndexOf(code)));
        } else {
            // Here the index word stands alone, with no reference after it, unlike in
            // WriteCodeRef. A reader has to test the word before it expects the 8 bytes of a
            // reference.
            out->U32(kMissing);
        }
        // The creation codes of the room's instances, each with its label
        // in the debug information, numbered over all rooms.
        const size_t at = out->Reserve32();
        uint32_t count = 0;
        if (room != nullptr && room->m_instanceRecords != nullptr) {
            for (const SRoomInstanceRecord& r : *room->m_instanceRecords) {
                // The records passed over here and at the index test below do not advance
                // labelled. Labels are matched purely by running number, so a change to either
                // test would shift the labels of the instances after it.
                if (r.id < 0 || r.creationCode < 0) continue;
                const int index = CodeIndexOf(Code_List_Get(r.creationCode));
                if (index < 0) continue;
                out->S32(index);
                out->U64(Debug_CodeReference(index));
                const char* label = DebugInfo_InstLabel(labelled++);
                out->String(label != nullptr ? label : "<null>");
                out->S32(r.id);
                ++count;
            }
        }
        out->Patch32(at, count);
    }
}

// Timeline numbers and moments are both kept whole, so their counts can be written in advance. A
// moment whose event or code is missing is sent with index -1 and reference 0.
void WriteTimelineSection(CDebugWriter* out) {
    out->U32(Tag("TMLN"));
    const int n = TimeLine_Count();
    out->U32(static_cast<uint32_t>(n));
    for (int i = 0; i < n; ++i) {
        CTimeLine* t = TimeLine_Exists(i) ? TimeLine_Get(i) : nullptr;
        out->String(t != nullptr ? TimeLine_GetName(i) : "");
        const int moments = t != nullptr ? t->GetCount() : 0;
        out->U32(static_cast<uint32_t>(moments));
        for (int m = 0; m < moments; ++m) {
            out->S32(t->GetTime(m));
            CEvent* e = Event_OfMoment(t->GetEvent(m));
            WriteCodeRef(out, e != nullptr ? e->m_pCode : nullptr);
        }
    }
}

// The code index of a bytecode buffer, -1 for code outside the code table.
int CodeIndexOfBuffer(const VMBuffer* buffer) {
    if (buffer == nullptr) return -1;
    // Walks the table's linked list and compares buffers by address, since a running context or a
    // saved frame knows its bytecode but not the index. The cost grows with the number of codes
    // and is paid for each frame of a call stack.
    for (CCode* c = Code_Table_Head(); c != nullptr; c = c->m_pNext)
        if (c->m_pBytecode == buffer && c->m_index >= 0) return c->m_index;
    return -1;
}

// The current call's arguments, then the saved script frames from the
// innermost outwards: each holds its caller's code, position, instances,
// arguments and locals.
void WriteCallStack(CDebugWriter* out, const SVMContext* ctx, bool wanted) {
    if (!wanted) {
        out->U32(kMissing);
        return;
    }
    const CVirtualMachine& vm = *ctx->vm;
    // The count is held between 0 and 16 before it bounds the loop over the arguments, so an odd
    // value in the machine cannot send the loop past 16.
    const int argc = vm.argumentCount < 0 ? 0 : (vm.argumentCount > 16 ? 16 : vm.argumentCount);
    out->U32(static_cast<uint32_t>(argc));
    for (int a = 0; a < argc; ++a) Debug_WriteValue(out, &vm.arguments[a]);
    const size_t at = out->Reserve32();
    uint32_t written = 0;
    const uint8_t* end = ctx->stackBlock + ctx->stackSize;
    const uint8_t* frameAt = ctx->framePointer;
    // The depth bounds the walk, but it may end sooner at a frame that fails a check, so the
    // number of frames written is patched in at the end.
    while (static_cast<int32_t>(written) < ctx->callDepth) {
        // A frame lies whole inside the operand stack's block.
        if (frameAt < ctx->stackBlock || frameAt > end - sizeof(SVMCallFrame)) break;
        SVMCallFrame frame;
        // The frame is copied out because it lies among raw stack bytes, where its address need
        // not suit the alignment of the structure.
        std::memcpy(&frame, frameAt, sizeof frame);
        // An event's code that event_inherited entered has no caller of
        // its own, as a run of its own would not (its frame keeps no slots).
        if (frame.codeBuffer == nullptr || frame.savedSlots == kVMEventFrame) break;
        const int index = CodeIndexOfBuffer(frame.codeBuffer);
        out->U64(index >= 0 ? Debug_CodeReference(index) : 0);
        out->U32(static_cast<uint32_t>(frame.returnOffset));
        out->S32(frame.self != nullptr ? frame.self->i_id : -1);
        out->S32(frame.other != nullptr ? frame.other->i_id : -1);
        const int saved = frame.argumentCount < 0 ? 0 : (frame.argumentCount > 16 ? 16 : frame.argumentCount);
        out->U32(static_cast<uint32_t>(saved));
        const SValue zero = SValue_Real(0);
        // Arguments counted but not held in the frame are sent as real 0: with a count of 3 and 1
        // in use, the reader gets the one value and two zeros, which agrees with the count sent
        // before them.
        for (int a = 0; a < saved; ++a) Debug_WriteValue(out, a < frame.argumentsUsed ? &frame.arguments[a] : &zero);
        CVariableList locals;
        // The locals are viewed with the caller's buffer and return offset, as they belong to the
        // code that will be returned to and not to the code now running.
        VM_LocalsView(frame.locals, frame.frame, frame.codeBuffer, frame.returnOffset, &locals);
        Debug_WriteVariableList(out, &locals, true);
        ++written;
        // The step to the next frame must be positive and stay within the block. A zero or
        // negative step would let the walk stand still or turn back, and a larger one would carry
        // the pointer past the end.
        if (frame.callerFrame <= 0 || frame.callerFrame > end - frameAt) break;
        frameAt += frame.callerFrame;
    }
    out->Patch32(at, written);
}

void WriteRenderStates(CDebugWriter* out, bool wanted) {
    if (!wanted) {
        out->U32(0);
        return;
    }
    // The count is 32 render states, numbered from 1, plus the draw colour, its alpha and the 3D
    // flag. It is a literal, so it has to change with the writes below.
    out->U32(35);
    for (int i = 1; i <= 32; ++i) out->U32(static_cast<uint32_t>(GR_RenderStates().GetRenderState(i)));
    out->U32(GR_DrawColour().colour);
    out->U32(static_cast<uint32_t>(GR_DrawColour().alpha));
    out->U32(GR_3D().enabled ? 1 : 0);
}

void WriteSurfaceList(CDebugWriter* out, bool wanted) {
    if (!wanted) {
        out->U32(0);
        return;
    }
    const std::vector<int> ids = GR_Surface_Ids();
    // A list with ids repeats its count: ids 3 and 5 go out as 2, the application surface, 2, 3,
    // 5. With no surfaces, or when not wanted, a single 0 is all that is sent.
    out->S32(static_cast<int32_t>(ids.size()));
    if (ids.empty()) return;
    out->S32(GR_Surface_GetApplicationSurface());
    out->U32(static_cast<uint32_t>(ids.size()));
    for (int id : ids) out->U32(static_cast<uint32_t>(id));
}

}  // namespace

// The sections follow one another without lengths, so a reader can reach one only by parsing those
// before it, and their order here is part of the format.
void Debug_WriteGameStructure(CDebugWriter* out) {
    out->U32(Tag("VER_"));
    out->U32(4);
    out->U32(0);
    WriteCodeSection(out);
    WriteObjectSection(out);
    WriteScriptSection(out);
    WriteNamesSection(out);
    WriteRoomSection(out);
    WriteTimelineSection(out);
}

// The short form for a running game: there is no stopped code, so no locals, call stack or
// position. The flag values 8 for globals and 1 for instances mean the same as in
// Debug_WriteStoppedState.
void Debug_WriteGlobalState(CDebugWriter* out, int32_t flags) {
    Debug_WriteVariableList(out, Variable_Global_List(), (flags & 8) != 0);
    Debug_WriteDSCounts(out);
    Debug_WriteInstanceList(out, (flags & 1) != 0);
}

// Each flag value asks for one part: 1 instances, 2 render states, 4 surfaces, 8 globals, 16
// locals, 32 the current instance, 64 the call stack. A part not asked for leaves a placeholder
// word, so flags 0 still gives a record that can be parsed. The container counts, the captured
// text and the pending error are sent regardless of the flags.
void Debug_WriteStoppedState(CDebugWriter* out, int32_t flags) {
    SVMContext* ctx = VM_CurrentContext();
    if (ctx != nullptr) {
        const int index = CodeIndexOfBuffer(ctx->codeBuffer);
        // A reference of 0 means that code is running which the code table does not hold, for
        // which there can be no breakpoint address.
        out->U64(index >= 0 ? Debug_CodeReference(index) : 0);
        out->S32(ctx->instructionOffset);
        out->S32(ctx->self != nullptr ? ctx->self->i_id : -1);
        out->S32(ctx->other != nullptr ? ctx->other->i_id : -1);
        CVariableList locals;
        // When the locals are not wanted the view is never built, and the empty list goes out as a
        // count of 0.
        if ((flags & 16) != 0) VM_LocalsView(ctx->locals, ctx->frame, ctx->codeBuffer, ctx->instructionOffset, &locals);
        Debug_WriteVariableList(out, &locals, (flags & 16) != 0);
        if ((flags & 32) != 0 && ctx->self != nullptr) {
            out->U32(1);
            Debug_WriteInstance(out, AsGameInstance(ctx->self));
        } else {
            out->U32(0);
        }
        WriteCallStack(out, ctx, (flags & 64) != 0);
    } else {
        // With no code running, one word of all ones replaces the whole block from the code
        // reference to the call stack, and the reader goes on with the globals.
        out->U64(~uint64_t(0));
    }
    Debug_WriteVariableList(out, Variable_Global_List(), (flags & 8) != 0);
    out->String(Debug_TakeCapture());
    Debug_WriteDSCounts(out);
    Debug_WriteInstanceList(out, (flags & 1) != 0);
    WriteRenderStates(out, (flags & 2) != 0);
    WriteSurfaceList(out, (flags & 4) != 0);
    // The error is taken as it is written, so it is reported once and a later request finds an
    // empty string.
    out->String(Debug_TakePendingError());
}
