// The debugger link's capture of console text: a block of at most 32767
// characters that the link empties each time it sends it to the debugger.
// The consoles reach it through their capture interface (IConsoleCapture),
// which start-up installs with Debug_InstallCapture.
#pragma once

#include <string>

class IConsoleCapture;

constexpr int kDebugCaptureSize = 32768;

// Appends a piece of console text; a piece that would make the kept text
// reach 32767 characters is dropped whole. Safe from any thread.
void Debug_CaptureOutput(const char* text);

// Takes the captured text and empties the block.
std::string Debug_TakeCapture();

// The capture as the consoles' interface, and its installation.
IConsoleCapture* Debug_ConsoleCapture();
void Debug_InstallCapture();
