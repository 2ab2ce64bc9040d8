// Programs and the shell.
#include "foundation/Support_Process.h"

#include <cstring>

#include "foundation/Console.h"
#include "foundation/File_Paths.h"
#include "foundation/Timing.h"
#include "platform/os/OS_Files.h"
#include "platform/os/OS_MessageBox.h"
#include "platform/os/OS_Process.h"
#include "platform/os/OS_Time.h"

// Each pass of the outer loop builds one argument. It is pushed even when it stayed empty, so a
// pair of quotes standing alone gives an empty argument, and a quote left open runs to the end of
// the text. Quotes may begin in mid-word: b"c d" gives the single argument bc d.
std::vector<std::string> Support_SplitArguments(const char* text) {
    std::vector<std::string> args;
    if (text == nullptr) return args;
    const char* p = text;
    for (;;) {
        while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
        if (*p == '\0') break;
        std::string arg;
        bool quoted = false;
        while (*p != '\0' && (quoted || (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r'))) {
            if (*p == '\\') {
                // The whole run is measured first, because its meaning depends on what follows it.
                // Three backslashes and a quote give one backslash and a literal quote; three
                // before a letter stay three.
                size_t n = 0;
                while (p[n] == '\\') ++n;
                if (p[n] == '"') {
                    arg.append(n / 2, '\\');
                    p += n;
                    if (n % 2 == 1) {
                        arg += '"';
                        ++p;
                    }
                    // An even run leaves the quote to the grouping rule below.
                } else {
                    arg.append(n, '\\');
                    p += n;
                }
            } else if (*p == '"') {
                // Only inside a group does a doubled quote stand for one, and the group stays
                // open: "a""b" gives a"b. Outside a group the first quote opens it and the second
                // closes it.
                if (quoted && p[1] == '"') {
                    arg += '"';
                    p += 2;
                } else {
                    quoted = !quoted;
                    ++p;
                }
            } else {
                arg += *p++;
            }
        }
        args.push_back(std::move(arg));
    }
    return args;
}

// True means that the program was started. With waiting, its exit code is read by the poll but not
// passed on.
bool Support_ExecuteArgv(const std::vector<std::string>& argv, const char* folder, bool wait) {
    const int pid = OS_SpawnProcess(argv, folder);
    if (pid < 0) return false;
    if (!wait) {
        // No later call polls this pid, so collecting the ended child is handed over here.
        OS_ReapInBackground(pid);
        return true;
    }
    for (;;) {
        int code = 0;
        // Any non-zero answer ends the wait, so a failed poll cannot keep the loop going.
        if (OS_PollProcess(pid, &code) != 0) break;
        Timing_PumpMessages();
        OS_SleepMillis(50);
    }
    return true;
}

bool Support_ExecuteProgram(const char* program, const char* arguments, const char* folder, bool wait) {
    if (program == nullptr || program[0] == '\0') return false;
    std::string prog(program);
    // A program name given in quotes, as a command line would have it.
    if (prog.size() >= 2 && prog.front() == '"' && prog.back() == '"') prog = prog.substr(1, prog.size() - 2);
    // A program given as just two quotes passes the first test and is empty only after stripping.
    if (prog.empty()) return false;
    std::vector<std::string> argv{prog};
    // The program's name is already the first element, so the split arguments follow it in order.
    for (std::string& a : Support_SplitArguments(arguments)) argv.push_back(std::move(a));
    return Support_ExecuteArgv(argv, folder, wait);
}

bool Support_ExecuteShell(const char* file, const char* parameters, const char* folder) {
    if (file == nullptr || file[0] == '\0') return false;
    std::string target(file);
    // A local name may use "\" as a separator; an address (with ":") is left alone.
    if (target.find(':') == std::string::npos) target = File_OsPath(file);

    // Parameters matter only for an executable file; for any other target they are dropped and the
    // target goes to the desktop's handler.
    if (parameters != nullptr && parameters[0] != '\0') {
        std::string exe = target;
        if (exe[0] != '/' && folder != nullptr && folder[0] != '\0') exe = File_OsPath(folder) + "/" + exe;
        if (OS_IsExecutableFile(exe)) return Support_ExecuteProgram(exe.c_str(), parameters, folder, false);
    }
    // Tested after the executable branch, so a program with parameters still starts in a head-less
    // run.
    if (OS_IsHeadless()) {
        DebugConsole->Output("Not opening '%s' in a head-less run\n", file);
        return false;
    }
    // A target that looks like an option is made a relative name.
    if (target[0] == '-') target = "./" + target;
    return Support_ExecuteArgv({"xdg-open", target}, folder, false);
}
