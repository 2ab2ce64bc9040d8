// The start-up steps of a game: finding and reading its data file with
// `options.ini` and the debug-information file beside it, the graphics
// start and the prepare steps.
#include "world/run/Run_Startup.h"

#include <cstring>
#include <string>

#include "foundation/Console.h"
#include "foundation/IniFile.h"
#include "foundation/LoadSave.h"
#include "foundation/MemoryManager.h"
#include "foundation/Run_CommandLine.h"
#include "gamedata/Background_Main.h"
#include "gamedata/Code_Tables.h"
#include "gamedata/Font_Main.h"
#include "gamedata/GameData_File.h"
#include "gamedata/GameData_Services.h"
#include "gamedata/Options.h"
#include "gamedata/Sprite_Main.h"
#include "graphics/Device_Main.h"
#include "graphics/Device_Transforms.h"
#include "platform/os/OS_GameFile.h"
#include "world/input/Virtual_Buttons.h"
#include "world/run/Main_Entry.h"
#include "world/variables/Variable_BuiltIn.h"

// Copies the chosen path, terminator included, into a block that the caller releases with
// MEM_FREE, as RunnerLoadGame does. An empty choice gives null and allocates nothing.
char* Runner_AskForGameFile() {
    const std::string chosen = OS_AskOpenFile("Open a game file");
    if (chosen.empty()) return nullptr;
    char* block = static_cast<char*>(MEM_ALLOC(chosen.size() + 1));
    std::memcpy(block, chosen.c_str(), chosen.size() + 1);
    return block;
}

// Settles the path first, then points the game and working directories at its folder, reads the
// two optional side files, and reads the data file last. A missing side file does not stop the
// load; only a missing choice or an unreadable data file answers false.
bool RunnerLoadGame() {
    SGameDataFile& gd = GameData();
    const SCommandLine& cl = CommandLineOption();
    GameData_ClearLoadError();
    DebugConsole->Output("RunnerLoadGame: %s\n", cl.game.empty() ? "(null)" : cl.game.c_str());

    std::string path;
    if (!cl.game.empty()) {
        path = LoadSave_FullPath(cl.game.c_str());
    } else {
        char* chosen = Runner_AskForGameFile();
        if (chosen == nullptr) {
            DebugConsole->Output(
                "No game to run: name its data file with -game <file>, or put data.win beside "
                "the runner.\n");
            VCL_ShowMessage("Unable to find game!!: no game file was given and none was chosen");
            return false;
        }
        path = LoadSave_FullPath(chosen);
        MEM_FREE(chosen);
    }
    // When no full path comes back, the name is used just as the command line gave it.
    if (path.empty()) path = cl.game;
    const size_t sep = path.find_last_of('/');
    // The slash stays on the folder: "games/demo/data.win" gives "games/demo/", while a bare
    // "data.win" gives ".".
    const std::string folder = sep == std::string::npos ? std::string(".") : path.substr(0, sep + 1);
    LoadSave_SetGameDirectory(folder.c_str());
    LoadSave_SetWorkingDirectory(folder.c_str());
    Variable_InitWorkingDirectory(path.c_str());
    DebugConsole->Output("RunnerLoadGame() - %s\n", path.c_str());
    gd.fileName = path;

    // options.ini beside the game file.
    gd.iniPath = GameData_IniPath(path);
    if (!gd.iniPath.empty()) {
        DebugConsole->Output("Checking if INIFile %s Exists\n", gd.iniPath.c_str());
        if (LoadSave_BundleFileExists(gd.iniPath.c_str())) {
            // A repeated load replaces the IniFile of the load before. The new one stays in gd.ini
            // after this function, so it is not deleted here once the buttons and options have
            // been read from it.
            delete gd.ini;
            gd.ini = new IniFile(gd.iniPath.c_str(), false);
            IO_LoadVirtualButtons(gd.ini);
            Option_ReadIni(gd.ini);
        } else {
            DebugConsole->Output("!!!!No INI File %s\n", gd.iniPath.c_str());
        }
    }

    // The debug-information file.
    gd.debugInfoPath = GameData_DebugInfoPath(path);
    if (!gd.debugInfoPath.empty() && LoadSave_BundleFileExists(gd.debugInfoPath.c_str())) {
        size_t size = 0;
        // A null block skips DebugInfo_Load and the game loads without debug information.
        if (uint8_t* bytes = LoadSave_ReadBundleFile(gd.debugInfoPath.c_str(), &size)) DebugInfo_Load(bytes, size);
    }

    DebugConsole->Output("Reading File %s\n", path.c_str());
    size_t size = 0;
    uint8_t* bytes = LoadSave_ReadFile(path.c_str(), &size);
    if (bytes == nullptr) {
        DebugConsole->Output("FAILED to load File %s\n", path.c_str());
        DebugConsole->Output(
            "No game to run: -game names a game data file that does not exist or cannot be "
            "read.\n");
        const std::string text = "Unable to find game!!: " + path;
        VCL_ShowMessage(text.c_str());
        return false;
    }
    DebugConsole->Output("Loaded File %s(%d)\n", path.c_str(), int(size));
    // The block is not freed here, and its first bytes are still compared below, so it has to
    // outlive this call.
    GameData_SetFile(bytes, size, path.c_str());
    gd.memoryUse = size + 128;
    // The size test comes first so that a file shorter than four bytes is not read past its end.
    // The tag is accepted in either byte order and decides only whether the log line appears; a
    // file without it still loads.
    if (size >= 4 && (std::memcmp(bytes, "FORM", 4) == 0 || std::memcmp(bytes, "MROF", 4) == 0))
        DebugConsole->Output("IFF wad found\n");
    // Set by the first successful load only; later loads change fileName but keep this one.
    if (gd.firstFileName.empty()) gd.firstFileName = path;
    return true;
}

// The display mode and the switches are handed over before the device starts, and the textures
// follow once it runs. Only a failed GR_D3D_Init answers false, and then no texture step is
// reached.
bool Runner_InitGraphics() {
    const SOptionValues& o = Options();
    if (o.SetDisplayMode()) {
        static const int kDepth[] = {-1, 16, 32};
        static const int kWidth[] = {-1, 320, 640, 800, 1024, 1280, 1600};
        static const int kHeight[] = {-1, 240, 480, 600, 768, 1024, 1200};
        static const int kFreq[] = {-1, 60, 70, 85, 100, 120};
        // The options hold table positions, not real values. Position 0 or one outside the table
        // gives -1, so colourDepth 2 gives 32, while 0 and 3 both give -1.
        const int depth = o.colourDepth >= 1 && o.colourDepth <= 2 ? kDepth[o.colourDepth] : -1;
        // One position picks both width and height, so the two tables must stay in step:
        // resolution 3 gives 800 by 600.
        const bool res = o.resolution >= 1 && o.resolution <= 6;
        const int freq = o.frequency >= 1 && o.frequency <= 5 ? kFreq[o.frequency] : -1;
        // The options' display mode reaches the device.
        GR_D3D_SetDisplayMode(res ? kWidth[o.resolution] : -1, res ? kHeight[o.resolution] : -1, freq, depth);
    }
    DebugConsole->Output("GR_D3D_Init()\n");
    const SGameHeader& h = GameData().header;
    const SCommandLine& cl = CommandLineOption();
    GR_D3D_SetIntelSwitches(cl.intel, cl.vanillaGFX, cl.software);
    if (!GR_D3D_Init(Main_Window(), int(h.windowWidth), int(h.windowHeight), h.infoFlags)) return false;
    DebugConsole->Output("Background_InitTextures()\n");
    Background_InitTextures();
    DebugConsole->Output("Sprite_InitTextures()\n");
    Sprite_InitTextures();
    // Fonts make their glyph textures as they draw: the step has nothing to do.
    DebugConsole->Output("Font_InitTextures()\n");
    return true;
}

bool Runner_PrepareResources() {
    // The order of the EGameDataPrepare values is the order of the steps, so moving a value there
    // moves its step here.
    for (int i = 0; i < PREPARE_COUNT; ++i) {
        const SGameDataPrepareStep& step = GameData_GetPrepare(EGameDataPrepare(i));
        DebugConsole->Output("%s", step.line);
        // A step without a function counts as done and only prints its line.
        const bool ok = step.run == nullptr || step.run();
        if (!ok) {
            VCL_ShowMessage(step.failure);
            // Later steps are not run, and the earlier ones are not undone here.
            return false;
        }
    }
    DebugConsole->Output("InitGraphics() \n");
    DebugConsole->Output("Finished PrepareGame() \n");
    return true;
}
