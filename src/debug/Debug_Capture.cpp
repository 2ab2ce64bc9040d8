#include "debug/Debug_Capture.h"

#include <cstring>
#include <mutex>

#include "foundation/Console.h"

namespace {
std::mutex g_captureLock;
std::string g_capture;
}  // namespace

void Debug_CaptureOutput(const char* text) {
    if (text == nullptr) return;
    const size_t length = std::strlen(text);
    std::lock_guard<std::mutex> lock(g_captureLock);
    if (g_capture.size() + length >= kDebugCaptureSize - 1) return;
    g_capture.append(text, length);
}

std::string Debug_TakeCapture() {
    std::lock_guard<std::mutex> lock(g_captureLock);
    std::string taken;
    taken.swap(g_capture);
    return taken;
}

namespace {
class CDebugConsoleCapture : public IConsoleCapture {
public:
    void Capture(const char* text) override { Debug_CaptureOutput(text); }
};
CDebugConsoleCapture g_consoleCapture;
}  // namespace

IConsoleCapture* Debug_ConsoleCapture() { return &g_consoleCapture; }

void Debug_InstallCapture() { g_ConsoleCapture.Install(&g_consoleCapture); }
