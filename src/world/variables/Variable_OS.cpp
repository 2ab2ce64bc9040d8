// The operating-system variables, read-only: this is Linux (os_linux), on
// no particular device and in no browser; the version is the kernel's
// (major x 65536 + minor, -1 when unknown); the browser size is the back
// buffer's.
#include "world/variables/Variable_OS.h"

#include "graphics/Device_Main.h"
#include "platform/os/OS_System.h"
#include "script/Builtin_Variables.h"
#include "world/variables/Variable_Conventions.h"

namespace {

using var::Put;

constexpr double kOsLinux = 6;
constexpr double kNoDevice = -1;
constexpr double kNotABrowser = -1;

double KernelVersion() {
    int major = 0, minor = 0;
    return OS_GetKernelVersion(&major, &minor) ? double(major) * 65536 + minor : -1;
}

}  // namespace

void Variable_RegisterOS() {
    Variable_BuiltIn_Add(
        "os_type", [](CInstance*, int, SValue* r) { return Put(r, kOsLinux); }, nullptr);
    Variable_BuiltIn_Add(
        "os_device", [](CInstance*, int, SValue* r) { return Put(r, kNoDevice); }, nullptr);
    Variable_BuiltIn_Add(
        "os_version", [](CInstance*, int, SValue* r) { return Put(r, KernelVersion()); }, nullptr);
    Variable_BuiltIn_Add(
        "os_browser", [](CInstance*, int, SValue* r) { return Put(r, kNotABrowser); }, nullptr);
    Variable_BuiltIn_Add(
        "browser_width",
        [](CInstance*, int, SValue* r) { return Put(r, double(GR_GraphicsDevice().params.BackBufferWidth)); }, nullptr);
    Variable_BuiltIn_Add(
        "browser_height",
        [](CInstance*, int, SValue* r) { return Put(r, double(GR_GraphicsDevice().params.BackBufferHeight)); },
        nullptr);
}
