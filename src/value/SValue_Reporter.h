// How values report the faults of game code: a conversion of the wrong kind,
// an index into something that is not an array. The script engine installs
// its error reporter at start-up (Code_Error_Install); the null reporter only
// logs the message on the debug console.
#pragma once

#include "foundation/Service.h"

class IValueReporter {
public:
    virtual ~IValueReporter() = default;
    // A fatal runtime error of game code.
    virtual void Error(const char* message);
    // A request of game code refused for a bound of the runner: a non-fatal
    // error, after which the game goes on.
    virtual void Refusal(const char* message);
    // The name of the builtin running, for the messages; "<unknown>" when none.
    virtual const char* BuiltinName() { return "<unknown>"; }
};
extern TService<IValueReporter> g_ValueReporter;

// Formats a message (at most 1023 characters) and reports it.
void Value_Error(const char* format, ...) __attribute__((format(printf, 1, 2)));
