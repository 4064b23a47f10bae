#pragma once
// Waiting on a started game program in the end-to-end tests, bounded in time.
#include <string>

#include "platform/process/Process.h"
#include "support/WaitUntil.h"

namespace testsupport {

// How long a start-up of the game may take: a sanitizer build on a busy machine needs minutes.
constexpr int kStartupTimeoutMs = 180000;
// How long the game may take to end once asked to (SIGTERM), with the same margin.
constexpr int kEndTimeoutMs = 60000;

// Waits up to the time-out for the end; kills the program when it does not end. The exit code,
// or -2 when it had to be killed.
int WaitOrKill(pproc::Process* proc, int timeoutMs);

// True once the host path exists; gives up when the program has ended or the time is over.
bool WaitForPathWhileRunning(const pproc::Process& proc, const std::string& hostPath, int timeoutMs = kWaitMs);
// True once the file at the host path holds the text (an unbuffered stream the program writes, such
// as its stderr); gives up like WaitForPathWhileRunning.
bool WaitForTextWhileRunning(const pproc::Process& proc, const std::string& hostPath, const std::string& text,
                             int timeoutMs = kWaitMs);

}  // namespace testsupport
