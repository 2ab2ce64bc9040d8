// A runner started in the background, with the test environment and no frame
// limit to speak of; killed (by its id) if it has not ended when the object
// goes. With a file-size limit the runner starts under that limit
// (RLIMIT_FSIZE, in bytes), as `ulimit -f` would start it.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/Runner_Env.h"
#include "world/World_TestSupport.h"

extern char** environ;

namespace wftest {

class RunnerProcess {
public:
    RunnerProcess(const TempDir& dir, const std::vector<std::string>& args, const std::string& areas = "",
                  rlim_t fileSizeLimit = RLIM_INFINITY)
        : RunnerProcess(dir.File("save" + areas), dir.File("config" + areas), args, fileSizeLimit) {}
    // `environment`: more "NAME=value " words for the runner's environment,
    // taking the place of the test environment's own.
    RunnerProcess(const std::string& save, const std::string& config, const std::vector<std::string>& args,
                  rlim_t fileSizeLimit = RLIM_INFINITY, const std::string& environment = "") {
        std::string command =
            "exec " + RunnerTestEnvironment(save, config, 1000000) + environment + Quote(RunnerPath());
        for (const std::string& a : args) command += " " + Quote(a);
        const char* argv[] = {"/bin/sh", "-c", command.c_str(), nullptr};
        if (fileSizeLimit == RLIM_INFINITY) {
            if (posix_spawn(&m_pid, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) m_pid = -1;
            return;
        }
        // Only async-signal-safe calls between fork and exec.
        const rlimit limit{fileSizeLimit, fileSizeLimit};
        m_pid = fork();
        if (m_pid == 0) {
            if (setrlimit(RLIMIT_FSIZE, &limit) == 0) execve("/bin/sh", const_cast<char**>(argv), environ);
            _exit(127);
        }
    }
    ~RunnerProcess() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
    }
    RunnerProcess(const RunnerProcess&) = delete;
    RunnerProcess& operator=(const RunnerProcess&) = delete;

    void Signal(int signal) const {
        if (m_pid > 0) kill(m_pid, signal);
    }
    // The exit code (-1 - the signal for a killed process), or -1000 when it
    // has not ended within the seconds.
    int Wait(int seconds) {
        for (int i = 0; i < seconds * 50 && m_pid > 0; ++i) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1 - WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1000;
    }
    bool Running() const { return m_pid > 0; }
    // The runner's process id (the shell execs it), -1 once it has ended.
    pid_t Pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
};

// Waits until the file holds the text; false after the seconds.
inline bool WaitForText(const std::string& path, const std::string& text, int seconds) {
    for (int i = 0; i < seconds * 50; ++i) {
        if (ReadText(path).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace wftest
