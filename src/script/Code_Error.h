// Errors of game code: compile errors, runtime errors of the virtual machine
// and of builtins, their report text (what failed, where, called from where),
// the error dialog, the variable dump, and ending the game or the process
// when an error is fatal. Every failure of game code comes through here.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

#include "foundation/Console.h"
#include "foundation/Service.h"

class CVariableList;
class CInstance;
class IValueReporter;
struct SVMContext;

// ---------------------------------------------------------------------------
// The in-memory console a report is assembled in: a growable text.
class TErrStreamConsole : public tagIConsole {
public:
    TErrStreamConsole();
    ~TErrStreamConsole() override;
    TErrStreamConsole(const TErrStreamConsole&) = delete;
    TErrStreamConsole& operator=(const TErrStreamConsole&) = delete;

    bool Test(int, int) override { return true; }
    // Formats (at most 16383 characters a piece) and appends.
    void Output(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    // Appends a text as it is (not read as a format).
    void Append(const char* text);

    const char* Text() const { return m_text; }
    size_t Length() const { return m_length; }

private:
    char* m_text;
    size_t m_length;
    size_t m_capacity;
};

// ---------------------------------------------------------------------------
// What the running game's errors left.
struct SCodeErrorState {
    bool pending;         // an error of the current compilation or run
    char* lastErrorText;  // the last compile error's text (owned), or null
    bool quitting;        // a fatal error has asked the game to end
    bool occurred;        // any error was shown (the error_occurred variable)
    char* lastMessage;    // the last shown message (owned), or null (error_last)
};
SCodeErrorState& Code_ErrorState();

// Settings the reporter reads; set by the command line, the game's options and
// the debugger link.
struct SCodeErrorSettings {
    bool displayErrors = true;     // -noerrors clears it
    bool headless = false;         // -headless
    bool allErrorsFatal = false;   // the game option that makes every error fatal
    bool watchEvaluating = false;  // the debugger is evaluating watch code
};
SCodeErrorSettings& Code_ErrorSettings();

// Resets the error state for a new game run in the same process (pending,
// quitting, occurred, the texts); the settings are kept.
void Code_Error_Reset();

// Sets the error-occurred flag and the last message (error_occurred / error_last
// write them). A null message clears it.
void Code_SetErrorOccurred(bool occurred);
void Code_SetLastMessage(const char* message);

// ---------------------------------------------------------------------------
// What the reporter needs of the running code.
struct SErrorFrame {
    bool hasCode;            // false ends the walk
    bool hasDebug;           // debug information: marker name, line and line text
    const char* codeName;    // the code's own name
    const char* markerName;  // the debug marker name at the position, or null
    int line;                // source line of the position
    const char* lineText;    // that line's text, or null
};

struct SErrorContext {
    SErrorFrame current;        // where the failing code stands
    int callDepth;              // script calls that led to the current code
    const SErrorFrame* frames;  // callDepth entries, innermost caller first
    CVariableList* locals;      // the running code's local variables, or null
    CInstance* self;            // the self instance, or null
};

// The running code's context as the virtual machine describes it
// (VM_ErrorContext.cpp); false when no code runs, and the report then has no
// code position. Stopping a context ends its run at once (program counter to
// the end of its code, the run marked stopped) while watch code is evaluated.
bool VM_DescribeErrorContext(SErrorContext* out);
void VM_StopContext(SVMContext* context);

// The debugger link: whether a debugger is connected, and handing it an error
// text to show while the game waits paused. Installed by the debugger link;
// the null link is never connected.
class IErrorDebugger {
public:
    virtual ~IErrorDebugger() = default;
    virtual bool IsConnected() { return false; }
    virtual void ShowErrorAndWait(const char* text) {}
};
extern TService<IErrorDebugger> g_ErrorDebugger;

// What the reporter needs of the world and run loop; installed by it. The
// null world knows no event (the event reads "<Unknown Event>", object and
// timeline names "<undefined>"), clears no input, sends the room change and
// the quit request nowhere, has no game change pending and ends the process
// through std::exit.
struct SErrorEventInfo {
    int actionIndex;   // the action number in reports is this + 1
    int eventType;     // 100000 for a timeline moment, -1 while a shader compiles
    int eventSubtype;  // the moment's time for a timeline
    int objectIndex;   // the timeline index for a timeline
};
class IErrorWorld {
public:
    virtual ~IErrorWorld() = default;
    virtual bool CurrentEvent(SErrorEventInfo* out) { return false; }  // false: no event runs
    virtual std::string EventFullName(int type, int subtype) { return "<Unknown Event>"; }
    virtual const char* ObjectName(int objectIndex) { return "<undefined>"; }
    virtual const char* TimelineName(int timelineIndex) { return "<undefined>"; }
    virtual void ClearInput() {}                        // IO_Clear
    virtual void SetRoomChange(int code) {}             // the pending room change
    virtual void PostQuit() {}                          // quit message to the main window
    virtual bool GameChangePending() { return false; }  // another game file is to run next
    // Ends the process. When it returns (a test's world), the error returns to
    // its caller as when errors are ignored.
    virtual void ExitProcess(int code);
};
extern TService<IErrorWorld> g_ErrorWorld;

// The shader being compiled or selected (null: none), for a shader error's headline whatever event runs.
void Code_SetShaderErrorContext(const char* shaderName, bool fragment);

// ---------------------------------------------------------------------------
// Records a compile error of a piece of source at a byte position: only the
// first error of a compilation is kept. Programs read
// "Error in code at line %d:\n   %s\n\nat position %d: %s", expressions and
// constants "Error in expression: %s\n position %d: %s".
void Code_CompileError(const char* source, bool isExpression, int position, const char* message);

// Clears the pending error (a compilation or a run starts).
void Code_ClearErrorPending();

// The central reporter of runtime errors: builds the report around the
// message (headline, position, call stack) and hands it to Code_ShowError;
// then, when errors are displayed, dumps the variables in reach.
void Code_ReportRuntimeError(const char* message, bool fatal);

// Builds the report text of Code_ReportRuntimeError without showing it, for
// the running code's context (null: no code position); the caller frees it
// with MEM_FREE.
char* Code_BuildRuntimeErrorReport(const char* message, bool fatal, const SErrorContext* context);

// Logs and shows a finished text: "ERROR!!! :: %s\n" on OutputConsole first
// (so that a run ended while the dialog is open keeps it), then the dialog
// (unless head-less, without a display or with errors not displayed), and for
// a fatal error (or Abort) the end of the game.
void Code_ShowError(const char* text, bool fatal);

// The error dialog; true when the player chose Abort. The box ends with a
// line naming the log file the report stays in (Code_KeepErrorReport).
bool Code_ShowErrorDialog(const char* text, bool showIgnore);

// Where the report of an error box stays once the box has closed (the
// process may end with it): the game's output log when the command line
// names a file for it (every report is written there already), else the
// runner's error log, "wyrmforge/errors.log" in $XDG_STATE_HOME (or
// ~/.local/state), to which the report is appended here with the time and
// the game. The file's full path, or "" when no file could be written.
std::string Code_KeepErrorReport(const char* text);

// The text of the dialog as its edit control shows it: "\r\n", 43 '_', "\r\n",
// every line break as "\r\n", a tab as 7 blanks (caller frees it with MEM_FREE).
char* Code_FormatErrorDialogText(const char* text);

// The reporter of the values' faults (value/SValue_Reporter.h), and its
// installation at start-up.
IValueReporter* Code_ValueReporter();
void Code_Error_Install();

// The fatal error of the virtual machine and of builtins. Outside watch
// evaluation the message (at most 1023 characters) is reported as fatal; then
// a pending game change ends the game and returns, otherwise the process ends
// with exit code -1.
void VM_ExecutionError(SVMContext* context, const char* format, ...) __attribute__((format(printf, 2, 3)));
void VM_Error(const char* format, ...) __attribute__((format(printf, 1, 2)));

constexpr int kVMExecutionErrorExitCode = -1;
constexpr int kVMErrorExitCode = -1;
