// Test helpers: captures what the error reporter does instead of showing a
// dialog or ending the process, and what it prints on the output console;
// and the debug console's text.
#pragma once

#include <string>
#include <vector>

#include "foundation/Console.h"
#include "script/Code_Error.h"
#include "value/SValue_Reporter.h"

class ErrorCapture {
public:
    // The world as the reporter sees it: records the process ends and room
    // changes it asks for; a test may derive its own and install it.
    class World : public IErrorWorld {
    public:
        explicit World(ErrorCapture* capture) : m_capture(capture) {}
        void ExitProcess(int code) override { m_capture->exitCodes.push_back(code); }
        void SetRoomChange(int code) override { m_capture->roomChanges.push_back(code); }

    private:
        ErrorCapture* m_capture;
    };

    ErrorCapture() {
        m_savedOutput = OutputConsole;
        OutputConsole = &m_output;
        m_savedSettings = Code_ErrorSettings();
        Code_ErrorSettings().headless = true;  // never a dialog in tests
        Code_Error_Reset();
    }
    ~ErrorCapture() {
        Code_ErrorSettings() = m_savedSettings;
        Code_Error_Reset();
        OutputConsole = m_savedOutput;
    }
    ErrorCapture(const ErrorCapture&) = delete;
    ErrorCapture& operator=(const ErrorCapture&) = delete;

    // Everything written on the output console so far.
    std::string Output() const { return m_output.Text(); }
    // The last message the reporter showed ("" when none).
    std::string LastMessage() const {
        return Code_ErrorState().lastMessage != nullptr ? Code_ErrorState().lastMessage : "";
    }
    // Lets the next error be reported (a fatal one stops all later reports).
    void Rearm() { Code_ErrorState().quitting = false; }

    std::vector<int> exitCodes;
    std::vector<int> roomChanges;

private:
    TErrStreamConsole m_output;
    tagIConsole* m_savedOutput;
    SCodeErrorSettings m_savedSettings;
    World m_world{this};
    TServiceGuard<IErrorWorld> m_worldInstalled{g_ErrorWorld, &m_world};
    // Values report through the engine's reporter, as after start-up.
    TServiceGuard<IValueReporter> m_valueReporter{g_ValueReporter, Code_ValueReporter()};
};

// The debug console's text while the guard lives.
class DebugConsoleCapture {
public:
    DebugConsoleCapture() : m_saved(DebugConsole) { DebugConsole = &m_console; }
    ~DebugConsoleCapture() { DebugConsole = m_saved; }
    std::string Text() const { return m_console.Text(); }

private:
    TErrStreamConsole m_console;
    tagIConsole* m_saved;
};
