// What the operating system tells about itself and the machine: the kernel's
// version, the user's locale, the machine's identifier, whether a network
// is up and how much memory the machine has.
#pragma once

#include <cstdint>
#include <string>

// The kernel release's major and minor numbers; false when unknown.
bool OS_GetKernelVersion(int* major, int* minor);

// The user's locale name for messages: the first set of LC_ALL, LC_MESSAGES
// and LANG (for example "da_DK.UTF-8"); "" when none is set.
std::string OS_GetLocaleName();

// The machine's identifier: the first line of /etc/machine-id, else of
// /var/lib/dbus/machine-id; "" when neither can be read.
std::string OS_GetMachineId();

// True when an interface other than the loopback is up and has an address.
bool OS_IsNetworkUp();

// The machine's physical memory in bytes; 0 when unknown.
uint64_t OS_PhysicalMemory();
