// Kernel version, locale, machine identifier and network state, over POSIX.
#include "platform/os/OS_System.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

bool OS_GetKernelVersion(int* major, int* minor) {
    // A release such as "6.8.0-45-generic" gives 6 and 8. One that doesn't begin with two dotted
    // numbers returns false, and *major may already have been written by then.
    utsname name{};
    if (uname(&name) != 0) return false;
    return std::sscanf(name.release, "%d.%d", major, minor) == 2;
}

std::string OS_GetLocaleName() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // A variable set to the empty string counts as unset, so the search moves on to the next
        // name.
        if (value != nullptr && value[0] != '\0') return value;
    }
    return std::string();
}

std::string OS_GetMachineId() {
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        std::ifstream in(path);
        std::string line;
        if (in && std::getline(in, line) && !line.empty()) return line;
    }
    return std::string();
}

bool OS_IsNetworkUp() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool up = false;
    // Stops at the first match. An interface can be listed without an address, hence the null test
    // before it counts.
    for (const ifaddrs* a = list; a != nullptr && !up; a = a->ifa_next)
        up = a->ifa_addr != nullptr && (a->ifa_flags & IFF_UP) != 0 && (a->ifa_flags & IFF_LOOPBACK) == 0;
    freeifaddrs(list);
    return up;
}

uint64_t OS_PhysicalMemory() {
    // sysconf gives -1 for a value it can't tell, which the sign tests turn into 0.
    const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
    return pages > 0 && size > 0 ? uint64_t(pages) * uint64_t(size) : 0;
}
