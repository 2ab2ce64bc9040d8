// Starting programs without a shell, and watching them.
#pragma once

#include <string>
#include <vector>

// Starts argv[0] (looked up on PATH when it holds no "/") with exactly the
// given arguments, in `folder` when it is not null or empty. Standard input,
// output and error are inherited. Returns the process id, or -1 when the
// program cannot be started (also when argv is empty).
int OS_SpawnProcess(const std::vector<std::string>& argv, const char* folder);

// Non-blocking look at a started process: 1 when it has ended (its exit code,
// or 128 + the signal number, in *exitCode), 0 while it runs, -1 on error.
int OS_PollProcess(int pid, int* exitCode);

// Collects the process's exit status on a background thread once it ends, so
// a process that is not waited for does not linger.
void OS_ReapInBackground(int pid);

// The priority of the program: 1 above normal, 2 high, 3 the highest, -1
// below normal, -2 low, -3 idle, anything else normal. Raising it may need
// rights the program does not have; then it stays as it was.
void OS_SetProgramPriority(int level);
