/*
 * Starts programs through pproc and keeps each in a shared record, where the first wait stores the
 * ending that later waits return.
 */
#include "platform/tessera/Process.h"

#include <mutex>

#include "platform/process/Process.h"

namespace Tessera {

struct Process::Record {
  std::mutex mutex;
  pproc::Process process;
  int pid = -1;
  bool ended = false;
  ProcessExit exit;
};

Process::Handle Process::start(const char* commandLine, const char* directory) {
  std::vector<std::string> words = pproc::SplitCommandLine(commandLine ? commandLine : "");
  if (words.empty()) return nullptr;
  const std::string program = words.front();
  words.erase(words.begin());
  return startProgram(program, words, directory);
}

Process::Handle Process::startProgram(const std::string& program, const std::vector<std::string>& args,
                                      const char* directory) {
  auto record = std::make_shared<Record>();
  if (program.empty() || !pproc::Start(program, args, directory ? directory : "", &record->process)) return nullptr;
  // Stored before the handle is given out and not changed afterwards, so id() reads it without the
  // mutex.
  record->pid = record->process.pid;
  return record;
}

ProcessExit Process::wait(const Handle& handle) {
  if (!handle) return ProcessExit();
  std::lock_guard<std::mutex> hold(handle->mutex);
  if (!handle->ended) {
    // The mutex stays held through this call, so a second waiter queues for it and then finds
    // ended set.
    const pproc::Ending e = pproc::WaitEnding(&handle->process, -1);
    // Set whatever the outcome: a failed wait leaves exit at its default, Failed, and is not tried
    // again.
    handle->ended = true;
    if (e.how == pproc::Ending::How::Exited) {
      handle->exit.how = ProcessExit::How::Exited;
      // The cast gives the status its sign: 255 becomes -1 and 200 becomes -56.
      handle->exit.code = static_cast<signed char>(e.code);
    } else if (e.how == pproc::Ending::How::Signaled) {
      handle->exit.how = ProcessExit::How::Signaled;
      handle->exit.signal = e.signal;
    }
  }
  return handle->exit;
}

bool Process::active(const Handle& handle) {
  if (!handle) return false;
  std::lock_guard<std::mutex> hold(handle->mutex);
  return !handle->ended && pproc::IsRunning(handle->process);
}

int Process::id(const Handle& handle) { return handle ? handle->pid : -1; }

}  // namespace Tessera
