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
// How a program ended, as WaitEnding tells it.
struct Ending {
  enum class How { Exited, Signaled, Failed, TimedOut };
  How how = How::Failed;
  int code = 0;    // Exited: the exit status, 0-255
  int signal = 0;  // Signaled: the signal's number
};

// Waits for the end; timeoutMs < 0 waits without limit. Tells an exit (with its status), a death by
// a signal, a failure to wait (no such child) and a time-out apart. After an ending the record is
// spent (pid -1); after a time-out it can be waited for again.
Ending WaitEnding(Process* p, int timeoutMs);
// The same as one number: the exit code, -1 on failure and on a death by a signal, -2 when it still
// runs after the time-out.
int Wait(Process* p, int timeoutMs);
// True while the program runs. It leaves the status of an ended program for the next wait.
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
