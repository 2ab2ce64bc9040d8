/*
 * Shows input, login and file dialogs by running zenity or kdialog and reading the answer from its
 * standard output. OS_DialogTool picks the program, and the caller passes that choice to a dialog
 * function, which builds the argument list and hands it to OS_RunCaptured. That call blocks until
 * the program ends. Exit code 0 means an answer; everything else is treated as a cancelled dialog.
 */
#include "platform/os/OS_Dialog.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/os/OS_Files.h"
#include "platform/os/OS_MessageBox.h"
#include "platform/os/OS_Signals.h"

extern char** environ;

namespace {

// The filter's (description, pattern) pairs; a filter without "|" is one
// description with every file.
std::vector<std::pair<std::string, std::string>> FilterPairs(const char* filter) {
    std::vector<std::string> parts;
    std::string f = filter != nullptr ? filter : "";
    size_t start = 0;
    while (true) {
        // Cuts at each bar, keeping empty parts. "Text|*.txt|All|*" gives four parts and so two
        // pairs; in "Text|*.txt|All" the last part has no partner and is dropped.
        const size_t bar = f.find('|', start);
        parts.push_back(f.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    std::vector<std::pair<std::string, std::string>> pairs;
    for (size_t i = 0; i + 1 < parts.size(); i += 2) pairs.emplace_back(parts[i], parts[i + 1]);
    // "Notes" alone becomes ("Notes", "*"). An empty or null filter gives no pairs, and the
    // dialogs then get no filter argument.
    if (pairs.empty() && !f.empty()) pairs.emplace_back(f, "*");
    return pairs;
}

// A std::string must not be built from a null pointer, so optional arguments pass through here.
std::string Text(const char* t) { return t != nullptr ? t : ""; }

}  // namespace

bool OS_OnPath(const char* program) {
    const char* start = std::getenv("PATH");
    if (start == nullptr) return false;
    for (;;) {
        const char* end = std::strchr(start, ':');
        const size_t n = end ? size_t(end - start) : std::strlen(start);
        // An empty PATH entry stands for the current directory: "/usr/bin::/bin" tries
        // "/usr/bin/", "./" and "/bin/" in that order.
        std::string candidate = n ? std::string(start, n) : std::string(".");
        candidate += '/';
        candidate += program;
        if (OS_IsExecutableFile(candidate)) return true;
        if (end == nullptr) return false;
        start = end + 1;
    }
}

EOSDialogTool OS_DialogTool() {
    // Without a display neither program could show a window, so PATH is not searched at all.
    if (OS_IsHeadless() || !OS_HasDisplay()) return OS_DIALOG_NONE;
    if (OS_OnPath("zenity")) return OS_DIALOG_ZENITY;
    if (OS_OnPath("kdialog")) return OS_DIALOG_KDIALOG;
    return OS_DIALOG_NONE;
}

// Runs a program and collects its standard output; the result is its exit code, or -1 when it
// could not start or was killed by a signal. Arguments reach the program directly, with no shell,
// so captions and paths need no quoting.
int OS_RunCaptured(const std::vector<std::string>& argv, std::string* output) {
    output->clear();
    if (argv.empty()) return -1;
    int fds[2];
    // Close-on-exec keeps the child from holding stray pipe ends. The dup2 copy on its standard
    // output does not carry the flag and survives the exec.
    if (pipe2(fds, O_CLOEXEC) != 0) return -1;
    std::vector<char*> args;
    // These pointers lead into argv's own strings, so argv must stay unchanged until the spawn has
    // returned.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end has to go before reading starts: while it is open, read would never
    // report the end of the output.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return -1;
    }
    // Inside a modal wait a stop (SIGINT, SIGTERM) ends the dialog program:
    // its output ends, and the caller takes the answer of a dialog cancelled.
    OS_WatchModalChild(pid);
    char buffer[4096];
    while (true) {
        // The pipe is drained before the wait. A program with more output than the pipe holds
        // would otherwise block on writing while this side waited for its exit.
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n > 0) {
            output->append(buffer, static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    OS_WatchModalChild(0);
    // Drops the single newline the tools print after the answer; further ones are kept as part of
    // it.
    if (!output->empty() && output->back() == '\n') output->pop_back();
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool OS_DialogInput(EOSDialogTool tool, const char* caption, const char* prompt, const char* initial,
                    std::string* text) {
    const COSModalScope modal;
    std::vector<std::string> argv;
    if (tool == OS_DIALOG_ZENITY)
        argv = {"zenity", "--entry", "--title=" + Text(caption), "--text=" + Text(prompt),
                "--entry-text=" + Text(initial)};
    else if (tool == OS_DIALOG_KDIALOG)
        argv = {"kdialog", "--title", Text(caption), "--inputbox", Text(prompt), Text(initial)};
    else
        return false;
    std::string out;
    // On cancel *text keeps its former value.
    if (OS_RunCaptured(argv, &out) != 0) return false;
    *text = out;
    return true;
}

bool OS_DialogLogin(EOSDialogTool tool, const char* caption, const char* user, std::string* userOut,
                    std::string* passwordOut) {
    const COSModalScope modal;
    std::string out;
    if (tool == OS_DIALOG_ZENITY) {
        // zenity has no default for these fields; it answers "user|password".
        if (OS_RunCaptured({"zenity", "--password", "--username", "--title=" + Text(caption)}, &out) != 0) return false;
        // Splits at the first bar, so "ann|a|b" gives the user "ann" and the password "a|b".
        // Without a bar the whole answer is the user name.
        const size_t bar = out.find('|');
        *userOut = out.substr(0, bar);
        *passwordOut = bar == std::string::npos ? "" : out.substr(bar + 1);
        return true;
    }
    if (tool == OS_DIALOG_KDIALOG) {
        // kdialog is run twice, once for each field, and only the first window can be prefilled
        // with the user name.
        if (OS_RunCaptured({"kdialog", "--title", Text(caption), "--inputbox", "Username", Text(user)}, &out) != 0)
            return false;
        *userOut = out;
        // Cancelling this second window returns false with *userOut already written, so callers
        // must go by the result.
        if (OS_RunCaptured({"kdialog", "--title", Text(caption), "--password", "Password"}, &out) != 0) return false;
        *passwordOut = out;
        return true;
    }
    return false;
}

bool OS_DialogFile(EOSDialogTool tool, bool save, const char* filter, const char* name, const char* folder,
                   const char* title, std::string* path) {
    const COSModalScope modal;
    const auto pairs = FilterPairs(filter);
    std::string start = Text(folder);
    // The slash joins folder and name, and with no name it marks the path as a folder to open in:
    // "/data" becomes "/data/".
    if (!start.empty() && start.back() != '/') start += '/';
    start += Text(name);
    std::vector<std::string> argv;
    if (tool == OS_DIALOG_ZENITY) {
        argv = {"zenity", "--file-selection"};
        if (save) {
            argv.push_back("--save");
            argv.push_back("--confirm-overwrite");
        }
        if (title != nullptr && *title != '\0') argv.push_back("--title=" + Text(title));
        if (!start.empty()) argv.push_back("--filename=" + start);
        for (const auto& [description, pattern] : pairs) {
            std::string patterns = pattern;
            // Filters separate patterns with semicolons, the tools with spaces: "*.bmp;*.png"
            // under "Images" becomes "Images | *.bmp *.png".
            for (char& c : patterns)
                if (c == ';') c = ' ';
            argv.push_back("--file-filter=" + description + " | " + patterns);
        }
    } else if (tool == OS_DIALOG_KDIALOG) {
        argv = {"kdialog"};
        if (title != nullptr && *title != '\0') {
            argv.push_back("--title");
            argv.push_back(title);
        }
        argv.push_back(save ? "--getsavefilename" : "--getopenfilename");
        // kdialog takes the start path by position, ahead of the filter. Without the "." an absent
        // path would let the filter slip into its place.
        argv.push_back(start.empty() ? "." : start);
        std::string filters;
        for (const auto& [description, pattern] : pairs) {
            std::string patterns = pattern;
            for (char& c : patterns)
                if (c == ';') c = ' ';
            // kdialog wants all filters in one argument, a line for each, with the patterns first:
            // "*.bmp *.png|Images".
            if (!filters.empty()) filters += "\n";
            filters += patterns + "|" + description;
        }
        if (!filters.empty()) argv.push_back(filters);
    } else {
        return false;
    }
    std::string out;
    // An empty answer with exit code 0 names no file and counts as cancelled.
    if (OS_RunCaptured(argv, &out) != 0 || out.empty()) return false;
    *path = out;
    return true;
}
