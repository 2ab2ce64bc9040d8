// Loading a saved game: queued from a file or a buffer, read at the start of
// the next step into a staging copy, and made the game's state only when
// every part of it was read correctly.
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/Buffer_Table.h"
#include "foundation/Console.h"
#include "foundation/LoadSave.h"
#include "foundation/MemoryManager.h"
#include "script/Variable_Main.h"
#include "world/input/IO_Main.h"
#include "world/input/Virtual_Buttons.h"
#include "world/instances/World_Instances.h"
#include "world/objects/Object_Main.h"
#include "world/rooms/Room_Draw.h"
#include "world/rooms/Room_Main.h"
#include "world/rooms/Room_Table.h"
#include "world/run/Run_State.h"
#include "world/run/World_Stages.h"
#include "world/saves/Game_Save.h"
#include "world/saves/Game_Save_Format.h"

namespace {

// A saved game read but not yet applied.
struct SStagedGame {
    SSavedRunState run;
    CVariableList globals;
    std::vector<bool> globalFlags;
    int32_t lastInstanceId = 0, lastTileId = 0;
    std::vector<std::unique_ptr<CGameRoom>> rooms;  // by room index; null where absent
    std::vector<SVirtualButton> buttons;

    SStagedGame() = default;
    SStagedGame(const SStagedGame&) = delete;
    SStagedGame& operator=(const SStagedGame&) = delete;
    ~SStagedGame() {
        for (char* text : {run.captionScore, run.captionLives, run.captionHealth}) MEM_FREE(text);
    }
};

bool Damaged(const char* part) {
    DebugConsole->Output("WARNING: Game load failed, damaged %s in the saved game\n", part);
    return false;
}

// A room's creation-code text lives as long as the game: the definition's
// own text when it is the same, else one kept copy per distinct text.
const char* KeepCodeText(int32_t slot, const char* text) {
    if (text == nullptr || text[0] == '\0') return "";
    const CGameRoom* definition = Room_Get(slot);
    if (definition != nullptr && std::strcmp(definition->m_pCodeText, text) == 0) return definition->m_pCodeText;
    static std::set<std::string> s_texts;
    return s_texts.insert(text).first->c_str();
}

// One instance record; null when it is damaged or names no object.
std::unique_ptr<CGameInstance> ReadInstance(CSaveReader& io) {
    int32_t id = 0, object = -1;
    bool deactivated = false;
    io.S32(id);
    io.Bool(deactivated);
    io.S32(object);
    if (!io.ok) return nullptr;
    if (Object_Get(object) == nullptr) {
        DebugConsole->Output("WARNING: Game load found an instance of object %d, which the game does not have\n",
                             int(object));
        io.ok = false;
        return nullptr;
    }
    // Not linked into the object's lists: only the current room's instances
    // are, once the whole game has been read.
    auto instance = std::make_unique<CGameInstance>(0.0f, 0.0f, id, object, false);
    instance->i_deactivated = deactivated;
    SaveLayout::InstanceFields(io, *instance);
    instance->i_bboxdirty = false;
    if (io.ok && !instance->i_variables->Deserialise(io.Buffer())) io.ok = false;
    return io.ok ? std::move(instance) : nullptr;
}

void ReadInstances(CSaveReader& io, SInstanceList& list, bool active) {
    const int32_t count = io.Count(INT32_MAX, SaveLayout::kInstanceBytes);
    for (int32_t n = 0; n < count && io.ok; ++n) {
        std::unique_ptr<CGameInstance> instance = ReadInstance(io);
        if (instance == nullptr) return;
        if (active) {
            list.InsertByDepth(instance.release());
        } else {
            list.Append(instance.release());
        }
    }
}

bool ReadRoom(CSaveReader& io, int32_t slot, CGameRoom& room) {
    char* caption = nullptr;
    io.Text(caption);
    room.m_caption = caption != nullptr ? caption : "";
    MEM_FREE(caption);
    SaveLayout::RoomHead(io, room);
    char* code = nullptr;
    io.Text(code);
    room.m_pCodeText = KeepCodeText(slot, code);
    MEM_FREE(code);
    SaveLayout::RoomLayers(io, room);
    const int32_t tiles = io.Count(INT32_MAX, SaveLayout::kTileBytes);
    room.m_tiles.reserve(size_t(tiles));
    for (int32_t n = 0; n < tiles && io.ok; ++n) {
        STile tile;
        SaveLayout::Tile(io, tile);  // keeps its saved id; the tile counter is read separately
        room.m_tiles.push_back(tile);
    }
    ReadInstances(io, room.m_Active, true);
    ReadInstances(io, room.m_Deactivated, false);
    return io.ok;
}

// A run-time room to read a saved one into: what the save does not hold
// (name, records, clearing flags, physics settings) comes from the room's
// definition; no tiles, no instances and no code attached.
std::unique_ptr<CGameRoom> NewRunRoom(int32_t slot) {
    auto room = std::make_unique<CGameRoom>();
    if (const CGameRoom* definition = Room_Get(slot)) {
        room->Assign(*definition, false);
        room->SetName(definition->m_name.c_str());
        room->m_tiles.clear();
        room->m_code.reset();
    }
    return room;
}

bool ReadRooms(CSaveReader& io, SStagedGame& game) {
    const int32_t slots = io.Count(INT32_MAX, 4);
    io.S32(game.lastInstanceId);
    io.S32(game.lastTileId);
    game.rooms.resize(size_t(slots));
    for (int32_t slot = 0; slot < slots && io.ok; ++slot) {
        bool present = false;
        io.Bool(present);
        if (!present || !io.ok) continue;
        game.rooms[size_t(slot)] = NewRunRoom(slot);
        if (!ReadRoom(io, slot, *game.rooms[size_t(slot)])) return false;
    }
    const int32_t current = game.run.roomIndex;
    return io.ok && current >= 0 && current < slots && game.rooms[size_t(current)] != nullptr;
}

bool ReadGlobals(CSaveReader& io, SStagedGame& game) {
    if (!game.globals.Deserialise(io.Buffer())) return false;
    const int32_t flags = io.Count(INT32_MAX - VARIABLE_USER_BASE, 4);
    game.globalFlags.resize(size_t(flags));
    for (int32_t n = 0; n < flags && io.ok; ++n) {
        bool flag = false;
        io.Bool(flag);
        game.globalFlags[size_t(n)] = flag;
    }
    return io.ok;
}

void TakeCaption(char** live, char** saved) {
    MEM_FREE(*live);
    *live = *saved;
    *saved = nullptr;
}

void ApplyRunState(SSavedRunState& s) {
    Game().run.gameId = s.gameId;
    Game().run.currentRoomIndex = s.roomIndex;
    Game_SetRoomChange(s.newRoom);
    Game().run.transitionKind = s.transitionKind;
    Game().run.score = s.score;
    Game().run.showScore = s.showScore;
    Game().run.captionChanged = s.captionChanged;
    TakeCaption(&Game().run.captionScore, &s.captionScore);
    Game().run.lives = s.lives;
    Game().run.showLives = s.showLives;
    TakeCaption(&Game().run.captionLives, &s.captionLives);
    Game().run.health = s.health;
    Game().run.showHealth = s.showHealth;
    TakeCaption(&Game().run.captionHealth, &s.captionHealth);
    Game().run.cursorSprite = s.cursorSprite;
    Game().run.stepCounter = s.stepCounter;
    Game().run.drawEvents = s.drawEvents;
}

void ApplyGlobals(const SStagedGame& game) {
    if (Variable_Global_List() == nullptr) Variable_Global_Init();
    Variable_Global_List()->Assign(&game.globals);
    Variable_Global_SetFlagCount(int(game.globalFlags.size()));
    for (size_t n = 0; n < game.globalFlags.size(); ++n)
        Variable_Global_SetDeclared(VARIABLE_USER_BASE + int(n), game.globalFlags[n]);
}

// Every live room and instance gives way to the staged ones; only the
// current room's instances join their objects' lists and the id table.
void ApplyRooms(SStagedGame& game) {
    Object_ClearInstanceLists();  // first: freeing then finds nothing to unlink
    for (CGameRoom*& room : Game().run.rooms) {
        delete room;
        room = nullptr;
    }
    Game().room = nullptr;
    Run_FreeCarried(&Game().run.carry);
    Instance_ClearTable(true);
    Game().objectChanges.Clear();
    Game().depthChanges.Clear();
    Game().activationChanges.Clear();

    Room_SetInstanceIdCounter(game.lastInstanceId);
    Room_SetTileIdCounter(game.lastTileId);
    Game().run.rooms.assign(game.rooms.size(), nullptr);
    for (size_t n = 0; n < game.rooms.size(); ++n) Game().run.rooms[n] = game.rooms[n].release();

    CGameRoom* room = Game().run.rooms[size_t(game.run.roomIndex)];
    Game().room = room;
    Instance_MotionChanged();
    Instance_DrawnChanged();
    // The room's instances join the world as a kept room's do on its return.
    RoomTable_Rejoin(room);
    Window_SizeFromViews();
}

}  // namespace

bool Run_LoadSavedGame(IBuffer* buffer) {
    if (buffer == nullptr) return false;
    CSaveReader io(buffer);
    int32_t format = 0;
    io.S32(format);
    if (!io.ok || format != kSaveGameFormat) return false;  // not a saved game: nothing to say

    SStagedGame game;
    SaveLayout::RunState(io, game.run);
    if (!io.ok) return Damaged("run state");
    if (!ReadGlobals(io, game)) return Damaged("global variables");
    if (!ReadRooms(io, game)) return Damaged("rooms");
    if (!IO_ReadVirtualButtonsState(buffer, &game.buttons)) return Damaged("virtual buttons");

    ApplyRunState(game.run);
    ApplyGlobals(game);
    ApplyRooms(game);
    IO_SetVirtualButtons(std::move(game.buttons));
    return true;
}

// ---------------------------------------------------------------------------
// The queue

void Run_QueueLoadGame(int32_t bufferId) {
    if (Game().run.tempLoadBuffer >= 0) {
        DebugConsole->Output("WARNING: Load game being ignored due to load game already queued\n");
        return;
    }
    if (Buffer_Get(bufferId) == nullptr) {
        DebugConsole->Output("WARNING: No buffer available for %d\n", int(bufferId));
        return;
    }
    Game().run.queuedLoadBuffer = bufferId;
}

void Run_LoadGame(const char* fileName) {
    if (fileName == nullptr) {
        DebugConsole->Output("WARNING: Game load failed, null filename passed\n");
        return;
    }
    if (Game().run.tempLoadBuffer >= 0) {
        DebugConsole->Output("WARNING: Load game being ignored due to load game already queued\n");
        return;
    }
    const std::string path = LoadSave_MapSaveOrBundlePath(fileName);
    size_t size = 0;
    uint8_t* bytes = path.empty() ? nullptr : LoadSave_ReadFile(path.c_str(), &size);
    if (bytes == nullptr || int64_t(size) > kBufferMaxSize) {
        MEM_FREE(bytes);
        DebugConsole->Output("WARNING: Game load failed, %s not found\n", path.c_str());
        return;
    }
    auto* buffer = new Buffer_Standard(bytes, int64_t(size), eBuffer_Grow, 1, true);
    const int32_t id = Buffer_Register(buffer);
    Game().run.tempLoadBuffer = id;
    Game().run.tempLoadBufferData = buffer;
    Game().run.queuedLoadBuffer = id;
}

bool Run_ProcessQueuedLoad() {
    const int32_t id = Game().run.queuedLoadBuffer;
    if (id < 0) return false;
    const int32_t fileId = Game().run.tempLoadBuffer;
    const IBuffer* fileBuffer = Game().run.tempLoadBufferData;
    Game().run.queuedLoadBuffer = -1;
    Game().run.tempLoadBuffer = -1;
    Game().run.tempLoadBufferData = nullptr;

    bool loaded = false;
    if (IBuffer* buffer = Buffer_Get(id)) {
        loaded = Run_LoadSavedGame(buffer);
    } else {
        DebugConsole->Output("WARNING: No buffer available for %d\n", int(id));
    }
    // The file's buffer, unless game code deleted it and the id went to another.
    if (fileId >= 0 && Buffer_Get(fileId) == fileBuffer) Buffer_Delete(fileId);
    return loaded;
}

void Run_LoadGameAtFrameEnd() {
    Game().newRoom = ROOM_CHANGE_NONE;
    IO_Clear();
    Run_LoadGame(Game().run.loadName);
}
