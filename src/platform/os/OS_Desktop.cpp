/*
 * Starts the desktop's URL opener and scans the network interfaces, keeping no state between
 * calls.
 */
#include "platform/os/OS_Desktop.h"

#include <ifaddrs.h>
#include <net/if.h>

#include <string>
#include <vector>

#include "platform/os/OS_Process.h"

bool OS_OpenURL(const char* url) {
    if (url == nullptr || url[0] == '\0' || url[0] == '-') return false;
    // Read as unsigned, so UTF-8 bytes from 0x80 up pass instead of comparing as negative.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(url); *p != 0; ++p)
        if (*p < 0x20 || *p == 0x7F) return false;
    const int pid = OS_SpawnProcess({"xdg-open", url}, nullptr);
    if (pid < 0) return false;
    OS_ReapInBackground(pid);
    // The opener's exit status is not looked at, so a page that fails to open still gives true.
    return true;
}

bool OS_IsNetworkConnected() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool connected = false;
    for (ifaddrs* a = list; a != nullptr && !connected; a = a->ifa_next) {
        const unsigned flags = a->ifa_flags;
        connected = a->ifa_addr != nullptr && (flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK);
    }
    freeifaddrs(list);
    return connected;
}
