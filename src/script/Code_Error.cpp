// The error reporter: compile errors, runtime error reports with their call
// stack, the error dialog, the variable dump and the fatal exit path.
#include "script/Code_Error.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "foundation/MemoryManager.h"
#include "foundation/Timing.h"
#include "foundation/Window_Services.h"
#include "platform/os/OS_Files.h"
#include "platform/os/OS_MessageBox.h"
#include "platform/window/Window_ErrorDialog.h"
#include "platform/window/Window_Events.h"
#include "script/Builtin_Functions.h"
#include "script/Variable_Main.h"
#include "script/World_Access.h"
#include "value/SValue.h"
#include "value/SValue_Reporter.h"

namespace {

constexpr size_t kErrStreamInitial = 102400;
// Output formats into a stack buffer of this size, so one call writes at most 16383 characters and
// cuts off the rest; Append has no such limit.
constexpr size_t kErrStreamPieceMax = 16384;
// Limits the headline alone; the rule lines, the location line and the call stack come on top of
// it.
constexpr size_t kReportMax = 32767;
constexpr size_t kVMMessageMax = 1024;
constexpr int kRuleWidth = 92;

// Values report through this reporter once the engine is installed.
class CValueReporter : public IValueReporter {
public:
    // The message goes in as an argument, so a percent sign in it is printed and not read as a
    // conversion.
    void Error(const char* message) override { VM_Error("%s", message); }
    // Reported as not fatal, so control normally comes back to the value code; the game still
    // quits if allErrorsFatal is set or the user aborts in the dialog.
    void Refusal(const char* message) override { Code_ReportRuntimeError(message, false); }
    const char* BuiltinName() override { return Code_CurrentBuiltinName(); }
};

// The reporter's own state: what the running game's errors left, the
// settings it reads, the shader whose errors are being reported, and the
// reporter the values' faults come through. One for the process; a new game
// run starts from Code_Error_Reset. Made on first use, so that start-up code
// of any file may report.
struct SCodeErrors {
    SCodeErrorState state = {false, nullptr, false, false, nullptr};
    SCodeErrorSettings settings;
    std::string shaderName;
    bool shaderFragment = false;
    bool shaderReporting = false;  // a shader's name is set: its errors read as shader errors
    CValueReporter valueReporter;
};
// The function-local static is built on the first call, which makes the state usable from another
// file's static initialiser, whatever order those run in.
SCodeErrors& Errors() {
    static SCodeErrors errors;
    return errors;
}

// A printf-style text in a new memory-manager block.
char* FormatAllocV(const char* format, va_list args) {
    // Formatting takes two passes, one to measure and one to write. vsnprintf uses up the va_list
    // it is given, so the measuring pass works on a copy and args stays fresh for the second.
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // A negative length is an encoding failure. It still yields a heap block, so callers can free
    // the result in every case.
    if (length < 0) return VM_StrDup("");
    char* text = static_cast<char*>(MEM_ALLOC_RAW(static_cast<size_t>(length) + 1));
    std::vsnprintf(text, static_cast<size_t>(length) + 1, format, args);
    return text;
}

__attribute__((format(printf, 1, 2))) char* FormatAlloc(const char* format, ...) {
    va_list args;
    va_start(args, format);
    char* text = FormatAllocV(format, args);
    va_end(args);
    return text;
}

__attribute__((format(printf, 2, 3))) void AppendFormat(std::string& out, const char* format, ...) {
    va_list args;
    va_start(args, format);
    char* text = FormatAllocV(format, args);
    va_end(args);
    out += text;
    MEM_FREE(text);
}

// Replaces an owned string. The copy is made before the old block is freed because text may be
// that very block, as when the last message is shown again.
void ReplaceText(char** target, const char* text) {
    char* copy = VM_StrDup(text);
    MEM_FREE(*target);
    *target = copy;
}

const char* OrEmpty(const char* s) { return s != nullptr ? s : ""; }

// The name a frame is reported by: its debug marker, else its code's name.
const char* FrameName(const SErrorFrame& frame) {
    if (frame.hasDebug && frame.markerName != nullptr) return frame.markerName;
    return OrEmpty(frame.codeName);
}

// The action number a "wfl_Object..." marker carries in its trailing digits;
// -1 when the marker is no object event's.
int ActionFromMarker(const SErrorFrame& frame) {
    if (!frame.hasDebug || frame.markerName == nullptr) return -1;
    const char* name = frame.markerName;
    // Compares the 10 characters of the prefix, so anything may stand between it and the trailing
    // digits.
    if (std::strncmp(name, "wfl_Object", 10) != 0) return -1;
    const char* end = name + std::strlen(name);
    // Walks back from the end over the digits: "wfl_ObjectA_12" gives 12. A marker with the prefix
    // but no digits gives 0, which callers count as an action number, unlike -1.
    const char* digits = end;
    while (digits > name && digits[-1] >= '0' && digits[-1] <= '9') --digits;
    int number = 0;
    for (const char* p = digits; p < end; ++p) {
        number = number * 10 + (*p - '0');
        // Also keeps the int from overflowing: the largest value that gets multiplied again is
        // 100000000, and 100000000 * 10 + 9 still fits in 32 bits.
        if (number > 100000000) break;  // no report needs more
    }
    return number;
}

// Tells whether an error may be put on screen. Any of the three settings can forbid it; otherwise
// a connected debugger, a display or a report window that can show is enough.
bool EffectiveDialog() {
    const SCodeErrorSettings& settings = Code_ErrorSettings();
    if (!settings.displayErrors || settings.headless || settings.watchEvaluating) return false;
    const bool debugger = g_ErrorDebugger->IsConnected();
    return debugger || OS_HasDisplay() || g_ErrorReportWindow->CanShow();
}

void EndProcess(int code) {
    // The report Copy put on the clipboard outlives the process where a
    // clipboard manager takes it.
    Window_KeepClipboard();
    // Flushed here so that the output is written however ExitProcess ends the process; its default
    // is std::exit.
    std::fflush(stdout);
    std::fflush(stderr);
    g_ErrorWorld->ExitProcess(code);
}

// Common path of VM_ExecutionError and VM_Error. It can return, while a watch is evaluated or a
// game change is pending, so code after either call must cope with being reached.
void FatalVMError(SVMContext* context, bool withContext, int exitCode, const char* format, va_list args) {
    // A fault in a watch expression must not end the game: the context is stopped if there is one,
    // the pending flag tells the caller, and nothing is reported.
    if (Code_ErrorSettings().watchEvaluating) {
        if (withContext && context != nullptr) VM_StopContext(context);
        Errors().state.pending = true;
        return;
    }
    char message[kVMMessageMax];
    std::vsnprintf(message, sizeof message, format, args);
    Code_ReportRuntimeError(message, true);
    // Tested after the report because the fatal path of Code_ShowError has already called
    // SetRoomChange(-400); the call with -100 has to come later to be the last one made.
    if (g_ErrorWorld->GameChangePending()) {
        // Another game file is to run next: end this game only (Game_End).
        g_ErrorWorld->SetRoomChange(-100);
        return;
    }
    EndProcess(exitCode);
}

}  // namespace

// ---------------------------------------------------------------------------
// TErrStreamConsole

TErrStreamConsole::TErrStreamConsole()
    : m_text(static_cast<char*>(MEM_ALLOC(kErrStreamInitial))), m_length(0), m_capacity(kErrStreamInitial) {
    // Makes the buffer a valid empty string before anything is appended.
    m_text[0] = '\0';
}

TErrStreamConsole::~TErrStreamConsole() { MEM_FREE(m_text); }

void TErrStreamConsole::Output(const char* format, ...) {
    if (format == nullptr) return;
    char piece[kErrStreamPieceMax];
    va_list args;
    va_start(args, format);
    std::vsnprintf(piece, sizeof piece, format, args);
    va_end(args);
    Append(piece);
}

// Adds text of any length and keeps the buffer terminated. The text must not point into this
// stream's own buffer, which the reallocation may move.
void TErrStreamConsole::Append(const char* text) {
    if (text == nullptr) return;
    const size_t piece = std::strlen(text);
    // The 2 covers the terminator and a spare byte. With capacity 102400 and length 102390, a
    // piece of 10 gives 102402 and the buffer doubles to 204800; a piece too big for that gets
    // exactly the room it needs.
    if (m_length + piece + 2 >= m_capacity) {
        // Doubling: a report built from many small pieces moves each byte a
        // bounded number of times.
        m_capacity = std::max(m_capacity * 2, m_length + piece + 2);
        m_text = static_cast<char*>(MEM_REALLOC(m_text, m_capacity));
    }
    // The extra byte copies the terminator, which the next piece then overwrites because m_length
    // does not count it.
    std::memcpy(m_text + m_length, text, piece + 1);
    m_length += piece;
}

// ---------------------------------------------------------------------------
// State and hooks

SCodeErrorState& Code_ErrorState() { return Errors().state; }

SCodeErrorSettings& Code_ErrorSettings() { return Errors().settings; }

// Clears what the last run left, including the quitting flag that silences further errors. The
// settings and the shader context stay as they are.
void Code_Error_Reset() {
    Errors().state.pending = false;
    Errors().state.quitting = false;
    Errors().state.occurred = false;
    MEM_FREE(Errors().state.lastErrorText);
    Errors().state.lastErrorText = nullptr;
    MEM_FREE(Errors().state.lastMessage);
    Errors().state.lastMessage = nullptr;
}

void Code_SetErrorOccurred(bool occurred) { Errors().state.occurred = occurred; }

void Code_SetLastMessage(const char* message) { ReplaceText(&Errors().state.lastMessage, message); }

TService<IErrorDebugger> g_ErrorDebugger;
TService<IErrorWorld> g_ErrorWorld;

void IErrorWorld::ExitProcess(int code) { std::exit(code); }

// A null name ends shader reporting. Until then every runtime report gets the shader headline,
// whatever event is running, so the caller must clear the context when the shader is done.
void Code_SetShaderErrorContext(const char* shaderName, bool fragment) {
    Errors().shaderName = OrEmpty(shaderName);
    Errors().shaderFragment = fragment;
    Errors().shaderReporting = shaderName != nullptr;
}

IValueReporter* Code_ValueReporter() { return &Errors().valueReporter; }

// The reporter lives in the static state, so the installed pointer stays valid until the statics
// are destroyed at exit.
void Code_Error_Install() { g_ValueReporter.Install(&Errors().valueReporter); }

// ---------------------------------------------------------------------------
// Compile errors

void Code_ClearErrorPending() { Errors().state.pending = false; }

// Keeps the first compile error only: later ones are dropped until Code_ClearErrorPending or
// Code_Error_Reset clears the flag. The text is stored in lastErrorText and not shown here.
void Code_CompileError(const char* source, bool isExpression, int position, const char* message) {
    g_WindowServices->LeaveFullscreen();
    if (Errors().state.pending) return;
    Errors().state.pending = true;
    MEM_FREE(Errors().state.lastErrorText);
    Errors().state.lastErrorText = nullptr;

    const char* text = OrEmpty(source);
    const size_t length = std::strlen(text);
    // Clamped to the text, so a negative position points at the start and one past the end points
    // just behind the last character.
    size_t pos = position < 0 ? 0 : static_cast<size_t>(position);
    if (pos > length) pos = length;

    int line = 1;
    int column = 0;
    size_t lineStart = 0;
    for (size_t i = 0; i < pos; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 0;
            lineStart = i + 1;
        } else if (text[i] != '\r') {
            ++column;
        }
    }
    size_t lineEnd = lineStart;
    while (lineEnd < length && text[lineEnd] != '\n') ++lineEnd;
    // Copied out because the formatting below needs a terminated string and the line ends in the
    // middle of the source.
    const std::string lineText(text + lineStart, lineEnd - lineStart);

    // An expression is quoted whole and without a line number; code is quoted by the one line at
    // fault.
    if (isExpression)
        Errors().state.lastErrorText =
            FormatAlloc("Error in expression: %s\n position %d: %s", text, column + 1, OrEmpty(message));
    else
        Errors().state.lastErrorText = FormatAlloc("Error in code at line %d:\n   %s\n\nat position %d: %s", line,
                                                   lineText.c_str(), column + 1, OrEmpty(message));
}

// ---------------------------------------------------------------------------
// Runtime errors

char* Code_BuildRuntimeErrorReport(const char* message, bool fatal, const SErrorContext* running) {
    // Used by the event and time line headlines only; the shader headlines say FATAL whatever the
    // flag is.
    const char* prefix = fatal ? "FATAL " : "";
    message = OrEmpty(message);

    SErrorEventInfo event = {0, 0, 0, -1};
    // The defaults are put back on failure, so nothing a failed call wrote reaches the report.
    if (!g_ErrorWorld->CurrentEvent(&event)) event = {0, 0, 0, -1};
    // The index counts from zero and the reported number from one. Markers found below override it
    // with their own number, unchanged.
    int actionNumber = event.actionIndex + 1;

    const bool hasContext = running != nullptr;
    const SErrorContext context = hasContext ? *running : SErrorContext{};
    int depth = 0;
    if (hasContext) {
        // A depth without a frame array counts as no callers, which keeps the loops below from
        // reading through null.
        depth = context.callDepth > 0 && context.frames != nullptr ? context.callDepth : 0;
        int fromMarker = ActionFromMarker(context.current);
        if (fromMarker >= 0) actionNumber = fromMarker;
        // Frames run from the nearest caller outwards, and the walk stops at the first without
        // code. If the event says action 1, the current frame's marker ends in 2 and an outer one
        // in 5, the report says 5.
        for (int i = 0; i < depth && context.frames[i].hasCode; ++i) {
            fromMarker = ActionFromMarker(context.frames[i]);
            if (fromMarker >= 0) actionNumber = fromMarker;  // the outermost wins
        }
    }

    // The call stack.
    std::string stack;
    // With no callers the section is left out, since the "at" line of the report already names the
    // current position.
    if (hasContext && depth > 0) {
        stack.append(kRuleWidth, '-');
        stack += '\n';
        AppendFormat(stack, "stack frame is\n%s (line %d)\n", FrameName(context.current), context.current.line);
        for (int i = 0; i < depth; ++i) {
            const SErrorFrame& frame = context.frames[i];
            if (!frame.hasCode) break;
            if (frame.hasDebug)
                AppendFormat(stack, "called from - %s (line %d) - %s\n", FrameName(frame), frame.line,
                             OrEmpty(frame.lineText));
            else
                AppendFormat(stack, "%s\n", OrEmpty(frame.codeName));
        }
    }

    // The headline.
    std::string headline;
    // The shader form comes first, so a set shader context wins over the event that happens to be
    // running.
    if (event.eventType == -1 || Errors().shaderReporting) {
        headline = Errors().shaderFragment ? "FATAL ERROR in Fragment Shader compilation\n\nShaderName: "
                                           : "FATAL ERROR in Vertex Shader compilation\n\nShaderName: ";
        AppendFormat(headline, "%s\n\n\n%s\n", Errors().shaderName.c_str(), message);
    } else if (event.eventType == 100000) {
        // For this event type objectIndex is the time line's index and eventSubtype the time step.
        const char* timeline = g_ErrorWorld->TimelineName(event.objectIndex);
        AppendFormat(headline, "%sERROR in\naction number %d\nat time step%d\nof time line %s:\n\n\n%s", prefix,
                     actionNumber, event.eventSubtype, OrEmpty(timeline), message);
    } else {
        const std::string eventName = g_ErrorWorld->EventFullName(event.eventType, event.eventSubtype);
        const char* objectName = g_ErrorWorld->ObjectName(event.objectIndex);
        AppendFormat(headline, "%sERROR in\naction number %d\nof %s\nfor object %s:\n\n\n%s", prefix, actionNumber,
                     eventName.c_str(), OrEmpty(objectName), message);
    }
    // Only the headline is cut, so a huge message cannot push the position and the call stack out
    // of the report.
    if (headline.size() > kReportMax) headline.resize(kReportMax);

    // The report.
    TErrStreamConsole report;
    std::string rule(kRuleWidth, '#');
    rule += '\n';
    report.Append(rule.c_str());
    report.Append(headline.c_str());
    report.Append("\n");
    if (hasContext) {
        if (context.current.hasDebug)
            report.Output(" at %s (line %d) - %s\n", FrameName(context.current), context.current.line,
                          OrEmpty(context.current.lineText));
        else
            report.Output("at %s\n", OrEmpty(context.current.codeName));
    }
    report.Append(rule.c_str());
    report.Append(stack.c_str());
    // The stream frees its buffer on return, so the caller gets its own copy and must release it
    // with MEM_FREE.
    return VM_StrDup(report.Text());
}

// Builds the report, shows it, then dumps the variables to the console. The dump comes after the
// dialog has closed, and also runs for a fatal error because Code_ShowError only requests the
// quit.
void Code_ReportRuntimeError(const char* message, bool fatal) {
    // Once an error has been fatal, the ones that follow while the game winds down are dropped.
    if (Errors().state.quitting) return;
    SErrorContext context{};
    const bool hasContext = VM_DescribeErrorContext(&context);
    char* report = Code_BuildRuntimeErrorReport(message, fatal, hasContext ? &context : nullptr);
    Code_ShowError(report, fatal);
    MEM_FREE(report);

    if (!Code_ErrorSettings().displayErrors || Code_ErrorSettings().watchEvaluating) return;
    const std::string rule(kRuleWidth, '-');
    if (hasContext && context.locals != nullptr && context.locals->Count() > 0) {
        OutputConsole->Output("%s\nLocal Variables : \n", rule.c_str());
        context.locals->Dump(OutputConsole);
    }
    if (hasContext && context.self != nullptr && context.self->i_variables != nullptr &&
        context.self->i_variables->Count() > 0) {
        OutputConsole->Output("%s\nSelf Variables : \n", rule.c_str());
        context.self->i_variables->Dump(OutputConsole);
    }
    CVariableList* globals = Variable_Global_List();
    if (globals != nullptr && globals->Count() > 0) {
        OutputConsole->Output("%s\nGlobal Variables : \n", rule.c_str());
        globals->Dump(OutputConsole);
    }
}

void Code_ShowError(const char* text, bool fatal) {
    if (Errors().state.quitting) return;
    const SCodeErrorSettings& settings = Code_ErrorSettings();
    text = OrEmpty(text);
    // Raised before the dialog, because fatal also decides whether the dialog offers Ignore.
    if (settings.allErrorsFatal) fatal = true;

    // The line is written before the dialog waits, so that a run ended while
    // the dialog is open (killed, or its display gone) keeps it.
    ReplaceText(&Errors().state.lastMessage, text);
    if (!settings.watchEvaluating) OutputConsole->Output("ERROR!!! :: %s\n", text);
    Errors().state.occurred = true;

    if (!settings.headless) {
        g_WindowServices->LeaveFullscreen();
        if (EffectiveDialog()) {
            const bool abort = Code_ShowErrorDialog(text, !fatal);
            // Aborting an ignorable error takes the same quit path as a fatal one.
            if (abort) fatal = true;
        }
    }
    g_ErrorWorld->ClearInput();

    if (fatal) {
        // Set only now, after this error has been shown, because the flag makes both reporting
        // functions return at once. Code_Error_Reset lifts it for the next run.
        Errors().state.quitting = true;
        g_ErrorWorld->SetRoomChange(-400);
        g_ErrorWorld->PostQuit();
    }
}

// Lays the text out for the dialog: a rule line first, each line break as "\r\n", each tab as
// seven spaces. The caller frees the result.
char* Code_FormatErrorDialogText(const char* text) {
    text = OrEmpty(text);
    std::string out = "\r\n";
    out.append(43, '_');
    out += "\r\n";
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '\r' || *p == '\n') {
            out += "\r\n";
            // Two break characters in a row make one break, whether "\r\n" or "\n\n", so "a\n\nb"
            // becomes "a\r\nb" and three line feeds become two breaks.
            if (p[1] == '\r' || p[1] == '\n') ++p;
        } else if (*p == '\t') {
            out.append(7, ' ');
        } else {
            out += *p;
        }
    }
    return VM_StrDup(out.c_str());
}

// Returns the path of the file that holds the report, or an empty string if none does. With an
// output log in use it only names that file and appends nothing, as Code_ShowError writes the
// error to the console before the dialog.
std::string Code_KeepErrorReport(const char* text) {
    const SConsoleSettings& console = Console_Settings();
    // The game's output log, unless it is one of the process's own streams.
    if (console.outputLogOn && !console.outputLogFile.empty() && console.outputLogFile.rfind("/dev/", 0) != 0) {
        const std::string& file = console.outputLogFile;
        return file[0] == '/' ? file : OS_GetCurrentDirectory() + "/" + file;
    }
    std::string state;
    // The XDG rules let only an absolute path count; a missing, empty or relative one falls back
    // to .local/state in the home directory.
    if (!OS_GetEnvironmentVariable("XDG_STATE_HOME", state) || state.empty() || state[0] != '/') {
        const std::string home = OS_GetHomeDirectory();
        if (home.empty()) return "";
        // The folders are created one level at a time, parents first.
        OS_CreateDirectory(home + "/.local");
        state = home + "/.local/state";
    }
    OS_CreateDirectory(state);
    const std::string folder = state + "/wyrmforge";
    OS_CreateDirectory(folder);
    const std::string file = folder + "/errors.log";
    // Starts empty, so if the local time cannot be had the entry has a blank line where the date
    // would be.
    char when[64] = "";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) != nullptr) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
    std::string entry = "\n" + std::string(kRuleWidth, '=') + "\n" + when + "\n" + OrEmpty(text);
    // Ends the entry with a line feed so that the next one starts on a line of its own.
    if (entry.back() != '\n') entry += '\n';
    // The path is given only if the append succeeded, so the dialog does not point the user to a
    // report that was not written.
    return OS_AppendToLog(file, entry.c_str()) ? file : "";
}

// Returns true when the game is to be aborted. A connected debugger takes the place of the box: it
// shows the error, waits, and the answer is to go on.
bool Code_ShowErrorDialog(const char* text, bool showIgnore) {
    g_WindowServices->LeaveFullscreen();
    char* formatted = Code_FormatErrorDialogText(text);
    if (g_ErrorDebugger->IsConnected()) {
        g_ErrorDebugger->ShowErrorAndWait(formatted);
        MEM_FREE(formatted);
        return false;
    }
    // The box breaks lines at line feeds alone.
    std::string shown;
    for (const char* p = formatted; *p != '\0'; ++p)
        if (*p != '\r') shown += *p;
    MEM_FREE(formatted);
    // The process may end when the box closes, and what Copy put on the
    // clipboard with it: the box says where the report stays.
    const std::string kept = Code_KeepErrorReport(text);
    if (!kept.empty()) shown += "\n\nThis report is also in the log file " + kept;
    // Gives window events, such as those from leaving full screen above, a chance to be handled
    // before the box opens.
    for (int round = 0; round < 2; ++round) {
        Timing_Wait(100000);
        Timing_PumpMessages();
    }
    // The callback repaints the game window while the box is open and the game itself stands
    // still.
    const EErrorDialogAnswer answer =
        Window_RunErrorDialog(shown.c_str(), showIgnore, [] { g_WindowServices->Repaint(); });
    if (answer == ERROR_DIALOG_FAILED) {
        // No box could be shown: the text goes to standard error and the
        // report is shown in the game window itself; without a window the
        // game goes on unless the error is fatal anyway.
        std::fprintf(stderr, "Code Error: %s\n", OrEmpty(text));
        std::fflush(stderr);
        const int inWindow = g_ErrorReportWindow->Show(shown.c_str(), showIgnore);
        // A negative result means the window could not show the report either: an ignorable error
        // then goes on and a fatal one aborts. Otherwise 1 means abort and any other value means
        // continue.
        return inWindow >= 0 ? inWindow == 1 : !showIgnore;
    }
    return answer == ERROR_DIALOG_ABORT;
}

// For faults with a running context, which is stopped if the fault came from a watch; VM_Error has
// none to stop and ends with its own exit code.
void VM_ExecutionError(SVMContext* context, const char* format, ...) {
    va_list args;
    va_start(args, format);
    FatalVMError(context, true, kVMExecutionErrorExitCode, format, args);
    va_end(args);
}

void VM_Error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    FatalVMError(nullptr, false, kVMErrorExitCode, format, args);
    va_end(args);
}
