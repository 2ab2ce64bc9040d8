// The executable's folder and the open-file dialog, over POSIX.
#include "platform/os/OS_GameFile.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/os/OS_Dialog.h"
#include "platform/os/OS_MessageBox.h"

std::string OS_ExecutableDirectory() {
    char buffer[PATH_MAX + 1];
    // readlink adds no terminator, so it is given one byte less than the buffer holds: even a
    // PATH_MAX result leaves room for the zero.
    const ssize_t n = readlink("/proc/self/exe", buffer, PATH_MAX);
    if (n <= 0) return "";
    buffer[n] = '\0';
    char* slash = std::strrchr(buffer, '/');
    if (slash == nullptr) return "";
    // Cutting after the last slash keeps it: "/opt/game/runner" becomes "/opt/game/".
    slash[1] = '\0';
    return buffer;
}

std::string OS_AskOpenFile(const char* title) {
    if (!OS_HasDisplay()) return "";
    std::string out;
    bool chosen = false;
    const std::string text = title ? title : "";
    // kdialog is tried only when zenity is not on PATH; an exit status other than 0 counts as no
    // choice.
    if (OS_OnPath("zenity"))
        chosen = OS_RunCaptured({"zenity", "--file-selection", "--title=" + text}, &out) == 0;
    else if (OS_OnPath("kdialog"))
        chosen = OS_RunCaptured({"kdialog", "--getopenfilename", ".", "*", "--title", text}, &out) == 0;
    if (!chosen) return "";
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}
