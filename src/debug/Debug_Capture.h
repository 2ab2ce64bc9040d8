// The debugger link's capture of console text: a block of at most 32767
// characters that the link empties each time it sends it to the debugger.
// The consoles reach it through their capture interface (IConsoleCapture),
// which start-up installs with Debug_InstallCapture.
#pragma once

#include <mutex>
#include <string>

#include "foundation/Console.h"

constexpr int kDebugCaptureSize = 32768;

// The captured text and its lock, behind the consoles' interface; a part of
// the debugger link's state (Debugger_Link.cpp).
class CDebugConsoleCapture : public IConsoleCapture {
public:
    void Capture(const char* text) override { Append(text); }
    // Appends a piece of console text; a piece that would make the kept text
    // reach 32767 characters is dropped whole. Safe from any thread.
    void Append(const char* text);
    std::string Take();

private:
    std::mutex m_lock;
    std::string m_text;
};
CDebugConsoleCapture& Debugger_Capture();

// Takes the captured text and empties the block.
std::string Debug_TakeCapture();

// The capture as the consoles' interface, and its installation.
IConsoleCapture* Debug_ConsoleCapture();
void Debug_InstallCapture();
