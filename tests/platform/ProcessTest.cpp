#include <gtest/gtest.h>

#include <unistd.h>

#include <csignal>

#include "platform/crash/Crash.h"
#include "platform/process/Process.h"
#include "support/WaitUntil.h"

TEST(Process, StartsWaitsAndReportsExitCodes) {
  pproc::Process p;
  ASSERT_TRUE(pproc::Start("sh", {"-c", "exit 3"}, "/tmp", &p));
  EXPECT_EQ(pproc::Wait(&p, -1), 3);
  ASSERT_TRUE(pproc::Start("sh", {"-c", "[ \"$(pwd)\" = /tmp ]"}, "/tmp", &p));
  EXPECT_EQ(pproc::Wait(&p, testsupport::kWaitMs), 0);
  ASSERT_TRUE(pproc::Start("sleep", {"5"}, "", &p));
  EXPECT_TRUE(pproc::IsRunning(p));
  EXPECT_EQ(pproc::Wait(&p, 20), -2);
  kill(p.pid, SIGKILL);
  EXPECT_EQ(pproc::Wait(&p, -1), -1);
  EXPECT_FALSE(pproc::Start("/nonexistent/program", {}, "", &p));
}

TEST(Process, TellsEndingsApart) {
  using How = pproc::Ending::How;
  struct Case {
    const char* script;
    How how;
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
void CrashHandlerForTest(const pcrash::CrashInfo& info) {
  // Async-signal-safe: report through the exit status.
  _exit(info.code == SIGSEGV ? 42 : 43);
}
}  // namespace

TEST(Crash, HandlerRunsOnAFault) {
  EXPECT_EXIT(
      {
        pcrash::Install(CrashHandlerForTest);
        raise(SIGSEGV);
      },
      ::testing::ExitedWithCode(42), "");
  pcrash::SourceLine line;
  EXPECT_TRUE(pcrash::LookupSourceLine(reinterpret_cast<uintptr_t>(&pproc::SplitCommandLine), &line));
  EXPECT_EQ(line.line, -1);
}
