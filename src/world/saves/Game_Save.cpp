// Writing a saved game: the run state, the global variables, every run-time
// room with its tiles and instances, and the virtual buttons; into a file of
// the save area or into a buffer of game code.
#include "world/saves/Game_Save.h"

#include "foundation/Buffer_Table.h"
#include "foundation/LoadSave.h"
#include "script/Code_Error.h"
#include "script/Variable_Main.h"
#include "value/SValue_Walk.h"
#include "world/input/Virtual_Buttons.h"
#include "world/instances/World_Instances.h"
#include "world/rooms/Room_Main.h"
#include "world/run/Run_State.h"
#include "world/saves/Game_Save_Format.h"

namespace {

// The buffer a file save starts with; it grows as needed.
constexpr int64_t kSaveFileInitialSize = 0x20000;

void WriteRunState(CSaveWriter& io) {
    SSavedRunState s;
    s.gameId = Game().run.gameId;
    s.roomIndex = Game().run.currentRoomIndex;
    s.newRoom = Game().newRoom;
    s.transitionKind = Game().run.transitionKind;
    s.score = Game().run.score;
    s.showScore = Game().run.showScore;
    s.captionChanged = Game().run.captionChanged;
    s.captionScore = Game().run.captionScore;
    s.lives = Game().run.lives;
    s.showLives = Game().run.showLives;
    s.captionLives = Game().run.captionLives;
    s.health = Game().run.health;
    s.showHealth = Game().run.showHealth;
    s.captionHealth = Game().run.captionHealth;
    s.cursorSprite = Game().run.cursorSprite;
    s.stepCounter = Game().run.stepCounter;
    s.drawEvents = Game().run.drawEvents;
    io.S32(kSaveGameFormat);
    SaveLayout::RunState(io, s);
}

// The instances' variables spend from the save's one budget; false once it
// is spent.
bool WriteInstances(CSaveWriter& io, const SInstanceList& list, CWalkBudget& budget) {
    io.S32(list.count);
    for (CGameInstance* i = list.first; i != nullptr; i = i->i_next) {
        if (!budget.Element()) return false;
        i->GetBoundingBox();  // recomputed first when dirty
        io.S32(i->i_id);
        io.Bool(i->i_deactivated);
        io.S32(i->i_objindex);
        SaveLayout::InstanceFields(io, *i);
        if (i->i_variables != nullptr) {
            if (!i->i_variables->Serialise(io.Buffer(), &budget)) return false;
        } else {
            io.S32(0);
        }
    }
    return true;
}

bool WriteRoom(CSaveWriter& io, CGameRoom& room, CWalkBudget& budget) {
    io.Text(room.m_caption.empty() ? nullptr : room.m_caption.data());
    SaveLayout::RoomHead(io, room);
    io.Text(const_cast<char*>(room.m_pCodeText));
    SaveLayout::RoomLayers(io, room);
    io.S32(int32_t(room.m_tiles.size()));
    for (STile& t : room.m_tiles) SaveLayout::Tile(io, t);
    return WriteInstances(io, room.m_Active, budget) && WriteInstances(io, room.m_Deactivated, budget);
}

bool WriteRooms(CSaveWriter& io, CWalkBudget& budget) {
    io.S32(int32_t(Game().run.rooms.size()));
    io.S32(Room_LastInstanceId());
    io.S32(Room_LastTileId());
    for (CGameRoom* room : Game().run.rooms) {
        io.Bool(room != nullptr);
        if (room != nullptr && !WriteRoom(io, *room, budget)) return false;
    }
    return true;
}

// A physics world cannot be saved: reported as a fatal error.
bool AnyRoomUsesPhysics() {
    for (const CGameRoom* room : Game().run.rooms) {
        if (room != nullptr && room->m_physicsWorld) {
            Code_ShowError("ERROR: game_save unavailable for rooms using physics", true);
            return true;
        }
    }
    return false;
}

}  // namespace

bool Run_WriteSavedGame(IBuffer* buffer) {
    if (buffer == nullptr || AnyRoomUsesPhysics()) return false;
    // One budget for the whole save: values that hold one child many times
    // cannot make it run without end, and a stop request ends it.
    CWalkBudget budget;
    const int start = buffer->GetPosition();
    CSaveWriter io(buffer);
    WriteRunState(io);
    if (!Variable_Global_Save(buffer, &budget) || !WriteRooms(io, budget)) {
        buffer->Seek(0, start);  // what was written is abandoned
        budget.Refuse("game_save");
        return false;
    }
    IO_SaveVirtualButtons(buffer);
    return true;
}

bool Run_SaveGame(const char* fileName) {
    if (fileName == nullptr) return false;
    Buffer_Standard buffer(kSaveFileInitialSize, eBuffer_Grow, 1);
    if (!Run_WriteSavedGame(&buffer)) return false;
    return LoadSave_WriteSaveFile(fileName, buffer.GetData(), size_t(buffer.GetPosition()));
}

bool Run_SaveGameToBuffer(int32_t bufferId) {
    IBuffer* buffer = Buffer_Get(bufferId);
    return buffer != nullptr && Run_WriteSavedGame(buffer);
}
