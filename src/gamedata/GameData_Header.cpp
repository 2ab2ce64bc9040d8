// The general header of the game data file, read by both passes.
#include "gamedata/GameData_Header.h"

#include "foundation/Console.h"
#include "foundation/LoadSave.h"
#include "foundation/Run_CommandLine.h"
#include "gamedata/GameData_Services.h"
#include "script/Code_Constants.h"

uint32_t Header_RoomOrderOffset(int bcv) {
    if (bcv < 8) return 0x24;
    switch (bcv) {
        case 10: return 0x68;
        case 11: return 0x70;
        case 12: return 0x78;
        case 13: return 0x7C;
        case 14: return 0x80;
        default: return 0x64;  // 8, 9 and every version after 14
    }
}

bool Header_Parse(CDataView& view, const SChunk& chunk, SGameHeader& h) {
    CChunkReader r(view, chunk);
    h = SGameHeader{};
    uint8_t bcv;
    if (!r.U8(0, h.debuggerDisabled) || !r.U8(1, bcv)) return false;
    h.fileBytecodeVersion = bcv;
    h.bytecodeVersion = bcv > kMaxBytecodeVersion ? kMaxBytecodeVersion : bcv;
    const int v = h.bytecodeVersion;
    // A file newer than the runner has its room order at +0x64, where the
    // fields from the display name on would stand: those keep their
    // defaults.
    const bool newer = bcv > kMaxBytecodeVersion;
    const char* text = nullptr;
    if (!r.StringAt(0x08, text)) return false;
    h.configName = text ? text : "";
    if (!r.U32(0x0C, h.lastInstanceId) || !r.U32(0x10, h.lastTileId) || !r.U32(0x14, h.gameId)) return false;
    if (v >= 8) {
        if (!r.StringAt(0x28, text)) return false;
        h.projectName = text ? text : "";
        if (!r.U32(0x3C, h.windowWidth) || !r.U32(0x40, h.windowHeight) || !r.U32(0x44, h.infoFlags)) return false;
    }
    if (v >= 10 && !newer) {
        if (!r.StringAt(0x64, text)) return false;
        if (text != nullptr && text[0] != '\0') h.displayName = text;
        if (v >= 12 && !r.U64(0x70, h.featureMask)) return false;
        if (v >= 13 && !r.U32(0x78, h.steamAppId)) return false;
        if (v >= 14 && !r.U32(0x7C, h.debuggerPort)) return false;
    }

    const uint32_t at = Header_RoomOrderOffset(h.fileBytecodeVersion);
    uint32_t count;
    if (!r.U32(at, count)) return false;
    if (!r.Has(uint64_t(at) + 4, uint64_t(count) * 4)) return r.Fail(at, "room order runs past the header");
    h.roomOrder.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t room;
        r.U32(at + 4 + i * 4, room);
        h.roomOrder[i] = int32_t(room);
    }
    return true;
}

bool Header_Preload(CDataView& view, const SChunk& chunk) {
    SGameDataFile& gd = GameData();
    SGameHeader h;
    if (!Header_Parse(view, chunk, h)) return false;
    if (h.fileBytecodeVersion > kMaxBytecodeVersion)
        DebugConsole->Output("Warning: bytecode version %d is newer than %d; read as %d\n", h.fileBytecodeVersion,
                             kMaxBytecodeVersion, kMaxBytecodeVersion);
    gd.header = h;
    gd.headerRead = true;
    // No library builtins or constants for a game that says so, under
    // -steam, and for a game started by another game (which may have written
    // this game and any library beside it).
    gd.dllBuiltinsOff = (h.infoFlags & kInfoFlagNoExternalCalls) != 0 || CommandLineOption().steam ||
                        !CommandLineOption().exitGame.empty() || g_GameDataServices->PlayerMode();
    if (gd.dllBuiltinsOff) Code_Constant_RemoveExternalCalls();
    LoadSave_SetSaveArea(h.projectName.c_str(), (h.infoFlags & 0x2000) != 0);  // the roaming area
    DebugConsole->Output("InitWFLFunctions\n");
    g_GameDataServices->InitWFLFunctions();
    return true;
}

bool Header_Load(CDataView& view, const SChunk& chunk) {
    SGameDataFile& gd = GameData();
    SGameHeader h;
    if (!Header_Parse(view, chunk, h)) return false;
    gd.header = h;
    gd.headerRead = true;
    IGameDataServices& s = *g_GameDataServices;
    s.Room_SetInstanceIdCounter(int32_t(h.lastInstanceId));
    s.Room_SetTileIdCounter(int32_t(h.lastTileId));
    s.Room_LoadOrder(h.roomOrder.data(), uint32_t(h.roomOrder.size()));
    return true;
}
