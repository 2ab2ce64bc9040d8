// The game data file: the container walk, the first and the main pass, the
// registered prepare steps and the release at shut-down.
#include "gamedata/GameData_File.h"

#include <cstdlib>
#include <cstring>

#include "foundation/Console.h"
#include "foundation/IniFile.h"
#include "foundation/MemoryManager.h"
#include "gamedata/Background_Main.h"
#include "gamedata/Code_Tables.h"
#include "gamedata/Error_Window.h"
#include "gamedata/Extension_Services.h"
#include "gamedata/Font_Main.h"
#include "gamedata/GameData_Header.h"
#include "gamedata/GameData_Services.h"
#include "gamedata/Options.h"
#include "gamedata/Path_Main.h"
#include "gamedata/Resource_Lists.h"
#include "gamedata/Script_Main.h"
#include "gamedata/Shader_Chunk.h"
#include "gamedata/Sprite_Main.h"
#include "gamedata/TexturePage_Decode.h"
#include "gamedata/TexturePage_Main.h"
#include "gamedata/TimeLine_Main.h"
#include "script/Builtin_Functions.h"
#include "script/Code_Fold.h"
#include "script/Code_Interpret.h"

namespace {

// Loads a game data file in two passes over the same bytes and releases it again.
// Runner_PreloadChunks reads the code list, header, strings and variable references;
// Runner_LoadChunks then runs the resets and hands the chunks in file order to the readers in
// g_chunkSlots. Other subsystems plug into the reader, reset and prepare tables through the
// GameData_Set calls, which must happen before the pass that uses them. Both passes share the
// SGameDataFile from GameData(), whose view does the bounds checks, and the string here, which
// holds the first failure message until it is cleared.
std::string g_loadError;

// Pairs a chunk id with its reader. A null reader means the id is known but the chunk is passed
// over.
struct SChunkSlot {
    uint32_t id;
    GameDataChunkReader reader;
};

// Every chunk id the main pass knows. The game data's own readers are here;
// a slot without a reader belongs to a later subsystem (extensions, sounds,
// objects, rooms), which registers it when it is built in.
SChunkSlot g_chunkSlots[] = {
    {ChunkId("GEN8"), Header_Load},      {ChunkId("GEN7"), Header_Load},      {ChunkId("GENL"), Header_Load},
    {ChunkId("OPTN"), Option_LoadChunk}, {ChunkId("EXTN"), nullptr},          {ChunkId("SOND"), nullptr},
    {ChunkId("AGRP"), nullptr},          {ChunkId("SPRT"), Sprite_Load},      {ChunkId("BGND"), Background_Load},
    {ChunkId("PATH"), Path_Load},        {ChunkId("SCPT"), Script_LoadChunk}, {ChunkId("SHDR"), Shader_LoadChunk},
    {ChunkId("FONT"), Font_Load},        {ChunkId("TMLN"), TimeLine_Load},    {ChunkId("OBJT"), nullptr},
    {ChunkId("ROOM"), nullptr},          {ChunkId("TPAG"), TPAG_Load},        {ChunkId("CODE"), nullptr},
    {ChunkId("VARI"), nullptr},          {ChunkId("FUNC"), FUNC_LoadChunk},   {ChunkId("STRG"), nullptr},
    {ChunkId("TXTR"), TXTR_Load},        {ChunkId("AUDO"), nullptr},          {ChunkId("DAFL"), nullptr},
    {ChunkId("HELP"), nullptr},          {ChunkId("STAT"), nullptr},
};

// Null means an id the table does not hold, which the main pass reports as an unknown chunk; a
// slot with a null reader is still found.
SChunkSlot* FindSlot(uint32_t id) {
    for (SChunkSlot& slot : g_chunkSlots)
        if (slot.id == id) return &slot;
    return nullptr;
}

// Indexed by EGameDataReset and run from first to last, so the positions must match the enum. Null
// places are skipped and can be filled through GameData_SetReset.
void (*g_resets[RESET_COUNT])() = {
    nullptr,   Resources_ResetSprites, Background_Init, Path_Init, Script_Free,
    Font_Init, TimeLine_Init,          nullptr,         nullptr,   Option_SetDefaults,
};

// Indexed by EGameDataPrepare, so rows must stay in the enum's order. GameData_SetPrepare replaces
// just the function; the two texts stay as they are here.
SGameDataPrepareStep g_prepare[PREPARE_COUNT] = {
    {"Extension_Prepare() \n", "Failed to prepare extension packages.", nullptr},
    {"Code_Constant_Prepare() \n", "Failed to define the constants.", nullptr},
    {"Script_Prepare() \n", "Failed to compile the scripts.", Script_Prepare},
    {"TimeLine_Prepare() \n", "Failed to compile the actions in the time lines.", TimeLine_Prepare},
    {"Object_Prepare() \n", "Failed to compile the actions in the objects.", nullptr},
    {"Room_Prepare() \n", "Failed to compile the actions in the objects.", nullptr},
    {"Sound_Prepare() \n", "Failed to prepare the sounds.", nullptr},
};

// Keeps the first message, since later failures tend to follow from it. The constant false lets
// callers fail and return in one statement.
bool Fail(const std::string& text) {
    if (g_loadError.empty()) g_loadError = text;
    return false;
}

// Returns false even when the view holds no error, because a reader can fail without going through
// the view; a message already stored then stands.
bool TakeViewError(CDataView& view) {
    if (view.Failed()) Fail(view.Error());
    return false;
}

}  // namespace

// ---- registration ----

namespace {

// Script names in the builtin function lookup.
class CScriptLookup : public IFunctionLookup {
public:
    int ScriptFind(const char* name) override { return Script_Find(name); }
    int ExtensionFind(const char* name) override { return g_ExtensionFunctions->FindFunctionId(name); }
    int ExtensionArgCount(int id) override { return g_ExtensionFunctions->ArgumentCount(id); }
};
CScriptLookup g_scriptLookup;

// Script calls of the tree interpreter.
class CScriptInterpretHost : public ICodeInterpretHost {
public:
    bool ScriptPerform(int index, CInstance* self, CInstance* other, int argc, SValue* result,
                       const SValue* args) override {
        return Script_Perform(index, self, other, argc, result, args);
    }
    // The extension call takes neither self nor other, so both are dropped here.
    bool ExtensionCall(int index, CInstance* self, CInstance* other, int argc, const SValue* args,
                       SValue* result) override {
        return g_ExtensionFunctions->CallFunction(index, argc, args, result);
    }
};
CScriptInterpretHost g_interpretHost;

}  // namespace

void GameData_Init() {
    g_FunctionLookup.Install(&g_scriptLookup);
    Script_InstallHost();
    Resources_Install();
    ErrorWindow_Install();
}

ICodeInterpretHost* GameData_InterpretHost() { return &g_interpretHost; }

// An id that is not in the table is ignored; this cannot add a new chunk type. Passing null
// switches a chunk's reading off without making the chunk unknown.
void GameData_SetChunkReader(uint32_t id, GameDataChunkReader reader) {
    if (SChunkSlot* slot = FindSlot(id)) slot->reader = reader;
}

GameDataChunkReader GameData_GetChunkReader(uint32_t id) {
    SChunkSlot* slot = FindSlot(id);
    return slot ? slot->reader : nullptr;
}

void GameData_SetReset(EGameDataReset slot, void (*reset)()) {
    // The range test also turns away RESET_COUNT itself, which would index one past the table.
    if (slot >= 0 && slot < RESET_COUNT) g_resets[slot] = reset;
}

void GameData_SetPrepare(EGameDataPrepare step, bool (*prepare)()) {
    if (step >= 0 && step < PREPARE_COUNT) g_prepare[step].run = prepare;
}

TService<IGameDataServices> g_GameDataServices;

// There is no range check here: step must be below PREPARE_COUNT. The reference stays valid for
// the whole run, and its run member may be null.
const SGameDataPrepareStep& GameData_GetPrepare(EGameDataPrepare step) { return g_prepare[step]; }

SGameDataFile& GameData() {
    // Created on the first call, so other static objects can use it whatever their construction
    // order.
    static SGameDataFile file;
    return file;
}

const std::string& GameData_LoadError() { return g_loadError; }
void GameData_ClearLoadError() { g_loadError.clear(); }

// ---- paths ----

std::string GameData_IniPath(const std::string& gamePath) {
    size_t sep = gamePath.find_last_of('/');
    // A backslash counts as separator only when the path has no slash. For example,
    // games/demo/data.win gives games/demo/options.ini.
    if (sep == std::string::npos) sep = gamePath.find_last_of('\\');
    if (sep == std::string::npos) return "";
    return gamePath.substr(0, sep) + "/options.ini";
}

std::string GameData_DebugInfoPath(const std::string& gamePath) {
    const size_t sep = gamePath.find_last_of("/\\");
    const size_t dot = gamePath.find_last_of('.');
    // A dot in front of the last separator belongs to a folder: games.v2/data has no extension and
    // gives an empty path, while games/data.win gives games/data.zrdebug.
    if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return "";
    return gamePath.substr(0, dot) + ".zrdebug";
}

// ---- the container ----

bool GameData_CheckContainer(CDataView& view) {
    // Guards the direct signature comparison and the size read below, which together touch the
    // first eight bytes.
    if (view.Size() < 8) return view.Fail(0, "file too short for a game data file");
    const uint8_t* b = view.Base();
    // The signature is accepted in either byte order.
    const bool form = std::memcmp(b, "FORM", 4) == 0 || std::memcmp(b, "MROF", 4) == 0;
    if (!form) return view.Fail(0, "not a game data file (no FORM signature)");
    uint32_t sizeField;
    view.U32(4, sizeField);
    // The field does not count the eight bytes of signature and size: a file of 1008 bytes must
    // hold 1000. Widening first keeps a field near the 32-bit limit from wrapping.
    if (uint64_t(sizeField) + 8 != view.Size()) {
        char text[128];
        std::snprintf(text, sizeof text, "size field %u does not match the file's length %llu", sizeField,
                      (unsigned long long)view.Size());
        return view.Fail(4, text);
    }
    return true;
}

// Reads the header at pos and moves pos to the next one: with pos 8 and size 20 the payload starts
// at 16 and pos becomes 36. On failure neither pos nor chunk is changed.
bool GameData_NextChunk(CDataView& view, uint64_t& pos, SChunk& chunk) {
    uint32_t id, size;
    if (!view.InRange(pos, 8)) return view.Fail(pos, "chunk header runs past the end of the file");
    view.U32(pos, id);
    view.U32(pos + 4, size);
    if (!view.InRange(pos + 8, size)) {
        // The walk names a chunk only after this function succeeds, so the name is set here for
        // the error message.
        view.SetChunk(ChunkName(id));
        return view.Fail(pos, "chunk size runs past the end of the file");
    }
    chunk.id = id;
    chunk.offset = uint32_t(pos + 8);
    chunk.size = size;
    pos += 8 + uint64_t(size);
    return true;
}

// ---- finding and reading the file ----

void GameData_SetFile(uint8_t* bytes, size_t size, const char* path) {
    SGameDataFile& gd = GameData();
    // Handing in the block already held must not free it. For a different one the decoded pages
    // are dropped before the old bytes go.
    if (gd.bytes != bytes) {
        TexturePage_DropDecoded();
        MEM_FREE(gd.bytes);
    }
    gd.bytes = bytes;
    gd.size = size;
    gd.view = CDataView(bytes, size);
    // These lists describe positions patched in the previous bytes; kept, they would make the
    // fix-ups skip chunks of the new file that sit at the same offsets.
    gd.patchedChunks.clear();
    gd.patchedWords.clear();
    // A null path keeps the earlier file name, which is how both passes call this.
    if (path != nullptr) gd.fileName = path;
}

// ---- the passes ----

bool Runner_PreloadChunks(uint8_t* bytes, size_t size) {
    SGameDataFile& gd = GameData();
    // For the block already held the patch records survive, so running the pass again does not
    // patch the same words twice.
    if (gd.bytes != bytes) GameData_SetFile(bytes, size, nullptr);
    CDataView& view = gd.view;
    view.ClearError();
    // Needed because Fail never overwrites a message: one left from an earlier load would hide the
    // new cause.
    g_loadError.clear();
    gd.codePresent = false;
    gd.headerRead = false;
    gd.dllBuiltinsOff = false;  // until this file's header says
    CodeTables_Reset();
    Code_Fold_ResetBudget();  // a new file: its own folding budget

    // The code list first, wherever CODE stands: the variable fix-up checks
    // every reference against the bytecode of the code entries.
    bool ok = GameData_WalkChunks(
        view, [&](const SChunk& c) { return c.id != ChunkId("CODE") || c.size == 0 || Code_Load(view, c); });
    if (!ok) return TakeViewError(view);

    ok = GameData_WalkChunks(view, [&](const SChunk& c) {
        // Empty chunks are passed over, so an empty CODE chunk leaves codePresent false.
        if (c.size == 0) return true;
        switch (c.id) {
            case ChunkId("GEN8"):
            case ChunkId("GEN7"):
            case ChunkId("GENL"): DebugConsole->Output("Get Header Information\n"); return Header_Preload(view, c);
            case ChunkId("CODE"):
                DebugConsole->Output("Code_Load()\n");
                gd.codePresent = true;
                return true;
            case ChunkId("STRG"): DebugConsole->Output("ID_STRG\n"); return STRG_Load(view, c);
            case ChunkId("VARI"): DebugConsole->Output("VARI_Load()\n"); return VARI_Load(view, c);
            default: return true;
        }
    });
    if (!ok) return TakeViewError(view);
    // Reached only when both walks succeeded, so a file that fails part-way does not get its
    // tables published.
    CodeTables_Publish();
    return true;
}

bool Runner_LoadChunks(uint8_t* bytes, size_t size) {
    SGameDataFile& gd = GameData();
    if (gd.bytes != bytes) GameData_SetFile(bytes, size, nullptr);
    CDataView& view = gd.view;
    view.ClearError();

    DebugConsole->Output("initialise everything!\n");
    // Runs before any chunk is read: the resets empty lists such as the fonts and time lines that
    // the readers fill again.
    for (auto reset : g_resets)
        if (reset) reset();
    // The command line outranks the option defaults.
    Option_ApplyCommandLine();

    // Function references name scripts (read with SCPT) and builtins, and
    // code is checked as the objects, rooms and time lines that hold it are
    // read: the references are patched right after SCPT, or first when the
    // file has no scripts.
    // Each FUNC chunk is patched once, in file order.
    std::vector<SChunk> functions;
    bool hasScripts = false;
    // This walk only collects. Its result is not used, because the main walk below repeats the
    // same container checks and reports a failure.
    GameData_WalkChunks(view, [&](const SChunk& c) {
        if (c.id == ChunkId("FUNC") && c.size > 0) functions.push_back(c);
        if (c.id == ChunkId("SCPT") && c.size > 0) hasScripts = true;
        return true;
    });
    const auto patchFunctions = [&] {
        for (const SChunk& f : functions)
            if (!FUNC_Load(view, f)) return false;
        return true;
    };
    // Without a filled SCPT chunk nothing in the main walk would trigger the patching, so it
    // happens here.
    if (!hasScripts && !patchFunctions()) return TakeViewError(view);

    bool unknown = false;
    const bool ok = GameData_WalkChunks(view, [&](const SChunk& c) {
        DebugConsole->Output("Process Chunk: %s   %d\n", ChunkName(c.id).c_str(), int(c.size));
        if (c.size == 0) return true;
        SChunkSlot* slot = FindSlot(c.id);
        if (slot == nullptr) {
            DebugConsole->Output("unknown Chunk %s:%d\n", ChunkName(c.id).c_str(), int32_t(c.id));
            // Only the first unknown chunk is described. The walk goes on so the remaining chunks
            // are still read, but the pass returns false at the end.
            if (!unknown) {
                char text[96];
                // c.offset points at the payload; subtracting the eight header bytes gives the
                // chunk's own start, so a payload at 16 is reported as 8.
                std::snprintf(text, sizeof text, "chunk %s at offset %u: unknown chunk", ChunkName(c.id).c_str(),
                              c.offset - 8);
                Fail(text);
            }
            unknown = true;
            return true;
        }
        if (slot->reader != nullptr && !slot->reader(view, c)) return false;
        // An empty SCPT chunk never gets here, which agrees with hasScripts ignoring it: the
        // references were then patched before the walk.
        return c.id != ChunkId("SCPT") || patchFunctions();
    });
    if (!ok) return TakeViewError(view);
    return !unknown;
}

bool LoadGameData() {
    DebugConsole->Output("LoadGameData()\n");
    SGameDataFile& gd = GameData();
    // Passes the block already held, so the file is not set again and the patch records from the
    // first pass stay in force.
    return Runner_LoadChunks(gd.bytes, gd.size);
}

// Scripts, resources, code tables and decoded pages are released first and the file's bytes after
// them, so nothing is torn down while its source data is already gone. Keep new release steps that
// may still look at the file above MEM_FREE.
void Runner_FreeGameData() {
    SGameDataFile& gd = GameData();
    Script_Free();
    Resources_Free();
    Option_FreeConstants();
    CodeTables_Reset();
    DebugInfo_Free();
    TexturePage_DropDecoded();
    MEM_FREE(gd.bytes);
    gd.bytes = nullptr;
    gd.size = 0;
    // The old view still points into the freed block, so it is replaced by an empty one.
    gd.view = CDataView();
    delete gd.ini;
    gd.ini = nullptr;
    // Puts back the defaults from the struct, such as the 800 x 480 window, so the next file does
    // not inherit this one's values.
    gd.header = SGameHeader{};
    gd.headerRead = false;
    gd.codePresent = false;
    gd.dllBuiltinsOff = false;
}
