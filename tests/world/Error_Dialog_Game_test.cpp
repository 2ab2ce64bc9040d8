// The error dialog on a real X server (Xvfb), where SDL shows its box in a
// process of its own and the runner waits for it:
// - the error's line reaches the output before the dialog waits;
// - SIGTERM and SIGINT at the open dialog end the game as a closed window
//   does (the box goes, the game end event runs, exit code 0); at a fatal
//   error's box they end it as Abort would (exit code -1);
// - a runner killed outright, or whose display goes away, at the open
//   dialog leaves no process behind (the box's process never runs the
//   runner's exit handlers, which wait on threads it does not have);
// - Copy, then a paste that another program asks for and abandons while
//   the box is open, does not end the game once it goes on;
// - after Clear the smaller box leaves no piece of the old one on the game
//   window: what it uncovered is drawn again;
// - a report with a line far wider than the screen keeps the box on the
//   screen, and what Copy put on the clipboard outlives the runner where a
//   clipboard manager runs.
// The buttons are pressed as a player would, by clicks on the box's window
// (found by its title, its buttons by their colour).
// Each case skips, saying so, where Xvfb cannot start.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <mutex>
#include <sstream>
#include <thread>

#include "world/Runner_Process.h"

extern char** environ;

namespace {

using namespace wftest;

// An X server of the test's own on a free display (-displayfd), ended with
// the object.
class XServer {
public:
    explicit XServer(const char* screen = "1280x1024x24") {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);  // dup2 clears close-on-exec
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const char* argv[] = {"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", screen, nullptr};
        if (posix_spawnp(&m_pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        // The server writes its display number once it accepts clients.
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (m_pid > 0 && poll(&p, 1, 20000) == 1) {
            char c;
            if (read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        close(fds[0]);
        if (!number.empty()) m_display = ":" + number;
    }
    ~XServer() { Stop(); }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    const std::string& Display() const { return m_display; }
    void Stop() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

// A file of /proc, or "" once its process is gone (a read then fails, which
// a stream would throw for).
std::string ReadProc(const std::string& path) {
    std::string text;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
    close(fd);
    return text;
}

// The process's state letter ('R', 'S', 'Z' ...), or 0 when it is gone.
char State(pid_t pid) {
    const std::string stat = ReadProc("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

bool Alive(pid_t pid) {
    const char s = State(pid);
    return s != 0 && s != 'Z' && s != 'X';
}

// Waits (at most the seconds) until no process of the list lives; reaps
// those that were handed to this process.
bool AllGone(const std::vector<pid_t>& pids, int seconds) {
    for (int i = 0; i < seconds * 50; ++i) {
        bool any = false;
        for (pid_t pid : pids) {
            waitpid(pid, nullptr, WNOHANG);
            any = any || Alive(pid);
        }
        if (!any) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// The runner's child processes (the box's), once there is one.
std::vector<pid_t> WaitForChildren(pid_t parent, int seconds) {
    for (int i = 0; i < seconds * 50; ++i) {
        std::vector<pid_t> children;
        std::error_code error;
        fs::directory_iterator task("/proc/" + std::to_string(parent) + "/task", error);
        for (; !error && task != fs::directory_iterator(); task.increment(error)) {
            std::istringstream in(ReadProc(task->path().string() + "/children"));
            for (pid_t pid; in >> pid;) children.push_back(pid);
        }
        if (!children.empty()) return children;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return {};
}

// A client of the test's X server: finds the error box and the game window,
// clicks the box's buttons, reads the screen, and asks for the clipboard.
// The windows it asks about belong to other processes and may go at any
// moment (a box closing between the listing of the windows and the question
// about one): the error the server then sends is counted, not fatal, as
// Xlib's own handler would make it, ending the test's process while the
// runner it started still holds the test's output open.
class XClient {
public:
    explicit XClient(const std::string& display)
        : m_display(XOpenDisplay(display.c_str())), m_previousHandler(XSetErrorHandler(CountError)) {}
    ~XClient() {
        if (m_display != nullptr) XCloseDisplay(m_display);
        XSetErrorHandler(m_previousHandler);
    }
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;
    bool Open() const { return m_display != nullptr; }

    struct SRect {
        int x = 0, y = 0, w = 0, h = 0;
        bool Holds(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
    };
    struct SWindow {
        Window id = 0;
        SRect rect;
    };

    // The error box shown and drawn (its background colour painted): waits
    // for it at most the seconds; id 0 when none came.
    SWindow WaitForBox(int seconds) {
        for (int i = 0; i < seconds * 50; ++i) {
            for (const SWindow& w : TopWindows())
                if (Name(w.id) == "Code Error" && CountColour(w, kBoxBackground) > 100) return w;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return {};
    }

    // The box shown, drawn or not (a box partly off the screen cannot be
    // read back): id 0 when none came within the seconds.
    SWindow WaitForBoxWindow(int seconds) {
        for (int i = 0; i < seconds * 50; ++i) {
            for (const SWindow& w : TopWindows())
                if (Name(w.id) == "Code Error") return w;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return {};
    }

    // The shown top-level window of this size (the game's).
    SWindow WindowOfSize(int w, int h) {
        for (const SWindow& window : TopWindows())
            if (window.rect.w == w && window.rect.h == h) return window;
        return {};
    }

    // The centres (x, y) of the box's buttons, left to right, found by their
    // face colour along the lowest row that crosses every one of them; waits
    // (at most 10 seconds) until the box has drawn them.
    std::vector<std::pair<int, int>> Buttons(const SWindow& box, size_t count) {
        for (int i = 0; i < 500; ++i) {
            std::vector<std::pair<int, int>> centres = ButtonsNow(box, count);
            if (!centres.empty()) return centres;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return {};
    }

    std::vector<std::pair<int, int>> ButtonsNow(const SWindow& box, size_t count) {
        std::vector<std::pair<int, int>> centres;
        XImage* image = Grab(box.id, box.rect.w, box.rect.h);
        if (image == nullptr) return centres;
        for (int y = box.rect.h - 1; y >= 0 && centres.size() != count; --y) {
            centres.clear();
            int start = -1;
            for (int x = 0; x <= box.rect.w; ++x) {
                const bool face = x < box.rect.w && Rgb(image, x, y) == kButtonFace;
                if (face && start < 0) start = x;
                if (!face && start >= 0) {
                    if (x - start >= 12) centres.push_back({(start + x) / 2, y - 4});
                    start = -1;
                }
            }
        }
        XDestroyImage(image);
        if (centres.size() != count) centres.clear();
        return centres;
    }

    // A press and a release of the left button at (x, y) of the window.
    void Click(Window window, int x, int y) {
        for (const int type : {ButtonPress, ButtonRelease}) {
            XEvent e{};
            e.xbutton.type = type;
            e.xbutton.display = m_display;
            e.xbutton.window = window;
            e.xbutton.root = DefaultRootWindow(m_display);
            e.xbutton.x = x;
            e.xbutton.y = y;
            e.xbutton.button = Button1;
            e.xbutton.same_screen = True;
            XSendEvent(m_display, window, True, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &e);
        }
        XSync(m_display, False);
    }

    bool ClipboardOwned() { return XGetSelectionOwner(m_display, XInternAtom(m_display, "CLIPBOARD", False)) != None; }

    // A paste as a program that gives up makes it: it asks the clipboard's
    // owner for the text into a property of a window of its own, then
    // destroys that window before any answer can come.
    void PasteAndGiveUp() {
        const Window window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
        XConvertSelection(m_display, XInternAtom(m_display, "CLIPBOARD", False),
                          XInternAtom(m_display, "UTF8_STRING", False), XInternAtom(m_display, "PASTED", False), window,
                          CurrentTime);
        XSync(m_display, False);
        XDestroyWindow(m_display, window);
        XSync(m_display, False);
    }

    // The pixels of the screen inside `inside` and outside `outside` that
    // are not of the colour (0xRRGGBB).
    int CountOtherThan(uint32_t colour, const SRect& inside, const SRect& outside) {
        const Window root = DefaultRootWindow(m_display);
        XImage* image =
            XGetImage(m_display, root, inside.x, inside.y, unsigned(inside.w), unsigned(inside.h), AllPlanes, ZPixmap);
        if (image == nullptr) return -1;
        int other = 0;
        for (int y = 0; y < inside.h; ++y)
            for (int x = 0; x < inside.w; ++x)
                if (!outside.Holds(inside.x + x, inside.y + y) && Rgb(image, x, y) != colour) ++other;
        XDestroyImage(image);
        return other;
    }

    // The errors the server sent this process's clients so far.
    static int Errors() { return s_errors; }

    // Whether the window's attributes can be read (false once it is gone).
    bool Exists(Window window) {
        XWindowAttributes a{};
        return XGetWindowAttributes(m_display, window, &a) != 0;
    }

private:
    static int CountError(Display*, XErrorEvent*) {
        ++s_errors;
        return 0;
    }
    static inline int s_errors = 0;

    // The message box's colours (SDL's own scheme).
    static constexpr uint32_t kBoxBackground = 0x383635, kButtonFace = 0x696663;

    static uint32_t Rgb(XImage* image, int x, int y) { return uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF; }

    XImage* Grab(Window window, int w, int h) {
        return XGetImage(m_display, window, 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    }

    int CountColour(const SWindow& w, uint32_t colour) {
        XImage* image = Grab(w.id, w.rect.w, w.rect.h);
        if (image == nullptr) return 0;
        int n = 0;
        for (int y = 0; y < w.rect.h; ++y)
            for (int x = 0; x < w.rect.w; ++x) n += Rgb(image, x, y) == colour ? 1 : 0;
        XDestroyImage(image);
        return n;
    }

    // The window's title (the box's is UTF-8, which XFetchName does not read).
    std::string Name(Window window) {
        XTextProperty name{};
        std::string text;
        if (XGetWMName(m_display, window, &name) != 0 && name.value != nullptr)
            text.assign(reinterpret_cast<const char*>(name.value), name.nitems);
        if (name.value != nullptr) XFree(name.value);
        return text;
    }

    // The viewable children of the root (no window manager runs here: they
    // are the programs' own windows), with their places on the screen.
    std::vector<SWindow> TopWindows() {
        std::vector<SWindow> found;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count) == 0) return found;
        for (unsigned i = 0; i < count; ++i) {
            XWindowAttributes a{};
            if (XGetWindowAttributes(m_display, children[i], &a) == 0 || a.map_state != IsViewable) continue;
            found.push_back({children[i], {a.x, a.y, a.width, a.height}});
        }
        if (children != nullptr) XFree(children);
        return found;
    }

    Display* m_display;
    XErrorHandler m_previousHandler;
};

// A clipboard manager as desktops run one: it owns the CLIPBOARD_MANAGER
// selection, and when a program asks it to save the clipboard
// (SAVE_TARGETS) it takes the clipboard's text as UTF-8 and answers that it
// is done. Runs on a thread of its own, with a connection of its own.
class ClipboardManager {
public:
    explicit ClipboardManager(const std::string& display) : m_display(XOpenDisplay(display.c_str())) {
        if (m_display == nullptr) return;
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
        m_manager = XInternAtom(m_display, "CLIPBOARD_MANAGER", False);
        m_clipboard = XInternAtom(m_display, "CLIPBOARD", False);
        m_save = XInternAtom(m_display, "SAVE_TARGETS", False);
        m_utf8 = XInternAtom(m_display, "UTF8_STRING", False);
        m_property = XInternAtom(m_display, "WF_SAVED", False);
        XSetSelectionOwner(m_display, m_manager, m_window, CurrentTime);
        XSync(m_display, False);
        m_thread = std::thread([this] { Run(); });
    }
    ~ClipboardManager() {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
        if (m_display != nullptr) XCloseDisplay(m_display);
    }
    ClipboardManager(const ClipboardManager&) = delete;
    ClipboardManager& operator=(const ClipboardManager&) = delete;

    bool Running() const { return m_display != nullptr; }
    // The text saved so far ("" before a save).
    std::string Saved() {
        const std::lock_guard<std::mutex> hold(m_lock);
        return m_saved;
    }

private:
    void Run() {
        XSelectionRequestEvent asked{};
        bool asking = false;
        while (!m_stop) {
            while (XPending(m_display) > 0) {
                XEvent e;
                XNextEvent(m_display, &e);
                if (e.type == SelectionRequest && e.xselectionrequest.selection == m_manager &&
                    e.xselectionrequest.target == m_save) {
                    asked = e.xselectionrequest;
                    asking = true;
                    XConvertSelection(m_display, m_clipboard, m_utf8, m_property, m_window, CurrentTime);
                } else if (e.type == SelectionNotify && e.xselection.selection == m_clipboard && asking) {
                    Take(e.xselection.property);
                    XEvent done{};
                    done.xselection.type = SelectionNotify;
                    done.xselection.display = m_display;
                    done.xselection.requestor = asked.requestor;
                    done.xselection.selection = m_manager;
                    done.xselection.target = m_save;
                    done.xselection.property = asked.property != None ? asked.property : asked.target;
                    done.xselection.time = asked.time;
                    XSendEvent(m_display, asked.requestor, False, NoEventMask, &done);
                    XFlush(m_display);
                    asking = false;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    void Take(Atom property) {
        if (property == None) return;
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(m_display, m_window, property, 0, LONG_MAX / 4, True, AnyPropertyType, &type, &format,
                               &items, &after, &data) == Success &&
            data != nullptr) {
            const std::lock_guard<std::mutex> hold(m_lock);
            m_saved.assign(reinterpret_cast<const char*>(data), items);
        }
        if (data != nullptr) XFree(data);
    }

    Display* m_display;
    Window m_window = 0;
    Atom m_manager = None, m_clipboard = None, m_save = None, m_utf8 = None, m_property = None;
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::string m_saved;
    std::thread m_thread;
};

class ErrorDialogGame : public ::testing::Test {
protected:
    explicit ErrorDialogGame(const char* screen = "1280x1024x24") : x(screen) {}
    void SetUp() override {
        ASSERT_EQ(Pack(GameProject("error_dialog"), game, false), "");
        if (x.Display().empty()) GTEST_SKIP() << "Xvfb cannot start here: the dialog needs an X server";
        // Orphans of the runner (a box left behind) come to this process,
        // which can tell them from the living and reap them.
        prctl(PR_SET_CHILD_SUBREAPER, 1);
    }
    void TearDown() override {
        for (pid_t pid : seen)
            if (Alive(pid)) kill(pid, SIGKILL);
        AllGone(seen, 10);
        prctl(PR_SET_CHILD_SUBREAPER, 0);
    }

    // Starts the runner on the X server, with sound on the null output (its
    // feeder thread running, as a player's would), and waits until the
    // dialog is open: the error's line is in the output and the box's
    // process stands.
    // The X server here has no session bus beside it, as a player's desktop
    // has: the address names none, so that the bus library does not start
    // one through a process forked at a random moment (a fork taken while
    // another thread holds the sanitizer's allocator hangs the child, and
    // the runner waiting for it).
    std::unique_ptr<RunnerProcess> StartAtTheDialog(const std::string& name, const std::string& which = "") {
        output = dir.File(name + ".out");
        auto runner = std::make_unique<RunnerProcess>(
            dir.File("save-" + name), dir.File("config-" + name),
            std::vector<std::string>{"-game", which.empty() ? game : which, "-output", output}, RLIM_INFINITY,
            "SDL_VIDEODRIVER=x11 DISPLAY=" + x.Display() +
                " ALSOFT_DRIVERS=null DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent ");
        EXPECT_TRUE(WaitForText(output, "ERROR!!! :: ", 60)) << "no error line before the answer:\n"
                                                             << ReadText(output);
        boxes = WaitForChildren(runner->Pid(), 30);
        EXPECT_FALSE(boxes.empty()) << "no box process";
        seen.insert(seen.end(), boxes.begin(), boxes.end());
        return runner;
    }

    // The box the runner shows after the one of `boxes` closed: that one's
    // process is gone (and its window with it), a new one stands, and its
    // window is drawn.
    XClient::SWindow NextBox(RunnerProcess& runner, XClient& client) {
        if (!AllGone(boxes, 30)) return {};
        boxes = WaitForChildren(runner.Pid(), 30);
        seen.insert(seen.end(), boxes.begin(), boxes.end());
        return boxes.empty() ? XClient::SWindow{} : client.WaitForBox(30);
    }

    TempDir dir;
    std::string game = dir.File("error_dialog.win");
    XServer x;
    std::string output;
    std::vector<pid_t> boxes;  // the box processes of the last runner started
    std::vector<pid_t> seen;   // of every runner the case started
};

TEST_F(ErrorDialogGame, AStopAtTheOpenDialogEndsTheGameAsAClosedWindowDoes) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGINT");
        const auto runner = StartAtTheDialog(signal == SIGTERM ? "term" : "int");
        ASSERT_FALSE(boxes.empty());
        runner->Signal(signal);
        EXPECT_EQ(runner->Wait(60), 0);
        EXPECT_TRUE(AllGone(boxes, 10)) << "the box stays";
        const std::string log = ReadText(output);
        const size_t error = log.find("ERROR!!! :: ");
        const size_t wentOn = log.find("went on after the error");
        const size_t end = log.find("game end");
        EXPECT_LT(log.find("started"), error) << log;
        EXPECT_NE(log.find("Illegal argument type", error), std::string::npos) << log;
        EXPECT_LT(error, wentOn) << log;  // the dialog closes as Ignore would
        EXPECT_NE(end, std::string::npos) << log;
        EXPECT_LT(wentOn, end) << log;
        EXPECT_EQ(log.find("ERROR!!! :: ", error + 1), std::string::npos) << "one step only:\n" << log;
    }
}

// A fatal error's box (Abort, Copy and Clear only) closed by a stop ends the
// game as Abort would: with the fatal error's exit code, -1.
TEST_F(ErrorDialogGame, AStopAtAFatalErrorsBoxEndsTheGameAsTheErrorDoes) {
    const std::string fatal = dir.File("fatal_room.win");
    ASSERT_EQ(Pack(GameProject("fatal_room"), fatal, false), "");
    const auto runner = StartAtTheDialog("fatal", fatal);
    ASSERT_FALSE(boxes.empty());
    runner->Signal(SIGTERM);
    EXPECT_EQ(runner->Wait(60), 255) << ReadText(output);  // -1 as the parent sees it
    EXPECT_TRUE(AllGone(boxes, 10)) << "the box stays";
    EXPECT_NE(ReadText(output).find("FATAL ERROR"), std::string::npos) << ReadText(output);
}

TEST_F(ErrorDialogGame, KilledAtTheOpenDialogLeavesNoProcess) {
    const auto runner = StartAtTheDialog("kill");
    ASSERT_FALSE(boxes.empty());
    runner->Signal(SIGKILL);
    EXPECT_EQ(runner->Wait(30), -1 - SIGKILL);
    EXPECT_TRUE(AllGone(boxes, 10)) << "the box outlives the runner";
    x.Stop();  // and nothing is left once the display goes either
    EXPECT_TRUE(AllGone(boxes, 10)) << "the box hangs at its exit";
}

TEST_F(ErrorDialogGame, TheDisplayGoneAtTheOpenDialogLeavesNoProcess) {
    const auto runner = StartAtTheDialog("display");
    ASSERT_FALSE(boxes.empty());
    x.Stop();
    EXPECT_TRUE(AllGone(boxes, 10)) << "the box hangs at its exit";
    EXPECT_NE(runner->Wait(30), -1000) << "the runner hangs";
}

// A window another client destroys between the listing and a question about
// it answers the question with an error, which the client counts and goes on.
TEST_F(ErrorDialogGame, AWindowGoneBeforeTheClientAsksIsNoError) {
    XClient client(x.Display());
    ASSERT_TRUE(client.Open());
    Display* other = XOpenDisplay(x.Display().c_str());
    ASSERT_NE(other, nullptr);
    const Window gone = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 8, 8, 0, 0, 0);
    XSync(other, False);
    ASSERT_TRUE(client.Exists(gone));
    XDestroyWindow(other, gone);
    XSync(other, False);
    const int before = XClient::Errors();
    EXPECT_FALSE(client.Exists(gone));
    EXPECT_EQ(XClient::Errors(), before + 1);
    XCloseDisplay(other);
}

// Without a clipboard manager the runner itself answers pastes of what Copy
// put on the clipboard, and the program that asked may be gone by then.
TEST_F(ErrorDialogGame, APasteAbandonedWhileTheBoxIsOpenDoesNotEndTheGame) {
    XClient client(x.Display());
    ASSERT_TRUE(client.Open());
    const auto runner = StartAtTheDialog("paste");
    ASSERT_FALSE(boxes.empty());
    const XClient::SWindow first = client.WaitForBox(30);
    ASSERT_NE(first.id, 0u) << "no box shown";
    const auto buttons = client.Buttons(first, 4);  // Abort, Ignore, Copy, Clear
    ASSERT_EQ(buttons.size(), 4u) << "the box's buttons are not found";
    client.Click(first.id, buttons[2].first, buttons[2].second);
    const XClient::SWindow again = NextBox(*runner, client);
    ASSERT_NE(again.id, 0u) << "Copy does not show the box again";
    EXPECT_TRUE(client.ClipboardOwned()) << "Copy puts nothing on the clipboard";
    client.PasteAndGiveUp();
    const auto buttonsAgain = client.Buttons(again, 4);
    ASSERT_EQ(buttonsAgain.size(), 4u);
    client.Click(again.id, buttonsAgain[1].first, buttonsAgain[1].second);
    // The game goes on: the next step's error shows the box once more.
    const XClient::SWindow next = NextBox(*runner, client);
    EXPECT_NE(next.id, 0u) << "the game did not go on after Ignore:\n" << ReadText(output);
    EXPECT_NE(ReadText(output).find("went on after the error"), std::string::npos) << ReadText(output);
    runner->Signal(SIGTERM);
    EXPECT_EQ(runner->Wait(60), 0);
}

// The box shown after Clear holds a single blank and is smaller; the game
// window (a room of one colour, larger than that box) shows nothing of the
// old box around it.
TEST_F(ErrorDialogGame, AfterClearTheGameWindowShowsNothingOfTheOldBox) {
    const std::string cover = dir.File("error_dialog_cover.win");
    ASSERT_EQ(Pack(GameProject("error_dialog_cover"), cover, false), "");
    XClient client(x.Display());
    ASSERT_TRUE(client.Open());
    const auto runner = StartAtTheDialog("clear", cover);
    ASSERT_FALSE(boxes.empty());
    const XClient::SWindow first = client.WaitForBox(30);
    ASSERT_NE(first.id, 0u) << "no box shown";
    const XClient::SWindow game = client.WindowOfSize(480, 360);
    ASSERT_NE(game.id, 0u) << "no game window";
    constexpr uint32_t kRoom = 0x00C000;
    EXPECT_EQ(client.CountOtherThan(kRoom, game.rect, first.rect), 0) << "the room is not drawn around the box";
    const auto buttons = client.Buttons(first, 4);  // Abort, Ignore, Copy, Clear
    ASSERT_EQ(buttons.size(), 4u) << "the box's buttons are not found";
    client.Click(first.id, buttons[3].first, buttons[3].second);
    const XClient::SWindow cleared = NextBox(*runner, client);
    ASSERT_NE(cleared.id, 0u) << "Clear does not show the box again";
    ASSERT_LT(cleared.rect.w * cleared.rect.h, first.rect.w * first.rect.h) << "the box did not shrink";
    EXPECT_EQ(client.CountOtherThan(kRoom, game.rect, cleared.rect), 0) << "pixels of the old box stay";
    runner->Signal(SIGTERM);
    EXPECT_EQ(runner->Wait(60), 0);
}

// The box of a report with a line far wider than the screen (a 1,024 by 768
// one) stays on it: the line is wrapped. Copy, then Abort at the fatal
// error's box: the process ends, and a clipboard manager holds the report,
// which names the log file it stays in.
class ErrorDialogGameOnASmallScreen : public ErrorDialogGame {
protected:
    ErrorDialogGameOnASmallScreen() : ErrorDialogGame("1024x768x24") {}
};

TEST_F(ErrorDialogGameOnASmallScreen, ALongLineKeepsTheBoxOnTheScreenAndCopyOutlivesTheRunner) {
    const std::string longLine = dir.File("error_dialog_long.win");
    ASSERT_EQ(Pack(GameProject("error_dialog_long"), longLine, false), "");
    ClipboardManager manager(x.Display());
    ASSERT_TRUE(manager.Running());
    XClient client(x.Display());
    ASSERT_TRUE(client.Open());
    const auto runner = StartAtTheDialog("long", longLine);
    ASSERT_FALSE(boxes.empty());
    const XClient::SWindow shown = client.WaitForBoxWindow(30);
    ASSERT_NE(shown.id, 0u) << "no box shown";
    EXPECT_GE(shown.rect.x, 0);
    EXPECT_GE(shown.rect.y, 0);
    EXPECT_LE(shown.rect.x + shown.rect.w, 1024) << "the box is " << shown.rect.w << " pixels wide";
    EXPECT_LE(shown.rect.y + shown.rect.h, 768) << "the box is " << shown.rect.h << " pixels tall";
    const XClient::SWindow box = client.WaitForBox(30);
    ASSERT_NE(box.id, 0u) << "the box is not drawn";
    const auto buttons = client.Buttons(box, 3);  // Abort, Copy, Clear
    ASSERT_EQ(buttons.size(), 3u) << "the box's buttons are not found";
    client.Click(box.id, buttons[1].first, buttons[1].second);
    const XClient::SWindow again = NextBox(*runner, client);
    ASSERT_NE(again.id, 0u) << "Copy does not show the box again";
    const auto buttonsAgain = client.Buttons(again, 3);
    ASSERT_EQ(buttonsAgain.size(), 3u);
    client.Click(again.id, buttonsAgain[0].first, buttonsAgain[0].second);
    EXPECT_EQ(runner->Wait(60), 255) << ReadText(output);
    const std::string saved = manager.Saved();
    EXPECT_NE(saved.find("word38 word39 end of the line"), std::string::npos) << saved;
    EXPECT_NE(saved.find("This report is also in the log file " + output), std::string::npos) << saved;
}

}  // namespace
