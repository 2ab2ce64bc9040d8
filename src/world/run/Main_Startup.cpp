// The pre-initialisation, start-up, preparation and shut-down of a pass, the
// registration pass of the builtins, and what the world installs for the
// layers below it.
#include "world/run/Main_Entry.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "foundation/Console.h"
#include "foundation/File_GameFiles.h"
#include "foundation/File_TempFolder.h"
#include "foundation/LoadSave.h"
#include "foundation/Run_CommandLine.h"
#include "foundation/Timing.h"
#include "foundation/Window_Services.h"
#include "gamedata/GameData_File.h"
#include "gamedata/GameData_Services.h"
#include "gamedata/Options.h"
#include "gamedata/Text_Draw.h"
#include "gamedata/TexturePage_Decode.h"
#include "graphics/Device_Main.h"
#include "graphics/Device_Transforms.h"
#include "graphics/Texture_Main.h"
#include "graphics/Vertex_Buffer.h"
#include "graphics/Vertex_Format.h"
#include "graphics/Window_Calls.h"
#include "graphics/Window_Mapping.h"
#include "platform/audio/Audio_Device.h"
#include "platform/os/OS_Signals.h"
#include "platform/window/Video_Preload.h"
#include "platform/window/Window_Events.h"
#include "platform/window/Window_Main.h"
#include "script/Builtin_Functions.h"
#include "script/Builtin_Variables.h"
#include "script/Code_Constants.h"
#include "script/Code_Error.h"
#include "script/Code_Interpret.h"
#include "script/Code_Main.h"
#include "script/VM_Exec.h"
#include "script/Variable_Main.h"
#include "world/async/Async_Requests.h"
#include "world/async/Http_Requests.h"
#include "world/events/Event_Class.h"
#include "world/events/Event_Perform.h"
#include "world/input/IO_Main.h"
#include "world/input/Virtual_Buttons.h"
#include "world/instances/World_Instances.h"
#include "world/motion/Motion_Grid.h"
#include "world/objects/Object_Main.h"
#include "world/particles/Particle_Shapes.h"
#include "world/particles/Particle_System.h"
#include "world/rooms/Room_Draw.h"
#include "world/rooms/Room_Main.h"
#include "world/run/MainWindow_Messages.h"
#include "world/run/Main_Splash.h"
#include "world/run/Run_InputStages.h"
#include "world/run/Run_Loop.h"
#include "world/run/Run_Stages.h"
#include "world/run/Run_Startup.h"
#include "world/run/Run_State.h"
#include "world/run/World_Stages.h"
#include "world/saves/Achievement_Cache.h"
#include "world/saves/HighScore.h"
#include "world/services/Debug_Services.h"
#include "world/services/Extension_Stages.h"
#include "world/services/Network_Services.h"
#include "world/variables/Variable_BuiltIn.h"

namespace {

// The game's constants, from their value texts.
bool PrepareConstants() {
    const SOptionValues& o = Options();
    return Code_Constant_Prepare(o.constantNames, o.constantValues, int32_t(o.constantCount));
}

// The main pass's answers to the layers below it: the game data loader,
// the window (full screen is left before a message box shows) and the error
// reporter. The builtin registration pass belongs to a higher layer, which
// installs its game data services first: the world's forward the pass to
// them.
class CMainServices : public IGameDataServices, public IWindowServices, public IErrorWorld {
public:
    IGameDataServices* registration = nullptr;
    void InitWFLFunctions() override {
        if (registration != nullptr) registration->InitWFLFunctions();
    }
    bool PlayerMode() override { return Main_PlayerMode(); }
    void Room_LoadOrder(const int32_t* rooms, uint32_t count) override { ::Room_LoadOrder(rooms, count); }
    void Room_SetInstanceIdCounter(int32_t id) override { ::Room_SetInstanceIdCounter(id); }
    void Room_SetTileIdCounter(int32_t id) override { ::Room_SetTileIdCounter(id); }

    void LeaveFullscreen() override { GR_D3D_LeaveFullscreen(); }
    void Repaint() override { GR_D3D_Repaint(); }

    bool CurrentEvent(SErrorEventInfo* out) override { return World_Stages().CurrentEvent(out); }
    std::string EventFullName(int type, int subtype) override { return World_Stages().EventFullName(type, subtype); }
    const char* ObjectName(int objectIndex) override { return World_Stages().ObjectName(objectIndex); }
    const char* TimelineName(int timelineIndex) override { return World_Stages().TimelineName(timelineIndex); }
    void ClearInput() override { IO_Clear(); }
    void SetRoomChange(int code) override { Game_SetRoomChange(code); }
    void PostQuit() override { Window_PostQuit(); }
    bool GameChangePending() override { return Main_GameChangePending(); }
    void ExitProcess(int code) override { Main_ExitProcess(code); }
};
CMainServices g_mainServices;

// The failure of the game data's passes: the message and the loader's detail.
void ReportLoadFailure() {
    DebugConsole->Output("Failed to load the game\n");
    if (!GameData_LoadError().empty()) DebugConsole->Output("%s\n", GameData_LoadError().c_str());
}

void CreateMainWindow() {
    // The video system stays up for the rest of the process once started:
    // passes that follow reuse it, and its drivers are not unloaded while
    // they may still hold memory.
    static const bool videoUp = Video_Start() && Video_HoldGLDriver();
    (void)videoUp;
    const SGameHeader& h = GameData().header;
    const unsigned flags = CommandLineOption().headless ? unsigned(WINDOW_HIDDEN) : 0u;
    int screenWidth = 0, screenHeight = 0;
    Window_GetScreenSize(nullptr, &screenWidth, &screenHeight);
    const int width = std::min(int(h.windowWidth), screenWidth);
    const int height = std::min(int(h.windowHeight), screenHeight);
    Game().window = Window_Create(h.displayName.c_str(), width, height, flags);
    if (Game().window == nullptr) DebugConsole->Output("The main window could not be created\n");
    MainWindow_Reset();
    GR_WindowCalls().cursorOption = (h.infoFlags & 0x20u) != 0 && Options().ShowCursor();
    Window_ShowCursor(GR_WindowCalls().cursorOption);
}

}  // namespace

void Main_InstallServices() {
    Code_Error_Install();
    World_InstallAccess();
    GameData_Init();
    IGameDataServices* const mine = &g_mainServices;
    IGameDataServices* previous = g_GameDataServices.Install(mine);
    if (previous != mine) g_mainServices.registration = previous;
    g_ErrorWorld.Install(&g_mainServices);
    g_WindowServices.Install(&g_mainServices);
    GameData_SetPrepare(PREPARE_CONSTANTS, PrepareConstants);
    Room_Install();
    Object_Install();
    World_InstallResourceFinders();
    Event_Install();
    Room_DrawInstall();
}

PlatformWindow* Main_Window() { return Game().window; }

bool Main_PreInit() {
    const SCommandLine& cl = CommandLineOption();
    // The OpenGL driver loads on a worker while the game is read.
    Video_PreloadDriver();
    Timing_Init();
    File_CreateTempFolder();
    Code_Constant_Free();
    Code_Constant_RegisterBuiltins(!cl.steam);
    Particle_ResetAll();
    Run_InitGlobals();
    HighScore_Init();
    Variable_BuiltIn_Clear();
    Variable_BuiltIn_Init();
    Main_PumpMessages();
    return true;
}

EStartUpResult Main_StartUp() {
    const SCommandLine& cl = CommandLineOption();
    DebugConsole->Output(
        "\n***************************************\n*     Zarn Games Runner v%d.%d(%d)[r%d]    *\n"
        "***************************************\t \n",
        1, 4, 1657, 787878);
    if (!RunnerLoadGame()) return STARTUP_GAME_FAILED;
    DebugConsole->Output("Get Resolution\n");
    SGameDataFile& gd = GameData();
    if (!Runner_PreloadChunks(gd.bytes, gd.size)) {
        if (!gd.nameError) ReportLoadFailure();
        return STARTUP_GAME_FAILED;
    }
    // The texture pages decode on workers while the window and device open.
    TexturePage_StartDecode(gd.bytes, gd.size);
    // So does the sound device; the sounds' preparation takes it.
    if (!cl.noAudio) AudioDevice_OpenEarly();
    DebugConsole->Output("Create Window\n");
    CreateMainWindow();
    DebugConsole->Output("Init Graphics\n");
    if (!Runner_InitGraphics()) return STARTUP_DEVICE_FAILED;
    DebugConsole->Output("IO Init\n");
    IO_Init();
    DebugConsole->Output("Process Messages\n");
    Main_PumpMessages();
    DebugConsole->Output("Splash!\n");
    Main_SplashScreen();
    DebugConsole->Output("Start Frame\n");
    GR_Start_Frame();
    DebugConsole->Output("Part Create Textures\n");
    Particle_InitShapes();
    DebugConsole->Output("Debug Init Remote Interface\n");
    DebugConsole->Output("VM Init\n");
    g_VMEnabled = !cl.oldExec;
    if (!g_VMEnabled) {
        // -oldexec: code compiled from source runs on the tree interpreter.
        g_CodeInterpretHost.Install(GameData_InterpretHost());
        Code_Interpret_Install();
    }
    VM_Init();
    VM_SetTrace(cl.trace || Options().trace);
    g_DebugServices->GameStart();
    DebugConsole->Output("Create Score Form\n");
    DebugConsole->Output("Create Load Form\n");
    DebugConsole->Output("Create Error Form\n");
    DebugConsole->Output("Do The Work\n");
    if (!PrepareGame()) return STARTUP_GAME_FAILED;
    return STARTUP_OK;
}

bool PrepareGame() {
    std::srand(2101988);
    SGameDataFile& gd = GameData();
    const bool loaded = LoadGameData();
    TexturePage_DropDecoded();
    if (!loaded) {
        if (!gd.nameError) ReportLoadFailure();
        return false;
    }
    Variable_Global_Init();
    DebugConsole->Output("PrepareGame()\n");
    if (!Runner_PrepareResources()) return false;
    // A fatal error while loading (a shader that does not compile) or a stop
    // asked for meanwhile ends the game here: no room starts, no code of the
    // game runs, and the pass ends as the error or the stop has it end.
    if (Code_ErrorState().quitting || OS_StopRequested()) {
        DebugConsole->Output("The game ends before it starts\n");
        return true;
    }
    DebugConsole->Output("Run_Start\n");
    Run_Start();
    return true;
}

void Main_Shutdown() {
    CWorldStages& stages = World_Stages();
    g_ExtensionStages->Shutdown();
    HighScore_Save();
    AchievementCache_Close();
    Code_Function_Clear();
    Motion_GridFreeAll();
    Object_Shutdown();
    Particle_Shutdown();
    for (CGameRoom*& room : Game().run.rooms) {
        delete room;
        room = nullptr;
    }
    Game().run.rooms.clear();
    Game().room = nullptr;
    stages.FreeAllInstances();
    Game().run.carry.Clear();
    File_DeleteTempDirectory();
    Runner_FreeGameData();
    Variable_FreeGlobals();
    LoadSave_CloseAllFiles();
    stages.StopAllSound();
    g_NetworkServices->Shutdown();
    // Requests still pending are destroyed without their events (each
    // cancels its job), and so is what the inbox holds; then the request
    // threads end here: nothing at exit waits for them.
    Async_FreeRequests();
    LoadSave_HttpShutdown();
    IO_Shutdown();
    Main_FreeSplash();
    GR_Text_Shutdown();
    GR_Texture_Shutdown();
    GR_D3D_Shutdown();
    VertexBuffer_FreeAll();
    VertexFormat_FreeAll();
    if (Game().window != nullptr) {
        Window_Destroy(Game().window);
        Game().window = nullptr;
    }
    g_DebugServices->Shutdown();
    VM_Shutdown();
    Code_Constant_Free();
    Game().run.running = false;
}
