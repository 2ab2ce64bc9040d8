// The command line of the runner: the switches that start-up and the
// subsystems read, parsed once at start-up into one process-wide record.
#pragma once

#include <string>

struct SCommandLine {
    std::string game;         // -game <file>: the game data file
    std::string exitGame;     // -exit <file>: the game to return to afterwards
    std::string output;       // -output <file>: log file of the output console
    std::string debugOutput;  // -debugoutput <file>: log file of the debug console
    bool headless = false;    // -headless: no echo, no dialogs, no splash
    bool noErrors = false;    // -noerrors: error dialogs off
    bool inAWindow = false;   // -inawindow: full screen forced off
    bool debug = false;       // -debug: debug mode
    bool trace = false;       // -trace: script and call tracing
    bool oldExec = false;     // -oldexec: code runs on the tree interpreter
    bool steam = false;       // -steam: DLL builtins and constants left out
};

// The process-wide record.
SCommandLine& CommandLineOption();

// Parses the arguments (argv[0] is the program) into the record, starting
// from the defaults. Unknown switches are ignored. False, with a message in
// *error, when a switch that takes a value has none.
bool Run_ParseCommandLine(int argc, const char* const* argv, std::string* error);

// Applies the switches that the consoles and the message boxes read.
void Run_ApplyCommandLine();
