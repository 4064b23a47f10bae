#pragma once
// Waiting on a started game program in the end-to-end tests, bounded in time.
#include <string>

#include "platform/process/Process.h"

namespace testsupport {

// Waits up to the time-out for the end; kills the program when it does not end. The exit code,
// or -2 when it had to be killed.
int WaitOrKill(pproc::Process* proc, int timeoutMs);

// True once the host path exists; gives up when the program has ended or the time is over.
bool WaitForPathWhileRunning(const pproc::Process& proc, const std::string& hostPath, int timeoutMs);

}  // namespace testsupport
