// The requests to stop that reach the process from outside: SIGINT (an
// interrupt at the terminal) and SIGTERM (a polite kill). Their handler only
// sets a flag; the script engines read it at their periodic checks and the
// run loop each frame, and end the game as a closed window does. A second
// signal while the first is still pending ends the process at once, for a
// game stuck somewhere that reads no flag.
#pragma once

// Installs the handler of both signals (once; later calls do nothing).
void OS_InstallStopSignals();

// True once a stop was asked for. Cheap: one relaxed atomic load.
bool OS_StopRequested();

// Asks for a stop as the signal handler does (tests, and a host that learns
// of a stop some other way); false forgets a pending request.
void OS_SetStopRequested(bool requested);
