// A message box on a display someone watches: while it stands the caller's idle work runs (the
// game keeps its peers answered), and a SIGTERM ends it with its cancelling answer, then reaches
// the program as the quit it always is.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/app/App.h"
#include "support/OwnDisplay.h"
#include "support/WaitUntil.h"

namespace {

std::atomic<int> theIdles{0};

// The keeper of an environment variable, put back by the destructor.
struct KeptEnv {
  std::string name, value;
  bool had = false;
  explicit KeptEnv(const char* n) : name(n) {
    const char* v = std::getenv(n);
    had = v != nullptr;
    value = v ? v : "";
  }
  ~KeptEnv() {
    if (had)
      setenv(name.c_str(), value.c_str(), 1);
    else
      unsetenv(name.c_str());
  }
};

// Ends every process a thread of this one started (the box's own): the test then fails rather
// than waits for ever on a box that holds its caller.
void EndChildren() {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    FILE* f = std::fopen((task.path() / "children").c_str(), "r");
    if (!f) continue;
    long pid = 0;
    while (std::fscanf(f, "%ld", &pid) == 1)
      if (pid > 0) kill(static_cast<pid_t>(pid), SIGKILL);
    std::fclose(f);
  }
}

TEST(MessageBoxOnADisplay, TheIdleWorkRunsAndSigtermEndsTheBox) {
  testsupport::OwnDisplay own;
  if (!own.ok()) GTEST_SKIP() << "Xvfb did not start";
  KeptEnv display("DISPLAY"), noDialogs("KORVANE_NO_DIALOGS"), defaults("KORVANE_SETUP_DEFAULTS"),
      driver("SDL_VIDEODRIVER");
  papp::Shutdown();
  setenv("DISPLAY", own.name().c_str(), 1);
  for (const char* v : {"KORVANE_NO_DIALOGS", "KORVANE_SETUP_DEFAULTS", "SDL_VIDEODRIVER"}) unsetenv(v);
  ASSERT_TRUE(papp::Init());
  ASSERT_FALSE(papp::IsHeadless());
  // SDL's own handler takes the signal after the box: the test process lives on.
  struct sigaction term {};
  sigaction(SIGTERM, nullptr, &term);
  ASSERT_NE(term.sa_handler, SIG_DFL);

  theIdles = 0;
  papp::SetMessageBoxIdle([] { ++theIdles; });
  std::atomic<bool> answered{false};
  std::thread signaller([&] {
    if (testsupport::WaitUntil([&] { return theIdles > 20 || answered; }, testsupport::kWaitMs, 10)) {
      if (!answered) kill(getpid(), SIGTERM);
    } else {
      EndChildren();
    }
  });
  const int answer = papp::MessageBox("Still there?", "Question", papp::MB_OKCANCEL);
  answered = true;
  signaller.join();
  papp::SetMessageBoxIdle(nullptr);
  EXPECT_GT(theIdles.load(), 20) << "the caller waited without its idle work";
  EXPECT_EQ(answer, papp::IDCANCEL);
  // The signal comes to the program as the window's close, as it does without a box.
  const bool closed = testsupport::WaitUntil([] {
    papp::Message m;
    while (papp::GetMessage(&m))
      if (m.type == papp::MsgType::Close) return true;
    return false;
  });
  EXPECT_TRUE(closed);
  papp::Shutdown();
}

}  // namespace
