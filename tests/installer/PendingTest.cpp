// A running program as target: written as ".hw", replaced at the next login by stub --apply-pending,
// which also starts the RunOnce programs once.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "InstallerFixture.h"
#include "installer/FileDecisions.h"
#include "installer/InstallerState.h"
#include "platform/process/Process.h"
#include "platform/registry/Registry.h"
#include "support/ProcessWait.h"

using namespace insttest;
using preg::Root;

namespace pendtest {

class PendingTest : public InstallerTest {
 protected:
  void TearDown() override {
    if (running_.pid > 0) {
      kill(running_.pid, SIGKILL);
      pproc::Wait(&running_, testsupport::kEndTimeoutMs);
    }
    InstallerTest::TearDown();
  }
  pproc::Process running_;
};

int RunStub(const std::vector<std::string>& args) {
  pproc::Process p;
  if (!pproc::Start(STUB, args, "", &p)) return -1;
  return pproc::Wait(&p, testsupport::kWaitMs);
}

TEST_F(PendingTest, RunningProgramReplacedAtTheNextLogin) {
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
  // A RunOnce script that notes each start.
  const std::string marker = root_ + "/runonce-starts";
  cabw::CabFile once = File("once.sh", "#!/bin/sh\necho started >> '" + marker + "'\n");
  const std::string inf = "[hwgchan]\nDestFolder=%InstallDir%\\\nNoVersionCheck=1\nAppPath=1\n"
                          "[once.sh]\nDestFolder=%InstallDir%\\\nNoVersionCheck=1\nRunOnce=1\n";
  ui_.messageAnswers.push_back(installer::IDNO);  // string 7: restart later
  EXPECT_EQ(Install(MakeInstaller(inf, {{{hw, once}}})), 7);
  EXPECT_EQ(ReadBytes(target), ReadBytes(INST_SLEEPER));  // still the running one
  EXPECT_EQ(ReadBytes(target + ".hw"), hw.data);

  // The pending pairs: delete the target, move the ".hw" file onto it.
  uint32_t type = 0;
  std::vector<uint8_t> data;
  ASSERT_TRUE(preg::GetValue(Root::LocalMachine, "SYSTEM\\CurrentControlSet\\Control\\Session Manager",
                             "PendingFileRenameOperations", &type, &data));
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

  // The next login: the program no longer runs.
  kill(running_.pid, SIGKILL);
  pproc::Wait(&running_, testsupport::kEndTimeoutMs);
  EXPECT_EQ(RunStub({"--apply-pending"}), 0);
  EXPECT_EQ(ReadBytes(target), hw.data);
  EXPECT_FALSE(Exists(target + ".hw"));
  EXPECT_FALSE(Exists(autostart));
  preg::SetRegistryDir(root_ + "/registry");  // read the file the other process wrote
  EXPECT_FALSE(preg::GetValue(Root::LocalMachine, "SYSTEM\\CurrentControlSet\\Control\\Session Manager",
                              "PendingFileRenameOperations", &type, &data));
  EXPECT_TRUE(preg::ValueNames(Root::LocalMachine, "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce").empty());
  EXPECT_TRUE(testsupport::WaitUntil([&] { return !ReadText(marker).empty(); }));
  EXPECT_EQ(ReadText(marker), "started\n");
  // RunOnce programs start once.
  EXPECT_EQ(RunStub({"--apply-pending"}), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(ReadText(marker), "started\n");
}

}  // namespace pendtest
