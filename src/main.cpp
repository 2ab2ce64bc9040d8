// The program entry: reads the command line, finds and loads the game data
// file, and prepares the game. The run loop, rooms and objects are not part
// of the program yet: it stops after the preparation, printing what it loaded.
#include <cstdio>
#include <cstring>
#include <string>

#include "extensions/Builtin_Install.h"
#include "foundation/Console.h"
#include "foundation/LoadSave.h"
#include "foundation/Run_CommandLine.h"
#include "gamedata/Code_Tables.h"
#include "gamedata/GameData_File.h"
#include "gamedata/Options.h"
#include "gamedata/Script_Main.h"
#include "net/Debug_Capture.h"
#include "platform/os/OS_Files.h"
#include "platform/os/OS_GameFile.h"
#include "script/Code_Error.h"
#include "script/Code_Interpret.h"
#include "script/Code_Main.h"
#include "script/VM_Exec.h"
#include "script/Variable_Main.h"
#include "world/Room_Main.h"
#include "world/Run_Startup.h"
#include "world/Event_Class.h"
#include "world/Object_Main.h"
#include "world/World_Instances.h"

namespace {

// The summary names at most this many constants and scripts, and shows at
// most this many bytes of each text: a game with many or huge entries gets a
// summary of bounded size.
constexpr uint32_t kSummaryMaxLines = 64;
constexpr int kSummaryMaxText = 120;

// A text of the summary: cut at kSummaryMaxText bytes, marked with "...".
std::string SummaryText(const char* text) {
    if (text == nullptr) return std::string();
    const size_t length = strnlen(text, kSummaryMaxText + 1);
    if (length <= size_t(kSummaryMaxText)) return std::string(text, length);
    size_t cut = kSummaryMaxText;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // whole characters
    return std::string(text, cut) + "...";
}

// Prints a summary of the loaded game on the debug console.
void PrintLoadedGame() {
    const SGameDataFile& gd = GameData();
    const SGameHeader& h = gd.header;
    DebugConsole->Output("Game \"%s\" (%s), bytecode version %d, window %ux%u\n", SummaryText(h.projectName.c_str()).c_str(),
                         SummaryText(h.displayName.c_str()).c_str(), int(h.bytecodeVersion), h.windowWidth, h.windowHeight);
    const SOptionValues& o = Options();
    DebugConsole->Output("Options: word 0x%x, %u constants, version %d.%d\n", o.bits, o.constantCount,
                         o.versionMajor, o.versionMinor);
    for (uint32_t i = 0; i < o.constantCount && i < kSummaryMaxLines; ++i)
        DebugConsole->Output("  constant %s = %s\n", SummaryText(o.constantNames[i]).c_str(),
                             SummaryText(o.constantValues[i]).c_str());
    if (o.constantCount > kSummaryMaxLines)
        DebugConsole->Output("  ... and %u more constants\n", o.constantCount - kSummaryMaxLines);
    DebugConsole->Output("Scripts: %d\n", Script_Count());
    uint32_t shown = 0, more = 0;
    for (int i = 0; i < Script_Count(); ++i) {
        if (!Script_Exists(i)) continue;
        if (shown < kSummaryMaxLines) {
            DebugConsole->Output("  %d %s\n", i, SummaryText(Script_GetName(i)).c_str());
            ++shown;
        } else {
            ++more;
        }
    }
    if (more > 0) DebugConsole->Output("  ... and %u more scripts\n", more);
    DebugConsole->Output("Code entries: %d, strings: %d\n", Code_Count(), String_Count());
}

// Releases what the start-up made and answers the exit code.
int Shutdown(int exitCode) {
    Object_Shutdown();
    Runner_FreeGameData();
    VM_Shutdown();
    return exitCode;
}

int Fail(const char* first) {
    DebugConsole->Output("%s", first);
    if (!GameData_LoadError().empty()) DebugConsole->Output("%s\n", GameData_LoadError().c_str());
    return Shutdown(1);
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    if (!Run_ParseCommandLine(argc, argv, &error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    SCommandLine& cl = CommandLineOption();
    Run_ApplyCommandLine();

    // Each subsystem installs what the layers below it call.
    Code_Error_Install();
    World_InstallAccess();
    Object_Install();
    Event_Install();
    Debug_InstallCapture();
    Runner_InstallBuiltins();

    // data.win beside the executable, unless the command line names a game.
    if (cl.game.empty()) {
        const std::string beside = OS_ExecutableDirectory() + "data.win";
        if (OS_IsRegularFile(beside)) cl.game = beside;
    }

    GameData_Init();
    Room_Install();
    if (!RunnerLoadGame()) return Shutdown(1);
    SGameDataFile& gd = GameData();
    if (!Runner_PreloadChunks(gd.bytes, gd.size)) {
        if (gd.nameError) return Shutdown(1);
        return Fail("Failed to load the game\n");
    }
    if (!Runner_InitGraphics()) return Shutdown(1);
    g_VMEnabled = !cl.oldExec;
    if (!g_VMEnabled) {
        // -oldexec: code compiled from source runs on the tree interpreter.
        g_CodeInterpretHost.Install(GameData_InterpretHost());
        Code_Interpret_Install();
    }
    VM_Init();

    // The game's preparation.
    std::srand(2101988);
    if (!LoadGameData()) {
        if (gd.nameError) return Shutdown(1);
        return Fail("Failed to load the game\n");
    }
    Variable_Global_Init();
    if (!Runner_PrepareResources()) return Shutdown(1);
    PrintLoadedGame();
    DebugConsole->Output("The run loop is not part of this build yet: stopping after the preparation.\n");
    return Shutdown(0);
}
