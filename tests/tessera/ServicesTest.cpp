/*
 * Checks four independent services: starting and waiting for child processes, a signal that
 * threads can wait on, reading settings with defaults, and string formatting. The process and
 * event tests use real children, threads and short delays, and the settings test works in a
 * temporary registry directory.
 */
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "platform/registry/Registry.h"
#include "platform/tessera/Event.h"
#include "platform/tessera/Process.h"
#include "platform/tessera/Registry.h"
#include "platform/tessera/String.h"
#include "support/TestSupport.h"
#include "support/WaitUntil.h"

using namespace Tessera;

TEST(TesseraProcess, ExitCodesSignalsAndFailures) {
  using How = ProcessExit::How;
  struct Case {
    const char* commandLine;
    How how;
    int code;
  } cases[] = {
      {"sh -c \"exit 0\"", How::Exited, 0},
      {"sh -c \"exit 3\"", How::Exited, 3},
      {"sh -c \"exit 255\"", How::Exited, -1},  // exit(-1) reads as -1, as on Windows
      {"sh -c \"kill -KILL $$\"", How::Signaled, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commandLine);
    Process::Handle h = Process::start(c.commandLine);
    ASSERT_NE(h, nullptr);
    const ProcessExit e = Process::wait(h);
    EXPECT_EQ(e.how, c.how);
    EXPECT_EQ(e.code, c.code);
    if (c.how == How::Signaled) {
      // The shell kills itself with KILL, which is signal 9; the exit code stays 0 and only the
      // signal number tells what happened.
      EXPECT_EQ(e.signal, 9);
    }
    EXPECT_FALSE(Process::active(h));
  }
  EXPECT_EQ(Process::start("/nonexistent/Tidewell"), nullptr);
  EXPECT_EQ(Process::start(""), nullptr);
  // Waiting on the null handle that a failed start returns is allowed and reports a failure.
  EXPECT_EQ(Process::wait(nullptr).how, How::Failed);

  // active while it runs and after; an ended program that active saw still gives its exit code.
  Process::Handle h = Process::startProgram("sleep", {"30"});
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(Process::active(h));
  // The child would sleep for 30 seconds, so it is certainly still running when the signal is
  // sent.
  kill(Process::id(h), SIGKILL);
  EXPECT_EQ(Process::wait(h).how, How::Signaled);
  EXPECT_FALSE(Process::active(h));
  h = Process::startProgram("sh", {"-c", "exit 5"}, "/tmp");
  ASSERT_NE(h, nullptr);
  // Polls active() until it has itself seen the child end, so the waits below must draw on an exit
  // code that was kept.
  testsupport::WaitUntil([&] { return !Process::active(h); });
  EXPECT_FALSE(Process::active(h));
  EXPECT_EQ(Process::wait(h).code, 5);
  EXPECT_EQ(Process::wait(h).code, 5);  // a second wait gives the same answer
}

TEST(TesseraEvent, WaitAnswersTrueOnTimeOut) {
  Event e;
  EXPECT_FALSE(e.signaled());
  // The result reads the other way round from what one may expect: true means that the time ran
  // out, false that the signal came.
  EXPECT_TRUE(e.wait(20));  // time-out
  std::thread later([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    e.signal();
  });
  EXPECT_FALSE(e.wait(testsupport::kWaitMs));  // came in time
  // The thread uses the local event, so it must be finished before the event goes out of scope.
  later.join();
  EXPECT_TRUE(e.signaled());
  // A wait of 0 does not block and merely asks for the present state.
  EXPECT_FALSE(e.wait(0));  // stays signalled until cleared
  e.clear();
  EXPECT_TRUE(e.wait(0));
}

TEST(TesseraRegistry, RootCodeOneIsTheHarwickKeyOfTheCurrentUser) {
  testsupport::TempProgramDir dir;
  // Must come before the keys are created, so that they land in the temporary directory.
  preg::SetRegistryDir(dir.path());
  const std::string key = "Software\\Harwick\\HWGC";
  ASSERT_TRUE(preg::CreateKey(preg::Root::CurrentUser, key));
  ASSERT_TRUE(preg::SetString(preg::Root::CurrentUser, key, "mirrorServerAddress", "mirror.test"));
  ASSERT_TRUE(preg::SetDword(preg::Root::CurrentUser, key, "mirrorServerPort", 9010));
  ASSERT_TRUE(preg::SetString(preg::Root::CurrentUser, key, "asText", "77"));
  Registry reg(1, "HWGC");
  // Stored with a small first letter and read with a capital, so names match regardless of case.
  EXPECT_EQ(reg.get("MirrorServerAddress", "default.host"), "mirror.test");
  EXPECT_EQ(reg.get("mirrorServerPort", 9009), 9010);
  // A text value made of digits is converted when a number is asked for; text that is not a number
  // gives the default, as checked below.
  EXPECT_EQ(reg.get("asText", 0), 77);
  EXPECT_EQ(reg.get("missing", "default.host"), "default.host");
  EXPECT_EQ(reg.get("missing", 9009), 9009);
  EXPECT_EQ(reg.get("mirrorServerAddress", 5), 5);  // not a number
  // Another root code or another key name leads away from the stored value, so the default comes
  // back.
  EXPECT_EQ(Registry(2, "HWGC").get("mirrorServerPort", 9009), 9009);
  EXPECT_EQ(Registry(1, "Other").get("mirrorServerPort", 9009), 9009);
  preg::SetRegistryDir("");
}

TEST(TesseraString, FormatsAppendsClearsAndCopies) {
  String s = String::printf("%s's Game", "alice");
  EXPECT_EQ(s, "alice's Game");
  s.appendFormat(" %d / %d", 2, 8);
  s.append("!");
  EXPECT_EQ(s, "alice's Game 2 / 8!");
  String t;
  t.copy(s);
  // format() replaces the old content, unlike appendFormat(). The earlier copy must keep its text,
  // which shows that the two strings are independent.
  s.format("%d%% Complete...", 50);
  EXPECT_EQ(s, "50% Complete...");
  EXPECT_EQ(t, "alice's Game 2 / 8!");
  s.clear();
  EXPECT_TRUE(s.empty());
  // Long output must arrive whole, not cut to some fixed buffer size.
  s.format("%s", std::string(5000, 'z').c_str());
  EXPECT_EQ(s.length(), 5000u);
}
