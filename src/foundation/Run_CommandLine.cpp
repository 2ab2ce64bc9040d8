// Parsing of the runner's command line.
#include "foundation/Run_CommandLine.h"

#include <cstring>

#include "foundation/Console.h"
#include "platform/os/OS_MessageBox.h"

SCommandLine& CommandLineOption() {
    static SCommandLine record;
    return record;
}

bool Run_ParseCommandLine(int argc, const char* const* argv, std::string* error) {
    SCommandLine& cl = CommandLineOption();
    cl = SCommandLine{};
    struct SValueSwitch {
        const char* name;
        std::string SCommandLine::*field;
    };
    static const SValueSwitch valueSwitches[] = {
        {"-game", &SCommandLine::game},
        {"-exit", &SCommandLine::exitGame},
        {"-output", &SCommandLine::output},
        {"-debugoutput", &SCommandLine::debugOutput},
    };
    struct SFlagSwitch {
        const char* name;
        bool SCommandLine::*field;
    };
    static const SFlagSwitch flagSwitches[] = {
        {"-headless", &SCommandLine::headless}, {"-noerrors", &SCommandLine::noErrors},
        {"-inawindow", &SCommandLine::inAWindow}, {"-debug", &SCommandLine::debug},
        {"-trace", &SCommandLine::trace},       {"-oldexec", &SCommandLine::oldExec},
        {"-steam", &SCommandLine::steam},
    };
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg == nullptr) continue;
        bool matched = false;
        for (const SValueSwitch& s : valueSwitches) {
            if (std::strcmp(arg, s.name) != 0) continue;
            matched = true;
            if (i + 1 >= argc || argv[i + 1] == nullptr) {
                if (error) *error = std::string("The switch ") + s.name + " needs a value";
                return false;
            }
            cl.*s.field = argv[++i];
            break;
        }
        if (matched) continue;
        for (const SFlagSwitch& s : flagSwitches) {
            if (std::strcmp(arg, s.name) == 0) {
                cl.*s.field = true;
                break;
            }
        }
    }
    return true;
}

void Run_ApplyCommandLine() {
    const SCommandLine& cl = CommandLineOption();
    SConsoleSettings& settings = Console_Settings();
    settings.headless = cl.headless;
    settings.outputLogOn = !cl.output.empty();
    settings.outputLogFile = cl.output;
    settings.debugLogOn = !cl.debugOutput.empty();
    settings.debugLogFile = cl.debugOutput;
    OS_SetHeadless(cl.headless);
}
