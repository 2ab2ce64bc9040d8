// The debugger link's capture of console text: a block of at most 32767
// characters that the link empties each time it sends it to the debugger.
#pragma once

#include <string>

constexpr int kDebugCaptureSize = 32768;

// Appends a piece of console text; a piece that would make the kept text
// reach 32767 characters is dropped whole. Safe from any thread.
void Debug_CaptureOutput(const char* text);

// Takes the captured text and empties the block.
std::string Debug_TakeCapture();
