// Test helper: the debug console's text while the guard lives.
#pragma once

#include <string>

#include "foundation/Console.h"
#include "script/Code_Error.h"  // TErrStreamConsole

class DebugConsoleCapture {
public:
    DebugConsoleCapture() : m_saved(DebugConsole) { DebugConsole = &m_console; }
    ~DebugConsoleCapture() { DebugConsole = m_saved; }
    DebugConsoleCapture(const DebugConsoleCapture&) = delete;
    DebugConsoleCapture& operator=(const DebugConsoleCapture&) = delete;
    std::string Text() const { return m_console.Text(); }

private:
    TErrStreamConsole m_console;
    tagIConsole* m_saved;
};
