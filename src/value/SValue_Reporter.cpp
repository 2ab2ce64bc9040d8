/*
 * Value_Error formats on the stack and passes the text to the current reporter, which must copy it
 * to keep it; the base methods print and return.
 */
#include "value/SValue_Reporter.h"

#include <cstdarg>
#include <cstdio>

#include "foundation/Console.h"

TService<IValueReporter> g_ValueReporter;

void IValueReporter::Error(const char* message) { DebugConsole->Output("%s\n", message); }
void IValueReporter::Refusal(const char* message) { DebugConsole->Output("%s\n", message); }

void Value_Error(const char* format, ...) {
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    g_ValueReporter->Error(message);
}
