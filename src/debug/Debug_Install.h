// Installs the debugger link, the profiler and the debug overlay into the
// run loop (world/services/Debug_Services.h), the virtual machine (script/VM_Debug.h)
// and the lower layers' markers (foundation/Profile_Markers.h).
#pragma once

void Debug_InstallServices();
