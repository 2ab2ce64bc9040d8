#include "platform/window/Video_Preload.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/window/Window_System.h"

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

// Collects the loaded driver files (".._dri.so"). Only names are taken here:
// the loader's list is locked during the walk, and opening a library from it
// would wait on the lock a dlopen of another thread holds while it waits on
// this one.
int FindDrivers(dl_phdr_info* info, size_t, void* found) {
    const char* name = info->dlpi_name;
    if (name == nullptr) return 0;
    const size_t length = std::strlen(name);
    if (length > 7 && std::strcmp(name + length - 7, "_dri.so") == 0)
        static_cast<std::vector<std::string>*>(found)->emplace_back(name);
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
    // Every driver file stays mapped for the rest of the process, so closing
    // the worker's display does not unload it.
    std::vector<std::string> drivers;
    dl_iterate_phdr(FindDrivers, &drivers);
    for (const std::string& driver : drivers) dlopen(driver.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    terminate(display);
}

// The process that started the worker.
pid_t g_owner = 0;

void Join() {
    std::thread worker;
    {
        std::lock_guard<std::mutex> hold(Window_System().preloadLock);
        worker = std::move(Window_System().preloadWorker);
    }
    if (worker.joinable()) worker.join();
}

void JoinAtExit() {
    if (getpid() == g_owner) Join();
}

}  // namespace

void Video_PreloadDriver() {
    std::lock_guard<std::mutex> hold(Window_System().preloadLock);
    if (Window_System().preloadStarted) return;
    Window_System().preloadStarted = true;
    // A run that ends before the window opens finishes the worker itself
    // (Video_FinishPreload, at the end of the run). This handler is for an
    // exit from anywhere else: the exit's library teardown would otherwise
    // run under a driver still loading (and wait on the loader's lock the
    // worker holds). Only the process that started it waits; a child
    // process of ours has no worker.
    g_owner = getpid();
    std::atexit(JoinAtExit);
    try {
        Window_System().preloadWorker = std::thread(LoadDriver);
    } catch (...) {
        // No thread: the window loads the driver itself.
    }
}

void Video_FinishPreload() { Join(); }
