// A running program as target: replaced at once, with nothing left for a later login. A target that
// cannot be replaced during the copy: written as ".hw" and replaced at the next login by
// stub --apply-pending, which also starts the RunOnce programs once.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "InstallerFixture.h"
#include "installer/FileDecisions.h"
#include "installer/InstallerFlow.h"
#include "installer/InstallerState.h"
#include "platform/process/Process.h"
#include "platform/registry/Registry.h"

using namespace insttest;
using preg::Root;

namespace pendtest {

const char kSessionManager[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
const char kPendingRenames[] = "PendingFileRenameOperations";

class PendingTest : public InstallerTest {
 protected:
  void TearDown() override {
    if (running_.pid > 0) {
      kill(running_.pid, SIGKILL);
      pproc::Wait(&running_, 5000);
    }
    InstallerTest::TearDown();
  }
  pproc::Process running_;
};

// The scripted answers, and a step of the test's own at every message pump of the copy.
struct PumpingUi : installer::ScriptedUi {
  std::function<void()> atPump;
  void PumpMessages() override {
    if (atPump) atPump();
    ScriptedUi::PumpMessages();
  }
};

int RunStub(const std::vector<std::string>& args) {
  pproc::Process p;
  if (!pproc::Start(STUB, args, "", &p)) return -1;
  return pproc::Wait(&p, 60000);
}

TEST_F(PendingTest, RunningProgramReplacedAtOnce) {
  const std::string target = dest_ + "/hwgchan";
  // The old version, running.
  WriteText(target, ReadText(INST_SLEEPER));
  chmod(target.c_str(), 0755);
  const struct timespec old[2] = {{946684800, 0}, {946684800, 0}};
  utimensat(AT_FDCWD, target.c_str(), old, 0);
  ASSERT_TRUE(pproc::Start(target, {}, dest_, &running_));

  // The new version: the stand-in program with a different tail, so that old and new differ.
  cabw::CabFile hw = FileFrom("hwgchan", INST_SLEEPER);
  hw.data.push_back('\n');
  const std::string inf = "[hwgchan]\nDestFolder=%InstallDir%\\\nNoVersionCheck=1\nAppPath=1\n";
  EXPECT_EQ(Install(MakeInstaller(inf, {{{hw}}})), 8);  // no restart question
  EXPECT_EQ(ReadBytes(target), hw.data);
  EXPECT_EQ(kill(running_.pid, 0), 0) << "the running copy goes on";
  // Nothing waits for a later login: no ".hw" file, no pending pair, no autostart entry.
  EXPECT_FALSE(Exists(target + ".hw"));
  uint32_t type = 0;
  std::vector<uint8_t> data;
  EXPECT_FALSE(preg::GetValue(Root::LocalMachine, kSessionManager, kPendingRenames, &type, &data));
  EXPECT_FALSE(Exists(installer::PendingAutostartPath()));
  std::string app;
  ASSERT_TRUE(preg::GetString(Root::LocalMachine, "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\HWGChan.exe",
                              "", &app));
  EXPECT_EQ(app, target);
}

TEST_F(PendingTest, TargetThatCannotBeReplacedNowWaitsForTheNextLogin) {
  const std::string target = dest_ + "/hwgchan";
  cabw::CabFile hw = FileFrom("hwgchan", INST_SLEEPER);
  // A RunOnce script that notes each start.
  const std::string marker = root_ + "/runonce-starts";
  cabw::CabFile once = File("once.sh", "#!/bin/sh\necho started >> '" + marker + "'\n");
  const std::string inf = "[hwgchan]\nDestFolder=%InstallDir%\\\nNoVersionCheck=1\nAppPath=1\n"
                          "[once.sh]\nDestFolder=%InstallDir%\\\nNoVersionCheck=1\nRunOnce=1\n";
  // While the program is written, a folder with a file in it takes its place.
  PumpingUi ui;
  ui.atPump = [&] {
    if (!Exists(target) && !TempFilesBelow(dest_).empty()) WriteText(target + "/in-the-way", "x");
  };
  ui.messageAnswers.push_back(installer::IDNO);  // string 7: restart later
  const std::string installerPath = MakeInstaller(inf, {{{hw, once}}});
  installer::theInstaller().ui = &ui;
  EXPECT_EQ(installer::InstallWithoutWindows(installerPath, dest_), 7);
  installer::theInstaller().ui = &ui_;
  EXPECT_EQ(ReadBytes(target + ".hw"), hw.data);

  // The pending pairs: delete the target, move the ".hw" file onto it.
  uint32_t type = 0;
  std::vector<uint8_t> data;
  ASSERT_TRUE(preg::GetValue(Root::LocalMachine, kSessionManager, kPendingRenames, &type, &data));
  EXPECT_EQ(type, 7u);
  const std::string want = target + '\0' + '\0' + target + ".hw" + '\0' + target + '\0' + '\0';
  EXPECT_EQ(std::string(data.begin(), data.end()), want);
  // App Paths name the final path.
  std::string app;
  ASSERT_TRUE(preg::GetString(Root::LocalMachine, "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\HWGChan.exe",
                              "", &app));
  EXPECT_EQ(app, target);
  const std::string autostart = installer::PendingAutostartPath();
  EXPECT_EQ(autostart, root_ + "/xdg/config/autostart/korvane-stub-pending.desktop");
  const std::string entry = ReadText(autostart);
  EXPECT_NE(entry.find(" --apply-pending\n"), std::string::npos) << entry;

  // The next login, with the folder gone.
  std::filesystem::remove_all(target);
  EXPECT_EQ(RunStub({"--apply-pending"}), 0);
  EXPECT_EQ(ReadBytes(target), hw.data);
  EXPECT_FALSE(Exists(target + ".hw"));
  EXPECT_FALSE(Exists(autostart));
  preg::SetRegistryDir(root_ + "/registry");  // read the file the other process wrote
  EXPECT_FALSE(preg::GetValue(Root::LocalMachine, kSessionManager, kPendingRenames, &type, &data));
  EXPECT_TRUE(preg::ValueNames(Root::LocalMachine, "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce").empty());
  for (int i = 0; i < 1200 && ReadText(marker).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(ReadText(marker), "started\n");
  // RunOnce programs start once.
  EXPECT_EQ(RunStub({"--apply-pending"}), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(ReadText(marker), "started\n");
}

}  // namespace pendtest
