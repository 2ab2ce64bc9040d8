// The two consoles of the program: DebugConsole (the runner's own log) and
// OutputConsole (the game's messages and error reports). Every line goes to
// standard output (unless head-less), to the debugger capture while it is on,
// and to a log file when the command line asked for one.
#pragma once

#include <cstdarg>
#include <string>

#include "foundation/Service.h"

struct tagIConsole {
    virtual ~tagIConsole() = default;
    virtual bool Test(int a, int b) = 0;
    virtual void Output(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
};

class TConsole : public tagIConsole {
public:
    explicit TConsole(int logSelector) : m_logSelector(logSelector) {}
    bool Test(int, int) override { return true; }
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    void OutputV(const char* format, va_list args);

private:
    int m_logSelector;  // 1: debug log file, 0: output log file
};

extern tagIConsole* DebugConsole;
extern tagIConsole* OutputConsole;

// Settings read by the consoles; set by the command line before anything prints.
struct SConsoleSettings {
    bool headless = false;
    bool outputLogOn = false;
    std::string outputLogFile;
    bool debugLogOn = false;
    std::string debugLogFile;
    bool captureOn = false;  // the debugger server is running
};
SConsoleSettings& Console_Settings();

// The longest text that reaches a log file or the capture from one call.
constexpr int kConsoleLineMax = 4095;

// Shows a UTF-8 text in a modal message box (or on standard error when no
// display is available or the run is head-less). Returns the button pressed.
int VCL_ShowMessage(const char* text);

// Assigns the source to the growable text target with blanks (bytes 1 to 32
// and 0x80 to 0xFF) trimmed at both ends. Null source: target null.
void VCL_AssignTrimmed(char** target, const char* source);

// The debugger link's capture of console text, fed while
// SConsoleSettings::captureOn is set. The null capture keeps nothing; the
// networking subsystem installs the real one (Debug_InstallCapture).
class IConsoleCapture {
public:
    virtual ~IConsoleCapture() = default;
    // A piece of console text, already cut to kConsoleLineMax characters.
    virtual void Capture(const char* text) {}
};
extern TService<IConsoleCapture> g_ConsoleCapture;
