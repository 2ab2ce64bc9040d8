// Errors the X server reports about what other programs own. Xlib's own
// handler of an error ends the process; answering a paste is the one thing
// the runner does to another program's window (it writes the text into a
// property of the window that asked, then tells it so), and that program
// may have given up and destroyed the window before the answer arrives,
// which would end the game. Once the video system runs on X11 the runner's
// handler takes those errors and lets every other one through to the
// handler before it.
#pragma once

// Installs the handler when the video system runs on X11; later calls and
// other video drivers do nothing.
void Window_GuardX11Errors();

// Whether an X error of this request and error code is one a peer's gone or
// refused window causes (and is passed over): writing a property of it or
// sending it an event.
bool Window_X11ErrorIsPeers(int requestCode, int errorCode);
