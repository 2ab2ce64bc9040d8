#include "platform/window/Window_X11Errors.h"

#include <SDL.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>

#include <cstring>
#include <string>

#include "platform/os/OS_Library.h"
#include "platform/window/Window_System.h"

namespace {

using FSetErrorHandler = XErrorHandler (*)(XErrorHandler);

int OnXError(Display* display, XErrorEvent* error) {
    if (Window_X11ErrorIsPeers(error->request_code, error->error_code)) return 0;
    const auto before = reinterpret_cast<XErrorHandler>(Window_System().x11ErrorsBefore);
    return before != nullptr ? before(display, error) : 0;
}

}  // namespace

bool Window_X11ErrorIsPeers(int requestCode, int errorCode) {
    // The paste's answer: the text (or the list of forms) into the window's
    // property, then the event that tells it so. The window may be gone
    // (BadWindow), the property none or not an atom (BadAtom, BadMatch), or
    // the text too long for the server (BadAlloc, BadLength, BadValue).
    if (requestCode != X_ChangeProperty && requestCode != X_SendEvent) return false;
    switch (errorCode) {
        case BadWindow:
        case BadAtom:
        case BadMatch:
        case BadAlloc:
        case BadLength:
        case BadValue: return true;
        default: return false;
    }
}

void Window_GuardX11Errors() {
    SWindowSystem& w = Window_System();
    if (w.x11ErrorsGuarded || SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "x11") != 0) return;
    w.x11ErrorsGuarded = true;
    // The library SDL's X11 driver runs on, already loaded.
    std::string why;
    void* xlib = OS_OpenLibrary("libX11.so.6", "Xlib", &why);
    FSetErrorHandler setHandler = nullptr;
    if (xlib == nullptr || !OS_LibraryCall(xlib, "XSetErrorHandler", setHandler)) return;
    w.x11ErrorsBefore = reinterpret_cast<void*>(setHandler(OnXError));
}
