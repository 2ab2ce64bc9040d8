/*
 * Shows message, question, text, login and file dialogs, either directly, with the caller waiting
 * for the answer, or queued, with the answer arriving later as a dialog event. Queue appends a
 * request to s_state.pending, and ShowNext opens the one at the front. The answer lands in a
 * shared SAnswer, possibly from another thread; Poll then marks the request finished, and Process
 * builds the event's map, takes the request off the list and opens the next. Dialog threads touch
 * the answer alone, never the list or the request. Where no dialog program or display exists, the
 * text is logged and a fixed answer given.
 */
#include "builtins/services/Dialog_InputQuery.h"
#include "builtins/services/Dialog_State.h"

#include <atomic>
#include <deque>
#include <memory>

#include "ds/DS_Pools.h"
#include "foundation/Console.h"
#include "foundation/Number_Parse.h"
#include "foundation/Window_Services.h"
#include "gamedata/GameData_File.h"
#include "platform/os/OS_Dialog.h"
#include "platform/os/OS_MessageBox.h"
#include "platform/os/OS_Thread.h"
#include "world/async/Async_Requests.h"

namespace {

// An answer a dialog program's thread fills; shared with the request so
// that a request freed early leaves the thread nothing dangling.
struct SAnswer {
    // Stored last by Finish and read first by Poll. Being atomic, it guarantees that a reader who
    // sees true also sees the plain fields below as they were written.
    std::atomic<bool> done{false};
    // 1 or 0 for accepted or cancelled; for a login it comes from LoginStatus.
    int32_t status = 0;
    std::string text;      // the input, or the user name
    std::string password;  // login only
};

// One queued dialog. It copies its texts, because it may wait behind others long after the
// caller's pointers have gone.
class CDialogRequest : public HTTP_REQ_CONTEXT {
public:
    CDialogRequest(EDialogKind kind, const char* caption, const char* text, const char* third);
    ~CDialogRequest() override;

    EDialogKind m_Kind;
    // m_Third holds the initial input of a query or the password of a login, and stays empty for
    // the other kinds.
    std::string m_Caption, m_Text, m_Third;
    std::shared_ptr<SAnswer> m_Answer = std::make_shared<SAnswer>();
};

// The front of pending is the dialog now showing or already answered; those behind it have not
// been opened. The list holds bare pointers, which is why the request's destructor has to take
// itself out.
SDialogBuiltins s_state;

void Log(const char* caption, const char* text) {
    // Null is replaced because passing it to %s is undefined.
    DebugConsole->Output("Dialog \"%s\": %s\n", caption != nullptr ? caption : "", text != nullptr ? text : "");
}

// Texts for a window: the carriage returns of "#" line breaks as line feeds.
std::string ForDisplay(const char* text) {
    // Null becomes an empty text. "a\rb" comes out as "a\nb", and a "\r\n" pair would come out as
    // two line feeds.
    std::string out = text != nullptr ? text : "";
    for (char& c : out)
        if (c == '\r') c = '\n';
    return out;
}

// The flag must stay the last store: set any earlier, it would let the main side read a text that
// the dialog thread is still writing.
void Finish(const std::shared_ptr<SAnswer>& answer, int32_t status, std::string text, std::string password = "") {
    answer->status = status;
    answer->text = std::move(text);
    answer->password = std::move(password);
    answer->done = true;
}

// The length of the name plus one, or 0 for an empty name: "anna" gives 5.
int32_t LoginStatus(const std::string& user) { return user.empty() ? 0 : static_cast<int32_t>(user.size()) + 1; }

void ShowNext();

// The answer is in: the event's map, then the next dialog.
int32_t Process(HTTP_REQ_CONTEXT* record, void*, int32_t* mapId) {
    auto* r = static_cast<CDialogRequest*>(record);
    const SAnswer& a = *r->m_Answer;
    switch (r->m_Kind) {
        case DIALOG_QUERY:
        // The answer goes in twice, as text under "result" and parsed as a number under "value",
        // so an input of "12" can be read either way. Entries that carry text pass 0.0 as their
        // number.
        case DIALOG_QUESTION:
            *mapId = DS_CreateMapFromPairs(4, "id", static_cast<double>(r->m_Id), nullptr, "result", 0.0,
                                           a.text.c_str(), "value", Number_ParseReal(a.text.c_str()), nullptr, "status",
                                           static_cast<double>(a.status), nullptr);
            break;
        case DIALOG_MESSAGE:
            *mapId = DS_CreateMapFromPairs(2, "id", static_cast<double>(r->m_Id), nullptr, "status",
                                           static_cast<double>(a.status), nullptr);
            break;
        case DIALOG_LOGIN:
            *mapId = DS_CreateMapFromPairs(4, "id", static_cast<double>(r->m_Id), nullptr, "username", 0.0,
                                           a.text.c_str(), "password", 0.0, a.password.c_str(), "status",
                                           static_cast<double>(a.status), nullptr);
            break;
    }
    // The request must leave the list before ShowNext runs, or the same dialog would open again.
    // Its destructor then no longer finds it and does not start another one.
    if (!s_state.pending.empty() && s_state.pending.front() == r) {
        s_state.pending.pop_front();
        ShowNext();
    }
    return ASYNC_EVENT_DIALOG;
}

// Every pass of the asynchronous stage: a finished answer makes the request done.
void Poll(HTTP_REQ_CONTEXT* record) {
    auto* r = static_cast<CDialogRequest*>(record);
    // Only changes the state; the answer itself is read later, in Process.
    if (r->m_Answer->done && r->m_State != ASYNC_STATE_FINISHED) r->m_State = ASYNC_STATE_FINISHED;
}

CDialogRequest::CDialogRequest(EDialogKind kind, const char* caption, const char* text, const char* third)
    : HTTP_REQ_CONTEXT(nullptr, 0, &Process, nullptr, nullptr),
      m_Kind(kind),
      m_Caption(caption != nullptr ? caption : ""),
      m_Text(text != nullptr ? text : ""),
      m_Third(third != nullptr ? third : "") {
    // Installs the poll that watches the answer; without it nothing here would ever mark the
    // request finished.
    m_pPreCallback = &Poll;
}

// Covers a request freed before its event was processed. A dialog thread still running keeps its
// own share of the answer.
CDialogRequest::~CDialogRequest() {
    for (auto it = s_state.pending.begin(); it != s_state.pending.end(); ++it) {
        if (*it != this) continue;
        // Worked out before the erase, which makes the iterator invalid. The next dialog opens
        // only if the front one went; otherwise the dialog still showing would be opened a second
        // time.
        const bool onScreen = it == s_state.pending.begin();
        s_state.pending.erase(it);
        if (onScreen) ShowNext();
        break;
    }
}

// Opens the oldest pending dialog. Message and question boxes block while
// shown; text and login dialogs run on a thread of their own.
void ShowNext() {
    // Must be called just once for each request that reaches the front, since nothing here records
    // that a dialog is already open.
    if (s_state.pending.empty()) return;
    auto* r = static_cast<CDialogRequest*>(s_state.pending.front());
    // A share of its own, so that the answer outlives the request if that is freed while the
    // dialog is up.
    std::shared_ptr<SAnswer> answer = r->m_Answer;
    const EOSDialogTool tool = OS_DialogTool();
    switch (r->m_Kind) {
        case DIALOG_QUERY:
            // With no dialog program the query counts as accepted with its initial text unchanged.
            if (tool == OS_DIALOG_NONE) {
                Log(r->m_Caption.c_str(), r->m_Text.c_str());
                Finish(answer, 1, r->m_Third);
                break;
            }
            // The texts are captured as copies and r is not captured, because the request may be
            // gone before the user answers.
            COSThread([answer, tool, caption = r->m_Caption, prompt = r->m_Text, initial = r->m_Third] {
                std::string text;
                const bool ok =
                    OS_DialogInput(tool, caption.c_str(), ForDisplay(prompt.c_str()).c_str(), initial.c_str(), &text);
                // Cancelling gives status 0 and drops whatever was typed.
                Finish(answer, ok ? 1 : 0, ok ? text : "");
            }).detach();
            break;
        case DIALOG_QUESTION: {
            const bool yes = InputQuery_ShowQuestion(r->m_Caption.c_str(), r->m_Text.c_str());
            DebugConsole->Output(yes ? "Finished dialog - IDOK\n" : "Finished dialog - IDCANCEL\n");
            // Yes is stored as "1", so the event's "value" parses to 1; no leaves the text empty.
            Finish(answer, yes ? 1 : 0, yes ? "1" : "");
            break;
        }
        case DIALOG_MESSAGE:
            InputQuery_ShowMessage(r->m_Caption.c_str(), r->m_Text.c_str());
            Finish(answer, 1, "OK");
            break;
        case DIALOG_LOGIN:
            if (tool == OS_DIALOG_NONE) {
                Log("Login", r->m_Text.c_str());  // the user name only
                Finish(answer, LoginStatus(r->m_Text), r->m_Text, r->m_Third);
                break;
            }
            // Only the user name is passed to the window; the stored password serves the branch
            // without a dialog program.
            COSThread([answer, tool, user = r->m_Text] {
                std::string name, password;
                if (OS_DialogLogin(tool, "Login", user.c_str(), &name, &password))
                    Finish(answer, LoginStatus(name), name, password);
                else
                    Finish(answer, 0, "", "");
            }).detach();
            break;
    }
}

int32_t Queue(EDialogKind kind, const char* caption, const char* text, const char* third) {
    g_WindowServices->LeaveFullscreen();
    auto* r = new CDialogRequest(kind, caption, text, third);
    s_state.pending.push_back(r);
    // Opens the dialog only when it is alone in the list; otherwise the front one is still pending
    // and Process will get to this one. A message or question box blocks right here, yet its event
    // still comes through a later Poll.
    if (s_state.pending.size() == 1) ShowNext();
    return r->m_Id;
}

}  // namespace

// The window's caption wins; null or empty falls back to the display name in the game data.
std::string Dialog_Caption() {
    const char* caption = g_WindowServices->Caption();
    if (caption != nullptr && *caption != '\0') return caption;
    return GameData().header.displayName;
}

bool InputQuery_GetString(const char* caption, const char* prompt, const char* initial, std::string* text) {
    g_WindowServices->LeaveFullscreen();
    const EOSDialogTool tool = OS_DialogTool();
    if (tool == OS_DIALOG_NONE) {
        Log(caption, prompt);
        *text = initial != nullptr ? initial : "";
        // Reported as accepted, so the caller gets the initial text as if the user had confirmed
        // it.
        return true;
    }
    return OS_DialogInput(tool, caption, ForDisplay(prompt).c_str(), initial, text);
}

bool InputQuery_ShowQuestion(const char* caption, const char* text) {
    g_WindowServices->LeaveFullscreen();
    if (!OS_HasDisplay()) {
        Log(caption, text);
        // Without a display every question counts as answered yes.
        return true;
    }
    return OS_ShowMessageBox(ForDisplay(text).c_str(), caption, OS_MB_YESNO | OS_MB_TOPMOST) == OS_IDYES;
}

void InputQuery_ShowMessage(const char* caption, const char* text) {
    g_WindowServices->LeaveFullscreen();
    if (!OS_HasDisplay()) {
        // Needs a name: an unnamed object would end at once instead of covering the log call.
        const COSModalScope modal;  // the box as the game sees it: its step waits here
        Log(caption, text);
        return;
    }
    OS_ShowMessageBox(ForDisplay(text).c_str(), caption, OS_MB_OK | OS_MB_TOPMOST);
}

bool InputQuery_ChooseFile(bool save, const char* filter, const char* name, const char* folder, const char* title,
                           std::string* path) {
    g_WindowServices->LeaveFullscreen();
    const EOSDialogTool tool = OS_DialogTool();
    if (tool == OS_DIALOG_NONE) {
        Log(title != nullptr && *title != '\0' ? title : (save ? "Save" : "Open"), name);
        // Counts as cancelled and leaves path untouched, unlike a text query, which succeeds with
        // its initial value.
        return false;
    }
    return OS_DialogFile(tool, save, filter, name, folder, title, path);
}

int32_t InputQuery_AddQuery(const char* caption, const char* prompt, const char* initial) {
    return Queue(DIALOG_QUERY, caption, prompt, initial);
}
int32_t InputQuery_AddQuestion(const char* caption, const char* text) {
    return Queue(DIALOG_QUESTION, caption, text, nullptr);
}
int32_t InputQuery_AddMessage(const char* caption, const char* text) {
    return Queue(DIALOG_MESSAGE, caption, text, nullptr);
}
int32_t InputQuery_AddLogin(const char* user, const char* password) {
    return Queue(DIALOG_LOGIN, "Login", user, password);
}
SDialogBuiltins& Dialog_State() { return s_state; }

// Includes the dialog on screen, not just those waiting behind it.
int InputQuery_PendingCount() { return static_cast<int>(s_state.pending.size()); }
