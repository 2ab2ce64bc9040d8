// Parsing of the runner's command line.
#include "foundation/Run_CommandLine.h"

#include <cstdio>
#include <tuple>

#include "foundation/Console.h"
#include "foundation/Number_Parse.h"
#include "platform/dll/DLL_Native.h"
#include "platform/os/OS_Files.h"
#include "platform/os/OS_MessageBox.h"

SCommandLine& CommandLineOption() {
    static SCommandLine record;
    return record;
}

namespace {

constexpr const char kPlayerPrefix[] = "wfplayer:";

// The launch arguments of a "wfplayer:" token: a trailing "/" dropped, the
// text after "wfplayer://" (or after "wfplayer:" when "//" does not follow).
std::string PlayerLaunchArgs(std::string token) {
    if (!token.empty() && token.back() == '/') token.pop_back();
    size_t from = sizeof kPlayerPrefix - 1;
    if (token.compare(from, 2, "//") == 0) from += 2;
    return from <= token.size() ? token.substr(from) : std::string();
}

}  // namespace

std::vector<std::string> Main_SplitCommandLine(const char* text) {
    std::vector<std::string> tokens;
    if (text == nullptr) return tokens;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    for (;;) {
        while (*p >= 1 && *p <= 32) ++p;
        if (*p == '\0') break;
        std::string token;
        bool quoted = false;
        for (; *p != '\0' && (quoted || *p > 32); ++p) {
            if (*p == '"')
                quoted = !quoted;
            else
                token += char(*p);
        }
        tokens.push_back(std::move(token));
    }
    return tokens;
}

void Main_ParseCommandLine(const std::vector<std::string>& tokens) {
    SCommandLine& cl = CommandLineOption();
    cl.debug = false;
    cl.externalCallsOff = false;
    cl.record = false;
    cl.playback = false;
    cl.oldExec = false;
    cl.noAudio = false;
    cl.inAWindow = false;
    cl.debugOverlay = 0;
    cl.arguments = tokens;

    size_t i = 0;
    // The value after a switch; the empty text at the end of the line.
    auto value = [&]() -> std::string { return i + 1 < tokens.size() ? tokens[++i] : (++i, std::string()); };
    for (; i < tokens.size(); ++i) {
        const std::string& t = tokens[i];
        if (i == 0) continue;  // the program's own path
        if (t == "-debug") {
            if (cl.game.empty()) {
                cl.debug = true;
                cl.debugOverlay = 2;
            }
        } else if (t == "-trace") {
            cl.trace = true;
        } else if (t == "-ext") {
            cl.externalCallsOff = true;
        } else if (t == "-noerrors") {
            cl.noErrors = true;
        } else if (t == "-oldexec") {
            cl.oldExec = true;
        } else if (t == "-noaudio") {
            cl.noAudio = true;
        } else if (t == "-inawindow") {
            cl.inAWindow = true;
        } else if (t == "-game") {
            cl.game = value();
        } else if (t == "-exit") {
            cl.exitGame = value();
        } else if (t == "-dir") {
            cl.dir = value();
        } else if (t == "-record") {
            cl.record = true;
            cl.recordFile = value();
        } else if (t == "-steam") {
            cl.steam = true;
        } else if (t == "-software") {
            cl.software = true;
        } else if (t == "-intel") {
            cl.intel = true;
        } else if (t == "-audiodebug") {
            cl.debugOverlay |= 0x10;
        } else if (t == "-networkdebug") {
            cl.networkDebug = true;
        } else if (t == "-vanillaGFX") {
            cl.vanillaGFX = true;
        } else if (t == "-playback") {
            cl.playback = true;
            cl.recordFile = value();
        } else if (t == "-output") {
            cl.output = value();
        } else if (t == "-debugoutput") {
            cl.debugOutput = value();
        } else if (t == "-headless") {
            cl.headless = true;
        } else if (t == "-profiledump") {
            cl.profileDump = value();
            const std::string seconds = value();
            const int64_t period = Number_ParseInt(seconds.c_str(), 10);  // 0 when not a number
            cl.profilePeriod = period < 0 ? 0 : period > 1000000 ? 1000000 : int(period);
        } else if (t.compare(0, sizeof kPlayerPrefix - 1, kPlayerPrefix) == 0) {
            cl.playerLaunchArgs = PlayerLaunchArgs(t);
        }
    }
}

void Run_ApplyCommandLine() {
    const SCommandLine& cl = CommandLineOption();
    SConsoleSettings& settings = Console_Settings();
    settings.headless = cl.headless;
    settings.outputLogOn = !cl.output.empty();
    settings.outputLogFile = cl.output;
    settings.debugLogOn = !cl.debugOutput.empty();
    settings.debugLogFile = cl.debugOutput;
    // A log named on the command line must be a regular file (or the
    // process's own stdout or stderr): a pipe or a device would block or
    // misbehave, and is refused with one line.
    for (auto [on, file, option] : {std::tuple{&settings.outputLogOn, &settings.outputLogFile, "-output"},
                                    std::tuple{&settings.debugLogOn, &settings.debugLogFile, "-debugoutput"}}) {
        if (!*on || OS_IsLogTarget(*file)) continue;
        std::fprintf(stderr, "%s: %s is not a regular file; the log is not written\n", option, file->c_str());
        *on = false;
    }
    OS_SetHeadless(cl.headless);
    // While native calls are off no library of a game loads at all: its
    // start-up code would run whatever its calls answer.
    Native_SetLoadRefusal(Run_NativeCallsRefusal());
}

const char* Run_NativeCallsRefusal() { return CommandLineOption().externalCallsOff ? kNativeCallsOffReason : ""; }
