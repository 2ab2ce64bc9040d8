#include "platform/window/Video_Preload.h"

#include <dlfcn.h>
#include <link.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

// The few EGL names the worker uses (no EGL header: only this file needs them).
using EGLDisplay = void*;
using EGLAttrib = intptr_t;
using EGLBoolean = unsigned;
using EGLint = int32_t;
constexpr unsigned kPlatformSurfaceless = 0x31DD;  // EGL_PLATFORM_SURFACELESS_MESA
using GetPlatformDisplayFn = EGLDisplay (*)(unsigned, void*, const EGLAttrib*);
using InitializeFn = EGLBoolean (*)(EGLDisplay, EGLint*, EGLint*);
using TerminateFn = EGLBoolean (*)(EGLDisplay);

std::mutex g_lock;
std::thread g_worker;
bool g_started = false;

// Keeps every loaded driver file (".._dri.so") mapped for the rest of the
// process, so closing the worker's display does not unload it.
int PinDriver(dl_phdr_info* info, size_t, void*) {
    const char* name = info->dlpi_name;
    if (name == nullptr) return 0;
    const size_t length = std::strlen(name);
    if (length > 7 && std::strcmp(name + length - 7, "_dri.so") == 0)
        dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    return 0;
}

void LoadDriver() {
    // The library stays open: the window loads it again right after.
    void* egl = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
    if (egl == nullptr) return;
    auto getDisplay = reinterpret_cast<GetPlatformDisplayFn>(dlsym(egl, "eglGetPlatformDisplay"));
    auto initialize = reinterpret_cast<InitializeFn>(dlsym(egl, "eglInitialize"));
    auto terminate = reinterpret_cast<TerminateFn>(dlsym(egl, "eglTerminate"));
    if (getDisplay == nullptr || initialize == nullptr || terminate == nullptr) return;
    EGLDisplay display = getDisplay(kPlatformSurfaceless, nullptr, nullptr);
    if (display == nullptr) return;
    EGLint major = 0, minor = 0;
    if (initialize(display, &major, &minor) == 0) return;
    dl_iterate_phdr(PinDriver, nullptr);
    terminate(display);
}

void Join() {
    std::thread worker;
    {
        std::lock_guard<std::mutex> hold(g_lock);
        worker = std::move(g_worker);
    }
    if (worker.joinable()) worker.join();
}

}  // namespace

void Video_PreloadDriver() {
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_started) return;
    g_started = true;
    // A process that ends before the window opens still waits for the worker.
    std::atexit(Join);
    try {
        g_worker = std::thread(LoadDriver);
    } catch (...) {
        // No thread: the window loads the driver itself.
    }
}

void Video_FinishPreload() { Join(); }
