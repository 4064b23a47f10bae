/*
 * Runs real shells and forked children to check how their endings are reported, how command lines
 * are split and how a fault or a SIGTERM is handled. A child is started into a handle, then polled
 * or waited for; the wait that collects its ending uses the handle up. The crash tests install
 * their handlers in child processes, because the signals sent there end the process that takes
 * them.
 */
#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <csignal>

#include "platform/crash/Crash.h"
#include "platform/process/Process.h"
#include "support/WaitUntil.h"

TEST(Process, StartsWaitsAndReportsExitCodes) {
  pproc::Process p;
  ASSERT_TRUE(pproc::Start("sh", {"-c", "exit 3"}, "/tmp", &p));
  EXPECT_EQ(pproc::Wait(&p, -1), 3);
  // The shell's own test gives exit code 0 only if the child really started in /tmp.
  ASSERT_TRUE(pproc::Start("sh", {"-c", "[ \"$(pwd)\" = /tmp ]"}, "/tmp", &p));
  EXPECT_EQ(pproc::Wait(&p, testsupport::kWaitMs), 0);
  ASSERT_TRUE(pproc::Start("sleep", {"5"}, "", &p));
  EXPECT_TRUE(pproc::IsRunning(p));
  // -2 means that the time ran out with the child still running; the handle stays good for the
  // kill and the second wait, where -1 stands for death by a signal.
  EXPECT_EQ(pproc::Wait(&p, 20), -2);
  kill(p.pid, SIGKILL);
  EXPECT_EQ(pproc::Wait(&p, -1), -1);
  // A program that cannot be run fails the start itself, not a later wait.
  EXPECT_FALSE(pproc::Start("/nonexistent/program", {}, "", &p));
}

TEST(Process, TellsEndingsApart) {
  using How = pproc::Ending::How;
  struct Case {
    const char* script;
    How how;
    // The field that does not apply stays 0, so exit code 255 and death by a signal cannot be
    // mixed up.
    int code, signal;
  } cases[] = {
      {"exit 0", How::Exited, 0, 0},
      {"exit 3", How::Exited, 3, 0},
      {"exit 255", How::Exited, 255, 0},  // exit(-1)
      {"kill -TERM $$", How::Signaled, 0, SIGTERM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    pproc::Process p;
    ASSERT_TRUE(pproc::Start("sh", {"-c", c.script}, "", &p));
    // IsRunning leaves the status of an ended child for the wait.
    testsupport::WaitUntil([&] { return !pproc::IsRunning(p); });
    EXPECT_FALSE(pproc::IsRunning(p));
    const pproc::Ending e = pproc::WaitEnding(&p, testsupport::kWaitMs);
    EXPECT_EQ(e.how, c.how);
    EXPECT_EQ(e.code, c.code);
    EXPECT_EQ(e.signal, c.signal);
    EXPECT_EQ(pproc::WaitEnding(&p, 0).how, How::Failed);  // spent
  }
}

TEST(Process, SplitsCommandLines) {
  EXPECT_EQ(pproc::SplitCommandLine(" LobbyKORVC.ini"), std::vector<std::string>{"LobbyKORVC.ini"});
  EXPECT_EQ(pproc::SplitCommandLine("a \"b c\"  -P netgame.ini"),
            (std::vector<std::string>{"a", "b c", "-P", "netgame.ini"}));
  EXPECT_TRUE(pproc::SplitCommandLine("   ").empty());
}

namespace {
// Status 42 proves that the handler ran and was given SIGSEGV; 43 means it ran with another code.
void CrashHandlerForTest(const pcrash::CrashInfo& info) {
  // Async-signal-safe: report through the exit status.
  _exit(info.code == SIGSEGV ? 42 : 43);
}
}  // namespace

// The fault's message box runs in a child that the window toolkit forks and then waits for, both
// with the game's SIGTERM handler, which only asks the window to close: SIGTERM to the faulted
// process ends the box's child as well as the process.
TEST(Crash, SigtermEndsTheBoxChildAndTheProcess) {
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);  // the orphaned box comes back to this test
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t game = fork();
  ASSERT_GE(game, 0);
  if (game == 0) {
    close(fds[0]);
    // On its own this handler would swallow SIGTERM and both processes would live on. The box is
    // forked after both calls, so it inherits their signal setup.
    signal(SIGTERM, [](int) {});
    pcrash::EndChildrenOnTerm();
    const pid_t box = fork();
    if (box == 0)
      for (;;) pause();
    // Sending the pid last tells the test that the handlers are in place and the box exists, so
    // its SIGTERM cannot come too early.
    if (write(fds[1], &box, sizeof box) != sizeof box) _exit(2);
    close(fds[1]);
    int status = 0;
    // Waiting again after EINTR means that a handler which merely returns leaves this process
    // stuck here, and the test sees that it did not end.
    while (waitpid(box, &status, 0) < 0 && errno == EINTR) {
    }
    _exit(0);
  }
  // With this end closed, a game that dies before forking the box makes the read return 0 instead
  // of blocking.
  close(fds[1]);
  pid_t box = 0;
  ASSERT_EQ(read(fds[0], &box, sizeof box), static_cast<ssize_t>(sizeof box));
  close(fds[0]);
  ASSERT_EQ(kill(game, SIGTERM), 0);
  auto ended = [](pid_t pid, int* status) {
    // Until the game is gone the box is not this process's child and waitpid gives -1; that is not
    // the pid, so the polling goes on.
    return testsupport::WaitUntil([&] { return waitpid(pid, status, WNOHANG) == pid; });
  };
  int gameStatus = 0, boxStatus = 0;
  const bool gameEnded = ended(game, &gameStatus);
  const bool boxEnded = ended(box, &boxStatus);
  // Leftover processes are killed and the subreaper flag is reset before the assertions, since a
  // failed ASSERT returns at once and would skip this.
  if (!gameEnded) kill(game, SIGKILL), waitpid(game, nullptr, 0);
  if (!boxEnded) kill(box, SIGKILL), waitpid(box, nullptr, 0);
  prctl(PR_SET_CHILD_SUBREAPER, 0);
  ASSERT_TRUE(gameEnded);
  EXPECT_TRUE(WIFSIGNALED(gameStatus) && WTERMSIG(gameStatus) == SIGTERM) << gameStatus;
  ASSERT_TRUE(boxEnded);
  EXPECT_TRUE(WIFSIGNALED(boxStatus) && WTERMSIG(boxStatus) == SIGTERM) << boxStatus;
}

TEST(Crash, HandlerRunsOnAFault) {
  EXPECT_EXIT(
      {
        pcrash::Install(CrashHandlerForTest);
        raise(SIGSEGV);
      },
      ::testing::ExitedWithCode(42), "");
  pcrash::SourceLine line;
  // The lookup succeeds for a function it can find even when it has no line number to give, which
  // -1 marks.
  EXPECT_TRUE(pcrash::LookupSourceLine(reinterpret_cast<uintptr_t>(&pproc::SplitCommandLine), &line));
  EXPECT_EQ(line.line, -1);
}
