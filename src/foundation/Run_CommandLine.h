// The command line of the runner: its tokens, kept for `parameter_count` and
// `parameter_string`, and the switches that start-up and the subsystems read,
// in one process-wide record. Each pass of the program entry parses its own
// command line; a game handing over to another game starts a pass with a new
// one.
#pragma once

#include <string>
#include <vector>

struct SCommandLine {
    // Every token of the pass's command line, the first being the program's
    // own path.
    std::vector<std::string> arguments;

    // Reset at the start of every parse: a later pass must repeat them.
    bool debug = false;             // -debug (only before a game file is named)
    int debugOverlay = 0;           // 2: debug overlay (-debug); 0x10: audio overlay (-audiodebug)
    bool externalCallsOff = false;  // -ext: external DLL calls do nothing
    bool record = false;            // -record <file>
    bool playback = false;          // -playback <file>
    bool oldExec = false;           // -oldexec: code runs on the tree interpreter
    bool noAudio = false;           // -noaudio
    bool inAWindow = false;         // -inawindow: full screen forced off

    // Kept for the whole process once set.
    bool trace = false;         // -trace: script and call tracing
    bool noErrors = false;      // -noerrors: error dialogs off
    bool steam = false;         // -steam: DLL builtins and constants left out
    bool software = false;      // -software: software vertex processing
    bool intel = false;         // -intel: both Intel adapter work-arounds
    bool vanillaGFX = false;    // -vanillaGFX: no Intel adapter detection
    bool networkDebug = false;  // -networkdebug: packet dumps of game sockets
    bool headless = false;      // -headless: exits after a room's creation code, no echo,
                                // no error dialog, no splash
    std::string game;           // -game <file>: the game data file (cleared at the end of a pass)
    std::string exitGame;       // -exit <file>: the game to run when this one ends
    std::string dir;            // -dir <folder>: kept, no further effect
    std::string recordFile;     // the file of -record or -playback (the later one wins)
    std::string output;         // -output <file>: log file of the output console
    std::string debugOutput;    // -debugoutput <file>: log file of the debug console
    std::string profileDump;    // -profiledump <file> <seconds>
    int profilePeriod = 0;
    std::string playerLaunchArgs;  // a "wfplayer:" token's text
};

// The process-wide record.
SCommandLine& CommandLineOption();

// Parses one pass's command line (the tokens, the first being the program's
// path): resets the per-pass settings, keeps every token in the argument
// list, and acts on the switches (compared exactly). A switch whose value is
// missing at the end takes the empty text. Tokens are taken as they are:
// nothing is split again, so a quote or blank inside a token is only text.
void Main_ParseCommandLine(const std::vector<std::string>& tokens);

// Cuts a command-line text into tokens: blanks and control bytes separate
// tokens outside double quotes; a double quote toggles quoting and is not
// copied.
std::vector<std::string> Main_SplitCommandLine(const char* text);

// Why no library of a game loads and no program starts while native calls
// are off (-ext, or a game started by another game).
constexpr const char kNativeCallsOffReason[] = "native calls are off (-ext, or a game started by another game)";

// The one test of every door of a game to native code (loading a library,
// calling one, starting a program): kNativeCallsOffReason while native
// calls are off, else "".
const char* Run_NativeCallsRefusal();

// Applies the switches that the consoles, the message boxes and the library
// loader read.
void Run_ApplyCommandLine();
