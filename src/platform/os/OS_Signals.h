// The requests to stop that reach the process from outside: SIGINT (an
// interrupt at the terminal) and SIGTERM (a polite kill). Their handler only
// sets a flag; the script engines read it at their periodic checks and the
// run loop each frame, and end the game as a closed window does. A second
// signal while the first is still pending ends the process at once, for a
// game stuck somewhere that reads no flag.
//
// Forked children (a message box's process, a contained helper, a library's
// own) never run the runner's exit handlers or static destructors: an exit
// there ends the child at once, as _exit does. The child of a modal wait
// (COSStoppableChildScope) also ends with its parent and at a stop.
#pragma once

// Installs the handler of both signals and the rules for forked children
// (once; later calls do nothing).
void OS_InstallStopSignals();

// True once a stop was asked for. Cheap: one relaxed atomic load.
bool OS_StopRequested();

// Asks for a stop as the signal handler does (tests, and a host that learns
// of a stop some other way); false forgets a pending request.
void OS_SetStopRequested(bool requested);

// While one lives, a child process forked (by this thread: a message box's
// process) is the modal wait's child: a stop request kills it at once, so
// that the wait on it returns, and it dies with its parent (a runner killed
// outright leaves no box behind). A child forked after the stop was asked
// for ends at once. Main thread only.
// A child started without a fork handler (posix_spawn) made the modal wait's
// child by its parent (0: none); a stop already asked for ends it at once.
// Nothing happens outside a COSStoppableChildScope.
void OS_WatchModalChild(int pid);

class COSStoppableChildScope {
public:
    COSStoppableChildScope();
    ~COSStoppableChildScope();
    COSStoppableChildScope(const COSStoppableChildScope&) = delete;
    COSStoppableChildScope& operator=(const COSStoppableChildScope&) = delete;
};
