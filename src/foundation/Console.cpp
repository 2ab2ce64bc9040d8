#include "foundation/Console.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "foundation/MemoryManager.h"
#include "foundation/Window_Services.h"
#include "platform/os/OS_Files.h"
#include "platform/os/OS_MessageBox.h"

namespace {

// The process's two consoles: the debug console and the output console.
struct SConsoles {
    TConsole debug{1};
    TConsole output{0};
};
SConsoles g_consoles;

// What both consoles share: the settings the command line sets and the lock
// that lets one line at a time through. Made on first use, so that a line
// written while the program's statics are made finds them.
struct SConsoleShared {
    SConsoleSettings settings;
    std::recursive_mutex lock;
};

SConsoleShared& Shared() {
    static SConsoleShared shared;
    return shared;
}

}  // namespace

TService<IConsoleCapture> g_ConsoleCapture;

tagIConsole* DebugConsole = &g_consoles.debug;
tagIConsole* OutputConsole = &g_consoles.output;

SConsoleSettings& Console_Settings() { return Shared().settings; }

void TConsole::Output(const char* format, ...) {
    va_list args;
    va_start(args, format);
    OutputV(format, args);
    va_end(args);
}

void TConsole::OutputV(const char* format, va_list args) {
    if (format == nullptr) return;
    // Worker threads (extension callbacks, push and store queues) write lines
    // too: one line at a time reaches the output, the log and the capture.
    std::lock_guard<std::recursive_mutex> hold(Shared().lock);
    const SConsoleSettings& settings = Console_Settings();

    if (!settings.headless) {
        va_list copy;
        va_copy(copy, args);
        std::vfprintf(stdout, format, copy);
        va_end(copy);
    }

    const bool logOn = m_logSelector == 1 ? settings.debugLogOn : settings.outputLogOn;
    const std::string& logName = m_logSelector == 1 ? settings.debugLogFile : settings.outputLogFile;
    const bool toLog = logOn && !logName.empty();
    if (settings.captureOn || toLog) {
        // The log file and the capture receive the text cut to one line buffer.
        char buffer[kConsoleLineMax + 1];
        va_list copy;
        va_copy(copy, args);
        std::vsnprintf(buffer, sizeof buffer, format, copy);
        va_end(copy);

        if (settings.captureOn) g_ConsoleCapture->Capture(buffer);
        if (toLog) OS_AppendToLog(logName, buffer);
    }
    std::fflush(stdout);
}

int VCL_ShowMessage(const char* text) {
    g_WindowServices->LeaveFullscreen();
    const char* caption = g_WindowServices->Caption();
    return OS_ShowMessageBox(text ? text : "", caption ? caption : "", OS_MB_OK | OS_MB_TOPMOST);
}

namespace {
// Control characters, the space and every byte from 0x80 on (a byte read as
// a signed number at most 32): a UTF-8 character at either end is trimmed
// with all its bytes.
bool IsBlank(char c) { return static_cast<signed char>(c) <= 32; }

// Stores [begin, end) into the target, reusing its block when large enough.
void StoreRange(char** target, const char* begin, size_t length) {
    if (*target == nullptr || MemoryManager::GetSize(*target) < length + 1) {
        MEM_FREE(*target);
        *target = static_cast<char*>(MEM_ALLOC(length + 1));
    }
    std::memmove(*target, begin, length);
    (*target)[length] = '\0';
}
}  // namespace

void VCL_AssignTrimmed(char** target, const char* source) {
    if (source == nullptr) {
        MEM_FREE(*target);
        *target = nullptr;
        return;
    }
    const size_t length = std::strlen(source);
    size_t first = 0;
    while (first < length && IsBlank(source[first])) ++first;
    size_t last = length;
    while (last > first && IsBlank(source[last - 1])) --last;
    if (first == last) {
        // Empty or all blank: a fresh one-byte block holding "".
        MEM_FREE(*target);
        *target = static_cast<char*>(MEM_ALLOC(1));
        return;
    }
    // The source may be the target itself; copy the range first.
    std::string kept(source + first, last - first);
    StoreRange(target, kept.data(), kept.size());
}
