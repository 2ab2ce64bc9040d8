// Message boxes of the operating-system layer.
#pragma once

#include "platform/os/OS_Signals.h"

enum : unsigned {
    OS_MB_OK = 0x0,
    OS_MB_OKCANCEL = 0x1,
    OS_MB_YESNO = 0x4,
    OS_MB_TOPMOST = 0x40000,
};

// Button results.
enum { OS_IDOK = 1, OS_IDCANCEL = 2, OS_IDYES = 6, OS_IDNO = 7 };

// Head-less runs never show a window: the text goes to standard error.
void OS_SetHeadless(bool headless);
bool OS_IsHeadless();

// True when a display can show windows (and the run is not head-less).
bool OS_HasDisplay();

// Shows a modal box with a UTF-8 text and caption; without a display the text
// is written to standard error and the answer that lets the program go on is
// returned (OK, or Yes). Safe to call before anything else is set up and
// while memory is exhausted (it allocates nothing of its own).
int OS_ShowMessageBox(const char* text, const char* caption, unsigned flags);

// What must go on while a modal box blocks the calling thread (the debugger
// link keeps answering from a thread of its own): enter runs before every box
// and leave after it. Null hooks do nothing.
using OS_ModalHook = void (*)();
void OS_SetModalHooks(OS_ModalHook enter, OS_ModalHook leave);

// Brackets a modal wait with the hooks (every box and dialog of the
// operating-system layer makes one; so does a box shown on a console when
// there is no display). A box's process forked inside it ends at a stop
// (SIGINT, SIGTERM), and the box then answers as when it cannot be shown.
class COSModalScope {
public:
    COSModalScope();
    ~COSModalScope();
    COSModalScope(const COSModalScope&) = delete;
    COSModalScope& operator=(const COSModalScope&) = delete;

private:
    COSStoppableChildScope m_child;
};
