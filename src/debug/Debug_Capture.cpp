/*
 * Gathers console text from several threads under one lock until a reader takes the whole of it.
 */
#include "debug/Debug_Capture.h"

#include <cstring>
#include <mutex>

#include "foundation/Console.h"

void CDebugConsoleCapture::Append(const char* text) {
    if (text == nullptr) return;
    const size_t length = std::strlen(text);
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_text.size() + length >= kDebugCaptureSize - 1) return;
    m_text.append(text, length);
}

std::string CDebugConsoleCapture::Take() {
    std::lock_guard<std::mutex> lock(m_lock);
    std::string taken;
    // Swapping while the lock is held empties the block in the same step, so no piece is lost or
    // taken twice.
    taken.swap(m_text);
    return taken;
}

std::string Debug_TakeCapture() { return Debugger_Capture().Take(); }

IConsoleCapture* Debug_ConsoleCapture() { return &Debugger_Capture(); }

void Debug_InstallCapture() { g_ConsoleCapture.Install(&Debugger_Capture()); }
