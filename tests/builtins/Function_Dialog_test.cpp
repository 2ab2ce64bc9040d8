// Dialogs for game code: head-less they log their text and answer their
// defaults (modal at once, asynchronous as a Dialog event); with a display
// the text and login dialogs run a fake "zenity" found on PATH, which records
// the argument vector it was given.
#include <chrono>
#include <thread>

#include <sys/stat.h>

#include "builtins/Math_TestSupport.h"
#include "builtins/services/Dialog_InputQuery.h"
#include "ds/DS_Map.h"
#include "ds/DS_Pools.h"
#include "foundation/FileTestHelpers.h"
#include "platform/os/OS_MessageBox.h"
#include "support/Async_Watch.h"
#include "world/async/Async_Requests.h"

namespace {

// The head-less switch for the test, put back afterwards.
class HeadlessGuard {
public:
    // Reads the old switch before the body changes it; the destructor depends on that order.
    explicit HeadlessGuard(bool on) : m_saved(OS_IsHeadless()) { OS_SetHeadless(on); }
    ~HeadlessGuard() { OS_SetHeadless(m_saved); }

private:
    bool m_saved;
};

// Keeps the maps of Dialog events, as the world delivers them, as
// "key=value" lines.
struct DialogEvents {
    std::vector<std::string> events;
    // Keys are taken in a fixed order and missing ones are skipped, so a line shows exactly which
    // of them an event carried. Numbers are cut to whole ones, so 3.0 reads "3", and text is
    // copied, so a line holds nothing that belongs to the map.
    void Seen(const wftest::SAsyncDelivery& d) {
        if (d.subtype != ASYNC_EVENT_DIALOG) return;
        std::string line;
        for (const char* key : {"id", "status", "result", "value", "username", "password"}) {
            SValue k{};
            k.kind = VALUE_STRING;
            // Borrowed for the lookup only; the literal must not be written to or freed through
            // this value.
            k.str = const_cast<char*>(key);
            CDS_MapEntry* e = DS_GetMap(d.asyncLoad)->Find(&k);
            if (e == nullptr) continue;
            line += std::string(line.empty() ? "" : " ") + key + "=";
            line += e->value.Kind() == VALUE_STRING ? std::string(e->value.str)
                                                    : std::to_string(static_cast<int>(e->value.real));
        }
        events.push_back(line);
    }
    // Captures this, so the object must stay where it was made. Being declared after events, the
    // watch is set up later and destroyed earlier than the list it fills.
    wftest::AsyncWatch watch{[this](const wftest::SAsyncDelivery& d) { Seen(d); }};
};

class DialogBuiltins : public MathBuiltins {
protected:
    DialogBuiltins() { InitInteractionFunctions(); }
    // The body runs before the members are destroyed, so requests are freed while console and
    // delivered still exist.
    ~DialogBuiltins() override { Async_FreeRequests(); }

    // Runs the asynchronous stage until n events have come (or a few seconds).
    void WaitForEvents(size_t n) {
        // At most 500 passes of 10 ms, about five seconds, so a lost event ends in a failed size
        // check and not in a hang. Callers must check the size before they index events.
        for (int i = 0; i < 500 && delivered.events.size() < n; ++i) {
            Run_AsyncEvents();
            if (delivered.events.size() < n) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    wftest::ConsoleRecorder console;
    DialogEvents delivered;
};

TEST_F(DialogBuiltins, HeadlessDialogsLogAndAnswerTheirDefaults) {
    HeadlessGuard headless(true);
    EXPECT_EQ(Real("show_message", {"a#b"}), 1);
    // The "#" reaches the log as a carriage return.
    EXPECT_NE(console.text.find("a\rb"), std::string::npos) << console.text;
    // The line breaks are made in a copy: the caller's text keeps its "#".
    int id = -1;
    // The routine is called directly here because the test has to look at its own argument after
    // the call.
    ASSERT_TRUE(Code_Function_Find("show_message", &id));
    Value text("c#d"), answer;
    Code_Function_Get(id)->routine(&answer.v, nullptr, nullptr, 1, &text.v);
    EXPECT_EQ(text.Text(), "c#d");
    // A number is shown as text with two decimals, and the same form comes back from get_string
    // below.
    EXPECT_EQ(Real("show_message", {2.5}), 1);
    EXPECT_NE(console.text.find(": 2.50\n"), std::string::npos);
    EXPECT_EQ(Real("show_question", {"Sure?"}), 1);
    EXPECT_EQ(Text("get_string", {"Name?", "Bob"}), "Bob");
    EXPECT_EQ(Text("get_string", {"Size?", 2.0}), "2.00");
    // The default is rounded, not cut: 7.6 gives 8.
    EXPECT_EQ(Real("get_integer", {"Count?", 7.6}), 8);
    // Unlike the text dialogs, this one does not give back its default name; with no display it
    // answers as if nothing was chosen.
    EXPECT_EQ(Text("get_open_filename", {"Text|*.txt", "a.txt"}), "");
    // With the second argument missing no dialog is queued, which is why only four events are
    // expected below.
    EXPECT_EQ(Real("get_login_async", {"user"}), 0);

    // Asynchronous dialogs: one at a time, each answered by an event.
    const int first = static_cast<int>(Real("show_message_async", {"hello"}));
    const int second = static_cast<int>(Real("show_question_async", {"Sure?"}));
    const int third = static_cast<int>(Real("get_integer_async", {"Count?", 3.0}));
    const int fourth = static_cast<int>(Real("get_login_async", {"ab", "cd"}));
    // All four are asked for before any event is run, so the checks below also prove that answers
    // keep the order of the requests.
    WaitForEvents(4);
    ASSERT_EQ(delivered.events.size(), 4u);
    EXPECT_EQ(delivered.events[0], "id=" + std::to_string(first) + " status=1");
    EXPECT_EQ(delivered.events[1], "id=" + std::to_string(second) + " status=1 result=1 value=1");
    EXPECT_EQ(delivered.events[2], "id=" + std::to_string(third) + " status=1 result=3 value=3");
    // Both defaults come back unchanged with status 3; the zenity test gets 4 when the password
    // differs from its default.
    EXPECT_EQ(delivered.events[3], "id=" + std::to_string(fourth) + " status=3 username=ab password=cd");
    // The earlier "c#d" cannot trip this search, since the break made from "#" keeps the two
    // letters apart.
    EXPECT_EQ(console.text.find("cd"), std::string::npos) << "a password was logged";
    EXPECT_EQ(InputQuery_PendingCount(), 0);
    EXPECT_EQ(NewErrors(), "");
}

TEST_F(DialogBuiltins, TextDialogsRunZenityWithAnArgumentVector) {
    wftest::TempDir tmp;
    const std::string log = tmp / "argv.txt";
    // The script writes each argument on a line of its own and closes a run with "----", so an
    // argument split at a space would show up as an extra line. Its answer depends on the first
    // argument alone.
    const std::string fake = tmp.WriteFile("bin/zenity",
                                           "#!/bin/sh\n"
                                           "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" +
                                               log +
                                               "'; done\n"
                                               "echo ---- >> '" +
                                               log +
                                               "'\n"
                                               "case \"$1\" in\n"
                                               "  --entry) echo 'typed; $(rm -rf x) *' ;;\n"
                                               "  --password) echo 'ann|s3cret' ;;\n"
                                               "  --file-selection) echo '" +
                                               tmp.path() +
                                               "/chosen file.txt' ;;\n"
                                               "esac\n");
    // Without the execute bit the script could not be started as a program.
    chmod(fake.c_str(), 0755);
    // The fake's directory comes first so that it wins over an installed zenity; the rest of PATH
    // is kept.
    const std::string path = tmp.path() + "/bin:" + std::getenv("PATH");
    wftest::ScopedEnv pathEnv("PATH", path.c_str());
    wftest::ScopedEnv display("DISPLAY", ":77");
    wftest::ScopedEnv driver("SDL_VIDEODRIVER", nullptr);
    HeadlessGuard headless(false);

    // The answer is full of shell characters and must come back unchanged, which fails if a shell
    // ever expands it.
    EXPECT_EQ(Text("get_string", {"Your \"name\"?", "x y"}), "typed; $(rm -rf x) *");
    // The filter text is pairs of a name and its patterns, split at "|"; in the log the ";"
    // between patterns has become a space.
    EXPECT_EQ(Text("get_open_filename", {"Text files|*.txt;*.log|All|*.*", "start.txt"}),
              tmp.path() + "/chosen file.txt");
    const int id = static_cast<int>(Real("get_login_async", {"ann", "hunter2"}));
    // The login runs asynchronously, so the log is read only after its event has come.
    WaitForEvents(1);
    ASSERT_EQ(delivered.events.size(), 1u);
    // The one line "ann|s3cret" is split at the bar into user name and password.
    EXPECT_EQ(delivered.events[0], "id=" + std::to_string(id) + " status=4 username=ann password=s3cret");

    // The last run shows neither "ann" nor "hunter2": the login's defaults are kept off the
    // command line, where other processes could read them.
    EXPECT_EQ(wftest::ReadFileText(log),
              "--entry\n--title=Made with Wyrmforge\n--text=Your \"name\"?\n--entry-text=x y\n----\n"
              "--file-selection\n--filename=start.txt\n--file-filter=Text files | *.txt *.log\n--file-filter=All | "
              "*.*\n----\n"
              "--password\n--username\n--title=Login\n----\n");
    EXPECT_EQ(console.text.find("hunter2"), std::string::npos);
    EXPECT_EQ(NewErrors(), "");
}

}  // namespace
