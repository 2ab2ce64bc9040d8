#include "platform/window/Window_Clipboard.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include <cstring>
#include <string>

#include "platform/os/OS_Library.h"
#include "platform/window/Window_Events.h"
#include "platform/window/Window_System.h"

// The Xlib calls of the hand-over, from the library SDL's X11 driver runs on.
struct SClipboardXlib {
    Atom (*internAtom)(Display*, const char*, Bool) = nullptr;
    Window (*getSelectionOwner)(Display*, Atom) = nullptr;
    int (*convertSelection)(Display*, Atom, Atom, Atom, Window, Time) = nullptr;
    int (*flush)(Display*) = nullptr;
};

namespace {

// The calls, loaded once into the window system's state; null when the
// library or one of them is missing.
const SClipboardXlib* Xlib() {
    SWindowSystem& w = Window_System();
    if (w.clipboardXlibTried) return w.clipboardXlib;
    w.clipboardXlibTried = true;
    std::string why;
    void* xlib = OS_OpenLibrary("libX11.so.6", "Xlib", &why);
    SClipboardXlib x;
    if (xlib == nullptr || !OS_LibraryCall(xlib, "XInternAtom", x.internAtom) ||
        !OS_LibraryCall(xlib, "XGetSelectionOwner", x.getSelectionOwner) ||
        !OS_LibraryCall(xlib, "XConvertSelection", x.convertSelection) || !OS_LibraryCall(xlib, "XFlush", x.flush))
        return nullptr;
    w.clipboardXlib = new SClipboardXlib(x);
    return w.clipboardXlib;
}

// The X display of a window on the X11 driver, or null.
Display* DisplayOf(SDL_Window* window, Window* id) {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (window == nullptr || driver == nullptr || std::strcmp(driver, "x11") != 0) return nullptr;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return nullptr;
    if (id != nullptr) *id = info.info.x11.window;
    return info.info.x11.display;
}

// A window of the runner's: the one drawn to, else the one with the focus.
SDL_Window* AnyWindow() {
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return nullptr;
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    return window != nullptr ? window : SDL_GetKeyboardFocus();
}

}  // namespace

void Window_KeepClipboard() { Clipboard_HandToManager(AnyWindow(), kClipboardHandOverMs); }

void Clipboard_NoteOwner() {
    Display* display = DisplayOf(AnyWindow(), nullptr);
    const SClipboardXlib* x = display != nullptr ? Xlib() : nullptr;
    if (x == nullptr) return;
    Window_System().clipboardOwner = x->getSelectionOwner(display, x->internAtom(display, "CLIPBOARD", False));
}

void Clipboard_HandToManager(SDL_Window* window, int waitMs) {
    SWindowSystem& w = Window_System();
    Window requestor = None;
    Display* display = w.clipboardOwner != 0 ? DisplayOf(window, &requestor) : nullptr;
    const SClipboardXlib* x = display != nullptr ? Xlib() : nullptr;
    if (x == nullptr) return;
    const Atom clipboard = x->internAtom(display, "CLIPBOARD", False);
    const Atom manager = x->internAtom(display, "CLIPBOARD_MANAGER", False);
    // Another program's text since, or no manager: nothing to hand over.
    if (x->getSelectionOwner(display, clipboard) != w.clipboardOwner || x->getSelectionOwner(display, manager) == None)
        return;
    w.clipboardOwner = 0;
    const Uint8 wmEvents = SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    x->convertSelection(display, manager, x->internAtom(display, "SAVE_TARGETS", False), None, requestor, CurrentTime);
    x->flush(display);
    // Pumping answers the manager's requests for the text; its answer to
    // the save request ends the wait. Other messages of the window system
    // are dropped: the window is going.
    bool saved = false;
    for (int waited = 0; !saved && waited <= waitMs; waited += 10) {
        SDL_PumpEvents();
        SDL_Event e;
        while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_SYSWMEVENT, SDL_SYSWMEVENT) == 1) {
            const XEvent& xe = e.syswm.msg->msg.x11.event;
            if (xe.type == SelectionNotify && xe.xselection.selection == manager) saved = true;
        }
        if (!saved) SDL_Delay(10);
    }
    SDL_EventState(SDL_SYSWMEVENT, wmEvents);
}
