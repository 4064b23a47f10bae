#pragma once
// Starting programs and opening documents, standing in for the Windows process and shell calls.
#include <string>
#include <vector>

namespace pproc {

struct Process {
  int pid = -1;
};

// Starts a program with its arguments in a working directory (empty: the current one).
// False when it cannot be started.
bool Start(const std::string& program, const std::vector<std::string>& args, const std::string& workDir,
           Process* out);
// Waits for the end; timeoutMs < 0 waits without limit. Returns the exit code, -1 on failure,
// -2 when it still runs after the time-out.
int Wait(Process* p, int timeoutMs);
bool IsRunning(const Process& p);

// Splits a Windows-style command line into arguments (double quotes group, backslashes literal).
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

// The shell's "open" verb (a web page or document) through xdg-open. With KORVANE_NO_SHELL=1 in the
// environment (tests, CI) nothing is started; the caller's log line is all that happens.
bool ShellOpen(const std::string& target);
bool ShellOpenDisabled();

// The directory of the running program's binary (links resolved); empty when unknown.
std::string ExecutableDir();
// Changes the process's current directory; false on failure.
bool SetCurrentDir(const std::string& dir);
std::string CurrentDir();

}  // namespace pproc
