// Test helper: captures what the error reporter does instead of showing a
// dialog or ending the process, and what it prints on the output console.
#pragma once

#include <string>
#include <vector>

#include "foundation/Console.h"
#include "script/Code_Error.h"
#include "value/SValue_Reporter.h"

class ErrorCapture {
public:
    ErrorCapture() {
        s_current = this;
        m_savedOutput = OutputConsole;
        OutputConsole = &m_output;
        m_savedSettings = Code_ErrorSettings();
        Code_ErrorSettings().headless = true;  // never a dialog in tests
        Code_Error_Reset();
        SErrorWorldHooks hooks;
        hooks.exitProcess = [](int code) { s_current->exitCodes.push_back(code); };
        hooks.setRoomChange = [](int code) { s_current->roomChanges.push_back(code); };
        Code_SetErrorWorldHooks(hooks);
        m_savedValueReporter = g_ValueReporter.Install(Code_ValueReporter());
    }
    ~ErrorCapture() {
        g_ValueReporter.Install(m_savedValueReporter);
        Code_SetErrorWorldHooks(SErrorWorldHooks{});
        Code_ErrorSettings() = m_savedSettings;
        Code_Error_Reset();
        OutputConsole = m_savedOutput;
        s_current = nullptr;
    }
    ErrorCapture(const ErrorCapture&) = delete;
    ErrorCapture& operator=(const ErrorCapture&) = delete;

    // Everything written on the output console so far.
    std::string Output() const { return m_output.Text(); }
    // The last message the reporter showed ("" when none).
    std::string LastMessage() const {
        return g_CodeErrorState.lastMessage != nullptr ? g_CodeErrorState.lastMessage : "";
    }
    // Lets the next error be reported (a fatal one stops all later reports).
    void Rearm() { g_CodeErrorState.quitting = false; }

    std::vector<int> exitCodes;
    std::vector<int> roomChanges;

private:
    static inline ErrorCapture* s_current = nullptr;
    TErrStreamConsole m_output;
    tagIConsole* m_savedOutput;
    SCodeErrorSettings m_savedSettings;
    IValueReporter* m_savedValueReporter;
};
